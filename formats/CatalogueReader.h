#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Files.h"
#include "platform/Status.h"
#include "text/NameList.h"
#include "text/Text.h"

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
//  - a final Ctrl-Z (0x1A), alone or followed only by line ends, ends the file;
//  - a field keeps at most its first kFieldCap bytes; the rest is passed over.
// The file is code page 932, or UTF-8 (with a byte-order mark, or valid UTF-8
// holding a non-ASCII character), or UTF-16 LE or BE (with its byte-order mark).
// Nothing is kept between calls: every reader starts at the top of the file,
// or at a mark that an earlier reading of the same version of it left.
// A reader holds one fixed buffer and the fields it was asked for, never the file.
namespace catalogue {

enum Field { kName = 0, kMaker = 1, kRom = 2, kGenre = 3 };

// The most of a field that is kept, in the bytes the reader parses: code page
// 932 or UTF-8 as in the file, UTF-8 for a UTF-16 file. Far beyond any name,
// maker, ROM name or genre, and small enough that a damaged file (a quote that
// never closes, a line of megabytes) costs a refresh no more than a fixed
// buffer. An append refuses a longer field, which would not read back whole.
inline constexpr std::size_t kFieldCap = 4 * 1024;
using Record = std::array<std::string, 4>;  // UTF-8

// Where records start in one version of a catalogue, taken while a reader went
// through it: a later reader of that same version begins at the nearest mark
// before the record it wants, rather than passing over every record before.
// A few kilobytes for a million records.
struct Marks {
    static constexpr std::size_t kEvery = 1024;
    platform::files::FileState state;  // the version they were taken in
    text::Encoding encoding = text::Encoding::kCp932;
    bool utf8Bom = false;
    // starts[k]: the file offset at which record (k + 1) * kEvery is read from.
    // None for UTF-16, which is read through a conversion.
    std::vector<std::uint64_t> starts;
};

class Reader {
public:
    // A file that is missing or cannot be read is an empty catalogue.
    explicit Reader(const std::string& path);
    // As above; when the file is the version `marks` were taken in, its
    // encoding is taken from them and skipRecords() starts at the marks.
    Reader(const std::string& path, const Marks& marks);
    ~Reader();
    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;

    // Reads the next record and decodes the fields whose bit is set in `wanted`
    // (1 << Field); the others are left empty. False at the end of the file.
    bool next(Record& record, unsigned wanted = 0xF);
    // Reads the next record and appends its name to `names`, decoded straight
    // into the list's buffer. False at the end of the file.
    bool nextName(text::NameList& names);
    // Reads the next record and appends its name to `names` as the file
    // stores it, undecoded (UTF-16 as UTF-8): text::EncodedNameList with
    // storedEncoding() decodes it to what nextName gives. False at the end.
    bool nextStored(text::NameList& names);
    // As nextStored, for up to `most` records in one call; how many were read
    // (0 at the end). A list of a million names is filled in fewer calls.
    std::size_t readStored(text::NameList& names, std::size_t most);
    // The ROM name that readStored(names, record, most) looks for: equal to it, or
    // equal without regard to letter case (as file names are matched).
    void findRom(std::string_view rom);
    // As readStored(names, most), stopping after a record whose ROM name is
    // the one findRom gave (ignoring letter case): of that record, maker, ROM
    // name and genre are decoded into `record`; else `record` is left empty.
    // The name goes to `names` alone.
    std::size_t readStored(text::NameList& names, Record& record, std::size_t most);
    // Whether the record readStored(names, record, most) read last had that ROM name.
    bool found() const;
    // Gives `names` room at once for every name nextStored() can take from
    // this file (the file's size), backed by large pages where the system
    // has them: filling it then never copies, and touches few pages.
    void reserveStored(text::NameList& names) const;
    // Passes over the next record without decoding it. False at the end.
    bool skip();
    // Passes over the next `count` records, from the marks where there are
    // some and no record was read yet; how many there were (fewer at the end).
    std::size_t skipRecords(std::size_t count);
    // Once the file was read to its end: where its records start, for a
    // reader of the same version to begin near a record.
    Marks takeMarks();

    // The file read, as it was when the reader opened it.
    const platform::files::FileState& state() const;
    text::Encoding encoding() const;
    // The encoding of the names nextStored() gives: the file's, UTF-8 for UTF-16.
    text::Encoding storedEncoding() const;
    // Once next() or skip() gave false: where the text ends (before a final
    // Ctrl-Z), and what an append must write first so that the record the file
    // ends in reads as it does now and the next record starts afresh.
    std::uint64_t textEnd() const;
    std::string completion() const;
    // Whether every byte of the file is ASCII: code page 932 text added to it
    // must then not be valid UTF-8, or the file would read as UTF-8. Only
    // for a reader made without marks.
    bool allAscii() const;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

}  // namespace catalogue
