// The game-wide state record every subsystem agrees on each frame: the unit the
// game stands in, the level name, the game mode, the pause and feature flag
// words, the frame and game clocks and the level-load request. A plain record:
// each field has its writers (noted below); everyone else only reads it.
// "Frames" are units of 1/30 second; 4096 sub-frames make one frame.
#pragma once
#include <cstdint>

// State flag bits (GameTracker::stateFlags).
constexpr uint32_t kStateFlagLetterbox = 0x4;  // set while the letterbox fade channels draw
constexpr uint32_t kStateFlagScript = 0x8;
constexpr uint32_t kStateFlagDeferredAdjacencyLoad = 0x80;
constexpr uint32_t kStateFlagFrameHold = 0x100;
constexpr uint32_t kStateFlagEnemiesPuppeted = 0x4000;
constexpr uint32_t kStateFlagGroundCollisionOverride = 0x8000;
constexpr uint32_t kStateFlagDebugCamera = 0x100000;
constexpr uint32_t kStateFlagPaused = 0x10000000;
constexpr uint32_t kStateFlagUiHold = 0x20000000;
constexpr uint32_t kStateFlagLeaveGameplay = 0x40000000;
constexpr uint32_t kStateFlagLeaveWithCompanion = 0x80000000;   // a companion leaves with the player

// Level flag bits (GameTracker::levelFlags).
constexpr uint32_t kLevelFlagDeathResetAnimation = 0x4;
constexpr uint32_t kLevelFlagFrameFreeze = 0x1000;
constexpr uint32_t kLevelFlagDeathReset = 0x80000;
constexpr uint32_t kLevelFlagRestoredFromSave = 0x200000;
constexpr uint32_t kLevelFlagInGameLevelLoad = 0x1000000;

// Game modes (GameTracker::gameMode).
constexpr uint8_t kGameModeRunning = 0;
constexpr uint8_t kGameModePausedMenu = 6;
constexpr uint8_t kGameModeTimeStopped = 10;

constexpr int32_t kTimeScaleNormal = 4096;

// An entry of the tracker's removal list: the instance of the intro whose
// unique id is the third word leaves play at the next animation pass.
struct GameRemovalEntry {
    uint32_t words[2];
    uint32_t introUniqueId;
};
static_assert(sizeof(GameRemovalEntry) == 12);

