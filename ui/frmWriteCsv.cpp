#include "ui/frmWriteCsv.h"

#include <QCloseEvent>
#include <string>
#include <string_view>
#include <utility>

#include "platform/qt/DialogRole.h"
#include "platform/qt/QtCommandButton.h"
#include "platform/qt/QtFonts.h"
#include "platform/qt/QtLabel.h"
#include "platform/qt/QtTextBox.h"
#include "ui/Placement.h"
#include "ui/Twips.h"

namespace {

// A field as its box holds it: each line end (CR LF, CR or LF), which a
// one-line box cannot show and the catalogue's writers refuse, becomes one
// blank, as the list shows it; the rest stays as it is.
std::string oneLine(std::string_view field) {
    std::string line;
    line.reserve(field.size());
    for (std::size_t i = 0; i < field.size(); ++i) {
        const char c = field[i];
        if (c == '\r' && i + 1 < field.size() && field[i + 1] == '\n') continue;
        line += c == '\r' || c == '\n' ? ' ' : c;
    }
    return line;
}

}  // namespace

frmWriteCsv::frmWriteCsv(const platform::Services& services, core::GameList& list, std::string dir,
                         const formats::catalogue::Record* editing)
    : QWidget(nullptr),
      m_services(services),
      m_dir(std::move(dir)),
      m_editing(editing != nullptr),
      m_qvt(services, list) {
    platform::qt::giveDialogRole(this);
    setObjectName(m_editing ? QStringLiteral("frmEditCsv") : QStringLiteral("frmWriteCsv"));
    setWindowTitle(m_editing ? QStringLiteral("ゲーム情報の編集")
                             : QStringLiteral("CSVファイルへのロム情報追加"));
    // Resizable, but no minimise or maximise button.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    setFont(platform::qt::japaneseFont(9));
    resize(ui::twips(5205), ui::twips(3225));
    move(ui::twips(4035), ui::twips(4020));
    ui::keepOnScreen(this);

    // On-screen order (name, maker, genre, ROM name), which is the tab order.
    // Each box is its label's buddy, so assistive tools name it by the caption.
    m_text1 = ui::labelledTextBox(this, QStringLiteral("ゲーム名"), "Label1",
                                  ui::twipsRect(240, 240, 855, 255), "Text1",
                                  ui::twipsRect(1320, 240, 3615, 330));
    m_text2 = ui::labelledTextBox(this, QStringLiteral("メーカー"), "Label2",
                                  ui::twipsRect(240, 840, 855, 255), "Text2",
                                  ui::twipsRect(1320, 840, 3615, 330));
    m_text3 = ui::labelledTextBox(this, QStringLiteral("ジャンル"), "Label3",
                                  ui::twipsRect(240, 1440, 855, 255), "Text3",
                                  ui::twipsRect(1320, 1440, 3615, 315));
    m_text4 = ui::labelledTextBox(this, QStringLiteral("ロム名"), "Label4",
                                  ui::twipsRect(240, 2040, 855, 255), "Text4",
                                  ui::twipsRect(1320, 2040, 3615, 330));
    auto* command1 =
        ui::setUpControl(new platform::qt::QtCommandButton(QStringLiteral("書き込み！！"), this),
                         "Command1", ui::twipsRect(3480, 2640, 1455, 375));

    connect(command1, &QPushButton::clicked, this, &frmWriteCsv::Command1_Click);

    if (editing) {
        using formats::catalogue::Field;
        m_text1->setContents(oneLine((*editing)[Field::kName]));
        m_text2->setContents(oneLine((*editing)[Field::kMaker]));
        m_text3->setContents(oneLine((*editing)[Field::kGenre]));
        m_text4->setContents(oneLine((*editing)[Field::kRom]));
    }
    // The name is what a user types or corrects first.
    m_text1->setFocus(Qt::OtherFocusReason);
    Form_Load();
}

// Gives the core object its directory before the button can use it. No box is filled, so each
// entry starts blank.
void frmWriteCsv::Form_Load() { m_qvt.FunkNums(m_dir); }

void frmWriteCsv::Command1_Click() {
    const std::string name = m_text1->contents();
    const std::string maker = m_text2->contents();
    const std::string genre = m_text3->contents();
    const std::string rom = m_text4->contents();
    // On either error the window stays open with what was typed.
    if (name.empty() || maker.empty() || genre.empty() || rom.empty()) {
        m_services.messages.show("書き込んでいない場所があります。", platform::kMsgOk,
                                 "書き込みエラー");
        return;
    }
    const platform::Status s = m_editing ? m_qvt.EditLineNums(name, maker, rom, genre)
                                         : m_qvt.AddLineNums(name, maker, rom, genre);
    if (!s.ok()) {
        m_services.messages.show(s.error());
        // The catalogue changed under the edit, and the list was reloaded with
        // nothing selected: the game is to be chosen again in the main window.
        if (m_editing && m_qvt.qvtList.box.listIndex() < 0) close();
        return;
    }
    // An edit reloaded the list with its row selected; an added game is shown too.
    if (!m_editing) m_qvt.RefreshAddedNums(name, rom);
    emit saved();
    close();
}

// The main window hid itself when it opened this one and returns on closed(), whether or not
// anything was written.
void frmWriteCsv::closeEvent(QCloseEvent* event) {
    QWidget::closeEvent(event);
    emit closed();
}
