#include "app/shell/main_loop.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "ai/behavior/enemy_behavior_context.h"
#include "ai/enemy_birth.h"
#include "ai/enemy_nav_list.h"
#include "ai/enemy_routing.h"
#include "ai/enemy_senses.h"
#include "ai/nav_adapter.h"
#include "ai/planner_obstacles.h"
#include "ai/sensors.h"
#include "ai/state/enemy_state_machine.h"
#include "app/settings/registry_settings.h"
#include "app/shell/init_game.h"
#include "core/fatal/failure_dialog.h"
#include "core/fields/vector_field.h"
#include "core/shell/shell_services.h"
#include "app/shell/main_window.h"
#include "app/shell/screenshot_tasks.h"
#include "app/shell/shell_text.h"
#include "app/shell/ui_text_harness.h"
#include "app/shell/coop_harness.h"
#include "app/shell/user_data_request.h"
#include "app/text/local_str.h"
#include "core/memory/stream_heaps.h"
#include "core/tracker/frame_timer.h"
#include "platform/os/clock.h"
#include "core/tracker/game_tracker.h"
#include "core/util/global_byte_vars.h"
#include "data/fs/multi_file_system.h"
#include "data/objects/game_data_startup.h"
#include "data/objects/object_tracker.h"
#include "data/save/save_buffer.h"
#include "data/save/user_data_storage.h"
#include "camera/camera_control.h"
#include "game/player/player_manager.h"
#include "instance/record/handle_record_table.h"
#include "instance/record/instance_geometries.h"
#include "instance/record/render_items.h"
#include "camera/camera_manager.h"
#include "camera/player_camera.h"
#include "game/combat/health_component.h"
#include "game/player/player_setup.h"
#include "game/statecontrol/sc_ride_actions.h"
#include "input/input_devices.h"
#include "input/ui_input.h"
#include "physics/multibody_system.h"
#include "physics/physics_world.h"
#include "instance/record/game_notifier.h"
#include "game/markup/game_services.h"
#include "instance/markup/markup_manager.h"
#include "net/achievements.h"
#include "net/network_manager.h"
#include "net/leaderboards.h"
#include "net/session_state.h"
#include "objects/family/projectile_family.h"
#include "objects/family/family_scratch.h"
#include "objects/family/object_family.h"
#include "render/backend/pc_device_manager.h"
#include "render/backend/pc_render_device.h"
#include "ui/text/screen_text.h"
#include "ui/text/text_renderer.h"
#include "render/layer/beam.h"
#include "render/layer/dynamic_light.h"
#include "render/layer/fx_instructions.h"
#include "render/layer/frame_lighting.h"
#include "render/layer/glow.h"
#include "render/layer/particle_system.h"
#include "render/layer/render_layer.h"
#include "render/layer/render_view.h"
#include "render/layer/ring.h"
#include "render/layer/unit_environment.h"
#include "render/layer/unit_render.h"
#include "render/layer/terrain_callbacks.h"
#include "render/layer/under_water_ray.h"
#include "render/layer/weather_pass.h"
#include "script/garbage_collector.h"
#include "script/script_caller.h"
#include "script/script_dispatcher_manager.h"
#include "script/script_exec.h"
#include "script/script_globals.h"
#include "data/stream/scenario_manager.h"
#include "script/script_input.h"
#include "script/script_manager.h"
#include "script/script_object.h"
#include "script/script_section.h"
#include "script/script_text.h"
#include "data/stream/script_unit_manager.h"
#include "sound/sound_info.h"
#include "sound/sound_kit.h"
#include "sound/sound_owner.h"
#include "sound/sound_voice.h"
#include "sound/wave_section.h"
#include "sound/sound_system.h"
#include "sound/movie_player.h"
#include "sound/cinematic_handler.h"
#include "frame/game_flow.h"
#include "ui/front_end_screens.h"
#include "ui/flow/leaderboards_menu.h"
#include "ui/widgets/widget_tree.h"
#include "ui/named_object_list.h"
#include "data/stream/level_record.h"
#include "data/stream/stream_groups.h"
#include "data/stream/stream_unit.h"
#include "data/stream/unit_dump_queue.h"
#include "frame/level_load.h"
#include "ui/modal_state.h"
#include "data/res/resource_files.h"
#include "data/stream/intro_deps_manager.h"
#include "data/stream/shared_array.h"
#include "data/stream/stream_lookup_tables.h"
#include "net/net_blocks.h"
#include "render/scene/scene.h"
#include "render/scene/world_scene.h"

namespace {
std::string g_exitSummary;

FrameServices g_defaultServices;
FrameServices* g_services = nullptr;
uint32_t g_passLimit = 0;
bool g_mainMenu = false;
bool g_keepRunning = true;
float g_delayedNotice = 0.0f;
IndicatorPulse g_pulse;

struct PendingMovie {
    char name[256] = {};
    int32_t flag = 0;
    bool pending = false;
} g_movie;

FrameServices& S() { return GetFrameServices(); }

}  // namespace

// ---- default service bodies: the subsystems' own entry points ----

