/*
 * Runs one gameplay step as a fixed order of calls, each sent through a replaceable services
 * object so that the order can be observed without the subsystems behind it. GameStep reads the
 * controllers, updates the menus, picks Process or ProcessCinematic by a feature flag, then
 * services files, draws and advances the frame timer. Both variants share the tracker passed by
 * reference, whose mode and freeze bits decide which steps run, and steps may change those bits
 * for the steps after them. The default Run maps each step onto a subsystem call. The death-reset
 * table and the level-state hold kept here feed decisions made inside Process.
 */
#include "frame/gameplay_frame.h"

#include <strings.h>

#include <cstdio>
#include <cstring>

#include "core/debug/debug_channels.h"
#include "core/shell/shell_services.h"
#include "core/tracker/frame_timer.h"
#include "instance/record/instance_process.h"
#include "instance/birth/instance_kill.h"
#include "core/tracker/game_tracker.h"
#include "frame/death_reset.h"
#include "frame/dynamic_lights.h"
#include "frame/effect_clock.h"
#include "frame/ray_ramps.h"
#include "frame/enemy_steps.h"
#include "frame/instance_passes.h"
#include "frame/instance_anim_pass.h"
#include "frame/level_load.h"
#include "frame/navigation_codes.h"
#include "frame/pause.h"
#include "frame/unit_intros.h"
#include "data/stream/script_unit_manager.h"
#include "frame/water_clock.h"
#include "frame/weather.h"
#include "data/save/profile_record.h"
#include "data/save/save_buffer.h"
#include "data/save/save_game.h"
#include "game/player/player_manager.h"
#include "game/player/score_popups.h"
#include "data/stream/moving_terrain.h"
#include "data/stream/stream_groups.h"
#include "data/stream/level_record.h"
#include "data/stream/stream_signals.h"
#include "data/stream/stream_unit.h"
#include "input/input_action_map.h"
#include "input/input_controller.h"
#include "input/input_devices.h"
#include "input/input_mode.h"
#include "input/mouse_state.h"
#include "instance/record/instance.h"
#include "instance/record/instance_unit_move.h"
#include "instance/messages/instance_attach.h"
#include "instance/model/bone_motion.h"
#include "net/network_manager.h"
#include "instance/messages/instance_message.h"
#include "instance/markup/markup_manager.h"
#include "sound/cinematic.h"
#include "sound/cinematic_handler.h"
#include "game/markup/enemy_occupancy_map.h"
#include "instance/model/cloth.h"
#include "instance/model/joint_feedback.h"
#include "render/layer/dynamic_light.h"
#include "render/layer/environment_blend.h"
#include "render/layer/particle_system.h"
#include "render/layer/render_layer.h"
#include "sound/sound_listener.h"
#include "sound/sound_triggers.h"
#include "sound/cinematic_text.h"
#include "ai/nav_query.h"
#include "camera/camera_manager.h"
#include "objects/family/object_class.h"
#include "physics/physics_world.h"
#include "render/layer/overlay_state.h"
#include "render/layer/view_queries.h"
#include "data/stream/stream_state.h"
#include "ui/ui_managers.h"

