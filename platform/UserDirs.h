#pragma once

#include <string>

namespace platform {

// Where the launcher keeps state of its own, apart from the files the Windows
// side shares: $XDG_STATE_HOME/tarvixlauncher, or ~/.local/state/tarvixlauncher
// when that is unset or relative (as the XDG base directories say). "" when
// there is no home to put it in.
std::string stateDir();

// The current directory as the system names it: its bytes, whatever their
// encoding ("" when it cannot be told).
std::string currentDirBytes();

}  // namespace platform
