// The game host of the save code: the live instances come from the instance
// pool, the units and their intros from the stream-unit table, and saved
// records are rebuilt through the instance model's births; the level
// counters, the level set's numbers and the start level come from their
// owners.
#include <cstring>
#include <memory>

#include "anim/anim_component.h"
#include "core/debug/debug_channels.h"
#include "core/options/game_options.h"
#include "core/tracker/game_tracker.h"
#include "data/objects/level_info_bank.h"
#include "data/save/save_game.h"
#include "data/stream/level_record.h"
#include "data/stream/stream_unit.h"
#include "game/combat/health_component.h"
#include "game/player/player_manager.h"
#include "game/player/player_progress.h"
#include "instance/record/game_notifier.h"
#include "instance/record/instance.h"
#include "instance/birth/instance_birth.h"
#include "instance/messages/instance_message.h"
#include "instance/record/instance_pool.h"
#include "instance/record/instance_services.h"
#include "game/markup/placed_scripts.h"
#include "instance/birth/spline_player.h"
#include "net/network_manager.h"
#include "net/packets.h"
#include "sound/sound_system.h"
#include "data/objects/object_definition.h"
#include "data/objects/object_tracker.h"
#include "core/tracker/game_flow_state.h"
#include "game/progress/progression_commit.h"
#include "ui/front_end_screens.h"
#include "data/stream/stream_state.h"

