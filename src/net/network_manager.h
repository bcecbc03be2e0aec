// The network manager, user manager and leaderboards entry points used by the
// shell. Main thread only.
#pragma once
#include <cstdint>

class NetworkManagerPC {
public:
    void Init() { m_initialised = true; }
    bool Initialised() const { return m_initialised; }
    // The per-frame update.
    void Update() {}
    bool IsInOnlineSession() const { return false; }
    bool IsJoiningSession() const { return false; }
    // Remembers a lobby to join once the game runs.
    void SetJoinLobbyAtStart(uint64_t lobby) {
        m_pendingLobby = lobby;
        m_joinAtStart = true;
    }
    bool JoinAtStart() const { return m_joinAtStart; }
    uint64_t PendingLobby() const { return m_pendingLobby; }
    void ReleaseVoiceSound() {}

private:
    bool m_initialised = false;
    bool m_joinAtStart = false;
    uint64_t m_pendingLobby = 0;
};

// Creates the singleton once (later calls return it).
NetworkManagerPC* CreateNetworkManager();
NetworkManagerPC* GetNetworkManager();
void DestroyNetworkManager();

// The identifier validity test: an account part (low 32 bits) of 0 is never valid.
bool IsValidSteamId(uint64_t id);

class UserManagerPC {
public:
    void Update() {}
};
UserManagerPC* GetUserManager();

class Leaderboards_ManagerPC {
public:
    void Poll() {}
    void ProcessResults() {}
    void Send() {}
};
Leaderboards_ManagerPC* GetLeaderboardsManager();
