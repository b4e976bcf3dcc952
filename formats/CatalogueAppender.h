#pragma once

#include <string>
#include <vector>

#include "formats/CatalogueReader.h"
#include "platform/Status.h"

namespace formats::catalogue {

// What a batch append did.
struct Appended {
    // The write: on failure none of the records went in, and the file is as it was.
    platform::Status status;
    // One for each record, in order: empty for a record that was written (or,
    // when the write failed, would have been), else why it was refused.
    std::vector<std::string> refusals;
};

// Appends records in the written form "name","maker","rom","genre" CR LF, in
// the file's encoding, all of them with one write, flushed once before it
// returns, under an exclusive lock on the file. Each record is checked on its
// own, and a refused one is left out while the others go in: a field holding a
// double quote, CR or LF, or bytes that are not UTF-8; a field longer than the
// reader keeps (kFieldCap bytes in the form it parses); text the file's
// encoding cannot hold (the refusal names the character), or that would make
// the file read in another encoding (code page 932 bytes that read as UTF-8,
// in a file that is ASCII until then). Each refusal of a field names it. A
// file without a write bit fails the whole batch. A record the file ends in
// unfinished is completed first (missing fields empty, an open quote closed),
// and a final Ctrl-Z gives way to the new records. When every record is
// refused, or there are none, the file is not touched.
Appended appendRecords(const std::string& path, const std::vector<Record>& records);

// The batch of one: the record appended, or the failure or refusal that says why not.
platform::Status appendRecord(const std::string& path, const Record& record);

}  // namespace formats::catalogue
