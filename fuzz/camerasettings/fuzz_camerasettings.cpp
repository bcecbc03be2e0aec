// Feeds arbitrary bytes as a camera settings item (data-table sub-type 60)
// and as a camera shake item (sub-type 50) through the resource loader, then
// reads them the ways the cameras do: the transition camera's record with
// every pair it names, and the blend durations a transition camera takes from
// it; the game camera's record with every list its check lets through, a
// game camera taking it as its settings and a player's game camera rebuilding
// from its mode entries' commands; the debug cameras on it; the shake played in a slot, which
// must give finite offsets; the bytes as the "camerashakes" key table; and the
// bytes as a unit's level data holding an instance's camera request. A
// damaged record must count as not loaded (or not valid), never be read
// outside its item; nothing may stay loaded afterwards.
//
// Input: the item's bytes, where an aligned word with its top bit set is a
// pointer slot holding the offset of its target in its low bits; the harness
// turns those into the section's fixups, as the demo builder writes them.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "../container/memory_file_system.h"
#include "camera/camera_request.h"
#include "camera/camera_settings.h"
#include "camera/camera_shakes.h"
#include "camera/camera_manager.h"
#include "camera/game_camera.h"
#include "camera/combat_camera.h"
#include "camera/debug_cameras.h"
#include "camera/spline_cameras.h"
#include "camera/vehicle_scope_cameras.h"
#include "core/tracker/game_tracker.h"
#include "camera/transition_camera.h"
#include "data/stream/stream_unit.h"
#include "game/player/player_manager.h"
#include "instance/record/instance.h"
#include "instance/record/instance_pool.h"
#include "data/fs/multi_file_system.h"
#include "data/res/dtp_data_section.h"
#include "data/res/resolve_object.h"
#include "data/res/resolve_section.h"
#include "datagen/res_writer.h"

