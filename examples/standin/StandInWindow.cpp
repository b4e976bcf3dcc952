/*
 * Turns an argument list into a read-only dialog, built entirely in the constructor. The first
 * argument is taken as the ROM path and the rest as switches, while the list at the bottom repeats
 * them all unchanged. The archive row reads the file from disk during construction, so it shows
 * the state at that moment. A relative ROM path resolves against the process's current directory;
 * the working directory passed in is only displayed.
 */
#include "examples/standin/StandInWindow.h"

#include <QDialogButtonBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "examples/standin/ZipListing.h"

namespace standin {
namespace {

// The launcher's switches, named by the setting that turns each on.
QString switchMeaning(const QString& argument) {
    static const QPair<const char*, const char*> kSwitches[] = {
        {"-v", "VSyncを有効に"},
        {"-vga", "VGA解像度"},
        {"-j", "ジョイパッド使用"},
        {"-modex", "ModeXで起動"},
        {"-noanalyse", "コードを分析しない"},
    };
    for (const auto& [text, meaning] : kSwitches) {
        // The whole argument must match, case included: "-vga" is not taken for "-v".
        if (argument == QLatin1String(text)) return QString::fromUtf8(meaning);
    }
    return QStringLiteral("（知らないスイッチ）");
}

QString archiveState(const QString& path) {
    const QFileInfo info(path);
    if (!info.exists()) {
        return QStringLiteral(
            "見つかりません（書庫のないゲームは「.zip」のない名前で起動されます）");
    }
    const auto names = zipEntryNames(path.toStdString());
    // Tests whether there is a listing, not whether it has names: an archive with no entries goes
    // on to the text below with 0 files. A file that cannot be read ends here too.
    if (!names) return QStringLiteral("ZIP書庫ではありません（%1 バイト）").arg(info.size());
    QStringList list;
    for (const std::string& name : *names) list << QString::fromStdString(name);
    // The names go in last, since a later arg() would replace a "%1" inside a file name.
    return QStringLiteral("ZIP書庫、%1 バイト、%2 ファイル：%3")
        .arg(info.size())
        .arg(list.size())
        .arg(list.join(QStringLiteral("、")));
}

QLabel* valueLabel(const QString& text) {
    auto* label = new QLabel(text);
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

}  // namespace

StandInWindow::StandInWindow(const QStringList& arguments, const QString& workingDir) {
    setObjectName(QStringLiteral("StandInWindow"));
    setWindowTitle(QStringLiteral("Tarvix（デモ用の代役）"));

    auto* intro = new QLabel(QStringLiteral(
        "TarvixLauncher "
        "のデモ用の代役エミュレータです。ゲームは動かず、起動された内容を表示します。"));
    intro->setWordWrap(true);

    // value() gives an empty string when there are no arguments, where operator[] would be out of
    // range.
    const QString rom = arguments.value(0);
    QStringList switches;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        // Both texts go in with one arg() call, so a "%2" inside an argument stays as it is.
        switches << QStringLiteral("%1（%2）").arg(arguments[i], switchMeaning(arguments[i]));
    }

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("ROM："),
                 valueLabel(rom.isEmpty() ? QStringLiteral("（なし）") : rom));
    if (!rom.isEmpty()) form->addRow(QStringLiteral("書庫："), valueLabel(archiveState(rom)));
    form->addRow(QStringLiteral("スイッチ："),
                 valueLabel(switches.isEmpty() ? QStringLiteral("（なし）")
                                               : switches.join(QLatin1Char('\n'))));
    form->addRow(QStringLiteral("作業ディレクトリ："), valueLabel(workingDir));

    auto* list = new QListWidget;
    list->setObjectName(QStringLiteral("Arguments"));
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        list->addItem(QStringLiteral("%1: %2").arg(i + 1).arg(arguments[i]));
    }
    // Room for six arguments; a row has no size hint while the list is empty.
    const int row = list->count() > 0 ? list->sizeHintForRow(0) : list->fontMetrics().height();
    // The frame is added for top and bottom: rows of 18 pixels and a frame of 1 give 110.
    list->setMaximumHeight(row * 6 + 2 * list->frameWidth());

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close);
    buttons->button(QDialogButtonBox::Close)->setText(QStringLiteral("閉じる"));
    // The Close button has the reject role, so a click arrives as rejected(), not accepted().
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    // The layout gives the widgets added to it this window as parent, which deletes them with it.
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(intro);
    layout->addLayout(form);
    layout->addWidget(new QLabel(QStringLiteral("引数（%1 個）：").arg(arguments.size())));
    layout->addWidget(list);
    layout->addWidget(buttons);
    // Comes last, because the height hint depends on the rows added above.
    resize(460, sizeHint().height());
}

}  // namespace standin
