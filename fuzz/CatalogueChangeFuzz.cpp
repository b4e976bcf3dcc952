// Changing one record of a catalogue in any state, on its bytes alone (no
// file, no flush, so that a run is fast): an edit or a delete that
// changedCatalogue accepts changes the bytes of that record's span and no
// other, the reference reader reads every other record as it did and the
// edited one as given (in the form the file's encoding stores), and the file
// keeps its encoding. A refusal says why.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "formats/CatalogueChange.h"
#include "fuzz/FuzzSupport.h"
#include "tests/support/CatalogueReference.h"
#include "text/Cp932.h"
#include "text/Text.h"

namespace {

// A field as the file's encoding gives it back: code page 932 stores the JIS
// forms input methods type as their Windows forms.
std::string stored(const std::string& field, text::Encoding encoding) {
    if (encoding != text::Encoding::kCp932) return field;
    std::string bytes;
    FUZZ_CHECK(text::cp932::encode(field, bytes).empty());
    return text::cp932::decode(bytes);
}

// Whether the code units of `bytes` (two bytes each in UTF-16) are all of
// them blanks, line ends or commas: what may end a record.
bool onlyEnding(std::string_view bytes, text::Encoding encoding) {
    const bool utf16 = text::isUtf16(encoding);
    const std::size_t width = utf16 ? 2 : 1;
    if (bytes.size() % width != 0) return false;
    for (std::size_t i = 0; i < bytes.size(); i += width) {
        char c = bytes[i];
        if (utf16) {
            const bool big = encoding == text::Encoding::kUtf16Be;
            if (bytes[big ? i : i + 1] != '\0') return false;
            c = bytes[big ? i + 1 : i];
        }
        if (c != ',' && c != '\r' && c != '\n' && c != ' ' && c != '\t') return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    // The operation and the record come from the input's last three bytes.
    const bool remove = input.ConsumeBool();
    const auto pick = input.ConsumeIntegral<std::uint16_t>();
    formats::catalogue::Record record;
    for (std::string& field : record) field = input.ConsumeRandomLengthString(64);
    const std::string before = input.ConsumeRemainingBytesAsString();

    const reference::Records old = reference::readCatalogue(before);
    const text::Encoding encoding = text::detect(before);
    // Now and then one past the last record, which is refused.
    const std::size_t index = pick % (old.size() + 1);
    const platform::Result<std::string> changed =
        formats::catalogue::changedCatalogue(before, index, remove ? nullptr : &record);
    if (!changed.ok()) {
        FUZZ_CHECK(!changed.status().error().empty());
        return 0;
    }
    FUZZ_CHECK(index < old.size());
    const std::string& after = *changed;

    // Only the record's span changed: an edit keeps the bytes that ended it.
    const std::optional<formats::catalogue::RecordSpan> span =
        formats::catalogue::findRecord(before, index);
    FUZZ_CHECK(span.has_value());
    FUZZ_CHECK(span->begin < span->ending && span->ending <= span->end &&
               span->end <= before.size());
    const auto begin = static_cast<std::size_t>(span->begin);
    const auto ending = static_cast<std::size_t>(span->ending);
    const auto end = static_cast<std::size_t>(span->end);
    FUZZ_CHECK(onlyEnding(std::string_view(before).substr(ending, end - ending), encoding));
    FUZZ_CHECK(std::string_view(after).substr(0, begin) ==
               std::string_view(before).substr(0, begin));
    const std::string_view kept = std::string_view(before).substr(remove ? end : ending);
    FUZZ_CHECK(after.size() >= begin + kept.size());
    FUZZ_CHECK(std::string_view(after).substr(after.size() - kept.size()) == kept);
    if (remove) FUZZ_CHECK(after.size() == begin + kept.size());

    // One encoding for the whole file, the one it had (an ASCII file reads
    // the same in every one).
    FUZZ_CHECK(text::detect(after) == encoding || text::isAscii(after));
    const reference::Records now = reference::readCatalogue(after);
    reference::Records want = old;
    if (remove) {
        want.erase(want.begin() + static_cast<std::ptrdiff_t>(index));
    } else {
        for (std::size_t k = 0; k < 4; ++k) want[index][k] = stored(record[k], encoding);
    }
    FUZZ_CHECK(now == want);
    return 0;
}
