#include "frame/level_load.h"

#include "core/tracker/game_flow_state.h"
#include "ui/modal_state.h"
#include "data/stream/scenario_manager.h"

#include <strings.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <utility>

#include "core/containers/keyed_record_list.h"
#include "core/fatal/fatal_error.h"
#include "core/debug/debug_channels.h"
#include "core/fade/fade_channel.h"
#include "core/options/game_options.h"
#include "core/shell/shell_services.h"
#include "core/tracker/game_tracker.h"
#include "core/util/time_util.h"
#include "frame/gameplay_frame.h"
#include "frame/level_load_net.h"
#include "frame/pause.h"
#include "frame/player_intro.h"
#include "frame/unit_intros.h"
#include "data/stream/script_unit_manager.h"
#include "ui/ui_level_resets.h"
#include "data/fs/multi_file_system.h"
#include "data/objects/object_list.h"
#include "data/objects/object_tracker.h"
#include "data/save/save_buffer.h"
#include "data/save/profile_record.h"
#include "data/save/save_game.h"
#include "data/stream/intro_deps_manager.h"
#include "data/stream/level_record.h"
#include "data/stream/relocation_globals.h"
#include "data/stream/stream_groups.h"
#include "data/stream/stream_relocation.h"
#include "data/stream/stream_unit.h"
#include "game/player/inventory.h"
#include "game/player/player_manager.h"
#include "game/player/player_progress.h"
#include "input/input_mode.h"
#include "script/sticky_variables.h"
#include "instance/record/game_notifier.h"
#include "instance/record/instance.h"
#include "instance/birth/instance_birth.h"
#include "data/objects/stream_objects.h"
#include "instance/birth/instance_kill.h"
#include "instance/record/instance_handle.h"
#include "instance/messages/instance_message.h"
#include "net/level_sync_packets.h"
#include "net/network_manager.h"
#include "net/session_state.h"
#include "platform/os/clock.h"
#include "render/backend/pc_render_device.h"
#include "render/layer/area_blend.h"
#include "render/layer/particle_system.h"
#include "render/layer/render_layer.h"
#include "render/layer/unit_environment.h"
#include "render/layer/under_water_ray.h"
#include "render/layer/water_pass.h"
#include "data/stream/stream_state.h"
#include "camera/camera_manager.h"
#include "core/tracker/frame_timer.h"
#include "frame/markup_collection.h"
#include "frame/timed_tables.h"
#include "sound/cinematic_text.h"
#include "sound/music.h"
#include "sound/sound_resource_types.h"

