#include <gtest/gtest.h>
#include <sched.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <utility>

#include "platform/Threads.h"

namespace {

// Where a BesideThread made by a thread on processor `first`, of those in
// `cpus`, runs its work, and what it may use there.
struct Observed {
    int ranOn = -1;
    cpu_set_t mayUse{};
};
Observed startBesideFrom(const cpu_set_t& cpus, int first) {
    Observed seen;
    // The maker, on a thread of its own: the test thread's processors stay.
    std::thread([&] {
        cpu_set_t only;
        CPU_ZERO(&only);
        CPU_SET(first, &only);
        // First on `first` alone, so that it runs there; then the set, where
        // it stays while it runs.
        ASSERT_EQ(::sched_setaffinity(0, sizeof only, &only), 0);
        ASSERT_EQ(::sched_getcpu(), first);
        ASSERT_EQ(::sched_setaffinity(0, sizeof cpus, &cpus), 0);
        // The maker waits at once, as the window's thread would not: queued
        // behind it, the work would run on its processor as soon as it waits.
        platform::BesideThread([&seen] {
            seen.ranOn = ::sched_getcpu();
            ::sched_getaffinity(0, sizeof seen.mayUse, &seen.mayUse);
        }).join();
    }).join();
    return seen;
}

// Two processors this process may use, or none.
std::pair<int, int> twoProcessors() {
    cpu_set_t allowed;
    if (::sched_getaffinity(0, sizeof allowed, &allowed) != 0) return {-1, -1};
    int found[2] = {-1, -1};
    for (int cpu = 0, n = 0; cpu < CPU_SETSIZE && n < 2; ++cpu) {
        if (CPU_ISSET(cpu, &allowed)) found[n++] = cpu;
    }
    return {found[0], found[1]};
}

TEST(BesideThread, RunsTheWorkAndIsJoinedWhenDestroyedOrReplaced) {
    std::atomic<int> done{0};
    const auto slowWork = [&done] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        done.fetch_add(1);
    };
    {
        platform::BesideThread thread(slowWork);
        EXPECT_TRUE(thread.joinable());
    }
    EXPECT_EQ(done.load(), 1);

    platform::BesideThread first(slowWork);
    platform::BesideThread moved(std::move(first));
    EXPECT_FALSE(first.joinable());
    EXPECT_TRUE(moved.joinable());
    std::atomic<bool> go{false};
    moved = platform::BesideThread([&] {
        go.wait(false);
        done.fetch_add(1);
    });  // waits for the one it held
    EXPECT_EQ(done.load(), 2);
    go.store(true);
    go.notify_one();
    moved.join();
    EXPECT_EQ(done.load(), 3);
    EXPECT_FALSE(moved.joinable());
    moved.join();  // nothing left to wait for
}

TEST(BesideThread, StartsOnAnotherProcessorAndMayThenUseAll) {
    const auto [a, b] = twoProcessors();
    if (b < 0) GTEST_SKIP() << "one processor only";
    cpu_set_t both;
    CPU_ZERO(&both);
    CPU_SET(a, &both);
    CPU_SET(b, &both);
    const Observed seen = startBesideFrom(both, a);
    EXPECT_EQ(seen.ranOn, b);
    EXPECT_TRUE(CPU_EQUAL(&seen.mayUse, &both));
}

TEST(BesideThread, StartsAsAnyThreadWithOneProcessor) {
    const int a = twoProcessors().first;
    if (a < 0) GTEST_SKIP() << "no processor set to be had";
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(a, &one);
    const Observed seen = startBesideFrom(one, a);
    EXPECT_EQ(seen.ranOn, a);
    EXPECT_TRUE(CPU_EQUAL(&seen.mayUse, &one));
}

}  // namespace
