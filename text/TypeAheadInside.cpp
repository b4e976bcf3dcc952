#include <algorithm>
#include <bit>
#include <cstring>
#include <iterator>
#include <vector>

#include "text/Cp932.h"
#include "text/SearchKey.h"
#include "text/TypeAhead.h"
#include "text/TypeAheadTables.h"

// Type-ahead's search inside names: the find box's.
namespace text {

using namespace typeahead;

namespace {

// The UTF-8 bytes of a code point of the BMP, at `out`; their count.
std::size_t utf8Of(char32_t cp, char* out) {
    if (cp < 0x80) {
        out[0] = static_cast<char>(cp);
        return 1;
    }
    if (cp < 0x800) {
        out[0] = static_cast<char>(0xC0 | cp >> 6);
        out[1] = static_cast<char>(0x80 | (cp & 0x3F));
        return 2;
    }
    out[0] = static_cast<char>(0xE0 | cp >> 12);
    out[1] = static_cast<char>(0x80 | (cp >> 6 & 0x3F));
    out[2] = static_cast<char>(0x80 | (cp & 0x3F));
    return 3;
}

}  // namespace

bool TypeAhead::formsOf(char32_t want, bool joins, std::vector<Form>& out) const {
    out.clear();
    const auto take = [&](std::string_view bytes, Character c) {
        const bool fits = joins ? canBegin(bytes, c, want) : foldedCharacter(bytes, c) == want;
        if (!fits) return;
        Form form{};
        std::memcpy(form.bytes, bytes.data(), c.length);
        form.length = c.length;
        out.push_back(form);
    };
    if (m_encoding == Encoding::kCp932) {
        // Every byte alone (a lead byte without its trail is "・") and every pair.
        for (unsigned b = 0; b < 0x100; ++b) {
            const char lead = static_cast<char>(b);
            take({&lead, 1}, {b, 1});
            if (!isCp932Lead(static_cast<unsigned char>(b))) continue;
            for (unsigned t = 0x40; t <= 0xFC; ++t) {
                if (!isCp932Trail(static_cast<unsigned char>(t))) continue;
                const char pair[2] = {lead, static_cast<char>(t)};
                take({pair, 2}, {std::size_t{b} << 8 | t, 2});
            }
        }
        return true;
    }
    // Any byte that is not UTF-8 is "・": no bytes tell where one is.
    if (want == kMiddleDot) return false;
    if (want >= kNoCode) {
        // Past the BMP a character folds to itself alone.
        std::string bytes;
        appendUtf8(bytes, want);
        Form form{};
        std::memcpy(form.bytes, bytes.data(), bytes.size());
        form.length = bytes.size();
        out.push_back(form);
        return true;
    }
    for (char32_t cp = 0; cp < kNoCode; ++cp) {
        if (cp >= 0xD800 && cp <= 0xDFFF) continue;
        char bytes[4];
        const std::size_t length = utf8Of(cp, bytes);
        take({bytes, length}, {cp, length});
    }
    return true;
}

const TypeAhead::InsideFilter& TypeAhead::insideFilter(const Key& key) const {
    InsideFilter& f = m_folded->inside;
    const std::u32string start = key.folded.substr(0, InsideFilter::kLinks);
    if (f.made && f.start == start) return f;
    f = InsideFilter();
    f.made = true;
    f.start = start;
    f.usable = formsOf(start[0], true, f.links[0]);
    if (!f.usable) return f;
    f.linkCount = 1;
    std::size_t forms = f.links[0].size();
    // More links while the one before is stored only as itself: far fewer
    // places hold two or three characters than the first alone.
    for (std::size_t link = 1; link < start.size(); ++link) {
        std::vector<Form> exact;
        std::vector<Form> next;
        formsOf(start[link - 1], false, exact);
        if (exact.size() != f.links[link - 1].size() || !formsOf(start[link], true, next) ||
            forms + next.size() > 2 * kMostForms) {
            break;
        }
        forms += next.size();
        f.links[link] = std::move(next);
        f.linkCount = link + 1;
    }
    // The 16-place tests take at most kMostForms; a third link is tested a place at a time.
    if (f.links[0].size() + f.links[1].size() > kMostForms) {
        if (f.links[0].size() > kMostForms) {
            f.usable = false;
            return f;
        }
        f.links[1].clear();
        f.links[2].clear();
        f.linkCount = 1;
    }
    std::stable_sort(f.links[0].begin(), f.links[0].end(),
                     [](const Form& a, const Form& b) { return a.length < b.length; });
    std::size_t firstReach = 0;
    std::size_t secondReach = 0;
    for (const Form& form : f.links[0]) {
        firstReach = std::max(firstReach, form.length);
        for (std::size_t k = 0; k < form.length; ++k)
            f.firstLanes.push_back(everyLane(form.bytes[k]));
    }
    for (const Form& form : f.links[1]) {
        secondReach = std::max(secondReach, form.length);
        for (std::size_t k = 0; k < form.length; ++k) {
            f.secondLanes.push_back(everyLane(form.bytes[k]));
        }
    }
    f.reach = firstReach + secondReach;
    return f;
}

bool TypeAhead::holdsInside(std::string_view name, const Key& key) const {
    if (name.empty() || startsWith(name, key)) return false;
    std::size_t i = 0;
    foldedAt(name, i);
    while (i < name.size()) {
        const std::string_view rest = name.substr(i);
        if (mayBegin(rest) && startsWith(rest, key)) return true;
        foldedAt(name, i);
    }
    return false;
}

std::size_t TypeAhead::findInside(const NameList& names, std::string_view typed, std::size_t begin,
                                  std::size_t end) const {
    end = std::min(end, names.size());
    if (begin >= end) return end;
    const Key key(typed);
    if (key.folded.empty()) return end;  // every name starts with it
    startKey(key.folded[0]);
    const InsideFilter& filter = insideFilter(key);
    // No stored character is the first.
    if (filter.usable && filter.links[0].empty()) return end;
    const std::uint32_t* const ends = names.narrowEnds();
    if (filter.usable && ends && names.bytes() != 0) {
        return findInsideScan(names, key, filter, begin, end, ends);
    }
    for (std::size_t row = begin; row < end; ++row) {
        if (holdsInside(names[row], key)) return row;
    }
    return end;
}

namespace {

// The row after `row`, below `end`, whose name holds byte `place`: the first
// whose end is past it. Looked for in steps that double, so that a row close
// by is found in a few.
std::size_t rowHolding(const std::uint32_t* ends, std::size_t row, std::size_t end,
                       std::size_t place) {
    std::size_t low = row;  // ends[low] <= place
    std::size_t step = 1;
    while (low + step < end && ends[low + step] <= place) {
        low += step;
        step *= 2;
    }
    const std::size_t high = std::min(low + step, end);
    return static_cast<std::size_t>(std::upper_bound(ends + low + 1, ends + high, place) - ends);
}

}  // namespace

std::size_t TypeAhead::findInsideScan(const NameList& names, const Key& key,
                                      const InsideFilter& filter, std::size_t begin,
                                      std::size_t end, const std::uint32_t* ends) const {
    const char* const data = names.data();
    const std::size_t size = names.bytes();
    const std::size_t stop = ends[end - 1];
    const std::vector<Form>& firsts = filter.links[0];
    const std::vector<Form>& seconds = filter.links[1];
    const Lanes* const firstLanes = filter.firstLanes.data();
    const Lanes* const secondLanes = filter.secondLanes.data();
    const bool pair = filter.linkCount > 1;
    // Whether the first two links are at each of the 64 places from `at`, as bits.
    const auto test64 = [&](const char* at) -> std::uint64_t {
        LaneMask hits[4] = {};
        LaneMask after[4] = {};
        std::size_t afterLength = 0;  // the first's length `after` was tested after
        const Lanes* want = firstLanes;
        for (const Form& form : firsts) {
            LaneMask here[4];
            for (std::size_t q = 0; q < 4; ++q) here[q] = loadLanes(at + q * kLanes) == want[0];
            for (std::size_t k = 1; k < form.length; ++k) {
                for (std::size_t q = 0; q < 4; ++q) {
                    here[q] &= loadLanes(at + q * kLanes + k) == want[k];
                }
            }
            want += form.length;
            if (pair) {
                if (afterLength != form.length) {
                    afterLength = form.length;
                    const Lanes* next = secondLanes;
                    for (std::size_t q = 0; q < 4; ++q) after[q] = LaneMask{};
                    for (const Form& second : seconds) {
                        const char* const from = at + form.length;
                        LaneMask there[4];
                        for (std::size_t q = 0; q < 4; ++q) {
                            there[q] = loadLanes(from + q * kLanes) == next[0];
                        }
                        for (std::size_t k = 1; k < second.length; ++k) {
                            for (std::size_t q = 0; q < 4; ++q) {
                                there[q] &= loadLanes(from + q * kLanes + k) == next[k];
                            }
                        }
                        next += second.length;
                        for (std::size_t q = 0; q < 4; ++q) after[q] |= there[q];
                    }
                }
                for (std::size_t q = 0; q < 4; ++q) here[q] &= after[q];
            }
            for (std::size_t q = 0; q < 4; ++q) hits[q] |= here[q];
        }
        if (!anyLane(hits[0] | hits[1] | hits[2] | hits[3])) return 0;
        return laneBits(hits[0]) | laneBits(hits[1]) << 16 | laneBits(hits[2]) << 32 |
               laneBits(hits[3]) << 48;
    };
    // Whether the links from `link` on are at `at`, a form at a time.
    const auto linksAt = [&](std::size_t at, std::size_t link, const auto& self) -> bool {
        if (link == filter.linkCount) return true;
        for (const Form& form : filter.links[link]) {
            if (at + form.length <= size && std::memcmp(data + at, form.bytes, form.length) == 0 &&
                self(at + form.length, link + 1, self)) {
                return true;
            }
        }
        return false;
    };
    const bool third = filter.linkCount > 2;
    std::size_t row = begin;
    std::size_t at = begin == 0 ? 0 : ends[begin - 1];
    while (at < stop) {
        const std::size_t base = at;
        std::uint64_t hits;
        if (at + kBlock + filter.reach <= size) {
            hits = test64(data + at);
            at += kBlock;
        } else {
            // Near the end of the bytes, a place at a time.
            hits = linksAt(at, 0, linksAt) ? 1 : 0;
            at += 1;
        }
        while (hits != 0) {
            const std::size_t place = base + static_cast<std::size_t>(std::countr_zero(hits));
            hits &= hits - 1;
            if (place >= stop) return end;
            if (third && !linksAt(place, 0, linksAt)) continue;
            if (ends[row] <= place) row = rowHolding(ends, row, end, place);
            // Most places are not the key: the name is read from there first.
            // (Read past its end, a character could join the next name's first.)
            const std::string_view rest(data + place, ends[row] - place);
            if (!mayBegin(rest) || !startsWith(rest, key)) continue;
            const std::size_t start = row == 0 ? 0 : ends[row - 1];
            if (holdsInside({data + start, ends[row] - start}, key)) return row;
            // This name does not hold it (a place inside a character, the name
            // starts with it, or the key runs past its end): on after it.
            at = ends[row];
            hits = 0;
        }
    }
    return end;
}

}  // namespace text
