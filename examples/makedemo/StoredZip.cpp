/*
 * Builds the ZIP archive in memory in one pass. Each file adds a local header and its bytes to one
 * string and a directory entry to a second, which is joined on after the last file and closed by
 * the end record. The entry repeats the header's checksum, size and name and adds its offset.
 * Nothing but the input and fixed numbers goes in, so equal input gives equal bytes.
 */
#include "examples/makedemo/StoredZip.h"

#include <array>
#include <cstdint>

namespace demo {
namespace {

constexpr std::uint16_t kDosTime = (12u << 11);                                // 12:00:00
// Years count from 1980 above bit 9, the month sits above bit 5 and the day below: 18, 12 and 22
// pack to 0x2596.
constexpr std::uint16_t kDosDate = ((1998u - 1980u) << 9) | (12u << 5) | 22u;  // 1998-12-22

std::uint32_t crc32(std::string_view bytes) {
    // Filled on the first call only: entry i is what byte i leaves after eight shifts, so the loop
    // below takes a byte per step. Empty input gives 0.
    static const std::array<std::uint32_t, 256> table = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t i = 0; i < 256; ++i) {
            std::uint32_t c = i;
            for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[i] = c;
        }
        return t;
    }();
    std::uint32_t c = 0xFFFFFFFFu;
    for (unsigned char b : bytes) c = table[(c ^ b) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

// ZIP numbers are little-endian.
void put16(std::string& out, std::uint32_t v) {
    out += static_cast<char>(v & 0xFF);
    out += static_cast<char>((v >> 8) & 0xFF);
}
void put32(std::string& out, std::uint32_t v) {
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}

}  // namespace

// Sizes and offsets must fit 32 bits, name lengths and the number of files 16.
std::string storedZip(const std::vector<std::pair<std::string, std::string>>& files) {
    std::string zip, central;
    for (const auto& [name, content] : files) {
        // Taken before the header is appended, so it points at the header's first byte; 0 for the
        // first file.
        const auto offset = static_cast<std::uint32_t>(zip.size());
        const std::uint32_t crc = crc32(content);
        const auto size = static_cast<std::uint32_t>(content.size());
        const auto nameLength = static_cast<std::uint32_t>(name.size());

        put32(zip, 0x04034b50);  // local file header
        put16(zip, 10);          // version needed: 1.0, stored
        put16(zip, 0);           // flags
        put16(zip, 0);           // method: stored
        put16(zip, kDosTime);
        put16(zip, kDosDate);
        put32(zip, crc);
        put32(zip, size);  // compressed
        put32(zip, size);  // uncompressed
        put16(zip, nameLength);
        put16(zip, 0);  // extra field
        zip += name;
        zip += content;

        put32(central, 0x02014b50);  // central directory header
        put16(central, 10);          // made by: MS-DOS, 1.0
        put16(central, 10);
        put16(central, 0);
        put16(central, 0);
        put16(central, kDosTime);
        put16(central, kDosDate);
        put32(central, crc);
        put32(central, size);
        put32(central, size);
        put16(central, nameLength);
        put16(central, 0);  // extra field
        put16(central, 0);  // comment
        put16(central, 0);  // disk
        put16(central, 0);  // internal attributes
        put32(central, 0);  // external attributes
        put32(central, offset);
        central += name;
    }
    // Must be read before the directory is appended. One file "a" of 3 bytes puts the directory at
    // 30 + 1 + 3 = 34.
    const auto centralOffset = static_cast<std::uint32_t>(zip.size());
    const auto count = static_cast<std::uint32_t>(files.size());
    zip += central;
    put32(zip, 0x06054b50);  // end of central directory
    put16(zip, 0);
    put16(zip, 0);
    put16(zip, count);
    put16(zip, count);
    put32(zip, static_cast<std::uint32_t>(central.size()));
    put32(zip, centralOffset);
    put16(zip, 0);  // comment
    return zip;
}

}  // namespace demo
