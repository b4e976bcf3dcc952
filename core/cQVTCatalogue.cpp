// The catalogue half of cQVT: the list, the selected game, and new records.
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "core/QvtIni.h"
#include "core/cGetFileExist.h"
#include "core/cQVT.h"
#include "formats/CatalogueAppender.h"
#include "platform/Paths.h"
#include "text/StoredNames.h"

namespace {

constexpr const char* kCatalogueReloaded =
    "カタログファイルが変更されたため、リストを読み込み直しました。ゲームを選び直してください。";

}  // namespace

void cQVT::RefreshNums() {
    // The viewer shows the game to keep; the catalogue is this object's.
    cQVT& viewer = qvtList.viewer ? *qvtList.viewer : *this;
    viewer.refill(qvtCsv, true);
}

void cQVT::selectAtRefresh(formats::LastGame game) { m_atRefresh = std::move(game); }

void cQVT::readAhead(core::CatalogueReadAhead* ahead) { m_ahead = ahead; }

void cQVT::refill(const std::string& csv, bool keep) {
    // Asked again by a handler of the selection this refill is making: the
    // list was just filled from the file, and selecting again would not end.
    if (m_refilling) return;
    std::optional<core::KeptGame> kept;
    if (keep && m_shown) {
        kept = core::KeptGame{GameFile, std::nullopt, qvtList.box.listIndex()};
    } else if (keep && m_atRefresh) {
        kept = core::KeptGame{m_atRefresh->rom, m_atRefresh->name, -1};
    }
    m_atRefresh.reset();

    // File order, never sorted: BmpLoadNums finds a game by its list position,
    // in this version of the file. The names stay as the file stores them:
    // the list decodes the rows it shows. The kept game's row is found in the
    // same pass, so the row selected and the record shown are of the version
    // of the file the list shows.
    std::optional<core::CatalogueRead> ahead;
    if (m_ahead) {
        ahead = m_ahead->take(csv, kept);
        m_ahead = nullptr;
    }
    core::CatalogueRead read = ahead ? std::move(*ahead) : core::readCatalogue(csv, kept);
    // Before the list changes: a handler that the new list calls reads this version.
    qvtList.shown = read.state;
    qvtList.marks = std::move(read.marks);
    // The list takes the names whole, in one step: one repaint, not one an item.
    qvtList.box.replaceItems(std::make_unique<text::StoredNames>(read.takeNames()));
    if (read.foundRow >= 0) {
        show(read.found);
        m_refilling = true;
        qvtList.box.setListIndex(read.foundRow);
        m_refilling = false;
    } else if (kept) {
        // The game is gone: nothing of it may stay on screen, or be launched.
        clearShown();
    }
}

platform::Status cQVT::AddLineNums(const std::string& AddName, const std::string& AddMake,
                                   const std::string& AddFile, const std::string& AddJanl) {
    return formats::catalogue::appendRecord(qvtCsv, {AddName, AddMake, AddFile, AddJanl});
}

platform::Status cQVT::BmpLoadNums() {
    // The refill that selected this row showed its game from its own pass.
    if (m_refilling) return {};
    const int index = qvtList.box.listIndex();
    if (index < 0) return {};

    // The marks of the version shown, which the reader uses only if the file
    // is still that version.
    formats::catalogue::Reader reader(qvtCsv, qvtList.marks);
    // The n-th record of a changed file may be another game: the list is
    // filled again rather than showing, and then starting, the wrong one.
    if (qvtList.shown != reader.state()) {
        refill(qvtCsv, false);
        clearShown();
        return platform::Status::failure(kCatalogueReloaded);
    }
    const auto before = static_cast<std::size_t>(index);
    if (reader.skipRecords(before) != before) return {};
    // The file may have shrunk since the list was filled; then the last game
    // shown stays as it was, all of it, rather than a mix of two games.
    if (!reader.next(m_scratch)) return {};
    show(m_scratch);
    return {};
}

void cQVT::show(const formats::catalogue::Record& record) {
    LblName.setCaption(record[formats::catalogue::kName]);
    LblMake.setCaption(record[formats::catalogue::kMaker]);
    LblJanl.setCaption(record[formats::catalogue::kGenre]);
    GameFile = record[formats::catalogue::kRom];
    m_shown =
        formats::LastGame{record[formats::catalogue::kRom], record[formats::catalogue::kName]};

    // The image directory as the settings file names it now: another launcher
    // or an editor may have changed it since the last use.
    qvtBMPDir = Y_GetINIValue(core::ini::kSection, core::ini::kBmpDir, IniFile);
    std::shared_ptr<const platform::Picture> picture;
    // A base name that is empty or leaves the picture directory has no picture.
    if (platform::isPlainFileName(GameFile)) {
        for (const char* extension : {".bmp", ".jpg"}) {
            std::string path = platform::joinPath(qvtBMPDir, GameFile + extension);
            // The probe rewrites `path` to the spelling on disk.
            if (!cGetFileExist().GetFileExistence(path)) continue;
            picture = m_pictures.load(path);
            break;
        }
    }
    // Null clears the control: the previous game's picture must not stay beside
    // this game's name.
    ImgLoad.setPicture(std::move(picture));
}

void cQVT::clearShown() {
    GameFile.clear();
    m_shown.reset();
    LblName.setCaption({});
    LblMake.setCaption({});
    LblJanl.setCaption({});
    ImgLoad.setPicture(nullptr);
}

void cQVT::AddScroll(platform::ListBox& scrObject, int Length) {
    scrObject.setHorizontalExtent(Length);
}
