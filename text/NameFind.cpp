#include "text/NameFind.h"

#include <algorithm>

namespace text {
namespace {

// The two parts of the order.
enum class Part { kStart, kInside };

std::size_t firstIn(const ListNames& names, std::string_view typed, Part part, std::size_t begin,
                    std::size_t end) {
    return part == Part::kStart ? names.findPrefix(typed, begin, end)
                                : names.findInside(typed, begin, end);
}

// The last match of `part` in [begin, end); `end` when there is none. The
// searches run forwards, so a block at a time from the end, each block twice
// the last: a match near the end costs a short search, none at all about two
// of the whole range.
std::size_t lastIn(const ListNames& names, std::string_view typed, Part part, std::size_t begin,
                   std::size_t end) {
    std::size_t block = 1024;
    for (std::size_t stop = end; stop > begin; block *= 2) {
        const std::size_t from = stop - std::min(block, stop - begin);
        std::size_t last = end;
        for (std::size_t row = firstIn(names, typed, part, from, stop); row < stop;
             row = firstIn(names, typed, part, row + 1, stop)) {
            last = row;
        }
        if (last != end) return last;
        stop = from;
    }
    return end;
}

std::optional<std::size_t> found(std::size_t row, std::size_t end) {
    if (row < end) return row;
    return std::nullopt;
}

// The part of the order row `from` stands in.
Part partOf(const ListNames& names, std::string_view typed, std::size_t from) {
    return names.findInside(typed, from, from + 1) == from ? Part::kInside : Part::kStart;
}

Part other(Part part) { return part == Part::kStart ? Part::kInside : Part::kStart; }

}  // namespace

std::optional<std::size_t> findFirst(const ListNames& names, std::string_view typed) {
    const std::size_t rows = names.size();
    if (typed.empty() || rows == 0) return std::nullopt;
    if (const auto row = found(names.findPrefix(typed, 0, rows), rows)) return row;
    return found(names.findInside(typed, 0, rows), rows);
}

std::optional<std::size_t> findNext(const ListNames& names, std::string_view typed,
                                    std::size_t from) {
    const std::size_t rows = names.size();
    if (typed.empty() || from >= rows) return findFirst(names, typed);
    const Part part = partOf(names, typed, from);
    // On in its part, then the other part from the top, then its own from the top.
    if (const auto row = found(firstIn(names, typed, part, from + 1, rows), rows)) return row;
    if (const auto row = found(firstIn(names, typed, other(part), 0, rows), rows)) return row;
    return found(firstIn(names, typed, part, 0, from + 1), from + 1);
}

std::optional<std::size_t> findPrevious(const ListNames& names, std::string_view typed,
                                        std::size_t from) {
    const std::size_t rows = names.size();
    if (typed.empty() || rows == 0) return std::nullopt;
    if (from >= rows) {
        // No row to start from: the last match.
        if (const auto row = found(lastIn(names, typed, Part::kInside, 0, rows), rows)) return row;
        return found(lastIn(names, typed, Part::kStart, 0, rows), rows);
    }
    const Part part = partOf(names, typed, from);
    // Back in its part, then the other part from the bottom, then its own from the bottom.
    if (const auto row = found(lastIn(names, typed, part, 0, from), from)) return row;
    if (const auto row = found(lastIn(names, typed, other(part), 0, rows), rows)) return row;
    return found(lastIn(names, typed, part, from, rows), rows);
}

}  // namespace text