namespace {

GameplayFrameServices s_defaultServices;
// Starts at the defaults and returns to them when null is installed, so the frame can dereference
// it without a test.
GameplayFrameServices* s_services = &s_defaultServices;
// Points into the caller's data without copying it, so that data must stay in place until another
// table is installed or this one is cleared.
const DeathResetEntry* s_deathTable = nullptr;
uint32_t s_deathTableCount = 0;

// The render layer draws only the first player's view while this is set;
// nothing in the game clears it.
constexpr int kSingleView = 1;
constexpr uint32_t kPlayerCount = 2;

// Read afresh from the tracker at each use, so a step that sets or clears the freeze affects the
// later tests of the same frame.
bool Frozen(const GameTracker& gt) { return (gt.levelFlags & kLevelFlagFrameFreeze) != 0; }
bool CinematicFrame(const GameTracker& gt) { return (gt.featureFlagsA & kFeatureFlagCinematicFrame) != 0; }

// The argument handed to the step is the slot index, not the unit id. The slot is looked up again
// on each turn, so a unit whose load state changes during an earlier slot's step is judged by its
// new state.
void ForEachLoadedSlot(GameplayFrameServices& s, FrameStep step, GameTracker& gt) {
    for (int32_t slot = 0; slot < kStreamUnitSlotCount; ++slot) {
        const StreamUnit* unit = STREAM_GetUnitSlot(slot);
        if (unit != nullptr && unit->loadState == kStreamUnitLoaded) s.Run(step, slot, gt);
    }
}

void IntroduceInstances(GameplayFrameServices& s, GameTracker& gt) {
    s.Run(FrameStep::IntroducePendingInstances, 0, gt);
    ForEachLoadedSlot(s, FrameStep::IntroduceUnitInstances, gt);
}

// The frame's slot loop: the moving terrain of each loaded unit, then its
// per-frame bits cleared.
void UpdateUnits(GameplayFrameServices& s, GameTracker& gt) {
    for (int32_t slot = 0; slot < kStreamUnitSlotCount; ++slot) {
        StreamUnit* unit = STREAM_GetUnitSlot(slot);
        if (unit == nullptr || unit->loadState != kStreamUnitLoaded) continue;
        s.Run(FrameStep::MovingTerrainUpdate, slot, gt);
        // Cleared after the slot's terrain update, so that update can still read the bits.
        // UpdateUnits is skipped in frozen frames, so the bits then stay as they are. The cast is
        // needed because ~ widens the 16-bit mask to int.
        unit->flags &= static_cast<uint16_t>(~kStreamUnitFrameBits);
    }
}

// Player 0 walked into another unit: that unit becomes the current one.
void UnitSwitch(GameplayFrameServices& s, GameTracker& gt) {
    Instance* player = s.PlayerInstance(0);
    if (player == nullptr || player->streamUnitID == gt.currentUnitId) return;
    // Returning here leaves currentUnitId unchanged, so the switch is only postponed: the same
    // comparison is made again on the next frame that gets this far.
    if (gt.currentCinematic != nullptr && s.PlayerCameraStateCode(0) == 11) return;
    const int32_t newUnit = player->streamUnitID;
    s.Run(FrameStep::NotifyUnitChanged, newUnit, gt);
    // Loading comes before currentUnitId is stored and the level settings after it. A step moved
    // across that assignment would see the other unit as the current one.
    s.Run(FrameStep::LevelLoadAndInit, newUnit, gt);
    gt.currentUnitId = newUnit;
    s.Run(FrameStep::ApplyLevelSettings, newUnit, gt);
    s.Run(FrameStep::EnvironmentBlendReset, 0, gt);
    // Each player is refreshed with the unit id its own instance carries, not with newUnit, so a
    // second player standing elsewhere is not pulled into player 0's unit.
    for (int32_t i = 0; i < s.PlayerCount(); ++i) s.Run(FrameStep::SetPlayerStreamUnit, i, gt);
}

// The end of the frame, also reached by the paused modes.
void Tail(GameplayFrameServices& s, GameTracker& gt) {
    const StreamUnit* current = STREAM_GetStreamUnitWithID(gt.currentUnitId);
    if (gt.currentCinematic != nullptr && s.CinematicPlaying() && STREAM_IsDeferredAdjacency() && current != nullptr) {
        QEL_DPRINTF(g_dcStream, "Gameloop::Process load adjacent units during cine\n");
        s.Run(FrameStep::LoadAdjacentUnits, gt.currentUnitId, gt);
        // Cleared once the adjacent units have been requested. Left set, the load and the closing
        // of the display would be repeated on every later frame that meets the same condition.
        STREAM_SetDeferredAdjacency(false);
        QEL_DPRINTF(g_dcStream, "[Gameloop::Process] closing loading display. cine done\n");
        s.Run(FrameStep::CloseLoadingDisplay, 0, gt);
        gt.stateFlags &= ~kStateFlagDeferredAdjacencyLoad;
    }
    // The manager is tested here as well as in Run, so a services object that records steps sees
    // NetworkUpdate only when there is a network to update.
    if (GetNetworkManager() != nullptr) s.Run(FrameStep::NetworkUpdate, 0, gt);
}

void LogEffects(const GameTracker& gt) {
    // Logs on frames 0, 60, 120 and so on. The counter goes up at the end of GameStep, so the
    // value seen here is the number of steps already finished.
    if (gt.gameplayFrameCounter % 60 != 0) return;
    QEL_DPRINTF(g_dcRender, "Effects frame %d: %d particles live, %d lights, wind %.1f at %d\n",
                gt.gameplayFrameCounter, GetParticleSystem().LiveCount(), gDynamicLightCount,
                static_cast<double>(gWeather.windStrength), gWeather.windAngle);
}

}  // namespace

