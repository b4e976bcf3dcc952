// Writing a key into any settings file: the key then reads back as written (in
// the form the file's encoding stores), every other key reads as before, and a
// refused write leaves the file byte for byte as it was.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "formats/ProfileFile.h"
#include "fuzz/FuzzSupport.h"
#include "fuzz/SettingsNames.h"
#include "text/Cp932.h"
#include "text/Text.h"

namespace {

using text::Encoding;

// Text as a file in `encoding` gives it back.
std::string stored(const std::string& text, Encoding encoding) {
    if (encoding != Encoding::kCp932 || text::isAscii(text)) return text;
    std::string bytes;
    if (!text::cp932::encode(text, bytes).empty()) return text;
    return text::cp932::decode(bytes);
}

// A name as reading compares it.
std::string nameKey(const std::string& name, Encoding encoding) {
    return text::folded(stored(fuzzsupport::trimmed(name), encoding));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::string path = fuzzsupport::scratch().file("QVT.ini");
    FuzzedDataProvider input(data, size);
    const bool missing = input.ConsumeBool();
    const std::string section = input.ConsumeRandomLengthString(24);
    const std::string key = input.ConsumeRandomLengthString(24);
    const std::string value = input.ConsumeRandomLengthString(64);
    const std::string before = missing ? std::string() : input.ConsumeRemainingBytesAsString();
    if (missing) {
        fuzzsupport::removeFile(path);
    } else {
        fuzzsupport::writeFile(path, before);
    }
    const Encoding encoding = text::detect(before);

    const std::vector<fuzzsupport::NamePair> names = fuzzsupport::namesIn(before);
    std::vector<std::string> old;
    for (const auto& [s, k] : names) old.push_back(formats::readProfileString(s, k, path));

    const platform::Status written = formats::writeProfileString(section, key, value, path);
    bool exists = false;
    const std::string after = fuzzsupport::readFile(path, &exists);
    if (!written.ok()) {
        FUZZ_CHECK(!written.error().empty());
        FUZZ_CHECK(exists == !missing);
        FUZZ_CHECK(after == before);
        return 0;
    }
    FUZZ_CHECK(exists);
    // One encoding for the whole file, the one it had; or ASCII alone, once the
    // write replaced the only other text, which reads the same in all three.
    FUZZ_CHECK(text::detect(after) == encoding ||
               (encoding == Encoding::kUtf8 && text::isAscii(after)));
    FUZZ_CHECK(formats::readProfileString(section, key, path) == stored(value, encoding));
    const std::string sectionKey = nameKey(section, encoding);
    const std::string keyKey = nameKey(key, encoding);
    for (std::size_t i = 0; i < names.size(); ++i) {
        const auto& [s, k] = names[i];
        if (nameKey(s, encoding) == sectionKey && nameKey(k, encoding) == keyKey) continue;
        FUZZ_CHECK(formats::readProfileString(s, k, path) == old[i]);
    }
    // Nothing but the file: no temporary stays.
    FUZZ_CHECK(::access((fuzzsupport::scratch().path() + "/.QVT.ini.tarvix-new").c_str(), F_OK) !=
               0);
    return 0;
}