float FrameServices::FrameStep() { return gGT.frameStep; }
float FrameServices::FrameTime() { return gGT.frameTime; }
uint8_t FrameServices::GameMode() { return gGT.gameMode; }
bool FrameServices::InitGame() { return ::InitGame(); }
void FrameServices::RequestMenuState(int32_t id) {
    if (UiMenuStateManager* m = GetUiMenuStateManager()) m->RequestState(id);
}
void FrameServices::MoviePlay(const char* name, int32_t flag) { MOVIE_Play(name, flag); }
int32_t FrameServices::PresentMode() { return qel::GetRenderDevice().presentMode; }
void FrameServices::SetPresentMode(int32_t mode) { qel::GetRenderDevice().presentMode = mode; }
void FrameServices::FireFrameNotifyList() { qel::FireFrameNotifyList(); }
void FrameServices::UserManagerUpdate() {
    if (UserManagerPC* users = GetUserManager()) users->Update();
}
void FrameServices::PollPendingLevelLoad() { ::PollPendingLevelLoad(); }
void FrameServices::AsyncTaskManagerUpdate() { AsyncTaskManager::Get().Update(); }
void FrameServices::GameFlowDispatch() { ::GameFlowDispatch(&gGT); }
int32_t FrameServices::FileSystemStatus() {
    qel::FileSystem* fs = GetMultiFileSystem();
    return fs ? fs->GetStatus() : 0;
}
void FrameServices::FileSystemProcess() {
    if (qel::FileSystem* fs = GetMultiFileSystem()) fs->Process();
}
void FrameServices::NetworkManagerUpdate() {
    if (NetworkManagerPC* n = GetNetworkManager()) n->Update();
}
void FrameServices::MultiplexStreamUpdateAll(float seconds) { qel::MultiplexStream::UpdateAll(seconds); }
void FrameServices::FeedCinematicStream() {
    // Nothing to feed until a cinematic stream reader exists.
    if (!qel::GetCinematicStreamReader()) return;
}
void FrameServices::SoundUpdate(float seconds) { SOUND_Update(seconds); }
void FrameServices::UpdateWidgets() { ::UpdateWidgets(); }
// The menu states, then the error display, whose conditions read them.
void FrameServices::MenuStateManagerUpdate() {
    if (UiMenuStateManager* m = GetUiMenuStateManager()) m->Update();
    if (ErrorDisplayManager* errors = GetErrorDisplayManager()) errors->Update(gGT.frameStep * (1.0f / 30.0f), false);
}
void FrameServices::LeaderboardsPoll() { GetLeaderboardsManager()->Poll(); }
void FrameServices::LeaderboardsProcessResults() { GetLeaderboardsManager()->ProcessQueue(); }
void FrameServices::LeaderboardsSend() { GetLeaderboardsManager()->CompleteJobs(); }
void FrameServices::PopupQueueUpdate(float seconds) { PopupQueue::Update(seconds); }
void FrameServices::DispatchPlayerSensorEvents() { ::DispatchPlayerSensorEvents(); }
void FrameServices::DispatchInputActionEvents() {
    if (qel::ScriptInputManager* m = qel::GetScriptInputManager()) m->DispatchActions();
}
void FrameServices::DumpQueuedUnits() { ::DumpQueuedUnits(); }
void FrameServices::UpdateSensorNotifications() { ::UpdateSensorNotifications(); }
bool FrameServices::ScriptManagerIsLocked() {
    qel::ScriptManager* m = GetScriptManager();
    return m && m->IsLocked();
}
void FrameServices::ScriptManagerUpdate(float seconds) {
    if (qel::ScriptManager* m = GetScriptManager()) m->Update(seconds);
}
void FrameServices::GcFullCollection() {
    if (qel::GarbageCollector* gc = qel::GetGarbageCollector()) gc->FullCollect();
}
int32_t FrameServices::GcLiveObjectCount() {
    qel::GarbageCollector* gc = qel::GetGarbageCollector();
    return gc ? gc->GetLiveCount() : 0;
}
void FrameServices::GcBeginIncremental() {
    if (qel::GarbageCollector* gc = qel::GetGarbageCollector()) gc->Start();
}
void FrameServices::GcVisit(int32_t count) {
    if (qel::GarbageCollector* gc = qel::GetGarbageCollector()) gc->Step(count);
}
void FrameServices::UpdateUserDataRequest() { ::UpdateUserDataRequest(); }
void FrameServices::RunStepProgram() {
    UserDataHarness_Tick();
    UiTextHarness_Tick();
    CoopHarness_Tick();
    ::RunStepProgram();
}
void FrameServices::FireDelayedNotice() {}
bool FrameServices::PumpFrameMessages(float step) { return ::PumpFrameMessages(step); }
void FrameServices::FrameUpdateFrontEndSystems(float step) { ::FrameUpdateFrontEndSystems(step); }
float FrameServices::ScreenTextScaleX() {
    float x = 1.0f;
    ScreenText_GetScale(&x, nullptr);
    return x;
}
void FrameServices::SetScreenTextScale(float x, float y) { TextRenderer::SetScale(x, y); }
void FrameServices::SetScreenTextColor(uint32_t color) { ScreenText_SetColor(color); }
void FrameServices::SetIndicatorAlpha(uint8_t alpha) { qelRenderLayer::GetInstance()->SetIndicatorAlpha(alpha); }
void FrameServices::InputUpdateAllControllers() { INPUT_UpdateAllControllers(); }
void FrameServices::FrameTimerUpdate() { FrameTimer_Update(); }
void FrameServices::ClearWeightedRenderQueue() { ::ClearWeightedRenderQueue(); }
void FrameServices::RenderLayerFrame() { qelRenderLayer::GetInstance()->RenderFrame(&gGT, 0); }
void FrameServices::StopAllSounds() { SOUND_StopAllSounds(); }
void FrameServices::ReleaseSoundStreams() { SOUND_ReleaseStreams(); }
void FrameServices::ClearCurrentScreen() {}
void FrameServices::ReleaseVoiceSound() {
    if (NetworkManagerPC* n = GetNetworkManager()) n->ReleaseVoiceSound();
}
void FrameServices::SoundShutdown() { SOUND_Shutdown(); }
void FrameServices::WriteUserSettings() { ::WriteUserSettings(); }
void FrameServices::DestroyNamedObjectList() { ::DestroyNamedObjectList(); }
void FrameServices::LeaveLeaderboardsMenuState() { ::LeaveLeaderboardsMenuState(); }
void FrameServices::DestroyMenuScreenTable() { MenuScreenTable::Destroy(); }
void FrameServices::DestroyHudMenuScreen() { ::DestroyHudMenuScreen(); }
void FrameServices::DumpAllLevels() {
    STREAM_DumpAllLevels(nullptr, true);
    // With every unit gone, the gameplay singletons go.
    GAME_ShutdownServices();
}
void FrameServices::FreeUnitResources() { STREAM_FreeUnitResources(); }
// The script types the objects' files brought lose only those files'
// references here: live script objects hold their own, so the types stay until
// the collector's release, and the script manager's release later drops only
// what files still hold.
void FrameServices::ReleaseTrackedObjects() { ::ReleaseTrackedObjects(); }
void FrameServices::ReleaseGameFlowStates() { GameFlow::DestroyStates(); }
void FrameServices::ReleaseStreamGroupCallback() { STREAM_SetStreamingCallback(nullptr); }
void FrameServices::ReleaseNetworkManager() { DestroyNetworkManager(); }
void FrameServices::ReleaseLeaderboardsInterface() { ::ReleaseLeaderboardsInterface(); }
void FrameServices::ReleasePlayerManager() { PlayerManager::Destroy(); }
void FrameServices::ReleaseScriptUnitManager() { DestroyScriptUnitManager(); }
void FrameServices::ReleaseScriptSideSingleton() { qel::ReleaseScriptSideSingleton(); }
void FrameServices::ReleaseScriptInputManager() { qel::ReleaseScriptInputManager(); }
void FrameServices::ReleaseHandleRecordTable() { ::ReleaseHandleRecordTable(); }
void FrameServices::ReleaseUserManager() { ::ReleaseUserManager(); }
void FrameServices::ReleaseDispatcherManager() { qel::DeleteDispatcherManager(); }
void FrameServices::ReleaseRenderLists() { ::ReleaseRenderLists(); }
void FrameServices::FreeMiscBlock() { ::FreeMiscBlock(); }
void FrameServices::DestroyErrorDisplayManager() { ::DestroyErrorDisplayManager(); }
void FrameServices::DestroyUnitDumpQueue() {
    // The scenarios' overlay lists belong to the queue.
    qel::ScenarioManager_Shutdown();
    ::DestroyUnitDumpQueue();
}
void FrameServices::ReleaseNavigationData() { ::ReleaseNavigationData(); }
void FrameServices::ResetModalState() { ::ResetModalState(); }
// The list only refers to its items; their owners release their meshes.
void FrameServices::DestroyRenderItems() { INSTANCE_ClearRenderItems(); }
void FrameServices::ResetEffects() {
    FX_ResetAll();
    ::ClearWeightedRenderQueue();
}
void FrameServices::DestroyLevelPhysics() { ::DestroyLevelPhysics(); }
void FrameServices::DestroySaveBuffers() {
    ReleaseObjectFamilyScratch();
    ::DestroySaveBuffers();
    SAVE_FreeRemoteProgressTable();
}
void FrameServices::ReleaseTextFonts() { ReleaseTextSystem(); }
void FrameServices::DestroyScene() {
    STREAM_ResetStreamGroups();
    ::DestroyScene();
    TERRAIN_ResetCallbacks();
}
void FrameServices::DestroyNetworkBuffers() { ::DestroyNetworkBuffers(); }
void FrameServices::ReleaseInstanceModel() { ::ReleaseInstanceModel(); }
void FrameServices::ReleaseNavigationSystem() { ::ReleaseNavigationSystem(); }
void FrameServices::ReleaseShaderLibrary() {}
void FrameServices::InputSaveRemapSettings() { ::InputSaveRemapSettings(); }
void FrameServices::InputRelease() { ::INPUT_Shutdown(); }
void FrameServices::ReleasePlayerScripts() {}
void FrameServices::DestroyResourceFiles() { ::DestroyResourceFiles(); }
void FrameServices::DestroyStreamHeaps() { qel::DestroyStreamHeaps(); }
void FrameServices::ReleaseUiManagers() { ::ReleaseUiManagers(); }
void FrameServices::FinishAllScriptThreads() {
    qel::ScriptManager* m = GetScriptManager();
    if (!m) return;
    // The game-globals object stops and lets go before its threads finish.
    if (qel::ScriptObject* globals = m->GetGameGlobalsObject()) globals->StopObject();
    m->ReleaseGameGlobalsObject();
    m->ReleaseHudScreenObject();
    m->ReleaseUiScreenObject();
    m->FinishAllThreads();
}
void FrameServices::ReleaseGarbageCollector() {
    // The start-up holders' roots go while the collector still exists.
    GameData_ReleaseScriptObjects();
    if (qel::ScriptObjectHolder* shared = qel::GetScriptObjectHolder()) shared->Clear();
    qel::ReleaseGarbageCollector();
}
void FrameServices::DeleteScriptManager() {
    qel::ScriptExec_LogOpcodeCounters();
    // The resource files are not released one by one at exit: the script
    // types they brought go here, before their packages are checked.
    ScriptSection_ReleaseLoadedTypes();
    ::DeleteScriptManager();
    ShutdownScriptSection();
}
// The intros waiting for others, each with its list of open dependencies.
void FrameServices::DestroyIntroUnitLists() {
    if (IntroDepsManager* lists = GetIntroDepsManager()) lists->Clear();
    DestroyIntroDepsManager();
}
void FrameServices::DestroyEnemyNavList() { AI_DestroyNavigationList(); }
void FrameServices::DestroyArrayHolder() { ::DestroyArrayHolder(); }
void FrameServices::DestroyLookupTables() { ::DestroyLookupTables(); }
void FrameServices::DestroyDispatcherList() { qel::DestroyDispatcherList(); }
void FrameServices::DestroyFrameList() { qel::ClearFrameNotifyList(); }
void FrameServices::DeactivateCameraControls() {
    for (int32_t i = 0; PlayerManager::GetPlayer(i) != nullptr; ++i) DeactivatePlayerCameraControl(PlayerManager::GetPlayer(i));
    if (gGT.stateFlags & kStateFlagDebugCamera) DeactivatePlayerCameraControl(nullptr);
}
void FrameServices::DeleteCameraManager() { ::DeleteCameraManager(); }
void FrameServices::FreeLocalizationTable() {
    // Nothing may look texts up in the freed table: the shell's and the fatal
    // path's messages fall back to their built-in texts.
    SetShellTextSource(nullptr);
    SetFatalErrorTextSource(nullptr);
    qel::SetScriptTextSource(nullptr);
    ResetLocalization();
}