const char* FrameStepName(FrameStep step) {
    // Indexed by the enum's value, so the names must stand in the enum's order. The assertion
    // below checks the count alone: two swapped names would still compile and mislabel both steps.
    static const char* const kNames[] = {
        "UpdateAllControllers", "ResetStepOverlays", "ServiceFileSystem", "RenderFrame", "UpdateStreamGroups",
        "FrameTimerUpdate", "CheckPause", "MenuUpdateNavigationInput", "UpdateInputMode",
        "IntroducePendingInstances", "IntroduceUnitInstances", "NotifyUnitChanged", "LevelLoadAndInit",
        "ApplyLevelSettings", "EnvironmentBlendReset", "SetPlayerStreamUnit", "PlayerDeathReset",
        "MovingTerrainUpdate", "CineUpdateStreams", "SignalHitAging", "SoundTriggerUpdate", "EnemyPhase",
        "ClothSchedule", "UpdateInstanceAnimations", "SecondaryInstancePass", "DestroyKilled", "DistanceCulling",
        "ResumeCinematicActors", "EffectClocks", "WaterClock", "ActiveMatrixUpdate", "HeldItemPlacement",
        "UpdatePhysicsWorld", "BodyPairTracking", "SyncFromPhysics", "SecondaryPhysicsSync",
        "MarkupInstanceUpdate", "PathFindingUpdate", "InstanceProcessPass", "ClothUpdateActive",
        "StreamSignalCrossing", "InstanceDynamicLights", "AnimationOutputPass", "UpdatePlayerCamera",
        "ParticleUpdate", "ClothWait", "ClothPoseCopy", "RenderLayerResume", "LoadAdjacentUnits",
        "CloseLoadingDisplay", "NetworkUpdate",
    };
    // Ties the table to NetworkUpdate as the last enumerator. A step added before it needs a name
    // here too, and a step added after it would need this line changed.
    static_assert(sizeof kNames / sizeof kNames[0] == static_cast<size_t>(FrameStep::NetworkUpdate) + 1);
    const auto index = static_cast<size_t>(step);
    // A negative step turns into a huge size_t, so this one upper bound rejects values on both
    // sides of the enum.
    return index < sizeof kNames / sizeof kNames[0] ? kNames[index] : "?";
}

