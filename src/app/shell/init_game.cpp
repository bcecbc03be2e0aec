#include "app/shell/init_game.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <memory>
#include <vector>

#include "core/memory/stream_heaps.h"
#include "script/script_globals.h"
#include "app/remap/remap_settings.h"
#include "app/settings/registry_settings.h"
#include "frame/gameplay_frame.h"
#include "frame/ui_flow_hooks.h"
#include "frame/unit_intros.h"
#include "frame/unlockable_movies.h"
#include "app/shell/game_options_setup.h"
#include "app/shell/main_loop.h"
#include "app/shell/main_window.h"
#include "app/shell/startup.h"
#include "app/text/local_str.h"
#include "core/debug/debug_channels.h"
#include "core/math/random.h"
#include "core/options/game_options.h"
#include "core/tracker/game_tracker.h"
#include "data/fs/ms_file_system.h"
#include "data/fs/multi_file_system.h"
#include "data/objects/game_data_startup.h"
#include "data/objects/general_bank.h"
#include "data/objects/global_banks.h"
#include "data/objects/object_list.h"
#include "data/objects/object_loaded.h"
#include "data/objects/object_tracker.h"
#include "data/objects/online_data_bank.h"
#include "data/objects/shared_resources.h"
#include "data/objects/stream_objects.h"
#include "data/res/resolve_decompressor.h"
#include "data/res/resolve_object.h"
#include "data/stream/unit_effect_groups.h"
#include "data/save/local_save.h"
#include "data/save/save_game_info.h"
#include "net/userdata/pc_user_data_manager.h"
#include "net/voice_chat.h"
#include "data/save/profile_record.h"
#include "data/save/save_buffer.h"
#include "data/save/user_data_storage.h"
#include "input/pad_assignment.h"
#include "input/pad_devices.h"
#include "input/sub_input_device.h"
#include "data/save/reward_system.h"
#include "data/save/unlockable_values.h"
#include "data/stream/scenario_manager.h"
#include "data/stream/unit_ref_values.h"
#include "camera/game_base_camera_natives.h"
#include "game/player/game_world_natives.h"
#include "game/progress/objective_natives.h"
#include "game/player/unit_object_natives.h"
#include "instance/values/limit_natives.h"
#include "net/online_script_types.h"
#include "net/script_net_natives.h"
#include "anim/anim_component.h"
#include "ui/ui_screens.h"
#include "ui/save_menu_natives.h"
#include "game/combat/health_component.h"
#include "game/player/player_manager.h"
#include "game/player/player_slots.h"
#include "camera/camera_manager.h"
#include "camera/camera_shakes.h"
#include "data/stream/unit_scene.h"
#include "objects/family/object_physics.h"
#include "objects/small/spawner.h"
#include "objects/small/weapon_fire.h"
#include "objects/small/checkpoint_family.h"
#include "objects/family/object_family.h"
#include "instance/values/instance_natives.h"
#include "instance/values/motion_values.h"
#include "instance/values/multibody_values.h"
#include "instance/values/effect_values.h"
#include "game/progress/multiplayer_data.h"
#include "instance/record/game_notifier.h"
#include "game/markup/vq_game_notifier.h"
#include "instance/markup/markup_manager.h"
#include "objects/family/family_scratch.h"
#include "frame/join_in_progress.h"
#include "frame/level_load_net.h"
#include "frame/session_level_handlers.h"
#include "frame/session_screen_handlers.h"
#include "frame/pause.h"
#include "game/player/score_packets.h"
#include "game/player/inventory_packets.h"
#include "game/player/player_object_packets.h"
#include "game/player/player_post_physics.h"
#include "platform/window/window_system.h"
#include "render/backend/pc_device_manager.h"
#include "render/backend/pc_render_device.h"
#include "ai/enemy_services.h"
#include "ai/enemy_targeting.h"
#include "ai/enemy_handlers.h"
#include "ai/instance_proximity_list.h"
#include "ai/instance_ride_bone.h"
#include "ai/nav_obstacles.h"
#include "ai/nav_adapter.h"
#include "ai/enemy_script_types.h"
#include "ai/planner_obstacles.h"
#include "ai/script_sensors.h"
#include "ai/sensors.h"
#include "sound/cinematic.h"
#include "sound/cinematic_handler.h"
#include "sound/sound_natives.h"
#include "sound/sound_kit.h"
#include "sound/multiplex_stream.h"
#include "sound/sound_system.h"
#include "sound/sound_resource_types.h"
#include "ui/pda_map_section.h"
#include "input/input_controller.h"
#include "input/input_devices.h"
#include "input/input_discovery.h"
#include "render/layer/fx_instance.h"
#include "render/layer/fx_instructions.h"
#include "render/layer/particle_system.h"
#include "render/layer/overlay_state.h"
#include "render/layer/terrain_callbacks.h"
#include "render/layer/unit_render.h"
#include "ui/text/button_icons.h"
#include "ui/text/text_renderer.h"
#include "ui/ui_managers.h"
#include "instance/record/game_clock.h"
#include "instance/birth/instance_birth.h"
#include "instance/values/instance_script.h"
#include "instance/record/instance_services.h"
#include "frame/ambience.h"
#include "frame/ray_ramps.h"
#include "game/combat/health_value.h"
#include "game/markup/game_instance_hooks.h"
#include "game/markup/game_services.h"
#include "instance/values/world_value_types.h"
#include "game/markup/placed_scripts.h"
#include "data/objects/general_bank.h"
#include "render/layer/dynamic_light.h"
#include "instance/record/instance_physics_hooks.h"
#include "net/session_state.h"
#include "objects/family/family_queries.h"
#include "objects/uber/uber_object_script.h"
#include "objects/family/effect_child.h"
#include "net/network_manager.h"
#include "core/tracker/game_flow_state.h"
#include "data/objects/level_info_bank.h"
#include "game/player/player_progress.h"
#include "game/player/player_support.h"
#include "net/arbitration.h"
#include "objects/uber/uber_object.h"
#include "net/session_packets.h"
#include "net/cinematic_skip_packet.h"
#include "camera/camera_cinematic_stream.h"
#include "frame/death_reset.h"
#include "data/save/progress_table.h"
#include "data/save/save_buffer.h"
#include "ui/ui_level_resets.h"
#include "physics/physics_world.h"
#include "script/script_dispatcher_manager.h"
#include "script/core_base.h"
#include "data/stream/script_unit_manager.h"
#include "script/script_manager.h"
#include "script/script_section.h"
#include "sound/sound_system.h"
#include "frame/game_flow.h"
#include "ui/front_end_screens.h"
#include "data/stream/stream_groups.h"
#include "data/stream/stream_unit.h"
#include "data/stream/level_record.h"
#include "data/save/save_game.h"
#include "data/stream/unit_dump_queue.h"
#include "frame/level_load.h"
#include "script/game_base_natives.h"
#include "data/stream/stream_signals.h"
#include "render/scene/world_scene.h"
#include "game/player/player_signals.h"
#include "instance/record/instance_unit_move.h"
#include "game/progress/difficulty.h"
#include "data/stream/stream_state.h"
#include "ai/level_records.h"
#include "sound/sound_geometry.h"
#include "sound/sound_owner.h"
#include "game/player/padshock_script.h"
#include "game/player/player_ref_script.h"
#include "game/player/player_character_script.h"
#include "game/player/player_gear_script.h"
#include "objects/small/weapon_script.h"
#include "ai/jump_helpers.h"
#include "game/player/player_input.h"
#include "game/player/player_render_view.h"
#include "game/player/player_setup.h"
#include "game/gear/grapple_gear.h"
#include "game/gear/grapple_rope_draw.h"
#include "game/gear/grapple_rope.h"
#include "game/statecontrol/sc_install.h"
#include "game/traversal/markup_attach_entry.h"
#include "game/traversal/traversal_hooks.h"
#include "script/script_input.h"
#include "objects/water/water_volume.h"
#include "render/layer/emitter_samples.h"
#include "render/layer/render_layer.h"