// ---- the loop ----

void SetFrameServices(FrameServices* services) { g_services = services; }
FrameServices& GetFrameServices() { return g_services ? *g_services : g_defaultServices; }
void SetMainLoopPassLimit(uint32_t passes) { g_passLimit = passes; }

void SetMainMenuFlag(bool on) { g_mainMenu = on; }
bool MainMenuFlag() { return g_mainMenu; }
void SetScriptsRunning(bool on) { GameFlow::SetScriptsRunning(on); }
bool ScriptsRunning() { return GameFlow::ScriptsRunning(); }
void RequestFullCollection() { qel::GC_RequestFullCollection(true); }
void SetDelayedNoticeCountdown(float seconds) { g_delayedNotice = seconds; }
float DelayedNoticeCountdown() { return g_delayedNotice; }
IndicatorPulse& GetIndicatorPulse() { return g_pulse; }
bool GAMELOOP_IsRunning() { return g_keepRunning; }

void RequestMovie(const char* name, int32_t flag) {
    std::snprintf(g_movie.name, sizeof g_movie.name, "%s", name ? name : "");
    g_movie.flag = flag;
    g_movie.pending = true;
}

bool MoviePendingInQueue() { return g_movie.pending; }

void PlayPendingMovie() {
    if (!g_movie.pending) return;
    FrameServices& s = S();
    const int32_t presentMode = s.PresentMode();
    s.SetPresentMode(1);
    s.MoviePlay(g_movie.name, g_movie.flag);
    s.SetPresentMode(presentMode);
    s.FireFrameNotifyList();
    g_movie.pending = false;
}

