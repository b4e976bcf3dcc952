#pragma once

#include <pthread.h>

#include <functional>

namespace platform {

// A thread for work that is to run beside its maker's, at once: placed at its
// start on another of the processors this process may use, where it has more
// than one. Linux queues a new thread on its maker's processor, behind the
// maker, until the maker gives the processor up or the balancer moves one of
// them: a reading started beside the toolkit's start then took the toolkit's
// own time, milliseconds of it, instead of running beside it. Once it runs,
// the thread may use every processor again. Where no other processor can be
// chosen, it starts as any thread does. Joined when it is destroyed.
class BesideThread {
public:
    BesideThread() = default;
    explicit BesideThread(std::function<void()> work);
    ~BesideThread() { join(); }
    BesideThread(BesideThread&& other) noexcept : m_id(other.m_id), m_running(other.m_running) {
        other.m_running = false;
    }
    BesideThread& operator=(BesideThread&& other) noexcept;
    BesideThread(const BesideThread&) = delete;
    BesideThread& operator=(const BesideThread&) = delete;

    bool joinable() const { return m_running; }
    // Waits for the work to end; nothing when it was joined already.
    void join();

private:
    pthread_t m_id{};
    bool m_running = false;
};

}  // namespace platform
