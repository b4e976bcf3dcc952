#include "platform/Memory.h"

#include <sys/mman.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>

namespace platform {
namespace {

constexpr std::uintptr_t kPage = 4096;

// Faults in the whole pages of [from, to) of `block` as a write would, without
// writing; false where the system will not.
bool makePages(const PagesAhead::Block& block, std::size_t from, std::size_t to) {
#if defined(MADV_POPULATE_WRITE)
    const auto base = reinterpret_cast<std::uintptr_t>(block.data);
    const std::uintptr_t first = (base + from + kPage - 1) & ~(kPage - 1);
    const std::uintptr_t last = (base + to) & ~(kPage - 1);
    if (last <= first) return true;
    int result;
    do {
        result = ::madvise(reinterpret_cast<void*>(first), last - first, MADV_POPULATE_WRITE);
    } while (result != 0 && errno == EINTR);
    return result == 0;
#else
    (void)block, (void)from, (void)to;
    return false;
#endif
}

}  // namespace

PagesAhead::PagesAhead(Block first, Block second) : m_blocks{first, second} {
    m_written[0].store(first.written, std::memory_order_relaxed);
    m_written[1].store(second.written, std::memory_order_relaxed);
    if (first.bytes >= kLeast || second.bytes >= kLeast) m_thread = std::thread([this] { run(); });
}

PagesAhead::~PagesAhead() {
    if (!m_thread.joinable()) return;
    m_stop.store(true, std::memory_order_relaxed);
    m_changes.fetch_add(1);
    m_changes.notify_one();
    m_thread.join();
}

void PagesAhead::written(std::size_t first, std::size_t second) {
    if (!m_thread.joinable()) return;
    m_written[0].store(first, std::memory_order_relaxed);
    m_written[1].store(second, std::memory_order_relaxed);
    m_changes.fetch_add(1, std::memory_order_release);
    m_changes.notify_one();
}

void PagesAhead::run() {
    // 256 KiB a call: the address space stays locked only for 64 pages at a
    // time, so that the writer's own calls (and the end, which waits for the
    // call under way) never wait long; 2 MiB calls made the slowest of nine
    // refreshes of a million half as slow again as their median.
    constexpr std::size_t kStep = std::size_t{256} << 10;
    std::array<std::size_t, 2> made{};
    while (!m_stop.load(std::memory_order_relaxed)) {
        const unsigned seen = m_changes.load(std::memory_order_acquire);
        bool more = false;
        for (std::size_t i = 0; i < m_blocks.size(); ++i) {
            const Block& b = m_blocks[i];
            const std::size_t written = m_written[i].load(std::memory_order_relaxed);
            // Behind the writer: those pages are made already.
            made[i] = std::max(made[i], written);
            if (made[i] >= b.bytes || made[i] >= written + kAhead) continue;
            const std::size_t to = std::min({b.bytes, made[i] + kStep, written + kAhead});
            if (!makePages(b, made[i], to)) return;
            made[i] = to;
            more = true;
        }
        if (!more) m_changes.wait(seen);
    }
}

}  // namespace platform
