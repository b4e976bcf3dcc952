#include "core/Catalogue.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/Cp932.h"
#include "platform/Files.h"

namespace catalogue {
namespace {

// Large enough that read(2) calls cost little next to parsing, small enough to
// stay in the cache and to be the reader's only fixed cost.
constexpr std::size_t kBufferSize = 64 * 1024;

// How a field ended. After a comma a line end is an empty field; after a line
// end, further line ends are blank lines.
enum class End { kComma, kLine, kFile };

bool isBlank(char c) { return c == ' ' || c == '\t'; }
bool isLineEnd(char c) { return c == '\r' || c == '\n'; }
bool endsUnquoted(char c) { return c == ',' || c == '\r' || c == '\n'; }

// The first double quote in [p, end), or null.
const char* findQuote(const char* p, const char* end) {
    return static_cast<const char*>(std::memchr(p, '"', static_cast<std::size_t>(end - p)));
}

#if defined(__SSE2__)
// Bit i set when p[i] is a double quote, for 64 bytes from p.
std::uint64_t quoteBits(const char* p) {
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

std::string_view trimEnd(std::string_view s) {
    while (!s.empty() && isBlank(s.back())) s.remove_suffix(1);
    return s;
}

// Collects the raw bytes of one field and decodes them once the field is whole.
// A field inside the buffer is decoded in place; only one that a refill cuts is
// copied, because a refill may fall between the two bytes of a character.
class FieldSink {
public:
    FieldSink(std::string* out, std::string& spill) : m_out(out), m_spill(spill) {}

    // Bytes of the field that are followed by a refill.
    void part(std::string_view bytes) {
        if (!m_out) return;
        if (!m_spilled) m_spill.clear();
        m_spill.append(bytes);
        m_spilled = true;
    }
    // The field's final bytes.
    void last(std::string_view bytes, bool trim) {
        if (!m_out) return;
        if (!m_spilled) {
            platform::cp932::decodeAppend(trim ? trimEnd(bytes) : bytes, *m_out);
            return;
        }
        m_spill.append(bytes);
        std::string_view all(m_spill);
        platform::cp932::decodeAppend(trim ? trimEnd(all) : all, *m_out);
    }

private:
    std::string* m_out;
    std::string& m_spill;
    bool m_spilled = false;
};

}  // namespace

struct Reader::Impl {
    explicit Impl(const std::string& path) : file(path) {}
    Impl(const Impl&) = delete;
    Impl& operator=(const Impl&) = delete;

    // Loads the next block; false (for good) at the end of the file or on a read
    // error, which reads as the end: reading never fails.
    bool refill() {
        const std::size_t n = file.read(buf, kBufferSize);
        if (n == 0) {
            pos = end = buf;
            return false;
        }
        pos = buf;
        end = buf + n;
        return true;
    }

    // Moves to the next byte that is not a blank (nor a line end, when `lines`).
    bool skipBlanks(bool lines) {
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

    // A record in the written form, "name","maker","rom","genre" and a line end,
    // whole in the buffer: nearly every record of a catalogue. Reads it as the
    // general parser below would, in fewer steps; false, having changed nothing,
    // for anything else. `pos` is at the opening quote.
    bool readWritten(Record* record, unsigned wanted) {
        const char* quotes[8];
        if (!findEightQuotes(quotes)) return false;
        // quotes[0] is `pos`. Between fields exactly ",", after the last a line end.
        for (unsigned k = 1; k < 7; k += 2) {
            if (quotes[k][1] != ',' || quotes[k + 1] != quotes[k] + 2) return false;
        }
        if (end - quotes[7] < 2 || !isLineEnd(quotes[7][1])) return false;
        pos = quotes[7] + 2;
        if (record) {
            for (unsigned k = 0; k < 4; ++k) {
                if (!(wanted >> k & 1u)) continue;
                const char* first = quotes[2 * k] + 1;
                platform::cp932::decodeAppend(
                    {first, static_cast<std::size_t>(quotes[2 * k + 1] - first)}, (*record)[k]);
            }
        }
        return true;
    }

    // The first eight double quotes from `pos`, when they lie inside the buffer
    // and within a short record's reach; longer records take the general path.
    bool findEightQuotes(const char* (&quotes)[8]) const {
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

    // One record; `record` null passes it over. False when no record is left.
    bool read(Record* record, unsigned wanted) {
        if (record) {
            for (auto& field : *record) field.clear();
        }
        if (!skipBlanks(true)) return false;
        if (*pos == '"' && readWritten(record, wanted)) return true;
        bool afterComma = false;
        for (unsigned k = 0; k < 4; ++k) {
            // The end of the file inside a record leaves the rest empty.
            if (k > 0 && !skipBlanks(!afterComma)) return true;
            std::string* out = record && (wanted >> k & 1u) ? &(*record)[k] : nullptr;
            FieldSink sink(out, spill);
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
            if (e == End::kFile) return true;
            afterComma = e == End::kComma;
        }
        return true;
    }

    platform::files::InputFile file;
    const char* pos = buf;
    const char* end = buf;
    std::string spill;      // a wanted field cut by a refill; capacity kept between fields
    char buf[kBufferSize];  // left uninitialised: only bytes read into it are looked at
};

Reader::Reader(const std::string& path) : m_impl(std::make_unique<Impl>(path)) {}

Reader::~Reader() = default;

bool Reader::next(Record& record, unsigned wanted) { return m_impl->read(&record, wanted); }

bool Reader::skip() { return m_impl->read(nullptr, 0); }

namespace {

constexpr const char* kFieldNames[4] = {"ゲーム名", "メーカー", "ファイル名", "ジャンル"};

std::string cannotAdd(const std::string& path, std::string_view reason) {
    return "カタログ「" + path + "」に登録できません（" + std::string(reason) + "）。";
}

}  // namespace

platform::Status appendRecord(const std::string& path, const Record& record) {
    std::string line;
    std::string encoded;
    for (std::size_t k = 0; k < record.size(); ++k) {
        const std::string& field = record[k];
        // The format has no escape: such a byte would end the field or the record
        // early and shift every record after it.
        if (field.find('"') != std::string::npos) {
            return platform::Status::failure(std::string(kFieldNames[k]) +
                                             "に二重引用符（\"）は使えません。");
        }
        if (field.find_first_of("\r\n") != std::string::npos) {
            return platform::Status::failure(std::string(kFieldNames[k]) + "に改行は使えません。");
        }
        if (auto s = platform::cp932::encode(field, encoded); !s) {
            return platform::Status::failure(std::string(kFieldNames[k]) + ": " + s.error());
        }
        line += k == 0 ? "\"" : ",\"";
        line += encoded;
        line += '"';
    }
    line += "\r\n";
    if (const int error = platform::files::appendLine(path, line, "\r\n")) {
        return platform::Status::failure(cannotAdd(path, platform::files::errorText(error)));
    }
    return {};
}

}  // namespace catalogue