namespace {

constexpr uint32_t kRecordFlag2Dropped = 0x20000000;   // never taken from a record
constexpr uint32_t kFlag2RestoredFromRecord = 0x20000;
constexpr uint32_t kFlag2OwnerResumed = 0x40000000;
constexpr uint32_t kFlag2ClearedOnRestore = 0x400000 | 0x8000;
constexpr uint32_t kFlag2CarriedBit = 0x8000;
constexpr uint32_t kFlag1CarriedBit = 0x200000;
constexpr uint32_t kFlag2KillAtBirth = 0x4;
constexpr uint32_t kFlag1AlreadyRestored = 0x200;

const LevelRecord* LevelOf(int32_t unitId) { return static_cast<const LevelRecord*>(STREAM_GetLevelWithID(unitId)); }

qel::Vector3 BaseOf(const LevelRecord* level) {
    return level ? qel::Vector3(level->basePosition[0], level->basePosition[1], level->basePosition[2])
                 : qel::Vector3();
}

qel::Vector3 Plus(const qel::Vector3& a, const qel::Vector3& b) { return qel::Vector3(a.x + b.x, a.y + b.y, a.z + b.z); }

SaveIntroPlacement PlacementOf(const LevelIntro& intro, const qel::Vector3& base) {
    SaveIntroPlacement out;
    out.position = qel::Vector3(intro.position[0] - base.x, intro.position[1] - base.y, intro.position[2] - base.z);
    out.rotation = qel::Vector3(intro.rotation[0], intro.rotation[1], intro.rotation[2]);
    out.objectId = intro.objectId;
    return out;
}

LevelIntro* FindLevelIntro(int32_t unitId, uint32_t introUniqueId) {
    const LevelRecord* level = LevelOf(unitId);
    if (level == nullptr) return nullptr;
    LevelIntro* intros = level->intros.first.Get();
    if (intros == nullptr) return nullptr;
    for (uint32_t i = 0; i < level->intros.count; ++i)
        if (static_cast<uint32_t>(intros[i].uniqueId) == introUniqueId) return &intros[i];
    return nullptr;
}

const ObjectTrackerEntry* LoadedEntry(int32_t objectId) {
    return objectId > 0 ? INSTANCE_GetLoadedObject(objectId) : nullptr;
}

constexpr uint8_t kDefinitionAIControlled = 0x4;   // definition first byte bit 2

const char* NameOf(const Instance* instance) {
    return instance->object && instance->object->name ? instance->object->name : "?";
}

// The instance's network role during an online session: 1 on the host and 2
// on a client for a replicated kind, 0 otherwise.
int32_t NetworkRoleOf(const Instance* instance) {
    const InstanceServiceHooks& hooks = INSTANCE_GetServiceHooks();
    if (hooks.isOnline == nullptr || !hooks.isOnline()) return 0;
    if (hooks.isNetworkedKind == nullptr || !hooks.isNetworkedKind(instance)) return 0;
    return hooks.isHost != nullptr && hooks.isHost() ? 1 : 2;
}

// The host's controller of a replicated saved instance, made with the
// checkpoint creation packet the partner needs to attach to the same
// instance; the packet goes when no controller can be made.
void CreateCheckpointController(Instance* instance, const SavedIntroRequest& request) {
    NetworkManagerPC* network = GetNetworkManager();
    InstanceNetworkController* controller = nullptr;
    const ObjectDefinitionBlock* block = INSTANCE_GetDefinitionBlock(instance);
    const bool ai = block != nullptr && (static_cast<uint8_t>(block->flags) & kDefinitionAIControlled) != 0;
    if (network != nullptr) {
        ControllerCreationData data;
        data.introUniqueId = instance->introUniqueID;
        data.objectId = instance->object != nullptr ? instance->object->objectId : 0;
        data.packet = std::make_shared<InstanceCreationCheckpointPacket>(0xFFFF, 0xFFFF, instance->introUniqueID);
        controller = ai ? network->CreateAILocalController(instance, data)
                        : network->CreateLocalController(instance, data);
    }
    if (controller != nullptr) {
        INSTANCE_SetLocalController(instance, controller);
        return;
    }
    if (request.type == kSaveTypeInstance)
        QEL_DPRINTF(g_dcSave,
                    "INSTANCE_IntroduceSavedInstance - introduce save controller failed to create local controller for %s",
                    NameOf(instance));
    else
        QEL_DPRINTF(g_dcSave,
                    "INSTANCE_IntroduceSavedInstanceWithIntro - introduce save controller failed to create local "
                    "controller for %s (%d) uniqueID=%d isEnemy=%d\n",
                    NameOf(instance), static_cast<int>(request.unitId), static_cast<int>(instance->introUniqueID),
                    ai ? 1 : 0);
}

// The steps both rebuilds share once the instance stands: the record's flags,
// the owner, the script data, the kill and already-restored cases, the host's
// controller of a replicated instance, then the restored message and the
// birth watchers.
Instance* FinishRestore(Instance* instance, const SavedIntroRequest& request, bool* restored) {
    instance->netOrigin = NetworkRoleOf(instance);
    const uint32_t bornFlags = instance->flags;
    const uint32_t bornFlags2 = instance->flags2;
    instance->ownerIntroID = request.ownerIntroId;
    instance->flags2 = request.flags2 & ~kRecordFlag2Dropped;
    instance->flags = request.flags1;
    if (request.ownerIntroId != 0) {
        if (Instance* owner = INSTANCE_FindByIntroUniqueID(request.ownerIntroId)) owner->flags2 |= kFlag2OwnerResumed;
    }
    if ((instance->flags2 & kFlag2CarriedBit) != 0) instance->flags |= kFlag1CarriedBit;
    instance->flags2 = (instance->flags2 | kFlag2RestoredFromRecord) & ~kFlag2ClearedOnRestore;
    if (request.scriptSize > 0 && request.scriptData != nullptr) {
        // A copy, since the record moves when records before it are deleted;
        // the handler takes what it keeps during the message.
        auto* copy = new uint8_t[static_cast<size_t>(request.scriptSize)];
        std::memcpy(copy, request.scriptData, static_cast<size_t>(request.scriptSize));
        InstanceScriptData data;
        data.size = request.scriptSize;
        data.data = copy;
        INSTANCE_PostMessage(instance, kInstanceMessageScriptData, reinterpret_cast<uintptr_t>(&data));
        delete[] copy;
    }
    if ((bornFlags2 & kFlag2KillAtBirth) != 0) instance->flags |= kInstanceFlagKilled;
    if ((bornFlags & kFlag1AlreadyRestored) != 0) {
        instance->flags |= kFlag1AlreadyRestored;
        SAVE_RemoveIntroRecord(request.introUniqueId);
        if (restored) *restored = true;
    }
    if (instance->netOrigin == 1) CreateCheckpointController(instance, request);
    INSTANCE_PostMessage(instance, kInstanceMessageRestored, 0);
    INSTANCE_NotifyBirthWatchers(instance);
    return instance;
}

Instance* RebuildFromRecord(const SavedIntroRequest& request, bool* restored) {
    const ObjectTrackerEntry* object = LoadedEntry(request.objectId);
    if (object == nullptr) return nullptr;
    Instance* instance = INSTANCE_Alloc();
    if (instance == nullptr) {
        QEL_DPRINTF(g_dcSave, "Out of instances restoring saved instance %u\n", request.introUniqueId);
        return nullptr;
    }
    const qel::Vector3 position = Plus(request.position, BaseOf(LevelOf(request.unitId)));
    INSTANCE_InitFromObject(instance, object, 0, request.introUniqueId, nullptr, nullptr, position, request.rotation);
    instance->position = position;
    instance->rotation = request.rotation;
    instance->prevPosition = position;
    instance->prevRotation = request.rotation;
    instance->streamUnitID = request.unitId;
    instance->birthUnitID = request.homeUnitId;
    INSTANCE_SetupClass(instance);
    return FinishRestore(instance, request, restored);
}

Instance* RebuildFromIntro(const SavedIntroRequest& request, bool* restored) {
    LevelIntro* intro = FindLevelIntro(request.unitId, request.introUniqueId);
    if (intro == nullptr) return nullptr;
    // Forced: the introduction keeps out intros that have a saved record, and
    // this is the record coming back (the caller found no live instance).
    Instance* instance = INSTANCE_Introduce(intro, request.unitId, 0, true);
    if (instance == nullptr) return nullptr;
    const qel::Vector3 position = Plus(request.position, BaseOf(LevelOf(request.unitId)));
    const qel::Vector3 delta(position.x - instance->position.x, position.y - instance->position.y,
                             position.z - instance->position.z);
    if (delta.x != 0.0f || delta.y != 0.0f || delta.z != 0.0f) INSTANCE_Translate(instance, delta);
    instance->rotation = request.rotation;
    instance->prevPosition = instance->position;
    instance->prevRotation = request.rotation;
    SavedIntroRequest rest = request;
    // The introduction itself hands a script-data record's state to the
    // instance; it is not sent twice.
    if (request.type == kSaveTypeScriptData) rest.scriptSize = 0;
    return FinishRestore(instance, rest, restored);
}

void FireCheckpointScriptEvent(Instance* checkpoint, uint32_t event) {
    auto* script = checkpoint != nullptr ? dynamic_cast<qel::NsCheckpointBase*>(checkpoint->scriptObject) : nullptr;
    if (script != nullptr) qel::RaiseScriptEvent(script, qel::NsCheckpointBase_Events(), event, 0, nullptr);
}

}  // namespace

