/*
 * Routes game-wide events to the enemy list, the occupancy map, the cameras, the saved enemy state
 * and the under water ray items. A static notifier object registers the intro override handlers
 * and installs itself before main. Ray items live in one shared vector: loading a unit adds them,
 * dumping that unit frees them, and the destructor frees what is left. Enemy state goes into the
 * first live profile on saving and is read from there when a level load completes. The enemy list
 * and the map are fetched through Get() at each use, and work on them is skipped while they are
 * null.
 */
#include "instance/markup/vq_game_notifier.h"

#include <cmath>
#include <cstring>
#include <new>

#include "ai/enemy_list.h"
#include "camera/camera_manager.h"
#include "core/debug/debug_channels.h"
#include "core/memory/allocator.h"
#include "core/memory/ref32.h"
#include "core/tracker/game_tracker.h"
#include "data/objects/object_definition.h"
#include "data/res/section_span.h"
#include "data/save/profile_record.h"
#include "data/save/save_buffer.h"
#include "data/stream/level_record.h"
#include "data/stream/stream_unit.h"
#include "game/combat/damage.h"
#include "game/combat/health_component.h"
#include "game/player/player_manager.h"
#include "instance/instance.h"
#include "instance/instance_birth.h"
#include "instance/markup/enemy_occupancy_map.h"
#include "render/layer/under_water_ray.h"

