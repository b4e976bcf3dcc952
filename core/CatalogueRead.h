#pragma once

#include <atomic>
#include <future>
#include <optional>
#include <string>
#include <string_view>

#include "formats/CatalogueReader.h"
#include "formats/LastGame.h"
#include "platform/Files.h"
#include "platform/Threads.h"
#include "text/NameList.h"
#include "text/StoredNames.h"
#include "text/Text.h"

namespace core {

// The game a refill keeps selected, and the row that had it.
struct KeptGame {
    std::string rom;
    std::optional<std::string> name;  // where several rows have the ROM name
    int oldRow = -1;                  // the row it was on, or -1
    // Of rows that fit as well, the last rather than the first: a game just
    // appended is below its namesakes.
    bool last = false;

    // How well row `row` fits, lower is better: the same row with the same ROM
    // name (and the same name, where there is one); the same ROM name and
    // name; the same ROM name; the ROM name but for letter case.
    int rank(int row, const std::string& rowRom, std::string_view rowName) const {
        if (rowRom != rom) return 3;
        const bool sameName = name && *name == rowName;
        if (row == oldRow && (!name || sameName)) return 0;
        return sameName ? 1 : 2;
    }
    bool operator==(const KeptGame&) const = default;
};

// One reading of the catalogue for the list: the names as the file stores
// them, the version read with its marks, and the row of the kept game.
struct CatalogueRead {
    text::NameList names;
    text::Encoding encoding = text::Encoding::kCp932;
    platform::files::FileState state;
    formats::catalogue::Marks marks;
    int foundRow = -1;                 // the kept game's row, or -1
    formats::catalogue::Record found;  // that row's record, all four fields

    // The names as the list shows them.
    text::StoredNames takeNames() { return {std::move(names), encoding}; }
};

// Reads the catalogue `csv` in file order; with `kept`, finds its row in the
// same pass (the best rank, the first of equals, or the last with
// kept.last). Only the records with its ROM name are decoded. A missing file
// reads as an empty catalogue. The fresh pages of a large catalogue's names
// are made on a thread beside the reading, a few MiB ahead of it
// (platform::PagesAhead): from the start, or with `pagesAheadFrom`, once it is
// set; until then the reading makes them as it writes.
CatalogueRead readCatalogue(const std::string& csv, const std::optional<KeptGame>& kept,
                            const std::atomic<bool>* pagesAheadFrom = nullptr);

// The start-up's reading of the catalogue, made on a thread of its own while
// the toolkit starts and the window is made: with a million games it is most
// of the start. The reading is used only when it is the one the refill would
// make, of the same version of the file. Its names' pages are made ahead of it
// only once the window waits for it: a thread making them beside the
// toolkit's start made a million-game start slower.
class CatalogueReadAhead {
public:
    CatalogueReadAhead(std::string csv, std::optional<KeptGame> kept);
    // The reading of the launcher's directory at start-up: its catalogue, and
    // the game remembered there.
    static CatalogueReadAhead ofLauncherDirectory();
    CatalogueReadAhead(const CatalogueReadAhead&) = delete;
    CatalogueReadAhead& operator=(const CatalogueReadAhead&) = delete;

    // Until the reading is done (not taken yet): the file was read.
    void wait() const;
    // The reading, once, when it is of `csv` keeping `kept` and the file is
    // still the version it read; else none, and the caller reads.
    std::optional<CatalogueRead> take(const std::string& csv, const std::optional<KeptGame>& kept);

private:
    std::string m_csv;
    std::optional<KeptGame> m_kept;
    mutable std::atomic<bool> m_waited{false};  // set by wait() and take(), read by the reading
    std::future<CatalogueRead> m_reading;
    platform::BesideThread m_thread;  // a reading not taken is waited for at the end
};

}  // namespace core
