// Two machines of a session on this computer, for the running-game tests
// that start both: waiting for a line in a machine's log, and each machine's
// environment.
#pragma once

#include <chrono>
#include <map>
#include <string>
#include <thread>

#include "game_run_fixture.h"

namespace session_run {

// Waits (by wall clock) until the log holds `text`; what follows it from
// there in `found`.
inline bool WaitFor(const fs::path& log, const std::string& text, int seconds, std::string* found = nullptr) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < deadline) {
        const std::string content = ReadFile(log);
        const size_t at = content.find(text);
        if (at != std::string::npos) {
            if (found != nullptr) *found = content.substr(at);
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

// Gives a machine a network timeout of a minute (and the default ping
// interval, which the game reads with it): three sanitizer-built machines on
// a shared processor can stay away from the network, and take longer to
// join, than the default three and ten seconds allow.
inline void LongNetworkTimeout(const fs::path& root, const char* name) {
    fs::create_directories(root / name / "config");
    qel::SettingsStore store;
    store.Load((root / name / "config" / "settings.txt").string());   // none yet: a new store
    store.WriteDword(qel::kGameSettingsKey, "NetworkTimeout", 60000);
    store.WriteDword(qel::kGameSettingsKey, "PingInterval", 16);
    EXPECT_TRUE(store.Save());
}

// The environment of one of two machines on this computer: its own user,
// settings (with the long network timeout) and runtime folders, one online
// folder for both, the traces named.
inline std::map<std::string, std::string> Machine(const fs::path& root, const char* user, const char* name,
                                                  const char* traces) {
    fs::create_directories(root / name / "runtime");
    LongNetworkTimeout(root, name);
    return {{"USER", user},
            {"XDG_DATA_HOME", (root / "online").string()},
            {"VEMRA_CONFIG_DIR", (root / name / "config").string()},
            {"XDG_RUNTIME_DIR", (root / name / "runtime").string()},
            {"VEMRA_GFX", "null"},
            {"VEMRA_LOG", "1"},
            {"VEMRA_TRACE", traces},
            {"VEMRA_FRAMES", "100000000"}};
}

}  // namespace session_run