// Steps of subsystems that do not exist yet have no body here; they join as
// their owners are built.
void GameplayFrameServices::Run(FrameStep step, int32_t arg, GameTracker& gt) {
    switch (step) {
        case FrameStep::UpdateAllControllers:
            INPUT_UpdateAllControllers();
            break;
        case FrameStep::ServiceFileSystem: GetShellServices().ServiceFileSystem(); break;
        case FrameStep::RenderFrame:
            // The score popups join this frame's screen text before it is drawn.
            ScriptHUDMenu_DrawScorePopups(gt.frameTime);
            // The popups are queued even when there is no render layer; only the drawing depends
            // on one.
            if (qelRenderLayer* layer = qelRenderLayer::GetInstance()) layer->RenderFrame(&gt, kSingleView);
            break;
        case FrameStep::UpdateStreamGroups:
            if (Instance* player = PlayerInstance(0)) {
                const float position[3] = {player->position.x, player->position.y, player->position.z};
                STREAM_UpdateStreamGroups(STREAM_GetStreamUnitWithID(gt.currentUnitId), position);
            }
            break;
        case FrameStep::ResetStepOverlays:
            RENDER_ResetOverlayDepth();
            ClearScreenTextSlots();
            break;
        case FrameStep::FrameTimerUpdate: FrameTimer_Update(); break;
        case FrameStep::CheckPause: Gameloop::CheckPause(); break;
        case FrameStep::MenuUpdateNavigationInput: MENU_UpdateNavigationInput(); break;
        case FrameStep::UpdateInputMode:
            INPUT_UpdateInputMode();
            INPUT_UpdateMouseState();
            break;
        case FrameStep::IntroducePendingInstances: SAVE_IntroducePendingInstances(); break;
        case FrameStep::IntroduceUnitInstances:
            if (StreamUnit* unit = STREAM_GetUnitSlot(arg)) STREAM_IntroduceUnitInstances(unit, unit->unitId);
            break;
        case FrameStep::LevelLoadAndInit:
            if (StreamUnit* unit = STREAM_GetStreamUnitWithID(arg)) {
                // The loader gets a copy of the name, so its argument does not depend on the unit
                // record while the load runs. The buffer has the field's own size, and snprintf
                // ends it with a zero even if the name fills the field.
                char name[sizeof unit->name];
                std::snprintf(name, sizeof name, "%s", unit->name);
                STREAM_LevelLoadAndInit(name, &gt);
            }
            break;
        case FrameStep::ApplyLevelSettings: STREAM_ApplyLevelSettings(arg); break;
        case FrameStep::EnvironmentBlendReset: EnvironmentBlend_Reset(PlayerInstance(0)); break;
        case FrameStep::NotifyUnitChanged:
            // Run before the current unit changes: it is still the unit left.
            if (ScriptUnitListeners* listeners = GetScriptUnitListeners()) listeners->UnitChanged(arg, gt.currentUnitId);
            break;
        case FrameStep::SetPlayerStreamUnit:
            // The character leaves the terrain it stood on in the unit left
            // and moves, with its attachments, into its unit's scene.
            if (Instance* player = PlayerInstance(arg)) {
                player->standOnGroup = nullptr;
                player->standOnOwner = nullptr;
                // Passes the id the instance already holds. The call is made for its effect on the
                // scene and attachments, since the id itself does not change.
                INSTANCE_SetStreamUnitID(player, player->streamUnitID);
                INSTANCE_CheckUnitSwitch(player);
            }
            break;
        case FrameStep::PlayerDeathReset: Gameloop::ResetAfterPlayerDeath(&gt); break;
        case FrameStep::CineUpdateStreams: CINE_UpdateStreams(); break;
        case FrameStep::SignalHitAging: STREAM_AgeSignalHits(); break;
        case FrameStep::SoundTriggerUpdate:
            if (StreamUnit* unit = STREAM_GetUnitSlot(arg); unit != nullptr && unit->level != nullptr) {
                LevelSoundMarker* markers = unit->level->soundMarkers.first.Get();
                // A null marker array ends the loop at once, whatever the count says.
                for (uint32_t i = 0; markers != nullptr && i < unit->level->soundMarkers.count; ++i)
                    SOUND_UpdateMarkerTriggers(&markers[i]);
            }
            break;
        case FrameStep::EffectClocks:
            // A frameTime of 1.0 advances the clock by about 0.0333. Path finding below scales by
            // 0.033 instead, about one percent less, so sharing one constant would change one of
            // the two rates.
            FX_UpdateEffectClock(gt.frameTime * static_cast<float>(0.0333333));
            RAY_UpdateRamps();
            break;
        case FrameStep::WaterClock: WATER_UpdateClock(gt.frameTime * static_cast<float>(0.0333333)); break;
        case FrameStep::BodyPairTracking: JointFeedback::RunPass(GetJointFeedback()); break;
        case FrameStep::StreamSignalCrossing: STREAM_UpdateSignalCrossings(); break;
        case FrameStep::MovingTerrainUpdate: STREAM_UpdateMovingTerrain(arg); break;
        case FrameStep::EnemyPhase:
            ENEMY_RunPhase(arg, gt);
            // After the enemy list's update: inserts left the occupancy boxes'
            // indices stale.
            if (EnemyOccupancyMap* map = EnemyOccupancyMap::Get(); map != nullptr && arg == 1) map->RenumberIfPending();
            break;
        case FrameStep::ClothSchedule: ClothRegistry::Schedule(); break;
        case FrameStep::UpdateInstanceAnimations: UpdateInstanceAnimations(); break;
        case FrameStep::SecondaryInstancePass: INSTANCE_UpdateSecondaryPool(gt); break;
        case FrameStep::DistanceCulling: INSTANCE_CullByDistance(gt); break;
        case FrameStep::ResumeCinematicActors:
            // The cast is unchecked: currentCinematic must point at a CinematicHandlerImpl
            // whenever it is not null.
            if (gt.currentCinematic != nullptr) CINE_ResumeActors(static_cast<const qel::CinematicHandlerImpl*>(gt.currentCinematic));
            break;
        case FrameStep::ActiveMatrixUpdate: INSTANCE_UpdateAllMatrices(INSTANCE_FirstActive()); break;
        case FrameStep::HeldItemPlacement: PLAYER_PlaceHeldItems(); break;
        case FrameStep::UpdatePhysicsWorld: UpdatePhysicsWorld(gt.frameTime); break;
        case FrameStep::SyncFromPhysics: INSTANCE_SyncFromPhysics(); break;
        case FrameStep::PathFindingUpdate: NAV_UpdatePathFinding(gt.frameTime * static_cast<float>(0.033)); break;
        case FrameStep::SecondaryPhysicsSync: INSTANCE_SyncSecondaryFromPhysics(); break;
        case FrameStep::InstanceProcessPass: INSTANCE_RunProcessPass(gt); break;
        case FrameStep::InstanceDynamicLights: INSTANCE_UpdateDynamicLights(gt); break;
        case FrameStep::ClothUpdateActive:
            // The next instance is looked up from the current one after its cloth update, so that
            // update must leave the instance in the active list.
            for (Instance* instance = INSTANCE_FirstActive(); instance; instance = INSTANCE_NextActive(instance))
                Cloth::UpdateInstance(instance);
            break;
        case FrameStep::DestroyKilled: INSTANCE_DestroyKilled(); break;
        case FrameStep::MarkupInstanceUpdate:
            if (VQMarkupManager* markup = GetMarkupManager()) markup->RefreshAttachedItems(gt.frameTime);
            break;
        case FrameStep::ParticleUpdate: GetParticleSystem().UpdateFrame(arg != 0 ? PlayerInstance(0) : nullptr); break;
        case FrameStep::UpdatePlayerCamera:
            // The camera moves first and the listener then takes its transform, so sounds are
            // placed by this frame's view and not the previous one.
            CAMERA_UpdatePlayerCamera(arg != 0 ? PlayerManager::GetPlayer(0) : nullptr);
            // Sounds are heard from the camera player 0 sees through.
            if (CameraManager* manager = CAMERA_ManagerForPlayer(nullptr))
                if (const ICamera* camera = manager->GetCurrentCamera()) SOUND_SetListenerCamera(camera->GetCameraTransform());
            break;
        case FrameStep::ClothWait: ClothRegistry::WaitForJobs(); break;
        case FrameStep::ClothPoseCopy:
            CLOTH_ApplyAllToBones();
            // Traced after the cloth has been applied, so the printed matrices include what the
            // cloth did to the bones.
            INSTANCE_TraceBones(gt.gameplayFrameCounter);
            break;
        case FrameStep::AnimationOutputPass: INSTANCE_UpdatePoseComponents(gt.frameTime); break;
        case FrameStep::RenderLayerResume:
            if (qelRenderLayer* layer = qelRenderLayer::GetInstance()) layer->SetPaused(false);
            break;
        case FrameStep::LoadAdjacentUnits: STREAM_LoadAdjacentUnits(STREAM_GetStreamUnitWithID(arg)); break;
        case FrameStep::CloseLoadingDisplay: LevelFlow_CloseLoadingDisplay(); break;
        case FrameStep::NetworkUpdate:
            if (NetworkManagerPC* network = GetNetworkManager()) network->Update();
            break;
        default: break;
    }
}

