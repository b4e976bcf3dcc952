/*
 * Drops files on the game list of a running main window and checks what the drag source is told,
 * what the user is asked, and what ends up in the catalogue file and the list. The fixture starts
 * each test with one game and an empty roms folder; a test queues its answers, builds the dragged
 * data and calls drop(), and the checks follow once that returns. Taking a drop and adding a game
 * are separate decisions: the first depends on the kind of data and the actions offered, the
 * second on the first file and the user's answer.
 */
#include <QLabel>
#include <QListView>
#include <QMimeData>
#include <QUrl>
#include <filesystem>
#include <string>
#include <vector>

#include "formats/LastGame.h"
#include "platform/UserDirs.h"
#include "platform/qt/GameListView.h"
#include "tests/support/GuiSupport.h"
#include "text/Cp932.h"

using guitest::child;

namespace {

namespace fs = std::filesystem;
using Names = std::vector<std::string>;

// Plain ASCII, so the bytes are the same before and after code page 932 decoding, and catalogue()
// equal to kFirst means that no row was added.
constexpr const char* kFirst = "\"Game One\",\"maker\",\"one\",\"genre\"\r\n";

// A catalogue of one game; archives are made in roms/ as a test needs them.
class ListDrop : public guitest::WindowTest {
protected:
    // The folder, settings and catalogue are written before startMain, so that the window finds
    // them when it starts.
    void SetUp() override {
        WindowTest::SetUp();
        fs::create_directory(dir.file("roms"));
        writeIni("[Tarvix]\r\nRomDirectry=" + dir.file("roms") + "/\r\n");
        writeCsv(kFirst);
        startMain();
    }

