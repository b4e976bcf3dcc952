#pragma once

#include <string>

#include "core/cQVT.h"
#include "platform/Services.h"

namespace core {

// How a screenshot import ended.
enum class ScreenshotOutcome {
    kNoGame,        // no game selected since the binding
    kBadName,       // the ROM base name is not a plain file name
    kNoScreenshot,  // no shots/shot1.bmp
    kNoImageDir,    // the image directory is not set, missing or no directory
    kNotMoved,      // a rename or move failed or was declined; the message says where the file is
    kNoPicture,     // the file is in the image directory but does not open as a picture
    kImported,      // the picture is in the image directory and opens
};

// The main window's screenshot import: renames shots/shot1.bmp below `workDir`
// (empty: the current directory) after the game selected last (qvt.GameFile),
// then moves it into the image directory (qvt.qvtBMPDir), where BmpLoadNums
// finds it. A shot1.bmp that is a symbolic link is not moved: the file it leads
// to is copied there under the game's name, and the link is removed. Asks
// before replacing a file and tells the user the outcome, both through
// services.messages; the screenshot is never lost, and success is told only
// when the picture opens (services.pictures) from the image directory. Names
// are matched without regard to letter case ("SHOTS/Shot1.BMP" is found).
ScreenshotOutcome importScreenshot(const cQVT& qvt, const platform::Services& services,
                                   const std::string& workDir = std::string());

}  // namespace core
