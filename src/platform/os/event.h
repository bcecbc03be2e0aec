// Events: a signalled/non-signalled flag that threads wait on. An auto-reset event
// releases one waiter per Set and returns to non-signalled; a manual-reset event
// releases every waiter and stays signalled until Reset.
#pragma once
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace qel {

class Event {
public:
    explicit Event(bool manualReset, bool initiallySignalled = false);
    Event(const Event&) = delete;
    Event& operator=(const Event&) = delete;

    void Set();
    void Reset();
    // Blocks until signalled; an auto-reset event is reset by the wait that sees it.
    void Wait();
    // As Wait, but gives up after the timeout; returns whether the event was seen.
    // A timeout of 0 polls.
    bool WaitFor(uint32_t milliseconds);
    // Reads the state without consuming it: for polling and diagnostics only.
    bool IsSignalled() const;
    bool IsManualReset() const { return m_manualReset; }

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_cond;
    const bool m_manualReset;
    bool m_signalled;
};

}  // namespace qel
