#include "ui/frmQVT.h"

#include <QAction>
#include <QApplication>
#include <QGroupBox>
#include <QItemSelectionModel>
#include <QLayout>
#include <QMenu>
#include <QMenuBar>
#include <QTimer>

#include "core/AddRoms.h"
#include "core/DroppedArchive.h"
#include "core/ScreenshotImport.h"
#include "platform/UserDirs.h"
#include "platform/qt/FindBox.h"
#include "platform/qt/GameListView.h"
#include "platform/qt/LaunchNotifier.h"
#include "platform/qt/QtCommandButton.h"
#include "platform/qt/QtFonts.h"
#include "ui/Placement.h"
#include "ui/Twips.h"
#include "ui/frmAbout.h"
#include "ui/frmSet.h"
#include "ui/frmWriteCsv.h"

namespace {

constexpr int kListScrollWidth = 220;  // pixels the game names scroll across
constexpr const char* kAddRomsTitle = "ﾛﾑﾌｫﾙﾀﾞから追加";

platform::qt::QtLabel* makeLabel(const char* name, const char* caption, const QRect& geometry,
                                 QWidget* parent, bool autosize = false) {
    auto* label = new platform::qt::QtLabel(QString::fromUtf8(caption), parent, autosize);
    label->setObjectName(QString::fromLatin1(name));
    label->setGeometry(geometry);
    return label;
}

QAction* makeAction(QMenu* menu, const char* name, const char* caption) {
    QAction* action = menu->addAction(QString::fromUtf8(caption));
    action->setObjectName(QString::fromLatin1(name));
    return action;
}

}  // namespace

QWidget* frmQVT::makeClientArea() {
    setFont(platform::qt::japaneseFont(11.25));
    return new QWidget(this);
}

frmQVT::GameInfo frmQVT::makeFrame1(QWidget* parent) {
    auto* frame = new QGroupBox(QStringLiteral("ゲーム情報"), parent);
    frame->setObjectName(QStringLiteral("Frame1"));
    frame->setGeometry(ui::twipsRect(360, 3120, 4335, 2055));
    platform::qt::QtLabel* captions[] = {
        makeLabel("Label1", "ゲーム名", ui::twipsRect(240, 360, 855, 255), frame),
        makeLabel("Label2", "メーカー", ui::twipsRect(240, 960, 855, 255), frame),
        makeLabel("Label3", "ジャンル", ui::twipsRect(240, 1560, 855, 255), frame),
    };
    const GameInfo info = {
        makeLabel("Label4", "", ui::twipsRect(1200, 360, 75, 225), frame, true),
        makeLabel("Label5", "", ui::twipsRect(1200, 960, 1935, 255), frame),
        makeLabel("Label6", "", ui::twipsRect(1200, 1560, 1935, 255), frame),
    };
    // Each value is its caption's buddy: assistive tools hear it labelled by
    // the caption, and hear each new value as the label's new name.
    captions[0]->setBuddy(info.name);
    captions[1]->setBuddy(info.maker);
    captions[2]->setBuddy(info.genre);
    return info;
}

