#pragma once

#include <memory>
#include <string>

#include "text/NameList.h"

// The controls the core drives. The windows implement them with Qt widgets;
// core tests use small fakes.
namespace platform {

class ListBox {
public:
    virtual ~ListBox() = default;
    virtual void setVisible(bool visible) = 0;
    virtual void clear() = 0;  // removes every item; nothing is selected after it
    virtual void addItem(const std::string& text) = 0;  // appends at the end
    // Appends all of `names` at the end, in order, as addItem one by one would;
    // the list may take the buffers. A refresh's bulk path: no copy a name.
    virtual void addItems(text::NameList&& names) = 0;
    virtual int listIndex() const = 0;                 // 0-based selection, -1 when none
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
