#include "platform/qt/QtFolderPicker.h"

#include <QApplication>
#include <QFileDialog>
#include <QScreen>
#include <QUrl>

#include "platform/qt/WorkArea.h"

namespace platform::qt {

namespace {

// Sizes `dialog` to fit the work area of its parent's screen, its frame
// included, and places it there: centred over the parent, as the toolkit
// places a dialog, then moved inside. The toolkit's own placement keeps only a
// dialog's top-left corner on the screen, and its default size is taller than
// a small screen at a scale factor of 2: its buttons fell below the screen.
void fitOnScreen(QDialog& dialog, const QWidget* parent) {
    QScreen* screen = parent ? parent->screen() : QGuiApplication::primaryScreen();
    if (!screen) return;
    const QRect available = screen->availableGeometry();
    const QMargins frame = expectedFrame(&dialog);
    dialog.resize(dialog.size().boundedTo(available.size().shrunkBy(frame)));
    const QSize outer = dialog.size().grownBy(frame);
    const QPoint centre = parent ? parent->frameGeometry().center() : available.center();
    const QRect wanted(centre - QPoint(outer.width() / 2, outer.height() / 2), outer);
    // The toolkit scales from each screen's corner, which keeps its place.
    const QPoint corner = screen->geometry().topLeft();
    dialog.move(placeInside(available.translated(-corner), wanted.translated(-corner),
                            screen->devicePixelRatio()) +
                corner);
}

}  // namespace

std::optional<std::string> QtFolderPicker::pick(const std::string& title) {
    QWidget* parent = QApplication::activeWindow();
    // What QFileDialog::getExistingDirectory makes, fitted to the screen first.
    QFileDialog dialog(parent, QString::fromStdString(title));
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    dialog.setSupportedSchemes({QStringLiteral("file")});
    fitOnScreen(dialog, parent);
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    const QUrl chosen = dialog.selectedUrls().value(0);
    const QString dir = chosen.isLocalFile() ? chosen.toLocalFile() : chosen.toString();
    if (dir.isEmpty()) return std::nullopt;
    return dir.toStdString();
}

}  // namespace platform::qt
