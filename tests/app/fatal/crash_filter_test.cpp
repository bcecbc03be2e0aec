/*
 * Crashes child processes on purpose and checks what the crash filter leaves behind. The parent
 * points XDG_STATE_HOME or HOME at a temporary folder, then EXPECT_EXIT runs a crashing helper in
 * a child that inherits this environment. The child installs the filter first and then dies, by a
 * raised signal or by using up its stack. Its stderr is matched by the death test, while the log
 * it wrote outlives it and is counted or read by the parent.
 */
#include "app/fatal/crash_filter.h"
#include "platform/os/thread.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

// A fresh folder under the system's temporary folder, removed with its contents.
class TempFolder {
public:
    TempFolder() {
        // mkdtemp writes the chosen name over the X's, so this must be a writable array.
        char pattern[] = "/tmp/vemra-crash-XXXXXX";
        const char* made = mkdtemp(pattern);
        // On failure the path stays empty, and the destructor then removes nothing.
        m_path = made ? made : "";
    }
    ~TempFolder() {
        if (!m_path.empty()) std::system(("rm -rf '" + m_path + "'").c_str());
    }
    const std::string& Path() const { return m_path; }

private:
    std::string m_path;
};

// Returns bare file names without the folder. A folder that cannot be opened gives an empty list,
// so the callers' size checks fail instead.
std::vector<std::string> CrashLogsIn(const std::string& folder) {
    std::vector<std::string> logs;
    if (DIR* dir = opendir(folder.c_str())) {
        while (dirent* entry = readdir(dir))
            if (std::string(entry->d_name).rfind("crash-", 0) == 0) logs.push_back(entry->d_name);
        closedir(dir);
    }
    return logs;
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// An empty value removes the variable, which lets the case table below write "not set" as "".
void SetOrUnset(const char* name, const std::string& value) {
    if (value.empty())
        unsetenv(name);
    else
        setenv(name, value.c_str(), 1);
}

[[noreturn]] void CrashWith(int signal) {
    InstallCrashFilter();
    raise(signal);
    // Should raise return, exit code 0 fails the KilledBySignal check.
    std::_Exit(0);  // not reached
}

#if !defined(VEMRA_SANITIZE)
// Recurses until the stack runs out: the report must run on the alternate stack.
int Recurse(volatile int* depth) {
    // Volatile keeps the array in the frame: at 4 KiB a call, an 8 MiB stack lasts about 2000
    // calls.
    volatile char frame[4096];
    frame[0] = static_cast<char>(*depth);
    *depth = *depth + 1;
    if (*depth < 0) return frame[0];  // never: keeps the recursion from being seen as endless
    // The addition after the call keeps this from being a tail call, which could become a loop
    // that uses no new stack.
    return Recurse(depth) + frame[0];
}

void Overflow(void*) {
    volatile int depth = 0;
    Recurse(&depth);
}

[[noreturn]] void OverflowTheStack(bool onWorker) {
    InstallCrashFilter();
    if (onWorker) {
        // Threads started through qel::Thread get an alternate stack of their own.
        qel::Thread worker;
        worker.Start("overflow", &Overflow, nullptr);
        worker.Join();
    } else {
        Overflow(nullptr);
    }
    std::_Exit(0);
}
#endif

class CrashFilterSignal : public ::testing::TestWithParam<int> {};

TEST_P(CrashFilterSignal, CrashFilter_WritesABuildTaggedCrashLogAndDiesOfTheSignal) {
    const int signal = GetParam();
    if (!qel::IsCrashSignalHandled(signal)) GTEST_SKIP() << "left to the sanitizer in this build";
    TempFolder state;
    ASSERT_FALSE(state.Path().empty());
    setenv("XDG_STATE_HOME", state.Path().c_str(), 1);
    const std::string folder = state.Path() + "/vemra";
    // The last argument is a regular expression searched for in the child's stderr, hence the
    // escaped dots.
    EXPECT_EXIT(CrashWith(signal), ::testing::KilledBySignal(signal),
                std::string("crashed with ") + qel::CrashSignalName(signal) + ".*Build 1\\.0\\.0\\.0; crash log written to " +
                    folder + "/crash-");

    const auto logs = CrashLogsIn(folder);
    ASSERT_EQ(logs.size(), 1u);
    // regex_match must cover the whole name: crash-12345678-123456-42.log passes, the same name
    // with a further suffix does not.
    EXPECT_TRUE(std::regex_match(logs[0], std::regex(R"(crash-\d{8}-\d{6}-\d+\.log)"))) << logs[0];
    const std::string log = ReadFile(folder + "/" + logs[0]);
    EXPECT_NE(log.find("Build 1.0.0.0\n"), std::string::npos) << log;
    EXPECT_NE(log.find("Signal: " + std::to_string(signal) + " (" + qel::CrashSignalName(signal) + ")"),
              std::string::npos)
        << log;
    const size_t trace = log.find("Backtrace:\n");
    ASSERT_NE(trace, std::string::npos) << log;
    // The heading is 11 characters long, so at least two more must follow it; a lone newline
    // fails.
    EXPECT_GT(log.size(), trace + 12) << "the backtrace has frames";
}

INSTANTIATE_TEST_SUITE_P(CrashSignals, CrashFilterSignal, ::testing::Values(SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT),
                         [](const ::testing::TestParamInfo<int>& info) {
                             // The result becomes part of the test's name, so it must be unique
                             // and hold only letters, digits and underscores.
                             return std::string(qel::CrashSignalName(info.param));
                         });

TEST(CrashFilter, CrashFilter_ReportsAStackOverflowFromItsAlternateStack) {
#if defined(VEMRA_SANITIZE)
    GTEST_SKIP() << "the sanitizer reports stack overflows itself";
#else
    for (const bool onWorker : {false, true}) {
        SCOPED_TRACE(onWorker ? "worker thread" : "main thread");
        // A new folder for each pass keeps the count below at one log.
        TempFolder state;
        setenv("XDG_STATE_HOME", state.Path().c_str(), 1);
        EXPECT_EXIT(OverflowTheStack(onWorker), ::testing::KilledBySignal(SIGSEGV), "crash log written to ");
        EXPECT_EQ(CrashLogsIn(state.Path() + "/vemra").size(), 1u);
    }
#endif
}

TEST(CrashFilter, CrashLogFolder_FollowsXdgStateHomeElseHome) {
    TempFolder root;
    const std::string xdg = root.Path() + "/state";
    const std::string home = root.Path() + "/home";
    struct Case {
        std::string xdgStateHome;
        std::string home;
        std::string expected;
    };
    // The third row uses home + "2" because the second row already leaves a log under home, which
    // would make its count 2.
    const Case cases[] = {
        {xdg, home, xdg + "/vemra"},
        {"", home, home + "/.local/state/vemra"},
        {"relative/state", home + "2", home + "2/.local/state/vemra"},  // only absolute paths count
        {"", "", ""},
    };
    const char* savedXdg = std::getenv("XDG_STATE_HOME");
    // Copied at once, since the setenv and unsetenv calls in the loop may invalidate getenv's
    // pointer.
    const std::string keptXdg = savedXdg ? savedXdg : "";
    const char* savedHome = std::getenv("HOME");
    const std::string keptHome = savedHome ? savedHome : "";
    for (const Case& c : cases) {
        SCOPED_TRACE("XDG_STATE_HOME=" + c.xdgStateHome + " HOME=" + c.home);
        SetOrUnset("XDG_STATE_HOME", c.xdgStateHome);
        SetOrUnset("HOME", c.home);
        EXPECT_EXIT(CrashWith(SIGABRT), ::testing::KilledBySignal(SIGABRT),
                    c.expected.empty() ? "no crash log could be written" : "crash log written to " + c.expected + "/");
        if (!c.expected.empty()) {
            EXPECT_EQ(CrashLogsIn(c.expected).size(), 1u);
        }
    }
    // Later tests in this process share the environment, so it is put back.
    SetOrUnset("XDG_STATE_HOME", keptXdg);
    SetOrUnset("HOME", keptHome);
}

}  // namespace
