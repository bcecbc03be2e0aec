#include "platform/online/online_hub.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

namespace stm {
namespace {
OnlineClient* g_current = nullptr;
}  // namespace

OnlineClient* CurrentClient() { return g_current; }
void SetCurrentClient(OnlineClient* client) { g_current = client; }

void SteamAPI_RunCallbacks() {
    if (g_current != nullptr) g_current->RunCallbacks();
}

ISteamMatchmaking* SteamMatchmaking() { return g_current != nullptr ? &g_current->Matchmaking() : nullptr; }
ISteamNetworking* SteamNetworking() { return g_current != nullptr ? &g_current->Networking() : nullptr; }
ISteamUser* SteamUser() { return g_current != nullptr ? &g_current->User() : nullptr; }
ISteamFriends* SteamFriends() { return g_current != nullptr ? &g_current->Friends() : nullptr; }
ISteamUtils* SteamUtils() { return g_current != nullptr ? &g_current->Utils() : nullptr; }
ISteamUserStats* SteamUserStats() { return g_current != nullptr ? &g_current->UserStats() : nullptr; }
ISteamRemoteStorage* SteamRemoteStorage() { return g_current != nullptr ? &g_current->RemoteStorage() : nullptr; }

std::string SystemUserName() {
    if (const char* user = std::getenv("USER"); user != nullptr && *user != '\0') return user;
    if (const passwd* entry = ::getpwuid(::getuid()); entry != nullptr && entry->pw_name != nullptr && *entry->pw_name)
        return entry->pw_name;
    return "player";
}

}  // namespace stm
