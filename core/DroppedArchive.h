#pragma once

#include <string>
#include <vector>

#include "core/cQVT.h"
#include "platform/Dialogs.h"

namespace core {

// How a drop on the game list ended.
enum class DropOutcome {
    kIgnored,   // no file list, not a "....zip" name, or not a local regular file
    kDeclined,  // the user answered other than Yes
    kFailed,    // the record was refused or could not be written; the user was told why
    kAdded,     // the record is the catalogue's last, and the list reloaded with it selected
};

// The game list's drop: `files` is the drop's file list as the platform gives it
// (local paths, in the order dropped; empty when the drop held none). Only the
// first file counts. A name that ends in ".zip" (exactly, letter case included)
// and has at least one character before it becomes, after a Yes to the
// question, the record "base","不明","base","不明", base being the name without
// that ending; then the list is reloaded with the new game selected and shown.
// A base the launch would refuse ("." of "..zip") is refused before the
// question. Anything else is ignored silently.
DropOutcome addDroppedArchive(cQVT& qvt, platform::MsgBox& messages,
                              const std::vector<std::string>& files);

}  // namespace core
