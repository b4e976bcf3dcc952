// The catalogue half of cQVT: the list, the selected game, and new records.
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "core/cGetFileExist.h"
#include "core/cQVT.h"
#include "formats/CatalogueAppender.h"
#include "platform/Paths.h"

namespace {

constexpr const char* kSection = "Tarvix";

constexpr const char* kCatalogueReloaded =
    "カタログファイルが変更されたため、リストを読み込み直しました。ゲームを選び直してください。";

// The game a refill keeps selected, and the row that has it so far.
struct Kept {
    std::string rom;
    std::optional<std::string> name;  // where several rows have the ROM name
    int oldRow = -1;                  // the row it was on, or -1

    // How well row `row` fits, lower is better: the same row with the same ROM
    // name; the same ROM name and name; the same ROM name; the ROM name but
    // for letter case.
    int rank(int row, const std::string& rowRom, std::string_view rowName) const {
        if (rowRom != rom) return 3;
        if (row == oldRow) return 0;
        return name && *name == rowName ? 1 : 2;
    }
};

}  // namespace

void cQVT::RefreshNums() {
    // The viewer shows the game to keep; the catalogue is this object's.
    cQVT& viewer = qvtList.viewer ? *qvtList.viewer : *this;
    viewer.refill(qvtCsv, true);
}

void cQVT::selectAtRefresh(formats::LastGame game) { m_atRefresh = std::move(game); }

void cQVT::refill(const std::string& csv, bool keep) {
    // Asked again by a handler of the selection this refill is making: the
    // list was just filled from the file, and selecting again would not end.
    if (m_refilling) return;
    std::optional<Kept> kept;
    if (keep && m_shown) {
        kept = Kept{GameFile, std::nullopt, qvtList.box.listIndex()};
    } else if (keep && m_atRefresh) {
        kept = Kept{m_atRefresh->rom, m_atRefresh->name, -1};
    }
    m_atRefresh.reset();

    catalogue::Reader reader(csv);
    // File order, never sorted: BmpLoadNums finds a game by its list position,
    // in this version of the file. The names go into one buffer as the file
    // stores them, undecoded: the list decodes the rows it shows. The list
    // takes the buffer whole, in one step: one repaint, not one an item. A
    // missing file is an empty catalogue: the list is emptied.
    text::NameList names;
    // Room at once for the most the names can take: a million names then
    // never copy as they grow; what they do not reach is never touched, and
    // is given back below.
    reader.reserveStored(names);
    // The kept game's row is found in the same pass, so the row selected and
    // the record shown are of the version of the file the list shows. Only
    // the records with its ROM name are decoded.
    int foundRow = -1;
    int foundRank = 4;
    catalogue::Record found;
    if (!kept) {
        while (reader.readStored(names, 4096) != 0) {
        }
    } else {
        reader.findRom(kept->rom);
        catalogue::Record record;
        std::string name;
        int read = 0;  // the records read so far
        while (const std::size_t n = reader.readStored(names, record, 4096)) {
            read += static_cast<int>(n);
            if (!reader.found()) continue;
            const int row = read - 1;
            text::EncodedNameList::decode(names.back(), reader.storedEncoding(), name);
            const int rank = kept->rank(row, record[catalogue::kRom], name);
            if (rank >= foundRank) continue;
            foundRow = row;
            foundRank = rank;
            found = record;
            found[catalogue::kName] = name;
        }
    }
    names.shrinkToFit();  // the list keeps it until the next refresh
    // Before the list changes: a handler that the new list calls reads this version.
    qvtList.shown = reader.state();
    qvtList.marks = reader.takeMarks();
    qvtList.box.replaceItems(std::make_unique<platform::EncodedNames>(
        text::EncodedNameList(std::move(names), reader.storedEncoding())));
    if (foundRow >= 0) {
        show(found);
        m_refilling = true;
        qvtList.box.setListIndex(foundRow);
        m_refilling = false;
    } else if (kept) {
        // The game is gone: nothing of it may stay on screen, or be launched.
        clearShown();
    }
}

platform::Status cQVT::AddLineNums(const std::string& AddName, const std::string& AddMake,
                                   const std::string& AddFile, const std::string& AddJanl) {
    return catalogue::appendRecord(qvtCsv, {AddName, AddMake, AddFile, AddJanl});
}

platform::Status cQVT::BmpLoadNums() {
    // The refill that selected this row showed its game from its own pass.
    if (m_refilling) return {};
    const int index = qvtList.box.listIndex();
    if (index < 0) return {};

    // The marks of the version shown, which the reader uses only if the file
    // is still that version.
    catalogue::Reader reader(qvtCsv, qvtList.marks);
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

void cQVT::show(const catalogue::Record& record) {
    LblName.setCaption(record[catalogue::kName]);
    LblMake.setCaption(record[catalogue::kMaker]);
    LblJanl.setCaption(record[catalogue::kGenre]);
    GameFile = record[catalogue::kRom];
    m_shown = formats::LastGame{record[catalogue::kRom], record[catalogue::kName]};

    // The image directory as the settings file names it now: another launcher
    // or an editor may have changed it since the last use.
    qvtBMPDir = Y_GetINIValue(kSection, "BMPDirectry", IniFile);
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
