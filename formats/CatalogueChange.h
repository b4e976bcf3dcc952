#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "formats/CatalogueMarks.h"
#include "formats/CatalogueRecord.h"
#include "platform/Files.h"
#include "platform/Status.h"

// Editing and deleting one record of the catalogue in place of the whole file,
// every other byte kept. A record's bytes run from its first field's first byte
// through the comma or line end that ends its fourth field (or to the text's
// end): other records, damaged or spread ones, blank lines, the line-end style,
// the encoding and its mark, and a final Ctrl-Z all stay as they were.
namespace formats::catalogue {

// Where record `index` lies in a whole file: [begin, end) in file offsets
// (UTF-16 files included), `end` past the bytes that ended its fourth field,
// which are [ending, end): a comma, a line end (CR LF as one), or nothing at
// the text's end. A record the text ends in, short of four fields, runs to the
// text's end; its ending is the line end after its last field and the blank
// lines after it, when a line end ended that field.
struct RecordSpan {
    std::uint64_t begin = 0;
    std::uint64_t ending = 0;
    std::uint64_t end = 0;
    bool operator==(const RecordSpan&) const = default;
};

// The span of record `index` (its list position, from 0) in the file `whole`,
// found by the reading rules over the file's code units (bytes, or UTF-16
// units: every byte the rules look for is ASCII); none when the file has no
// such record. `marks` as for changedCatalogue.
std::optional<RecordSpan> findRecord(std::string_view whole, std::size_t index,
                                     const Marks* marks = nullptr);

// The file `whole` with record `index` (its list position, from 0) replaced by
// `replacement` in the written form, ended as that record was (the same line
// end, or none at the text's end), or removed when `replacement` is null.
// Refused, with the reason that names the field, where an append would refuse
// the record (a double quote, a line end, text the file's encoding cannot hold,
// a field longer than kFieldCap); also where the change would make the file
// read in another encoding, or when there is no record `index`. `starts`: the
// marks of this very version of the file (Marks::starts), to begin near the
// record; null reads from the top. No file and no system call: the fuzz
// target runs it on bytes.
platform::Result<std::string> changedCatalogue(std::string_view whole, std::size_t index,
                                               const Record* replacement,
                                               const Marks* marks = nullptr);

// What changeRecord did.
enum class ChangeOutcome {
    kChanged,  // the new file is in place
    kStale,    // the file is not the version `shown`: nothing written
    kRefused,  // the record or the change was refused: nothing written
    kFailed,   // the file could not be read or replaced: nothing written, or
               // written but not confirmed on disk (the message says which)
};
struct Changed {
    ChangeOutcome outcome = ChangeOutcome::kChanged;
    platform::Status status;  // the words for the user, unless kChanged or kStale
};

// Replaces (or, with `replacement` null, deletes) record `index` of the
// catalogue at `path`, when the file is still the version `shown` (the one
// the list was filled from), under the lock every append takes: a temporary
// beside the file, flushed and renamed over it (platform::files::replaceFile),
// so a reader sees the old file or the new one and another launcher's append
// is never lost. `marks`: those of the version `shown`, or null.
Changed changeRecord(const std::string& path, const platform::files::FileState& shown,
                     std::size_t index, const Record* replacement, const Marks* marks = nullptr);

}  // namespace formats::catalogue
