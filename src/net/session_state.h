// The per-session state: reset at game start and when a level restarts.
#pragma once
#include <cstdint>

// Resets the game tracker's session counters (with the first player's stored
// game time when a profile exists, else from 0) and the network session's
// per-session state.
void SessionState_Reset(const uint32_t* profileGameTimeMs);

// The co-op save info is pending: raised when the pause menu opens, dropped
// when a level starts or loads (the partner's save info no longer applies).
void SessionState_SetSaveInfoPending(bool on);
bool SessionState_SaveInfoPending();

// Creates the leaderboards interface (once) the menus and the frame use.
void CreateLeaderboardsInterface();
bool LeaderboardsInterfaceCreated();
// Shutdown: drops the interface; true when it existed.
bool ReleaseLeaderboardsInterface();
