/*
 * Holds two file-local flags behind free functions and passes the session reset on to the game
 * tracker.
 */
#include "net/session_state.h"

#include "core/tracker/game_tracker.h"
#include "net/leaderboards.h"
#include "net/network_manager.h"

namespace {
bool s_leaderboards = false;
bool s_saveInfoPending = false;
}  // namespace

void SessionState_Reset(const uint32_t* profileGameTimeMs) { GameTracker_ResetSession(gGT, profileGameTimeMs); }

void SessionState_SetSaveInfoPending(bool on) { s_saveInfoPending = on; }
bool SessionState_SaveInfoPending() { return s_saveInfoPending; }

void CreateLeaderboardsInterface() {
    GetLeaderboardsManager();
    s_leaderboards = true;
}
bool LeaderboardsInterfaceCreated() { return s_leaderboards; }
bool ReleaseLeaderboardsInterface() {
    // Read before it is cleared, so a second release in a row returns false; the manager is
    // released in both cases.
    const bool existed = s_leaderboards;
    s_leaderboards = false;
    LEADERBOARDS_ReleaseManager();
    return existed;
}