int32_t GarbageCollectionBudget(int32_t liveObjects) {
    const int32_t budget = liveObjects / 5;
    return budget < 50 ? 50 : budget;
}

void GarbageCollectionStep() {
    FrameServices& s = S();
    if (qel::GC_FullCollectionRequested()) {
        qel::GC_RequestFullCollection(false);
        s.GcFullCollection();
        return;
    }
    const int32_t budget = GarbageCollectionBudget(s.GcLiveObjectCount());
    s.GcBeginIncremental();
    s.GcVisit(budget);
}

namespace {

void UpdateLeaderboards() {
    FrameServices& s = S();
    s.LeaderboardsPoll();
    s.LeaderboardsProcessResults();
    s.LeaderboardsSend();
}

// The save code's frame and the notice countdown. The frame update runs it
// with the headless harnesses' ticks (they count main-loop passes); the front
// end's systems step, which waiting frames run, without them.
void UpdateSaveAndNotice(bool harnessTicks) {
    FrameServices& s = S();
    for (int i = 0; i < 5; ++i) s.UpdateUserDataRequest();
    if (harnessTicks) {
        s.RunStepProgram();
    } else {
        ::RunStepProgram();
    }
    if (g_delayedNotice > 0.0f) {
        g_delayedNotice -= static_cast<float>(s.FrameTime() * kFrameSeconds);
        if (g_delayedNotice <= 0.0f) {
            g_delayedNotice = 0.0f;
            s.FireDelayedNotice();
        }
    }
}

}  // namespace

bool FrameUpdate(float step) {
    FrameServices& s = S();
    const float seconds = static_cast<float>(step * kFrameSeconds);
    s.MultiplexStreamUpdateAll(seconds);
    s.FeedCinematicStream();
    s.SoundUpdate(seconds);
    s.UpdateWidgets();
    s.MenuStateManagerUpdate();
    UpdateLeaderboards();
    s.PopupQueueUpdate(seconds);
    if (s.GameMode() == 0) s.DispatchPlayerSensorEvents();
    s.DispatchInputActionEvents();
    s.DumpQueuedUnits();
    s.UpdateSensorNotifications();
    if (ScriptsRunning()) s.ScriptManagerUpdate(static_cast<float>(s.FrameTime() * kFrameSeconds));
    GarbageCollectionStep();
    UpdateSaveAndNotice(true);
    s.AsyncTaskManagerUpdate();
    g_keepRunning = s.PumpFrameMessages(seconds);
    return g_keepRunning;
}

