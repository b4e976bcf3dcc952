// The catalogue reader on any file: it ends, reads what the plain rules read
// (so nothing past the end of the text, nothing left over from an earlier
// buffer), passes over records as it reads them, keeps names as stored that
// decode to those names, leaves marks that start a later reader at those same
// records, and the main window's list and selection show those records.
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

// A first byte 0x01 (no catalogue starts so) repeats the input past the reader's 64 KiB
// buffer, so that records straddle a refill at every kind of byte.
constexpr std::size_t kLongFile = 64 * 1024 + 4099;

bool isLong(const std::uint8_t* data, std::size_t size) { return size >= 2 && data[0] == 0x01; }

std::string fileBytes(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    if (!isLong(data, size)) return std::string(input);
    const std::string_view unit = input.substr(1);
    std::string bytes;
    bytes.reserve(kLongFile + unit.size());
    while (bytes.size() < kLongFile) bytes += unit;
    return bytes;
}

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

    const std::string bytes = fileBytes(data, size);
    fuzzsupport::writeFile(qvt.qvtCsv, bytes);
    const reference::Records want = reference::readCatalogue(bytes);

    // Whole file, every field.
    {
        formats::catalogue::Reader reader(qvt.qvtCsv);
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
        formats::catalogue::Reader reader(qvt.qvtCsv);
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
        formats::catalogue::Reader reader(qvt.qvtCsv);
        std::size_t n = 0;
        while (reader.skip()) {
            ++n;
            FUZZ_CHECK(n <= want.size());
        }
        FUZZ_CHECK(n == want.size());
    }

    // Names as stored decode to the names read; the marks of that reading
    // start a reader of the same file at the records they name.
    {
        formats::catalogue::Reader reader(qvt.qvtCsv);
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
        for (std::size_t k = 0; k < marks.starts.size(); ++k) {
            for (const std::size_t at : {(k + 1) * kEvery, (k + 1) * kEvery + 1}) {
                formats::catalogue::Reader resumed(qvt.qvtCsv, marks);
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

    // The selection reads the file twice more; long files, thousands of
    // records, would slow every run for little: the refills are covered above.
    if (isLong(data, size)) return 0;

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
