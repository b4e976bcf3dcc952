// The drop's text/uri-list on any text: it ends; a file list it gives is not
// empty and holds absolute paths without a NUL; and the list written back as
// file URIs, every byte but letters, digits and "/" escaped, reads as the same
// list.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "formats/UriList.h"
#include "fuzz/FuzzSupport.h"

namespace {

std::string asUri(const std::string& path) {
    std::string out = "file://";
    for (const char c : path) {
        const auto b = static_cast<unsigned char>(c);
        if ((b >= '0' && b <= '9') || (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') ||
            c == '/') {
            out += c;
        } else {
            char escaped[4];
            std::snprintf(escaped, sizeof escaped, "%%%02X", b);
            out += escaped;
        }
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto files = formats::parseUriList(text);
    if (!files) return 0;
    FUZZ_CHECK(!files->empty());
    std::string again = "# written back\r\n";
    for (const std::string& path : *files) {
        FUZZ_CHECK(path.starts_with('/'));
        FUZZ_CHECK(path.find('\0') == std::string::npos);
        again += asUri(path) + "\r\n";
    }
    const auto reread = formats::parseUriList(again);
    FUZZ_CHECK(reread && *reread == *files);
    return 0;
}
