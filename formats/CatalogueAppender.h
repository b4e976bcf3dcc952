#pragma once

#include <string>
#include <vector>

#include "formats/CatalogueReader.h"
#include "platform/Status.h"

namespace formats::catalogue {

// What a batch append did.
struct Appended {
    // The write: on failure none of the records went in, and the file is as it
    // was, unless the message says that they went in but the disk did not
    // confirm them.
    platform::Status status;
    // One for each record, in order: empty for a record that was written (or,
    // when the write failed, would have been), else why it was refused.
    std::vector<std::string> refusals;
    // One for each record, in order: whether it was left out because its ROM
    // name is listed already (BatchOptions::leaveOutListedRoms).
    std::vector<bool> listed;
};

struct BatchOptions {
    // A record whose ROM name the file, or a record before it in the batch,
    // names already is left out, ROM names compared without regard to letter
    // case, as the launch finds an archive. The file is read for them under
    // the lock: of two batches at once, the second leaves out what the first
    // added.
    bool leaveOutListedRoms = false;
};

// Appends records in the written form "name","maker","rom","genre" CR LF, in
// the file's encoding, all of them in one batch, under the lock every append
// takes (an exclusive one on the file). Each record is checked on its own,
// and a refused one is left out while the others go in: a field holding a
// double quote, CR or LF, or bytes that are not UTF-8; a field longer than the
// reader keeps (kFieldCap bytes in the form it parses); text the file's
// encoding cannot hold (the refusal names the character), or that would make
// the file read in another encoding (code page 932 bytes that read as UTF-8,
// in a file that is ASCII until then). Each refusal of a field names it. A
// file without a write bit fails the whole batch. A record the file ends in
// unfinished is completed first (missing fields empty, an open quote closed),
// and a final Ctrl-Z gives way to the new records. When every record is
// refused, or there are none, the file is not touched.
// The file with the batch is written to a temporary beside it, flushed once,
// and renamed over it (platform::files::replaceFile), every byte before the
// batch kept: the batch goes in whole or not at all, whatever ends the
// program, a SIGKILL included. Where the file has to be written in place
// (other hard links, a directory that takes no new file, an owner that cannot
// be kept) only the batch is written, with SIGINT, SIGHUP and SIGTERM held off
// until it is done; a SIGKILL there can leave a part of it, a record the next
// append completes. A symbolic link is followed to the file it names, made
// there when it is not there yet.
Appended appendRecords(const std::string& path, const std::vector<Record>& records,
                       const BatchOptions& options = {});

// One record, checked as a batch's are and written after the file's end in
// place with one write, flushed, under the same lock and with the same
// completion of an unfinished last record: the record appended, or the
// failure or refusal that says why not.
platform::Status appendRecord(const std::string& path, const Record& record);

}  // namespace formats::catalogue
