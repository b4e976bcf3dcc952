// Adding a game to a catalogue in any state: a record that AddLineNums accepts
// reads back as it was given (in the form the file's encoding stores, and
// whole: a field the reader would cut must be refused), every record before it
// reads as it did, and a record added after it is not merged with it. A
// refused record leaves the file byte for byte as it was.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "core/cQVT.h"
#include "formats/CatalogueReader.h"
#include "fuzz/FuzzSupport.h"
#include "tests/support/CatalogueReference.h"
#include "tests/support/Fakes.h"
#include "text/Cp932.h"
#include "text/Text.h"

namespace {

struct Fixture {
    Fixture() { qvt.FunkNums(fuzzsupport::scratch().path()); }
    fakes::FakeServices services;
    fakes::MainControls window;
    cQVT qvt{services.view(), window.shared};
};

// A field as the file's encoding gives it back: code page 932 stores the JIS
// forms input methods type as their Windows forms.
std::string stored(const std::string& field, text::Encoding encoding) {
    if (encoding != text::Encoding::kCp932) return field;
    std::string bytes;
    FUZZ_CHECK(text::cp932::encode(field, bytes).empty());
    return text::cp932::decode(bytes);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static Fixture fixture;
    cQVT& qvt = fixture.qvt;
    FuzzedDataProvider input(data, size);
    // The flag and the stretch come from the input's last two bytes.
    const bool missing = input.ConsumeBool();
    // Now and then every field is repeated, up to 129 times, past what the reader keeps.
    const auto stretch = input.ConsumeIntegral<std::uint8_t>();
    const std::size_t times = stretch < 0x80 ? 1 : stretch - 0x7E;
    formats::catalogue::Record record;
    for (std::string& field : record) {
        const std::string part = input.ConsumeRandomLengthString(64);
        for (std::size_t i = 0; i < times; ++i) field += part;
    }
    const std::string before = input.ConsumeRemainingBytesAsString();

    if (missing) {
        fuzzsupport::removeFile(qvt.qvtCsv);
    } else {
        fuzzsupport::writeFile(qvt.qvtCsv, before);
    }
    const reference::Records old = reference::readCatalogue(missing ? "" : before);
    const text::Encoding encoding = text::detect(missing ? "" : before);

    const platform::Status added = qvt.AddLineNums(record[0], record[1], record[2], record[3]);
    bool exists = false;
    const std::string after = fuzzsupport::readFile(qvt.qvtCsv, &exists);
    if (!added.ok()) {
        FUZZ_CHECK(!added.error().empty());
        FUZZ_CHECK(exists == !missing);
        FUZZ_CHECK(after == (missing ? "" : before));
        return 0;
    }
    // One encoding for the whole file, the one it had.
    FUZZ_CHECK(missing || text::detect(after) == encoding);
    formats::catalogue::Record want;
    for (std::size_t k = 0; k < 4; ++k) want[k] = stored(record[k], encoding);
    reference::Records now = reference::readCatalogue(after);
    FUZZ_CHECK(now.size() == old.size() + 1);
    for (std::size_t i = 0; i < old.size(); ++i) FUZZ_CHECK(now[i] == old[i]);
    FUZZ_CHECK(now.back() == want);

    // The next record starts afresh.
    const formats::catalogue::Record next = {"n", "m", "r", "g"};
    FUZZ_CHECK(qvt.AddLineNums(next[0], next[1], next[2], next[3]).ok());
    now = reference::readCatalogue(fuzzsupport::readFile(qvt.qvtCsv));
    FUZZ_CHECK(now.size() == old.size() + 2);
    FUZZ_CHECK(now[old.size()] == want);
    FUZZ_CHECK(now.back() == next);
    return 0;
}
