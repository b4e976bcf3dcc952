#include "platform/qt/QtCommandButton.h"

#include <QKeyEvent>
#include <QShortcut>

namespace platform::qt {

namespace {

// Return or the keypad's Enter, alone (the keypad's comes with its modifier).
bool isPlainEnter(const QKeyEvent& key) {
    return (key.key() == Qt::Key_Return || key.key() == Qt::Key_Enter) &&
           (key.modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
}

QShortcut* windowShortcut(QPushButton* button, Qt::Key key) {
    auto* shortcut = new QShortcut(QKeySequence(key), button->window());
    shortcut->setContext(Qt::WindowShortcut);
    QObject::connect(shortcut, &QShortcut::activated, button, [button] {
        if (button->isVisible() && button->isEnabled()) button->click();
    });
    return shortcut;
}

}  // namespace

QtCommandButton::QtCommandButton(const QString& caption, QWidget* parent)
    : QPushButton(caption, parent) {
    setAutoDefault(false);
}

void QtCommandButton::setCaption(const std::string& text) { setText(QString::fromStdString(text)); }

void QtCommandButton::setDefaultButton(bool on) {
    setDefault(on);
    delete m_enter;
    delete m_keypadEnter;
    m_enter = on ? windowShortcut(this, Qt::Key_Return) : nullptr;
    m_keypadEnter = on ? windowShortcut(this, Qt::Key_Enter) : nullptr;
}

void QtCommandButton::setCancelButton(bool on) {
    delete m_escape;
    m_escape = on ? windowShortcut(this, Qt::Key_Escape) : nullptr;
}

bool QtCommandButton::event(QEvent* event) {
    // Taken before the window's shortcuts see it: the default button's Enter
    // must not press another button than the one with the focus.
    if (event->type() == QEvent::ShortcutOverride &&
        isPlainEnter(*static_cast<QKeyEvent*>(event))) {
        event->accept();
        return true;
    }
    return QPushButton::event(event);
}

void QtCommandButton::keyPressEvent(QKeyEvent* event) {
    if (isPlainEnter(*event)) {
        // On the key going down, as a list box's Enter; a held key repeats nothing.
        if (!event->isAutoRepeat()) click();
        event->accept();
        return;
    }
    QPushButton::keyPressEvent(event);
}

}  // namespace platform::qt
