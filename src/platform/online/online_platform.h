// Our stand-in for the online platform's process-level calls. It reports
// itself running unless VEMRA_ONLINE=offline, which makes both the start-up
// and the running query fail so the "not running" path can be exercised.
// A successful start signs the system user in (online_hub.h: the current
// client); shutting down signs it out.
#pragma once
#include <cstdint>
#include <string>

namespace qel {

// The null user id: account, instance, type and universe all 0.
constexpr uint64_t kOnlineNullUserId = 0;

bool OnlineInit();
bool OnlineIsRunning();
// Whether the per-application interface is available (after a successful init).
bool OnlineHasApps();
// The game language the user chose: taken from LC_ALL, LC_MESSAGES or LANG
// ("de_DE.UTF-8" gives "german"); "english" when none names a known language.
std::string OnlineGameLanguage();
void OnlineShutdown();
void OnlineSetMiniDumpComment(const char* comment);
const std::string& OnlineMiniDumpComment();
// Records a crash report request; returns false when not running.
bool OnlineWriteMiniDump(unsigned exceptionCode, unsigned buildNumber);

}  // namespace qel