namespace {

constexpr uint32_t kSwitchedOff = 0x200;
constexpr uint32_t kSwitchedOff2 = 0x200000;
constexpr uint32_t kKilled = 0x4;
constexpr uint32_t kObjectTracked = 0x20000000;
constexpr uint8_t kObjectIntroSwitchOff = 0x4;   // first byte of the definition's flag word
constexpr uint32_t kRayDrawsSharedMesh = 0x1;

// A function-local static is built on its first call, so the vector exists whatever order the
// static constructors run in.
std::vector<UnderWaterRayItem*>& Rays() {
    static std::vector<UnderWaterRayItem*> rays;
    return rays;
}

// A missing definition block reads as no flags set, so a caller's bit test simply fails.
uint32_t DefinitionFlags(const Instance* instance) {
    const ObjectDefinitionBlock* block = INSTANCE_GetDefinitionBlock(instance);
    return block != nullptr ? block->flags : 0;
}

// The player flag sits on the instance, so a player counts whatever its definition says. Adding,
// updating and removing list entries all pass through this test, so its answer has to stay the
// same for an instance from adding to removal.
bool Tracked(const Instance* instance) {
    return instance != nullptr &&
           ((DefinitionFlags(instance) & kObjectTracked) != 0 || (instance->flags & kInstanceFlagPlayer) != 0);
}

// MarkupItem::IsEnabled reads the same two bits: 0x200000 in flags2 disables all markup of the
// owner, 0x200 in flags just the attached items.
void SwitchOff(Instance* instance) {
    instance->flags |= kSwitchedOff;
    instance->flags2 |= kSwitchedOff2;
}

void FreeRay(UnderWaterRayItem* item) {
    // Every ray's drawable is released here, the shared-mesh ones through their
    // release and the others too, so none outlives its unit.
    if (item->drawable != nullptr) qel::UnderWaterRayDrawable::Release(item->drawable, 1);
    item->drawable = nullptr;
    // Clears the reference that OnUnitLoaded stored, so the record no longer leads to an item
    // about to be freed. The record must still be mapped at this point.
    if (item->record != nullptr) std::memset(item->record + kUnderWaterRayBackRef, 0, 4);
    // The item was built with placement new in allocator memory, so it is destroyed by hand and
    // returned to that allocator; a plain delete would go to the wrong heap.
    item->~UnderWaterRayItem();
    qel::GetDefaultAllocator()->Free(item);
}

// ---- intro override handlers ----

// The payload must hold `needed` bytes inside its unit's data; a shorter one
// skips the handler with a line.
bool PayloadHolds(const Instance* instance, const uint8_t* payload, uint32_t needed, int32_t kind) {
    // With 108 bytes needed and a payload that starts 100 bytes before the end of its unit, 100 >=
    // 108 fails and the handler is skipped.
    if (payload != nullptr && VQGameNotifier_PayloadBytes(payload) >= needed) return true;
    QEL_DPRINTF(g_dcInstance, "Intro override %d of intro %u: payload shorter than %u bytes, skipped\n", kind,
                instance != nullptr ? instance->introUniqueID : 0u, needed);
    return false;
}

// The payload of the instance's own overrides block (after its kind word).
const uint8_t* OwnPayload(const Instance* instance) {
    if (instance->overrides == nullptr) return nullptr;
    return static_cast<const uint8_t*>(instance->overrides) + 4;
}

constexpr uint32_t kModelPayloadBytes = sizeof(IntroOverridePayload);

void HandleModelOnly(Instance* instance, const uint8_t* payload, int32_t kind, uint32_t needed) {
    if (!PayloadHolds(instance, payload, needed, kind)) return;
    INSTANCE_ApplyModelOverrides(instance, payload);
}

// Works from the instance's own overrides block, not from the argument. An instance without family
// data is marked killed and then leaves at the next test, so it gets neither model overrides nor a
// part mask.
void HandleEnemy(Instance* instance, const uint8_t*) {
    if (instance->familyData == nullptr) instance->flags |= kKilled;
    if ((instance->flags & kKilled) != 0) return;
    const uint8_t* own = OwnPayload(instance);
    if (own == nullptr || !PayloadHolds(instance, own, 108, 13)) return;
    INSTANCE_ApplyModelOverrides(instance, own);
    uint32_t partMask = 0;
    // The payload starts 4 bytes into the block, so offset 44 here is block offset 48. The 108
    // bytes checked above cover this read, and memcpy asks for no alignment.
    std::memcpy(&partMask, own + 44, sizeof partMask);   // block 48
    if (partMask != 0) INSTANCE_ApplyPartMask(instance, partMask);
}

// The kind number passed on appears just in the report line and has to match the number the
// handler is registered under in the constructor.
void HandleCheckpoint(Instance* i, const uint8_t* p) { HandleModelOnly(i, p, 5, 49); }
void HandleModel(Instance* i, const uint8_t* p) { HandleModelOnly(i, p, 7, kModelPayloadBytes); }
void HandleWaterVolume(Instance* i, const uint8_t* p) { HandleModelOnly(i, p, 11, 184); }
void HandleMonitor(Instance* i, const uint8_t* p) { HandleModelOnly(i, p, 18, 60); }
void HandleValueList(Instance* i, const uint8_t* p) { HandleModelOnly(i, p, 1024, 104); }
void HandleEnemyPath(Instance* instance, const uint8_t*) {
    const uint8_t* own = OwnPayload(instance);
    // A missing overrides block is tested first and leaves silently; PayloadHolds would report a
    // null payload.
    if (own == nullptr || !PayloadHolds(instance, own, kModelPayloadBytes, 1026)) return;
    INSTANCE_ApplyModelOverrides(instance, own);
}

}  // namespace

// Finds the unit whose level data contains the payload and measures from there to the end of that
// data. In a unit of 1000 bytes, a payload at offset 900 gives 100. A pointer outside all units,
// null included, gives 0.
uint32_t VQGameNotifier_PayloadBytes(const uint8_t* payload) {
    for (int32_t slot = 0; slot < kStreamUnitSlotCount; ++slot) {
        const StreamUnit* unit = STREAM_GetUnitSlot(slot);
        if (unit == nullptr || unit->level == nullptr || unit->levelSize == 0) continue;
        const auto* begin = reinterpret_cast<const uint8_t*>(unit->level);
        // The end is exclusive, so a match always leaves at least one byte.
        if (payload < begin || payload >= begin + unit->levelSize) continue;
        return static_cast<uint32_t>(begin + unit->levelSize - payload);
    }
    return 0;
}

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
    INSTANCE_RegisterOverrideHandler(1026, &HandleEnemyPath);
    SetGameNotifier(this);
}