bool TickBackgroundSystems(float step) {
    FrameServices& s = S();
    s.FrameUpdateFrontEndSystems(step);
    if (!s.ScriptManagerIsLocked()) {
        s.DispatchInputActionEvents();
        s.ScriptManagerUpdate(static_cast<float>(kFrameSeconds));
        GarbageCollectionStep();
    }
    g_keepRunning = s.PumpFrameMessages(step);
    return g_keepRunning;
}

int32_t AdvanceIndicatorPulse(IndicatorPulse& p, float frameTime) {
    p.alpha += static_cast<int32_t>(static_cast<float>(p.speed) * frameTime);
    if (p.speed < 1 && p.alpha < 64) {
        p.alpha = 64;
        p.speed = -p.speed;
    } else if (p.speed >= 1 && p.alpha >= 129) {
        p.alpha = 128;
        p.speed = -p.speed;
    }
    return p.alpha;
}

namespace {
// Enough for every request slot of the file systems to end.
constexpr int32_t kShutdownDrainPasses = 1024;
}  // namespace

namespace Gameloop {

void UpdateWhileWaiting(bool full) {
    FrameServices& s = S();
    s.SetIndicatorAlpha(static_cast<uint8_t>(AdvanceIndicatorPulse(g_pulse, s.FrameTime()) & 0xFF));
    const float scaleX = s.ScreenTextScaleX();
    s.SetScreenTextScale(scaleX, 1.5f);
    s.SetScreenTextColor(0x80808080u);
    if (full) {
        TickBackgroundSystems(s.FrameStep());
    } else {
        s.FrameUpdateFrontEndSystems(s.FrameStep());
        g_keepRunning = s.PumpFrameMessages(s.FrameStep());
    }
    s.UserManagerUpdate();
    s.PollPendingLevelLoad();
    s.AsyncTaskManagerUpdate();
    s.InputUpdateAllControllers();
    s.FrameTimerUpdate();
    s.ClearWeightedRenderQueue();
    s.RenderLayerFrame();
    s.SetScreenTextScale(s.ScreenTextScaleX(), 1.0f);
}

bool ServiceFileSystem() {
    FrameServices& s = S();
    const int32_t before = s.FileSystemStatus();
    s.FileSystemProcess();
    s.NetworkManagerUpdate();
    const int32_t after = s.FileSystemStatus();
    return before == 1 || after == 1;
}

}  // namespace Gameloop

// The managers' releases sit where nothing later needs what they free: the
// game-flow states first (their hooks reach into the level flow), the
// stream-group callback before any streaming structure goes, the network
// manager and the leaderboards once no frame runs, the players before the
// instance model, the script unit manager and the script-side singleton
// before the script threads finish, the handle records and the user manager
// with the other tables, the dispatcher manager after its list was emptied,
// and the render lists last of all.
void ShutdownGame() {
    FrameServices& s = S();
    s.StopAllSounds();
    s.WriteUserSettings();
    s.DestroyNamedObjectList();
    s.LeaveLeaderboardsMenuState();
    s.DestroyMenuScreenTable();
    s.DestroyHudMenuScreen();
    s.StopAllSounds();
    s.ReleaseSoundStreams();
    s.ClearCurrentScreen();
    s.DumpAllLevels();
    s.FreeUnitResources();
    s.ReleaseTrackedObjects();
    // A game told to quit in the middle of a load leaves reads queued; the
    // releases above cancelled them, and the file system hands each its
    // cancellation, so the readers' own records go with them.
    for (int32_t i = 0; i < kShutdownDrainPasses && s.FileSystemStatus() == 1; ++i) s.FileSystemProcess();
    s.ReleaseGameFlowStates();
    s.FreeMiscBlock();
    s.ReleaseStreamGroupCallback();
    s.DestroyErrorDisplayManager();
    s.DestroyUnitDumpQueue();
    s.ReleaseNetworkManager();
    s.ReleaseLeaderboardsInterface();
    s.ReleaseNavigationData();
    s.ResetModalState();
    s.DestroyRenderItems();
    s.ResetEffects();
    s.DestroyLevelPhysics();
    s.DestroySaveBuffers();
    s.ReleaseTextFonts();
    s.ReleasePlayerManager();
    s.DestroyScene();
    s.DestroyNetworkBuffers();
    s.ReleaseInstanceModel();
    s.ReleaseScriptUnitManager();
    s.ReleaseNavigationSystem();
    s.ReleaseShaderLibrary();
    s.InputSaveRemapSettings();
    s.InputRelease();
    s.ReleasePlayerScripts();
    s.DestroyResourceFiles();
    s.DestroyStreamHeaps();
    s.ReleaseSoundStreams();
    s.SoundShutdown();
    s.ReleaseUiManagers();
    s.ReleaseScriptSideSingleton();
    s.ReleaseScriptInputManager();
    s.FinishAllScriptThreads();
    s.ReleaseGarbageCollector();
    s.DeleteScriptManager();
    s.DestroyIntroUnitLists();
    s.DestroyEnemyNavList();
    s.DestroyArrayHolder();
    s.ReleaseHandleRecordTable();
    s.DestroyLookupTables();
    s.ReleaseUserManager();
    s.DestroyDispatcherList();
    s.ReleaseDispatcherManager();
    s.DestroyFrameList();
    s.ReleaseRenderLists();
    s.DeactivateCameraControls();
    s.DeleteCameraManager();
    s.FreeLocalizationTable();
}

