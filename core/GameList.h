#pragma once

#include <optional>

#include "formats/CatalogueReader.h"
#include "platform/Controls.h"
#include "platform/Files.h"

class cQVT;

namespace core {

// The main window's game list as the core objects drive it. The main window's
// core object and those of the settings and add-entry windows all refill this
// one list, so the version of the catalogue it shows belongs here, with the
// list, and not to any one of them: a selection made in the main window reads
// the records as the list shows them, whoever filled it last.
struct GameList {
    explicit GameList(platform::ListBox& control) : box(control) {}
    GameList(const GameList&) = delete;
    GameList& operator=(const GameList&) = delete;

    platform::ListBox& box;
    // The catalogue file as it was when the list was filled; none before the
    // first fill.
    std::optional<platform::files::FileState> shown;
    int rows = 0;  // the rows of that version
    // The core object that shows the selected game (the main window's), set
    // while it lives. Whichever object refills the list, that game stays
    // selected and shown: the refill goes through this object.
    cQVT* viewer = nullptr;
    // Where the records of that version start: a selection reads from the
    // nearest mark before its record.
    formats::catalogue::Marks marks;
};

}  // namespace core
