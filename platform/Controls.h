#pragma once

#include <memory>
#include <string>

#include "text/ListNames.h"

// The controls the core drives. The windows implement them with Qt widgets;
// core tests use small fakes.
namespace platform {

class ListBox {
public:
    virtual ~ListBox() = default;
    // Shows `names` in their order in place of every item shown before, in one
    // step (one repaint, whatever the number); nothing is selected after it. The
    // list keeps the names until the next call.
    virtual void replaceItems(std::unique_ptr<const text::ListNames> names) = 0;
    virtual int listIndex() const = 0;  // 0-based selection, -1 when none
    // Selects row `index` (-1: none) and scrolls it into view, as a user's
    // selection does, and with the same notice of the change.
    virtual void setListIndex(int index) = 0;
    virtual void setHorizontalExtent(int pixels) = 0;  // horizontal scroll range
};

class Label {
public:
    virtual ~Label() = default;
    virtual void setCaption(const std::string& text) = 0;
};

// A loaded picture; what it holds is up to the toolkit that loaded it.
class Picture {
public:
    virtual ~Picture() = default;
    virtual int width() const = 0;
    virtual int height() const = 0;
};

class ImageControl {
public:
    virtual ~ImageControl() = default;
    // Shows the picture stretched to the control; a null picture clears it.
    virtual void setPicture(std::shared_ptr<const Picture> picture) = 0;
};

// A one-line text box; the text is UTF-8.
class TextBox {
public:
    virtual ~TextBox() = default;
    virtual std::string contents() const = 0;
    virtual void setContents(const std::string& text) = 0;
};

// A check box. Values: 0 cleared, 1 checked, 2 greyed (partly checked).
class CheckBox {
public:
    virtual ~CheckBox() = default;
    virtual int value() const = 0;
    virtual void setValue(int value) = 0;
};

// A push button. The default button answers Enter anywhere in its window, the
// cancel button Esc.
class CommandButton {
public:
    virtual ~CommandButton() = default;
    virtual void setCaption(const std::string& text) = 0;
    virtual void setDefaultButton(bool on) = 0;
    virtual void setCancelButton(bool on) = 0;
};

// Loads BMP and JPEG files. Null when the file cannot be read or decoded.
class PictureLoader {
public:
    virtual ~PictureLoader() = default;
    virtual std::shared_ptr<const Picture> load(const std::string& path) const = 0;
};

}  // namespace platform