frmQVT::frmQVT(const platform::Services& services, QWidget* parent)
    : QMainWindow(parent),
      m_services(services),
      m_central(makeClientArea()),
      m_list(m_central),
      m_image(new platform::qt::QtImage(m_central)),
      m_info(makeFrame1(m_central)),
      m_gameList(m_list),
      m_qvt(services, {m_gameList, *m_info.name, *m_info.maker, *m_info.genre, *m_image}) {
    setObjectName(QStringLiteral("frmQVT"));
    setWindowTitle(QStringLiteral("Q.V.T"));
    // Fixed single border: no minimise or maximise button, no resizing.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    setCentralWidget(m_central);
    m_central->setFixedSize(ui::twips(7410), ui::twips(5280));
    // The client area below the menu bar is the window's size; nothing resizes it.
    layout()->setSizeConstraint(QLayout::SetFixedSize);
    move(ui::twips(2865), ui::twips(2790));

    // List1, Image1 and Frame1 are made above, in that order.
    platform::qt::GameListView* list = m_list.view();
    list->setObjectName(QStringLiteral("List1"));
    list->setAccessibleName(QStringLiteral("ゲーム一覧"));
    list->setGeometry(ui::twipsRect(120, 120, 2895, 2760));
    m_image->setObjectName(QStringLiteral("Image1"));
    m_image->setGeometry(ui::twipsRect(3240, 120, 3855, 2775));

    auto* command2 = new platform::qt::QtCommandButton(QStringLiteral("CSVに書き込み"), m_central);
    command2->setObjectName(QStringLiteral("Command2"));
    command2->setGeometry(ui::twipsRect(5280, 4080, 1815, 375));
    auto* command1 = new platform::qt::QtCommandButton(QStringLiteral("Tarvixを起動"), m_central);
    command1->setObjectName(QStringLiteral("Command1"));
    command1->setGeometry(ui::twipsRect(5280, 4680, 1815, 375));

    // Dir1 is never shown; only its path is used.
    auto* dir1 = new QWidget(m_central);
    dir1->setObjectName(QStringLiteral("Dir1"));
    dir1->setGeometry(ui::twipsRect(3120, 1920, 255, 300));
    dir1->hide();

    QMenu* mnFile = menuBar()->addMenu(QStringLiteral("ﾌｧｲﾙ(&F)"));
    mnFile->setObjectName(QStringLiteral("mnFile"));
    QAction* mnBmp = makeAction(mnFile, "mnBmp", "画像変換");
    QAction* mnSet = makeAction(mnFile, "mnSet", "ｵﾌﾟｼｮﾝ設定(&S)");
    mnFile->addSeparator()->setObjectName(QStringLiteral("mnHaifun2"));
    QAction* mnEdit = makeAction(mnFile, "mnEdit", "ｹﾞｰﾑ情報の編集(&E)");
    QAction* mnDelete = makeAction(mnFile, "mnDelete", "ｹﾞｰﾑの削除(&D)");
    QAction* mnAddRoms = makeAction(mnFile, "mnAddRoms", "ﾛﾑﾌｫﾙﾀﾞから追加(&A)");
    mnFile->addSeparator()->setObjectName(QStringLiteral("mnHaifun1"));
    QAction* mnExit = makeAction(mnFile, "mnExit", "終了(&X)");
    QMenu* mnHyouji = menuBar()->addMenu(QStringLiteral("表示(&V)"));
    mnHyouji->setObjectName(QStringLiteral("mnHyouji"));
    QAction* refresh = makeAction(mnHyouji, "Refresh", "ﾘｽﾄをﾘﾌﾚｯｼｭ(&R)");
    QMenu* mnHelp = menuBar()->addMenu(QStringLiteral("ヘルプ(&H)"));
    mnHelp->setObjectName(QStringLiteral("mnHelp"));
    QAction* mnVer = makeAction(mnHelp, "mnVer", "ﾊﾞｰｼﾞｮﾝ情報(&A)");

    connect(list->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &frmQVT::List1_Click);
    connect(list, &platform::qt::GameListView::launchRequested, this, &frmQVT::Command1_Click);
    connect(list, &platform::qt::GameListView::filesDropped, this, &frmQVT::List1_OLEDragDrop);
    connect(command1, &QPushButton::clicked, this, &frmQVT::Command1_Click);
    connect(command2, &QPushButton::clicked, this, &frmQVT::Command2_Click);
    connect(mnBmp, &QAction::triggered, this, &frmQVT::mnBmp_Click);
    connect(mnSet, &QAction::triggered, this, &frmQVT::mnSet_Click);
    connect(mnVer, &QAction::triggered, this, &frmQVT::mnVer_Click);
    connect(mnExit, &QAction::triggered, this, &frmQVT::mnExit_Click);
    connect(refresh, &QAction::triggered, this, &frmQVT::Refresh_Click);
    connect(mnEdit, &QAction::triggered, this, &frmQVT::mnEdit_Click);
    connect(mnDelete, &QAction::triggered, this, &frmQVT::mnDelete_Click);
    connect(mnAddRoms, &QAction::triggered, this, &frmQVT::mnAddRoms_Click);
    // F2 and Delete act on the list's game only while the list has the focus:
    // in the find box, Delete deletes a character. The menu shows the keys.
    mnEdit->setShortcut(QKeySequence(Qt::Key_F2));
    mnDelete->setShortcut(QKeySequence(Qt::Key_Delete));
    for (QAction* action : {mnEdit, mnDelete}) {
        action->setShortcutContext(Qt::WidgetShortcut);
        list->addAction(action);
    }
    makeFindBox();

    // Its size includes the menu bar, made just above.
    ui::keepOnScreen(this);
}

