#include <QAbstractItemView>
#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <algorithm>
#include <iostream>
#include <string>
#include <vector>

#include "core/CatalogueRead.h"
#include "platform/FileOperation.h"
#include "platform/ProcessStart.h"
#include "platform/Registry.h"
#include "platform/Services.h"
#include "platform/qt/QtFolderPicker.h"
#include "platform/qt/QtMsgBox.h"
#include "platform/qt/QtPicture.h"
#include "text/Cp932.h"
#include "ui/AppIcon.h"
#include "ui/CommandLine.h"
#include "ui/PaintedSignal.h"
#include "ui/frmQVT.h"

int main(int argc, char* argv[]) {
    // Before anything of Qt, so that the options work without a display.
    const std::vector<std::string> args(argv + std::min(argc, 1), argv + argc);
    if (const std::optional<int> status = ui::runCommandLine(args, std::cout, std::cerr)) {
        return *status;
    }
    // The reading thread below decodes text: the decoding table is made here
    // first, so that it opens no converter of glibc while the toolkit starts
    // and sets the locale.
    text::cp932::prepare();
    // The catalogue is read on a thread of its own while the toolkit starts
    // and the window is made: with a million games that is most of the start.
    core::CatalogueReadAhead ahead = core::CatalogueReadAhead::ofLauncherDirectory();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("TarvixLauncher"));
    ui::setWindowIconOnceShown();
    // The whole interface is Japanese, whatever the system's language: the
    // toolkit's own buttons and dialogs too.
    QTranslator toolkitTexts;
    if (toolkitTexts.load(QLocale(QLocale::Japanese, QLocale::Japan), QStringLiteral("qtbase"),
                          QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        QApplication::installTranslator(&toolkitTexts);
    }

    // The services, made once and handed to every window and core object.
    const platform::qt::QtPictureLoader pictures;
    platform::PosixProcessStart processes;
    platform::qt::QtMsgBox messages;
    platform::qt::QtFolderPicker folders;
    platform::PosixFileOperation fileOps{messages};  // asks before replacing a file
    const platform::LinuxRegistry registry;
    const platform::Services services{pictures, processes, messages, folders, fileOps, registry};

    // Every name on screen and in the files goes through this converter; without
    // it the launcher would show and write nonsense, so it does not start.
    if (const std::string missing = text::cp932::available(); !missing.empty()) {
        messages.show(missing);
        return 1;
    }

    frmQVT main(services);
    // For the start-up benchmark only: a byte once the filled list has painted.
    ui::PaintedSignal::installFromEnvironment(
        main.findChild<QAbstractItemView*>(QStringLiteral("List1")));
    main.start(&ahead);
    // Ends when the last window closes, or at once by the exit item.
    return QApplication::exec();
}
