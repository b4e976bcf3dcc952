#include "formats/CatalogueReader.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/Files.h"
#include "platform/Memory.h"
#include "text/Cp932.h"
#include "text/Text.h"

// The record loop counts quote bits. The build's baseline (Debian's amd64)
// has no POPCNT instruction, so the loop is compiled twice, with and without
// it, and the loader picks the one the processor runs: without, the count is
// a library call a word.
#if defined(__x86_64__) && !defined(__POPCNT__) && (defined(__GNUC__) || defined(__clang__))
#define TARVIX_RECORD_LOOP [[gnu::target_clones("popcnt", "default")]]
#else
#define TARVIX_RECORD_LOOP
#endif
// What the record loop calls, inlined into each of its versions.
#define TARVIX_IN_RECORD_LOOP [[gnu::always_inline]] inline

namespace catalogue {
namespace {

// Large enough that read(2) calls cost little next to parsing, small enough to
// stay in the cache and to be the reader's only fixed cost.
constexpr std::size_t kBufferSize = 64 * 1024;

// The DOS end-of-file mark.
constexpr char kEofMark = '\x1A';

using text::Encoding;
using text::isBlank;

void decodeField(std::string_view bytes, Encoding encoding, std::string& out) {
    if (encoding == Encoding::kCp932) {
        text::cp932::decodeAppend(bytes, out);
    } else {
        text::appendSanitized(bytes, out);
    }
}

// How the text ends inside a record: in a quote left open, inside a field,
// after a comma or after a line end; kNone between records.
enum class Dangling { kNone, kOpenQuote, kInField, kAfterComma, kAfterLineEnd };

// How a field ended. After a comma a line end is an empty field; after a line
// end, further line ends are blank lines.
enum class End { kComma, kLine, kFile };

bool isLineEnd(char c) { return c == '\r' || c == '\n'; }
bool endsUnquoted(char c) { return c == ',' || c == '\r' || c == '\n'; }

// The first double quote in [p, end), or null.
const char* findQuote(const char* p, const char* end) {
    return static_cast<const char*>(std::memchr(p, '"', static_cast<std::size_t>(end - p)));
}

#if defined(__SSE2__)
// Bit i set when p[i] is a double quote, for 64 bytes from p.
[[gnu::always_inline]] inline std::uint64_t quoteBits(const char* p) {
    const __m128i quote = _mm_set1_epi8('"');
    std::uint64_t bits = 0;
    for (int i = 0; i < 4; ++i) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * i));
        const auto hits = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(block, quote)));
        bits |= static_cast<std::uint64_t>(hits) << (16 * i);
    }
    return bits;
}
#endif

#if defined(__SSE2__)
// For 64 bytes from p: bit i set when p[i] is a double quote, a comma, a line end.
struct ByteClasses {
    std::uint64_t quote = 0, comma = 0, line = 0;
};
[[gnu::always_inline]] inline ByteClasses classify(const char* p) {
    const __m128i quote = _mm_set1_epi8('"');
    const __m128i comma = _mm_set1_epi8(',');
    const __m128i cr = _mm_set1_epi8('\r');
    const __m128i lf = _mm_set1_epi8('\n');
    ByteClasses c;
    for (int i = 0; i < 4; ++i) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * i));
        const auto bits = [&](__m128i hits) {
            return static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(hits)))
                   << (16 * i);
        };
        c.quote |= bits(_mm_cmpeq_epi8(block, quote));
        c.comma |= bits(_mm_cmpeq_epi8(block, comma));
        c.line |= bits(_mm_or_si128(_mm_cmpeq_epi8(block, cr), _mm_cmpeq_epi8(block, lf)));
    }
    return c;
}

template <typename Word>
int countBits(Word w) {
    if constexpr (sizeof(Word) == 8) {
        return __builtin_popcountll(w);
    } else {
        return __builtin_popcountll(static_cast<std::uint64_t>(w)) +
               __builtin_popcountll(static_cast<std::uint64_t>(w >> 64));
    }
}
template <typename Word>
int lowestBit(Word w) {
    if constexpr (sizeof(Word) == 8) {
        return __builtin_ctzll(w);
    } else {
        const auto low = static_cast<std::uint64_t>(w);
        return low != 0 ? __builtin_ctzll(low)
                        : 64 + __builtin_ctzll(static_cast<std::uint64_t>(w >> 64));
    }
}

