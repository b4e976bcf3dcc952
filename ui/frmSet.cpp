#include "ui/frmSet.h"

#include <QCloseEvent>
#include <algorithm>
#include <cstddef>
#include <iterator>
#include <string>
#include <string_view>
#include <utility>

#include "platform/Files.h"
#include "platform/Paths.h"
#include "platform/qt/DialogRole.h"
#include "platform/qt/QtCheckBox.h"
#include "platform/qt/QtCommandButton.h"
#include "platform/qt/QtFonts.h"
#include "platform/qt/QtLabel.h"
#include "platform/qt/QtTextBox.h"
#include "ui/Placement.h"
#include "ui/Twips.h"

namespace {

using core::ini::kSwitches;

// The switch whose check box has the control name `checkBox`, as its index in
// kSwitches; past the end when there is none.
constexpr std::size_t switchOf(std::string_view checkBox) {
    for (std::size_t i = 0; i < std::size(kSwitches); ++i) {
        if (checkBox == kSwitches[i].checkBox) return i;
    }
    return std::size(kSwitches);
}

// Where each switch's check box sits, in on-screen order, which is the tab order.
struct CheckPlace {
    std::size_t which;  // the switch, its index in kSwitches
    QRect geometry;
};
constexpr CheckPlace kCheckPlaces[] = {
    {switchOf("Check1"), ui::twipsRect(240, 2280, 1815, 375)},
    {switchOf("Check2"), ui::twipsRect(2280, 2280, 1575, 375)},
    {switchOf("Check5"), ui::twipsRect(4320, 2280, 1815, 375)},
    {switchOf("Check3"), ui::twipsRect(240, 2880, 1935, 375)},
    {switchOf("Check4"), ui::twipsRect(2280, 2880, 1815, 375)},
};

constexpr bool everySwitchPlacedOnce() {
    for (std::size_t i = 0; i < std::size(kSwitches); ++i) {
        std::size_t places = 0;
        for (const CheckPlace& place : kCheckPlaces) places += place.which == i ? 1 : 0;
        if (places != 1) return false;
    }
    return std::size(kCheckPlaces) == std::size(kSwitches);
}
static_assert(everySwitchPlacedOnce(), "every launch switch needs one place for its check box");

}  // namespace

frmSet::frmSet(const platform::Services& services, core::GameList& list, std::string dir,
               bool firstStart)
    : QWidget(nullptr),
      m_services(services),
      m_dir(std::move(dir)),
      m_firstStart(firstStart),
      m_qvt(services, list) {
    platform::qt::giveDialogRole(this);
    setObjectName(QStringLiteral("frmSet"));
    setWindowTitle(QStringLiteral("Q.V.T.設定"));
    // Resizable, but no minimise or maximise button.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    setFont(platform::qt::japaneseFont(9));
    resize(ui::twips(6390), ui::twips(4005));
    move(ui::twips(3375), ui::twips(3690));
    ui::keepOnScreen(this);

    // On-screen order, which is the tab order. Each box is its label's buddy,
    // so assistive tools name it by the caption; each 参照 button is named by
    // the directory it chooses.
    using platform::qt::QtCheckBox;
    using platform::qt::QtCommandButton;
    m_text1 = ui::labelledTextBox(this, QStringLiteral("Tarvixディレクトリ"), "Label1",
                                  ui::twipsRect(240, 360, 1815, 255), "Text1",
                                  ui::twipsRect(2280, 285, 2775, 330));
    auto* command2 = ui::setUpControl(new QtCommandButton(QStringLiteral("参照"), this), "Command2",
                                      ui::twipsRect(5280, 280, 735, 330));
    command2->setAccessibleName(QStringLiteral("Tarvixディレクトリを参照"));
    m_text2 = ui::labelledTextBox(this, QStringLiteral("ロムディレクトリ"), "Label2",
                                  ui::twipsRect(240, 960, 1575, 255), "Text2",
                                  ui::twipsRect(2280, 960, 2775, 330));
    auto* command3 = ui::setUpControl(new QtCommandButton(QStringLiteral("参照"), this), "Command3",
                                      ui::twipsRect(5280, 1000, 735, 330));
    command3->setAccessibleName(QStringLiteral("ロムディレクトリを参照"));
    m_text3 = ui::labelledTextBox(this, QStringLiteral("画像ディレクトリ"), "Label3",
                                  ui::twipsRect(240, 1635, 1575, 255), "Text3",
                                  ui::twipsRect(2280, 1635, 2775, 330));
    auto* command4 = ui::setUpControl(new QtCommandButton(QStringLiteral("参照"), this), "Command4",
                                      ui::twipsRect(5280, 1640, 735, 330));
    command4->setAccessibleName(QStringLiteral("画像ディレクトリを参照"));
    for (const CheckPlace& place : kCheckPlaces) {
        const core::ini::Switch& sw = kSwitches[place.which];
        m_checks[place.which] = ui::setUpControl(
            new QtCheckBox(QString::fromUtf8(sw.caption), this), sw.checkBox, place.geometry);
    }
    // A box's caption runs into the gap after it rather than being cut: the
    // widths were set for the Windows face, and a stand-in font may be wider.
    for (QtCheckBox* box : m_checks) {
        box->resize(std::max(box->width(), box->sizeHint().width()), box->height());
    }
    auto* command1 = ui::setUpControl(new QtCommandButton(QStringLiteral("設定保存"), this),
                                      "Command1", ui::twipsRect(5040, 3360, 1215, 495));

    connect(command1, &QPushButton::clicked, this, &frmSet::Command1_Click);
    connect(command2, &QPushButton::clicked, this, &frmSet::Command2_Click);
    connect(command3, &QPushButton::clicked, this, &frmSet::Command3_Click);
    connect(command4, &QPushButton::clicked, this, &frmSet::Command4_Click);

    Form_Load();
}