    std::string archive(const std::string& name) {
        const std::string path = dir.file("roms/" + name);
        testsupport::writeFile(path, "PK");
        return path;
    }
    // The caller owns the result; the tests pass it on to drop(), which frees it.
    static QMimeData* files(const std::vector<std::string>& paths) {
        auto* data = new QMimeData;
        QList<QUrl> urls;
        for (const auto& p : paths) urls.append(QUrl::fromLocalFile(QString::fromStdString(p)));
        data->setUrls(urls);
        return data;
    }
    platform::qt::GameListView* view() {
        return child<platform::qt::GameListView>(main.get(), "List1");
    }
    // Read from the model and not from the screen, so rows scrolled out of view count too.
    Names listed() {
        Names names;
        QAbstractItemModel* model = view()->model();
        for (int row = 0; row < model->rowCount(); ++row)
            names.push_back(model->index(row, 0).data().toString().toStdString());
        return names;
    }
    std::string catalogue() {
        return text::cp932::decode(testsupport::readFile(dir.file("QVT.CSV")));
    }
    // Takes ownership of data and deletes it on return, so each object can be dropped only once.
    // By default copy, move and link are all on offer, which leaves the choice of action to the
    // list.
    guitest::DropAnswer drop(const QMimeData* data, Qt::DropActions offered = Qt::CopyAction |
                                                                              Qt::MoveAction |
                                                                              Qt::LinkAction) {
        std::unique_ptr<const QMimeData> owned(data);
        return guitest::dragAndDrop(view(), *owned, offered);
    }
};

TEST_F(ListDrop, AnArchiveAnsweredYesBecomesTheLastGame) {
    services.messages.answers = {platform::kAnswerYes};
    const guitest::DropAnswer answer = drop(files({archive("game1.zip")}));

    EXPECT_TRUE(answer.enterAccepted);
    EXPECT_TRUE(answer.highlighted);
    EXPECT_TRUE(answer.dropAccepted);
    // Never a move, which would have the file manager delete the archive.
    EXPECT_EQ(answer.action, Qt::CopyAction);
    // The question comes after the drop is answered: the file manager waits
    // for that answer.
    EXPECT_FALSE(answer.handledInsideDrop);
    EXPECT_EQ(answer.handedOn, 1);
    EXPECT_FALSE(view()->fileDragOver());
    ASSERT_EQ(services.messages.shown.size(), 1u);
    EXPECT_EQ(services.messages.shown[0].prompt, "リストに追加しますか？");
    EXPECT_EQ(services.messages.shown[0].title, "ZIPファイルがドロップされました");
    EXPECT_EQ(services.messages.shown[0].buttons, platform::kMsgYesNoStop);
    // The new row goes after the existing one. "game1.zip" without its ending fills the first and
    // third fields, and 不明 (unknown) stands in the other two.
    EXPECT_EQ(catalogue(), std::string(kFirst) + "\"game1\",\"不明\",\"game1\",\"不明\"\r\n");
    EXPECT_EQ(listed(), (Names{"Game One", "game1"}));
    EXPECT_TRUE(testsupport::exists(dir.file("roms/game1.zip"))) << "the archive stays";

    // The game just added is selected and shown, and remembered as a click would.
    EXPECT_EQ(main->List1().listIndex(), 1);
    EXPECT_EQ(main->core().GameFile, "game1");
    EXPECT_EQ(child<QLabel>(main.get(), "Label4")->text().toStdString(), "game1");
    EXPECT_EQ(formats::readLastGame(stateHome.file("tarvixlauncher"), platform::currentDirBytes()),
              (formats::LastGame{"game1", "game1", 1}));
}

// "..zip" would list the game ".", which the launch refuses: refused before
// the question, nothing written.
TEST_F(ListDrop, AnArchiveWhoseGameTheLaunchRefusesIsRefused) {
    // Yes is queued although no question should come: if one did, the game would be added and the
    // catalogue and list checks below would fail.
    services.messages.answers = {platform::kAnswerYes};
    EXPECT_TRUE(drop(files({archive("..zip")})).dropAccepted);
    ASSERT_EQ(services.messages.shown.size(), 1u);
    EXPECT_NE(services.messages.shown[0].prompt.find("使えません"), std::string::npos)
        << services.messages.shown[0].prompt;
    EXPECT_EQ(catalogue(), kFirst);
    EXPECT_EQ(listed(), Names{"Game One"});
}

TEST_F(ListDrop, AnsweredNoAddsNothing) {
    services.messages.answers = {platform::kAnswerNo};
    // The drop is accepted even though the answer is No, because the file manager gets its reply
    // before the user is asked.
    EXPECT_TRUE(drop(files({archive("game1.zip")})).dropAccepted);
    EXPECT_EQ(services.messages.shown.size(), 1u);
    EXPECT_EQ(catalogue(), kFirst);
    EXPECT_EQ(listed(), Names{"Game One"});
}

TEST_F(ListDrop, OnlyTheFirstOfSeveralFilesIsOffered) {
    // Qt writes blanks, "#", "%" and Japanese percent-encoded, as file managers do.
    const std::string odd = archive("a b#c%dゲーム.zip");
    // One Yes more than needed: if a second file were offered too, it would be added and show up
    // in the list.
    services.messages.answers = {platform::kAnswerYes, platform::kAnswerYes};
    drop(files({odd, archive("game2.zip"), archive("game3.zip")}));
    EXPECT_EQ(services.messages.shown.size(), 1u);
    EXPECT_EQ(listed(), (Names{"Game One", "a b#c%dゲーム"}));

    // A non-archive first hides the archives after it.
    services.messages.shown.clear();
    drop(files({archive("readme.txt"), archive("game2.zip")}));
    EXPECT_TRUE(services.messages.shown.empty());
    EXPECT_EQ(listed(), (Names{"Game One", "a b#c%dゲーム"}));
}

TEST_F(ListDrop, WhatIsNoArchiveOfAFileListDoesNothing) {
    fs::create_directory(dir.file("roms/x.zip"));
    struct Case {
        const char* what;
        QMimeData* data;
        bool accepted;  // the list takes the drag: it carries a file list
    };
    auto* text = new QMimeData;
    text->setText(QString::fromStdString("file://" + archive("game1.zip")));
    auto* web = new QMimeData;
    web->setUrls({QUrl(QStringLiteral("https://example.invalid/game1.zip"))});
    // One address that is not a local file spoils the whole drag, even though the first entry is a
    // real archive that would be accepted alone.
    auto* mixed = new QMimeData;
    mixed->setUrls({QUrl::fromLocalFile(QString::fromStdString(archive("game1.zip"))),
                    QUrl(QStringLiteral("https://example.invalid/game2.zip"))});
    const Case cases[] = {
        {"text", text, false},
        {"a web address", web, false},
        {"a file and a web address", mixed, false},
        {"a file that is no archive", files({archive("game1.txt")}), true},
        {"an upper-case ending", files({archive("GAME1.ZIP")}), true},
        {"a directory named x.zip", files({dir.file("roms/x.zip")}), true},
        {"a file gone since the drag began", files({dir.file("roms/gone.zip")}), true},
        {"the name zip alone", files({archive("zip")}), true},
        {"a name ending in zip without the dot", files({archive("backupzip")}), true},
    };
    // All cases share one window and one catalogue, so a game added by one row would also fail the
    // rows after it. Where accepted is true, the list takes the drop and still asks and adds
    // nothing.
    for (const Case& c : cases) {
        const guitest::DropAnswer answer = drop(c.data);
        EXPECT_EQ(answer.enterAccepted, c.accepted) << c.what;
        EXPECT_EQ(answer.dropAccepted, c.accepted) << c.what;
        EXPECT_FALSE(view()->fileDragOver()) << c.what;
        EXPECT_TRUE(services.messages.shown.empty()) << c.what;
        EXPECT_EQ(catalogue(), kFirst) << c.what;
        EXPECT_EQ(listed(), Names{"Game One"}) << c.what;
    }
}

TEST_F(ListDrop, ADragOfferingOnlyAMoveIsRefused) {
    // The refused move asks nothing and so leaves this Yes in place for the link drop further
    // down, which does add the game.
    services.messages.answers = {platform::kAnswerYes};
    const guitest::DropAnswer moveOnly = drop(files({archive("game1.zip")}), Qt::MoveAction);
    EXPECT_FALSE(moveOnly.enterAccepted);
    EXPECT_TRUE(services.messages.shown.empty());
    // A link is as good as a copy: the archive stays where it is.
    const guitest::DropAnswer link = drop(files({archive("game1.zip")}), Qt::LinkAction);
    EXPECT_EQ(link.action, Qt::LinkAction);
    EXPECT_EQ(listed(), (Names{"Game One", "game1"}));
}

}  // namespace