namespace {

char s_areaName[128] = {};
StreamUnit* s_levelUnit = nullptr;
bool s_deferredAdjacency = false;
bool s_minimumWait = false;
const LevelTableEntry* s_levelTable = nullptr;
int32_t s_levelTableCount = 0;
int32_t s_loadState = 1;
LevelFlowHooks s_hooks;

constexpr uint32_t kSleepMs = 5;
constexpr uint64_t kMinimumWaitMs = 15000;
constexpr int32_t kMessagePlayerLevelReady = 35;
constexpr uint32_t kFeatureCinematicFrame = 0x100000;
constexpr int32_t kLevelMusicFade = 60;

bool Running() { return GetShellServices().IsRunning(); }

void UpdateNetwork() {
    if (NetworkManagerPC* network = GetNetworkManager()) network->Update();
}

// One step of every wait: sleep, network, one waiting frame.
void WaitStep(bool scripts) {
    qel::SleepMilliseconds(kSleepMs);
    UpdateNetwork();
    GetShellServices().UpdateWhileWaiting(scripts);
}

// Pumps the game's file system once; true while it still has work.
bool PumpFileSystem() {
    qel::FileSystem* fs = GetMultiFileSystem();
    if (fs == nullptr) return false;
    fs->Process();
    return fs->GetStatus() != 0;
}

void CopyName(char* out, size_t size, const char* name) {
    std::snprintf(out, size, "%s", name != nullptr ? name : "");
}

bool OffsetIsZero(const float offset[3]) { return offset[0] == 0.0f && offset[1] == 0.0f && offset[2] == 0.0f; }

// One row of the shader-usage table: 0 compares the whole name, else that
// many leading characters.
struct UsageRow {
    int32_t length;
    const char* level;
    const char* usage;
};
constexpr UsageRow kUsageRows[] = {
    {0, "obn_bossfight_beast", "bossfight_beast"},
    {0, "obn_bossfight_fire_beast", "bossfight_fire_beast"},
    {0, "obn_5_ae_side_area", "side_area"},
    {20, "obn_bossfight_gaxmor", "bossfight_gaxmor"},
    {8, "obn_1_aa", "level_01"},
    {8, "obn_2_ab", "level_02"},
    {8, "obn_3_ac", "level_03"},
    {8, "obn_4_ad", "level_04"},
    {8, "obn_5_ae", "level_05"},
    {8, "obn_6_af", "level_06"},
    {7, "obn_10_", "level_10"},
    {9, "obn_11_ag", "level_11"},
    {9, "obn_13_ah", "level_13"},
    {9, "obn_14_ai", "level_14"},
    {9, "action_04", "action_04"},
    {9, "action_05", "action_05"},
    {9, "combat_01", "combat_01"},
    {9, "puzzle_02", "puzzle_02"},
    {9, "action_01", "action_01"},
    {9, "combat_03", "combat_03"},
    {9, "combat_04", "combat_04"},
    {9, "puzzle_01", "puzzle_01"},
    {9, "action_02", "action_02"},
    {9, "combat_02", "combat_02"},
    {9, "combat_05", "combat_05"},
    {9, "puzzle_03", "puzzle_03"},
};

// Hands the level's shader-usage list to the render device (none when the
// level has no usage name or its file is missing).
void PrecreateLevelShaders(const char* name) {
    uint32_t size = 0;
    char* data = SHADER_LoadLevelUsage(name, &size);
    qel::GetRenderDevice().PrecreateShaders(reinterpret_cast<const uint8_t*>(data), size);
    delete[] data;
}

// The settings and results a new game keeps of the first live profile, as
// whole values: the five level-result words (22016 is not one of them), the
// two result bytes, the three option bytes, the three 32-bit values, the
// 16-bit value and the 516-byte block.
constexpr ProfileField kCarriedFields[] = {
    {22008, 4}, {22012, 4}, {22020, 4}, {22024, 4}, {22028, 4},
    profile::kLevelResultByte0, profile::kLevelResultByte1, profile::kOptionBytes1104,
    profile::kKeptValues1084, profile::kKeptWord866, profile::kKeptBlock21488,
};
constexpr uint32_t CarriedBytes() {
    uint32_t total = 0;
    for (const ProfileField& f : kCarriedFields) total += f.size;
    return total;
}
constexpr int32_t kOptionSubtitleLanguage = 11;
constexpr int32_t kOptionCarried47 = 47;
constexpr int32_t kOptionInvertFirst = 12;   // 12-15: camera X, Y, aim X, Y inverted
constexpr int32_t kOptionInvertCount = 4;

ProfileOptionsApply s_applyProfileOptions = nullptr;

// The sticky variables and the sticky regions of both save buffers.
void ClearStickyState() {
    GetStickyVariables().Reset();
    SAVE_ClearWorkBuffers();
}

// A new game that keeps the player's settings: what survives is taken from the
// first live profile and the options, the save memory starts again (whole
// profiles kept when they came from a loaded save), and it is all put back.
void StartNewGameKeepingSettings() {
    const uint8_t* before = SAVE_GetFirstLiveProfile();
    uint8_t carried[CarriedBytes()];
    uint32_t at = 0;
    for (const ProfileField& f : kCarriedFields) {
        std::memcpy(carried + at, before + f.offset, f.size);
        at += f.size;
    }
    uint8_t stampWords[profile::kTimeStampWords.size];
    std::memcpy(stampWords, before + profile::kTimeStampWords.offset, sizeof stampWords);
    const uint64_t stamp = ProfileLoadU64(before, profile::kTimeStamp);
    const float subtitles = GetGameOption(kOptionSubtitleLanguage);
    const float option47 = GetGameOption(kOptionCarried47);
    float inverts[kOptionInvertCount];
    for (int32_t i = 0; i < kOptionInvertCount; ++i) inverts[i] = GetGameOption(kOptionInvertFirst + i);
    const uint8_t gamepadMode = INPUT_GetModeFlags().gamepadMode;

    if (SAVE_ProfilesFromSave()) {
        ClearStickyState();
        SAVE_DeleteInstanceRecords();
        SAVE_ResetBuffers(true);
    } else {
        SAVE_ClearMemory();
    }

    // The records were made again: the profile is found afresh.
    uint8_t* live = SAVE_GetFirstLiveProfile();
    SetGameOption(kOptionSubtitleLanguage, subtitles, true);
    SetGameOption(kOptionCarried47, option47, true);
    INPUT_GetModeFlags().gamepadMode = gamepadMode;
    for (int32_t i = 0; i < kOptionInvertCount; ++i) SetGameOption(kOptionInvertFirst + i, inverts[i], true);
    at = 0;
    for (const ProfileField& f : kCarriedFields) {
        std::memcpy(live + f.offset, carried + at, f.size);
        at += f.size;
    }
    ProfileStoreU16(live, profile::kSubtitleLanguage, static_cast<uint16_t>(GameOptionToInt(subtitles)));
    if (s_applyProfileOptions != nullptr) s_applyProfileOptions(live);
    if (stamp > ProfileLoadU64(live, profile::kTimeStamp)) {
        ProfileStoreU64(live, profile::kTimeStamp, stamp);
        std::memcpy(live + profile::kTimeStampWords.offset, stampWords, sizeof stampWords);
    }
}

// The session counter and the one each live profile saved.
void ClearSessionCounters(GameTracker& gt) {
    gt.sessionCounter = 0;
    for (int32_t player = 0; player < 2; ++player) {
        if (uint8_t* live = SAVE_GetFixedRecord(nullptr, player, 0)) ProfileStoreU32(live, profile::kSessionCounter, 0);
    }
}

// The level's music on channel 0: the track the first live profile names (its
// second name when its selector is set), the default track for "dummy", none
// for an empty name.
void StartLevelMusic() {
    const uint8_t* live = SAVE_GetFixedRecord(nullptr, 0, 0);
    char track[kMusicNameBytes] = {};
    if (live != nullptr) {
        const ProfileField field =
            ProfileLoadU8(live, profile::kMusicSelector) != 0 ? profile::kMusicNameSecond : profile::kMusicNameFirst;
        const size_t n = strnlen(reinterpret_cast<const char*>(live + field.offset), field.size);
        std::memcpy(track, live + field.offset, n < sizeof track - 1 ? n : sizeof track - 1);
    }
    if (strcasecmp(track, "dummy") == 0) CopyName(track, sizeof track, MUSIC_GetDefaultTrack());
    MUSIC_Request(0, track[0] != '\0' ? track : nullptr, kLevelMusicFade, kLevelMusicFade, true);
}

// A new level gives each player the pool its character brings: inventory
// counter 0 starts from nothing and takes the pool units of kind 0.
void RefillPlayerPools() {
    for (int32_t i = 0; i < PlayerManager::kMaxPlayers; ++i) {
        Player* player = PlayerManager::GetPlayer(i);
        if (player == nullptr) continue;
        player->m_inventory->counterValue[0] = 0;
        player->m_inventory->AddCounterClamped(0, player->GetPoolUnits(0));
    }
}

void IntroduceLocalInstances() {
    SAVE_IntroducePendingInstances();
    for (int32_t slot = 0; slot < kStreamUnitSlotCount; ++slot) {
        StreamUnit* unit = STREAM_GetUnitSlot(slot);
        if (unit != nullptr && unit->loadState == kStreamUnitLoaded) STREAM_IntroduceUnitInstances(unit, unit->unitId);
    }
}

}  // namespace

