/*
 * Turns a fatal signal into a log file and a line on stderr, then lets the process die of that
 * signal. InstallCrashHandler does the preparation ahead of time: it reads the environment, warms
 * up backtrace, maps a stack and registers the handler. When a signal arrives, CrashSignalHandler
 * claims s_crashOwner for its thread, fills a report and passes it to the callback, or to
 * WriteCrashLog when there is none. Paths and text are built in fixed buffers. An alternate stack
 * belongs to one thread, so each further thread needs PrepareThreadForCrashHandler after the
 * installation.
 */
#include "platform/os/crash_handler.h"

#include "platform/os/thread.h"

#include <execinfo.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace qel {
namespace {

constexpr int kCrashSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};
constexpr size_t kAltStackSize = 64 * 1024;
constexpr int kMaxFrames = 64;

std::atomic<CrashCallback> s_callback{nullptr};
std::atomic<bool> s_installed{false};
// Id of the thread that reports the crash, 0 while there is none. It is not set back, so the
// process makes one report at most through the handler.
std::atomic<int32_t> s_crashOwner{0};
char s_folder[PATH_MAX];
// Set only for a stack mapped here, so that the release does not unmap one that belongs to someone
// else.
thread_local void* t_altStack = nullptr;

bool HandledHere(int signal) {
#if defined(VEMRA_SANITIZE)
    if (signal == SIGSEGV || signal == SIGBUS || signal == SIGFPE) return false;
#endif
    for (int s : kCrashSignals)
        if (s == signal) return true;
    return false;
}

// Text assembled in a fixed buffer without the C library's formatting, which is
// not safe inside a signal handler.
class LineWriter {
public:
    explicit LineWriter(int fd) : m_fd(fd) {}
    ~LineWriter() { Flush(); }
    LineWriter& Str(const char* s) {
        for (; s && *s; ++s) Put(*s);
        return *this;
    }
    LineWriter& Dec(int64_t v) {
        char digits[24];
        int n = 0;
        const bool negative = v < 0;
        // Negating in unsigned arithmetic also works for the smallest int64_t, whose magnitude
        // does not fit the signed type.
        uint64_t u = negative ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
        // Digits come out lowest first and are written in reverse below; the body runs at least
        // once, so 0 prints as "0".
        do {
            digits[n++] = static_cast<char>('0' + u % 10);
            u /= 10;
        } while (u != 0);
        if (negative) Put('-');
        while (n > 0) Put(digits[--n]);
        return *this;
    }
    LineWriter& Dec2(int v) {
        Put(static_cast<char>('0' + (v / 10) % 10));
        Put(static_cast<char>('0' + v % 10));
        return *this;
    }
    LineWriter& Hex(uintptr_t v) {
        Str("0x");
        bool started = false;
        for (int shift = static_cast<int>(sizeof v * 8) - 4; shift >= 0; shift -= 4) {
            const unsigned nibble = (v >> shift) & 0xF;
            // Leading zeros are dropped, but the last digit is always kept, so a null address
            // prints as 0x0.
            if (nibble == 0 && !started && shift != 0) continue;
            started = true;
            Put("0123456789abcdef"[nibble]);
        }
        return *this;
    }
    void Flush() {
        size_t done = 0;
        while (done < m_used) {
            const ssize_t n = write(m_fd, m_buffer + done, m_used - done);
            // A write may be interrupted or take only part of the text; the loop goes on from
            // done. Any other failure drops the rest, and the buffer is emptied anyway so that Put
            // has room again.
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            done += static_cast<size_t>(n);
        }
        m_used = 0;
    }

private:
    void Put(char c) {
        if (m_used == sizeof m_buffer) Flush();
        m_buffer[m_used++] = c;
    }
    int m_fd;
    char m_buffer[512];
    size_t m_used = 0;
};

// Bounded string building into a caller's buffer.
bool Append(char* out, size_t size, size_t& used, const char* s) {
    for (; *s; ++s) {
        // One byte stays reserved for the terminator. On failure the copied part is left
        // unterminated, so a caller must discard the buffer, as the callers here do.
        if (used + 1 >= size) return false;
        out[used++] = *s;
    }
    out[used] = '\0';
    return true;
}

bool AppendNumber(char* out, size_t size, size_t& used, int64_t v, int width) {
    char digits[24];
    int n = 0;
    uint64_t u = v < 0 ? 0 : static_cast<uint64_t>(v);
    do {
        digits[n++] = static_cast<char>('0' + u % 10);
        // Pads with zeros up to width, so 7 with width 2 becomes "07"; a longer number is not cut.
        // The width must not exceed the 24 digits the buffer holds.
        u /= 10;
    } while (u != 0 || n < width);
    char text[25];
    int t = 0;
    while (n > 0) text[t++] = digits[--n];
    text[t] = '\0';
    return Append(out, size, used, text);
}

