#include "platform/online/online_platform.h"

#include <cstdlib>
#include <cstring>
#include <memory>

#include "platform/online/online_hub.h"

namespace qel {
namespace {

bool g_initialised = false;
std::string g_comment;
// The signed-in system user's client: this machine on the online service.
std::unique_ptr<stm::OnlineClient> g_client;

bool OfflineRequested() {
    const char* v = std::getenv("VEMRA_ONLINE");
    return v && std::strcmp(v, "offline") == 0;
}

const char* LocaleName() {
    for (const char* var : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* v = std::getenv(var);
        if (v && *v) return v;
    }
    return "";
}

}  // namespace

bool OnlineInit() {
    g_initialised = !OfflineRequested();
    if (g_initialised && g_client == nullptr) {
        g_client = std::make_unique<stm::OnlineClient>(stm::SystemUserName());
        stm::SetCurrentClient(g_client.get());
    }
    return g_initialised;
}

bool OnlineIsRunning() { return g_initialised && !OfflineRequested(); }

bool OnlineHasApps() { return g_initialised; }

std::string OnlineGameLanguage() {
    static const struct {
        const char* code;
        const char* name;
    } kLanguages[] = {{"en", "english"}, {"fr", "french"}, {"de", "german"}, {"it", "italian"},
                      {"es", "spanish"}, {"ru", "russian"}, {"pl", "polish"}, {"nl", "dutch"}};
    const char* locale = LocaleName();
    for (const auto& l : kLanguages)
        if (std::strncmp(locale, l.code, 2) == 0 && (locale[2] == '\0' || locale[2] == '_' || locale[2] == '.'))
            return l.name;
    return "english";
}

void OnlineShutdown() {
    g_initialised = false;
    g_client.reset();
}

void OnlineSetMiniDumpComment(const char* comment) { g_comment = comment ? comment : ""; }

const std::string& OnlineMiniDumpComment() { return g_comment; }

bool OnlineWriteMiniDump(unsigned, unsigned) { return g_initialised; }

}  // namespace qel