void frmSet::Form_Load() {
    m_qvt.FunkNums(m_dir);
    m_text1->setContents(m_qvt.qvtTarvixDir);
    m_text2->setContents(m_qvt.qvtZipDir);
    m_text3->setContents(m_qvt.qvtBMPDir);
    for (size_t i = 0; i < m_checks.size(); ++i) {
        const std::string value =
            cQVT::Y_GetINIValue(core::ini::kSection, kSwitches[i].key, m_qvt.IniFile);
        // Any other value leaves the box as it was made: cleared.
        if (value == core::ini::kOn) m_checks[i]->setValue(1);
        if (value == core::ini::kOff) m_checks[i]->setValue(0);
    }
}

void frmSet::browse(platform::qt::QtTextBox& box) {
    std::optional<std::string> chosen = m_services.folders.pick("フォルダを指定して下さい。");
    // A cancelled dialog or an empty path leaves the box as it was, and back() below is sure to
    // have a character to read.
    if (!chosen || chosen->empty()) return;
    std::string path = std::move(*chosen);
    // "/home/roms" becomes "/home/roms/", while "/" is left alone.
    if (path.back() != '/') path += '/';
    box.setContents(path);
}

void frmSet::Command2_Click() { browse(*m_text1); }
void frmSet::Command3_Click() { browse(*m_text2); }
void frmSet::Command4_Click() { browse(*m_text3); }

platform::Status frmSet::save() {
    // The eight keys in the order a fresh file lists them.
    const char* const captions[] = {"ロムディレクトリ", "Tarvixディレクトリ", "画像ディレクトリ"};
    std::vector<formats::ProfileEntry> entries = {
        {core::ini::kRomDir, m_text2->contents()},
        {core::ini::kTarvixDir, m_text1->contents()},
        {core::ini::kBmpDir, m_text3->contents()},
    };
    for (size_t i = 0; i < m_checks.size(); ++i) {
        entries.push_back(
            {kSwitches[i].key, m_checks[i]->value() == 0 ? core::ini::kOff : core::ini::kOn});
    }
    // All or nothing, so a refused character never leaves the file half changed.
    std::size_t refused = entries.size();
    platform::Status s =
        cQVT::Y_SetINIValues(core::ini::kSection, entries, m_qvt.IniFile, &refused);
    if (!s.ok() && refused < std::size(captions)) {
        return platform::Status::failure(std::string(captions[refused]) + ": " + s.error());
    }
    return s;
}

bool frmSet::missingDirectoriesAccepted() {
    const std::pair<const char*, platform::qt::QtTextBox*> boxes[] = {
        {"Tarvixディレクトリ", m_text1},
        {"ロムディレクトリ", m_text2},
        {"画像ディレクトリ", m_text3}};
    std::string missing;
    for (const auto& [caption, box] : boxes) {
        const std::string dir = box->contents();
        if (dir.empty()) continue;
        // As the launch and the picture take it: relative to the launcher's directory.
        const std::string path =
            dir.starts_with(platform::kPathSeparator) ? dir : platform::joinPath(m_dir, dir);
        if (platform::files::checkDirectory(path) == 0) continue;
        missing += std::string(caption) + ": " + dir + "\n";
    }
    if (missing.empty()) return true;
    // A path to nothing would be found out only at the next launch.
    return m_services.messages.show(
               "次のフォルダがありません。\n" + missing + "このまま設定ファイルに書き込みますか？",
               platform::kMsgYesNoStop, "設定ファイル更新") == platform::kAnswerYes;
}

void frmSet::Command1_Click() {
    const int answer = m_services.messages.show("設定ファイルに書き込みますか？",
                                                platform::kMsgYesNoStop, "設定ファイル更新");
    if (answer == platform::kAnswerYes) {
        // No: the window stays open with what was typed.
        if (!missingDirectoriesAccepted()) return;
        if (const platform::Status s = save(); !s.ok()) {
            // The window stays open with what was typed, so the user can retry.
            m_services.messages.show(s.error());
            return;
        }
        m_services.messages.show("      書き込みました。");
        m_qvt.RefreshNums();
        emit saved();
        close();
        return;
    }
    if (m_firstStart) {
        m_services.messages.show("初回の設定は必ずしてください。");
        return;
    }
    m_services.messages.show("   書き込まずに終了します。");
    close();
}

// Runs for close() and the close box alike. The main window hides while this one is open and shows
// again on closed(), so without the signal it would stay hidden.
void frmSet::closeEvent(QCloseEvent* event) {
    QWidget::closeEvent(event);
    emit closed();
}