void SetLevelFlowHooks(const LevelFlowHooks& hooks) { s_hooks = hooks; }
void LEVEL_SetProfileOptionsApply(ProfileOptionsApply apply) { s_applyProfileOptions = apply; }
void LevelFlow_CloseLoadingDisplay() {
    if (s_hooks.closeLoadingDisplay != nullptr) s_hooks.closeLoadingDisplay();
    if (ScriptUnitListeners* listeners = GetScriptUnitListeners()) listeners->LoadingClosed(gGT.currentUnitId);
}
void LevelFlow_ClearNamedObjects() {
    if (s_hooks.clearNamedObjects != nullptr) s_hooks.clearNamedObjects();
}

void LevelFlow_RaiseLoadScreenEvent() {
    if (s_hooks.raiseLoadScreenEvent != nullptr) s_hooks.raiseLoadScreenEvent();
}
void LoadScreenNotify() {
    if (s_hooks.notifyLoadScreen != nullptr) s_hooks.notifyLoadScreen();
}
void LevelFlow_CloseMenus() {
    if (s_hooks.closeMenus != nullptr) s_hooks.closeMenus();
}

void GameplayStartHandshakeAndWait(bool scripts, const char* logPrefix, bool* waiting) {
    NetworkManagerPC* network = GetNetworkManager();
    // A host alone in its session has nobody to start with.
    if (network == nullptr || !network->IsInOnlineSession() || !network->HasPartner()) return;
    // From here this machine waits for the host's start, also before the host
    // answered (a joining machine's own countdown is still 0).
    network->SetGameplayTimerWait();
    network->SendToHost(GamePlayHandshakePacket(GamePlayHandshakePacket::kKindLoaded, 0, 0, 0));
    network->PrintGameplayTimerStats();
    // A game told to quit stops waiting for a start that may never come.
    while (network->WaitsForGameplayStart() && Running()) {
        if (waiting != nullptr) *waiting = true;
        WaitStep(scripts);
        LevelFlow_RaiseLoadScreenEvent();
    }
    QEL_DPRINTF(g_dcStream, "[%s] Gameplay timer has expired. starting game.\n", logPrefix);
}

void LevelFlow_RequestState(int32_t id) {
    if (s_hooks.requestState != nullptr) s_hooks.requestState(id);
}

