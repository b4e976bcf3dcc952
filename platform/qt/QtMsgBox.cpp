/*
 * Turns a numeric buttons code into a modal QMessageBox and the pressed button back into an answer
 * number. Two helpers each read their own bits of the code: one gives an ordered list of buttons,
 * the other an icon. show() then uses that one list to set up the box, pick the default and
 * translate the result.
 */
#include "platform/qt/QtMsgBox.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <utility>
#include <vector>

#include "platform/qt/QtFonts.h"

namespace platform::qt {

namespace {

using Button = std::pair<QMessageBox::StandardButton, int>;  // button, answer code

std::vector<Button> buttonsFor(int code) {
    switch (code & 0xF) {
        case 1:
            return {{QMessageBox::Ok, 1}, {QMessageBox::Cancel, 2}};
        case 2:
            return {{QMessageBox::Abort, 3}, {QMessageBox::Retry, 4}, {QMessageBox::Ignore, 5}};
        case 3:
            return {{QMessageBox::Yes, 6}, {QMessageBox::No, 7}, {QMessageBox::Cancel, 2}};
        case 4:
            return {{QMessageBox::Yes, 6}, {QMessageBox::No, 7}};
        case 5:
            return {{QMessageBox::Retry, 4}, {QMessageBox::Cancel, 2}};
        default:
            return {{QMessageBox::Ok, 1}};
    }
}

QMessageBox::Icon iconFor(int code) {
    switch (code & 0xF0) {
        case 16:
            return QMessageBox::Critical;
        case 32:
            return QMessageBox::Question;
        case 48:
            return QMessageBox::Warning;
        case 64:
            return QMessageBox::Information;
        default:
            return QMessageBox::NoIcon;
    }
}

}  // namespace

int QtMsgBox::show(const std::string& prompt, int buttons, const std::string& title) {
    QMessageBox box(QApplication::activeWindow());
    box.setWindowTitle(QString::fromUtf8(title.empty() ? kAppTitle : title.c_str()));
    // Plain text keeps Qt from reading a prompt that contains tags as rich text.
    box.setTextFormat(Qt::PlainText);
    box.setText(QString::fromStdString(prompt));
    box.setIcon(iconFor(buttons));
    box.setFont(japaneseFont(9));

    const std::vector<Button> choices = buttonsFor(buttons);
    QMessageBox::StandardButtons set;
    for (const Button& b : choices) set |= b.first;
    box.setStandardButtons(set);
    // Two bits give a position in the list, so code 260 (4 + 256) makes No, at index 1, the
    // default. A position past the end, such as 2 with two buttons, falls back to the first.
    const size_t defaultIndex = static_cast<size_t>((buttons >> 8) & 0x3);
    box.setDefaultButton(choices[defaultIndex < choices.size() ? defaultIndex : 0].first);

    // The close box and Esc give Cancel or No where there is one (QMessageBox's
    // own choice of escape button); a box with OK alone answers OK.
    const auto answer = static_cast<QMessageBox::StandardButton>(box.exec());
    for (const Button& b : choices) {
        if (b.first == answer) return b.second;
    }
    // A result that matches no listed button counts as the last one.
    return choices.back().second;
}

}  // namespace platform::qt
