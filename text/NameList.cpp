#include "text/NameList.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

namespace text {

NameList::~NameList() { std::free(m_data); }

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
    NameList gone(std::move(other));
    swap(gone);
    return *this;
}

void NameList::swap(NameList& other) noexcept {
    std::swap(m_data, other.m_data);
    std::swap(m_size, other.m_size);
    std::swap(m_capacity, other.m_capacity);
    m_ends.swap(other.m_ends);
}

void NameList::reserveBytes(std::size_t more) {
    if (m_capacity - m_size >= more) return;
    // Doubling keeps appends amortised constant; a large block grows by
    // realloc, which the C library does by remapping pages, not copying them.
    const std::size_t capacity = std::max({m_capacity * 2, m_size + more, std::size_t{4096}});
    void* grown = std::realloc(m_data, capacity);
    if (!grown) throw std::bad_alloc();
    m_data = static_cast<char*>(grown);
    m_capacity = capacity;
}

void NameList::push_back(std::string_view name) {
    reserveBytes(name.size());
    if (!name.empty()) std::memcpy(m_data + m_size, name.data(), name.size());
    m_size += name.size();
    m_ends.push_back(m_size);
}

void NameList::append(const NameList& other) {
    if (other.empty()) return;
    reserveBytes(other.m_size);
    std::memcpy(m_data + m_size, other.m_data, other.m_size);
    m_ends.reserve(m_ends.size() + other.m_ends.size());
    for (std::size_t end : other.m_ends) m_ends.push_back(m_size + end);
    m_size += other.m_size;
}

void NameList::shrinkToFit() {
    if (m_size == m_capacity || m_size == 0) return;
    if (void* smaller = std::realloc(m_data, m_size)) {
        m_data = static_cast<char*>(smaller);
        m_capacity = m_size;
    }
}

void NameList::clear() {
    m_size = 0;
    m_ends.clear();
}

char* NameList::beginName(std::size_t room) {
    reserveBytes(room);
    return m_data + m_size;
}

void NameList::endName(const char* end) {
    m_size = static_cast<std::size_t>(end - m_data);
    m_ends.push_back(m_size);
}

}  // namespace text