// Days since 1970-01-01 to a civil date (proleptic Gregorian).
void CivilFromDays(int64_t z, int64_t& y, int& m, int& d) {
    // Moves day 0 to 0000-03-01. With years starting in March the leap day comes last and does not
    // shift the months before it. Day 0 of 1970 becomes 719468: era 4, day 135080 of the era, year
    // 369 of the era, day 306 of that year, which ends as 1970-01-01.
    z += 719468;
    // An era is 400 years or 146097 days; the adjustment for negative z makes the division round
    // down.
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const int64_t doe = z - era * 146097;
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    y = yoe + era * 400;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    // Counts months from March as 0; the five months from March to July have 153 days, a pattern
    // that repeats from August.
    const int64_t mp = (5 * doy + 2) / 153;
    d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    // January and February close the March-based year, so they belong to the next calendar year.
    if (m <= 2) ++y;
}

// mkdir -p with mode 0700 for what it creates.
bool MakeFolders(const char* path) {
    char partial[PATH_MAX];
    const size_t length = std::strlen(path);
    if (length == 0 || length >= sizeof partial) return false;
    std::memcpy(partial, path, length + 1);
    // Starts at 1 so that the leading '/' is not cut to an empty path, and includes the terminator
    // so that the last folder is made too: "/a/b" creates "/a", then "/a/b".
    for (size_t i = 1; i <= length; ++i) {
        if (partial[i] != '/' && partial[i] != '\0') continue;
        const char saved = partial[i];
        partial[i] = '\0';
        // EEXIST also covers a plain file of that name; the stat at the end settles whether the
        // path is a folder.
        if (mkdir(partial, 0700) != 0 && errno != EEXIST) return false;
        partial[i] = saved;
    }
    struct stat st {};
    return stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

void ResolveFolder() {
    s_folder[0] = '\0';
    size_t used = 0;
    const char* state = std::getenv("XDG_STATE_HOME");
    // An absolute XDG_STATE_HOME decides the matter: if it is too long, the folder stays empty and
    // HOME is not tried. A relative value is passed over.
    if (state && state[0] == '/') {
        if (!Append(s_folder, sizeof s_folder, used, state) || !Append(s_folder, sizeof s_folder, used, "/vemra"))
            s_folder[0] = '\0';
        return;
    }
    const char* home = std::getenv("HOME");
    if (home && home[0] == '/') {
        if (!Append(s_folder, sizeof s_folder, used, home) ||
            !Append(s_folder, sizeof s_folder, used, "/.local/state/vemra"))
            s_folder[0] = '\0';
    }
}

void CrashSignalHandler(int signal, siginfo_t* info, void*) {
    const int32_t self = CurrentThreadId();
    int32_t expected = 0;
    // Only one thread can change 0 to its own id. On failure, expected receives the owner's id,
    // which tells another thread's crash from a second one on this thread.
    if (!s_crashOwner.compare_exchange_strong(expected, self)) {
        if (expected != self) ParkCurrentThreadForever();  // the first crashing thread ends the process
        // A second crash while reporting on this thread: give up on the report.
        struct sigaction fallback {};
        fallback.sa_handler = SIG_DFL;
        sigaction(signal, &fallback, nullptr);
        raise(signal);
        return;
    }
    CrashReport report;
    report.signal = signal;
    report.code = info ? info->si_code : 0;
    report.faultAddress = info ? info->si_addr : nullptr;
    report.threadId = self;
    if (CrashCallback callback = s_callback.load()) {
        callback(report);
    } else {
        WriteCrashLog(report, "");
    }
    // The default action ends the process: the re-raised signal stays pending
    // (it is blocked while this handler runs) and is delivered when it returns;
    // a hardware fault would also recur on the faulting instruction.
    struct sigaction defaults {};
    defaults.sa_handler = SIG_DFL;
    sigaction(signal, &defaults, nullptr);
    raise(signal);
}

}  // namespace

const char* CrashSignalName(int signal) {
    switch (signal) {
        case SIGSEGV: return "SIGSEGV";
        case SIGBUS: return "SIGBUS";
        case SIGILL: return "SIGILL";
        case SIGFPE: return "SIGFPE";
        case SIGABRT: return "SIGABRT";
        default: return "signal";
    }
}

const char* CrashLogFolder() { return s_folder; }

bool IsCrashSignalHandled(int signal) { return HandledHere(signal); }