namespace {

float AsOption(uint32_t value) { return static_cast<float>(value); }

bool SubtitleLanguageValid(int32_t language) {
    return language >= -1 && language <= 12 && language != 6 && language != 8;
}

float AxisInvertedOption(const InputRemapDevice* device, uint32_t axis) {
    return device && IsAxisInverted(*device, axis) ? 1.0f : 0.0f;
}

}  // namespace

void ApplyUserSettings() {
    RegistrySettings& r = GetRegistrySettings();
    SOUND_SetVoiceVolume(static_cast<int>(r.VoVolume));
    SOUND_SetMusicVolume(static_cast<int>(r.MusicVolume));
    SOUND_SetSfxVolume(static_cast<int>(r.SfxVolume));
    GetMouseState().sensitivity = MouseScaleForSensitivity(static_cast<int32_t>(r.MouseSensitivity));
    INPUT_SetMouseSensitivity(GetMouseState().sensitivity);
    if (!SubtitleLanguageValid(r.SubtitleLanguage)) r.SubtitleLanguage = -1;
    PCCommonGamepadDevice* player1 = InputGetPlayerDevice(false);
    PCCommonGamepadDevice* player2 = InputGetPlayerDevice(true);
    if (player1) player1->vibration = r.Vibration_0 != 0 ? 1 : 0;
    if (player2) player2->vibration = r.Vibration_1 != 0 ? 1 : 0;

    const float vibration = (r.Vibration_0 != 0 || r.Vibration_1 != 0) ? 1.0f : 0.0f;
    SetGameOption(16, vibration, false);
    SetGameOption(16, vibration, true);
    SetGameOption(1, AsOption(r.SfxVolume), true);
    SetGameOption(2, AsOption(r.MusicVolume), true);
    SetGameOption(3, AsOption(r.VoVolume), true);
    SetGameOption(11, r.SubtitleLanguage >= 0 ? static_cast<float>(GetLanguage()) : -1.0f, true);
    SetGameOption(150, AsOption(r.MouseSensitivity), true);
    SetGameOption(17, AsOption(r.CombatMode), true);
    SetGameOption(12, AsOption(r.CameraXInverted), true);
    SetGameOption(13, AsOption(r.CameraYInverted), true);
    SetGameOption(14, AsOption(r.AimXInverted), true);
    SetGameOption(15, AsOption(r.AimYInverted), true);
    const InputRemapDevice* remap1 = InputGetRemapDevice(false);
    const InputRemapDevice* remap2 = InputGetRemapDevice(true);
    SetGameOption(151, AxisInvertedOption(remap1, 2), false);
    SetGameOption(152, AxisInvertedOption(remap1, 3), false);
    SetGameOption(153, AxisInvertedOption(remap2, 2), false);
    SetGameOption(154, AxisInvertedOption(remap2, 3), false);
}


