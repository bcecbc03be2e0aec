/*
 * Lets one process hold a named lock and lets a later one signal it. Acquire takes flock on a file
 * and keeps the descriptor open, since the lock lasts as long as that does. PublishWindow writes
 * "<pid> <0 or 1>" into the file, and RequestRaise in another process reads it and sends SIGUSR1.
 * The handler only sets a flag, which ConsumeRaiseRequest collects later.
 */
#include "platform/os/instance_lock.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qel {
namespace {

std::atomic<bool> g_raiseRequested{false};

void OnRaiseSignal(int) { g_raiseRequested.store(true, std::memory_order_relaxed); }

void InstallRaiseHandler() {
    struct sigaction sa;
    std::memset(&sa, 0, sizeof sa);
    sa.sa_handler = OnRaiseSignal;
    // System calls that can be restarted go on after the signal instead of failing with EINTR.
    sa.sa_flags = SA_RESTART;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGUSR1, &sa, nullptr);
}

// Lock names become file names: anything but letters, digits, '-' and '_' is refused.
bool ValidLockName(std::string_view name) {
    if (name.empty() || name.size() > 64) return false;
    for (char c : name) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                        c == '_';
        if (!ok) return false;
    }
    return true;
}

std::string LockPath(std::string_view name) {
    const std::string dir = InstanceLock::LockDirectory();
    if (dir.empty() || !ValidLockName(name)) return {};
    return dir + "/" + std::string(name) + ".lock";
}

}  // namespace

std::string InstanceLock::LockDirectory() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    struct stat st;
    if (runtime && runtime[0] == '/' && ::stat(runtime, &st) == 0 && S_ISDIR(st.st_mode)) return runtime;
    const std::string dir = "/tmp/vemra-" + std::to_string(::getuid());
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return {};
    // A folder someone else planted (or a link to one) must not hold our lock.
    if (::lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid()) return {};
    return dir;
}

InstanceLock::Result InstanceLock::Acquire(std::string_view name) {
    Release();
    const std::string path = LockPath(name);
    if (path.empty()) return Result::Failed;
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return Result::Failed;
    // Does not wait: EWOULDBLOCK means another open descriptor holds the lock, and other errors
    // count as failures.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const bool busy = errno == EWOULDBLOCK;
        ::close(fd);
        return busy ? Result::HeldByOther : Result::Failed;
    }
    m_fd = fd;
    // The handler must be in place before the process id is published, because the default action
    // of SIGUSR1 would end the process.
    InstallRaiseHandler();
    PublishWindow(false);
    return Result::Acquired;
}

void InstanceLock::Release() {
    if (m_fd < 0) return;
    // Clears the old process id while the lock is still held, so this cannot wipe what a new
    // holder writes.
    if (::ftruncate(m_fd, 0) != 0) {
        // Nothing to do: the next holder rewrites the file anyway.
    }
    ::flock(m_fd, LOCK_UN);
    ::close(m_fd);
    m_fd = -1;
}

void InstanceLock::PublishWindow(bool hasWindow) {
    if (m_fd < 0) return;
    char text[64];
    const int n = std::snprintf(text, sizeof text, "%ld %d\n", static_cast<long>(::getpid()), hasWindow ? 1 : 0);
    // Overwrite, then cut: a reader never sees an empty file.
    if (::pwrite(m_fd, text, static_cast<size_t>(n), 0) != n) return;
    if (::ftruncate(m_fd, n) != 0) return;
}

bool InstanceLock::RequestRaise(std::string_view name) {
    const std::string path = LockPath(name);
    if (path.empty()) return false;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return false;
    char text[64] = {};
    const ssize_t n = ::pread(fd, text, sizeof text - 1, 0);
    // Only a file whose lock is still held names a live holder.
    const bool held = ::flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(fd);
    if (n <= 0 || !held) return false;
    long pid = 0;
    int window = 0;
    if (std::sscanf(text, "%ld %d", &pid, &window) != 2) return false;
    // kill treats 0 and negative ids as process groups, so these are refused, as are process 1 and
    // the caller itself.
    if (pid <= 1 || pid == static_cast<long>(::getpid()) || window != 1) return false;
    return ::kill(static_cast<pid_t>(pid), SIGUSR1) == 0;
}

// Reads and clears in one step; several requests before a call count as one.
bool ConsumeRaiseRequest() { return g_raiseRequested.exchange(false, std::memory_order_relaxed); }

}  // namespace qel
