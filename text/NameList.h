#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

namespace text {

// A list of UTF-8 names in one buffer, with the end of each: a catalogue of
// 100,000 games is two allocations rather than 100,000, and filling it again
// reuses them.
class NameList {
public:
    NameList() = default;
    ~NameList();
    NameList(const NameList& other);
    NameList& operator=(const NameList& other);
    NameList(NameList&& other) noexcept;
    NameList& operator=(NameList&& other) noexcept;

    std::size_t size() const { return m_ends.size(); }
    bool empty() const { return m_ends.empty(); }
    std::string_view operator[](std::size_t i) const {
        const std::size_t begin = i == 0 ? 0 : m_ends[i - 1];
        return {m_data + begin, m_ends[i] - begin};
    }
    std::string_view back() const { return (*this)[size() - 1]; }
    // The bytes of all the names together.
    std::size_t bytes() const { return m_size; }

    void push_back(std::string_view name);
    void append(const NameList& other);
    // Removes every name; the buffers stay for the next fill.
    void clear();
    void swap(NameList& other) noexcept;
    // Gives back the buffer's unused end (growth doubles it): in place, no copy.
    void shrinkToFit();

    // A name written in place, for decoders that know only a bound of their
    // output: beginName gives room for `room` bytes, endName takes where the
    // writing stopped (at most `room` bytes on) and ends the name there.
    char* beginName(std::size_t room);
    void endName(const char* end);

private:
    void reserveBytes(std::size_t more);

    char* m_data = nullptr;  // malloc'd, so that growth can be a realloc
    std::size_t m_size = 0;
    std::size_t m_capacity = 0;
    std::vector<std::size_t> m_ends;
};

}  // namespace text
