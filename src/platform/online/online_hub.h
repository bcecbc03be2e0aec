// The process's side of the online stand-in: which client the game's calls
// and binders reach, and the flat entry points over it. The process-level
// start (qel::OnlineInit) makes the signed-in system user's client current;
// a test may make any client current to let game code run as that machine.
// Every accessor answers null while no client is current (before start-up,
// after shutdown, or when the service was reported "not running").
#pragma once
#include <string>

#include "platform/online/online_client.h"

namespace stm {

OnlineClient* CurrentClient();
void SetCurrentClient(OnlineClient* client);

// Makes a client current for a scope and restores the previous one.
class ScopedCurrentClient {
public:
    explicit ScopedCurrentClient(OnlineClient* client) : m_previous(CurrentClient()) { SetCurrentClient(client); }
    ~ScopedCurrentClient() { SetCurrentClient(m_previous); }
    ScopedCurrentClient(const ScopedCurrentClient&) = delete;
    ScopedCurrentClient& operator=(const ScopedCurrentClient&) = delete;

private:
    OnlineClient* m_previous;
};

// The current client's RunCallbacks (nothing without one).
void SteamAPI_RunCallbacks();
ISteamMatchmaking* SteamMatchmaking();
ISteamNetworking* SteamNetworking();
ISteamUser* SteamUser();
ISteamFriends* SteamFriends();
ISteamUtils* SteamUtils();
ISteamUserStats* SteamUserStats();
ISteamRemoteStorage* SteamRemoteStorage();

// The signed-in user: $USER, else the name of the process's password entry,
// else "player".
std::string SystemUserName();

}  // namespace stm
