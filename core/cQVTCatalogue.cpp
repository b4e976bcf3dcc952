// The catalogue half of cQVT: the list, the selected game, and new records.
#include <memory>
#include <string>
#include <utility>

#include "core/cGetFileExist.h"
#include "core/cQVT.h"
#include "formats/CatalogueAppender.h"
#include "platform/Paths.h"

namespace {

constexpr const char* kCatalogueReloaded =
    "カタログファイルが変更されたため、リストを読み込み直しました。ゲームを選び直してください。";

}  // namespace

void cQVT::RefreshNums() {
    catalogue::Reader reader(qvtCsv);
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
    while (reader.readStored(names, 4096) != 0) {
    }
    names.shrinkToFit();  // the list keeps it until the next refresh
    // Before the list changes: a handler that the new list calls reads this version.
    qvtList.shown = reader.state();
    qvtList.marks = reader.takeMarks();
    m_gameSelected = false;
    qvtList.box.replaceItems(std::make_unique<platform::EncodedNames>(
        text::EncodedNameList(std::move(names), reader.storedEncoding())));
}

platform::Status cQVT::AddLineNums(const std::string& AddName, const std::string& AddMake,
                                   const std::string& AddFile, const std::string& AddJanl) {
    return catalogue::appendRecord(qvtCsv, {AddName, AddMake, AddFile, AddJanl});
}

platform::Status cQVT::BmpLoadNums() {
    const int index = qvtList.box.listIndex();
    if (index < 0) return {};

    // The marks of the version shown, which the reader uses only if the file
    // is still that version.
    catalogue::Reader reader(qvtCsv, qvtList.marks);
    // The n-th record of a changed file may be another game: the list is
    // filled again rather than showing, and then starting, the wrong one.
    if (qvtList.shown != reader.state()) {
        RefreshNums();
        GameFile.clear();
        LblName.setCaption({});
        LblMake.setCaption({});
        LblJanl.setCaption({});
        ImgLoad.setPicture(nullptr);
        return platform::Status::failure(kCatalogueReloaded);
    }
    const auto before = static_cast<std::size_t>(index);
    if (reader.skipRecords(before) != before) return {};
    // The file may have shrunk since the list was filled; then the last game
    // shown stays as it was, all of it, rather than a mix of two games.
    if (!reader.next(m_scratch)) return {};

    LblName.setCaption(m_scratch[catalogue::kName]);
    LblMake.setCaption(m_scratch[catalogue::kMaker]);
    LblJanl.setCaption(m_scratch[catalogue::kGenre]);
    GameFile = m_scratch[catalogue::kRom];
    m_gameSelected = true;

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
    return {};
}

void cQVT::AddScroll(platform::ListBox& scrObject, int Length) {
    scrObject.setHorizontalExtent(Length);
}