namespace {

// Level record `index` of player slot 0's progression table in the live profile.
const uint8_t* SessionLevelRecord(int32_t index) {
    int32_t size = 0;
    uint8_t* profile = SAVE_GetFixedRecord(&size, 0, 0);
    if (profile == nullptr || static_cast<uint32_t>(size) < kProfileRecordSize) return nullptr;
    return PlayerProgressTable::OfRecord(profile).LevelRecord(index);
}

// The menus close, the HUD starts again and both players restart the section.
void ForcedDeathReset() {
    if (UiMenuStateManager* menus = GetUiMenuStateManager()) {
        menus->ClearHistory();
        menus->RequestClose();
    }
    UI_ResetHudMenu();
    Gameloop::ResetAfterPlayerDeath(&gGT);
}

char s_startLevel[256] = {};
std::unique_ptr<qel::ResolveDecompressor> s_decompressor;
ResolveObject* s_shaderLibrary = nullptr;

// Reports one argument file; false when it cannot be read.
bool ReportArgumentFile(const char* name, qel::FileSystem* fileSystem) {
    if (!fileSystem) return false;
    uint32_t size = 0;
    char* text = qel::LoadWholeFile(name, fileSystem, &size);
    if (!text) return false;
    QEL_DPRINTF(g_dcRoot, "%s: %.*s\n", name, static_cast<int>(size), text);
    delete[] text;
    return true;
}

// Whose key names replace the pad icons of text: player 1's device, except
// offline in play, where a player's own pad decides.
int32_t IconPadIndex(int32_t player) {
    const NetworkManagerPC* network = GetNetworkManager();
    if ((network != nullptr && network->IsInOnlineSession()) || GameFlow::GetCurrentStateId() != 1) return 0;
    return std::clamp(GetPlayerPadIndex(player), 0, 1);
}

}  // namespace

void CreateFontsFromGeneralBank(int32_t language) {
    const auto* bank = static_cast<const GeneralBankRecord*>(GetGlobalBanks().general.data);
    if (!bank) return;
    const GeneralBankFonts fonts = GeneralBank_SelectFonts(bank, language);
    InitTextSystemFromItems(fonts.main, fonts.secondary);
}

const char* GetStartLevelName() { return s_startLevel; }

void ReleaseShaderLibrary() {
    if (s_shaderLibrary) s_shaderLibrary->Release();
    s_shaderLibrary = nullptr;
}
void SetStartLevelName(const char* name) { std::snprintf(s_startLevel, sizeof s_startLevel, "%s", name ? name : ""); }

int32_t ReadArgumentFile() {
    if (ReportArgumentFile(kArgumentFileDisk, qel::GetDiskFileSystem())) return 0;
    if (ReportArgumentFile(kArgumentFileArchive, GetMultiFileSystem())) return 0;
    QEL_DPRINTF(g_dcRoot, "%s: NOT FOUND!\n", kArgumentFileDisk);
    return 0;
}

void RequestStartState(bool mainMenu) {
    GameFlow::StartRequest& request = GameFlow::GetStartRequest();
    if (!mainMenu) {
        GameFlow::RequestState(GameFlow::kStateLoadLevel);
        return;
    }
    request.frontEndMode = 2;
    GameFlow::SetStartAtFrontEnd(true);
    // The start-up screen requests the global objects again once.
    GameFlow::SetGlobalObjectReloadMarker(2);
    GameFlow::RequestState(request.startScreen == 1 ? GameFlow::kStateStaticScreen : GameFlow::kStateMovie);
}

void CreateDecompressingFileSystem() {
    qel::MultiFileSystem* layers = qel::GetMultiFileSystemLayers();
    if (!layers || s_decompressor) return;
    s_decompressor = std::make_unique<qel::ResolveDecompressor>(layers);
    qel::SetMultiFileSystemWrapper(s_decompressor.get());
}

void DestroyDecompressingFileSystem() {
    if (!s_decompressor) return;
    qel::SetMultiFileSystemWrapper(nullptr);
    s_decompressor.reset();
}

// ---------------------------------------------------------------------------
// The real services.

void GameInitServices::ClearLevelLoadRequest() { gGT.levelRequestMode = 0; }
void GameInitServices::InstallGameNotifier() { SetGameNotifier(&GetVQGameNotifier()); }
void GameInitServices::CreateDecompressingFileSystem() { ::CreateDecompressingFileSystem(); }
void GameInitServices::SetRenderFrameMode(int32_t mode) {
    if (qel::PCRenderDevice* device = qel::GetPCRenderDevice()) device->frameMode = mode;
}
int32_t GameInitServices::ReadArgumentFile() { return ::ReadArgumentFile(); }
void GameInitServices::RegisterSoundAndLightResourceTypes() {
    ::RegisterSoundAndLightResourceTypes(GetDataFolderPrefix().c_str());
}
void GameInitServices::RegisterMapSection() { RegisterPDAMapSection(); }
void GameInitServices::CreateGameFlowStates() { GameFlow::CreateStates(); }
bool GameInitServices::HasPlayerOneInputDevice() { return InputGetPlayerDevice(false) != nullptr; }
void GameInitServices::ReadUserSettings() { ::ReadUserSettings(); }
void GameInitServices::ApplyUserSettings() { ::ApplyUserSettings(); }
bool GameInitServices::MainMenuFlag() { return ::MainMenuFlag(); }
void GameInitServices::RequestStartState(bool mainMenu) { ::RequestStartState(mainMenu); }
void GameInitServices::FrameUpdate(float step) { ::FrameUpdate(step); }
void GameInitServices::RequestGlobalPreloadList() {
    for (int32_t id : GetGlobalPreloadList()) STREAM_RequestObjectEntry(id);
}
void GameInitServices::StartNavigationSystem() { ::StartNavigationSystem(&NavRegisterGameComponents); }
void GameInitServices::ReportNoInputDevice() {
    char caption[1024], text[1024];
    std::snprintf(caption, sizeof caption, "%s", GetLocalStr(kTextCaption));
    std::snprintf(text, sizeof text, "%s", GetLocalStr(kTextNoInputDevice));
    qel::ShowMessageBox(caption, text, qel::MessageBoxKind::Error, GetMainWindow());
    std::exit(-1);
}

namespace {
// An instance takes the class its object was given when it loaded.
int32_t ClassOfLoadedObject(const Instance* instance) {
    if (instance == nullptr || instance->object == nullptr) return -1;
    return OBJECT_GetClassIndex(static_cast<int32_t>(instance->object - ObjectTracker_GetEntry(0)));
}
}  // namespace