Instance* GameplayFrameServices::PlayerInstance(int32_t index) { return GAMELOOP_GetPlayerInstance(index); }
int32_t GameplayFrameServices::PlayerCount() { return static_cast<int32_t>(kPlayerCount); }
int32_t GameplayFrameServices::PlayerCameraStateCode(int32_t index) { return GetPlayerCameraStateCode(index); }
bool GameplayFrameServices::CinematicPlaying() { return false; }
bool GameplayFrameServices::IsDeathResetAllowed() { return STREAM_IsDeathResetAllowed(); }
bool GameplayFrameServices::CanRestartFromCheckpoint(GameTracker& gt) { return STREAM_CanRestartFromCheckpoint(&gt); }

// The object is borrowed, not owned: it must outlive its use by the frame, and passing null puts
// the defaults back before it is destroyed. GameStep, Process and ProcessCinematic each fetch the
// services once at their start, so a swap made halfway through one of them does not affect the
// rest of it.
void SetGameplayFrameServices(GameplayFrameServices* services) {
    s_services = services != nullptr ? services : &s_defaultServices;
}
GameplayFrameServices& GetGameplayFrameServices() { return *s_services; }

Instance* GAMELOOP_GetPlayerInstance(int index) {
    Player* player = PlayerManager::GetPlayer(index);
    return player != nullptr ? player->m_instance : nullptr;
}
void GAMELOOP_SetLevelStateHold(bool on) {
    uint8_t* live = SAVE_GetFirstLiveProfile();
    // The whole byte is read, changed in one bit and written back, because the other bits belong
    // to other level state.
    const uint8_t flags = ProfileLoadU8(live, profile::kLevelFlags);
    ProfileStoreU8(live, profile::kLevelFlags,
                   on ? static_cast<uint8_t>(flags | kLevelStateHoldFrame) : static_cast<uint8_t>(flags & ~kLevelStateHoldFrame));
}

bool GAMELOOP_IsLevelStateHold() {
    const uint8_t* live = SAVE_GetFixedRecord(nullptr, 0, 0);
    // Without a live record there is no hold, so Process runs normally before any level state
    // exists.
    return live != nullptr && (ProfileLoadU8(live, profile::kLevelFlags) & kLevelStateHoldFrame) != 0;
}

