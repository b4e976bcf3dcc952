#pragma once

#include <array>
#include <cstddef>
#include <string>

// The game catalogue QVT.CSV: one record of four fields a line, code page 932.
// Reading takes fields from the file as one stream, four at a time:
//  - blanks (space, tab) before a field are skipped;
//  - a field that begins with a double quote runs to the next double quote,
//    commas, blanks and line ends included; anything after the closing quote up
//    to the next comma or line end is dropped;
//  - any other field runs to the next comma or line end, trimmed of blanks;
//  - a comma or a line end (CR LF, LF or CR) ends a field, so a short line takes
//    its missing fields from the next one; a line end right after a comma is an
//    empty field, one right after a field just ends it;
//  - blank lines between records are skipped; a short last record gets empty
//    fields; a quoted field left open runs to the end of the file; nothing is
//    read past the end;
//  - a final Ctrl-Z (0x1A), alone or followed only by line ends, ends a code
//    page 932 or UTF-8 file (in UTF-16, which no DOS-era tool wrote, it is text);
//  - a field keeps at most its first kFieldCap bytes; the rest is passed over.
// The file is code page 932, or UTF-8 (with a byte-order mark, or valid UTF-8
// holding a non-ASCII character), or UTF-16 LE or BE (with its byte-order mark).
// The written form, which every writer of the catalogue uses, is
// "name","maker","rom","genre" CR LF.
namespace formats::catalogue {

enum Field { kName = 0, kMaker = 1, kRom = 2, kGenre = 3 };

// The most of a field that is kept, in the bytes the reader parses: code page
// 932 or UTF-8 as in the file, UTF-8 for a UTF-16 file. Far beyond any name,
// maker, ROM name or genre, and small enough that a damaged file (a quote that
// never closes, a line of megabytes) costs a refresh no more than a fixed
// buffer. An append refuses a longer field, which would not read back whole.
inline constexpr std::size_t kFieldCap = 4 * 1024;
using Record = std::array<std::string, 4>;  // UTF-8

// The end mark of the rules above, and what ends a line.
inline constexpr char kEofMark = '\x1A';
constexpr bool isLineEnd(char c) { return c == '\r' || c == '\n'; }

}  // namespace formats::catalogue
