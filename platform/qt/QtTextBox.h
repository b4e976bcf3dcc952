/*
 * A single-line Qt text field that also serves as the core's text box, converting between UTF-8
 * std::string and QString both ways.
 */
#pragma once

#include <QLineEdit>
#include <string>

#include "platform/Controls.h"

namespace platform::qt {

class QtTextBox final : public QLineEdit, public TextBox {
public:
    explicit QtTextBox(QWidget* parent = nullptr) : QLineEdit(parent) {}
    std::string contents() const override { return text().toStdString(); }
    void setContents(const std::string& value) override { setText(QString::fromStdString(value)); }
};

}  // namespace platform::qt
