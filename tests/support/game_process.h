// Runs a program of the build (the game, the data builder) as its own process
// with an environment of the test's choosing, its stderr kept in a file, and
// waits for it within a bound: a program that hangs is killed and reported
// as such, never waited for. For the end-to-end tests.
#pragma once
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace testing_game {

// Results of Wait that are not exit codes.
constexpr int kKilledBySignal = -1000;  // minus the signal
constexpr int kTimedOut = -3000;
constexpr int kNotStarted = -2000;

class ChildProcess {
public:
    // Starts `program` with `args` in `workDir`: the test's own environment,
    // changed by `env` (an empty value removes a variable); stdout goes to
    // /dev/null and stderr to `errorLog`.
    ChildProcess(const std::string& program, const std::vector<std::string>& args,
                 const std::map<std::string, std::string>& env, const std::filesystem::path& workDir,
                 std::filesystem::path errorLog)
        : m_errorLog(std::move(errorLog)) {
        std::map<std::string, std::string> all;
        for (char** e = environ; *e; ++e) {
            const std::string entry = *e;
            const size_t eq = entry.find('=');
            if (eq != std::string::npos) all[entry.substr(0, eq)] = entry.substr(eq + 1);
        }
        for (const auto& [k, v] : env) {
            if (v.empty())
                all.erase(k);
            else
                all[k] = v;
        }
        std::vector<std::string> envText;
        for (const auto& [k, v] : all) envText.push_back(k + "=" + v);
        std::vector<char*> envp;
        for (std::string& s : envText) envp.push_back(s.data());
        envp.push_back(nullptr);
        std::vector<std::string> argText = {program};
        argText.insert(argText.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (std::string& s : argText) argv.push_back(s.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, m_errorLog.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const std::string dir = workDir.string();
        posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
        if (posix_spawn(&m_pid, program.c_str(), &actions, nullptr, argv.data(), envp.data()) != 0) m_pid = -1;
        posix_spawn_file_actions_destroy(&actions);
    }
    ~ChildProcess() {
        if (m_pid > 0 && !m_ended) Wait(0);
    }
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // The exit code (-1 shows as 255), kKilledBySignal - signal, kTimedOut
    // when it had not ended within `seconds` (it is killed then) or
    // kNotStarted.
    int Wait(int seconds) {
        if (m_pid <= 0) return kNotStarted;
        if (m_ended) return m_code;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        int status = 0;
        bool timedOut = false;
        while (::waitpid(m_pid, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() >= deadline) {
                ::kill(m_pid, SIGKILL);
                ::waitpid(m_pid, &status, 0);
                timedOut = true;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        m_ended = true;
        m_code = timedOut ? kTimedOut : WIFEXITED(status) ? WEXITSTATUS(status) : kKilledBySignal - WTERMSIG(status);
        return m_code;
    }
    // Sends a signal while it runs.
    void Signal(int signal) {
        if (m_pid > 0 && !m_ended) ::kill(m_pid, signal);
    }
    // Waits (within `seconds`) until its stderr holds `text`; false when it
    // ended or the time ran out first.
    bool WaitForError(const std::string& text, int seconds) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (std::chrono::steady_clock::now() < deadline) {
            if (Errors().find(text) != std::string::npos) return true;
            int status = 0;
            if (m_ended || ::waitpid(m_pid, &status, WNOHANG) != 0) {
                if (!m_ended) {
                    m_ended = true;
                    m_code = WIFEXITED(status) ? WEXITSTATUS(status) : kKilledBySignal - WTERMSIG(status);
                }
                return Errors().find(text) != std::string::npos;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }
    std::string Errors() const {
        std::ifstream in(m_errorLog, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

private:
    std::filesystem::path m_errorLog;
    pid_t m_pid = -1;
    bool m_ended = false;
    int m_code = kNotStarted;
};

}  // namespace testing_game
