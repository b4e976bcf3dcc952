#include "formats/CatalogueReader.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "formats/CatalogueInput.h"
#include "formats/CatalogueParser.h"
#include "formats/CatalogueWrittenForm.h"
#include "platform/Files.h"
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

namespace formats::catalogue {

static_assert(kBlockPadding >= text::NameList::kPadding,
              "a name at a block's end is copied as one padded block");

struct Reader::Impl {
    Impl(const std::string& path, const Marks* given, std::size_t blockSize)
        : in(path, given, blockSize), parser(in.encoding()) {
        if (in.resumed() && !in.utf16()) marks = given;
    }
    Impl(const Impl&) = delete;
    Impl& operator=(const Impl&) = delete;

    text::Encoding encoding() const { return in.encoding(); }

    // A record in the written form, whole in the block: nearly every record
    // of a catalogue. Reads it as the general parser would, in fewer steps;
    // false, having changed nothing, for anything else. `in.pos` is at the
    // opening quote. With `names`, only the name is taken, as stored.
    template <bool kFinding>
    TARVIX_IN_RECORD_LOOP bool readWritten(Record* record, unsigned wanted, text::NameList* names) {
        const char* quotes[8];
        if (!written::writtenRecord(in.pos, in.end, quotes)) return false;
        in.pos = quotes[7] + 2;
        const auto field = [&](unsigned k) {
            const char* first = quotes[2 * k] + 1;
            return std::string_view(first, static_cast<std::size_t>(quotes[2 * k + 1] - first));
        };
        if (names) {
            // Far below the field cap: the record is within a short reach.
            names->pushPadded(field(kName));  // the block has padding after its end
            // The fields only for the game looked for: a record or two of a
            // catalogue, where decoding them all would slow every refresh.
            if constexpr (kFinding) {
                romFound = romMatchesBytes(field(kRom));
                if (romFound) {
                    for (unsigned k : {kMaker, kRom, kGenre})
                        decodeField(field(k), encoding(), (*record)[k]);
                }
            }
            return true;
        }
        if (record) {
            for (unsigned k = 0; k < 4; ++k) {
                if (wanted >> k & 1u) decodeField(field(k), encoding(), (*record)[k]);
            }
        }
        return true;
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
    // romMatches of a field's bytes as the block holds them. An ASCII name is
    // its own text in every encoding here (the block holds UTF-16 as UTF-8),
    // and a name that is not ASCII never folds to an ASCII one, so an ASCII
    // ROM name, nearly every one, is compared without decoding.
    bool romMatchesBytes(std::string_view bytes) {
        if (romWantedAscii) {
            return bytes.size() == romWanted.size() && text::equalsAsciiFolded(bytes, romWanted);
        }
        romScratch.clear();
        decodeField(bytes, encoding(), romScratch);
        return romMatches(romScratch);
    }

    // One record; `record` null passes it over. With `names`, only the name is
    // taken, appended to `names` as stored, unless kFinding: then `record`
    // gets maker, ROM name and genre when the ROM name is romWanted
    // (`romFound`), else it is left empty. False when no record is left. Two
    // versions, so that a plain refresh pays nothing for the looking.
    template <bool kFinding = false>
    TARVIX_IN_RECORD_LOOP bool read(Record* record, unsigned wanted, text::NameList* names) {
        if constexpr (kFinding) {
            wanted = 0xF;  // on the general path below, which reads field by field
            romFound = false;
        }
        if (record) {
            for (auto& field : *record) field.clear();
        }
        // At the end the state of the record read last stays, for completion().
        // A record in the written form starts at once with its quote.
        if ((in.pos == in.end || *in.pos != '"') && !in.skipBlanks(true)) return false;
        // A mark where every kEvery-th record begins, after the blank lines.
        if (records % Marks::kEvery == 0 && records != 0 && !in.resumed() && !in.utf16()) {
            taken.push_back(in.offsetOf(in.pos));
        }
        ++records;
        parser.startRecord();
        if (*in.pos == '"' && readWritten<kFinding>(record, wanted, names)) return true;
        if constexpr (kFinding) {
            // Every field as stored, the ROM name compared as the written form's
            // is; only a record found is decoded.
            parser.read(in, record, wanted, true);
            names->push_back((*record)[kName]);
            (*record)[kName].clear();
            romFound = romMatchesBytes((*record)[kRom]);
            for (unsigned k : {kMaker, kRom, kGenre}) {
                std::string& field = (*record)[k];
                if (romFound) {
                    romScratch.clear();
                    decodeField(field, encoding(), romScratch);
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
            parser.read(in, &nameScratch, 1u << kName, true);
            names->push_back(nameScratch[kName]);
            return true;
        }
        parser.read(in, record, wanted, false);
        return true;
    }

    // The entries of the record loop, in the versions TARVIX_RECORD_LOOP makes.
    TARVIX_RECORD_LOOP bool readRecord(Record& record, unsigned wanted) {
        return read(&record, wanted, nullptr);
    }
    TARVIX_RECORD_LOOP bool readStored(text::NameList& names) { return read(nullptr, 0, &names); }
    TARVIX_RECORD_LOOP std::size_t readStoredMany(text::NameList& names, std::size_t most) {
        std::size_t n = 0;
        while (n < most && read(nullptr, 0, &names)) ++n;
        return n;
    }
    TARVIX_RECORD_LOOP std::size_t findStoredMany(text::NameList& names, Record& record,
                                                  std::size_t most) {
        std::size_t n = 0;
        while (n < most && read<true>(&record, 0, &names)) {
            ++n;
            if (romFound) break;
        }
        return n;
    }
    TARVIX_RECORD_LOOP bool skipRecord() { return read(nullptr, 0, nullptr); }

    Input in;
    GeneralParser parser;
    std::size_t records = 0;           // records read so far
    std::vector<std::uint64_t> taken;  // the marks of this reading
    const Marks* marks = nullptr;      // the marks this reader may start at
    Record nameScratch;                // a name on the general path
    // The ROM name findRom gave, and folded; a scratch to fold a record's in.
    std::string romWanted, romWantedFolded;
    bool romWantedAscii = true;
    mutable std::string foldScratch;
    std::string romScratch;  // a ROM name decoded to be compared
    bool romFound = false;   // the record read last has romWanted
};

Reader::Reader(const std::string& path)
    : m_impl(std::make_unique<Impl>(path, nullptr, kBlockSize)) {}

Reader::Reader(const std::string& path, const Marks& marks)
    : m_impl(std::make_unique<Impl>(path, &marks, kBlockSize)) {}

Reader::Reader(const std::string& path, const Marks* marks, std::size_t blockSize)
    : m_impl(std::make_unique<Impl>(path, marks, blockSize)) {}

Reader::~Reader() = default;

bool Reader::next(Record& record, unsigned wanted) { return m_impl->readRecord(record, wanted); }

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
    // UTF-16 stored as UTF-8 may take more: then the list grows as it fills.
    const auto size = static_cast<std::size_t>(m_impl->in.textEnd());
    // An end for every 16 bytes, about as short as records get; more grow it.
    names.reserve(size, size / 16 + 16);
}

std::size_t Reader::skipRecords(std::size_t count) {
    Impl& d = *m_impl;
    std::size_t done = 0;
    if (d.marks && d.records == 0) {
        const std::size_t k = std::min(count / Marks::kEvery, d.marks->starts.size());
        if (k > 0) {
            d.in.seek(d.marks->starts[k - 1]);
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
    marks.state = d.in.state();
    marks.encoding = d.in.encoding();
    marks.utf8Bom = d.in.utf8Bom();
    marks.starts = std::move(d.taken);
    d.taken.clear();
    return marks;
}

const platform::files::FileState& Reader::state() const { return m_impl->in.state(); }

text::Encoding Reader::encoding() const { return m_impl->in.encoding(); }

text::Encoding Reader::storedEncoding() const {
    return m_impl->in.utf16() ? text::Encoding::kUtf8 : m_impl->in.encoding();
}

std::uint64_t Reader::textEnd() const {
    const Input& in = m_impl->in;
    // A UTF-16 file's odd last byte is no character; the next one goes over it.
    return in.utf16() ? in.textEnd() & ~std::uint64_t{1} : in.textEnd();
}

bool Reader::allAscii() const { return m_impl->in.allAscii(); }

std::string Reader::completion() const { return m_impl->parser.completion(m_impl->in.lastChar()); }

}  // namespace formats::catalogue
