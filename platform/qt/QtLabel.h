#pragma once

#include <QLabel>
#include <string>

#include "platform/Controls.h"

namespace platform::qt {

// A caption. Text is shown as plain text on one line (shownLine): a game name
// is never markup. With autosize the label takes the size of its text at each
// new caption.
class QtLabel final : public QLabel, public Label {
public:
    explicit QtLabel(const QString& caption, QWidget* parent = nullptr, bool autosize = false);
    void setCaption(const std::string& text) override;

private:
    bool m_autosize;
};

}  // namespace platform::qt
