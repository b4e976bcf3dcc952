#pragma once

#include <optional>
#include <string>

#include "platform/Dialogs.h"

namespace platform::qt {

// The toolkit's directory chooser, directories only, over the active window,
// sized and placed inside the work area of that window's screen.
class QtFolderPicker final : public FolderPicker {
public:
    std::optional<std::string> pick(const std::string& title) override;
};

}  // namespace platform::qt