bool STREAM_SetDeathResetTable(const void* table, uint32_t count, uint32_t bytes) {
    // A null table or a zero count uninstalls the current table and reports success. With no
    // entries, STREAM_IsDeathResetAllowed then answers true for every unit.
    if (table == nullptr || count == 0) {
        s_deathTable = nullptr;
        s_deathTableCount = 0;
        return table == nullptr || count == 0;
    }
    // The product is formed in 64 bits so that a huge count cannot wrap around and appear to fit.
    // On refusal the table installed earlier stays in force.
    if (static_cast<uint64_t>(count) * sizeof(DeathResetEntry) > bytes) return false;
    s_deathTable = static_cast<const DeathResetEntry*>(table);
    s_deathTableCount = count;
    return true;
}

bool STREAM_IsDeathResetAllowed() {
    for (uint32_t i = 0; i < s_deathTableCount; ++i) {
        // Ids are compared on their low 16 bits: a current unit of 0x10005 would match an entry
        // for unit 5. The search stops at the first match, so a later duplicate has no effect.
        if (s_deathTable[i].unitId == static_cast<uint16_t>(gGT.currentUnitId)) return s_deathTable[i].allowed != 0;
    }
    return true;
}


bool STREAM_CanRestartFromCheckpoint(GameTracker* tracker) {
    const GameTracker& gt = tracker != nullptr ? *tracker : gGT;
    if (gt.clockReady == 0) return false;
    // The checkpoint unit is read from the level state each time: checkpoints
    // and restores write it there, so no copy can go stale.
    char checkpointUnit[profile::kContinueUnitName.size + 1] = {};
    // The buffer is one byte longer than the stored field and starts as zeros, so a name that
    // fills the field is still terminated. Without a live profile it stays empty and the start
    // level is used.
    if (const uint8_t* live = SAVE_GetFirstLiveProfile())
        std::memcpy(checkpointUnit, live + profile::kContinueUnitName.offset, profile::kContinueUnitName.size);
    const char* name = checkpointUnit[0] != '\0' ? checkpointUnit : STREAM_GetStartLevelName();
    // An empty name fails before the lookup. A named unit must also be found among the stream's
    // units, otherwise Process asks for a level request instead of resetting in place.
    return name[0] != '\0' && STREAM_GetStreamUnitByName(name) != nullptr;
}

