#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "formats/CatalogueReader.h"
#include "text/Cp932.h"
#include "text/Text.h"

// The catalogue's reading rules written out plainly over the whole file in
// memory, to hold the buffered reader (with its fast path for the written form,
// its refills and its streaming encoding check) against. Shared by the tests
// and the fuzz targets.
namespace reference {

using Records = std::vector<formats::catalogue::Record>;

// The text of a whole file as the reader parses it: without its byte-order
// mark and final Ctrl-Z, UTF-16 turned into UTF-8.
inline std::string catalogueText(std::string_view whole, text::Encoding& encoding) {
    using text::Encoding;
    encoding = text::detect(whole);
    if (text::isUtf16(encoding)) {
        return text::utf16ToUtf8(whole.substr(text::utf16Bom(encoding).size()), encoding);
    }
    std::size_t end = whole.size();
    while (end > 0 && (whole[end - 1] == '\r' || whole[end - 1] == '\n')) --end;
    if (end > 0 && whole[end - 1] == '\x1A') {
        whole = whole.substr(0, end - 1);
    }
    if (encoding == Encoding::kUtf8 && whole.starts_with(text::kUtf8Bom)) {
        whole.remove_prefix(text::kUtf8Bom.size());
    }
    return std::string(whole);
}

inline Records readCatalogue(std::string_view whole) {
    using text::Encoding;
    constexpr std::size_t kFieldCap = 4 * 1024;
    Encoding encoding;
    const std::string text = catalogueText(whole, encoding);
    const std::string_view p = text;
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    const auto lineEnd = [](char c) { return c == '\r' || c == '\n'; };
    const auto decode = [encoding](std::string_view bytes) {
        if (encoding == Encoding::kCp932) return text::cp932::decode(bytes);
        std::string out;
        text::appendSanitized(bytes, out);
        return out;
    };
    Records out;
    std::size_t pos = 0;
    const std::size_t n = p.size();
    for (;;) {
        while (pos < n && (blank(p[pos]) || lineEnd(p[pos]))) ++pos;
        if (pos == n) return out;
        formats::catalogue::Record record;
        bool afterComma = false;
        for (std::string& field : record) {
            while (pos < n && (blank(p[pos]) || (!afterComma && lineEnd(p[pos])))) ++pos;
            std::string_view value;
            bool quoted = false;
            if (pos < n && p[pos] == '"') {
                quoted = true;
                const std::size_t close = p.find('"', pos + 1);
                value = p.substr(pos + 1, close == std::string_view::npos ? n : close - pos - 1);
                pos = close == std::string_view::npos ? n : close + 1;
                while (pos < n && p[pos] != ',' && !lineEnd(p[pos])) ++pos;
            } else {
                std::size_t end = pos;
                while (end < n && p[end] != ',' && !lineEnd(p[end])) ++end;
                value = p.substr(pos, end - pos);
                pos = end;
            }
            // A field keeps its first 4 KiB, cut between characters, then loses
            // its trailing blanks when it was not quoted.
            value = value.substr(0, text::cutAtCharacter(value, kFieldCap, encoding));
            if (!quoted) {
                while (!value.empty() && blank(value.back())) value.remove_suffix(1);
            }
            afterComma = pos < n && p[pos] == ',';
            if (afterComma) {
                ++pos;
            } else if (pos < n) {
                pos += p[pos] == '\r' && pos + 1 < n && p[pos + 1] == '\n' ? 2 : 1;
            }
            field = decode(value);
        }
        out.push_back(std::move(record));
    }
}

}  // namespace reference
