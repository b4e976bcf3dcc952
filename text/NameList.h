#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace text {

// A list of names in one buffer, with the end of each: a catalogue of
// 1,000,000 games is two allocations rather than 1,000,000, and filling it
// again reuses them. An end takes four bytes; past 4 GiB of names a short
// table adds the high part.
class NameList {
public:
    NameList() = default;
    ~NameList();
    NameList(const NameList& other);
    NameList& operator=(const NameList& other);
    NameList(NameList&& other) noexcept;
    NameList& operator=(NameList&& other) noexcept;

    std::size_t size() const { return m_count; }
    bool empty() const { return m_count == 0; }
    std::string_view operator[](std::size_t i) const {
        const std::size_t begin = i == 0 ? 0 : endOf(i - 1);
        return {m_data + begin, endOf(i) - begin};
    }
    std::string_view back() const { return (*this)[size() - 1]; }
    // The names' bytes, one after another, and the table of their ends while
    // every end fits its 32 bits (below 4 GiB of names; nullptr past that):
    // name i is [i == 0 ? 0 : ends[i - 1], ends[i]) of data(). A scan over
    // many names reads them so, in order, without working out each name.
    const char* data() const { return m_data; }
    const std::uint32_t* narrowEnds() const { return m_highs.empty() ? m_ends : nullptr; }
    // The bytes of all the names together.
    std::size_t bytes() const { return m_size; }
    // The heap the list holds: the names' buffer and the ends.
    std::size_t heapBytes() const {
        return m_capacity + m_endsCapacity * sizeof(std::uint32_t) +
               m_highs.capacity() * sizeof(High);
    }

    void push_back(std::string_view name) {
        if (m_capacity - m_size < name.size()) reserveBytes(name.size());
        if (!name.empty()) std::memcpy(m_data + m_size, name.data(), name.size());
        m_size += name.size();
        pushEnd(m_size);
    }
    // As push_back, for a name in a buffer that stays readable for
    // kPadding bytes from the name's start: a short name is then copied as
    // one block of that size, without a call.
    static constexpr std::size_t kPadding = 64;
    void pushPadded(std::string_view name) {
        if (name.size() <= kPadding && m_capacity - m_size >= kPadding) {
            std::memcpy(m_data + m_size, name.data(), kPadding);
            m_size += name.size();
            pushEnd(m_size);
            return;
        }
        push_back(name);
    }
    void append(const NameList& other);
    // Room for `bytes` of names and `names` ends, taken at once, so that a
    // list filled up to it never copies while it grows; memory the names do
    // not reach stays untouched and is given back by shrinkToFit(). A hint:
    // when the room cannot be had, the list grows as it fills.
    void reserve(std::size_t bytes, std::size_t names);
    // The room of the two blocks a fill writes, in bytes: the names'
    // (data(), filled up to bytes()) and the ends' (filled up to
    // size() * sizeof(std::uint32_t)); for a caller that prepares their
    // pages as they fill.
    std::size_t capacity() const { return m_capacity; }
    const void* endsBlock() const { return m_ends; }
    std::size_t endsCapacity() const { return m_endsCapacity * sizeof(std::uint32_t); }
    // Removes every name; the buffers stay for the next fill.
    void clear();
    void swap(NameList& other) noexcept;
    // Gives back the buffers' unused ends (growth doubles them): in place, no copy.
    void shrinkToFit();

private:
    // From name `first` on, the ends' high 32 bits are `high`.
    struct High {
        std::size_t first;
        std::size_t high;
    };

    std::size_t endOf(std::size_t i) const {
        const std::size_t low = m_ends[i];
        return m_highs.empty() ? low : low | highOf(i);
    }
    std::size_t highOf(std::size_t i) const;
    void reserveBytes(std::size_t more);
    void growEnds();
    void pushEnd(std::size_t end) {
        if (m_count == m_endsCapacity) growEnds();
        const std::size_t high = end & ~std::size_t{0xFFFFFFFFu};
        if (high != 0 || !m_highs.empty()) [[unlikely]] {
            pushHigh(high);
        }
        m_ends[m_count++] = static_cast<std::uint32_t>(end);
    }
    void pushHigh(std::size_t high);

    char* m_data = nullptr;  // malloc'd, so that growth can be a realloc
    std::size_t m_size = 0;
    std::size_t m_capacity = 0;
    std::uint32_t* m_ends = nullptr;  // malloc'd too: a large list grows without a copy
    std::size_t m_count = 0;
    std::size_t m_endsCapacity = 0;
    std::vector<High> m_highs;  // empty below 4 GiB of names
};

}  // namespace text