namespace Gameloop {

// The full frame for normal play. It has three ways out: a hold, which skips even Tail; a pause or
// stopped time, which updates menu navigation and then Tail; and the complete sequence.
void Process(GameTracker* tracker) {
    GameTracker& gt = *tracker;
    GameplayFrameServices& s = GetGameplayFrameServices();
    // Checked before anything else, so a held frame does not advance the interpolation clock, look
    // for a pause or touch an instance. The request is written again on each held frame.
    if ((gt.stateFlags & kStateFlagFrameHold) != 0 || GAMELOOP_IsLevelStateHold()) {
        gt.levelRequestMode = 3;
        return;
    }
    // Sampled before CheckPause, so the clock follows the mode the frame began with: the frame
    // that opens the pause menu still counts, and the one that closes it does not.
    const bool paused = gt.gameMode == kGameModePausedMenu;
    if (!paused && !Frozen(gt)) gt.interpolationClockMs += static_cast<uint32_t>(gt.frameMilliseconds);
    s.Run(FrameStep::CheckPause, 0, gt);
    // The mode is read again because CheckPause may just have changed it; the value sampled above
    // would be one frame late.
    if (gt.gameMode == kGameModePausedMenu || gt.gameMode == kGameModeTimeStopped) {
        s.Run(FrameStep::MenuUpdateNavigationInput, 0, gt);
        Tail(s, gt);
        return;
    }
    s.Run(FrameStep::UpdateInputMode, 0, gt);
    IntroduceInstances(s, gt);
    // Comes before the passes that look up the current unit. UpdateInstanceAnimations, for
    // example, takes its kill height from the level of currentUnitId.
    UnitSwitch(s, gt);

    if (!Frozen(gt)) {
        // While the reset is not allowed the flag stays set, so the request waits and is tried
        // again on later frames.
        if ((gt.levelFlags & kLevelFlagDeathReset) != 0 && s.IsDeathResetAllowed()) {
            // Cleared before the outcome is known, so one request leads to one reset or one level
            // request, not to one per frame.
            gt.levelFlags &= ~kLevelFlagDeathReset;
            if (s.CanRestartFromCheckpoint(gt)) {
                s.Run(FrameStep::PlayerDeathReset, 0, gt);
            } else {
                gt.levelRequestMode = 6;
            }
        }
        UpdateUnits(s, gt);
        s.Run(FrameStep::CineUpdateStreams, 0, gt);
        s.Run(FrameStep::SignalHitAging, 0, gt);
    }
    ForEachLoadedSlot(s, FrameStep::SoundTriggerUpdate, gt);
    // Decided once for phases 0 to 2, so they run or are skipped together even if a step between
    // them changes the freeze. Phase 3 makes its own test further down.
    const bool enemies = !CinematicFrame(gt) && !Frozen(gt);
    if (enemies) {
        s.Run(FrameStep::EnemyPhase, 0, gt);
        s.Run(FrameStep::EnemyPhase, 1, gt);
    }
    // Opens the cloth work that ClothWait closes near the end of the frame. Steps in between run
    // while its jobs may still be working.
    s.Run(FrameStep::ClothSchedule, 0, gt);
    s.Run(FrameStep::UpdateInstanceAnimations, 0, gt);
    s.Run(FrameStep::SecondaryInstancePass, 0, gt);
    // Destruction is a step of its own after the instance walks, which step from one active
    // instance to the next and would lose their place if the list changed under them.
    s.Run(FrameStep::DestroyKilled, 0, gt);
    if (!Frozen(gt)) {
        s.Run(FrameStep::DistanceCulling, 0, gt);
        if (gt.currentCinematic != nullptr) s.Run(FrameStep::ResumeCinematicActors, 0, gt);
    }
    s.Run(FrameStep::EffectClocks, 0, gt);
    s.Run(FrameStep::WaterClock, 0, gt);
    // Matrices are rebuilt from the movement above before held items are placed and before the
    // physics world advances, so both work from this frame's transforms.
    s.Run(FrameStep::ActiveMatrixUpdate, 0, gt);
    s.Run(FrameStep::HeldItemPlacement, 0, gt);
    if (enemies) s.Run(FrameStep::EnemyPhase, 2, gt);
    s.Run(FrameStep::UpdatePhysicsWorld, 0, gt);
    s.Run(FrameStep::BodyPairTracking, 0, gt);
    // Must follow UpdatePhysicsWorld. Run earlier, it would hand the instances the results of the
    // previous physics step.
    s.Run(FrameStep::SyncFromPhysics, 0, gt);
    s.Run(FrameStep::SecondaryPhysicsSync, 0, gt);
    s.Run(FrameStep::MarkupInstanceUpdate, 0, gt);
    s.Run(FrameStep::PathFindingUpdate, 0, gt);
    if (!Frozen(gt)) {
        s.Run(FrameStep::InstanceProcessPass, 0, gt);
        if (!CinematicFrame(gt)) s.Run(FrameStep::EnemyPhase, 3, gt);
        // A second sweep, so that instances killed by the process pass or the last enemy phase are
        // gone before the cloth and light passes walk the active list.
        s.Run(FrameStep::DestroyKilled, 0, gt);
        s.Run(FrameStep::ClothUpdateActive, 0, gt);
        s.Run(FrameStep::StreamSignalCrossing, 0, gt);
        s.Run(FrameStep::InstanceDynamicLights, 0, gt);
    }
    s.Run(FrameStep::AnimationOutputPass, 0, gt);
    // In this variant the camera step runs only while a cinematic is current, and with argument 1
    // it updates player 0's camera.
    if (gt.currentCinematic != nullptr) s.Run(FrameStep::UpdatePlayerCamera, 1, gt);
    if (!Frozen(gt)) s.Run(FrameStep::ParticleUpdate, 1, gt);
    s.Run(FrameStep::MenuUpdateNavigationInput, 0, gt);
    // The wait has to come directly before the copy: applying cloth to the bones while jobs still
    // run would mix finished and unfinished results.
    s.Run(FrameStep::ClothWait, 0, gt);
    s.Run(FrameStep::ClothPoseCopy, 0, gt);
    s.Run(FrameStep::RenderLayerResume, 0, gt);
    LogEffects(gt);
    Tail(s, gt);
}

// The reduced frame used while the cinematic flag is set. It makes no pause check, unit switch or
// enemy phase and does not reach Tail, while the camera is updated on every complete pass, with
// argument 0. Particles likewise run around no player.
void ProcessCinematic(GameTracker* tracker) {
    GameTracker& gt = *tracker;
    GameplayFrameServices& s = GetGameplayFrameServices();
    // Paused frames still refresh the poses but return before the clock moves. Stopped time,
    // tested below, returns after it, so the interpolation clock keeps running in that mode.
    if (gt.gameMode == kGameModePausedMenu) {
        s.Run(FrameStep::AnimationOutputPass, 0, gt);
        return;
    }
    if (!Frozen(gt)) gt.interpolationClockMs += static_cast<uint32_t>(gt.frameMilliseconds);
    if (gt.gameMode == kGameModeTimeStopped) {
        s.Run(FrameStep::AnimationOutputPass, 0, gt);
        return;
    }
    IntroduceInstances(s, gt);
    if (!Frozen(gt)) {
        UpdateUnits(s, gt);
        s.Run(FrameStep::CineUpdateStreams, 0, gt);
        s.Run(FrameStep::SignalHitAging, 0, gt);
    }
    ForEachLoadedSlot(s, FrameStep::SoundTriggerUpdate, gt);
    s.Run(FrameStep::ClothSchedule, 0, gt);
    s.Run(FrameStep::UpdateInstanceAnimations, 0, gt);
    s.Run(FrameStep::SecondaryInstancePass, 0, gt);
    s.Run(FrameStep::DestroyKilled, 0, gt);
    if (!Frozen(gt)) s.Run(FrameStep::DistanceCulling, 0, gt);
    s.Run(FrameStep::ActiveMatrixUpdate, 0, gt);
    s.Run(FrameStep::UpdatePhysicsWorld, 0, gt);
    s.Run(FrameStep::BodyPairTracking, 0, gt);
    s.Run(FrameStep::SyncFromPhysics, 0, gt);
    s.Run(FrameStep::SecondaryPhysicsSync, 0, gt);
    if (!Frozen(gt)) {
        s.Run(FrameStep::InstanceProcessPass, 0, gt);
        s.Run(FrameStep::ClothUpdateActive, 0, gt);
        s.Run(FrameStep::InstanceDynamicLights, 0, gt);
        // Here the second sweep closes the block, after cloth and lights, whereas Process sweeps
        // before them. Those two passes can therefore still meet instances killed by the process
        // pass.
        s.Run(FrameStep::DestroyKilled, 0, gt);
    }
    s.Run(FrameStep::UpdatePlayerCamera, 0, gt);
    if (!Frozen(gt)) s.Run(FrameStep::ParticleUpdate, 0, gt);
    // Poses are output after the camera update here, the reverse of Process. The cloth wait and
    // copy still come last, so cloth has the final say over the bones.
    s.Run(FrameStep::AnimationOutputPass, 0, gt);
    s.Run(FrameStep::ClothWait, 0, gt);
    s.Run(FrameStep::ClothPoseCopy, 0, gt);
    s.Run(FrameStep::RenderLayerResume, 0, gt);
}

// The outermost call of a step. Input is gathered before the menus and the frame use it, and
// drawing follows whichever frame variant ran, including one that returned early for a hold or a
// pause.
void GameStep(GameTracker* tracker) {
    GameTracker& gt = *tracker;
    GameplayFrameServices& s = GetGameplayFrameServices();
    s.Run(FrameStep::UpdateAllControllers, 0, gt);
    s.Run(FrameStep::ResetStepOverlays, 0, gt);
    // The native menus take the frame's menu input events, built afresh from
    // the first player's controls before each update.
    const InputController* first = gInputControllers[0];
    // With no controller or no action map the queue is built from a null action list, so the call
    // is made on every step and not skipped.
    MenuInput_QueueFromActions(first != nullptr && first->actionMap != nullptr ? first->actionMap->actions : nullptr,
                               GetMenuInputQueue());
    if (DefaultMenuManager* menus = GetDefaultMenuManager()) menus->Update();
    // Tested after the menu update, so a change of the flag made there already selects the variant
    // for this step.
    if (CinematicFrame(gt)) {
        ProcessCinematic(tracker);
    } else {
        Process(tracker);
    }
    s.Run(FrameStep::ServiceFileSystem, 0, gt);
    s.Run(FrameStep::RenderFrame, 0, gt);
    if (s.PlayerInstance(0) != nullptr) s.Run(FrameStep::UpdateStreamGroups, 0, gt);
    s.Run(FrameStep::FrameTimerUpdate, 0, gt);
    // Counts every step, paused and held ones too, and goes up last so that logging and bone
    // traces within a step agree on its number.
    ++gt.gameplayFrameCounter;
}

}  // namespace Gameloop
