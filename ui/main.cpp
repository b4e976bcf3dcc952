#include <QApplication>

#include "platform/ProcessStart.h"
#include "platform/Services.h"
#include "platform/qt/QtFolderPicker.h"
#include "platform/qt/QtMsgBox.h"
#include "platform/qt/QtPicture.h"
#include "ui/frmQVT.h"

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("TarvixLauncher"));

    // The services, made once and handed to every window and core object.
    const platform::QtPictureLoader pictures;
    platform::PosixProcessStart processes;
    platform::QtMsgBox messages;
    platform::QtFolderPicker folders;
    const platform::Services services{pictures, processes, messages, folders};

    frmQVT main(services);
    main.start();
    // Ends when the last window closes, or at once by the exit item.
    return QApplication::exec();
}
