#pragma once

#include "platform/Controls.h"
#include "platform/Dialogs.h"
#include "platform/FileOperation.h"
#include "platform/ProcessStart.h"
#include "platform/Registry.h"

namespace platform {

// The services main.cpp creates once and hands to every window and core
// object; tests hand fakes. Nothing has a hidden default.
struct Services {
    const PictureLoader& pictures;
    ProcessStart& processes;
    MsgBox& messages;
    FolderPicker& folders;
    FileOperation& fileOps;
    const Registry& registry;
};

}  // namespace platform