namespace {

constexpr uint32_t kItemId = 300;
constexpr uint32_t kShakeItemId = 301;

const bool s_verbose = std::getenv("VEMRA_FUZZ_VERBOSE") != nullptr;
void Report(const char* what, const char* why) {
    if (s_verbose) std::fprintf(stderr, "%s: %s\n", what, why);
}

// A player on a character of its own (no model, no object data, no unit):
// its manager's game camera rebuilds as in the game.
Instance s_character;
CameraManager* s_manager = nullptr;
// The player lives for the whole run; held here too, since the manager and the
// character's extra block keep it in engine heap memory the leak check does
// not scan.
Player* s_player = nullptr;

GameCamera* PlayerGameCamera() {
    static GameCamera* camera = [] () -> GameCamera* {
        s_character.flags |= kInstanceFlagPlayer;
        Player* player = PlayerManager::Create()->AddPlayer(&s_character, 0);
        s_player = player;
        if (player == nullptr || player->m_cameraManager == nullptr) return nullptr;
        INSTANCE_EnsureExtraBlock(&s_character)->player = player;
        s_manager = player->m_cameraManager;
        s_manager->SetPlayerInstance(&s_character);
        GameCamera* game = &s_manager->Game();
        game->SetTarget(&s_character);
        return game;
    }();
    return camera;
}

// The player's game camera takes the record and rebuilds in each situation
// its mode entries name (a few at most), reading their commands by the mode
// table.
void RebuildInEverySituation() {
    GameCamera* camera = PlayerGameCamera();
    if (camera == nullptr) return;
    camera->SetSettingsId(static_cast<int32_t>(kItemId));
    if (const GameCameraSettings* record = camera->Settings()) {
        int32_t tried = 0;
        for (uint32_t i = 0; i < record->modeEntryCount && tried < 8; ++i) {
            const GameCameraModeEntry& entry = record->modeEntries.Get()[i];
            if (entry.keyCount == 0) continue;
            camera->SetSituation(entry.keys.Get()[0]);
            ++tried;
        }
    }
    camera->SetSituation(-1);
    camera->SetSettingsId(-1);
}

// Every list of the game camera record that its check lets through, read
// whole; then a camera takes the record, loading its defaults from it, and a
// player's camera rebuilds from its mode entries.
void ReadGameCamera() {
    const void* data = DTP_GetLoadedData(kItemId);
    const uint32_t size = DTP_GetLoadedDataSize(kItemId);
    GameCameraSettingsLists lists;
    if (const GameCameraSettings* record = CAMERA_CheckGameCameraSettings(data, size, &lists)) {
        uint32_t sum = 0;
        for (int32_t i = -1; i < 4; ++i) {
            if (const TrackedPointDefinitionRecord* d = CAMERA_TrackedPointDefinition(record->pivotList, i, lists.pivot))
                sum += d->modifierCount + d->followCurve[63];
            if (const TrackedPointDefinitionRecord* d = CAMERA_TrackedPointDefinition(record->lookList, i, lists.look))
                sum += d->modifierCount + d->followCurve[63];
        }
        if (lists.attachIds)
            for (uint32_t i = 0; i < record->attachIdCount; ++i) sum += static_cast<uint32_t>(record->attachIds.Get()[i]);
        // The check lets a record through only with its mode entries and
        // context classes inside.
        for (uint32_t i = 0; i < record->modeEntryCount; ++i) {
            const GameCameraModeEntry& entry = record->modeEntries.Get()[i];
            for (uint32_t k = 0; k < entry.keyCount; ++k) sum += static_cast<uint32_t>(entry.keys.Get()[k]);
            for (uint32_t k = 0; k < entry.commandCount; ++k) sum += entry.commands.Get()[k].payload[4];
        }
        for (uint32_t i = 0; i < record->contextClassCount; ++i) {
            const GameCameraContextClass& entry = record->contextClasses.Get()[i];
            for (uint32_t k = 0; k < entry.keyCount; ++k) sum += static_cast<uint32_t>(entry.keys.Get()[k]);
        }
        if (lists.lookTuning) sum += static_cast<uint32_t>(record->lookTuning.vertical.curve);
        if (sum == 12345u) std::fprintf(stderr, "-");   // keep the reads
    }
    static GameCamera* camera = new GameCamera;
    camera->SetSettingsId(static_cast<int32_t>(kItemId));
    if (!std::isfinite(camera->GetIdleFactor())) __builtin_trap();
    camera->SetSettingsId(-1);
    RebuildInEverySituation();
}

// The combat, scope and vehicle records: what their checks let through is
// read whole, then the player's cameras of those modes take the item as
// their settings, reset, run a few frames and take each override code.
void ReadPlayerCameras() {
    const void* data = DTP_GetLoadedData(kItemId);
    const uint32_t size = DTP_GetLoadedDataSize(kItemId);
    uint32_t sum = 0;
    if (const CombatCameraSettings* record = CAMERA_CheckCombatCameraSettings(data, size)) {
        const CombatOverrideSet* sets = CAMERA_CombatOverrideSets(record);
        for (uint32_t i = 0; i < record->overrideSetCount; ++i) {
            for (uint32_t k = 0; k < sets[i].keyCount; ++k) sum += static_cast<uint32_t>(sets[i].keys.Get()[k]);
            for (uint32_t k = 0; k < sets[i].entryCount; ++k) sum += sets[i].entries.Get()[k].payload[0];
        }
    }
    if (const VehicleCameraSettings* record = CAMERA_CheckVehicleCameraSettings(data, size))
        for (const VehicleCameraCommandList& list : record->rideCommands)
            for (uint32_t i = 0; i < list.count; ++i) sum += list.commands.Get()[i].second;
    if (sum == 12345u) std::fprintf(stderr, "-");   // keep the reads
    if (PlayerGameCamera() == nullptr || s_manager == nullptr) return;
    Instance* character = &s_character;
    CameraManager* manager = s_manager;
    gGT.frameTime = 1.0f;
    gGT.timeMultiplier = 1.0f;
    KestraCombatCamera& combat = manager->Combat();
    combat.SetSettingsId(static_cast<int32_t>(kItemId));
    combat.SetTargetAndReset(character);
    combat.Reset();
    for (int32_t frame = 0; frame < 3; ++frame) combat.Update();
    if (const CombatCameraSettings* record = combat.Settings()) {
        const CombatOverrideSet* sets = CAMERA_CombatOverrideSets(record);
        for (uint32_t i = 0; i < record->overrideSetCount && i < 8; ++i)
            if (sets[i].keyCount != 0) {
                combat.SetRequestCode(sets[i].keys.Get()[0]);
                combat.Update();
            }
    }
    if (!std::isfinite(combat.GetFov())) __builtin_trap();
    combat.SetRequestCode(-1);
    combat.SetSettingsId(-1);
    auto* scope = static_cast<ScopeCamera*>(manager->GetCamera(kCameraModeScope));
    scope->SetSettingsId(static_cast<int32_t>(kItemId));
    scope->SetTarget(character);
    scope->Reset();
    for (int32_t frame = 0; frame < 3; ++frame) scope->Update();
    scope->SetSettingsId(-1);
    VehicleCamera& vehicle = manager->Vehicle();
    vehicle.SetSettingsId(static_cast<int32_t>(kItemId));
    vehicle.SetTarget(character);
    vehicle.SetTargetAndReset(character);
    vehicle.Reset();
    for (int32_t frame = 0; frame < 3; ++frame) vehicle.Update();
    vehicle.RefreshRequests();
    vehicle.SetTargetAndReset(nullptr);
    vehicle.SetSettingsId(-1);
    // The anchored camera without an anchor keeps its pose on any record.
    if (const AnchoredCameraSettings* record = CAMERA_CheckAnchoredCameraSettings(data, size)) {
        const float rate = CAMERA_AnchoredRate(record->yawRate, 0.5f) + CAMERA_AnchoredRate(record->pitchRate, -3.0f);
        if (std::isnan(rate)) __builtin_trap();   // a rate is always a number
    }
    AnchoredCamera& anchored = manager->Anchored();
    anchored.SetSettingsId(static_cast<int32_t>(kItemId));
    anchored.SetTarget(character);
    anchored.Reset();
    anchored.Update();
    anchored.SetSettingsId(-1);
    // The follow-spline camera reads the same layout under mode 15.
    (void)CAMERA_CheckFollowSplineSettings(data, size);
    auto* follow = static_cast<FollowSplineCamera*>(manager->GetCamera(kCameraModeFollowSpline));
    follow->SetSettingsId(static_cast<int32_t>(kItemId));
    follow->SetTarget(character);
    follow->Reset();
    follow->Update();
    follow->SetSettingsId(-1);
    // The debug cameras read their records by mode and size; the free
    // camera through the object-debug item's id too.
    CheatCamera& cheat = *static_cast<CheatCamera*>(manager->GetCamera(kCameraModeCheat));
    cheat.SetSettingsId(static_cast<int32_t>(kItemId));
    cheat.SetTargetAndReset(character);
    cheat.Reset();
    cheat.Update();
    if (!std::isfinite(cheat.GetFov())) __builtin_trap();
    cheat.SetSettingsId(-1);
    auto* objectDebug = static_cast<ObjectDebugCamera*>(manager->GetCamera(kCameraModeObjectDebug));
    objectDebug->SetSettingsId(static_cast<int32_t>(kItemId));
    objectDebug->Reset();
    objectDebug->Update();
    objectDebug->SetSettingsId(-1);
    auto* free = static_cast<FreeCamera*>(manager->GetCamera(kCameraModeFree));
    free->SetSettingsId(static_cast<int32_t>(kItemId));
    free->Reset();
    free->Update();
    free->SetSettingsId(-1);
}

void Read() {
    if (const CameraTransitionSettings* record = CAMERA_GetTransitionSettings(kItemId)) {
        float sum = record->defaultDuration;
        const CameraTransitionPair* pairs = record->pairs.Get();
        for (uint32_t i = 0; i < record->pairCount; ++i) sum += pairs[i].duration + static_cast<float>(pairs[i].toMode);
        if (sum == 12345.678f) std::fprintf(stderr, "-");   // keep the reads
    }
    TransitionCamera camera;
    camera.SetSettingsId(static_cast<int32_t>(kItemId));
    for (int32_t from = 0; from < 16; ++from)
        for (int32_t to : {3, 4, 8, 11, 12}) {
            const float d = camera.TransitionDuration(from, to);
            if (!std::isfinite(d)) __builtin_trap();   // a blend must end
        }
    for (int32_t mode = -1; mode < 17; ++mode) (void)CAMERA_GetSettingsRecord(static_cast<int32_t>(kItemId), mode);
    ReadGameCamera();
    ReadPlayerCameras();
}

// The shake item played for a few frames, held, past its end.
void ReadShake() {
    const CameraShakeDefinition* shake = CAMERA_GetShakeDefinition(static_cast<int32_t>(kShakeItemId));
    if (shake == nullptr) return;
    CameraEffectSlot slots[kCameraEffectSlots];
    slots[0].Start(shake, shake->duration);
    slots[0].held = 1;
    slots[1].Start(shake, 0.25f);
    for (int32_t frame = 0; frame < 12; ++frame) {
        CAMERA_AdvanceShakes(slots, 1.0f / 30.0f + 0.1f * static_cast<float>(frame));
        for (const CameraEffectSlot& slot : slots) {
            const float sum = slot.translationOffset.x + slot.translationOffset.y + slot.translationOffset.z +
                              slot.rotationOffset.x + slot.rotationOffset.y + slot.rotationOffset.z +
                              slot.fieldOfViewOffset;
            if (!std::isfinite(sum)) __builtin_trap();   // never a pose that is not a number
        }
    }
}

// The settings item's bytes as the "camerashakes" object's data with its key
// table, and as a unit's level data whose first bytes are an instance's block
// with its camera request.
void ReadTables() {
    const void* item = DTP_GetLoadedData(kItemId);
    const uint32_t size = DTP_GetLoadedDataSize(kItemId);
    if (item == nullptr) return;
    float sum = 0.0f;
    const CameraShakeKeyTable* table = CAMERA_ShakeKeyTableOf(item, size);
    for (int32_t key : {-1, 0, 1, 7, 1000})
        if (const CameraShakeKeyEntry* entry = CAMERA_FindShakeKey(table, item, size, key))
            sum += entry->duration + static_cast<float>(entry->shakeId);
    StreamUnit* slot = STREAM_GetUnitSlot(0);
    const StreamUnit saved = *slot;
    slot->unitId = 1;
    slot->loadState = kStreamUnitLoaded;
    slot->level = static_cast<LevelRecord*>(const_cast<void*>(item));
    slot->levelSize = size;
    Instance trigger;
    trigger.overrides = const_cast<void*>(item);
    if (const CameraRequest* request = CAMERA_InstanceRequest(&trigger)) {
        (void)CAMERA_IsValidRequest(request);
        if (!request->mode.IsNull()) sum += static_cast<float>(*request->mode.Get());
        // The entries are followed only when there are some, as the cameras
        // do: the check holds nothing of a reference the count leaves unused.
        for (uint32_t i = 0; i < request->entryCount; ++i) {
            const CameraRequestEntry& entry = request->entries.Get()[i];
            sum += static_cast<float>(entry.type) + static_cast<float>(entry.payload[4]);
        }
    }
    *slot = saved;
    if (sum == 12345.678f) std::fprintf(stderr, "-");   // keep the reads
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 16)) return 0;
    static const bool ready = [] {
        InitResolveSections("");
        return true;
    }();
    (void)ready;
    SetResolveCorruptHandler([](const char* f, const char* why) { Report(f, why); });

    datagen::ResSectionSpec section;
    section.type = 7;
    section.subType = kCameraSettingsItemSubType;
    section.id = kItemId;
    section.data.assign(data, data + size);
    for (uint32_t at = 0; at + 4 <= size; at += 4) {
        uint32_t word;
        std::memcpy(&word, data + at, 4);
        if ((word & 0x80000000u) && (word & 0x7FFFFFFFu) <= size) {
            section.table0.push_back({at, word & 0x7FFFFFFFu});
            datagen::PutWord(section.data, at, 0);
        }
    }
    datagen::ResSectionSpec shake = section;
    shake.subType = kCameraShakeItemSubType;
    shake.id = kShakeItemId;
    datagen::ResFileSpec file;
    file.sections = {section, shake};

    fuzzfs::MemoryFileSystem memory;
    memory.m_chunk = 1 + static_cast<uint32_t>(size % 997);
    memory.m_files["camera.res"] = datagen::BuildResFile(file);
    memory.SetLanguageMask(0);
    qel::SetMultiFileSystemWrapper(&memory);

    ResolveObject* object = ResolveObject::Load("camera.res", nullptr, nullptr, nullptr, nullptr, 2);
    if (!object) __builtin_trap();
    for (int i = 0; i < 2000000 && memory.GetStatus() == 1; ++i) memory.Process();
    if (memory.GetStatus() == 1) __builtin_trap();  // a stall

    Read();
    ReadShake();
    ReadTables();

    while (object->Release() > 0) {
    }
    memory.Process();
    if (FirstResolveObject() != nullptr) __builtin_trap();
    qel::SetMultiFileSystemWrapper(nullptr);
    return 0;
}