void PrepareThreadForCrashHandler() {
    if (!s_installed.load(std::memory_order_acquire) || t_altStack != nullptr) return;
    stack_t current{};
    // With a null first argument sigaltstack only reports the present stack.
    if (sigaltstack(nullptr, &current) == 0 && !(current.ss_flags & SS_DISABLE)) return;  // someone else's (a sanitizer's)
    void* memory = mmap(nullptr, kAltStackSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    // Without the extra stack the thread can still be handled, but on its ordinary stack, which
    // does not help after a stack overflow.
    if (memory == MAP_FAILED) return;
    stack_t stack{};
    stack.ss_sp = memory;
    stack.ss_size = kAltStackSize;
    if (sigaltstack(&stack, nullptr) != 0) {
        munmap(memory, kAltStackSize);
        return;
    }
    t_altStack = memory;
}

void ReleaseThreadCrashHandlerStack() {
    if (t_altStack == nullptr) return;
    stack_t disable{};
    disable.ss_flags = SS_DISABLE;
    // The kernel must stop using the stack before it is unmapped, or a later signal would be
    // delivered into memory that is gone.
    sigaltstack(&disable, nullptr);
    munmap(t_altStack, kAltStackSize);
    t_altStack = nullptr;
}

bool InstallCrashHandler(CrashCallback callback) {
    ResolveFolder();
    s_callback.store(callback);
    // backtrace() loads its unwinder on first use, which allocates: do it now,
    // outside any signal handler.
    void* warm[2];
    backtrace(warm, 2);

    // Must come before the next call, which returns at once while this flag is false.
    s_installed.store(true, std::memory_order_release);
    PrepareThreadForCrashHandler();

    struct sigaction action {};
    action.sa_sigaction = &CrashSignalHandler;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    // Blocks the whole set while the handler runs, so a raised crash signal does not interrupt the
    // report.
    for (int s : kCrashSignals) sigaddset(&action.sa_mask, s);
    bool ok = true;
    for (int s : kCrashSignals) {
        if (!HandledHere(s)) continue;
        if (sigaction(s, &action, nullptr) != 0) ok = false;
    }
    return ok;
}

bool WriteCrashLog(const CrashReport& report, const char* comment) {
    char path[PATH_MAX];
    path[0] = '\0';
    int fd = -1;
    if (s_folder[0] != '\0' && MakeFolders(s_folder)) {
        timespec now{};
        clock_gettime(CLOCK_REALTIME, &now);
        const int64_t seconds = now.tv_sec;
        int64_t year = 0;
        int month = 0, day = 0;
        // Rounds down for times before 1970: -1 second gives day -1, and the line below gives
        // 86399, or 23:59:59.
        CivilFromDays(seconds >= 0 ? seconds / 86400 : (seconds - 86399) / 86400, year, month, day);
        const int64_t daySeconds = ((seconds % 86400) + 86400) % 86400;
        size_t used = 0;
        const bool named = Append(path, sizeof path, used, s_folder) && Append(path, sizeof path, used, "/crash-") &&
                           AppendNumber(path, sizeof path, used, year, 4) &&
                           AppendNumber(path, sizeof path, used, month, 2) &&
                           AppendNumber(path, sizeof path, used, day, 2) && Append(path, sizeof path, used, "-") &&
                           AppendNumber(path, sizeof path, used, daySeconds / 3600, 2) &&
                           AppendNumber(path, sizeof path, used, daySeconds / 60 % 60, 2) &&
                           AppendNumber(path, sizeof path, used, daySeconds % 60, 2) &&
                           Append(path, sizeof path, used, "-") && AppendNumber(path, sizeof path, used, getpid(), 1) &&
                           Append(path, sizeof path, used, ".log");
        // O_EXCL refuses an existing name, so an earlier log is not overwritten; a second log by
        // the same process within one second fails instead.
        if (named) fd = open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    }

    if (fd >= 0) {
        {
            // The inner scope ends the writer, whose destructor flushes, before
            // backtrace_symbols_fd writes to the same descriptor. Otherwise the frames would come
            // before the header.
            LineWriter log(fd);
            log.Str("vemra crash log\n");
            if (comment && comment[0]) log.Str(comment).Str("\n");
            log.Str("Signal: ").Dec(report.signal).Str(" (").Str(CrashSignalName(report.signal)).Str("), code ");
            log.Dec(report.code).Str(", address ").Hex(reinterpret_cast<uintptr_t>(report.faultAddress)).Str("\n");
            log.Str("Process: ").Dec(getpid()).Str(", thread ").Dec(report.threadId).Str("\n");
            log.Str("Backtrace:\n");
        }
        void* frames[kMaxFrames];
        const int count = backtrace(frames, kMaxFrames);
        backtrace_symbols_fd(frames, count, fd);
        close(fd);
    }

    LineWriter err(STDERR_FILENO);
    err.Str("vemra: crashed with ").Str(CrashSignalName(report.signal)).Str(" (signal ").Dec(report.signal).Str(")");
    if (comment && comment[0]) err.Str(", ").Str(comment);
    if (fd >= 0)
        err.Str("; crash log written to ").Str(path).Str("\n");
    else
        err.Str("; no crash log could be written\n");
    // The descriptor is closed by now; its number only records that the file was opened. The
    // stderr text goes out when err is destroyed.
    return fd >= 0;
}

}  // namespace qel
