#include "platform/qt/QtCommandButton.h"

#include <QShortcut>

namespace platform::qt {

namespace {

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

}  // namespace platform::qt
