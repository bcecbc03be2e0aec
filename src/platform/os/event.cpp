/*
 * Builds events from a flag, a mutex and a condition variable: Set raises the flag and wakes
 * waiters, and an auto-reset wait lowers it again under the same lock, so one Set releases one
 * waiter.
 */
#include "platform/os/event.h"

#include <chrono>

namespace qel {

Event::Event(bool manualReset, bool initiallySignalled) : m_manualReset(manualReset), m_signalled(initiallySignalled) {}

void Event::Set() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_signalled = true;
    }
    if (m_manualReset)
        m_cond.notify_all();
    else
        m_cond.notify_one();
}

void Event::Reset() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_signalled = false;
}

void Event::Wait() {
    std::unique_lock<std::mutex> lock(m_mutex);
    // The predicate covers spurious wake-ups and a Set that came before the wait.
    m_cond.wait(lock, [this] { return m_signalled; });
    if (!m_manualReset) m_signalled = false;
}

bool Event::WaitFor(uint32_t milliseconds) {
    std::unique_lock<std::mutex> lock(m_mutex);
    if (!m_cond.wait_for(lock, std::chrono::milliseconds(milliseconds), [this] { return m_signalled; })) return false;
    if (!m_manualReset) m_signalled = false;
    return true;
}

bool Event::IsSignalled() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_signalled;
}

}  // namespace qel
