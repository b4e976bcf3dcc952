#include "platform/Threads.h"

#include <sched.h>

#include <memory>
#include <system_error>
#include <utility>

namespace platform {
namespace {

struct Start {
    std::function<void()> work;
    cpu_set_t allowed{};  // what the thread may use once it runs
    bool narrowed = false;
};

void* run(void* arg) {
    const std::unique_ptr<Start> start(static_cast<Start*>(arg));
    // It stays where it was placed for as long as the balancer agrees.
    if (start->narrowed) ::sched_setaffinity(0, sizeof start->allowed, &start->allowed);
    start->work();
    return nullptr;
}

// The new thread's processors: those allowed but the caller's own, when that
// leaves any.
bool narrow(pthread_attr_t& attr, Start& start) {
    const int here = ::sched_getcpu();
    if (here < 0 || here >= CPU_SETSIZE) return false;
    if (::sched_getaffinity(0, sizeof start.allowed, &start.allowed) != 0) return false;
    if (!CPU_ISSET(here, &start.allowed) || CPU_COUNT(&start.allowed) < 2) return false;
    cpu_set_t elsewhere = start.allowed;
    CPU_CLR(here, &elsewhere);
    return ::pthread_attr_setaffinity_np(&attr, sizeof elsewhere, &elsewhere) == 0;
}

}  // namespace

BesideThread::BesideThread(std::function<void()> work) {
    auto start = std::make_unique<Start>();
    start->work = std::move(work);
    pthread_attr_t attr;
    int error = ::pthread_attr_init(&attr);
    if (error == 0) {
        start->narrowed = narrow(attr, *start);
        error = ::pthread_create(&m_id, &attr, run, start.get());
        ::pthread_attr_destroy(&attr);
    }
    if (error != 0) {
        // The processors changed since they were read (a container's limits),
        // or the attributes could not be made: a thread as any other.
        start->narrowed = false;
        error = ::pthread_create(&m_id, nullptr, run, start.get());
    }
    if (error != 0) throw std::system_error(error, std::generic_category(), "pthread_create");
    start.release();  // the thread's own now
    m_running = true;
}

BesideThread& BesideThread::operator=(BesideThread&& other) noexcept {
    if (this != &other) {
        join();
        m_id = other.m_id;
        m_running = std::exchange(other.m_running, false);
    }
    return *this;
}

void BesideThread::join() {
    if (!m_running) return;
    ::pthread_join(m_id, nullptr);
    m_running = false;
}

}  // namespace platform