namespace {

// The shell's side of what the subsystems below may ask of it.
class ShellServicesImpl final : public IShellServices {
public:
    void UpdateWhileWaiting(bool full) override { Gameloop::UpdateWhileWaiting(full); }
    bool ServiceFileSystem() override { return Gameloop::ServiceFileSystem(); }
    bool FrameUpdate(float step) override { return ::FrameUpdate(step); }
    bool TickBackgroundSystems(float step) override { return ::TickBackgroundSystems(step); }
    // A quit request (the window closed, the system asked the game to end)
    // ends a wait as the pump's quit does: the pass goes on to the loop's test.
    bool IsRunning() override { return GAMELOOP_IsRunning() && !IsQuitRequested(); }
    void RequestMovie(const char* name, int32_t flag) override { ::RequestMovie(name, flag); }
    bool MoviePending() const override { return MoviePendingInQueue(); }
};

ShellServicesImpl s_shellServices;

}  // namespace

void InstallShellServices() {
    SetShellServices(&s_shellServices);
    // An unlocked achievement plays the global sound table's entry 1; the
    // owner is let go at once and the sound plays out.
    ACHIEVEMENT_SetUnlockSound([] {
        const SoundInfo* info = SOUND_GetSoundInfo();
        if (info == nullptr || info->globalSoundCount < 2 || info->globalSounds.IsNull()) return;
        SoundHandle handle;
        SOUND_NewSoundOwner(handle, info->globalSounds.Get()[1]);
    });
    SetFrontEndSaveStep([] { UpdateSaveAndNotice(false); });
    // The UI reads localised texts and typed characters through these.
    SetLocalTextLookup(&GetLocalStr);
    // Movies pick their sound track and subtitles by the game language.
    SOUND_SetLanguageSource(&GetLanguage);
    INPUT_SetTypedCharacterSource([]() -> uint16_t {
        uint16_t code = 0;
        return PopCharacter(code) ? code : 0;
    });
    Screenshots::InstallTaskQueueHooks();
}

const char* MainLoopExitSummary() { return g_exitSummary.c_str(); }

