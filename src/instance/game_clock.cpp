#include "instance/game_clock.h"

#include "app/tracker/game_tracker.h"

void InitGameClock() {
    gGT.timeMultiplier = 1.0f;
    gGT.frameTime = 1.0f;
    gGT.variableStep = 1;
    gGT.unscaledFrameStep = 1.0f;
    gGT.lockMode = 1;
    gGT.frameStep = 1.0f;
    gGT.timeScale = 4096;
    gGT.speedMultiplierTarget = 1.0f;
    gGT.clockReady = 1;
    gGT.pendingStateWord = 0;
    gGT.pendingStateByte = 0;
}