struct GameTracker {
    int32_t currentUnitId;      // unit player 0 stands in (also read as 16 bits)
    int32_t viewUnitId;         // unit of the view being rendered; render layer
    uint32_t featureFlagsA;     // debug and feature bits; nothing sets them
    uint32_t featureFlagsB;
    uint32_t featureFlagsC;
    uint32_t featureFlagsD;
    uint32_t renderedFrameCounter;  // +1 per rendered world, front-end, load or movie frame
    int32_t gameplayFrameCounter;   // +1 per game step
    int32_t gameClock;              // sub-frames (1/4096 frame), wraps at 2^31
    uint32_t stateFlags;            // kStateFlag...
    uint32_t levelFlags;            // kLevelFlag...
    char levelName[128];            // current or requested level, lower case
    uint8_t levelRequestMode;       // kind of pending level-load request (0, 2, 3, 4, 6, 7, 8)
    uint8_t levelRequestLock;       // while set a new request leaves levelName alone
    uint8_t loadingDisplayMode;     // 2 while the loading display shows
    uint8_t gameMode;               // kGameMode...
    uint8_t playerFlag;
    uint8_t enemyFlag;
    // While both are 0 in play outside the main menu the lobby chat's lines
    // are 64 characters wide, else 32.
    uint8_t chatWidthBytes[2];
    const void* currentCinematic;   // the cinematic whose stream runs, null when none
    int32_t timeScale;              // 4096 = normal speed
    float timeMultiplier;           // 1.0 = normal
    float speedMultiplier;          // current value of the interpolated speed change
    float savedSpeedMultiplier;     // kept while paused
    uint64_t playTimeMicroseconds;  // unpaused gameplay time
    uint8_t clockReady;             // 1 once the clock is initialised
    uint8_t requireImmediateAdjacentUnitLoad;
    int32_t variableStep;           // 1: the step follows measured time; 0: fixed by lockMode
    int32_t lockMode;               // 1: 30 steps a second, 2: 20, 3: 60
    uint32_t gameTimeMs;            // total of the frame milliseconds
    uint32_t gameplayTimeMs;        // unpaused gameplay
    uint32_t levelTimeMs;           // unpaused gameplay in the current level
    uint32_t interpolationClockMs;  // time base of the speed interpolators; the gameplay frame advances it
    int32_t frameMilliseconds;      // of the last frame
    float frameTime4096;            // frameTime x 4096
    int32_t frameTime4096Int;       // the same, truncated
    uint32_t lastClockReading;      // low 32 bits of the last monotonic reading (microseconds)
    uint32_t measuredFrameMicroseconds;  // averaged over the last frames, at most 1,000,000
    int32_t renderLayerWord;
    // Written by the gameplay frame's instance passes.
    int32_t suspendedInstanceCount;   // active instances distance culling suspended
    int32_t farSecondaryCount;        // secondary instances beyond their range
    // Written by the combat-variable step (and the enemies' engagement answers).
    int32_t engagedEnemyCount;
    int32_t combatCounters[2];        // published as byte variables 51 and 55
    float nearestThreatDistanceSquared;   // reset to 1e12 each frame
    int32_t wholeFrame;             // 1 when a whole frame passed in the last update
    int32_t subFrameCounter;        // kept at or below 4096
    float frameTime;                // scaled frame time: what gameplay advances by
    float unscaledFrameStep;        // frame step before the speed multiplier
    float frameStep;                // what the frame update receives
    float frameTimeCopy;            // frame time after all scaling
    float cyclePhase;               // 0-16 saw-tooth of the game clock
    float speedMultiplierTarget;    // 1.0 = normal; applied to step and time
    int16_t unitWords[3];           // set and cleared together by the streaming code
    float unitWordsValue;
    int32_t pendingStateWord;       // set by the UI flow and the gameplay frame
    uint8_t pendingStateByte;
    int32_t pendingLevelIndex;      // level-table index of a pending in-game level load
    int32_t sessionCounter;         // taken from the saved level state when a game is restored
    // Instances of these intros are removed by the animation pass (null: none).
    const GameRemovalEntry* removalList;
    int32_t removalCount;
    uint8_t playerCollisionMode;    // selects the collision mask of the player's ray probes
    // The render layer's: the level data of the unit whose environment the
    // last view used (null until a view is drawn), and the instance
    // drawables drawn in the current view.
    const void* renderUnitLevel;
    int32_t instanceDrawablesDrawn;
    // The game flow's: the movie the main menu plays once and then empties
    // (empty: none), and the level-load-pending byte the level-exit reset
    // sets and the load-level update clears.
    char pendingMovie[64];
    uint8_t levelLoadPending;
};

// The one game tracker: zero at start until GameTracker_InitClock.
extern GameTracker gGT;
// The shell's main-loop pass (1 for the first; 0 before the loop): the clock
// of scripted input and of the traces that name passes.
extern uint32_t gMainLoopPass;

// Gives the clock fields their first values (run once while the global data is
// created): normal speed (time scale, time multiplier, speed multiplier and its
// target), variable step, lock mode 1, clock ready.
void GameTracker_InitClock(GameTracker& gt);

// The tracker's part of a session reset. With the first player's profile, game
// time and gameplay time take its stored game time; without one they, the play
// time and the level time are 0.
void GameTracker_ResetSession(GameTracker& gt, const uint32_t* profileGameTimeMs);

// While the game is paused in the menu (mode 6), marks gameplay to be left;
// with a companion (non-null) the companion flag too. In any other mode
// nothing changes. Leaving the menu clears both.
void GameTracker_MarkLeaveGameplay(GameTracker& gt, const void* companion);