int MainLoop() {
    InstallShellServices();
    FrameServices& s = S();
    if (!s.InitGame()) {
        s.StopAllSounds();
        s.ReleaseSoundStreams();
        s.ClearCurrentScreen();
        s.ReleaseVoiceSound();
        s.SoundShutdown();
        return 0;
    }
    if (g_mainMenu) s.RequestMenuState(0);
    uint32_t passes = 0;
    // The horizontal distance player 0's character moves over the run, pass
    // by pass (the exit line's "hero travelled").
    double heroTravelled = 0.0;
    bool heroSeen = false;
    qel::Vector3 heroLast;
    for (;;) {
        ++gMainLoopPass;
        PlayPendingMovie();
        s.UserManagerUpdate();
        s.PollPendingLevelLoad();
        s.AsyncTaskManagerUpdate();
        s.GameFlowDispatch();
        Gameloop::ServiceFileSystem();
        if (g_passLimit != 0 && ++passes >= g_passLimit) SetQuitRequest(true);
        const bool keepRunning = FrameUpdate(s.FrameStep());
        if (const Player* hero = PlayerManager::GetPlayer(0); hero != nullptr && hero->m_instance != nullptr) {
            const qel::Vector3 at = hero->m_instance->position;
            if (heroSeen) heroTravelled += std::hypot(at.x - heroLast.x, at.y - heroLast.y);
            heroLast = at;
            heroSeen = true;
        }
        if (!keepRunning || IsQuitRequested()) break;
        // A driven clock (headless runs) moves one nominal step per pass: the
        // next pass measures exactly that, whatever the pass cost.
        if (qel::IsTestClockSet()) qel::AdvanceDrivenClockOneStep();
    }
    if (g_passLimit != 0) {
        const StreamUnit* mainUnit = STREAM_GetStreamUnitWithID(gGT.currentUnitId);
        // Room for the longest unit name and every number at full width: the
        // summary is read back whole, so it is never cut.
        char line[2048];
        const qelRenderLayer* layer = qelRenderLayer::GetInstance();
        const VQMarkupManager* markup = GetMarkupManager();
        // Wind regions of the loaded units, and how many of them the last
        // particle step brought up to the field's clock.
        const qel::VectorFieldSet& field = qel::gVectorFieldSet;
        int32_t windRegions = 0;
        int32_t windUpdated = 0;
        for (const qel::VectorFieldRegion& region : field.regions) {
            if (region.def == nullptr) continue;
            ++windRegions;
            if (field.clock > 0 && region.lastUpdate == field.clock) ++windUpdated;
        }
        // The combat step's threat code (255: nothing near) and the main unit's
        // moving terrain groups.
        const uint32_t terrainGroups =
            mainUnit != nullptr && mainUnit->level != nullptr ? mainUnit->level->terrainGroups.count : 0;
        // The world scene's cell groups: its two built-in ones and one a unit.
        const qel::Scene* scene = SCENE_GetWorldScene();
        const int32_t sceneGroups = scene != nullptr ? scene->GetCellGroupCount() : 0;
        // Player 1's two agents' states and every player's state changes.
        char playerStates[160];
        int32_t stateChanges = 0;
        PLAYER_DescribeStateControl(playerStates, sizeof playerStates, &stateChanges);
        // Player 0's health component: "<health>/<maximum>", "-" without one.
        char playerHealth[32] = "-";
        const Player* firstPlayer = PlayerManager::GetPlayer(0);
        if (firstPlayer != nullptr && firstPlayer->m_instance != nullptr && firstPlayer->m_instance->health != nullptr)
            std::snprintf(playerHealth, sizeof playerHealth, "%d/%d", firstPlayer->m_instance->health->m_health,
                          firstPlayer->m_instance->health->m_maximum);
        // Player 0's owned weapons and its pool counter with the maximum.
        int32_t weaponsOwned = 0, poolValue = 0, poolMaximum = 0;
        if (firstPlayer != nullptr && firstPlayer->m_inventory != nullptr) {
            weaponsOwned = firstPlayer->m_inventory->CountWeapons();
            poolValue = firstPlayer->m_inventory->counterValue[0];
            poolMaximum = firstPlayer->m_inventory->counterMax[0];
        }
        // Live particles at the last pass, the particles the update jobs updated and
        // the quads the draw jobs emitted.
        const ParticleSystem* particles = PeekParticleSystem();
        // The fog colour the views last handed to the device, 0-255.
        int fog[3] = {};
        const RenderViewState& views = RENDER_GetViewState();
        for (int k = 0; k < 3; ++k) fog[k] = static_cast<int>(std::lround(views.deviceFogColour[k]));
        std::snprintf(line, sizeof line,
                      "vemra: passes %u, gameplay frames %d, flow state %d, main unit %s, markup items %d, "
                      "wind regions %d updated %d, threat code %d, terrain groups %u, scene groups %d, "
                      "bodies %d, world steps %u, families %d, player state %s, state changes %d, "
                      "scene renders %llu, entities drawn %llu, players %d, scene lights %d, lit cells %d, "
                      "player health %s, rendered frames %llu, views %llu, instances drawn %llu, fog %d %d %d"
                      ", key lights %llu, particles live %d, particle updates %lld, particles drawn %lld, reflections %llu"
                      ", ray meshes %llu"
                      ", effects %d, weapons %d, pool %d/%d, dynamic lights %d"
                      ", state messages %d",
                      passes, gGT.gameplayFrameCounter, GameFlow::GetCurrentStateId(),
                      mainUnit != nullptr ? mainUnit->name : "none", markup != nullptr ? markup->UsedCount() : 0,
                      windRegions, windUpdated, GetGlobalByteVar(52), terrainGroups, sceneGroups,
                      gMultibodySystem != nullptr ? gMultibodySystem->GetBodyCount() : 0,
                      GetPhysicsStepState().counter, PHYSOBJ_CountUserData(), playerStates, stateChanges,
                      static_cast<unsigned long long>(scene != nullptr ? scene->RenderCount() : 0),
                      static_cast<unsigned long long>(scene != nullptr ? scene->EntitiesDrawn() : 0),
                      PLAYER_CountHeldPlayers(), scene != nullptr ? scene->GetLightCount() : 0,
                      scene != nullptr ? scene->LitCellCount() : 0, playerHealth,
                      static_cast<unsigned long long>(layer->FramesRendered()),
                      static_cast<unsigned long long>(layer->ViewsRendered()),
                      static_cast<unsigned long long>(layer->InstancesDrawn()), fog[0], fog[1], fog[2],
                      static_cast<unsigned long long>(RENDER_GetKeyLightSwitches()),
                      particles != nullptr ? particles->LiveCount() : 0,
                      static_cast<long long>(particles != nullptr ? particles->particleUpdates : 0),
                      static_cast<long long>(particles != nullptr ? particles->particlesDrawn : 0),
                      static_cast<unsigned long long>(layer->ReflectionsBegun()),
                      static_cast<unsigned long long>(qel::RAY_MeshesBuilt()), FX_CountLiveEffects(),
                      weaponsOwned, poolValue, poolMaximum, gDynamicLightCount, PLAYER_StateMessagesDelivered());
        // The live glows at the last pass (drawn or not).
        const size_t glowsAt = std::strlen(line);
        std::snprintf(line + glowsAt, sizeof line - glowsAt, ", glows %d", GLOW_CountLive());
        // The live beams, and rings with pulses, at the last pass.
        const size_t beamsAt = std::strlen(line);
        std::snprintf(line + beamsAt, sizeof line - beamsAt, ", beams %d, rings %d", BEAM_CountLive(),
                      FX_CountLiveRingsAndPulses());
        // The weather items the weather pass drew since start.
        const size_t weatherAt = std::strlen(line);
        std::snprintf(line + weatherAt, sizeof line - weatherAt, ", weather items drawn %lld",
                      static_cast<long long>(FX_WeatherItemsDrawn()));
        // The loaded units' unit objects holding their scene entity at the last pass.
        const size_t unitObjectsAt = std::strlen(line);
        std::snprintf(line + unitObjectsAt, sizeof line - unitObjectsAt, ", unit objects %d",
                      STREAM_CountUnitObjectEntities());
        // Sound: the mixer's DSP clock at exit (the samples it mixed).
        const size_t soundAt = std::strlen(line);
        const qel::WaveSection* waves = qel::GetWaveSection();
        // The most voices that played at once; the multiplexed streams opened since start.
        std::snprintf(line + soundAt, sizeof line - soundAt,
                      ", mixer samples %llu, waves %d, voices peak %d, streams opened %d",
                      static_cast<unsigned long long>(SOUND_GetDspClock()), waves != nullptr ? waves->LoadedCount() : 0,
                      SOUND_GetVoiceManager().highest, qel::MultiplexStream_OpenedTotal());
        // The cinematic frames decoded since start.
        const size_t cinematicAt = std::strlen(line);
        std::snprintf(line + cinematicAt, sizeof line - cinematicAt, ", cinematic frames %d",
                      qel::CINE_DecodedFrameTotal());
        // The mode of the camera player 0 looks through (0 without a camera manager).
        const CameraManager* cameras = CAMERA_ManagerForPlayer(nullptr);
        const size_t cameraAt = std::strlen(line);
        std::snprintf(line + cameraAt, sizeof line - cameraAt, ", camera mode %d",
                      cameras != nullptr ? cameras->GetCurrentCamera()->GetMode() : 0);
        // The menu state current at exit (-1 none) and the screen on top of
        // the focus stack ("NULL" none).
        const UiMenuStateManager* menus = GetUiMenuStateManager();
        const size_t menuAt = std::strlen(line);
        std::snprintf(line + menuAt, sizeof line - menuAt, ", menu state %d, top screen %s",
                      menus != nullptr ? menus->CurrentState() : -1, qel::UI_GetTopScreenName());
        const size_t heroAt = std::strlen(line);
        std::snprintf(line + heroAt, sizeof line - heroAt, ", hero travelled %lld",
                      static_cast<long long>(std::llround(heroTravelled)));
        // The instances that carry an enemy data block at the last pass.
        const size_t enemiesAt = std::strlen(line);
        std::snprintf(line + enemiesAt, sizeof line - enemiesAt, ", enemies %d", ENEMY_CountBlocks());
        // The main-layer state switches applied and the behaviour-tree evaluations since start.
        const size_t decisionsAt = std::strlen(line);
        std::snprintf(line + decisionsAt, sizeof line - decisionsAt, ", enemy switches %lld, enemy evaluations %lld",
                      static_cast<long long>(ENEMY_CountMainSwitches()),
                      static_cast<long long>(ENEMY_CountEvaluations()));
        // The network session's state: 0 idle, 1 in a lobby, 2 connected.
        const size_t netAt = std::strlen(line);
        const NetworkManagerPC* network = GetNetworkManager();
        std::snprintf(line + netAt, sizeof line - netAt, ", net state %d", network != nullptr ? network->SessionState() : 0);
        // The replication controllers the network manager holds: local / remote.
        const size_t controllersAt = std::strlen(line);
        std::snprintf(line + controllersAt, sizeof line - controllersAt, ", controllers %d/%d",
                      network != nullptr ? network->LocalControllerCount() : 0,
                      network != nullptr ? network->RemoteControllerCount() : 0);
        // The navigation graphs and their areas the path-finding kit holds at the last pass.
        const size_t navigationAt = std::strlen(line);
        std::snprintf(line + navigationAt, sizeof line - navigationAt, ", navigation graphs %d, areas %d",
                      NAVKIT_GraphCount(), NAVKIT_AreaCount());
        // The routes the route service computed since start, and the kit
        // obstacles the planner obstacles hold at the last pass.
        const size_t routesAt = std::strlen(line);
        std::snprintf(line + routesAt, sizeof line - routesAt, ", routes computed %lld, planner obstacles %d",
                      static_cast<long long>(GetRouteService().RoutesComputed()), PLANNER_KitObstacleCount());
        // The sense events the enemies' senses broadcast since start.
        const size_t senseAt = std::strlen(line);
        std::snprintf(line + senseAt, sizeof line - senseAt, ", sense events %lld",
                      static_cast<long long>(ENEMY_CountSenseEvents()));
        // The camera effects (shakes) started in the players' view blocks since start.
        const size_t shakesAt = std::strlen(line);
        std::snprintf(line + shakesAt, sizeof line - shakesAt, ", shakes started %d", CAMERA_ShakesStarted());
        // The movie frames the movie player showed since start.
        const size_t movieAt = std::strlen(line);
        std::snprintf(line + movieAt, sizeof line - movieAt, ", movie frames %d", MOVIE_FramesShown());
        // The collision geometries placed objects hold at the last pass.
        const size_t geometriesAt = std::strlen(line);
        std::snprintf(line + geometriesAt, sizeof line - geometriesAt, ", object geometries %d",
                      INSTANCE_CountGeometries());
        // The projectiles alive at the last pass.
        const size_t projectilesAt = std::strlen(line);
        std::snprintf(line + projectilesAt, sizeof line - projectilesAt, ", projectiles %d", PROJECTILE_LiveCount());
        g_exitSummary = line;
    }
    ShutdownGame();
    return 0;
}

// ---- the deferred task queue ----

AsyncTaskManager& AsyncTaskManager::Get() {
    static AsyncTaskManager manager;
    return manager;
}

void AsyncTaskManager::QueueTask(std::unique_ptr<AsyncTask> task) {
    if (task) m_queue.push_back(std::move(task));
    Update();
}

void AsyncTaskManager::Update() {
    auto takeNext = [this] {
        if (m_queue.empty()) return;
        m_current = std::move(m_queue.front());
        m_queue.pop_front();
    };
    if (!m_current) takeNext();
    if (!m_current) return;
    switch (m_current->state) {
        case 0:
            m_current->state = 1;
            m_current->Start();
            break;
        case 1:
            m_current->Update();
            break;
        default:
            m_current.reset();
            takeNext();
            break;
    }
}

void AsyncTaskManager::Clear() {
    m_current.reset();
    m_queue.clear();
}