// The quotes of a record "name","maker","rom","genre" that ends at bit `e`,
// the first line end, in bits of the bytes from its start: exactly eight
// quotes before it, the first at 0, the last just before it, and the three
// between fields each a quote, a comma and a quote. The test is on whole
// words, so the next record's start (after `e`) waits on no chain of steps.
template <typename Word>
[[gnu::always_inline]] inline bool writtenQuotes(Word quote, Word comma, int e, int (&at)[8]) {
    const Word before = quote & ((Word{1} << e) - 1);
    const Word between = before & (comma >> 1) & (before >> 2);
    const Word expected = Word{1} | (Word{1} << (e - 1)) | between | (between << 2);
    if (before != expected || countBits(before) != 8 || countBits(between) != 3) return false;
    Word rest = between;
    for (int k = 1; k < 7; k += 2) {
        at[k] = lowestBit(rest);
        at[k + 1] = at[k] + 2;
        rest &= rest - 1;
    }
    at[0] = 0;
    at[7] = e - 1;
    return true;
}
#endif

std::string_view trimEnd(std::string_view s) {
    while (!s.empty() && isBlank(s.back())) s.remove_suffix(1);
    return s;
}

// Collects the raw bytes of one field, at most kFieldCap of them, and decodes
// them once the field is whole. A field inside the buffer is decoded in place;
// only one that a refill cuts is copied, because a refill may fall between the
// bytes of a character.
class FieldSink {
public:
    // `raw`: the field's bytes as the file has them, cut and trimmed as
    // decoding would take them, but not decoded.
    FieldSink(std::string* out, std::string& spill, Encoding encoding, bool raw)
        : m_out(out), m_spill(spill), m_encoding(encoding), m_raw(raw) {}

    // Bytes of the field that are followed by a refill.
    void part(std::string_view bytes) {
        if (!m_out) return;
        if (!m_spilled) m_spill.clear();
        m_spilled = true;
        if (m_spill.size() <= kFieldCap) {
            m_spill.append(bytes.substr(0, kFieldCap + 1 - m_spill.size()));
        }
    }
    // The field's final bytes.
    void last(std::string_view bytes, bool trim) {
        if (!m_out) return;
        if (m_spilled) {
            if (m_spill.size() <= kFieldCap) {
                m_spill.append(bytes.substr(0, kFieldCap + 1 - m_spill.size()));
            }
            bytes = m_spill;
        }
        // Past the cap, the rest is passed over, the cut falling between characters.
        bytes = bytes.substr(0, text::cutAtCharacter(bytes, kFieldCap, m_encoding));
        if (trim) bytes = trimEnd(bytes);
        if (m_raw) {
            m_out->append(bytes);
        } else {
            decodeField(bytes, m_encoding, *m_out);
        }
    }

private:
    std::string* m_out;
    std::string& m_spill;
    Encoding m_encoding;
    bool m_raw;
    bool m_spilled = false;
};

}  // namespace

struct Reader::Impl {
    Impl(const std::string& path, const Marks* given) : file(path) {
        if (!file.isOpen()) return;
        textEnd = file.state().size;
        if (given && given->state == file.state()) {
            // The same version of the file: what its reading found holds.
            encoding = given->encoding;
            hasUtf8Bom = given->utf8Bom;
            if (!text::isUtf16(encoding)) marks = given;
            resumed = true;
        } else {
            detectEncoding();
        }
        utf16 = text::isUtf16(encoding);
        if (!utf16) findEofMark();
        file.setEnd(textEnd);
        // The byte-order mark is no part of the first field.
        if (utf16) {
            char skipped[2];
            if (file.read(skipped, sizeof skipped) != sizeof skipped) textEnd = 0;
        } else if (hasUtf8Bom) {
            nextOffset = text::kUtf8Bom.size();
        }
    }
    Impl(const Impl&) = delete;
    Impl& operator=(const Impl&) = delete;

