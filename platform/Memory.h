#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <thread>

namespace platform {

// Makes the pages of blocks being filled ready for writing, on a thread of
// its own a few MiB ahead of the writer: the system's work of giving fresh
// pages, on a virtual machine most of the cost of filling fresh memory, then
// runs beside the filling instead of inside it. Ordinary pages, made in the
// order they are written, cost the same whatever the machine did before,
// where huge pages do not. A block reserved larger than it is filled stays
// untouched past a few MiB beyond what is written. Where the system cannot
// make pages ahead (before Linux 5.14), or a block moved, the writer makes
// them as it writes. Nothing is written into the blocks.
class PagesAhead {
public:
    struct Block {
        const void* data = nullptr;
        std::size_t bytes = 0;    // the room reserved
        std::size_t written = 0;  // what is written of it already
    };
    // The blocks are followed only when one has at least kLeast bytes:
    // smaller ones fill faster than a thread starts.
    static constexpr std::size_t kLeast = std::size_t{8} << 20;
    // How far ahead of what is written the pages are made.
    static constexpr std::size_t kAhead = std::size_t{4} << 20;

    PagesAhead(Block first, Block second);
    // Stops making pages and waits for the thread.
    ~PagesAhead();
    PagesAhead(const PagesAhead&) = delete;
    PagesAhead& operator=(const PagesAhead&) = delete;

    // The bytes written so far from each block's start.
    void written(std::size_t first, std::size_t second);

private:
    void run();

    std::array<Block, 2> m_blocks;
    std::array<std::atomic<std::size_t>, 2> m_written{};
    std::atomic<unsigned> m_changes{0};  // what the thread waits on
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

}  // namespace platform