VQGameNotifier::~VQGameNotifier() {
    // Clears the global pointer only while it still names this object, so a notifier installed
    // later stays in place.
    if (GetGameNotifier() == this) SetGameNotifier(nullptr);
    for (UnderWaterRayItem* item : Rays()) FreeRay(item);
    Rays().clear();
}

const std::vector<UnderWaterRayItem*>& VQGameNotifier::RayItems() { return Rays(); }

void VQGameNotifier::OnReset() { ENEMY_GetGlobalState() = EnemyGlobalState{}; }

void VQGameNotifier::OnLevelLoadCompleted() {
    if (EnemyOccupancyMap* map = EnemyOccupancyMap::Get()) map->RestoreValues();
    const uint8_t* profile = SAVE_GetFirstLiveProfile();
    EnemyGlobalState& state = ENEMY_GetGlobalState();
    // The profile holds unsigned words, so signed values pass through casts both ways: -1 is
    // stored as 0xFFFFFFFF and comes back as -1.
    state.wordA = static_cast<int32_t>(ProfileLoadU32(profile, kEnemyStateWordA));
    state.wordC = static_cast<int32_t>(ProfileLoadU32(profile, kEnemyStateWordC));
    // Saving widens this byte to a full word, so keeping the low 8 bits here loses nothing.
    state.byteD = static_cast<uint8_t>(ProfileLoadU32(profile, kEnemyStateByteD));
}

void VQGameNotifier::OnGameSaving() {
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
    if (EnemyOccupancyMap* map = EnemyOccupancyMap::Get()) map->AddUnitRecords(unit);
    // The map has already been told, so a unit without a marker block still reaches it but yields
    // no rays.
    if (unit == nullptr || unit->level == nullptr || unit->level->markerBlock.IsNull()) return;
    const LevelMarkerBlock& block = *unit->level->markerBlock;
    for (uint32_t i = 0; i < block.underWaterRayCount; ++i) {
        // Records are addressed as raw bytes with a fixed stride, so record i starts i strides
        // after the first.
        uint8_t* record = block.underWaterRays.Get() + static_cast<size_t>(i) * kLevelUnderWaterRaySize;
        void* memory = qel::GetDefaultAllocator()->Alloc(sizeof(UnderWaterRayItem), qel::kMemTagMisc);
        // When memory runs out, the rays made so far stay registered and the rest of the unit's
        // rays are left out.
        if (memory == nullptr) return;
        auto* item = new (memory) UnderWaterRayItem;
        item->record = record;
        item->drawable = new qel::UnderWaterRayDrawable(record, item);
        item->drawable->m_fade[0] = item->drawable->m_fade[1] = 1.0f;
        // OnUnitDumped finds the items to free by this pointer.
        item->unit = unit;
        item->index = static_cast<int32_t>(i);
        const qel::Ref32<UnderWaterRayItem> back(item);
        // Writes a compact reference to the item into the record. FreeRay zeroes 4 bytes at the
        // same offset, so the size there must match this type.
        std::memcpy(record + kUnderWaterRayBackRef, &back, sizeof back);
        Rays().push_back(item);
    }
}

void VQGameNotifier::OnUnitDumped(StreamUnit* unit) {
    if (EnemyOccupancyMap* map = EnemyOccupancyMap::Get(); map != nullptr && unit != nullptr)
        map->RemoveUnitRecords(unit->unitId);
    std::vector<UnderWaterRayItem*>& rays = Rays();
    // The index advances only past items that stay. With rays A1, B1, A2 and unit A dumped, A1 is
    // freed and A2 takes its slot, A2 is freed and B1 takes the slot, then B1 stays. The order of
    // the vector is not kept.
    for (size_t i = 0; i < rays.size();) {
        if (rays[i]->unit != unit) {
            ++i;
            continue;
        }
        FreeRay(rays[i]);
        // The last item moves into the gap and is examined in its turn.
        rays[i] = rays.back();
        // When the freed ray is itself the last, the move above copies the slot onto itself and
        // this pop removes it.
        rays.pop_back();
    }
}