    // A byte-order mark decides; else a text that is UTF-8 throughout and not
    // all ASCII is UTF-8 (code page 932 Japanese practically never is). Code
    // page 932 text stops the check at its first non-ASCII bytes.
    void detectEncoding() {
        std::size_t n = file.readAt(0, buf, kBufferSize);
        const std::string_view head(buf, n);
        if (head.starts_with(text::kUtf16LeBom)) {
            encoding = Encoding::kUtf16Le;
            return;
        }
        if (head.starts_with(text::kUtf16BeBom)) {
            encoding = Encoding::kUtf16Be;
            return;
        }
        if (head.starts_with(text::kUtf8Bom)) {
            encoding = Encoding::kUtf8;
            hasUtf8Bom = true;
            return;
        }
        text::Utf8Check check;
        std::uint64_t at = 0;
        while (n > 0 && check.feed({buf, n})) {
            at += n;
            n = file.readAt(at, buf, kBufferSize);
        }
        if (n == 0 && check.finish()) {
            if (check.sawNonAscii()) {
                encoding = Encoding::kUtf8;
            } else {
                allAscii = true;
            }
        }
    }

    // A final Ctrl-Z, alone or followed only by line ends, ends the file.
    void findEofMark() {
        std::uint64_t at = textEnd;
        while (at > 0) {
            const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(at, 4096));
            if (file.readAt(at - n, buf, n) != n) return;
            for (std::size_t i = n; i > 0; --i) {
                const char c = buf[i - 1];
                if (isLineEnd(c)) continue;
                if (c == kEofMark) textEnd = at - n + i - 1;
                return;
            }
            at -= n;
        }
    }

    // Loads the next block; false (for good) at the end of the file or on a read
    // error, which reads as the end: reading never fails.
    bool refill() {
        const std::size_t n = utf16 ? refillUtf16() : readBlock();
        if (n == 0) {
            pos = end = buf;
            return false;
        }
        pos = buf;
        end = buf + n;
        lastChar = end[-1];
        return true;
    }

    // Code page 932 and UTF-8 are read at an offset of the reader's own, so
    // that a reader can start at a mark.
    std::size_t readBlock() {
        if (ended || nextOffset >= textEnd) {
            ended = true;
            return 0;
        }
        const auto want =
            static_cast<std::size_t>(std::min<std::uint64_t>(kBufferSize, textEnd - nextOffset));
        const std::size_t n = file.readAt(nextOffset, buf, want);
        if (n == 0) {
            ended = true;
            return 0;
        }
        blockStart = nextOffset;
        nextOffset += n;
        return n;
    }

    // The file offset of `pos`, in code page 932 and UTF-8 files.
    std::uint64_t offsetOfPos() const { return blockStart + static_cast<std::uint64_t>(pos - buf); }

    // Starts reading at `offset`, where a record begins.
    void seek(std::uint64_t offset) {
        nextOffset = offset;
        blockStart = offset;
        pos = end = buf;
        ended = false;
    }

    // UTF-16 is parsed as UTF-8: the bytes the parser looks for are ASCII in
    // both. A surrogate pair or a unit that a read cuts waits for the next read.
    std::size_t refillUtf16() {
        // Three UTF-8 bytes at most for each two bytes read.
        constexpr std::size_t kRaw = kBufferSize / 3 * 2 & ~std::size_t{3};
        raw.resize(kRaw);
        std::size_t have = carry.size();
        std::memcpy(raw.data(), carry.data(), have);
        carry.clear();
        std::size_t n;
        while (have < 4 && (n = file.read(raw.data() + have, kRaw - have)) > 0) have += n;
        if (have == 0) return 0;
        std::size_t use = have & ~std::size_t{1};
        if (use >= 2) {
            // The high byte of the last unit: a lead surrogate waits for its pair.
            const auto hi =
                static_cast<unsigned char>(raw[encoding == Encoding::kUtf16Be ? use - 2 : use - 1]);
            if (hi >= 0xD8 && hi <= 0xDB && file.isOpen()) use -= 2;
        }
        carry.assign(raw.data() + use, have - use);
        const std::string utf8 = text::utf16ToUtf8({raw.data(), use}, encoding);
        std::memcpy(buf, utf8.data(), utf8.size());
        return utf8.size();
    }

    // Moves to the next byte that is not a blank (nor a line end, when `lines`).
    TARVIX_IN_RECORD_LOOP bool skipBlanks(bool lines) {
        for (;;) {
            while (pos < end) {
                const char c = *pos;
                if (!isBlank(c) && !(lines && isLineEnd(c))) return true;
                ++pos;
            }
            if (!refill()) return false;
        }
    }

    // Drops what follows a closing quote, up to and including the terminator.
    End dropToEnd() {
        for (;;) {
            while (pos < end) {
                const char c = *pos++;
                if (c == ',') return End::kComma;
                if (isLineEnd(c)) return End::kLine;
            }
            if (!refill()) return End::kFile;
        }
    }

    // `pos` is just past the opening quote.
    End quoted(FieldSink& sink) {
        for (;;) {
            if (const char* q = findQuote(pos, end)) {
                sink.last({pos, static_cast<std::size_t>(q - pos)}, false);
                pos = q + 1;
                return dropToEnd();
            }
            sink.part({pos, static_cast<std::size_t>(end - pos)});
            if (!refill()) {
                sink.last({}, false);
                openQuoteAtEnd = true;
                return End::kFile;
            }
        }
    }

    End unquoted(FieldSink& sink) {
        for (;;) {
            const char* p = pos;
            while (p < end && !endsUnquoted(*p)) ++p;
            if (p < end) {
                sink.last({pos, static_cast<std::size_t>(p - pos)}, true);
                pos = p + 1;
                return *p == ',' ? End::kComma : End::kLine;
            }
            sink.part({pos, static_cast<std::size_t>(end - pos)});
            if (!refill()) {
                sink.last({}, true);
                return End::kFile;
            }
        }
    }

    // How a record's name goes to a list: decoded or as stored.
    enum class Names { kNone, kDecoded, kStored };

    // A record in the written form, "name","maker","rom","genre" and a line end,
    // whole in the buffer: nearly every record of a catalogue. Reads it as the
    // general parser below would, in fewer steps; false, having changed nothing,
    // for anything else. `pos` is at the opening quote.
    template <bool kFinding>
    TARVIX_IN_RECORD_LOOP bool readWritten(Record* record, unsigned wanted, text::NameList* names,
                                           Names how) {
        const char* quotes[8];
        if (!findWritten(quotes)) {
            if (!findEightQuotes(quotes)) return false;
            // quotes[0] is `pos`. Between fields exactly ",", after the last a line end.
            for (unsigned k = 1; k < 7; k += 2) {
                if (quotes[k][1] != ',' || quotes[k + 1] != quotes[k] + 2) return false;
            }
            if (end - quotes[7] < 2 || !isLineEnd(quotes[7][1])) return false;
        }
        pos = quotes[7] + 2;
        const auto field = [&](unsigned k) {
            const char* first = quotes[2 * k] + 1;
            return std::string_view(first, static_cast<std::size_t>(quotes[2 * k + 1] - first));
        };
        if (names) {
            // Far below the field cap: the record is within a short reach.
            if (how == Names::kStored) {
                names->pushPadded(field(kName));  // `buf` has the padding after its end
            } else {
                decodeName(field(kName), *names);
            }
            // The fields only for the game looked for: a record or two of a
            // catalogue, where decoding them all would slow every refresh.
            if constexpr (kFinding) {
                romFound = romMatchesBytes(field(kRom));
                if (romFound) {
                    for (unsigned k : {kMaker, kRom, kGenre})
                        decodeField(field(k), encoding, (*record)[k]);
                }
            }
            return true;
        }
        if (record) {
            for (unsigned k = 0; k < 4; ++k) {
                if (wanted >> k & 1u) decodeField(field(k), encoding, (*record)[k]);
            }
        }
        return true;
    }

    // The quotes of a record in the written form with no line end inside its
    // fields that ends within 128 bytes of `pos`: nearly every record. False
    // for anything else, which findEightQuotes then reads as before.
    TARVIX_IN_RECORD_LOOP bool findWritten(const char* (&quotes)[8]) const {
#if defined(__SSE2__)
        if (end - pos < 128) return false;
        int at[8];
        const ByteClasses low = classify(pos);
        if (low.line != 0) {
            if (!writtenQuotes(low.quote, low.comma, __builtin_ctzll(low.line), at)) return false;
        } else {
            const ByteClasses high = classify(pos + 64);
            if (high.line == 0) return false;
            __extension__ typedef unsigned __int128 Wide;
            const auto join = [](std::uint64_t lo, std::uint64_t hi) {
                return static_cast<Wide>(lo) | static_cast<Wide>(hi) << 64;
            };
            if (!writtenQuotes(join(low.quote, high.quote), join(low.comma, high.comma),
                               64 + __builtin_ctzll(high.line), at)) {
                return false;
            }
        }
        for (int k = 0; k < 8; ++k) quotes[k] = pos + at[k];
        return true;
#else
        static_cast<void>(quotes);
        return false;
#endif
    }

    // The first eight double quotes from `pos`, when they lie inside the buffer
    // and within a short record's reach; longer records take the general path.
    TARVIX_IN_RECORD_LOOP bool findEightQuotes(const char* (&quotes)[8]) const {
        constexpr std::ptrdiff_t kReach = 256;
        const char* const limit = end - pos > kReach ? pos + kReach : end;
        int found = 0;
        const char* p = pos;
#if defined(__SSE2__)
        // Whole 64-byte blocks of quote bits: with a search per field, the
        // search's own loop mispredicted on most fields.
        for (; found < 8 && limit - p >= 64; p += 64) {
            for (std::uint64_t bits = quoteBits(p); bits != 0 && found < 8; bits &= bits - 1) {
                quotes[found++] = p + __builtin_ctzll(bits);
            }
        }
#endif
        while (found < 8 && (p = findQuote(p, limit)) != nullptr) quotes[found++] = p++;
        return found == 8;
    }

    // A name into the list's buffer. Code page 932 is decoded in place; the
    // rarer Unicode files go through a string.
    void decodeName(std::string_view bytes, text::NameList& names) {
        if (encoding == Encoding::kCp932) {
            char* dst = names.beginName(text::cp932::decodedBound(bytes.size()));
            names.endName(text::cp932::decodeTo(bytes, dst));
            return;
        }
        nameScratch[kName].clear();
        decodeField(bytes, encoding, nameScratch[kName]);
        names.push_back(nameScratch[kName]);
    }

    // Whether `rom` is the ROM name findRom gave: exactly, else without regard
    // to letter case. Folding keeps a name's length, so only names of the same
    // length are folded.
    bool romMatches(std::string_view rom) const {
        if (rom == romWanted) return true;
        if (rom.size() != romWanted.size()) return false;
        // Folding keeps a character ASCII or not.
        if (romWantedAscii) return text::isAscii(rom) && text::equalsAsciiFolded(rom, romWanted);
        foldScratch.assign(rom);
        text::foldCase(foldScratch);
        return foldScratch == romWantedFolded;
    }
    // romMatches of a field's bytes as the buffer holds them. An ASCII name
    // is its own text in every encoding here (the buffer holds UTF-16 as
    // UTF-8), and a name that is not ASCII never folds to an ASCII one, so an
    // ASCII ROM name, nearly every one, is compared without decoding.
    bool romMatchesBytes(std::string_view bytes) {
        if (romWantedAscii) {
            return bytes.size() == romWanted.size() && text::equalsAsciiFolded(bytes, romWanted);
        }
        romScratch.clear();
        decodeField(bytes, encoding, romScratch);
        return romMatches(romScratch);
    }

    // One record; `record` null passes it over. With `names`, only the name is
    // taken, appended to `names` decoded or as stored, unless kFinding: then
    // `record` gets maker, ROM name and genre when the ROM name is romWanted
    // (`romFound`), else it is left empty. False when no record is left. Two
    // versions, so that a plain refresh pays nothing for the looking.
    template <bool kFinding = false>
    TARVIX_IN_RECORD_LOOP bool read(Record* record, unsigned wanted, text::NameList* names,
                                    Names how) {
        if constexpr (kFinding) {
            wanted = 0xF;  // on the general path below, which reads field by field
            romFound = false;
        }
        if (record) {
            for (auto& field : *record) field.clear();
        }
        // At the end the state of the record read last stays, for completion().
        // A record in the written form starts at once with its quote.
        if ((pos == end || *pos != '"') && !skipBlanks(true)) return false;
        // A mark where every kEvery-th record begins, after the blank lines.
        if (records % Marks::kEvery == 0 && records != 0 && !resumed && !utf16) {
            taken.push_back(offsetOfPos());
        }
        ++records;
        dangling = Dangling::kNone;
        openQuoteAtEnd = false;
        if (*pos == '"' && readWritten<kFinding>(record, wanted, names, how)) return true;
        if constexpr (kFinding) {
            // Every field as stored, the ROM name compared as the written form's
            // is; only a record found is decoded.
            readGeneral(record, wanted, true);
            names->push_back((*record)[kName]);
            (*record)[kName].clear();
            romFound = romMatchesBytes((*record)[kRom]);
            for (unsigned k : {kMaker, kRom, kGenre}) {
                std::string& field = (*record)[k];
                if (romFound) {
                    romScratch.clear();
                    decodeField(field, encoding, romScratch);
                    field.swap(romScratch);
                } else {
                    field.clear();
                }
            }
            return true;
        }
        if (names) {
            // Only the name, into a record of its own.
            for (auto& field : nameScratch) field.clear();
            readGeneral(&nameScratch, 1u << kName, how == Names::kStored);
            names->push_back(nameScratch[kName]);
            return true;
        }
        readGeneral(record, wanted, false);
        return true;
    }

    // The entries of the record loop, in the versions TARVIX_RECORD_LOOP makes.
    TARVIX_RECORD_LOOP bool readRecord(Record& record, unsigned wanted) {
        return read(&record, wanted, nullptr, Names::kNone);
    }
    TARVIX_RECORD_LOOP bool readName(text::NameList& names) {
        return read(nullptr, 0, &names, Names::kDecoded);
    }
    TARVIX_RECORD_LOOP bool readStored(text::NameList& names) {
        return read(nullptr, 0, &names, Names::kStored);
    }
    TARVIX_RECORD_LOOP std::size_t readStoredMany(text::NameList& names, std::size_t most) {
        std::size_t n = 0;
        while (n < most && read(nullptr, 0, &names, Names::kStored)) ++n;
        return n;
    }
    TARVIX_RECORD_LOOP std::size_t findStoredMany(text::NameList& names, Record& record,
                                                  std::size_t most) {
        std::size_t n = 0;
        while (n < most && read<true>(&record, 0, &names, Names::kStored)) {
            ++n;
            if (romFound) break;
        }
        return n;
    }
    TARVIX_RECORD_LOOP bool skipRecord() { return read(nullptr, 0, nullptr, Names::kNone); }

    // Any record, by the reading rules one byte at a time.
    void readGeneral(Record* record, unsigned wanted, bool stored) {
        bool afterComma = false;
        for (unsigned k = 0; k < 4; ++k) {
            // The end of the file inside a record leaves the rest empty.
            if (k > 0 && !skipBlanks(!afterComma)) {
                dangling = afterComma ? Dangling::kAfterComma : Dangling::kAfterLineEnd;
                danglingField = k;
                return;
            }
            std::string* out = record && (wanted >> k & 1u) ? &(*record)[k] : nullptr;
            FieldSink sink(out, spill, encoding, stored);
            End e;
            if (isLineEnd(*pos)) {
                ++pos;
                e = End::kLine;
            } else if (*pos == '"') {
                ++pos;
                e = quoted(sink);
            } else {
                e = unquoted(sink);
            }
            if (e == End::kFile) {
                dangling = openQuoteAtEnd ? Dangling::kOpenQuote : Dangling::kInField;
                danglingField = k;
                return;
            }
            afterComma = e == End::kComma;
        }
    }

    platform::files::InputFile file;
    Encoding encoding = Encoding::kCp932;
    bool hasUtf8Bom = false;
    bool allAscii = false;
    std::uint64_t textEnd = 0;  // the end of the text: the file's size, or its final Ctrl-Z
    // Code page 932 and UTF-8: the offset of the next block, and of this one.
    std::uint64_t nextOffset = 0;
    std::uint64_t blockStart = 0;
    bool ended = false;
    const char* pos = buf;
    const char* end = buf;
    char lastChar = '\n';  // the last byte of the text read so far, as if after a line end
    // How the text ends inside the record read last, for an append to complete it.
    Dangling dangling = Dangling::kNone;
    unsigned danglingField = 0;
    bool openQuoteAtEnd = false;
    std::size_t records = 0;           // records read so far
    std::vector<std::uint64_t> taken;  // the marks of this reading
    const Marks* marks = nullptr;      // the marks this reader may start at
    bool resumed = false;              // made with the marks of this version
    std::string spill;   // a wanted field cut by a refill; capacity kept between fields
    Record nameScratch;  // nextName's record on the general path
    bool utf16 = false;  // either byte order, read through refillUtf16
    // The ROM name findRom gave, and folded; a scratch to fold a record's in.
    std::string romWanted, romWantedFolded;
    bool romWantedAscii = true;
    mutable std::string foldScratch;
    std::string romScratch;  // a ROM name decoded to be compared
    bool romFound = false;   // the record read last has romWanted
    std::string raw, carry;  // UTF-16 files only: bytes read, and a cut unit
    // Left uninitialised: only bytes read into it are looked at. The padding
    // after it lets a name be copied in one block of NameList::kPadding.
    char buf[kBufferSize + text::NameList::kPadding];
};