void ISaveGameHost::ForEachSavableInstance(InstanceVisitor fn, void* context) {
    for (Instance* instance = INSTANCE_FirstActive(); instance != nullptr;) {
        Instance* next = INSTANCE_NextActive(instance);
        if (const LevelRecord* level = LevelOf(instance->streamUnitID)) fn(instance, BaseOf(level), context);
        instance = next;
    }
}

// Terrain groups and their moved flags are not defined by the level record
// yet, so a unit's state carries its height plane only and writes no record.
void ISaveGameHost::ForEachLoadedUnit(UnitVisitor fn, void* context) {
    for (int32_t i = 0; i < kStreamUnitSlotCount; ++i) {
        StreamUnit* unit = STREAM_GetUnitSlot(i);
        if (unit == nullptr || unit->loadState != kStreamUnitLoaded || unit->level == nullptr) continue;
        SaveUnitLevelState state;
        state.heightPlane = static_cast<const LevelRecord*>(unit->level)->heightPlane;
        fn(unit->unitId, state, context);
    }
}

bool ISaveGameHost::FindIntro(const Instance* instance, SaveIntroPlacement* out) {
    const auto* intro = static_cast<const LevelIntro*>(instance->intro);
    if (intro == nullptr) return false;
    if (out) *out = PlacementOf(*intro, BaseOf(LevelOf(instance->birthUnitID)));
    return true;
}

bool ISaveGameHost::FindUnitIntro(int32_t unitId, uint32_t introUniqueId, SaveIntroPlacement* out) {
    const LevelIntro* intro = FindLevelIntro(unitId, introUniqueId);
    if (intro == nullptr) return false;
    if (out) *out = PlacementOf(*intro, BaseOf(LevelOf(unitId)));
    return true;
}

// The instance's spline player, when it plays spline data: its flags, frame
// and clip range.
bool ISaveGameHost::RunningSpline(const Instance* instance, SaveSplineState* out) {
    const SplineAnimPlayer* player = INSTANCE_GetSplinePlayer(instance);
    if (player == nullptr || player->data == nullptr) return false;
    if (out != nullptr) {
        out->flags = static_cast<int16_t>(player->flags);
        out->frame = static_cast<int16_t>(player->GetFrame());
        out->word0 = player->clipStart;
        out->word1 = player->clipEnd;
    }
    return true;
}
void ISaveGameHost::NotifySaving() { GetGameNotifier()->OnGameSaving(); }
bool ISaveGameHost::IsUnitLoaded(int32_t unitId) { return STREAM_GetStreamUnitWithID(unitId) != nullptr; }
Instance* ISaveGameHost::FindInstanceByIntro(uint32_t introUniqueId) {
    return INSTANCE_FindByIntroUniqueID(introUniqueId);
}

Instance* ISaveGameHost::Introduce(const SavedIntroRequest& request, bool* restored) {
    if (restored) *restored = false;
    return request.type == kSaveTypeInstance ? RebuildFromRecord(request, restored)
                                              : RebuildFromIntro(request, restored);
}

bool ISaveGameHost::ObjectReady(int32_t objectId) { return LoadedEntry(objectId) != nullptr; }

