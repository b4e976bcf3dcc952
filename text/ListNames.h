#pragma once

#include <cstddef>
#include <string_view>

#include "text/SearchKey.h"

namespace text {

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
        const SearchKey key(typed);
        for (std::size_t i = begin; i < end; ++i) {
            if (key.isPrefixOf(row(i))) return i;
        }
        return end;
    }
    // The first row in [begin, end) whose name holds the UTF-8 text `typed`
    // from a character after its first and does not start with it
    // (text::SearchKey::isInsideOf); `end` when there is none.
    virtual std::size_t findInside(std::string_view typed, std::size_t begin,
                                   std::size_t end) const {
        const SearchKey key(typed);
        for (std::size_t i = begin; i < end; ++i) {
            if (key.isInsideOf(row(i))) return i;
        }
        return end;
    }

    std::string_view operator[](std::size_t i) const { return row(i); }
    std::string_view back() const { return row(size() - 1); }
    bool empty() const { return size() == 0; }
};

}  // namespace text
