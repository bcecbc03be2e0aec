// Helpers for tests that play two machines on the online stand-in in one
// process: a private online folder (the lobby directory) for the test, and
// a pump that runs every client's callbacks until a condition holds.
#pragma once
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <system_error>
#include <thread>

#include "platform/online/online_client.h"
#include "support/temp_dir.h"

// XDG_DATA_HOME points at a fresh folder while this lives, so the lobbies of
// tests running side by side never meet.
class ScopedOnlineFolder {
public:
    ScopedOnlineFolder() : m_root(MakeTempDir("/tmp/vemra-online-XXXXXX")) {
        if (const char* old = std::getenv("XDG_DATA_HOME")) {
            m_had = true;
            m_old = old;
        }
        ::setenv("XDG_DATA_HOME", m_root.c_str(), 1);
    }
    ~ScopedOnlineFolder() {
        if (m_had) ::setenv("XDG_DATA_HOME", m_old.c_str(), 1);
        else ::unsetenv("XDG_DATA_HOME");
        std::error_code ec;
        std::filesystem::remove_all(m_root, ec);
    }
    ScopedOnlineFolder(const ScopedOnlineFolder&) = delete;
    ScopedOnlineFolder& operator=(const ScopedOnlineFolder&) = delete;
    const std::string& Root() const { return m_root; }

private:
    std::string m_root;
    std::string m_old;
    bool m_had = false;
};

// Runs `step` (every client's callbacks, say) until `done` holds or the
// wall-clock limit passes; loopback traffic needs a few rounds.
template <class Step, class Done>
bool PumpUntil(Step step, Done done, int limitMs = 5000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        step();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

inline void RunAll(std::initializer_list<stm::OnlineClient*> clients) {
    for (stm::OnlineClient* client : clients) client->RunCallbacks();
}
