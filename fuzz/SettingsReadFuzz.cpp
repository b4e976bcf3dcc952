// Reading a key from any settings file: it ends, gives text that is UTF-8 and
// one line of it (whole: a NUL in it is the caller's to cut), and gives the
// same text each time.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "formats/ProfileFile.h"
#include "fuzz/FuzzSupport.h"
#include "fuzz/SettingsNames.h"
#include "text/Text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::string path = fuzzsupport::scratch().file("QVT.ini");
    FuzzedDataProvider input(data, size);
    const std::string section = input.ConsumeRandomLengthString(32);
    const std::string key = input.ConsumeRandomLengthString(32);
    const std::string bytes = input.ConsumeRemainingBytesAsString();
    fuzzsupport::writeFile(path, bytes);

    auto names = fuzzsupport::namesIn(bytes);
    names.emplace_back(section, key);
    for (const auto& [s, k] : names) {
        const std::string value = formats::readProfileString(s, k, path);
        FUZZ_CHECK(text::isUtf8(value));
        FUZZ_CHECK(value.find_first_of("\r\n") == std::string::npos);
        FUZZ_CHECK(formats::readProfileString(s, k, path) == value);
    }
    FUZZ_CHECK(fuzzsupport::readFile(path) == bytes);  // reading writes nothing
    return 0;
}
