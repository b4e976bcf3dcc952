#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

#include "text/ListNames.h"

// The find box's order of the names that hold a text, folded as type-ahead
// folds (text::SearchKey): first the names that start with it, in list order,
// then the names that hold it further in, in list order. Going on from the
// last match wraps to the first, and back from the first to the last.
namespace text {

// The first match; nullopt when no name holds the text, or it is empty.
std::optional<std::size_t> findFirst(const ListNames& names, std::string_view typed);

// The match after row `from`, wrapping: `from` itself when it is the only one;
// the first match when `from` is no row.
// A row that does not hold the text stands where it is among the names that
// start with it, so the next is the first name after it that starts with the
// text, as type-ahead goes on from the selected row.
std::optional<std::size_t> findNext(const ListNames& names, std::string_view typed,
                                    std::size_t from);

// The match before row `from`, wrapping, in the same order; the last match
// when `from` is no row.
std::optional<std::size_t> findPrevious(const ListNames& names, std::string_view typed,
                                        std::size_t from);

}  // namespace text
