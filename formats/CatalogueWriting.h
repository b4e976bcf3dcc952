#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "formats/CatalogueRecord.h"
#include "platform/Files.h"
#include "platform/Status.h"
#include "text/Text.h"

// What every writer of the catalogue shares (the appends and the change of one
// record): the checks a record must pass, its written form in the file's
// encoding, and the words for a write that failed. One copy, so that a record
// refused for an append is refused for an edit with the same words.
// Private to formats/.
namespace formats::catalogue::writing {

// The checks that do not depend on the file: empty when the record can be
// written in some encoding, else the refusal that names the field (a double
// quote, a line end, bytes that are not UTF-8).
std::string refusalOfText(const Record& record);

// The record's written form "name","maker","rom","genre", without a line end,
// into `line`, as a file in `encoding` stores it: code page 932, or UTF-8
// (also for UTF-16 files, which the caller converts, since the reader parses
// them as UTF-8). Empty, or the refusal that names the field: text the
// encoding cannot hold, a field longer than kFieldCap. For a record that
// passed refusalOfText.
std::string writtenForm(const Record& record, text::Encoding encoding, std::string& line);

// Whether code page 932 bytes `line` would make a file that is all ASCII so
// far read as UTF-8 (Japanese practically never is valid UTF-8; ﾃｩ is "é").
bool turnsAsciiIntoUtf8(std::string_view line);
// The refusal of such a line.
std::string readsAsUtf8Refusal();

// "HEAD（REASON）。": the catalogue's messages about a write, a reason beside.
std::string withReason(std::string_view head, std::string_view reason);

// The words for a whole-file replacement of the catalogue that failed
// (replaced.error != 0): `cannot`, the head of "could not" (カタログ「…」に登録
// できません); `unconfirmed`, that of "written, but not confirmed on disk".
platform::Status replaceFailure(const platform::files::Replaced& replaced, std::string_view cannot,
                                std::string_view unconfirmed);

}  // namespace formats::catalogue::writing
