/*
 * Connects engine events (level load, save, unit streaming, relocation, instance life and damage)
 * to the enemy occupancy map, the proximity list, the under-water rays and the camera managers. A
 * single static notifier installs itself during static initialisation and registers the intro
 * override handlers, free functions that read level data only after checking how many bytes it
 * holds. Patrol paths load through one function, used by the path handler for the default path and
 * by a loader callback for the others. Ray items live in one shared list: unit load adds them, and
 * unit dump or the notifier's destructor frees them.
 */
#include "game/markup/vq_game_notifier.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "ai/enemy_data_block.h"
#include "ai/enemy_shared_state.h"
#include "ai/instance_proximity_list.h"
#include "ai/enemy_registry.h"
#include "ai/enemy_script_controls.h"
#include "camera/camera_manager.h"
#include "core/debug/debug_channels.h"
#include "core/memory/allocator.h"
#include "core/memory/ref32.h"
#include "core/tracker/game_tracker.h"
#include "data/objects/object_definition.h"
#include "data/res/section_span.h"
#include "data/save/profile_record.h"
#include "data/save/save_buffer.h"
#include "data/stream/level_patrol_path.h"
#include "data/stream/level_record.h"
#include "data/stream/stream_unit.h"
#include "game/combat/damage.h"
#include "game/combat/health_component.h"
#include "game/player/item_record.h"
#include "game/player/player_manager.h"
#include "instance/record/instance.h"
#include "instance/messages/instance_attach.h"
#include "instance/birth/instance_birth.h"
#include "instance/birth/instance_kill.h"
#include "instance/record/instance_services.h"
#include "platform/nav/nav_mover.h"
#include "game/markup/enemy_occupancy_map.h"
#include "game/markup/water_volume_override.h"
#include "instance/markup/markup_manager.h"
#include "instance/record/family_data.h"
#include "render/layer/monitor_drawable.h"
#include "render/layer/under_water_ray.h"

