// The catalogue half of cQVT: the list, the selected game, and new records.
#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "core/QvtIni.h"
#include "core/cGetFileExist.h"
#include "core/cQVT.h"
#include "formats/CatalogueAppender.h"
#include "formats/CatalogueChange.h"
#include "platform/Paths.h"
#include "text/StoredNames.h"

namespace {

constexpr const char* kNothingSelected = "ゲームが選択されてません。";
constexpr const char* kCatalogueReloaded =
    "カタログファイルが変更されたため、リストを読み込み直しました。ゲームを選び直してください。";

}  // namespace

void cQVT::RefreshNums() {
    // The viewer shows the game to keep; the catalogue is this object's.
    cQVT& shower = viewer();
    shower.refill(qvtCsv, shower.keptGame());
}

void cQVT::RefreshAddedNums(const std::string& AddName, const std::string& AddFile) {
    viewer().refill(qvtCsv, core::KeptGame{AddFile, AddName, -1, true});
}

void cQVT::selectAtRefresh(formats::LastGame game) { m_atRefresh = std::move(game); }

void cQVT::readAhead(core::CatalogueReadAhead* ahead) { m_ahead = ahead; }

std::optional<core::KeptGame> cQVT::keptGame() const {
    if (m_shown) return core::KeptGame{GameFile, std::nullopt, qvtList.box.listIndex()};
    if (m_atRefresh) return core::KeptGame{m_atRefresh->rom, m_atRefresh->name, m_atRefresh->row};
    return std::nullopt;
}

int cQVT::refill(const std::string& csv, const std::optional<core::KeptGame>& kept) {
    // Asked again by a handler of the selection this refill is making: the
    // list was just filled from the file, and selecting again would not end.
    if (m_refilling) return qvtList.rows;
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
    const int rows = static_cast<int>(read.names.size());
    // Before the list changes: a handler that the new list calls reads this version.
    qvtList.shown = read.state;
    qvtList.rows = rows;
    qvtList.marks = std::move(read.marks);
    // The list takes the names whole, in one step: one repaint, not one an item.
    qvtList.box.replaceItems(std::make_unique<text::StoredNames>(read.takeNames()));
    if (read.foundRow >= 0) {
        show(read.found, read.foundRow);
        m_refilling = true;
        qvtList.box.setListIndex(read.foundRow);
        m_refilling = false;
    } else if (kept) {
        // The game is gone: nothing of it may stay on screen, or be launched.
        clearShown();
    }
    return rows;
}

platform::Status cQVT::AddLineNums(const std::string& AddName, const std::string& AddMake,
                                   const std::string& AddFile, const std::string& AddJanl) {
    // A game the launch would refuse to start is no game to list.
    if (std::string refusal = RomNameRefusal(AddFile); !refusal.empty()) {
        return platform::Status::failure(std::move(refusal));
    }
    return formats::catalogue::appendRecord(qvtCsv, {AddName, AddMake, AddFile, AddJanl});
}

platform::Status cQVT::EditLineNums(const std::string& EditName, const std::string& EditMake,
                                    const std::string& EditFile, const std::string& EditJanl) {
    if (std::string refusal = RomNameRefusal(EditFile); !refusal.empty()) {
        return platform::Status::failure(std::move(refusal));
    }
    const formats::catalogue::Record record = {EditName, EditMake, EditFile, EditJanl};
    return changeSelected(&record);
}

platform::Status cQVT::DeleteLineNums() { return changeSelected(nullptr); }

platform::Status cQVT::changeSelected(const formats::catalogue::Record* replacement) {
    const int row = qvtList.box.listIndex();
    if (row < 0) return platform::Status::failure(kNothingSelected);
    cQVT& shower = viewer();
    // Record `row` is the one the user sees only in the version the list shows.
    formats::catalogue::Changed changed;
    if (qvtList.shown) {
        changed = formats::catalogue::changeRecord(
            qvtCsv, *qvtList.shown, static_cast<std::size_t>(row), replacement, &qvtList.marks);
    } else {
        changed.outcome = formats::catalogue::ChangeOutcome::kStale;
    }
    switch (changed.outcome) {
        case formats::catalogue::ChangeOutcome::kChanged:
            break;
        case formats::catalogue::ChangeOutcome::kStale:
            shower.refill(qvtCsv, std::nullopt);
            shower.clearShown();
            return platform::Status::failure(kCatalogueReloaded);
        case formats::catalogue::ChangeOutcome::kRefused:
            return changed.status;
        case formats::catalogue::ChangeOutcome::kFailed:
            // Perhaps written but unconfirmed: the list shows the file as it is.
            shower.refill(qvtCsv, shower.keptGame());
            return changed.status;
    }
    if (replacement) {
        // The same row, by its new ROM name.
        const formats::catalogue::Record& r = *replacement;
        shower.refill(
            qvtCsv, core::KeptGame{r[formats::catalogue::kRom], r[formats::catalogue::kName], row});
        return {};
    }
    // The row below moves up into the deleted one's place; after the last row,
    // the new last row is selected.
    shower.clearShown();
    const int rows = shower.refill(qvtCsv, std::nullopt);
    if (rows == 0) return {};
    shower.m_refilling = true;
    qvtList.box.setListIndex(std::min(row, rows - 1));
    shower.m_refilling = false;
    return shower.BmpLoadNums();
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
        refill(qvtCsv, std::nullopt);
        clearShown();
        return platform::Status::failure(kCatalogueReloaded);
    }
    const auto before = static_cast<std::size_t>(index);
    if (reader.skipRecords(before) != before) return {};
    // The file may have shrunk since the list was filled; then the last game
    // shown stays as it was, all of it, rather than a mix of two games.
    if (!reader.next(m_scratch)) return {};
    show(m_scratch, index);
    return {};
}

void cQVT::show(const formats::catalogue::Record& record, int row) {
    LblName.setCaption(record[formats::catalogue::kName]);
    LblMake.setCaption(record[formats::catalogue::kMaker]);
    LblJanl.setCaption(record[formats::catalogue::kGenre]);
    GameFile = record[formats::catalogue::kRom];
    m_shown = Shown{record, row};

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