char* SHADER_LoadLevelUsage(const char* levelName, uint32_t* size) {
    *size = 0;
    const char* usage = SHADER_UsageNameForLevel(levelName);
    if (usage == nullptr) return nullptr;
    char path[256];
    std::snprintf(path, sizeof path, "\\zev\\game\\pc\\shaderlib\\ShaderUsage_%s.bin", usage);
    qel::FileSystem* fs = GetMultiFileSystem();
    if (fs == nullptr || !fs->FileExists(path)) return nullptr;
    return qel::LoadWholeFile(path, fs, size);
}

const char* SHADER_UsageNameForLevel(const char* levelName) {
    if (levelName == nullptr) return nullptr;
    for (const UsageRow& row : kUsageRows) {
        const bool match = row.length == 0 ? strcasecmp(levelName, row.level) == 0
                                           : strncasecmp(levelName, row.level, static_cast<size_t>(row.length)) == 0;
        if (match) return row.usage;
    }
    return nullptr;
}

bool STREAM_IsDeferredAdjacency() { return s_deferredAdjacency; }
void STREAM_SetDeferredAdjacency(bool on) { s_deferredAdjacency = on; }
void STREAM_SetMinimumWait(bool on) { s_minimumWait = on; }
StreamUnit* STREAM_GetLevelUnit() { return s_levelUnit; }

bool STREAM_IsUnitInRestoreList(int32_t unitId) {
    if (!STREAM_IsRestoring()) return false;
    // Read from the level state each time: the restore has just put the
    // checkpoint's list there.
    const uint8_t* live = SAVE_GetFixedRecord(nullptr, 0, 0);
    if (live == nullptr) return false;
    const int32_t count = ProfileResidentUnitCount(live);
    for (int32_t i = 0; i < count; ++i) {
        if (ProfileResidentUnitId(live, i) == unitId) return true;
    }
    return false;
}