namespace {

// Two separate flag words are in play: kSwitchedOff and kKilled are bits of the instance's flags,
// kSwitchedOff2 is a bit of flags2. kObjectTracked belongs to the object definition's flags
// instead, so it holds for each instance of that definition.
constexpr uint32_t kSwitchedOff = 0x200;
constexpr uint32_t kSwitchedOff2 = 0x200000;
constexpr uint32_t kKilled = 0x4;
constexpr uint32_t kObjectTracked = 0x20000000;
constexpr uint8_t kObjectIntroSwitchOff = 0x4;   // first byte of the definition's flag word

// The list owns its items through raw pointers. An item must pass through FreeRay exactly once and
// leave the list at the same time, as the dump and the destructor do. It is built on the first
// call, so it is ready even during static initialisation.
std::vector<UnderWaterRayItem*>& Rays() {
    static std::vector<UnderWaterRayItem*> rays;
    return rays;
}

// An instance without a definition block counts as having no flags set, so callers need no null
// check of their own.
uint32_t DefinitionFlags(const Instance* instance) {
    const ObjectDefinitionBlock* block = INSTANCE_GetDefinitionBlock(instance);
    return block != nullptr ? block->flags : 0;
}

// The answer can change during an instance's life, because the player flag may be set after
// initialisation. OnInstanceProcessed relies on this to add late players.
bool Tracked(const Instance* instance) {
    return instance != nullptr &&
           ((DefinitionFlags(instance) & kObjectTracked) != 0 || (instance->flags & kInstanceFlagPlayer) != 0);
}

void SwitchOff(Instance* instance) {
    instance->flags |= kSwitchedOff;
    instance->flags2 |= kSwitchedOff2;
}

// Needs the unit's level data still in memory, because it writes into the ray's level record.
void FreeRay(UnderWaterRayItem* item) {
    // Every ray's effect and drawable go here, the shared-mesh rays' too, so
    // none outlives its unit.
    if (item->extra != nullptr) {
        item->extra->Stop(0);
        item->extra->Release();
    }
    item->extra = nullptr;
    if (item->drawable != nullptr) qel::UnderWaterRayDrawable::Release(item->drawable, 1);
    item->drawable = nullptr;
    // Clears the 4-byte back reference that OnUnitLoaded wrote, so the level record does not go on
    // naming freed memory.
    if (item->record != nullptr) std::memset(item->record + kUnderWaterRayBackRef, 0, 4);
    // The item was built by placement new in memory from the default allocator, so its destructor
    // is called by hand and the memory goes back to that same allocator. A plain delete would hand
    // it to the wrong heap.
    item->~UnderWaterRayItem();
    qel::GetDefaultAllocator()->Free(item);
}

// ---- intro override handlers ----

// The payload must hold `needed` bytes inside its unit's data; a shorter one
// skips the handler with a line.
bool PayloadHolds(const Instance* instance, const uint8_t* payload, uint32_t needed, int32_t kind) {
    // `needed` is the offset just past the last byte a handler reads, so a handler needing 108
    // bytes refuses a payload with 107 left. A null payload is refused and logged too.
    if (payload != nullptr && VQGameNotifier_PayloadBytes(payload) >= needed) return true;
    QEL_DPRINTF(g_dcInstance, "Intro override %d of intro %u: payload shorter than %u bytes, skipped\n", kind,
                instance != nullptr ? instance->introUniqueID : 0u, needed);
    return false;
}

// The payload of the instance's own overrides block (after its kind word).
const uint8_t* OwnPayload(const Instance* instance) {
    // Skipping the 4-byte kind word makes payload offsets 4 lower than block offsets: block 108 is
    // payload 104. Mixing the two bases would read the neighbouring word.
    if (instance->overrides == nullptr) return nullptr;
    return static_cast<const uint8_t*>(instance->overrides) + 4;
}

constexpr uint32_t kModelPayloadBytes = sizeof(IntroOverridePayload);

void HandleModelOnly(Instance* instance, const uint8_t* payload, int32_t kind, uint32_t needed) {
    // The size check comes first because the apply call receives only the address, not a length.
    if (!PayloadHolds(instance, payload, needed, kind)) return;
    INSTANCE_ApplyModelOverrides(instance, payload);
}

// A Ref32 word of level data that names `bytes` bytes inside a loaded unit;
// null otherwise (0, or a reference leading out of the unit's data).
const uint8_t* LevelBytesAt(const uint8_t* refWord, uint32_t bytes) {
    qel::Ref32<uint8_t> ref;
    // The word is copied out rather than read through a cast pointer, so its alignment does not
    // matter.
    std::memcpy(&ref, refWord, sizeof ref);
    const uint8_t* target = ref.Get();
    // A target inside the unit but too close to its end is refused as well: with 3 bytes left, a
    // request for 4 gives null.
    if (target == nullptr || VQGameNotifier_PayloadBytes(target) < bytes) return nullptr;
    return target;
}

// Copying the bytes avoids alignment and aliasing trouble when reading from raw level data.
// LoadF32 does the same for floats.
uint32_t LoadU32(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

float LoadF32(const uint8_t* p) {
    float v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// The intro's flag word (block 108) onto the enemy's flag set (its two
// words), in order.
void MapEnemyFlags(EnemyDataBlock* enemy, uint32_t intro) {
    uint32_t* words = enemy->flags.words;
    // The order matters for bit 0x40: the first test sets it and the next clears it, so an intro
    // word of 0x40100000 ends with 0x40 clear. The other tests only add bits, and an absent intro
    // bit leaves the enemy's flag as it was.
    if (intro & 0x40000000u) words[0] |= 0x40u;
    if (intro & 0x100000u) words[0] &= ~0x40u;
    if (intro & 0x10000000u) words[0] |= 0x80u;
    if (intro & 0x4000000u) words[0] |= 0x8000u;
    if (intro & 0x2000000u) words[0] |= 0x800u;
    if (intro & 0x800000u) words[0] |= 0x80000u;
    if (intro & 0x400000u) words[0] |= 0x100000u;
    if (intro & 0x200000u) words[0] |= 0x400000u;
    if (intro & 0x1000000u) words[1] |= 0x20u;
}

void HandleEnemy(Instance* instance, const uint8_t*) {
    // An enemy without family data is marked killed here and gets no overrides. The test below
    // therefore also protects the later use of familyData.
    if (instance->familyData == nullptr) instance->flags |= kKilled;
    if ((instance->flags & kKilled) != 0) return;
    const uint8_t* own = OwnPayload(instance);
    // 108 covers the last word read, at payload 104. A missing overrides block returns silently,
    // while a short one is logged.
    if (own == nullptr || !PayloadHolds(instance, own, 108, 13)) return;
    INSTANCE_ApplyModelOverrides(instance, own);
    // Block 48 names the part-mask word (as the kind-12 overrides do).
    if (const uint8_t* mask = LevelBytesAt(own + 44, 4)) INSTANCE_ApplyPartMask(instance, LoadU32(mask));
    auto* enemy = static_cast<EnemyDataBlock*>(instance->familyData);
    if (LoadU32(own + 48) != 0) enemy->patrolPath.SelectPath(0);
    MapEnemyFlags(enemy, LoadU32(own + 104));
}

// The Ref32 word that names path `index` of the enemy's 1026 overrides: 0 its
// default path, 1 to n an alternative of its list; null past the list.
const uint8_t* PatrolPathWord(const Instance* instance, const uint8_t* own, int32_t index) {
    // The default path's word is within the common payload that the caller has already checked.
    // The alternatives need the longer payload, so that size is tested only for a nonzero index.
    if (index == 0) return own + kPatrolPayloadDefaultPath;
    if (index < 0 || VQGameNotifier_PayloadBytes(own) < kIntroPatrolPayloadBytes) return nullptr;
    const auto* list = reinterpret_cast<const LevelPatrolPathList*>(
        LevelBytesAt(own + kPatrolPayloadAlternatives, sizeof(LevelPatrolPathList)));
    if (list == nullptr || static_cast<uint32_t>(index) > list->count) return nullptr;
    // The whole array of words is checked at once, so an index up to count stays inside it. The
    // list is numbered from 1: with count 3, index 3 reads the word at byte 8 and index 4 has
    // already been refused.
    const uint8_t* words = LevelBytesAt(reinterpret_cast<const uint8_t*>(&list->paths), list->count * 4u);
    if (words == nullptr) {
        QEL_DPRINTF(g_dcInstance, "Intro override 1026 of intro %u: patrol path list outside its unit's data\n",
                    instance->introUniqueID);
        return nullptr;
    }
    return words + 4u * static_cast<uint32_t>(index - 1);
}

}  // namespace

// Fills the enemy's patrol path from level data and returns the level record, or null. The checks
// come before Build, so a null result leaves the enemy's current path unchanged.
const LevelPatrolPath* VQGameNotifier_LoadEnemyPatrolPath(Instance* instance, int32_t index) {
    auto* enemy = instance != nullptr ? static_cast<EnemyDataBlock*>(instance->familyData) : nullptr;
    if (enemy == nullptr || instance->overrides == nullptr) return nullptr;
    // The offsets used below fit only this override kind, so another kind's block must be turned
    // away before anything is read from it.
    if (LoadU32(static_cast<const uint8_t*>(instance->overrides)) != kIntroOverridePatrolPath) return nullptr;
    const uint8_t* own = OwnPayload(instance);
    if (!PayloadHolds(instance, own, kModelPayloadBytes, kIntroOverridePatrolPath)) return nullptr;
    const uint8_t* word = PatrolPathWord(instance, own, index);
    if (word == nullptr) return nullptr;
    qel::Ref32<uint8_t> ref;
    std::memcpy(&ref, word, sizeof ref);
    // A null reference means no path is given and ends quietly. A reference that leads outside the
    // unit's data is logged further down.
    if (ref.IsNull()) return nullptr;
    const auto* path = reinterpret_cast<const LevelPatrolPath*>(LevelBytesAt(word, sizeof(LevelPatrolPath)));
    const auto* points = path != nullptr ? reinterpret_cast<const uint8_t*>(path->points.Get()) : nullptr;
    // Clipped to the capacity of EnemyPatrolPath, because the loops below write one entry per
    // point into its arrays.
    const uint32_t count = path != nullptr ? std::min<uint32_t>(path->pointCount, EnemyPatrolPath::kMaxPoints) : 0;
    // A point takes 16 bytes (four floats), so 100 bytes left hold 6 points and a count of 7 is
    // refused. Dividing the bytes avoids an overflow from multiplying the count. A path with no
    // points passes even when its points reference is null.
    if (path == nullptr || (count > 0 && (points == nullptr || VQGameNotifier_PayloadBytes(points) / 16 < count))) {
        QEL_DPRINTF(g_dcInstance, "Intro override 1026 of intro %u: patrol path outside its unit's data, skipped\n",
                    instance->introUniqueID);
        return nullptr;
    }
    StreamUnit* unit = STREAM_GetStreamUnitWithID(instance->streamUnitID);
    // Enemies placed on one path record share its claims: the record's place
    // in the arena names the path.
    EnemyPatrolPath& p = enemy->patrolPath;
    p.Build(path->matrix, reinterpret_cast<const float(*)[4]>(points), count, MARKUP_GetUnitOffset(unit),
            instance->streamUnitID, static_cast<int32_t>(ref.Offset()));
    // A path without values names no waypoint animation of its own.
    for (uint32_t i = 0; i < count; ++i) p.valuesB[i] = -1;
    // The values table is optional. Without it the path keeps what Build set, plus the -1 entries
    // above.
    if (const auto* values = reinterpret_cast<const LevelPatrolWaypointValues*>(
            LevelBytesAt(reinterpret_cast<const uint8_t*>(&path->values), sizeof(LevelPatrolWaypointValues)))) {
        p.moveKind = values->defaultKind;
        p.pathParam = static_cast<int32_t>(values->key);
        for (uint32_t i = 0; i < count; ++i) {
            const LevelPatrolPointValues& v = values->points[i];
            p.valuesA[i] = v.valueA;
            p.valuesB[i] = v.valueB;
            p.valuesC[i] = v.valueC;
            p.waypointMoveKinds[i] = v.kind;
            // One bit per point: a flag on point 3 sets 0x8.
            if (v.flag != 0) p.waypointFlags |= 1u << i;
        }
    }
    if (index > 0) p.loadedPathIndex = static_cast<int8_t>(index);
    return path;
}

namespace {

// The payload argument is ignored in favour of the instance's own overrides block, because the
// loader reads that same block. Model overrides are applied even when the instance has no enemy
// data.
void HandleEnemyPath(Instance* instance, const uint8_t*) {
    const uint8_t* own = OwnPayload(instance);
    if (own == nullptr || !PayloadHolds(instance, own, kModelPayloadBytes, kIntroOverridePatrolPath)) return;
    INSTANCE_ApplyModelOverrides(instance, own);
    auto* enemy = static_cast<EnemyDataBlock*>(instance->familyData);
    if (enemy == nullptr) return;
    const LevelPatrolPath* path = VQGameNotifier_LoadEnemyPatrolPath(instance, 0);
    if (path == nullptr) return;
    // The start point must be selected before the mover is placed, since CurrentPoint below is
    // what picks the waypoint.
    enemy->patrolPath.SelectPoint(path->startIndex);
    PatrolWaypoint waypoint;
    if (enemy->mover != nullptr && enemy->patrolPath.GetWaypoint(enemy->patrolPath.CurrentPoint(), waypoint)) {
        const float at[3] = {waypoint.position.x, waypoint.position.y, waypoint.position.z};
        float wxyz[4];
        // Only the position should change, so the mover's present orientation is read and handed
        // straight back to Place.
        enemy->mover->GetOrientation(wxyz);
        enemy->mover->Place(at, wxyz);
    }
}

// The primitives of the current model take the checkpoint's collision again:
// the kind-9 spheres switch off, the kind-8 spheres, the boxes and the kind-8
// capsules switch on, and all of those drop mask bit 1.
void ReflagCheckpointPrimitives(Instance* instance) {
    const ObjectDefinition* def = INSTANCE_GetDefinition(instance);
    // modelIndex is checked against the definition's model count before it indexes modelState.
    if (instance->modelState == nullptr || def == nullptr || instance->modelIndex >= def->modelCount) return;
    const InstanceModelState& record = instance->modelState[instance->modelIndex];
    for (int32_t i = 0; i < record.primitiveCount; ++i) {
        InstancePrimitive& p = record.primitives[i];
        // Kind 0 stands for no data or a shape without a kind byte. A sphere or capsule without
        // data is therefore left alone, while a box is handled whatever its kind.
        const uint8_t kind = p.data == nullptr ? 0
                             : p.type == kPrimitiveSphere ? p.data[kObjectSphereKindByte]
                             : p.type == kPrimitiveCapsule ? p.data[kObjectCapsuleKindByte]
                                                           : 0;
        if (p.type == kPrimitiveSphere && kind == 9) {
            p.collisionClass &= static_cast<uint8_t>(~0x1u);
        } else if ((p.type == kPrimitiveSphere && kind == 8) || p.type == kPrimitiveBox ||
                   (p.type == kPrimitiveCapsule && kind == 8)) {
            p.collisionClass |= 0x1u;
        } else {
            // Skips the mask change below, so primitives outside the listed groups keep both their
            // class and their mask.
            continue;
        }
        p.collisionMask &= static_cast<uint8_t>(~0x2u);
    }
}

void HandleCheckpoint(Instance* instance, const uint8_t* payload) {
    // 49 bytes reach just past the byte at offset 48, the last one read here.
    if (!PayloadHolds(instance, payload, 49, 5)) return;
    INSTANCE_ApplyModelOverrides(instance, payload);
    auto* data = static_cast<CheckpointFamilyData*>(instance->familyData);
    if (data == nullptr) return;
    // Zero means no override, so the family data keeps the word it had.
    if (const int32_t word = static_cast<int32_t>(LoadU32(payload + 44)); word != 0) data->overrideWord = word;
    // A nonzero byte ends the handler here: resetHalf, the selected model and the primitive flags
    // stay as they are.
    if (payload[48] != 0) return;
    data->resetHalf = 0;
    // The model is selected before the reflagging, which works on the primitives of whichever
    // model is current. If the object data has no model byte, the present model is reflagged.
    if (const uint8_t* model = ItemObjectBytes(instance, kCheckpointDataModelIndex, 1))
        INSTANCE_SelectModel(instance, *model);
    ReflagCheckpointPrimitives(instance);
}

void HandleModel(Instance* i, const uint8_t* p) { HandleModelOnly(i, p, 7, kModelPayloadBytes); }
void HandleWaterVolume(Instance* instance, const uint8_t* payload) {
    if (!PayloadHolds(instance, payload, kWaterOverridePayloadBytes, 11)) return;
    INSTANCE_ApplyModelOverrides(instance, payload);
    WATER_ApplyOverrides(instance, payload);
}
// The unit's marker block when it lies inside the unit's data, else null.
const LevelMarkerBlock* CheckedMarkerBlock(const StreamUnit* unit) {
    if (unit == nullptr || unit->level == nullptr || unit->level->markerBlock.IsNull()) return nullptr;
    const SectionSpan span(unit->level, unit->levelSize);
    if (!span.Holds(unit->level->markerBlock.Offset(), 1, sizeof(LevelMarkerBlock), 4)) return nullptr;
    return unit->level->markerBlock.Get();
}

// A monitor screen shows one of its unit's camera views; only a unit with
// views makes it live, and a live monitor becomes the instance's drawable.
void HandleMonitor(Instance* instance, const uint8_t* payload) {
    // 60 bytes cover the float at offset 56, the last value read.
    if (!PayloadHolds(instance, payload, 60, 18)) return;
    INSTANCE_ApplyModelOverrides(instance, payload);
    auto* monitor = new (std::nothrow) qel::MonitorDrawable(instance);
    if (monitor == nullptr) {
        QEL_DPRINTF(g_dcInstance, "Intro override 18 of intro %u: no room for its monitor, none shown\n",
                    instance->introUniqueID);
        return;
    }
    monitor->m_screen = payload[44];
    // Only the address is kept, so the payload must stay in memory as long as the monitor uses its
    // settings.
    monitor->m_settings = payload;
    const StreamUnit* unit = STREAM_GetStreamUnitWithID(instance->streamUnitID);
    const LevelMarkerBlock* block = CheckedMarkerBlock(unit);
    if (block != nullptr && block->cameraViewCount > 0) {
        const SectionSpan span(unit->level, unit->levelSize);
        // The whole view array must lie inside the unit before a view is used; otherwise the
        // monitor stays not live and the instance keeps its drawable.
        if (!span.Holds(block->cameraViews.Offset(), block->cameraViewCount, kLevelCameraViewSize, 4)) {
            QEL_DPRINTF(g_dcInstance, "Intro override 18 of intro %u: camera views outside unit %s, none shown\n",
                        instance->introUniqueID, unit->name);
        } else {
            int16_t view;
            std::memcpy(&view, payload + 52, sizeof view);
            // The index is signed, so negatives are refused before the unsigned comparison. With 3
            // views, index 3 or -1 selects no view here, yet the monitor still goes live.
            if (view >= 0 && static_cast<uint32_t>(view) < block->cameraViewCount) {
                monitor->m_view = block->cameraViews.Get() + static_cast<size_t>(view) * kLevelCameraViewSize;
                qel::MONITOR_ApplyCameraView(*monitor, *reinterpret_cast<const LevelCameraView*>(monitor->m_view));
            }
            monitor->m_live = true;
        }
    }
    monitor->m_value = LoadF32(payload + 56);
    if (monitor->m_live) {
        const InstanceServiceHooks& hooks = INSTANCE_GetServiceHooks();
        // The old drawable is released before its pointer is overwritten, since afterwards the
        // instance no longer names it. The scene hook runs last so that it sees the new drawable.
        INSTANCE_ReleaseDrawable(instance);
        instance->drawable = monitor;
        if (instance->sceneEntity != nullptr && hooks.setSceneDrawable != nullptr) hooks.setSceneDrawable(instance);
        qel::MONITOR_SetCurrent(monitor);
    }
    // Monitors that are not live are appended too, so code walking that list must not assume each
    // one is its instance's drawable.
    qel::MONITOR_Append(monitor);
}

// The value-list family reads the overrides block of the instance its data
// names (offsets from that block's kind word).
void HandleValueList(Instance* instance, const uint8_t* payload) {
    if (!PayloadHolds(instance, payload, kModelPayloadBytes, 1024)) return;
    INSTANCE_ApplyModelOverrides(instance, payload);
    auto* data = static_cast<ValueListFamilyData*>(instance->familyData);
    if (data == nullptr || data->source == nullptr || data->source->overrides == nullptr) return;
    const auto* block = static_cast<const uint8_t*>(data->source->overrides);
    // Offsets from here on count from the kind word of the source's block, not from a payload. The
    // last read is the float at 104, hence 108 bytes.
    if (VQGameNotifier_PayloadBytes(block) < 108) {
        QEL_DPRINTF(g_dcInstance, "Intro override 1024 of intro %u: overrides block shorter than 108 bytes, skipped\n",
                    instance->introUniqueID);
        return;
    }
    if (LoadU32(block + 92) & 0x1u) data->flags |= kValueListFlagEmpty;
    uint16_t count;
    std::memcpy(&count, block + 48, sizeof count);
    data->entries.Reserve(count);
    // Each list starts with a reference to its first entry.
    const uint8_t* reached = LevelBytesAt(block + 96, 4);
    // The list counts as empty when the word at 100 is zero and the list named at 96 is
    // unreachable or starts with a zero reference. Either this or bit 0 of the word at 92 is
    // enough to set the flag.
    if (LoadU32(block + 100) == 0 && (reached == nullptr || LoadU32(reached) == 0)) data->flags |= kValueListFlagEmpty;
    float value = LoadF32(block + 104);
    // A negative value asks for the default from the object's data: -1 takes that float, or 0 if
    // the object has none. An authored 0 is kept.
    if (value < 0.0f) {
        const uint8_t* fallback = ItemObjectBytes(instance, kValueListDataValue, 4);
        value = fallback != nullptr ? LoadF32(fallback) : 0.0f;
    }
    data->value = data->value2 = value;
}

}  // namespace

uint32_t VQGameNotifier_PayloadBytes(const uint8_t* payload) { return STREAM_LevelBytesFrom(payload); }

int32_t VQGameNotifier_DamageType(int32_t kind) {
    if (kind == 1) return 7;
    if (kind == 11) return 14;
    return 13;
}

VQGameNotifier::VQGameNotifier() {
    Rays();   // made first, so it outlives this object at exit
    // The override table is a constant-initialised array, so registering from a
    // static constructor cannot be lost to initialisation order.
    INSTANCE_RegisterOverrideHandler(13, &HandleEnemy);
    INSTANCE_RegisterOverrideHandler(5, &HandleCheckpoint);
    INSTANCE_RegisterOverrideHandler(7, &HandleModel);
    INSTANCE_RegisterOverrideHandler(11, &HandleWaterVolume);
    INSTANCE_RegisterOverrideHandler(18, &HandleMonitor);
    INSTANCE_RegisterOverrideHandler(1024, &HandleValueList);
    INSTANCE_RegisterOverrideHandler(kIntroOverridePatrolPath, &HandleEnemyPath);
    // Turns the loader's pointer result into a plain yes or no for the enemy code, which can then
    // ask for a path by index.
    ENEMY_SetPatrolPathLoader(
        [](Instance* enemy, int32_t index) { return VQGameNotifier_LoadEnemyPatrolPath(enemy, index) != nullptr; });
    SetGameNotifier(this);
}

VQGameNotifier::~VQGameNotifier() {
    // Uninstalls only itself, so a notifier installed later in its place is left alone. The
    // override handlers stay registered; they are free functions and do not use this object.
    if (GetGameNotifier() == this) SetGameNotifier(nullptr);
    for (UnderWaterRayItem* item : Rays()) FreeRay(item);
    Rays().clear();
}

// Returns the live list, not a copy. Loading or dumping a unit changes it, so iterators must not
// be kept across those events.
const std::vector<UnderWaterRayItem*>& VQGameNotifier::RayItems() { return Rays(); }

void VQGameNotifier::OnReset() { ENEMY_GetGlobalState() = EnemyGlobalState{}; }

void VQGameNotifier::OnLevelLoadCompleted() {
    if (EnemyOccupancyMap* map = EnemyOccupancyMap::Get()) map->RestoreValues();
    const uint8_t* profile = SAVE_GetFirstLiveProfile();
    EnemyGlobalState& state = ENEMY_GetGlobalState();
    state.wordA = static_cast<int32_t>(ProfileLoadU32(profile, kEnemyStateWordA));
    state.wordC = static_cast<int32_t>(ProfileLoadU32(profile, kEnemyStateWordC));
    // The profile holds a full 32-bit word for this byte, and only its low 8 bits are kept.
    state.byteD = static_cast<uint8_t>(ProfileLoadU32(profile, kEnemyStateByteD));
}

void VQGameNotifier::OnGameSaving() {
    // The map writes its values as part of the save, the counterpart of RestoreValues after a
    // level load.
    if (EnemyOccupancyMap* map = EnemyOccupancyMap::Get()) map->SaveValues();
    uint8_t* profile = SAVE_GetFirstLiveProfile();
    const EnemyGlobalState& state = ENEMY_GetGlobalState();
    ProfileStoreU32(profile, kEnemyStateWordA, static_cast<uint32_t>(state.wordA));
    ProfileStoreU32(profile, kEnemyStateByteB, state.byteB);
    ProfileStoreU32(profile, kEnemyStateWordC, static_cast<uint32_t>(state.wordC));
    ProfileStoreU32(profile, kEnemyStateByteD, state.byteD);
}

void VQGameNotifier::OnAllUnitsDumped(StreamUnit*, bool) {
    if (EnemyOccupancyMap* map = EnemyOccupancyMap::Get()) map->ClearSavedValues();
}

void VQGameNotifier::OnUnitLoaded(StreamUnit* unit) {
    // Runs before the level checks, so the map is told of the unit even when it has no marker
    // block or rays.
    if (EnemyOccupancyMap* map = EnemyOccupancyMap::Get()) map->AddUnitRecords(unit);
    if (unit == nullptr || unit->level == nullptr || unit->level->markerBlock.IsNull()) return;
    const LevelMarkerBlock& block = *unit->level->markerBlock;
    for (uint32_t i = 0; i < block.underWaterRayCount; ++i) {
        uint8_t* record = block.underWaterRays.Get() + static_cast<size_t>(i) * kLevelUnderWaterRaySize;
        void* memory = qel::GetDefaultAllocator()->Alloc(sizeof(UnderWaterRayItem), qel::kMemTagMisc);
        // Running out of memory ends the loop but keeps the rays already made. They are in the
        // list and are freed with the unit.
        if (memory == nullptr) return;
        auto* item = new (memory) UnderWaterRayItem;
        item->record = record;
        item->unit = unit;
        item->index = static_cast<int32_t>(i);
        qel::RAY_CreateDrawable(reinterpret_cast<LevelUnderWaterRay*>(record), item);
        item->drawable->m_fade[0] = item->drawable->m_fade[1] = 1.0f;
        // The level record names its item through a 4-byte reference, not a full pointer. FreeRay
        // zeroes it again.
        const qel::Ref32<UnderWaterRayItem> back(item);
        std::memcpy(record + kUnderWaterRayBackRef, &back, sizeof back);
        Rays().push_back(item);
    }
}

// Must run while the unit and its level data can still be read: the unit ID is needed here and
// FreeRay writes into the records.
void VQGameNotifier::OnUnitDumped(StreamUnit* unit) {
    if (EnemyOccupancyMap* map = EnemyOccupancyMap::Get(); map != nullptr && unit != nullptr)
        map->RemoveUnitRecords(unit->unitId);
    std::vector<UnderWaterRayItem*>& rays = Rays();
    for (size_t i = 0; i < rays.size();) {
        if (rays[i]->unit != unit) {
            ++i;
            continue;
        }
        FreeRay(rays[i]);
        // The last item moves into the gap and is examined in its turn.
        rays[i] = rays.back();
        rays.pop_back();
    }
}

void VQGameNotifier::OnWorldRelocated(const float* offset) {
    EnemyOccupancyMap* map = EnemyOccupancyMap::Get();
    if (offset != nullptr && map != nullptr) map->ShiftOrigin(qel::Vector3(offset[0], offset[1], offset[2]));
}

void VQGameNotifier::OnUnitRelocated(StreamUnit* unit, const float* offset) {
    if (unit == nullptr || offset == nullptr) return;
    ShiftPositionTrackerOrigin(unit->unitId, qel::Vector3(offset[0], offset[1], offset[2]));
    // The offset is not added to the rays here. The effect takes its placement from the drawable's
    // transform as it stands, and rays of other units are not touched.
    for (UnderWaterRayItem* item : Rays())
        if (item->unit == unit && item->extra != nullptr && item->drawable != nullptr)
            item->extra->SetPlacement(item->drawable->m_transform);
}

void VQGameNotifier::OnInstanceTranslated(Instance* instance, const float* offset) {
    if (offset == nullptr) return;
    const qel::Vector3 by(offset[0], offset[1], offset[2]);
    // With the debug camera on, only the shared manager follows the instance and the players'
    // managers are left out.
    if ((gGT.stateFlags & kStateFlagDebugCamera) != 0) {
        if (CameraManager* shared = GetCameraManager()) shared->ShiftCameraWithInstance(instance, by);
        return;
    }
    // A manager the players share is told once.
    CameraManager* told = nullptr;
    for (int32_t i = 0; i < PlayerManager::kMaxPlayers; ++i) {
        CameraManager* manager = CAMERA_GetPlayerCameraManager(i);
        // Shifting a shared manager once per player would double the movement: an offset of 5 for
        // two players would move it by 10.
        if (manager == nullptr || manager == told) continue;
        manager->ShiftCameraWithInstance(instance, by);
        told = manager;
    }
}

void VQGameNotifier::OnLevelLoadAndInit(LevelRecord*) {
    if (EnemyOccupancyMap* map = EnemyOccupancyMap::Get()) map->RecomputeNavAreas();
}

// Returning false leaves the instance untouched. On true, the instance and its direct children are
// switched off, but not the children's own children.
bool VQGameNotifier::ShouldSwitchOffIntroduced(Instance* instance) {
    if (instance == nullptr || (DefinitionFlags(instance) & kObjectIntroSwitchOff) == 0) return false;
    SwitchOff(instance);
    // Bounds the walk at 4096 children, so a sibling chain that loops back on itself cannot hang
    // the game.
    int32_t guard = 0;
    for (Instance* child = instance->attachment.firstChild; child != nullptr && guard < 4096;
         child = child->attachment.nextSibling, ++guard)
        SwitchOff(child);
    return true;
}

void VQGameNotifier::OnInstanceInitialised(Instance* instance) {
    if (InstanceProximityList* list = InstanceProximityList::Get(); list != nullptr && Tracked(instance))
        list->Add(instance, instance->position);
}

void VQGameNotifier::OnInstanceRemoved(Instance* instance) {
    if (InstanceProximityList* list = InstanceProximityList::Get(); list != nullptr && Tracked(instance))
        list->Remove(instance);
}

void VQGameNotifier::OnInstanceProcessed(Instance* instance) {
    InstanceProximityList* list = InstanceProximityList::Get();
    if (list == nullptr || !Tracked(instance)) return;
    // A player becomes one after its initialisation: it joins at its first
    // processing.
    const int32_t slot = list->Find(instance);
    if (slot < 0) list->Add(instance, instance->position);
    else list->Update(slot, instance->position, -1.0f);
}

// Returns true once the damage has been handed to the health component, whatever that component
// makes of it. False means the target is null, killed or without health.
bool VQGameNotifier::DamageInstance(Instance* target, Instance* source, int32_t, int32_t, float amount,
                                    const qel::Vector3& vector, int32_t kind) {
    if (target == nullptr || (target->flags & kKilled) != 0 || target->health == nullptr) return false;
    qel::DamageInfo info;
    // Rounds down, not towards zero: 2.9 becomes 2, 0.4 becomes 0 and -0.5 becomes -1.
    info.amount = static_cast<int32_t>(std::floor(amount));
    info.damageType = VQGameNotifier_DamageType(kind);
    info.hit = vector;
    info.source = source;
    info.repeatDelay = 1000;
    target->health->TakeDamage(info, nullptr);
    return true;
}

namespace {
// Constructed by the static initialisers, before main: installs itself and
// registers the override handlers; uninstalls itself at exit.
VQGameNotifier s_gameNotifier;
}  // namespace

// Gives this object whether or not it is still the installed notifier; GetGameNotifier tells which
// one is installed.
VQGameNotifier& GetVQGameNotifier() { return s_gameNotifier; }