void VQGameNotifier::OnWorldRelocated(const float* offset) {
    EnemyOccupancyMap* map = EnemyOccupancyMap::Get();
    if (offset != nullptr && map != nullptr) map->ShiftOrigin(qel::Vector3(offset[0], offset[1], offset[2]));
}

void VQGameNotifier::OnUnitRelocated(StreamUnit* unit, const float* offset) {
    if (unit == nullptr || offset == nullptr) return;
    // The enemy list is shifted for the current unit alone; shifting it for other units too would
    // apply several offsets to the same positions.
    if (unit->unitId == gGT.currentUnitId) {
        if (EnemyList* list = EnemyList::Get()) list->ShiftOrigin(qel::Vector3(offset[0], offset[1], offset[2]));
    }
    // The rays' effect objects come with the ray effect; none is placed yet.
}

void VQGameNotifier::OnInstanceTranslated(Instance* instance, const float* offset) {
    if (offset == nullptr) return;
    const qel::Vector3 by(offset[0], offset[1], offset[2]);
    // While the debug camera flag is set, the shared manager alone is told and the players'
    // managers are not.
    if ((gGT.stateFlags & kStateFlagDebugCamera) != 0) {
        if (CameraManager* shared = GetCameraManager()) shared->OnInstanceTranslated(instance, by);
        return;
    }
    for (int32_t i = 0; i < PlayerManager::kMaxPlayers; ++i)
        if (CameraManager* manager = CAMERA_GetPlayerCameraManager(i)) manager->OnInstanceTranslated(instance, by);
}

void VQGameNotifier::OnLevelLoadAndInit(LevelRecord*) {
    if (EnemyOccupancyMap* map = EnemyOccupancyMap::Get()) map->RecomputeNavAreas();
}

// Without the definition flag nothing changes and the result is false. With it, the instance and
// its direct children are switched off; children of children are not visited.
bool VQGameNotifier::ShouldSwitchOffIntroduced(Instance* instance) {
    if (instance == nullptr || (DefinitionFlags(instance) & kObjectIntroSwitchOff) == 0) return false;
    SwitchOff(instance);
    // Caps the walk at 4096 children, so a sibling chain that loops still ends.
    int32_t guard = 0;
    for (Instance* child = instance->attachment.firstChild; child != nullptr && guard < 4096;
         child = child->attachment.nextSibling, ++guard)
        SwitchOff(child);
    return true;
}

void VQGameNotifier::OnInstanceInitialised(Instance* instance) {
    if (EnemyList* list = EnemyList::Get(); list != nullptr && Tracked(instance))
        list->Add(instance, instance->position);
}

void VQGameNotifier::OnInstanceRemoved(Instance* instance) {
    if (EnemyList* list = EnemyList::Get(); list != nullptr && Tracked(instance)) list->Remove(instance);
}

void VQGameNotifier::OnInstanceProcessed(Instance* instance) {
    if (EnemyList* list = EnemyList::Get(); list != nullptr && Tracked(instance))
        list->Update(instance, instance->position, -1.0f);
}

// True means the damage was handed to the health component, whatever that makes of it. A null or
// killed target, or one without health, gives false.
bool VQGameNotifier::DamageInstance(Instance* target, Instance* source, int32_t, int32_t, float amount,
                                    const qel::Vector3& vector, int32_t kind) {
    if (target == nullptr || (target->flags & kKilled) != 0 || target->health == nullptr) return false;
    qel::DamageInfo info;
    // Rounds down, not towards zero: 12.9 becomes 12, 0.7 becomes 0 and -0.5 becomes -1.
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

VQGameNotifier& GetVQGameNotifier() { return s_gameNotifier; }
