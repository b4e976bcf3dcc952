#pragma once

// What the window tests share: a launcher directory made the current one, the
// real Qt services with fake dialogs, and finding widgets by object name.

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QDragEnterEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QTest>
#include <QWidget>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "platform/FileOperation.h"
#include "platform/ProcessStart.h"
#include "platform/Services.h"
#include "platform/qt/QtPicture.h"
#include "tests/support/Fakes.h"
#include "tests/support/TestSupport.h"
#include "ui/frmQVT.h"

namespace guitest {

// The services main.cpp makes, with the two dialogs answered by fakes.
struct QtServices {
    platform::qt::QtPictureLoader pictures;
    platform::PosixProcessStart processes;
    fakes::FakeMsgBox messages;
    fakes::FakeFolderPicker folders;
    platform::PosixFileOperation fileOps{messages};
    fakes::FakeRegistry registry;
    platform::Services view() {
        return {pictures, processes, messages, folders, fileOps, registry};
    }
};

// A top-level window by object name, visible or not; null when there is none.
inline QWidget* topLevel(const char* name) {
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w->objectName() == QLatin1String(name)) return w;
    }
    return nullptr;
}

// A child by object name; fails the test (and returns null) when missing.
template <typename T>
T* child(QWidget* parent, const char* name) {
    T* found = parent ? parent->findChild<T*>(QString::fromLatin1(name)) : nullptr;
    EXPECT_NE(found, nullptr) << name;
    return found;
}

inline void click(QWidget* parent, const char* button) {
    auto* b = child<QPushButton>(parent, button);
    if (b) QTest::mouseClick(b, Qt::LeftButton);
}

// Types `text` at the end of `edit`: key by key when it is ASCII, else as an
// input method commits it (the test library has keys for ASCII only).
inline void typeInto(QLineEdit* edit, const std::string& text) {
    const QString qtext = QString::fromStdString(text);
    bool ascii = true;
    for (QChar c : qtext) ascii = ascii && c.unicode() >= 0x20 && c.unicode() < 0x7F;
    if (ascii) {
        QTest::keyClicks(edit, qtext);
    } else {
        edit->insert(qtext);
    }
}

// What a drag and drop on a view answered.
struct DropAnswer {
    bool enterAccepted = false;
    bool highlighted = false;  // the view showed it would take the drop
    bool dropAccepted = false;
    Qt::DropAction action = Qt::IgnoreAction;
    bool handledInsideDrop = false;  // the files were handed on before the drop returned
    int handedOn = 0;                // times the files were handed on
};

// Drags `data` over the middle of `view` and drops it there, as the window
// system delivers a drag from another program (enter, move, drop, on the
// viewport); then runs what the drop queued. Tests drop through QMimeData, not
// the mouse: the test library cannot drive a drag between programs.
template <typename View>
DropAnswer dragAndDrop(View* view, const QMimeData& data,
                       Qt::DropActions offered = Qt::CopyAction | Qt::MoveAction | Qt::LinkAction) {
    DropAnswer answer;
    QWidget* target = view->viewport();
    const QPoint at = target->rect().center();
    QDragEnterEvent enter(at, offered, &data, Qt::LeftButton, Qt::NoModifier);
    enter.setAccepted(false);
    QApplication::sendEvent(target, &enter);
    answer.enterAccepted = enter.isAccepted();
    if (!answer.enterAccepted) return answer;
    QDragMoveEvent move(at, offered, &data, Qt::LeftButton, Qt::NoModifier);
    move.setAccepted(false);
    QApplication::sendEvent(target, &move);
    answer.highlighted = view->fileDragOver();
    bool dropping = true;
    const QMetaObject::Connection handed = QObject::connect(view, &View::filesDropped, [&] {
        ++answer.handedOn;
        answer.handledInsideDrop = answer.handledInsideDrop || dropping;
    });
    QDropEvent drop(QPointF(at), offered, &data, Qt::LeftButton, Qt::NoModifier);
    drop.setAccepted(false);
    QApplication::sendEvent(target, &drop);
    dropping = false;
    answer.dropAccepted = drop.isAccepted();
    answer.action = drop.dropAction();
    QCoreApplication::processEvents();
    QObject::disconnect(handed);
    return answer;
}

// Runs the deletions that closed windows asked for.
inline void processDeletes() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

// A launcher directory, current while the test runs, with the settings and the
// catalogue a test writes into it. The launcher's own state goes to a
// directory of the test's (XDG_STATE_HOME), never to the user's.
class WindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_oldDir = std::filesystem::current_path();
        std::filesystem::current_path(dir.path());
        m_stateEnv.emplace("XDG_STATE_HOME", stateHome.path());
    }
    void TearDown() override {
        main.reset();
        processDeletes();
        m_stateEnv.reset();
        std::filesystem::current_path(m_oldDir);
    }

    void writeIni(const std::string& text) { testsupport::writeFile(dir.file("QVT.ini"), text); }
    void writeCsv(const std::string& text) { testsupport::writeFile(dir.file("QVT.CSV"), text); }

    // Makes and loads the main window.
    frmQVT& startMain() {
        main = std::make_unique<frmQVT>(services.view());
        main->start();
        return *main;
    }

    testsupport::TempDir dir;
    testsupport::TempDir stateHome;  // XDG_STATE_HOME while the test runs
    QtServices services;
    std::unique_ptr<frmQVT> main;

private:
    std::filesystem::path m_oldDir;
    std::optional<testsupport::ScopedEnv> m_stateEnv;
};

}  // namespace guitest
