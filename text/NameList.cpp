/*
 * Packs names end to end in one malloc'd block and keeps the low 32 bits of each name's end in a
 * second, so that two neighbouring ends give a name. An append copies the bytes, then records the
 * end; a block found too small at least doubles. Once an end reaches 4 GiB, m_highs marks the
 * names where the high part changes.
 */
#include "text/NameList.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <new>
#include <utility>

namespace text {
namespace {

// realloc that throws, as new does.
template <typename T>
T* grow(T* block, std::size_t count) {
    void* grown = std::realloc(block, count * sizeof(T));
    if (!grown) throw std::bad_alloc();
    return static_cast<T*>(grown);
}

}  // namespace

NameList::~NameList() {
    std::free(m_data);
    std::free(m_ends);
}

NameList::NameList(const NameList& other) { append(other); }

NameList& NameList::operator=(const NameList& other) {
    if (this != &other) {
        clear();
        append(other);
    }
    return *this;
}

NameList::NameList(NameList&& other) noexcept { swap(other); }

NameList& NameList::operator=(NameList&& other) noexcept {
    // Emptying other first lets a self-move keep its names: they go to gone and come straight
    // back. Otherwise gone frees the old buffers on return.
    NameList gone(std::move(other));
    swap(gone);
    return *this;
}

void NameList::swap(NameList& other) noexcept {
    std::swap(m_data, other.m_data);
    std::swap(m_size, other.m_size);
    std::swap(m_capacity, other.m_capacity);
    std::swap(m_ends, other.m_ends);
    std::swap(m_count, other.m_count);
    std::swap(m_endsCapacity, other.m_endsCapacity);
    m_highs.swap(other.m_highs);
}

std::size_t NameList::highOf(std::size_t i) const {
    // The entry in force is the last whose first is at most i: with entries at 10 and 20, name 15
    // uses the one at 10, and name 9 has high part 0.
    const auto after = std::upper_bound(m_highs.begin(), m_highs.end(), i,
                                        [](std::size_t at, const High& h) { return at < h.first; });
    return after == m_highs.begin() ? 0 : std::prev(after)->high;
}

void NameList::reserveBytes(std::size_t more) {
    if (m_capacity - m_size >= more) return;
    // Doubling keeps appends amortised constant; a large block grows by
    // realloc, which the C library does by remapping pages, not copying them.
    const std::size_t capacity = std::max({m_capacity * 2, m_size + more, std::size_t{4096}});
    m_data = grow(m_data, capacity);
    m_capacity = capacity;
}

void NameList::growEnds() {
    const std::size_t capacity = std::max(m_endsCapacity * 2, std::size_t{1024});
    m_ends = grow(m_ends, capacity);
    m_endsCapacity = capacity;
}

void NameList::pushHigh(std::size_t high) {
    // pushEnd calls this before raising m_count, so first is the name about to be stored.
    if (high != (m_highs.empty() ? 0 : m_highs.back().high)) m_highs.push_back({m_count, high});
}

void NameList::reserve(std::size_t bytes, std::size_t names) {
    if (bytes > m_capacity) {
        if (void* room = std::realloc(m_data, bytes)) {
            m_data = static_cast<char*>(room);
            m_capacity = bytes;
        }
    }
    if (names > m_endsCapacity && names <= SIZE_MAX / sizeof(std::uint32_t)) {
        if (void* room = std::realloc(m_ends, names * sizeof(std::uint32_t))) {
            m_ends = static_cast<std::uint32_t*>(room);
            m_endsCapacity = names;
        }
    }
}

void NameList::append(const NameList& other) {
    if (other.empty()) return;
    reserveBytes(other.m_size);
    std::memcpy(m_data + m_size, other.m_data, other.m_size);
    const std::size_t base = m_size;
    m_size += other.m_size;
    // other's ends count from its own start: 3 and 5 appended at 10 become 13 and 15. pushEnd
    // works out the high parts afresh.
    for (std::size_t i = 0; i < other.m_count; ++i) pushEnd(base + other.endOf(i));
}

void NameList::shrinkToFit() {
    // Size zero is skipped because realloc to zero bytes may free the block and return null,
    // leaving m_data dangling.
    if (m_size != m_capacity && m_size != 0) {
        if (void* smaller = std::realloc(m_data, m_size)) {
            m_data = static_cast<char*>(smaller);
            m_capacity = m_size;
        }
    }
    if (m_count != m_endsCapacity && m_count != 0) {
        if (void* smaller = std::realloc(m_ends, m_count * sizeof(std::uint32_t))) {
            m_ends = static_cast<std::uint32_t*>(smaller);
            m_endsCapacity = m_count;
        }
    }
    m_highs.shrink_to_fit();
}

void NameList::clear() {
    m_size = 0;
    m_count = 0;
    m_highs.clear();
}

}  // namespace text