namespace Gameloop {

bool StartLevelToStateTen() { return GameFlow::WaitForInput(); }

void StartLevel(const char* name, bool toStateTen, bool requireImmediateAdjacent, bool carryOver, bool grantItems) {
    // The partner starts the same level, without waiting for save buffers.
    LEVEL_HostBroadcastLevelLoad(name, toStateTen, requireImmediateAdjacent, carryOver, true, true);
    GameFlow::SetWaitForInput(toStateTen);
    if (SAVE_GetWorkingBuffer() != nullptr) {
        if (carryOver) {
            StartNewGameKeepingSettings();
        } else {
            // The level continues the game: only what the instances left goes.
            SessionState_SetSaveInfoPending(false);
            ClearStickyState();
            SAVE_DeleteInstanceRecords();
        }
    }
    for (int32_t i = 0; i < PlayerManager::kMaxPlayers; ++i) {
        PlayerProgressData::SetPlayerStat1(i, 1.0f);
        PlayerProgressData::SetPlayerStat2(i, 0.0f);
        if (Player* player = PlayerManager::GetPlayer(i)) player->m_score.ResetLevelCounts();
    }
    PlayerManager::SetNewLevel(true);
    if (PlayerManager* players = PlayerManager::Get()) players->playersNotPlaced = 1;
    if (grantItems) {
        for (int32_t i = 0; i < PlayerManager::kMaxPlayers; ++i) INVENTORY_GrantItemTable(PlayerManager::GetPlayer(i));
    }
    if (uint8_t* live = SAVE_GetFixedRecord(nullptr, 0, 0)) {
        ProfileStoreF32(live, profile::kLevelTimer, 0.0f);
        if (ProfileLoadU8(live, profile::kOptionsSet) == 0) ProfileStoreU8(live, profile::kOptionsSet, 1);
    }
    CopyName(gGT.levelName, sizeof gGT.levelName, name);
    gGT.requireImmediateAdjacentUnitLoad = requireImmediateAdjacent ? 1 : 0;
    const int32_t state = s_hooks.currentState != nullptr ? s_hooks.currentState() : 0;
    if (state == 1) {
        gGT.levelRequestMode = 4;
    } else {
        LevelFlow_RequestState(2);
    }
    UI_ResetHudMenu();
    LevelFlow_CloseMenus();
    SetPlayersMenuControl();
}

bool _WaitOnLoad() {
    QEL_DPRINTF(g_dcStream, "[Gameloop::_WaitOnLoad()] start waiting\n");
    do {
        WaitStep(true);
    } while (GetShellServices().ServiceFileSystem() && Running());
    QEL_DPRINTF(g_dcStream, "[Gameloop::_WaitOnLoad()] end waiting\n");
    return Running();
}

StreamUnit* PrepareAndLoadLevel(const char* name, GameTracker* tracker) {
    GameTracker& gt = tracker != nullptr ? *tracker : gGT;
    const bool loadingSaveGame = s_hooks.loadingSaveGame != nullptr && s_hooks.loadingSaveGame();
    // Scenarios of the level being left release their overlay units.
    qel::ScenarioManager_LevelChange();
    // Per-level state of the level left goes before the next one loads.
    KeyedRecordList_Reset();
    SessionState_Reset(nullptr);
    const uint32_t pauseMenuBit = gt.gameMode == kGameModePausedMenu ? (gt.stateFlags & kStateFlagPaused) : 0;
    if (!loadingSaveGame) {
        // A fresh level counts its session from nothing and brings no save
        // buffers to the partner.
        ClearSessionCounters(gt);
        LEVEL_HostSendNotSendingBuffers();
    }
    LevelFlow_CloseMenus();
    if (CameraManager* camera = GetCameraManager()) camera->SetTargetForAll(nullptr);
    gt.stateFlags |= pauseMenuBit;
    TimedSlots_Clear();
    MARKUP_StartCollection();
    ClearScreenTextSlots();
    GetParticleSystem().Reset();
    qel::RAY_ResetForLevel();
    TimedObjects_Reset();
    ClearWeightedRenderQueue();
    ClearDataBlendSlots();
    qel::GetRenderDevice().EndCapture();
    // The wait for the level is no frame of play.
    FrameTimer_Reset();
    Pause_ClearRequested();
    // A joining machine asks the host for its save data once for each level.
    if (NetworkManagerPC* network = GetNetworkManager()) network->SetSaveDataRequested(false);
    STREAM_SetLevelLoading(true);
    if (!_WaitOnLoad()) return nullptr;
    StreamUnit* unit = STREAM_LevelLoadAndInit(name, &gt);
    // The level's screen overlay comes from the unit it starts in.
    qel::RENDER_ResetLevelOverlay(unit);
    return unit;
}

int32_t CompleteLevelLoadAndInit(const char* name, GameTracker* tracker) {
    GameTracker& gt = tracker != nullptr ? *tracker : gGT;
    QEL_DPRINTF(g_dcStream, "[Gameloop::CompleteLevelLoadAndInit] %s\n", name != nullptr ? name : "");
    NetworkManagerPC* network = GetNetworkManager();
    if (network != nullptr) network->ErrorManager().SetSessionActive(false);
    const uint64_t start = qel::GetTimeMilliseconds();
    const bool minimumWait = s_minimumWait;
    s_minimumWait = false;
    PrecreateLevelShaders(name);

    StreamUnit* mainUnit = STREAM_GetStreamUnitWithID(gt.currentUnitId);
    if (_WaitOnLoad()) {
        if ((gt.featureFlagsA & kFeatureCinematicFrame) == 0) {
            _IntroducePlayers(mainUnit);
            STREAM_ApplyLevelSettings(gt.currentUnitId);
            Pause_ClearAllowedValue();
        }
        if (mainUnit != nullptr) mainUnit->flags |= kStreamUnitLevelUnit;
        // The scripts' exit stopped the last level's sound; this level's
        // starts now, and the next exit stops it again unless the scripts
        // say otherwise.
        if (std::exchange(GameFlow::ScriptFlagBOneShot(), 0) != 0) GameFlow::ScriptFlagB() = 0;
        StartLevelMusic();
        IntroduceLocalInstances();
        QEL_DPRINTF(g_dcStream, "[Gameloop::CompleteLevelLoadAndInit] Local instances introduced\n");

        for (;;) {
            WaitStep(false);
            if (!Running()) break;
            // A group whose file cannot be read never loads: the level cannot
            // be played, as without its main unit.
            char failed[512];
            if (STREAM_FailedStreamGroupFile(failed, sizeof failed))
                FatalError("Can't load level %s: %s is missing or damaged", name != nullptr ? name : "", failed);
            const bool busy = PumpFileSystem();
            const bool waited = !minimumWait || qel::GetTimeMilliseconds() - start >= kMinimumWaitMs;
            if (!busy && STREAM_AllStreamGroupsLoaded() && !qel::GetRenderDevice().IsLoading() && waited) break;
        }
        QEL_DPRINTF(g_dcStream, "[Gameloop::CompleteLevelLoadAndInit] Done waiting for component and cell streaming\n");

        for (int32_t i = 0; i < 2; ++i) {
            if (Instance* player = GAMELOOP_GetPlayerInstance(i)) INSTANCE_PostMessage(player, kMessagePlayerLevelReady, 0);
        }
        if (PlayerManager::IsNewLevel()) RefillPlayerPools();
        PlayerManager::SetNewLevel(false);
        const bool session = network != nullptr && network->IsInOnlineSession();
        if (network != nullptr && (session || network->IsInLobby())) network->SetGameInProgress(true);
        if (session && !network->IsHost() && !network->SaveDataRequested()) {
            QEL_DPRINTF(g_dcStream, "[Gameloop::CompleteLevelLoadAndInit] Client sending RequestSaveDataPacket\n");
            network->SetSaveDataRequested(true);
            network->SendToHost(RequestSaveDataPacket());
        }
        if (session) {
            // What the loading switch held back comes in now.
            STREAM_SetLevelLoading(false);
            IntroduceLocalInstances();
            STREAM_SetLevelLoading(true);
            GameplayStartHandshakeAndWait(false, "Gameloop::CompleteLevelLoadAndInit");
            network->ErrorManager().SetSessionActive(false);
        } else {
            QEL_DPRINTF(g_dcStream, "[Gameloop::CompleteLevelLoadAndInit] NOT and online game.\n");
        }
        LoadScreenNotify();
        if (!session && !s_deferredAdjacency) {
            QEL_DPRINTF(g_dcStream, "[Gameloop::CompleteLevelLoadAndInit] closing loading display. not online game "
                                    "and not waiting for cine\n");
            LevelFlow_CloseLoadingDisplay();
            if (UserManagerPC* users = GetUserManager()) users->LoadingDisplayClosed();
        }
        if (Running()) {
            FadeChannel_Start(3, 100, 0, 0);
            FadeChannel_Start(3, 0, 30, 0);
            if (qel::WaveSection* waves = qel::GetWaveSection()) waves->LevelStarted();
            GetGameNotifier()->OnLevelLoadCompleted();
            if (ScriptUnitListeners* listeners = GetScriptUnitListeners()) listeners->LevelLoaded(gGT.currentUnitId);
        }
        STREAM_SetLevelLoading(false);
    }
    const int32_t result = SetRenderPaused(0);
    // The host keeps its waiting-for-players screen up until its partner is in.
    if (network != nullptr && network->IsInOnlineSession() && !network->IsHost()) {
        network->SendToHost(RemoveWaitOnPlayersScreenPacket());
    }
    return result;
}

}  // namespace Gameloop

