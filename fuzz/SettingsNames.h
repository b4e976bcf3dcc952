#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "text/Cp932.h"
#include "text/Text.h"

// The (section, key) pairs a settings file seems to hold, found by a plain
// line scan: names for the fuzz targets to read before and after a write. A
// pair the scan gets wrong reads empty both times, which is still a check.
namespace fuzzsupport {

using NamePair = std::pair<std::string, std::string>;  // UTF-8

inline std::string trimmed(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return std::string(s);
}

inline std::vector<NamePair> namesIn(std::string_view whole, std::size_t most = 48) {
    using text::Encoding;
    const Encoding encoding = text::detect(whole);
    std::string text;
    if (text::isUtf16(encoding)) {
        text = text::utf16ToUtf8(whole.substr(2), encoding);
    } else {
        text.assign(whole.starts_with(text::kUtf8Bom) ? whole.substr(3) : whole);
    }
    const auto decode = [encoding](std::string_view bytes) {
        if (encoding == Encoding::kCp932) return text::cp932::decode(bytes);
        std::string out;
        text::appendSanitized(bytes, out);
        return out;
    };
    std::vector<NamePair> out;
    std::string section;
    std::size_t pos = 0;
    while (pos < text.size() && out.size() < most) {
        std::size_t end = text.find_first_of("\r\n", pos);
        if (end == std::string::npos) end = text.size();
        const std::string line = trimmed(std::string_view(text).substr(pos, end - pos));
        pos = end + 1;
        if (line.starts_with('[')) {
            const std::size_t close = line.find(']');
            if (close != std::string::npos) section = decode(trimmed(line.substr(1, close - 1)));
        } else if (const std::size_t eq = line.find('='); eq != std::string::npos && eq > 0) {
            out.emplace_back(section, decode(trimmed(line.substr(0, eq))));
        }
    }
    return out;
}

}  // namespace fuzzsupport