void frmQVT::makeFindBox() {
    m_find = new platform::qt::FindBox(m_list.view(), m_list.model());
    const auto key = [this](const char* name, const QKeySequence& keys) {
        auto* action = new QAction(this);
        action->setObjectName(QString::fromLatin1(name));
        action->setShortcut(keys);
        addAction(action);
        return action;
    };
    QAction* find = key("FindOpen", QKeySequence(Qt::CTRL | Qt::Key_F));
    QAction* next = key("FindNext", QKeySequence(Qt::Key_F3));
    QAction* previous = key("FindPrevious", QKeySequence(Qt::SHIFT | Qt::Key_F3));
    connect(find, &QAction::triggered, m_find, &platform::qt::FindBox::open);
    connect(next, &QAction::triggered, this, [this] {
        if (m_find->isVisible()) m_find->findNext();
    });
    connect(previous, &QAction::triggered, this, [this] {
        if (m_find->isVisible()) m_find->findPrevious();
    });
}

frmQVT::~frmQVT() {
    // Their core objects are bound to this window's list: they go first,
    // without telling this window, which is going too.
    if (m_about) disconnect(m_about, nullptr, this, nullptr);
    delete m_set.data();
    delete m_writeCsv.data();
    delete m_editCsv.data();
    delete m_about.data();
}

void frmQVT::start(core::CatalogueReadAhead* ahead) {
    m_qvt.readAhead(ahead);
    Form_Load();
    m_qvt.readAhead(nullptr);  // the reading is the start-up's alone
    if (!m_openedSettings) show();
}

void frmQVT::Form_Load() {
    // The core object was made with the window, bound to its controls.
    cQVT::AddScroll(m_list, kListScrollWidth);
    // The bytes, never decoded: "" (the current directory) when it cannot be told.
    m_dir1Path = platform::currentDirBytes();
    m_qvt.FunkNums(m_dir1Path);
    // The game selected last here is selected again by the refresh below, as
    // if clicked; a state file missing or damaged is no game, and no news.
    m_stateDir = platform::stateDir();
    m_remembered = formats::readLastGame(m_stateDir, m_dir1Path);
    if (m_remembered) m_qvt.selectAtRefresh(*m_remembered);
    std::string iniFile = m_qvt.IniFile;  // the probe may rewrite its argument
    if (!m_probe.GetFileExistence(iniFile)) {
        INIExist = 1;
        m_services.messages.show("オプションが設定されていません。今から設定してください。");
        mnSet_Click();
        m_openedSettings = true;
    }
    m_qvt.RefreshNums();
}

void frmQVT::List1_Click() {
    if (m_list.listIndex() < 0) return;
    showMessage(m_qvt.BmpLoadNums());
    rememberShownGame();
}

void frmQVT::rememberShownGame() {
    const std::optional<formats::LastGame> game = m_qvt.shownGame();
    if (!game || game == m_remembered) return;
    m_remembered = game;
    // Written now: the exit item ends the program at once. A state that cannot
    // be written costs only this convenience; a message at every selection
    // would cost more.
    static_cast<void>(formats::writeLastGame(m_stateDir, m_dir1Path, *game));
}

void frmQVT::Command1_Click() {
    if (m_list.listIndex() == -1) {
        m_services.messages.show("ゲームが選択されてません。");
        return;
    }
    platform::LaunchWatch watch;
    const platform::Status status = m_qvt.TarvixWatched(
        watch, m_stateDir.empty() ? std::string() : cQVT::LaunchLogFile(m_stateDir, m_dir1Path));
    if (!status.ok()) {
        showMessage(status);
        return;
    }
    if (watch.reportFd() < 0) return;
    const std::string program = m_qvt.TarvixCommand().program;
    // Each launch is told for itself, also while the next one is watched.
    new platform::qt::LaunchNotifier(
        std::move(watch),
        [this, program](const std::optional<platform::LaunchEnd>& end,
                        const platform::LaunchWatch& done) {
            if (!end) return;
            const std::string message =
                cQVT::EarlyEndMessage(program, *end, done.logTail(16384), done.logPath());
            if (!message.empty()) showWhenFree(message);
        },
        this);
}

void frmQVT::showWhenFree(const std::string& message) {
    // A box already open is answered first: the message waits its turn.
    if (QApplication::activeModalWidget()) {
        QTimer::singleShot(100, this, [this, message] { showWhenFree(message); });
        return;
    }
    m_services.messages.show(message);
}

void frmQVT::Command2_Click() { openCsvWindow(m_writeCsv, nullptr); }

void frmQVT::openCsvWindow(QPointer<frmWriteCsv>& window,
                           const formats::catalogue::Record* editing) {
    if (!window) {
        window = new frmWriteCsv(m_services, m_gameList, m_dir1Path, editing);
        window->setAttribute(Qt::WA_DeleteOnClose);
        connect(window, &frmWriteCsv::closed, this, &frmQVT::childClosed);
        // The game added or edited is selected: it is remembered as a click would.
        connect(window, &frmWriteCsv::saved, this, &frmQVT::rememberShownGame);
    }
    window->show();
    hide();
}