Reader::Reader(const std::string& path) : m_impl(std::make_unique<Impl>(path, nullptr)) {}

Reader::Reader(const std::string& path, const Marks& marks)
    : m_impl(std::make_unique<Impl>(path, &marks)) {}

Reader::~Reader() = default;

bool Reader::next(Record& record, unsigned wanted) { return m_impl->readRecord(record, wanted); }

bool Reader::nextName(text::NameList& names) { return m_impl->readName(names); }

bool Reader::nextStored(text::NameList& names) { return m_impl->readStored(names); }

std::size_t Reader::readStored(text::NameList& names, std::size_t most) {
    return m_impl->readStoredMany(names, most);
}

void Reader::findRom(std::string_view rom) {
    m_impl->romWanted.assign(rom);
    m_impl->romWantedFolded = text::folded(rom);
    m_impl->romWantedAscii = text::isAscii(rom);
}

std::size_t Reader::readStored(text::NameList& names, Record& record, std::size_t most) {
    return m_impl->findStoredMany(names, record, most);
}

bool Reader::found() const { return m_impl->romFound; }

bool Reader::skip() { return m_impl->skipRecord(); }

void Reader::reserveStored(text::NameList& names) const {
    const Impl& d = *m_impl;
    // UTF-16 stored as UTF-8 may take more: then the list grows as it fills.
    const auto size = static_cast<std::size_t>(d.textEnd);
    // An end for every 16 bytes, about as short as records get; more grow it.
    names.reserve(size, size / 16 + 16, platform::adviseLargeBlock);
}

