#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "text/NameList.h"
#include "text/SearchKey.h"

// The controls the core drives. The windows implement them with Qt widgets;
// core tests use small fakes.
namespace platform {

// The names a list shows, one a row, in UTF-8. The list reads a row only when
// it shows it, so how the names are kept is up to whoever made them.
class ListNames {
public:
    virtual ~ListNames() = default;
    virtual std::size_t size() const = 0;
    // Row `i`, below size(). The text stays valid until the next call or until
    // the names go, whichever is first.
    virtual std::string_view row(std::size_t i) const = 0;
    // The first row in [begin, end) whose name starts with the UTF-8 text
    // `typed` as type-ahead compares (text::SearchKey); `end` when there is
    // none. Kept names may answer without making each row's text.
    virtual std::size_t findPrefix(std::string_view typed, std::size_t begin,
                                   std::size_t end) const {
        const text::SearchKey key(typed);
        for (std::size_t i = begin; i < end; ++i) {
            if (key.isPrefixOf(row(i))) return i;
        }
        return end;
    }

    std::string_view operator[](std::size_t i) const { return row(i); }
    std::string_view back() const { return row(size() - 1); }
    bool empty() const { return size() == 0; }
};

// Names decoded once and held in one buffer.
class DecodedNames final : public ListNames {
public:
    DecodedNames() = default;
    explicit DecodedNames(text::NameList names) : m_names(std::move(names)) {}
    std::size_t size() const override { return m_names.size(); }
    std::string_view row(std::size_t i) const override { return m_names[i]; }
    const text::NameList& names() const { return m_names; }

private:
    text::NameList m_names;
};

// Names as the catalogue stores them, each decoded when the list reads it: of
// a million names a list shows about twenty.
class EncodedNames final : public ListNames {
public:
    explicit EncodedNames(text::EncodedNameList names) : m_names(std::move(names)) {}
    std::size_t size() const override { return m_names.size(); }
    std::string_view row(std::size_t i) const override {
        // The row read last is kept: a paint asks for a row more than once.
        if (i != m_shown) {
            m_names.decode(i, m_text);
            m_shown = i;
        }
        return m_text;
    }
    std::size_t findPrefix(std::string_view typed, std::size_t begin,
                           std::size_t end) const override {
        return m_names.findPrefix(typed, begin, end);
    }
    const text::EncodedNameList& names() const { return m_names; }

private:
    text::EncodedNameList m_names;
    mutable std::string m_text;
    mutable std::size_t m_shown = static_cast<std::size_t>(-1);
};

class ListBox {
public:
    virtual ~ListBox() = default;
    // Shows `names` in their order in place of every item shown before, in one
    // step (one repaint, whatever the number); nothing is selected after it. The
    // list keeps the names until the next call.
    virtual void replaceItems(std::unique_ptr<const ListNames> names) = 0;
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
