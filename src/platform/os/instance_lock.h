// One running game per user: a lock file held for the life of the process.
// The holder publishes its process id and whether its main window exists, so
// that a second start can ask it to bring that window to the front.
#pragma once
#include <string>
#include <string_view>

namespace qel {

class InstanceLock {
public:
    enum class Result { Acquired, HeldByOther, Failed };

    InstanceLock() = default;
    ~InstanceLock() { Release(); }
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

    // Takes the lock named `name` in LockDirectory(). Non-blocking. On success
    // the raise-request handler is installed (see ConsumeRaiseRequest).
    Result Acquire(std::string_view name);
    // Gives the lock up; the file stays, the next holder rewrites it.
    void Release();
    bool Held() const { return m_fd >= 0; }

    // The holder records whether its main window exists (read by RequestRaise).
    void PublishWindow(bool hasWindow);

    // Used by a second start: when the holder of `name` has published a
    // window, asks it to raise that window and returns true; false when no
    // holder window can be found.
    static bool RequestRaise(std::string_view name);

    // $XDG_RUNTIME_DIR when it names a folder; else a private folder
    // /tmp/vemra-<uid> (created 0700, refused when another user owns it).
    static std::string LockDirectory();

private:
    int m_fd = -1;
};

// Main thread: true once after another start asked for the window to be raised.
bool ConsumeRaiseRequest();

}  // namespace qel