StreamUnit* STREAM_LevelLoadAndInit(const char* name, GameTracker* tracker) {
    GameTracker& gt = tracker != nullptr ? *tracker : gGT;
    QEL_DPRINTF(g_dcStream, "STREAM_LevelLoadAndInit %s\n", name != nullptr ? name : "");
    if (name == nullptr || name[0] == '\0') return nullptr;
    bool previousResident = false;
    if (s_areaName[0] != '\0') {
        STREAM_AbortAreaLoad(s_areaName);
        const StreamUnit* previous = STREAM_GetStreamUnitByName(s_areaName);
        previousResident = previous != nullptr && previous->loadState == kStreamUnitLoaded;
    }
    CopyName(s_areaName, sizeof s_areaName, name);

    const StreamUnit* resident = STREAM_GetStreamUnitByName(name);
    const bool wasResident = resident != nullptr && resident->loadState == kStreamUnitLoaded;
    StreamUnit* unit = STREAM_LoadUnit(name, nullptr, true);
    if (unit == nullptr) return nullptr;
    if (!wasResident) s_levelUnit = unit;
    while (unit->loadState == kStreamUnitLoading && Running()) {
        PumpFileSystem();
        UpdateNetwork();
        qel::SleepMilliseconds(kSleepMs);
        if (unit->loadState != kStreamUnitLoading) break;
        GetShellServices().UpdateWhileWaiting(false);
    }
    // A file that could not be read or a level that was refused frees the slot.
    if (unit->loadState != kStreamUnitLoaded || strcasecmp(unit->name, name) != 0) return nullptr;

    if (Running()) {
        unit->flags |= kStreamUnitLevelUnit;
        float offset[3] = {0.0f, 0.0f, 0.0f};
        NetworkManagerPC* network = GetNetworkManager();
        if (network != nullptr && (network->IsJoiningSession() || network->LoadingFromBuffer())) {
            // The host's header stored its offset under the level's object id.
            const int32_t key = network->LoadingFromBuffer() ? OBJLIST_FindObjectId(unit->name) : unit->unitId;
            const float* stored = network->LookupUnitRecord(key);
            for (int k = 0; k < 3; ++k) offset[k] = stored[k];
        }
        STREAM_NewPass();
        for (uint32_t i = 0; i < unit->level->portals.count; ++i) {
            STREAM_MarkUnitWanted(unit->level->portals.first.Get()[i].unitId);
        }
        STREAM_MarkUnitWanted(unit->unitId);
        STREAM_DumpUnwantedUnits();
        if (!OffsetIsZero(offset)) {
            RelocateWorld(offset);
            STREAM_RelocateUnit(unit, offset);
            STREAM_RelocateGlobals(offset);
        }
        GetGameNotifier()->OnLevelLoadedWithStartData(offset);
        QEL_DPRINTF(g_dcStream, "gGT->requireImmediateAdjacentUnitLoad = %s\n",
                    gt.requireImmediateAdjacentUnitLoad ? "TRUE" : "FALSE");
        const bool fastLoadAllowed = (unit->level->settings.flags & kLevelFlagFastLoad) != 0;
        if (!fastLoadAllowed || wasResident || previousResident || gt.requireImmediateAdjacentUnitLoad) {
            STREAM_LoadAdjacentUnits(unit);
            gt.requireImmediateAdjacentUnitLoad = 0;
        } else {
            QEL_DPRINTF(g_dcStream, "%s: fast level load, do not load adjacent units\n", name);
            s_deferredAdjacency = true;
        }
    }
    return unit;
}

