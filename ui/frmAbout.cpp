#include "ui/frmAbout.h"

#include <QIcon>
#include <QPainter>
#include <QRegularExpression>
#include <QTextLayout>

#include "core/SysInfo.h"
#include "platform/Dialogs.h"
#include "platform/qt/DialogRole.h"
#include "platform/qt/QtCommandButton.h"
#include "platform/qt/QtFonts.h"
#include "platform/qt/QtLabel.h"
#include "ui/AppIcon.h"
#include "ui/Placement.h"
#include "ui/Twips.h"

namespace {

constexpr int kIconPixels = 36;  // picIcon: 540 ui::twips

// Line1: both halves run from 120 to 6000 ui::twips at 2040 ui::twips down.
constexpr int kRuleLeft = ui::twips(120);
constexpr int kRuleRight = ui::twips(6000);
constexpr int kRuleTop = ui::twips(2040);

// Every label is drawn in the palette's text colour: black in the default
// palette, light on a dark one, so the text stays readable on either.
platform::qt::QtLabel* makeLabel(const char* name, const QString& caption, const QRect& geometry,
                                 qreal points, QWidget* parent) {
    auto* label = new platform::qt::QtLabel(caption, parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setGeometry(geometry);
    label->setFont(platform::qt::japaneseFont(points));
    return label;
}

// The lines `text` wraps into at `width` pixels in `font`, as a label wraps
// it, without their blanks at either end.
QStringList wrappedLines(const QString& text, const QFont& font, int width) {
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WordWrap);
    layout.setTextOption(option);
    QStringList lines;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        lines.append(text.mid(line.textStart(), line.textLength()).trimmed());
    }
    layout.endLayout();
    return lines;
}

// The disclaimer's runs of blanks are its line breaks: each run of text between
// them was laid out to fit the label's width in the Windows face. A wider
// stand-in face breaks inside a run and starts the next line with the blanks,
// so the face is condensed a little, never below 90 %, until the label breaks
// at the runs of blanks alone.
void wrapAtBlankRuns(QLabel* label) {
    const QStringList runs =
        label->text().split(QRegularExpression(QStringLiteral(" {2,}")), Qt::SkipEmptyParts);
    QFont font = label->font();
    for (int tenths = 1000; tenths >= 900; tenths -= 5) {
        font.setLetterSpacing(QFont::PercentageSpacing, tenths / 10.0);
        if (wrappedLines(label->text(), font, label->width()) == runs) {
            label->setFont(font);
            return;
        }
    }
}

}  // namespace

frmAbout::frmAbout(const platform::Services& services, QWidget* owner)
    : QWidget(owner), m_services(services) {
    platform::qt::giveDialogRole(this);
    setObjectName(QStringLiteral("frmAbout"));
    setWindowTitle(QStringLiteral("ﾊﾞｰｼﾞｮﾝ情報"));
    // A dialog of the main window (so no task-bar entry of its own) with a
    // fixed border and only the close box.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    setWindowModality(Qt::NonModal);
    setFont(platform::qt::japaneseFont(9));
    setFixedSize(ui::twips(6195), ui::twips(3285));
    move(ui::twips(2340), ui::twips(1935));
    ui::keepOnScreen(this);

    m_picIcon = new QLabel(this);
    m_picIcon->setObjectName(QStringLiteral("picIcon"));
    m_picIcon->setGeometry(ui::twipsRect(240, 240, 540, 540));
    m_lblTitle = makeLabel("lblTitle", QString(), ui::twipsRect(960, 240, 3885, 360), 14.25, this);
    // The blanks set the line off to the right; they are part of the caption.
    makeLabel("Label1", QStringLiteral("                          for Windows95,98 Only"),
              ui::twipsRect(1200, 600, 4695, 255), 11.25, this);
    m_lblVersion =
        makeLabel("lblVersion", QString(), ui::twipsRect(1200, 1080, 3885, 225), 11.25, this);
    // One line: the label's height holds no second one in the stand-in face.
    makeLabel("lblDescription", QStringLiteral("(C) TarvixLauncher 開発者  連絡先: 配布元"),
              ui::twipsRect(1440, 1440, 4485, 450), 11.25, this);
    // The runs of blanks (13, then 10) break the text into its lines.
    platform::qt::QtLabel* disclaimer =
        makeLabel("lblDisclaimer",
                  QStringLiteral("注意 : 本ソフトの使用により起こったいかなる             "
                                 "被害も当方では責任を負いませんので          "
                                 "自己責任にてご使用下さい。"),
                  ui::twipsRect(240, 2280, 4095, 825), 11.25, this);
    disclaimer->setWordWrap(true);
    wrapAtBlankRuns(disclaimer);

    auto* cmdOK = new platform::qt::QtCommandButton(QStringLiteral("OK"), this);
    cmdOK->setObjectName(QStringLiteral("cmdOK"));
    cmdOK->setGeometry(ui::twipsRect(4680, 2280, 1310, 345));
    cmdOK->setDefaultButton(true);
    cmdOK->setCancelButton(true);
    auto* cmdSysInfo = new platform::qt::QtCommandButton(QStringLiteral("ｼｽﾃﾑ情報(&S)..."), this);
    cmdSysInfo->setObjectName(QStringLiteral("cmdSysInfo"));
    cmdSysInfo->setGeometry(ui::twipsRect(4680, 2760, 1310, 345));

    connect(cmdOK, &QPushButton::clicked, this, &frmAbout::cmdOK_Click);
    connect(cmdSysInfo, &QPushButton::clicked, this, &frmAbout::cmdSysInfo_Click);

    Form_Load();
}

std::string frmAbout::versionText() {
    return "ﾊﾞｰｼﾞｮﾝ " + std::to_string(TARVIX_VERSION_MAJOR) + "." +
           std::to_string(TARVIX_VERSION_MINOR) + "." + std::to_string(TARVIX_VERSION_PATCH);
}

void frmAbout::Form_Load() {
    setWindowTitle(QString::fromUtf8(platform::kAppTitle) + QStringLiteral("のﾊﾞｰｼﾞｮﾝ情報"));
    m_lblVersion->setCaption(versionText());
    m_lblTitle->setCaption(platform::kAppTitle);
    const QIcon icon = ui::applicationIcon();
    if (!icon.isNull()) m_picIcon->setPixmap(icon.pixmap(kIconPixels, kIconPixels));
}

void frmAbout::cmdOK_Click() { close(); }

void frmAbout::cmdSysInfo_Click() { core::sysinfo::StartSysInfo(m_services); }

void frmAbout::paintEvent(QPaintEvent* event) {
    QWidget::paintEvent(event);
    // The etched rule: the white line, two pixels wide, under the grey one.
    QPainter painter(this);
    painter.fillRect(QRect(QPoint(kRuleLeft, kRuleTop), QPoint(kRuleRight, kRuleTop + 1)),
                     QColor(0xFF, 0xFF, 0xFF));
    painter.fillRect(QRect(QPoint(kRuleLeft, kRuleTop), QPoint(kRuleRight, kRuleTop)),
                     QColor(0x80, 0x80, 0x80));
}
