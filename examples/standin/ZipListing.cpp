/*
 * Reads the whole file and works from its back: the end record gives the number of entries and the
 * directory's offset, and a walk from there collects the names. A failed check drops the whole
 * listing, never returning part of it.
 */
#include "examples/standin/ZipListing.h"

#include <cstdint>
#include <fstream>
#include <iterator>

namespace standin {
namespace {

std::uint32_t read16(const std::string& b, size_t at) {
    // Without the casts, a signed char of 0x80 or more would spread ones over the higher bits.
    return static_cast<unsigned char>(b[at]) | (static_cast<unsigned char>(b[at + 1]) << 8);
}
std::uint32_t read32(const std::string& b, size_t at) {
    return read16(b, at) | (read16(b, at + 2) << 16);
}

}  // namespace

std::optional<std::vector<std::string>> zipEntryNames(const std::string& path) {
    // ROM archives are small; anything past this is not worth listing here.
    constexpr size_t kLimit = 64u << 20;
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::string bytes;
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (in.bad() || bytes.size() < 22 || bytes.size() > kLimit) return std::nullopt;

    // The end record is the last 22 bytes plus a comment of up to 65535 bytes.
    size_t end = bytes.size() - 22;
    const size_t stop = end > 0xFFFF ? end - 0xFFFF : 0;
    while (read32(bytes, end) != 0x06054b50) {
        // Tested before the decrement, as the unsigned position would wrap below 0.
        if (end == stop) return std::nullopt;
        --end;
    }
    const std::uint32_t count = read16(bytes, end + 10);
    size_t at = read32(bytes, end + 16);
    std::vector<std::string> names;
    for (std::uint32_t i = 0; i < count; ++i) {
        // The fixed 46 bytes must fit before the end record before any length is read from them.
        if (at + 46 > end || read32(bytes, at) != 0x02014b50) return std::nullopt;
        const size_t nameLength = read16(bytes, at + 28);
        const size_t skip = 46 + nameLength + read16(bytes, at + 30) + read16(bytes, at + 32);
        if (at + skip > end) return std::nullopt;
        names.push_back(bytes.substr(at + 46, nameLength));
        at += skip;
    }
    return names;
}

}  // namespace standin
