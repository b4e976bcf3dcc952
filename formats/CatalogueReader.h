#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "formats/CatalogueInput.h"
#include "formats/CatalogueMarks.h"
#include "formats/CatalogueRecord.h"
#include "platform/Files.h"
#include "platform/Status.h"
#include "text/NameList.h"
#include "text/Text.h"

// Reads the catalogue by the rules of CatalogueRecord.h, in one pass from the
// top of the file or from a mark that an earlier reading of the same version
// of it left. Nothing is kept between readers; a reader holds one block and
// the fields it was asked for, never the file. Its parts, one job a file:
//  - CatalogueInput.h: the file's bytes as one stream (encoding, byte-order
//    mark, final Ctrl-Z, blocks, UTF-16 as UTF-8, file offsets);
//  - CatalogueWrittenForm.h: the fast path for a record in the written form;
//  - CatalogueParser.h: the general parser, which reads any record;
//  - this file: the records handed out, the name list filled, a ROM name
//    found, and the marks taken.
// The fast path reads exactly what the general parser reads (the rule and the
// tests that hold it are in CatalogueWrittenForm.h): which path a record takes
// never shows in what the reader gives.
namespace formats::catalogue {

class Reader {
public:
    // A file that is missing or cannot be read is an empty catalogue.
    explicit Reader(const std::string& path);
    // As above; when the file is the version `marks` were taken in, its
    // encoding is taken from them and skipRecords() starts at the marks.
    Reader(const std::string& path, const Marks& marks);
    // As above (`marks` may be null), reading blocks of `blockSize` bytes
    // (kBlockSize unless told, at least kMinBlockSize): small blocks make
    // short inputs cross block ends.
    Reader(const std::string& path, const Marks* marks, std::size_t blockSize);
    ~Reader();
    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;

    // Reads the next record and decodes the fields whose bit is set in `wanted`
    // (1 << Field); the others are left empty. False at the end of the file.
    bool next(Record& record, unsigned wanted = 0xF);
    // Reads the next record and appends its name to `names` as the file
    // stores it, undecoded (UTF-16 as UTF-8): decoded with storedEncoding(),
    // it is the name next() gives. False at the end.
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
    // this file (the file's size), in ordinary pages: filling it then never
    // copies, and the room it does not reach is never written.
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

}  // namespace formats::catalogue
