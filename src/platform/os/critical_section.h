// Critical section: a recursive lock, as the engine's job ring, buffer pools and
// render targets expect (the owning thread may enter again; it must leave as many
// times as it entered).
#pragma once
#include <mutex>

namespace qel {

class CriticalSection {
public:
    CriticalSection() = default;
    CriticalSection(const CriticalSection&) = delete;
    CriticalSection& operator=(const CriticalSection&) = delete;

    void Enter() { m_mutex.lock(); }
    bool TryEnter() { return m_mutex.try_lock(); }
    // Only the owning thread may leave.
    void Leave() { m_mutex.unlock(); }

private:
    std::recursive_mutex m_mutex;
};

// Enters on construction, leaves on destruction.
class ScopedCriticalSection {
public:
    explicit ScopedCriticalSection(CriticalSection& section) : m_section(section) { m_section.Enter(); }
    ~ScopedCriticalSection() { m_section.Leave(); }
    ScopedCriticalSection(const ScopedCriticalSection&) = delete;
    ScopedCriticalSection& operator=(const ScopedCriticalSection&) = delete;

private:
    CriticalSection& m_section;
};

}  // namespace qel
