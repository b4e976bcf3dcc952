#pragma once

#include <string>

#include "formats/CatalogueReader.h"
#include "platform/Status.h"

namespace catalogue {

// Appends one record in the written form "name","maker","rom","genre" CR LF,
// in the file's encoding, with one write, flushed before it returns, under an
// exclusive lock on the file. Refuses a field holding a double quote, CR or LF,
// or bytes that are not UTF-8; a field longer than the reader keeps
// (kFieldCap bytes in the form it parses); text the file's encoding cannot
// hold, or that would make the file read in another encoding; and a file
// without a write bit. Each refusal of a field names it. A record the file ends in unfinished is
// completed first (missing fields empty, an open quote closed), and a final Ctrl-Z gives way to the
// new record. On failure the file is as it was.
platform::Status appendRecord(const std::string& path, const Record& record);

}  // namespace catalogue
