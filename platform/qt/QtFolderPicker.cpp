/*
 * Asks for a directory with Qt's chooser and blocks until the user answers; the path comes back as
 * UTF-8.
 */
#include "platform/qt/QtFolderPicker.h"

#include <QApplication>
#include <QFileDialog>

namespace platform::qt {

std::optional<std::string> QtFolderPicker::pick(const std::string& title) {
    const QString dir = QFileDialog::getExistingDirectory(QApplication::activeWindow(),
                                                          QString::fromStdString(title), QString(),
                                                          QFileDialog::ShowDirsOnly);
    // Qt gives an empty string when the user cancels.
    if (dir.isEmpty()) return std::nullopt;
    return dir.toStdString();
}

}  // namespace platform::qt