void STREAM_LoadAdjacentUnits(StreamUnit* unit) {
    if (unit == nullptr || unit->level == nullptr) return;
    LevelRecord* level = unit->level;
    for (uint32_t i = 0; i < level->portals.count; ++i) {
        LevelPortal* portal = &level->portals.first.Get()[i];
        char name[sizeof portal->unitName + 1];
        std::memcpy(name, portal->unitName, sizeof portal->unitName);
        name[sizeof portal->unitName] = '\0';
        bool seen = false;
        for (uint32_t j = 0; j < i && !seen; ++j) {
            const LevelPortal& earlier = level->portals.first.Get()[j];
            seen = strncasecmp(earlier.unitName, name, sizeof earlier.unitName) == 0;
        }
        if (seen) continue;
        const LevelSignal* own = STREAM_FindSignalWithID(level, portal->ownSignal);
        const bool loadWithUnit = own != nullptr && (own->flags & kSignalFlagLoadWithUnit) != 0;
        if (loadWithUnit || STREAM_IsUnitInRestoreList(portal->unitId)) {
            STREAM_LoadUnit(name, portal, true);
        } else {
            STREAM_FindUnitByName(name, portal);
        }
    }
    STREAM_ClearRestoring();
}

namespace {

qel::InstanceHandle s_levelObject;
int32_t s_levelObjectRef = 0;   // the object id the level object holds a tracker reference on
uint8_t s_currentLevelByte = 0;
float s_levelValues[2] = {kLevelValueDefault, kLevelValueDefault};

void KillLevelObject() {
    if (Instance* current = s_levelObject.Get()) INSTANCE_Kill(current);
    s_levelObject = qel::InstanceHandle{};
    if (s_levelObjectRef != 0) STREAM_ReleaseObject(s_levelObjectRef);
    s_levelObjectRef = 0;
}

// Requests an object the level needs at once and waits for it, pumping the
// file system; null (and no reference kept) when it cannot be loaded.
const ObjectTrackerEntry* RequestObjectAndWait(int32_t id) {
    const ObjectTrackerEntry* entry = STREAM_RequestObjectEntry(id);
    if (entry == nullptr) return nullptr;
    while (entry->state == kObjectStateLoading && Running()) {
        // A file system with nothing left to do will never finish the load.
        if (!PumpFileSystem() && entry->state == kObjectStateLoading) break;
        if (entry->state == kObjectStateLoading) qel::SleepMilliseconds(kSleepMs);
    }
    if (entry->state == kObjectStateLoaded) return entry;
    STREAM_ReleaseObject(id);
    return nullptr;
}

void SpawnLevelObject(const LevelRecord* level, const Instance* player) {
    const LevelObjectSettings* settings = level != nullptr ? level->levelObject.Get() : nullptr;
    const uint16_t id = settings == nullptr ? 0 : settings->useAlternative != 0 ? settings->alternativeId : settings->objectId;
    if (id == 0) {
        if (settings == nullptr || settings->keep == 0) KillLevelObject();
        return;
    }
    const Instance* current = s_levelObject.Get();
    if (current != nullptr && current->object != nullptr && current->object->objectId == id) return;
    KillLevelObject();
    const ObjectTrackerEntry* object = RequestObjectAndWait(id);
    if (object == nullptr) return;
    s_levelObjectRef = id;
    Instance* made = INSTANCE_BirthObject(player->streamUnitID, player->position, qel::Vector3{}, nullptr, object, 0, true, 0, 0);
    if (made == nullptr) return;
    made->flags |= kInstanceFlagHidden;
    s_levelObject.Set(made);
}

}  // namespace

int32_t STREAM_ApplyLevelSettings(int32_t unitId) {
    // The per-level tracking, the stream groups and the level object follow
    // player 0; without it nothing is applied.
    const Instance* player = GAMELOOP_GetPlayerInstance(0);
    if (player == nullptr) return 0;
    const float position[3] = {player->position.x, player->position.y, player->position.z};
    STREAM_UpdateStreamGroups(STREAM_GetStreamUnitWithID(unitId), position);
    const LevelRecord* level = STREAM_GetLevelWithID(unitId);
    SpawnLevelObject(level, player);
    if (level == nullptr) return 0;
    s_currentLevelByte = level->settings.bytes[kLevelSettingsModeByte];
    const LevelObjectSettings* settings = level->levelObject.Get();
    const bool own = settings != nullptr && settings->hasLevelValues != 0;
    for (int k = 0; k < 2; ++k) s_levelValues[k] = own ? settings->levelValues[k] : kLevelValueDefault;
    return s_currentLevelByte;
}