void GameInitServices::StreamBookkeeping() {
    STREAM_InstallObjectHooks();
    OBJECT_SetClassLookup(&INSTANCE_FindObjectClassRow);
    INSTANCE_SetClassIndexFunction(&ClassOfLoadedObject);
    GameData_ResetTables();
    SetIdentityCallback();
}
void GameInitServices::CreateGameDataObjects() {
    GameData_CreateStartupObjects();
    ResetRenderOverlayState();
}
void GameInitServices::BindLevelBank() {
    const GlobalBanks& banks = GetGlobalBanks();
    GameData_BindLevelBank(banks.levelInfoEntries.empty() ? nullptr : banks.levelInfoEntries[0]);
}
void GameInitServices::CreateScriptManager() {
    // The unit and dispatcher managers come first: natives registered with the
    // script manager may register dispatchers.
    ::CreateScriptUnitManager();
    qel::CreateDispatcherManager();
    // The instance classes' natives and value types join the registry first.
    INSTANCE_InstallScriptNatives();
    // Classes built above the script library join the native class registry
    // before the native types are registered.
    qel::PLACED_RegisterNativeClasses();
    INSTANCE_RegisterMotionValueClasses();
    PLAYER_RegisterPadshockClass();
    SOUND_RegisterScriptClasses();
    CINE_RegisterScriptClasses();
    HEALTH_RegisterValueClasses();
    INSTANCE_RegisterMultibodyValueClasses();
    INSTANCE_RegisterEffectValueClasses();
    qel::MULTIPLAYERDATA_RegisterNativeClass();
    qel::UBEROBJECT_RegisterNativeClass();
    PLAYER_RegisterPlayerRefClass();
    PLAYER_RegisterCharacterClass();
    PLAYER_RegisterGearClasses();
    WEAPON_RegisterScriptClasses();
    // Natives that drive game things sit beside their owners and join the
    // native classes built in the script library the same way.
    NET_RegisterScriptNatives();
    qel::NET_SetPackDataFolder(&GetDataFolderPrefix);
    UI_RegisterScriptScreenClasses();
    FRAME_RegisterGameDataNatives();
    CAMERA_RegisterScriptNatives();
    PLAYER_RegisterGameBaseNatives();
    PLAYER_RegisterLevelNatives();
    PLAYER_RegisterUnitNatives();
    INSTANCE_RegisterLimitNatives();
    STREAM_RegisterUnitRefClass();
    PLANNER_RegisterScriptTypes();
    JUMPHELPER_RegisterScriptType();
    SENSORS_RegisterScriptTypes();
    ENEMY_RegisterScriptTypes();
    STREAM_RegisterScenarioClasses();
    FRAME_RegisterUnlockableMovieNatives();
    SAVE_RegisterUnlockableClasses();
    ::CreateScriptManager();
    // Compiled script types arrive in resource files from the first bank on.
    InitScriptSection();
    qel::SetScriptClearInputsHook(INPUT_ClearAllControllers);
    // Scripts' input values register with it from the first script object on.
    qel::CreateScriptInputManager();
}
void GameInitServices::StreamInit() {
    STREAM_Init();
    // Effect groups carry their effects on instances of this object.
    UNIT_SetEffectCarrierObject(OBJLIST_FindObjectId(kEffectCarrierObjectName));
}
void GameInitServices::CreateUnitDumpQueue() { ::CreateUnitDumpQueue(); }
void GameInitServices::InstallStreamingCallback() { STREAM_SetStreamingCallback(GetCSPCallback()); }
void GameInitServices::SoundInit() {
    SOUND_Init();
    // The voice playback's stream plays, paused, on the mixer just made.
    VoiceChat::SetVolumeSetting(static_cast<int32_t>(GetRegistrySettings().VoiceChatVolume));
    VoiceChat::Init(SOUND_GetAudioSystem());
}
void GameInitServices::CreateStreamHeaps() { qel::CreateStreamHeaps(); }
void GameInitServices::CreateScriptObjectHolder() { qel::CreateScriptObjectHolder(); }
void GameInitServices::SceneSetUp() {
    WorldSceneCallbacks callbacks;
    callbacks.terrainCallback = &qel::TerrainCallback::Instance();
    // The streaming code's own callback object is the game's streaming callback.
    callbacks.installStreamingCallback = [] { STREAM_SetStreamingCallback(GetCSPCallback()); };
    // The sun light follows the unit of the instance player 0's camera follows.
    callbacks.sunLightView = &STREAM_GatherSunLightView;
    STREAM_SetSunLightViewer([](int32_t& unitId) {
        const Player* player = PlayerManager::GetPlayer(0);
        const CameraManager* camera = player != nullptr ? player->m_cameraManager : nullptr;
        const Instance* followed = camera != nullptr ? camera->GetCurrentCamera()->GetTargetInstance() : nullptr;
        if (followed == nullptr) return false;
        unitId = followed->streamUnitID;
        return true;
    });
    SCENE_InitWorldScene(callbacks);
}
void GameInitServices::InstallGameTerrainCallback() { TERRAIN_InstallGameCallback(); }
void GameInitServices::CreateSaveBuffers() {
    ResetObjectFamilyScratch();
    ::CreateSaveBuffers();
}
void GameInitServices::SaveSystemSetup() {
    LocalSaveHooks hooks;
    hooks.readGuid = [](uint8_t out[16]) {
        std::vector<uint8_t> guid;
        if (!GetMachineSettingsStore().ReadBinary(kSettingsKey, "GUID", guid) || guid.size() != 16) return false;
        std::memcpy(out, guid.data(), 16);
        return true;
    };
    hooks.titleText = [] { return GetLocalStr(5000); };
    hooks.levelDisplayName = [] { return static_cast<const char*>(gGT.levelName); };
    SAVE_SetLocalSaveHooks(hooks);
    SAVE_RegisterSlotTypes();
    SAVE_ListSaveFolder(UserDataSaveFolder());
}
void GameInitServices::LoadShaderLibrary() {
    const std::string path = GetDataFolderPrefix() + "shaderlib.res";
    qel::FileSystem* fs = GetMultiFileSystem();
    if (!s_shaderLibrary && fs && fs->FileExists(path.c_str()))
        s_shaderLibrary = ResolveObject::Load(path.c_str(), nullptr, nullptr, nullptr, nullptr, 2);
}
void GameInitServices::LoadGlobalBanks() {
    ::LoadGlobalBanks();
    // The volume groups, listener and reverb of the sound info.
    SOUND_InitSoundInfo(GetGlobalBanks().globalSoundInfo, GetGlobalBanks().globalSoundInfoSize);
    // The banks were checked as they loaded: the table lies inside its bank.
    const GlobalBank& online = GetGlobalBanks().onlineData;
    uint32_t count = 0;
    const DeathResetEntry* table =
        online.entry != nullptr ? OnlineDataBank_DeathResets(online.data, online.entry->dataSize, &count) : nullptr;
    STREAM_SetDeathResetTable(table, count, count * static_cast<uint32_t>(sizeof(DeathResetEntry)));
    // The scripts' difficulty values come from the general bank's tables.
    GAME_LoadDifficultyTables(static_cast<const GeneralBankRecord*>(GetGlobalBanks().general.data));
    // The gameplay singletons, once the world's banks are in.
    GAME_StartServices();
    CreateUserManager();
    // The game-globals object, of the class the general bank names; once it
    // runs, the main loop updates the script threads every frame.
    const auto* bank = static_cast<const GeneralBankRecord*>(GetGlobalBanks().general.data);
    qel::ScriptManager* scripts = GetScriptManager();
    if (!bank || !scripts) return;
    scripts->SetUnitClasses(bank->unitClassId, static_cast<uint32_t>(bank->defaultUnitClassId));
    scripts->SetGameClasses(bank->instanceClassId, bank->gameBaseClassId);
    scripts->SetUiScreenClass(bank->uiScreenClassId);
    ENEMY_SetPuppetScriptClass(bank->puppetClassId, bank->puppetEventIndex);
    qel::SetScriptLoadAdjacentUnitsHook([] {
        const UnitDumpQueue* queue = STREAM_GetUnitDumpQueue();
        StreamUnit* current = queue ? STREAM_GetStreamUnitWithID(queue->loadingUnitId) : nullptr;
        if (current && current->loadState == kStreamUnitLoaded) STREAM_LoadAdjacentUnits(current);
    });
    scripts->SetStartupFunctionId(bank->startupFunctionId);
    // The HUD's screen object comes before the globals: their first lines may
    // already show something on the HUD.
    if (scripts->CreateHudScreenObject(static_cast<uint32_t>(bank->hudMenuScreenClassId))) SetScriptsRunning(true);
    if (scripts->CreateGameGlobalsObject(static_cast<uint32_t>(bank->gameGlobalsClassId))) SetScriptsRunning(true);
    // The front end's screen object; the handle stays empty without its class.
    if (scripts->CreateUiScreenObject(static_cast<uint32_t>(bank->frontEndScreenClassId))) SetScriptsRunning(true);
}
void GameInitServices::InitTextFonts() {
    CreateFontsFromGeneralBank(GetLanguage());
    SetLanguageFontHook(&CreateFontsFromGeneralBank);
    TEXT_SetIconPadIndexHook(&IconPadIndex);
}
void GameInitServices::InitGameClock() {
    ::InitGameClock();
    PHYSICS_InstallInstanceHooks();
    INSTANCE_SetObjectLookup(&STREAM_GetObjectEntry);
    STREAM_InstallUnitHooks();
    ENEMY_InstallStreamUnitHooks();
    SOUND_InstallStreamUnitHooks();
    SOUND_InstallInstanceHooks();
    // The playing cinematic poses its actors before their own pose sources.
    qel::CINE_InstallPoseHook();
    // What the cinematics need of the players, the camera and the effects.
    qel::CinematicHooks cinematicHooks;
    cinematicHooks.playerInstance = [](int32_t index) -> Instance* {
        const Player* player = PlayerManager::GetPlayer(index);
        return player != nullptr ? player->m_instance : nullptr;
    };
    cinematicHooks.requestCameraStream = [] { CAMERA_Request(kCameraRequestCinematicStream, nullptr); };
    cinematicHooks.endCameraStream = [] { CAMERA_EndCinematicStream(nullptr); };
    // The cinematic group's effects end, and the particles they left in
    // flight go with them.
    cinematicHooks.endCinematicEffects = [] {
        FX_KillInstanceEffects(nullptr, 0x8000);
        FX_ReleaseFlaggedEffects(kEmitterCinematicGroup);
    };
    cinematicHooks.singlePlayCharacter = [](int32_t player) -> int32_t {
        if (PlayerManager::GetSessionPlayerCount() > 1) return 0;
        const PlayerSlot* slot = PLAYER_GetSlotTable().Get(player);
        return slot != nullptr && slot->character > 0 ? slot->character : 0;
    };
    // A multi-part object's parts are its sections, by index.
    cinematicHooks.selectPart = [](Instance* whole, int32_t part) -> Instance* {
        const UberObjectComposite* composite = GetUberObjectComposite(whole);
        return composite != nullptr ? UberObjectComposite::GetSectionInstance(composite, part) : nullptr;
    };
    qel::CINE_SetHooks(cinematicHooks);
    NET_InstallStreamUnitHooks();
    RENDER_InstallStreamUnitHooks();
    STREAM_SetSignalHandler(&PLAYER_HandleStreamSignal);
    INSTANCE_SetUnitSwitchHandler(&PLAYER_HandleUnitSwitch);
    CinematicSkipPacket::s_hooks.skipCinematic = &CINE_ReceiveSkip;
    WarpPacket::s_hooks.playerWarp = &PLAYER_ReceiveWarp;
    WarpPacket::s_hooks.screenTransition = [] {
        if (qelRenderLayer* layer = qelRenderLayer::GetInstance()) layer->SetScreenTransition(1.0f, 0.0f, 45.0f, 120.0f);
    };
    InstanceServiceHooks hooks;
    hooks.removeDynamicLights = [](Instance* instance) { INSTANCE_RemoveDynamicLights(instance, -1); };
    // Rigid bodies (the families make them from their models) go with their
    // instance.
    hooks.destroyPhysics = &INSTANCE_DestroyPhysics;
    // An instance saved where it lives: relative to its unit's base.
    hooks.saveInstance = [](Instance* instance) {
        const LevelRecord* level = STREAM_GetLevelWithID(instance->streamUnitID);
        SAVE_SaveInstance(instance, level != nullptr ? qel::Vector3(level->basePosition[0], level->basePosition[1],
                                                                    level->basePosition[2])
                                                     : qel::Vector3());
    };
    // The session's role, the replicated kinds, and the controllers the
    // network manager made going with their instance.
    hooks.isOnline = [] { return IsOnlineGameActive(); };
    hooks.isHost = [] { return IsNetworkHost(); };
    hooks.isNetworkedKind = [](const Instance* instance) { return OBJECT_IsSpecialFamily(instance); };
    hooks.dropControllers = [](Instance* instance, bool broadcast) {
        if (NetworkManagerPC* network = GetNetworkManager()) network->RemoveInstance(instance, broadcast);
    };
    hooks.dropController = [](InstanceNetworkController* controller) {
        if (NetworkManagerPC* network = GetNetworkManager()) network->DropController(controller);
    };
    // The receive side of the join-in-progress transfer.
    NET_InstallJoinInProgressHandlers();
    NET_InstallLevelLoadHandlers();
    NET_InstallSessionLevelHandlers();
    NET_InstallSessionScreenHandlers();
    // What the session sends a partner who arrives (player slot 0's level
    // records), and the restart of the section when one arrives during play.
    SaveGameLevelInfoPacket::s_record = &SessionLevelRecord;
    NetworkFrameHooks frameHooks;
    frameHooks.forcedDeathReset = &ForcedDeathReset;
    frameHooks.clearSlotUsers = [] {
        SetPlayerPadIndex(0, 0);
        SetPlayerPadIndex(1, 0);
        // The difficulty the host gave is forgotten with the session.
        GAME_GetDifficultySettings().modeOverride = -1;
    };
    // The first player's push-to-talk input: the V key held (player 1's
    // keyboard button 128 + its scan code 0x2F).
    VOICE_SetTalkKeyQuery([] {
        constexpr uint32_t kTalkButton = 128 + 0x2F;
        const InputController* controller = gInputControllers[0];
        return controller != nullptr && controller->buttonCount > kTalkButton &&
               (controller->GetButtonTransition(kTalkButton) & kButtonHeld) != 0;
    });
    // The error watch leaves play for the front end and stops what plays.
    frameHooks.stopMovie = &MOVIE_RequestStop;
    frameHooks.leaveGameplay = &GAMEFLOW_LeaveGameplay;
    frameHooks.stopIdleStreams = &qel::MultiplexStream::StopAllNotBusy;
    frameHooks.takePauseMenuFlag = [] {
        const uint8_t flag = GetPauseMenuVariantFlag();
        SetPauseMenuVariantFlag(0);
        return flag;
    };
    NET_SetFrameHooks(frameHooks);
    // The user manager finds a player slot by the pad it plays with.
    NET_SetPlayerPadQuery(&GetPlayerPadIndex);
    // What the lobby data show of this machine's game, and the chat's word.
    SessionDataHooks sessionData;
    sessionData.highestLevelId = [] { return PlayerProgressData::FindLastLevelWithFlag(0, 0); };
    sessionData.levelName = [](int32_t index) -> const char* {
        const LevelInfoRecord* level = LevelInfo_GetRecord(LevelInfo_GetOrderEntry(index));
        return level != nullptr ? GetLocalStr(level->nameTextId) : nullptr;
    };
    sessionData.localText = [](int32_t id) { return GetLocalStr(id); };
    NET_SetSessionDataHooks(sessionData);
    // The controller tables reach a composite's sections, and a departed
    // partner's or a former host's entries become local controllers of the
    // instance's kind (a player character's are only dropped).
    NetworkManager::ControllerTableHooks tables;
    tables.sectionCount = [](const Instance* instance) {
        const UberObjectComposite* composite = GetUberObjectComposite(instance);
        return composite != nullptr ? composite->sectionCount : 0;
    };
    tables.sectionInstance = [](const Instance* instance, int32_t index) {
        return UberObjectComposite::GetSectionInstance(GetUberObjectComposite(instance), index);
    };
    tables.keepsOwner = [](const Instance* instance) { return INSTANCE_GetPlayer(instance) != nullptr; };
    tables.removalShared = [](const Instance* instance) {
        return instance->object != nullptr && OnlineData_IsRemovalShared(instance->object->objectId);
    };
    tables.isEnemy = [](const Instance* instance) {
        const ObjectDefinitionBlock* block = INSTANCE_GetDefinitionBlock(instance);
        return block != nullptr && (static_cast<uint8_t>(block->flags) & 0x4u) != 0;
    };
    tables.enemyRemoteMade = [](Instance* instance) {
        if (UberObjectComposite* composite = GetUberObjectComposite(instance)) {
            composite->flags |= 0x20u;
            composite->flags &= ~0x40u;
        }
    };
    NetworkManager::s_tableHooks = tables;
    // The host's arbitration reads the instance of a section and its health.
    ArbitrationHooks arbitration;
    arbitration.partInstance = [](uint16_t networkId, uint8_t part) -> Instance* {
        UberObjectSection* section = UBEROBJECT_PacketSection(networkId, part);
        return section != nullptr ? section->instance : nullptr;
    };
    arbitration.health = [](const Instance* instance, int32_t* health) {
        if (instance->health == nullptr) return false;
        *health = instance->health->m_health;
        return true;
    };
    NET_SetArbitrationHooks(arbitration);
    Pause_InstallNetworkHandlers();
    // The players' score totals asked for by a joining machine, and the
    // partner's score changes; the host's checkpoint save confirmations wait
    // for their checkpoint.
    PLAYER_InstallScorePacketHandlers();
    // The partner's gear changes, its equipment resend and its requests for ours.
    PLAYER_InstallGearPacketHandlers();
    // The partner player's engagements and the effects it shows.
    PLAYER_InstallObjectPacketHandlers();
    // The partner's damage responses and the health of controllers that got
    // their ids late.
    qel::RegisterDamageResponseHandler();
    CHECKPOINT_InstallNetworkHandlers();
    INSTANCE_SetServiceHooks(hooks);
    // Processors take their network index while the session is logged on.
    ANIM_SetNetworkLoggedOnQuery([] {
        const NetworkManagerPC* network = GetNetworkManager();
        return network != nullptr && network->IsLoggedOn();
    });
    // Saves, sounds, health, families, players and co-op as the instance
    // model reaches them; the frame's ambience and ray fades for the script
    // values that set them.
    GAME_InstallInstanceHooks();
    // Physical objects take their behaviour from their family.
    PHYSOBJ_InstallClassSetup();
    // Players run their state control, whose tables and message handling the
    // agents' runtime takes from here on, and their traversal's edge probe;
    // their object data is checked on load.
    SC_InstallRuntimeHooks();
    TRAVERSAL_InstallHooks();
    PLAYER_InstallClassHandlers();
    // Enemies take the "enemy" row's handlers; their object data is checked
    // on load.
    ENEMY_InstallClassHandlers();
    // Their states, markup attach and grapple gear answer the partner's
    // co-op packets.
    SC_InstallPacketHandlers();
    ENEMY_InstallTargetPacketHandler();
    ENEMY_InstallChildPacketHandler();
    SPAWNER_InstallNetworkHandler();
    PROJECTILE_InstallSpearPacketHandlers();
    PLAYER_InstallAttachPackets();
    GrappleGear::InstallPacketHandlers();
    // Grapple ropes update with the physics step.
    PHYSICS_SetStepCallback(&GRAPPLE_UpdateRopes);
    // Their navigation obstacles go to the navigation adapter.
    NAV_InstallObstacleHooks();
    // What stands on a rideable geometry rides its platform's bone.
    AI_InstallRideHook();
    // Objects that can burn are listed for what looks for them nearby.
    AI_InstallProximityHooks();
    AMBIENCE_InstallEffectHooks();
    // Object event lists start effects through the effect instructions.
    FX_InstallInstructionHooks();
    CAMERA_InstallShakeHooks();
    // Their child objects are the object layer's to birth.
    OBJECT_InstallEffectChildHook();
    // The effects' media stream is the sound layer's to close, and the water
    // their particles float on is found among the water volumes.
    FX_SetMediaStreamCloseHook(&MultiplexStream_Close);
    FX_SetWaterFloorSearch(&MARKUP_FindWaterVolumeNear);
    // Effect instructions rumble the pads of the session's players.
    gFxActivePlayers = [](FxRumblePlayer out[kFxRumblePlayers]) {
        int32_t n = 0;
        for (int32_t i = 0; i < PlayerManager::GetSessionPlayerCount() && n < kFxRumblePlayers; ++i) {
            const Player* player = PlayerManager::GetPlayer(i);
            if (player == nullptr || player->m_instance == nullptr || player->m_inputSlot < 0) continue;
            out[n++] = FxRumblePlayer{player->m_instance, player->m_inputSlot};
        }
        return n;
    };
    WORLDVALUES_SetRayRampQueue(&RAY_QueueRamp);
    // Generators check their tables against the unit data their intro lives in.
    INSTANCE_SetUnitDataLookup([](int32_t unitId) {
        const StreamUnit* unit = STREAM_GetStreamUnitWithID(unitId);
        return unit != nullptr && unit->level != nullptr ? SectionSpan(unit->level, unit->levelSize) : SectionSpan();
    });
    // Instances whose intro and object name no script get the general bank's
    // default instance class.
    const auto* bank = static_cast<const GeneralBankRecord*>(GetGlobalBanks().general.data);
    INSTANCE_SetDefaultScriptId(bank != nullptr ? bank->instanceClassId : 0);
    // The unlockables table is found through the bank's reward-table word the
    // first time a reward query needs it; progress is the first profile's.
    RewardSystem_SetTableDataId(bank != nullptr ? bank->rewardTableDataId : 0);
    RewardSystem_SetProgressSource(&SAVE_GetFirstLiveProfile);
}
void GameInitServices::ResetSession() {
    const uint8_t* profile = SAVE_GetFirstLiveProfile();
    if (profile == nullptr) {
        SessionState_Reset(nullptr);
        return;
    }
    const uint32_t gameTime = ProfileLoadU32(profile, profile::kGameTimeMs.offset);
    SessionState_Reset(&gameTime);
}
void GameInitServices::InitPhysicsWorld() { ::InitPhysicsWorld(); }
void GameInitServices::SeedRandom() { qel::SeedRand(0); }
bool GameInitServices::InitInput() {
    // The action maps are built from the general bank's binding tables, which
    // its check put inside the bank.
    const auto* bank = static_cast<const GeneralBankRecord*>(GetGlobalBanks().general.data);
    if (bank != nullptr)
        INPUT_SetBindingTables(static_cast<const qel::Ref32<BindingTableHeader>*>(bank->definition.ownTables.Get()),
                               bank->bindingTableCount);
    else
        INPUT_SetBindingTables(nullptr, 0);
    PLAYER_InstallInputHooks();
    // The render layer's views reach the players and their cameras.
    PLAYER_InstallRenderViewHooks();
    // Its rope step draws the players' grapple ropes.
    PLAYER_InstallRopeDrawSource();
    INPUT_SetLocalTextSource([](int32_t id) { return GetLocalStr(id); });
    // Read by each pad as discovery makes it.
    INPUT_SetForceFeedbackDisabled(GetRegistrySettings().DisableForceFeedback != 0);
    INPUT_SetDataPrefixSource([] { return GetDataFolderPrefix().c_str(); });
    return ::INPUT_Init();
}
void GameInitServices::LoadRemapSettings() { InputLoadRemapSettings(); }
void GameInitServices::RegisterInputNames() { INPUT_LocaliseControlNames(); }
void GameInitServices::RenderFrontEndFrame() { ::RenderFrontEndFrame(); }
void GameInitServices::AssignGamepadsFromSettings() {
    const RegistrySettings& settings = GetRegistrySettings();
    ::AssignGamepadsFromSettings(settings.Gamepad, settings.SecondaryGamepad);
}
void GameInitServices::ResetUserDataStorage() { ::ResetUserDataStorage(); }
// The save system is one set of global routines: its handle is 0.
void GameInitServices::CreateErrorDisplayManager() { ::CreateErrorDisplayManager(0); }
void GameInitServices::CreateUiMenuStateManager() {
    ::CreateUiMenuStateManager();
    UI_InstallScreenLayerHooks();
    FRAME_InstallUiFlowHooks();
}
void GameInitServices::BuildMenuScreenTable() { MenuScreenTable::Build(); }
void GameInitServices::CreateLeaderboardsInterface() { ::CreateLeaderboardsInterface(); }
void GameInitServices::CreatePlayerManager() {
    PlayerManager::Create();
    // Debug mode looks through one free-standing camera manager of its own.
    if ((gGT.stateFlags & kStateFlagDebugCamera) != 0 && GetCameraManager() == nullptr)
        SetCameraManager(new (std::nothrow) CameraManager);
}
void GameInitServices::InitUiManagers() { ::InitUiManagers(); }
void GameInitServices::CreateDialogScreens() {
    GetDialogConfirm();
    GetDialogYesNo();
    UI_LoadMenuHandles();
}