void frmQVT::mnSet_Click() {
    if (!m_set) {
        m_set = new frmSet(m_services, m_gameList, m_dir1Path, INIExist == 1);
        m_set->setAttribute(Qt::WA_DeleteOnClose);
        connect(m_set, &frmSet::closed, this, &frmQVT::childClosed);
        if (INIExist == 1 && !m_offeredRomFolder) {
            // Asked once the window closed, over the main window.
            connect(m_set, &frmSet::saved, this, [this] { m_offerRomFolder = true; });
        }
    }
    m_set->show();
    hide();
}

void frmQVT::mnVer_Click() {
    // One version window: asked again, the open one comes to the front.
    if (!m_about) {
        m_about = new frmAbout(m_services, this);
        m_about->setAttribute(Qt::WA_DeleteOnClose);
        // It closes by deleting itself; this window stays shown meanwhile.
        connect(m_about, &QObject::destroyed, this, &frmQVT::focusList);
    }
    m_about->show();
    m_about->raise();
    m_about->activateWindow();
}

void frmQVT::mnBmp_Click() {
    // The image directory as the settings file names it now.
    m_qvt.ReadDirectories();
    const core::ScreenshotOutcome outcome = core::importScreenshot(m_qvt, m_services, m_dir1Path);
    // The selected game's new picture is shown at once, not at the next click.
    if (outcome == core::ScreenshotOutcome::kImported && m_list.listIndex() >= 0) List1_Click();
}

void frmQVT::List1_OLEDragDrop(const std::vector<std::string>& files) {
    // Asks, appends and reloads the list with the game selected; it tells the
    // user of any failure.
    if (core::addDroppedArchive(m_qvt, m_services.messages, files) == core::DropOutcome::kAdded) {
        rememberShownGame();
    }
}

void frmQVT::Refresh_Click() { m_qvt.RefreshNums(); }

void frmQVT::mnExit_Click() {
    // At once: no window's unload steps run.
    QApplication::exit(0);
}

void frmQVT::childClosed() {
    show();
    focusList();
    if (m_offerRomFolder) offerRomFolder();
}

void frmQVT::offerRomFolder() {
    m_offerRomFolder = false;
    m_offeredRomFolder = true;
    const core::RomsOutcome count = core::addRoms(launcherDir(), true);
    if (count.failure || count.roms.added.empty()) return;
    const std::string question = "ロムフォルダに、リストにないゲームが " +
                                 std::to_string(count.roms.added.size()) +
                                 " 個あります。リストに追加しますか？";
    if (m_services.messages.show(question, platform::kMsgYesNoQuestion, kAddRomsTitle) ==
        platform::kAnswerYes) {
        mnAddRoms_Click();
    }
}

std::string frmQVT::launcherDir() const {
    return m_dir1Path.empty() ? std::string(".") : m_dir1Path;
}

void frmQVT::mnEdit_Click() {
    const formats::catalogue::Record* record = m_qvt.shownRecord();
    if (m_list.listIndex() == -1 || !record) {
        m_services.messages.show("ゲームが選択されてません。");
        return;
    }
    openCsvWindow(m_editCsv, record);
}

void frmQVT::mnDelete_Click() {
    const std::optional<formats::LastGame> game = m_qvt.shownGame();
    if (m_list.listIndex() == -1 || !game) {
        m_services.messages.show("ゲームが選択されてません。");
        return;
    }
    const std::string question = "「" + game->name +
                                 "」をリストから削除しますか？\n"
                                 "（ゲームのファイルと画像はそのまま残ります）";
    if (m_services.messages.show(question, platform::kMsgYesNoStop, "ゲームの削除") !=
        platform::kAnswerYes) {
        return;
    }
    showMessage(m_qvt.DeleteLineNums());
    rememberShownGame();
    focusList();
}

void frmQVT::mnAddRoms_Click() {
    const core::RomsOutcome outcome = core::addRoms(launcherDir());
    // The list first, so that the message is read over the games it tells of.
    if (!outcome.failure && !outcome.roms.added.empty()) {
        const std::string& first = outcome.roms.added.front();
        m_qvt.RefreshAddedNums(first, first);
        rememberShownGame();
    }
    m_services.messages.show(core::windowReport(outcome), platform::kMsgOk, kAddRomsTitle);
    focusList();
}

void frmQVT::focusList() {
    if (!isVisible()) return;
    activateWindow();
    m_list.view()->setFocus(Qt::OtherFocusReason);
}

void frmQVT::showMessage(const platform::Status& status) {
    if (!status.ok()) m_services.messages.show(status.error());
}
