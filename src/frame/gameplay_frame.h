// The gameplay frame: the game step and Gameloop::Process, a fixed sequence of
// calls into the gameplay subsystems whose order matters (instances move and
// animate before physics, physics before the post-physics sync, effects after
// the cameras). The steps go through GameplayFrameServices, whose default
// bodies call the subsystems (steps of subsystems not built yet do nothing);
// tests derive recording forms from it. Main thread only.
#pragma once
#include <cstdint>

#include "data/objects/online_data_bank.h"

struct GameTracker;
struct Instance;
struct StreamUnit;

// The frame's calls into other subsystems, in the names the order uses.
enum class FrameStep : int32_t {
    UpdateAllControllers,
    ResetStepOverlays,
    ServiceFileSystem,
    RenderFrame,
    UpdateStreamGroups,
    FrameTimerUpdate,
    CheckPause,
    MenuUpdateNavigationInput,
    UpdateInputMode,
    IntroducePendingInstances,
    IntroduceUnitInstances,     // arg: slot index
    NotifyUnitChanged,          // arg: new unit id
    LevelLoadAndInit,           // arg: new unit id
    ApplyLevelSettings,         // arg: unit id
    EnvironmentBlendReset,
    SetPlayerStreamUnit,        // arg: player index
    PlayerDeathReset,
    MovingTerrainUpdate,        // arg: slot index
    CineUpdateStreams,
    SignalHitAging,
    SoundTriggerUpdate,         // arg: slot index
    EnemyPhase,                 // arg: phase 0-3
    ClothSchedule,
    UpdateInstanceAnimations,
    SecondaryInstancePass,
    DestroyKilled,
    DistanceCulling,
    ResumeCinematicActors,
    EffectClocks,
    WaterClock,
    ActiveMatrixUpdate,
    HeldItemPlacement,
    UpdatePhysicsWorld,
    BodyPairTracking,
    SyncFromPhysics,
    SecondaryPhysicsSync,
    MarkupInstanceUpdate,
    PathFindingUpdate,
    InstanceProcessPass,
    ClothUpdateActive,
    StreamSignalCrossing,
    InstanceDynamicLights,
    AnimationOutputPass,
    UpdatePlayerCamera,         // arg: 1 player 0's camera, 0 the global one
    ParticleUpdate,             // arg: 1 around player 0, 0 around none
    ClothWait,
    ClothPoseCopy,
    RenderLayerResume,
    LoadAdjacentUnits,          // arg: unit id
    CloseLoadingDisplay,
    NetworkUpdate,
};
const char* FrameStepName(FrameStep step);

class GameplayFrameServices {
public:
    virtual ~GameplayFrameServices() = default;
    // Runs one step; `arg` as the step's comment gives.
    virtual void Run(FrameStep step, int32_t arg, GameTracker& gt);
    // Queries the frame makes.
    virtual Instance* PlayerInstance(int32_t index);
    virtual int32_t PlayerCount();
    virtual int32_t PlayerCameraStateCode(int32_t index);   // 6, 11 or -1
    virtual bool CinematicPlaying();
    virtual bool IsDeathResetAllowed();
    virtual bool CanRestartFromCheckpoint(GameTracker& gt);
};
// The services the frame uses; the defaults when none was installed.
void SetGameplayFrameServices(GameplayFrameServices* services);
GameplayFrameServices& GetGameplayFrameServices();

namespace Gameloop {
// One game step: controllers, Process (or its cinematic twin), the file
// system, the render layer's frame, the stream groups, the frame timer.
void GameStep(GameTracker* tracker);
void Process(GameTracker* tracker);
void ProcessCinematic(GameTracker* tracker);
}  // namespace Gameloop

// A player's character (index 0 or 1) while it lives, or null.
Instance* GAMELOOP_GetPlayerInstance(int index);

// Feature flag that runs the cinematic twin of the frame.
constexpr uint32_t kFeatureFlagCinematicFrame = 0x100000;
// The hold bit of the level state's flag byte (first live profile): while set
// the frame only asks the game flow to hold. Saved and restored with the level
// state.
void GAMELOOP_SetLevelStateHold(bool on);
bool GAMELOOP_IsLevelStateHold();

// The per-unit death-reset switches (DeathResetEntry, the online data bank's
// table). The first entry for the current unit decides; none allows.
// Installs the table read from the online data bank: `count` entries claimed
// against `bytes` of bank data after the table's start. A count the data
// cannot hold installs nothing and returns false.
bool STREAM_SetDeathResetTable(const void* table, uint32_t count, uint32_t bytes);
bool STREAM_IsDeathResetAllowed();
// Whether a death reset can restart: the clock is ready and the unit it
// restarts in (the level state's checkpoint unit, else the start level) is in
// use.
bool STREAM_CanRestartFromCheckpoint(GameTracker* tracker);