void CreateGlobalData(GameInitServices& s) {
    s.StreamBookkeeping();
    s.CreateScriptManager();
    s.CreateGameDataObjects();
    s.StreamInit();
    s.CreateUnitDumpQueue();
    s.InstallStreamingCallback();
    s.SoundInit();
    s.CreateStreamHeaps();
    s.CreateScriptObjectHolder();
    s.SceneSetUp();
    s.InstallGameTerrainCallback();
    s.CreateSaveBuffers();
    s.LoadShaderLibrary();
    s.LoadGlobalBanks();
    s.BindLevelBank();
    s.InitTextFonts();
    s.InitGameClock();
    s.ResetSession();
    s.InitPhysicsWorld();
    s.SeedRandom();
    if (!s.InitInput()) return;
    s.LoadRemapSettings();
    s.RegisterInputNames();
    s.RenderFrontEndFrame();
    s.AssignGamepadsFromSettings();
    s.ResetUserDataStorage();
    s.SaveSystemSetup();
    s.CreateErrorDisplayManager();
    s.CreateUiMenuStateManager();
    s.BuildMenuScreenTable();
    s.CreateLeaderboardsInterface();
    s.CreatePlayerManager();
    s.InitUiManagers();
    s.CreateDialogScreens();
}

bool InitGame(GameInitServices& s) {
    s.ClearLevelLoadRequest();
    s.InstallGameNotifier();
    s.CreateDecompressingFileSystem();
    s.SetRenderFrameMode(2);
    if (s.ReadArgumentFile() != 0) return false;
    s.RegisterSoundAndLightResourceTypes();
    s.RegisterMapSection();
    s.CreateGameFlowStates();
    CreateGlobalData(s);
    if (!s.HasPlayerOneInputDevice()) {
        s.ReportNoInputDevice();
        return false;
    }
    s.ReadUserSettings();
    s.ApplyUserSettings();
    const bool mainMenu = s.MainMenuFlag();
    if (std::strlen(s_startLevel) < 2 && !mainMenu) SetStartLevelName(kDefaultStartLevel);
    GameFlow::SetDefaultLevelName(s_startLevel);
    // Death resets and restores that name no checkpoint unit fall back to it.
    STREAM_SetStartLevelName(s_startLevel[0] != '\0' ? s_startLevel : kDefaultStartLevel);
    // The tracker's name is shorter than the start level's buffer: cut to fit.
    std::snprintf(gGT.levelName, sizeof gGT.levelName, "%.*s", static_cast<int>(sizeof gGT.levelName - 1), s_startLevel);
    s.RequestStartState(mainMenu);
    s.FrameUpdate(0.5f);
    s.RequestGlobalPreloadList();
    s.StartNavigationSystem();
    return true;
}

bool InitGame() {
    GameInitServices services;
    return InitGame(services);
}
