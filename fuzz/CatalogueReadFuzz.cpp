// The catalogue reader on any file: it ends, reads what the plain rules read
// (so nothing past the end of the text, nothing left over from an earlier
// buffer), passes over records as it reads them, keeps names as stored that
// decode to those names, leaves marks that start a later reader at those same
// records, and the main window's list and selection show those records. The
// reader's blocks are small, so that short inputs cross block ends.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/cQVT.h"
#include "formats/CatalogueReader.h"
#include "fuzz/FuzzSupport.h"
#include "tests/support/CatalogueReference.h"
#include "tests/support/Fakes.h"
#include "text/NameList.h"
#include "text/StoredNames.h"
#include "text/Text.h"

namespace {

// What an input asks for. Its first byte is the reader's block size less
// kMinBlockSize (16 to 271 bytes, so that short files cross block ends at
// every kind of byte), the rest the file. A rest starting with 0x01 (no
// catalogue starts so) asks for marks instead: its next byte shapes a file of
// more than Marks::kEvery records, filler records and then the rest after
// that byte (the unit).
struct Case {
    std::size_t blockSize = formats::catalogue::kMinBlockSize;
    bool marks = false;
    std::string bytes;      // the file
    std::string_view unit;  // a marks file's unit, in the input
    std::size_t fillers = 0;
};

// One record of four empty fields, as small as a record gets: it takes a
// record's place before a mark at a few bytes, with nothing to decode.
constexpr std::string_view kFillerEndingInComma = ",,,,";
constexpr std::string_view kFillerEndingInLine = ",,,\r\n";

// The shape byte of a marks file: bits 0 to 5 the record of the unit that
// falls on the last mark (0 to 63), bit 6 a second mark (before the unit),
// bit 7 filler records ending in a line end rather than a comma. The unit's
// byte-order mark stays first and the filler takes its encoding, so that a
// UTF-16 file reaches a mark too. At most 2 * 1024 filler records and the
// input once: the work of an input stays bounded.
std::string marksFile(std::uint8_t shape, std::string_view unit, std::size_t& fillers) {
    constexpr std::size_t kEvery = formats::catalogue::Marks::kEvery;
    std::string_view bom;
    for (const std::string_view mark : {text::kUtf16LeBom, text::kUtf16BeBom, text::kUtf8Bom}) {
        if (unit.starts_with(mark)) {
            bom = mark;
            break;
        }
    }
    fillers = (shape & 0x40 ? 2 : 1) * kEvery - (shape & 0x3F);
    const std::string_view record = shape & 0x80 ? kFillerEndingInLine : kFillerEndingInComma;
    const bool utf16 = !bom.empty() && bom != text::kUtf8Bom;
    std::string one;
    for (const char c : record) {
        if (bom == text::kUtf16BeBom) one += '\0';
        one += c;
        if (bom == text::kUtf16LeBom) one += '\0';
    }
    std::string bytes;
    bytes.reserve(unit.size() + fillers * record.size() * (utf16 ? 2 : 1));
    bytes += bom;
    for (std::size_t i = 0; i < fillers; ++i) bytes += one;
    bytes += unit.substr(bom.size());
    return bytes;
}

Case readCase(const std::uint8_t* data, std::size_t size) {
    Case in;
    if (size == 0) return in;
    const std::string_view file(reinterpret_cast<const char*>(data) + 1, size - 1);
    in.marks = file.size() >= 2 && file[0] == '\x01';
    in.blockSize = formats::catalogue::kMinBlockSize + data[0];
    if (!in.marks) {
        in.bytes = file;
        return in;
    }
    // Thousands of records with a read every few of them would spend a run
    // on reads: a marks file's blocks are 256 to 4,336 bytes, in steps of 16.
    in.blockSize = 256 + std::size_t{16} * data[0];
    in.unit = file.substr(2);
    in.bytes = marksFile(static_cast<std::uint8_t>(file[1]), in.unit, in.fillers);
    return in;
}

// The plain reading of the file. A marks file's filler adds no character
// that changes its encoding, and its last record ends where the unit's text
// starts: its plain reading is that many empty records, then the unit's
// (held as a count, as reading thousands of records by the plain rules would
// cost a run more than the reader does).
class PlainReading {
public:
    explicit PlainReading(const Case& in)
        : m_fillers(in.fillers),
          m_records(reference::readCatalogue(in.marks ? in.unit : std::string_view(in.bytes))) {}
    std::size_t size() const { return m_fillers + m_records.size(); }
    bool empty() const { return size() == 0; }
    const formats::catalogue::Record& operator[](std::size_t i) const {
        return i < m_fillers ? m_filler : m_records[i - m_fillers];
    }

private:
    std::size_t m_fillers;
    reference::Records m_records;
    formats::catalogue::Record m_filler;  // four empty fields
};

// The main window's core object and its controls, bound to the scratch directory.
struct Fixture {
    Fixture() { qvt.FunkNums(fuzzsupport::scratch().path()); }
    fakes::FakeServices services;
    fakes::MainControls controls;
    cQVT qvt{services.view(), controls.bind()};
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static Fixture fixture;
    cQVT& qvt = fixture.qvt;
    fakes::MainControls& controls = fixture.controls;

    const Case input = readCase(data, size);
    const std::string& bytes = input.bytes;
    const std::size_t block = input.blockSize;
    fuzzsupport::writeFile(qvt.qvtCsv, bytes);
    const PlainReading want(input);

