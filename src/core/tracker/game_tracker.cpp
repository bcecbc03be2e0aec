/*
 * Holds the global tracker record and the routines that write groups of its fields. InitClock
 * gives the clock its normal-speed start, ResetSession clears the session's counters and flags,
 * and MarkLeaveGameplay only adds state flags, which a later ResetSession wipes again.
 */
#include "core/tracker/game_tracker.h"

GameTracker gGT;
uint32_t gMainLoopPass = 0;

void GameTracker_InitClock(GameTracker& gt) {
    gt.timeMultiplier = 1.0f;
    gt.frameTime = 1.0f;
    gt.variableStep = 1;
    gt.unscaledFrameStep = 1.0f;
    gt.lockMode = 1;
    gt.frameStep = 1.0f;
    gt.timeScale = kTimeScaleNormal;
    gt.speedMultiplierTarget = 1.0f;
    // The speed multiplier scales every frame; left at 0 until a session reset, it
    // would stop the game's clocks on every frame before the first session.
    gt.speedMultiplier = 1.0f;
    gt.clockReady = 1;
    gt.pendingStateWord = 0;
    gt.pendingStateByte = 0;
}

void GameTracker_ResetSession(GameTracker& gt, const uint32_t* profileGameTimeMs) {
    // With a profile, only game time and gameplay time are loaded; play time and level time keep
    // their values.
    if (profileGameTimeMs != nullptr) {
        gt.gameTimeMs = *profileGameTimeMs;
        gt.gameplayTimeMs = *profileGameTimeMs;
    } else {
        gt.gameTimeMs = 0;
        gt.gameplayTimeMs = 0;
        gt.playTimeMicroseconds = 0;
        gt.levelTimeMs = 0;
    }
    gt.interpolationClockMs = 0;
    gt.speedMultiplier = 1.0f;
    gt.lastClockReading = 0;
    // Drops every state bit at once, pause and leave-gameplay marks included.
    gt.stateFlags = 0;
    gt.gameplayFrameCounter = 0;
    gt.gameClock = 0;
    gt.currentCinematic = nullptr;
}

void GameTracker_MarkLeaveGameplay(GameTracker& gt, const void* companion) {
    if (gt.gameMode != kGameModePausedMenu) return;
    gt.stateFlags |= kStateFlagLeaveGameplay;
    if (companion != nullptr) gt.stateFlags |= kStateFlagLeaveWithCompanion;
}