std::size_t Reader::skipRecords(std::size_t count) {
    Impl& d = *m_impl;
    std::size_t done = 0;
    if (d.marks && d.records == 0) {
        const std::size_t k = std::min(count / Marks::kEvery, d.marks->starts.size());
        if (k > 0) {
            d.seek(d.marks->starts[k - 1]);
            done = k * Marks::kEvery;
            d.records = done;
        }
    }
    while (done < count && d.skipRecord()) ++done;
    return done;
}

Marks Reader::takeMarks() {
    Impl& d = *m_impl;
    Marks marks;
    marks.state = d.file.state();
    marks.encoding = d.encoding;
    marks.utf8Bom = d.hasUtf8Bom;
    marks.starts = std::move(d.taken);
    d.taken.clear();
    return marks;
}

const platform::files::FileState& Reader::state() const { return m_impl->file.state(); }

text::Encoding Reader::encoding() const { return m_impl->encoding; }

text::Encoding Reader::storedEncoding() const {
    return m_impl->utf16 ? Encoding::kUtf8 : m_impl->encoding;
}

std::uint64_t Reader::textEnd() const {
    const Impl& d = *m_impl;
    // A UTF-16 file's odd last byte is no character; the next one goes over it.
    return d.utf16 ? d.textEnd & ~std::uint64_t{1} : d.textEnd;
}

bool Reader::allAscii() const { return m_impl->allAscii; }

std::string Reader::completion() const {
    const Impl& d = *m_impl;
    const unsigned k = d.danglingField;
    const std::string commas(3 - std::min(k, 3u), ',');
    switch (d.dangling) {
        case Dangling::kNone:
            return isLineEnd(d.lastChar) ? "" : "\r\n";
        case Dangling::kOpenQuote:
            return "\"" + commas + "\r\n";
        case Dangling::kInField:
        case Dangling::kAfterComma:
            return commas + "\r\n";
        case Dangling::kAfterLineEnd: {
            // After a line end an empty field needs its quotes: the reader
            // passes over line ends there.
            std::string out = "\"\"";
            for (unsigned i = k + 1; i < 4; ++i) out += ",\"\"";
            return out + "\r\n";
        }
    }
    return "\r\n";
}

}  // namespace catalogue