    // Names as stored decode to the names read; the marks of that reading
    // start a reader of the same file at the records they name.
    {
        formats::catalogue::Reader reader(qvt.qvtCsv, nullptr, block);
        text::NameList stored;
        while (reader.nextStored(stored)) {
        }
        FUZZ_CHECK(stored.size() == want.size());
        const text::StoredNames names(std::move(stored), reader.storedEncoding());
        for (std::size_t i = 0; i < want.size(); ++i) {
            FUZZ_CHECK(names.decoded(i) == want[i][formats::catalogue::kName]);
        }
        const formats::catalogue::Marks marks = reader.takeMarks();
        constexpr std::size_t kEvery = formats::catalogue::Marks::kEvery;
        FUZZ_CHECK(marks.starts.size() <= want.size() / kEvery);
        // One at every kEvery-th record after the first, none in UTF-16 (read
        // through a conversion): a marks file reaches the resumed readers below.
        const std::size_t expected =
            text::isUtf16(reader.encoding()) || want.empty() ? 0 : (want.size() - 1) / kEvery;
        FUZZ_CHECK(marks.starts.size() == expected);
        for (std::size_t k = 0; k < marks.starts.size(); ++k) {
            for (const std::size_t at : {(k + 1) * kEvery, (k + 1) * kEvery + 1}) {
                formats::catalogue::Reader resumed(qvt.qvtCsv, &marks, block);
                FUZZ_CHECK(resumed.skipRecords(at) == std::min(at, want.size()));
                formats::catalogue::Record record;
                if (at < want.size()) {
                    FUZZ_CHECK(resumed.next(record) && record == want[at]);
                } else {
                    FUZZ_CHECK(!resumed.next(record));
                }
            }
        }
    }

    // A marks file is for the marks alone. The plain files hold what follows
    // to the reading rules; on a marks file it would read the thousands of
    // filler records three times more, and the list and the selection twice,
    // slowing every run for little.
    if (input.marks) return 0;

    // Whole file, every field.
    {
        formats::catalogue::Reader reader(qvt.qvtCsv, nullptr, block);
        formats::catalogue::Record record;
        std::size_t n = 0;
        while (reader.next(record)) {
            FUZZ_CHECK(n < want.size());
            FUZZ_CHECK(record == want[n]);
            FUZZ_CHECK(text::isUtf8(record[0]) && text::isUtf8(record[1]) &&
                       text::isUtf8(record[2]) && text::isUtf8(record[3]));
            ++n;
        }
        FUZZ_CHECK(n == want.size());
        FUZZ_CHECK(!reader.next(record));  // the end stays the end
        FUZZ_CHECK(reader.textEnd() <= bytes.size());
    }
    // Looking for one game's ROM name while reading the names, as a refresh
    // that keeps a game does: the names as ever, and the other fields of the
    // records with that ROM name (ignoring letter case) alone.
    if (!want.empty()) {
        const std::string rom = want[size % want.size()][formats::catalogue::kRom];
        formats::catalogue::Reader reader(qvt.qvtCsv, nullptr, block);
        reader.findRom(rom);
        text::NameList names;
        formats::catalogue::Record record;
        std::string name;
        // A few records a call, as a refresh takes them: a call stops after
        // a record found.
        const std::size_t most = 1 + size % 4;
        std::size_t n = 0;
        while (const std::size_t got = reader.readStored(names, record, most)) {
            FUZZ_CHECK(got <= most && n + got == names.size() && names.size() <= want.size());
            for (; n < names.size(); ++n) {
                text::StoredNames::decode(names[n], reader.storedEncoding(), name);
                FUZZ_CHECK(name == want[n][formats::catalogue::kName]);
                const bool same =
                    text::folded(want[n][formats::catalogue::kRom]) == text::folded(rom);
                // Only the last record of a call can be one found.
                FUZZ_CHECK(!same || n + 1 == names.size());
                if (n + 1 < names.size()) continue;
                FUZZ_CHECK(reader.found() == same);
                formats::catalogue::Record expected;
                if (same) expected = {"", want[n][1], want[n][2], want[n][3]};
                FUZZ_CHECK(record == expected);
            }
        }
        FUZZ_CHECK(n == want.size());
    }
    // Passing over records counts the same.
    {
        formats::catalogue::Reader reader(qvt.qvtCsv, nullptr, block);
        std::size_t n = 0;
        while (reader.skip()) {
            ++n;
            FUZZ_CHECK(n <= want.size());
        }
        FUZZ_CHECK(n == want.size());
    }

    // The list shows every name in file order; a selection shows that record.
    qvt.RefreshNums();
    const std::vector<std::string> shown = controls.list.items();
    FUZZ_CHECK(shown.size() == want.size());
    for (std::size_t i = 0; i < want.size(); ++i) {
        FUZZ_CHECK(shown[i] == want[i][formats::catalogue::kName]);
    }
    const std::size_t pick = (size * 2654435761u) % (want.size() + 1);
    controls.name.caption = controls.maker.caption = controls.genre.caption = "(before)";
    qvt.GameFile = "(before)";
    controls.list.index = static_cast<int>(pick);
    FUZZ_CHECK(qvt.BmpLoadNums().ok());
    if (pick < want.size()) {
        FUZZ_CHECK(controls.name.caption == want[pick][formats::catalogue::kName]);
        FUZZ_CHECK(controls.maker.caption == want[pick][formats::catalogue::kMaker]);
        FUZZ_CHECK(controls.genre.caption == want[pick][formats::catalogue::kGenre]);
        FUZZ_CHECK(qvt.GameFile == want[pick][formats::catalogue::kRom]);
    } else {
        // Past the end nothing changes.
        FUZZ_CHECK(controls.name.caption == "(before)" && qvt.GameFile == "(before)");
    }
    return 0;
}
