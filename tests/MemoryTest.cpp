#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstring>
#include <thread>
#include <vector>

#include "platform/Memory.h"

namespace {

constexpr std::size_t kPage = 4096;

// A fresh anonymous block, none of its pages made yet.
class FreshBlock {
public:
    explicit FreshBlock(std::size_t bytes) : m_bytes(bytes) {
        void* p =
            ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        m_data = p == MAP_FAILED ? nullptr : static_cast<unsigned char*>(p);
    }
    ~FreshBlock() {
        if (m_data) ::munmap(m_data, m_bytes);
    }
    unsigned char* data() const { return m_data; }
    std::size_t bytes() const { return m_bytes; }
    // Whether the page holding byte `at` is in memory.
    bool made(std::size_t at) const {
        unsigned char in = 0;
        return ::mincore(m_data + at / kPage * kPage, kPage, &in) == 0 && (in & 1) != 0;
    }

private:
    unsigned char* m_data = nullptr;
    std::size_t m_bytes;
};

bool systemMakesPagesAhead() {
#if defined(MADV_POPULATE_WRITE)
    FreshBlock probe(kPage);
    return probe.data() && ::madvise(probe.data(), kPage, MADV_POPULATE_WRITE) == 0;
#else
    return false;
#endif
}

// The block is written in steps as a reading fills names: what is written
// stays as written, pages are made ahead of the writer only for a block of
// kLeast or more, and never further ahead than kAhead and a step.
TEST(PagesAheadTest, MakesPagesAheadOfTheWriterAndWritesNothing) {
    using platform::PagesAhead;
    struct Case {
        const char* what;
        std::size_t bytes;
        bool ahead;  // pages made ahead of what is written
    };
    const Case cases[] = {
        {"a large block", 64 << 20, true},
        {"a block below the least followed", PagesAhead::kLeast - kPage, false},
    };
    const bool canMake = systemMakesPagesAhead();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FreshBlock block(c.bytes);
        ASSERT_NE(block.data(), nullptr);
        FreshBlock ends(1 << 20);
        ASSERT_NE(ends.data(), nullptr);
        const std::size_t written = 3 << 20;
        {
            PagesAhead pages({block.data(), block.bytes()}, {ends.data(), ends.bytes()});
            for (std::size_t at = 0; at < written; at += 64 << 10) {
                std::memset(block.data() + at, static_cast<int>(1 + at / (64 << 10) % 250),
                            64 << 10);
                pages.written(at + (64 << 10), 0);
            }
            const std::size_t next = written + 2 * kPage;
            if (c.ahead && canMake) {
                // The thread gets there in its own time.
                const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
                while (!block.made(next) && std::chrono::steady_clock::now() < until) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                }
                EXPECT_TRUE(block.made(next));
                // Time to go too far, were it to.
                std::this_thread::sleep_for(std::chrono::milliseconds(200));
            }
        }
        // Once it has stopped nothing more is made.
        const std::size_t next = written + 2 * kPage;
        if (!c.ahead) {
            EXPECT_FALSE(block.made(next));
        }
        const std::size_t far = written + PagesAhead::kAhead + (4 << 20);
        if (far < block.bytes()) {
            EXPECT_FALSE(block.made(far));
        }
        for (std::size_t at = 0; at < written; at += 64 << 10) {
            const auto want = static_cast<unsigned char>(1 + at / (64 << 10) % 250);
            ASSERT_EQ(block.data()[at], want) << at;
            ASSERT_EQ(block.data()[at + (64 << 10) - 1], want) << at;
        }
        // Made ahead, never written: still zero.
        for (std::size_t at = written; at < std::min(block.bytes(), written + PagesAhead::kAhead);
             at += kPage) {
            ASSERT_EQ(block.data()[at], 0) << at;
        }
    }
}

}  // namespace