int32_t ISaveGameHost::GameFlowState() { return GameFlow::GetStartRequest().currentState; }
// The save dialog's do-not-save answer (script flag E) holds every save.
bool ISaveGameHost::SavingDisabled() { return GameFlow::ScriptFlagE() != 0; }
void ISaveGameHost::PostMessage(uint32_t introUniqueId, int32_t message) {
    INSTANCE_PostMessage(INSTANCE_FindByIntroUniqueID(introUniqueId), message, 0);
}
// Play type 1 runs the animation on; any other restarts it.
void ISaveGameHost::PlayAnimation(Instance* instance, int32_t playType, int32_t animation) {
    if (instance == nullptr || instance->anim == nullptr) return;
    INSTANCE_PlayAnim(instance, 0, animation, 0, 0);
    const int32_t mode = playType == 1 ? 1 : 2;
    const InstanceServiceHooks& hooks = INSTANCE_GetServiceHooks();
    if (hooks.setAnimPlayMode != nullptr) {
        hooks.setAnimPlayMode(instance, 0, mode);
    } else if (AnimTrack* track = instance->anim->processors[0].GetTrack(0)) {
        track->playMode = mode;
    }
}
// The checkpoint script's save events: 1 before the save, 2 after it; a
// checkpoint whose script object is not of the checkpoint script type hears
// nothing.
void ISaveGameHost::FireCheckpointEventA(Instance* checkpoint) { FireCheckpointScriptEvent(checkpoint, 1); }
void ISaveGameHost::FireCheckpointEventB(Instance* checkpoint) { FireCheckpointScriptEvent(checkpoint, 2); }
void ISaveGameHost::ClearPlayerStateWords() {}
// The reverb pair of the checkpoint's sound setting; the sound layer has no
// level setting of its own to take the 0 or 100.
void ISaveGameHost::ApplySoundSetting(int32_t, int32_t reverbPreset, float reverbValue) {
    SOUND_SetReverb(reverbPreset, reverbValue);
}
// The level counters go where a restore of this level reads them back.
void ISaveGameHost::RefreshPlayerProgress(int32_t levelIndex) {
    int32_t counters[kProfileLevelCounterCount];
    for (int32_t i = 0; i < kProfileLevelCounterCount; ++i) counters[i] = LEVEL_GetCounter(i + 1);
    SAVE_StoreLevelCounters(counters, levelIndex);
}
const char* ISaveGameHost::UnitName(int32_t unitId) {
    const StreamUnit* unit = STREAM_GetStreamUnitWithID(unitId);
    return unit ? unit->name : "";
}
void ISaveGameHost::CommitLevelProgress(int32_t flags, int32_t mode, int32_t apply, int32_t objectId) {
    SAVE_CommitLevelProgress(flags, mode, apply != 0, objectId);
}
void ISaveGameHost::CommitResults(int32_t which) { PROGRESSION_CommitResults(which != 0); }
int32_t ISaveGameHost::CurrentLevelIndex() { return GameOptionToInt(GetGameOption(35)); }
void ISaveGameHost::StorePlayerResults() {
    const int32_t level = CurrentLevelIndex();
    const int32_t players = PlayerManager::GetSessionPlayerCount();
    for (int32_t i = 0; i < players; ++i) {
        Player* player = PlayerManager::GetPlayer(i);
        const int32_t index = PLAYER_GetResolvedIndex(player);
        PlayerProgressData* progress = PLAYER_GetProgressData(index);
        if (progress == nullptr) continue;
        player->m_inventory->WriteToProgress();
        ++progress->writes;
        LevelResult::StoreToProgress(player->m_score, index);
        // A player without a character, or a character that cannot be hurt,
        // counts as at full health.
        const Instance* character = player->m_instance;
        progress->SetPlayerStat1(character != nullptr && character->health != nullptr
                                     ? character->health->GetHealthFraction()
                                     : 1.0f);
        uint8_t* live = SAVE_GetFixedRecord(nullptr, index, 0);
        if (level >= 0 && live != nullptr) SAVE_SetLastLevelReached(live, players, level);
    }
}
void ISaveGameHost::FireGameBaseEvent(Instance*, int32_t) {}
// The number the current level set shows for the level.
int32_t ISaveGameHost::LevelDisplayNumber(int32_t levelIndex) {
    const LevelInfoRecord* record = LevelInfo_GetRecord(levelIndex);
    return record != nullptr ? record->number : 0;
}
const char* ISaveGameHost::DefaultContinueLevel() { return STREAM_GetStartLevelName(); }
// The adjacency pass then loads the units the saved level state lists as
// resident, and clears the switch itself.
void ISaveGameHost::RaiseRestoreSwitch() { STREAM_SetRestoring(true); }
void ISaveGameHost::SetLevelCounter(int32_t index, int32_t value) { LEVEL_SetCounter(index, value); }
void ISaveGameHost::SetSessionCounter(int32_t value) { gGT.sessionCounter = value; }