uint8_t STREAM_GetCurrentLevelByte() { return s_currentLevelByte; }
float STREAM_GetLevelValue(int32_t index) { return index == 0 || index == 1 ? s_levelValues[index] : kLevelValueDefault; }
Instance* STREAM_GetLevelObject() { return s_levelObject.Get(); }
void STREAM_ResetLevelObject() { KillLevelObject(); }

void InGame_SetLevelTable(const LevelTableEntry* entries, int32_t count) {
    s_levelTable = entries;
    s_levelTableCount = entries != nullptr && count > 0 ? count : 0;
}

int32_t InGame_LoadLevel(int32_t index, const char* name) {
    const bool named = name != nullptr && name[0] != '\0';
    const bool inTable = index >= 0 && index < s_levelTableCount;
    if (!inTable && !named) {
        QEL_DPRINTF(g_dcStream, "InGame_LoadLevel - no level %d\n", index);
        return 0;
    }
    // Names longer than the tracker's buffer are cut there, never written past
    // it; the name may be the tracker's own buffer.
    char chosen[sizeof gGT.levelName];
    CopyName(chosen, sizeof chosen, named ? name : s_levelTable[index].name);
    CopyName(gGT.levelName, sizeof gGT.levelName, chosen);
    QEL_DPRINTF(g_dcStream, "InGame_LoadLevel - %s\n", gGT.levelName);
    if (index == 1 && !named) {
        gGT.levelFlags |= kLevelFlagInGameLevelLoad;
    } else {
        gGT.levelFlags &= ~kLevelFlagInGameLevelLoad;
    }
    // A name given with an index outside the table has no entry to take a
    // value from.
    SetGameOption(kGameOptionLevelValue, 0.0f, true);
    SetGameOption(kGameOptionLevelValueApplied, inTable ? s_levelTable[index].value : 0.0f, true);
    InGame_UnloadLevel();
    gGT.levelRequestMode = 8;
    LevelFlow_RequestState(2);
    QEL_DPRINTF(g_dcStream, "InGame_LoadLevel - SetLoadingSaveGame TRUE\n");
    if (s_hooks.setLoadingSaveGame != nullptr) s_hooks.setLoadingSaveGame(true);
    gGT.requireImmediateAdjacentUnitLoad = 1;
    SessionState_SetSaveInfoPending(false);
    LEVEL_HostAnnounceLevelChange(gGT.levelName);
    return 1;
}

void STREAM_DumpLevelsAndPlayerObjects() {
    // The characters die with their units: take their objects first.
    int32_t objects[PlayerManager::kMaxPlayers];
    int32_t count = 0;
    for (int32_t i = 0; i < PlayerManager::GetSessionPlayerCount() && i < PlayerManager::kMaxPlayers; ++i) {
        Player* player = PlayerManager::GetPlayer(i);
        const Instance* character = player != nullptr ? player->m_instance : nullptr;
        if (character != nullptr && character->object != nullptr) objects[count++] = character->object->objectId;
    }
    // The level object goes with the level, and its object with it.
    STREAM_ResetLevelObject();
    STREAM_DumpAllLevels(nullptr, false);
    for (int32_t i = 0; i < count; ++i) STREAM_DumpObject(objects[i]);
    gGT.currentUnitId = 0;
}

void InGame_UnloadLevel() {
    STREAM_ReleaseHeldHandle();
    STREAM_DumpLevelsAndPlayerObjects();
    GetParticleSystem().Reset();
    for (int32_t i = 1; i < kHeldStreamHandleCapacity; ++i) STREAM_ReleaseHeldHandle();
}

void PollPendingLevelLoad_SetState(int32_t state) { s_loadState = state; }

int32_t PollPendingLevelLoad() {
    const int32_t state = s_loadState;
    int32_t& lastSeen = GetModalState().lastLoadState;
    if (state != lastSeen) QEL_DPRINTF(g_dcStream, "PollPendingLevelLoad: load state %d\n", state);
    const bool started = state == 6 && lastSeen != 6;
    lastSeen = state;
    if (!started) return state;
    const int32_t result = InGame_LoadLevel(gGT.pendingLevelIndex, gGT.levelName);
    // The dialog that asked for the load is answered by it.
    if (GetModalState().dialogMode == kModalDialogOpen) ModalDialog_SetState(kModalDialogConfirm);
    return result;
}
