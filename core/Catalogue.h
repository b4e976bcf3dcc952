#pragma once

#include <array>
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "platform/Status.h"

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
//    read past the end.
// Nothing is kept between calls: every reader starts at the top of the file.
// A reader holds one fixed buffer and the fields it was asked for, never the file.
namespace catalogue {

enum Field { kName = 0, kMaker = 1, kRom = 2, kGenre = 3 };
using Record = std::array<std::string, 4>;  // UTF-8

class Reader {
public:
    // A file that is missing or cannot be read is an empty catalogue.
    explicit Reader(const std::string& path);
    ~Reader();
    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;

    // Reads the next record and decodes the fields whose bit is set in `wanted`
    // (1 << Field); the others are left empty. False at the end of the file.
    bool next(Record& record, unsigned wanted = 0xF);
    // Passes over the next record without decoding it. False at the end.
    bool skip();

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

// Appends one record in the written form "name","maker","rom","genre" CR LF,
// with one write, flushed before it returns. Refuses a field holding a double
// quote, CR or LF, and text code page 932 cannot hold; adds CR LF first when the
// file's last line has no end. On failure the file is as it was.
platform::Status appendRecord(const std::string& path, const Record& record);

}  // namespace catalogue
