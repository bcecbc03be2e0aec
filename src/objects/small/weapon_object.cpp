// The weapon families' init, process, helpers and query.
#include "objects/small/weapon_object.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

#include "anim/anim_component.h"
#include "core/debug/debug_channels.h"
#include "core/debug/trace.h"
#include "core/containers/scratch.h"
#include "core/math/euler.h"
#include "core/math/matrix.h"
#include "core/memory/allocator.h"
#include "core/tracker/game_tracker.h"
#include "data/objects/object_definition.h"
#include "data/objects/object_tracker.h"
#include "game/player/global_player_block.h"
#include "game/player/inventory.h"
#include "game/player/player_manager.h"
#include "instance/birth/instance_birth.h"
#include "instance/birth/instance_kill.h"
#include "instance/messages/instance_attach.h"
#include "instance/messages/instance_message.h"
#include "instance/model/instance_model_parts.h"
#include "instance/record/instance.h"
#include "instance/record/instance_pool.h"
#include "objects/family/object_anim.h"
#include "objects/family/object_physics.h"
#include "objects/family/object_state.h"
#include "objects/family/shared_routines.h"
#include "objects/family/state_object.h"
#include "objects/small/weapon_fire.h"
#include "physics/collision_ray.h"

using qel::Vector3;

namespace {

constexpr uint32_t kRayMask = 0x442C11E3;
constexpr int32_t kMessageEachFrame = 179;
constexpr int32_t kQueryAnimSet = 52;
constexpr int32_t kQueryPartKey = 66;
constexpr int32_t kQueryTimedTurn = 76;
constexpr uint8_t kObjectPhysicsFlag = 0x20;      // the definition's first flag byte
constexpr uint32_t kPartModeAll = 7;
constexpr uint8_t kHitVolumeShape = 9;
constexpr uint32_t kFlag2AttachedOutOfPlay = 0x200000;   // Instance::flags2
constexpr uint32_t kFlagOutOfPlay = 0x200;               // Instance::flags

bool TearingDown(const Instance* instance) { return (instance->flags & kInstanceFlagTearingDown) != 0; }

// Without a definition block this gives 0, so each bit test on the result simply fails.
uint8_t FirstFlagByte(const Instance* instance) {
    const ObjectDefinitionBlock* block = INSTANCE_GetDefinitionBlock(instance);
    return block != nullptr ? static_cast<uint8_t>(block->flags) : 0;
}

// Copies the value out with memcpy, so the offset need not be aligned for T. The fallback is
// returned when any byte of the value would lie outside the object's data.
template <typename T>
T ReadAt(const Instance* instance, uint32_t offset, T fallback) {
    const uint8_t* p = WEAPON_ObjectBytes(instance, offset, sizeof(T));
    if (p == nullptr) return fallback;
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

uintptr_t Address(const Instance* instance, uint32_t offset, uint32_t size) {
    return reinterpret_cast<uintptr_t>(WEAPON_ObjectBytes(instance, offset, size));
}

bool NoEntry(uint32_t entry) { return entry >= kWeaponNoEntry; }
// Packs the entry into one comparable word, with the animation in the upper half. Word 3 with
// animation 5 gives 0x00050003, and WeaponRecord_SetEffect gets the 5 back by shifting right by
// 16.
uint32_t EntryWord(WeaponAnimEntry e) {
    return static_cast<uint32_t>(e.word) | (static_cast<uint32_t>(e.animation) << 16);
}

// The native views the player code reads: the item record of the object's
// item block and the use data of each descriptor.
void FillViews(Instance* instance, WeaponRecord* record) {
    ItemRecord& item = record->itemRecord;
    item.name = PHYSOBJ_ObjectName(instance);
    item.list = Inventory::kWeaponList;
    // The view's counter is 16 bits wide: a shot counter of 40000 shows as 32767 instead of
    // wrapping to a negative count.
    item.count = static_cast<int16_t>(std::clamp(record->shotCounter, -32768, 32767));
    item.available = record->available;
    // Both descriptors are copied whatever the alternate byte says, because the use-data query
    // picks entry 0 or 1 by that byte later. A descriptor that does not fit in the object data
    // leaves its entry as it was.
    const uint32_t at[2] = {weapon_data::kDescriptor, weapon_data::kDescriptorAlternate};
    for (int32_t k = 0; k < 2; ++k) {
        const auto* d =
            reinterpret_cast<const WeaponDescriptor*>(WEAPON_ObjectBytes(instance, at[k], sizeof(WeaponDescriptor)));
        if (d == nullptr) continue;
        record->useData[k].cap = d->cap;
        record->useData[k].farRange = d->range;
        record->useData[k].nearRange = d->falloff;
    }
}

WeaponRecord* CreateRecord(Instance* instance) {
    void* block = qel::GetDefaultAllocator()->Alloc(sizeof(WeaponRecord), qel::kMemTagMisc);
    if (block == nullptr) return nullptr;
    std::memset(block, 0, sizeof(WeaponRecord));
    auto* record = ::new (block) WeaponRecord{};
    INSTANCE_EnsureExtraBlock(instance);
    // Stored through the ObjState base because WEAPON_GetRecord casts back by the same route.
    // Storing the WeaponRecord pointer directly would break that cast if the base were not at
    // offset 0.
    instance->familyData = static_cast<ObjState*>(record);
    // WEAPON_GetRecord returns null until the weapon mark is set, so this must precede every
    // helper that looks the record up by instance. The owned mark makes WEAPON_SetRecord refuse to
    // replace it.
    instance->familyMarks |= kFamilyMarkState | kFamilyMarkOwned | kFamilyMarkWeapon;
    return record;
}

// Release: out of the tracked table, the lamp and geometries given back, the
// record destroyed (the family setup frees the block).
void Release(Instance* instance, const char* format) {
    QEL_DPRINTF(g_dcInstance, format, PHYSOBJ_ObjectName(instance));
    // Done before the record check, so an instance that has no record of its own still leaves the
    // table.
    if (TrackedObjectTable* table = PLAYER_TrackedObjectTable()) table->Remove(instance);
    WeaponRecord* record = WEAPON_GetRecord(instance);
    if (record == nullptr || !(instance->familyMarks & kFamilyMarkOwned)) return;
    // The geometries and the lamp go first, while the record is alive and can still be reached
    // from the instance.
    WEAPON_ReleasePickupGeometries(instance);
    if (record->lamp != nullptr) WEAPON_LampOff(instance);
    record->~WeaponRecord();
    // With the weapon mark gone, WEAPON_GetRecord returns null instead of the destroyed record.
    // familyData and the owned mark stay as they are.
    instance->familyMarks &= static_cast<uint8_t>(~kFamilyMarkWeapon);
}

void InitTrack(Instance* instance) {
    if (instance->anim == nullptr) return;
    INSTANCE_InitAnimTracks(instance, 1);
    // The last frame is an index: 30 frames give the range 0 to 29. With no frames the range is
    // left alone, as it would otherwise end at -1.
    if (const int32_t frames = INSTANCE_GetAnimFrameCount(instance, 0); frames > 0)
        INSTANCE_SetAnimTrackFrameRange(instance, 0, 0, frames - 1);
    INSTANCE_SetAnimTrackCallback(instance, 0, &PHYSOBJ_AnimEndCallback, 0);
}

void FinishRecord(Instance* instance, WeaponRecord* record) {
    record->attachMode = 255;
    record->attachByte = 0;
    if (const WeaponDescriptor* d = WEAPON_Descriptor(instance)) record->available = d->cap;
    record->subModels[0] = Instance_AddSubModel(instance, instance->position);
    record->subModels[1] = Instance_AddSubModel(instance, instance->position);
    record->settle[0] = record->settle[1] = -1.0f;
    // The same resting value that Weapon_SetHitVolumesActive writes when the volumes are switched
    // off.
    record->hitFloats[0] = record->hitFloats[1] = -1.0f;
    if (const WeaponDescriptor* d = WEAPON_Descriptor(instance)) record->shotCounter = d->initialAmmo;
    // Comes last because the item view copies available and shotCounter, which are filled in just
    // above.
    FillViews(instance, record);
}

void CommonSetup(Instance* instance, WeaponRecord* record) {
    // Clears bit 0x10 and sets 0x20 and 0x04, leaving the other bits: 0x11 becomes 0x25.
    instance->flags2 = (instance->flags2 & ~0x10u) | 0x24u;
    InitTrack(instance);
    record->value16 = -1;
}

}  // namespace

// --- object data views ------------------------------------------------------------

const uint8_t* WEAPON_ObjectBytes(const Instance* instance, uint32_t offset, uint32_t size) {
    if (instance == nullptr || instance->objectData == nullptr || instance->object == nullptr ||
        instance->object->objectData == nullptr)
        return nullptr;
    const auto* begin = static_cast<const uint8_t*>(instance->object->objectData);
    const auto* data = static_cast<const uint8_t*>(instance->objectData);
    if (data < begin) return nullptr;
    // The offset counts from the instance's own data pointer, but the limit is the end of the
    // whole object block, so the position is first turned into one from the block's start. The sum
    // is 64 bits wide and cannot wrap for a 32-bit offset.
    const uint64_t at = static_cast<uint64_t>(data - begin) + offset;
    const uint64_t end = instance->object->dataSize;
    // Comparing the size with the room left avoids an overflowing addition. With 0x100 bytes of
    // data, a position of 0xF0 leaves 0x10, so a request for 0x20 bytes gives null.
    if (at > end || size > end - at) return nullptr;
    return begin + at;
}

// An instance without a weapon record reads the normal block, so callers need no record, only
// object data that is long enough.
const WeaponAnimSet* WEAPON_AnimSet(const Instance* instance) {
    const WeaponRecord* record = WEAPON_GetRecord(instance);
    const uint32_t at = record != nullptr && record->alternate ? weapon_data::kAnimSetAlternate : weapon_data::kAnimSet;
    return reinterpret_cast<const WeaponAnimSet*>(WEAPON_ObjectBytes(instance, at, sizeof(WeaponAnimSet)));
}

const WeaponDescriptor* WEAPON_Descriptor(const Instance* instance) {
    const WeaponRecord* record = WEAPON_GetRecord(instance);
    const uint32_t at =
        record != nullptr && record->alternate ? weapon_data::kDescriptorAlternate : weapon_data::kDescriptor;
    return reinterpret_cast<const WeaponDescriptor*>(WEAPON_ObjectBytes(instance, at, sizeof(WeaponDescriptor)));
}

// --- set-up -----------------------------------------------------------------------

void Weapon_Init(Instance* instance, GameTracker*) {
    if (instance == nullptr) return;
    // The same entry point serves set-up and teardown, and the tearing-down flag tells them apart.
    if (TearingDown(instance)) {
        Release(instance, "uninit weapon %s\n");
        return;
    }
    // Family data already in place makes a repeated init do nothing, so an existing record is
    // neither overwritten nor lost.
    if (instance->familyData != nullptr) return;
    WeaponRecord* record = CreateRecord(instance);
    if (record == nullptr) return;
    // The state lives in the record's ObjState base, so it can be entered only once the record is
    // attached.
    ObjState::ChangeState(instance, &WEAPON_StateResting, 0);
    Weapon_HideParts(instance, kPartModeAll);
    CommonSetup(instance, record);
    if (const WeaponAnimSet* set = WEAPON_AnimSet(instance); set != nullptr && set->idle.animation != kWeaponNoAnim)
        WeaponRecord_SetEffect(record, instance, EntryWord(set->idle));
    if (instance->anim != nullptr) INSTANCE_SetAnimPlayMode(instance, 0, 1);
    FinishRecord(instance, record);
    // Follows FinishRecord, which gives the shot counter its initial ammunition from the
    // descriptor.
    WEAPON_CheckAmmunition(instance);
}

void RbWeapon_Init(Instance* instance, GameTracker*) {
    if (instance == nullptr) return;
    if (TearingDown(instance)) {
        Release(instance, "uninit rbweapon %s\n");
        return;
    }
    if (instance->familyData != nullptr) return;
    WeaponRecord* record = CreateRecord(instance);
    if (record == nullptr) return;
    // A body that already exists is dropped before the loose state is entered, but only for
    // objects whose definition sets flag 0x20.
    if (instance->rigidBody != nullptr && (FirstFlagByte(instance) & kObjectPhysicsFlag)) INSTANCE_DestroyPhysics(instance);
    ObjState::ChangeState(instance, &RBWEAPON_StateLoose, 0);
    CommonSetup(instance, record);
    // The owner's controller object picks the first or the second entry.
    if (const WeaponAnimSet* set = WEAPON_AnimSet(instance)) {
        // An owner that is missing or is not a weapon gives null here, and the plain idle entry is
        // used.
        const WeaponRecord* owner = instance->owner != nullptr ? WEAPON_GetRecord(instance->owner) : nullptr;
        const uint32_t pair = EntryWord(owner != nullptr && owner->variant ? set->variantIdle : set->idle);
        if (!NoEntry(pair)) WeaponRecord_SetEffect(record, instance, pair);
    }
    if (instance->anim != nullptr) INSTANCE_SetAnimPlayMode(instance, 0, 1);
    FinishRecord(instance, record);
    WEAPON_CheckAmmunition(instance);
    record->rbFlag = ReadAt<uint8_t>(instance, weapon_data::kRbFlags, 0) & 1;
    record->rbMask = 0xFFFFFFFFu;
    // The count comes from object data and is capped, so the loop never reads more than kRbMaxBits
    // entries. Data too short to hold the count gives 0, and the mask stays all ones.
    const uint8_t count = std::min<uint8_t>(ReadAt<uint8_t>(instance, weapon_data::kRbBitCount, 0), weapon_data::kRbMaxBits);
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t bit = ReadAt<uint8_t>(instance, weapon_data::kRbBits + i, 0);
        // Each listed bit is flipped in a mask that starts full: bits 0 and 3 give 0xFFFFFFF6. A
        // bit listed twice ends up set again. Values of 32 and above are skipped because shifting
        // a 32-bit value that far is undefined.
        if (bit < 32) record->rbMask ^= 1u << bit;
    }
}

void Weapon_HideParts(Instance* instance, int32_t mode) {
    WeaponRecord* record = WEAPON_GetRecord(instance);
    if (record == nullptr) return;
    record->flags &= ~weapon_flag::kCollisionOn;
    if (WEAPON_Descriptor(instance) != nullptr) {
        if (mode == static_cast<int32_t>(kPartModeAll)) Instance_HideModelParts(instance, -1);
        return;
    }
    const auto key = static_cast<int32_t>(INSTANCE_Query(instance, kQueryPartKey));
    // Key -1 must not get through, since the branch above passes -1 to hide every part.
    if (key != -1) Instance_HideModelParts(instance, key);
}

void WeaponRecord_SetEffect(WeaponRecord* record, Instance* instance, uint32_t pair) {
    if (record == nullptr || instance == nullptr) return;
    INSTANCE_SetAnimPlayMode(instance, 0, 1);
    INSTANCE_PlayAnim(instance, 0, static_cast<int32_t>(pair >> 16), 0, 0);
    record->flags &= ~weapon_flag::kAnimPending;
    // Weapon_Process later compares this kept pair with the variant idle entry to decide whether a
    // finished animation removes the weapon.
    record->animPair = pair;
}

// Turns the weapon over several frames from its current orientation until one of its axes points
// along the target. The duration is returned even when the turn was blocked or has just ended, so
// a nonzero result says that a turn is set, not that the weapon moved.
float Weapon_UpdateTimedMove(Instance* instance) {
    auto* turn = reinterpret_cast<WeaponTimedTurn*>(INSTANCE_Query(instance, kQueryTimedTurn));
    WeaponRecord* record = WEAPON_GetRecord(instance);
    if (turn == nullptr || record == nullptr) return 0.0f;
    // A zero duration means there is no turn to run. Leaving here also keeps the division by the
    // duration further down from dividing by zero.
    if (turn->duration == 0.0f) {
        record->flags &= ~weapon_flag::kTurning;
        Weapon_HideParts(instance, kPartModeAll);
        return 0.0f;
    }
    // Start and goal are worked out on the first step only. Later steps blend between these fixed
    // ends, so the rotation written each frame does not feed back into the goal.
    if (turn->elapsed == 0.0f) {
        qel::QuatFromEuler(turn->start, instance->rotation);
        qel::Matrix4 root;
        if (instance->boneMatrices != nullptr)
            root = instance->boneMatrices[0];
        else
            qel::Matrix4BuildRotationZYX(root, instance->rotation);
        // Indices 0 to 2 pick a row of the root matrix and 3 to 5 the same rows negated: 4 gives
        // row 1 reversed. The clamp covers negative indices, whose remainder is negative in C++;
        // -1 falls back to row 0.
        const int32_t row = std::clamp(turn->attachIndex % 3, 0, 2);
        Vector3 axis(root.m[row][0], root.m[row][1], root.m[row][2]);
        if (turn->attachIndex >= 3) axis = Vector3(-axis.x, -axis.y, -axis.z);
        qel::Quat onto;
        qel::QuatFromTwoVectors(onto, axis, Vector3(turn->target.x, turn->target.y, turn->target.z));
        // The rotation that carries the axis onto the target is combined with the start, so the
        // goal keeps the start's orientation apart from that one swing.
        qel::QuatMultiply(turn->goal, onto, turn->start);
    }
    turn->elapsed += gGT.frameTime;
    bool ended = false;
    if (!(turn->elapsed < turn->duration)) {
        // Holding elapsed at the duration keeps the blend factor at 1 or below. With a duration of
        // 0.5, a step from 0.48 to 0.51 is cut back to 0.5 and lands exactly on the goal.
        turn->elapsed = turn->duration;
        ended = true;
    }
    qel::Quat now;
    qel::QuatSlerp(now, turn->start, turn->goal, turn->elapsed / turn->duration);
    Vector3 angles;
    qel::EulerFromQuat(angles, now);
    bool free = true;
    if (turn->radius > 0.0f) {
        // A turn into something solid within the radius is blocked.
        qel::Matrix4 m;
        qel::Matrix4FromQuat(m, now);
        // Probes along the negative Y row of the new orientation, before that orientation is
        // applied.
        const Vector3 ahead(m.m[1][0] * -turn->radius, m.m[1][1] * -turn->radius, m.m[1][2] * -turn->radius);
        CollisionHit hit;
        free = !CollisionRayCast(kRayMask, instance->position, instance->position + ahead, hit, instance);
    }
    // A blocked step keeps the last free rotation. Settling ends either way, as the flag is
    // cleared on a block just as on a completed turn.
    if (free) instance->rotation = angles;
    if (ended || !free) record->flags &= ~weapon_flag::kSettling;
    return turn->duration;
}

// --- process ----------------------------------------------------------------------

void Weapon_Process(Instance* instance) {
    WeaponRecord* record = WEAPON_GetRecord(instance);
    if (record == nullptr) return;
    INSTANCE_PostMessage(instance, kMessageEachFrame, 0);
    const auto* set = reinterpret_cast<const WeaponAnimSet*>(INSTANCE_Query(instance, kQueryAnimSet));
    // The pending bit stops the animation from advancing. If the entry that played was the variant
    // idle, the weapon is removed; with another entry it stays until WeaponRecord_SetEffect or
    // Weapon_RestartEffect clears the bit.
    if (!(record->flags & weapon_flag::kAnimPending)) {
        if (instance->anim != nullptr) INSTANCE_UpdateAnimation(instance);
    } else if (set != nullptr && record->animPair == EntryWord(set->variantIdle)) {
        INSTANCE_RemoveIfAlive(instance);
    }
    OBJECT_CommonProcessStep(instance, nullptr);
    // The removal above or the state step may have killed the weapon, and a killed weapon must not
    // go on to fire.
    if (!(instance->flags & kInstanceFlagKilled)) WEAPON_UpdateFire(instance);
}

void RbWeapon_Process(Instance* instance) {
    WeaponRecord* record = WEAPON_GetRecord(instance);
    if (record == nullptr) return;
    // Cleared before the shared step, so whatever that step leaves in it belongs to this frame
    // alone.
    record->frameWord = 0;
    Weapon_Process(instance);
    // The shared step can kill the instance; the held, mine and lamp steps are then skipped.
    if (instance->flags & kInstanceFlagKilled) return;
    Instance* holder = record->holder.Get();
    // Kind 4 alone runs the held step and the mine, and the mine also needs a holder that is a
    // player. Object data too short to give a kind counts as 0.
    if (ReadAt<int32_t>(instance, weapon_data::kKind, 0) == 4) {
        RbWeapon_UpdateHeld(holder, instance);
        if (holder != nullptr && INSTANCE_GetPlayer(holder) != nullptr) WEAPON_TriggerMine(instance, holder);
    }
    if (record->lamp != nullptr) WEAPON_PlaceLamp(instance);
    RbWeapon_UpdateAttachedObject(instance);
}

void OBJECT_CommonProcessStep(Instance* instance, Instance*) {
    // Instances without an ObjState have no state to run and are passed over.
    if (OBJSTATE_Get(instance) != nullptr) STATEOBJ_Process(instance, &gGT);
}

void RbWeapon_UpdateHeld(Instance*, Instance*) {}
void RbWeapon_UpdateAttachedObject(Instance*) {}
void Weapon_RunObjectEffects(Instance*) {}
void Weapon_AttachGlow(Instance* instance, Instance*) {
    if (WeaponRecord* record = WEAPON_GetRecord(instance)) record->flags |= weapon_flag::kLampLight;
}

void Weapon_ShowParts(Instance* instance) {
    WeaponRecord* record = WEAPON_GetRecord(instance);
    if (record == nullptr) return;
    record->flags |= weapon_flag::kCollisionOn;
    // A weapon that answers the use-data query gets only its collision flag here; its part
    // visibility stays as it was. The part key is used for the others.
    if (INSTANCE_Query(instance, kItemQueryUseData) != 0) return;
    const auto key = static_cast<int32_t>(INSTANCE_Query(instance, kQueryPartKey));
    if (key != -1) Instance_ShowModelParts(instance, key);
}

void Weapon_SetHitVolumesActive(Instance* instance, bool on) {
    WeaponRecord* record = WEAPON_GetRecord(instance);
    if (InstanceModelState* model = INSTANCE_GetModelRecord(instance)) {
        for (int32_t i = 0; i < model->primitiveCount; ++i) {
            InstancePrimitive& p = model->primitives[i];
            // Only type 1 primitives whose third data byte is the hit volume shape are switched,
            // so the weapon's other collision primitives keep their state. This works without a
            // weapon record too.
            if (p.type == 1 && p.data != nullptr && p.data[2] == kHitVolumeShape) p.disabled = !on;
        }
    }
    if (record == nullptr) return;
    record->hitVolumesActive = on ? 1 : 0;
    // The counters restart on every call, on or off, while the hit floats are reset only when
    // switching off.
    record->hitCounters[0] = record->hitCounters[1] = 0;
    if (!on) record->hitFloats[0] = record->hitFloats[1] = -1.0f;
}

void Weapon_RestartEffect(Instance* instance) {
    WeaponRecord* record = WEAPON_GetRecord(instance);
    const auto* set = reinterpret_cast<const WeaponAnimSet*>(INSTANCE_Query(instance, kQueryAnimSet));
    // Without an idle animation nothing changes, and a pending bit that was set stays set.
    if (record == nullptr || set == nullptr || set->idle.animation == kWeaponNoAnim) return;
    INSTANCE_SetAnimPlayMode(instance, 0, 1);
    INSTANCE_PlayAnim(instance, 0, set->idle.animation, 0, 0);
    record->flags &= ~weapon_flag::kAnimPending;
    record->animPair = EntryWord(set->idle);
}

void Weapon_NotifyHolder(Instance* instance) {
    const WeaponRecord* record = WEAPON_GetRecord(instance);
    if (record == nullptr) return;
    if (Instance* holder = record->holder.Get())
        INSTANCE_PostMessage(holder, kItemMessageReady, reinterpret_cast<uintptr_t>(instance));
    // The idle animation restarts whether or not a holder was there to receive the message.
    Weapon_RestartEffect(instance);
}

void Weapon_StartEffects(Instance* instance, Instance* glowTarget) {
    if (instance == nullptr || glowTarget == nullptr) return;
    Weapon_RunObjectEffects(instance);
    Weapon_AttachGlow(instance, glowTarget);
}

bool Weapon_AddToTrackedTable(Instance* instance) {
    TrackedObjectTable* table = PLAYER_TrackedObjectTable();
    return table != nullptr && table->Add(instance);
}

bool INSTANCE_TestQuery2Bits(Instance* instance, uint32_t mask) {
    // Only the low 16 bits of the answer count, so mask bits above bit 15 never match.
    return instance != nullptr && (INSTANCE_Query(instance, 2) & 0xFFFFu & mask) != 0;
}

// Reads the current track of the first processor. The result 0 stands both for "no track" and for
// animation 0, so callers cannot tell these apart.
int32_t INSTANCE_GetCurrentTrackWord(Instance* instance) {
    if (instance == nullptr || instance->anim == nullptr || instance->anim->processorCount <= 0) return 0;
    const AnimProcessor& processor = instance->anim->processors[0];
    const AnimTrack* track = processor.GetTrack(processor.currentTrack);
    return track != nullptr ? track->animIndex : 0;
}

// --- query ------------------------------------------------------------------------

const uint8_t* WEAPON_GetShotDescriptor(Instance* weapon) {
    const WeaponRecord* record = WEAPON_GetRecord(weapon);
    if (record == nullptr || record->shotObject == nullptr) return nullptr;
    const uint32_t at = record->alternate ? kShotDescriptorAlternate : kShotDescriptorBlock;
    // The fire type word at least must lie inside the object.
    if (record->shotObjectSize < at + 4) return nullptr;
    return record->shotObject + at;
}

uintptr_t WEAPON_QueryActive(Instance* instance) {
    const WeaponRecord* record = WEAPON_GetRecord(instance);
    if (record == nullptr) return 0;
    if (ReadAt<uint16_t>(instance, weapon_data::kFlagsHalf, 0) & 0x2000) return 0;
    return record->active;
}

// Answers travel as one integer: small values directly, signed ones sign-extended, and records or
// data blocks as addresses, with 0 where the data is missing. Addresses into the record are valid
// only while the record lives. Queries not handled here go to the shared state query.
uintptr_t WEAPON_Query(Instance* weapon, int32_t query) {
    WeaponRecord* record = WEAPON_GetRecord(weapon);
    if (record == nullptr) return STATEOBJ_Query(weapon, query);
    const bool alternate = record->alternate != 0;
    const Instance* parent = weapon->attachment.parentInstance;
    switch (query) {
    case 2:
        return ReadAt<uint16_t>(weapon, weapon_data::kFlagsHalf, 0);
    case 3:
        return record->flags;
    case 4: {
        const WeaponDescriptor* d = WEAPON_Descriptor(weapon);
        // Byte 4 of the descriptor is read as signed, so 0xFF comes back as -1 across the full
        // width of the result.
        return d != nullptr ? static_cast<uintptr_t>(static_cast<intptr_t>(reinterpret_cast<const int8_t*>(d)[4])) : 0;
    }
    case kInstanceQueryScriptData: {
        // The save block {flag word, attached}: message 35 reads it back.
        auto* block = static_cast<WeaponSaveData*>(qel::ScratchRing_Alloc(sizeof(WeaponSaveData)));
        // Both blocks come from the scratch ring, so the answer is short-lived and has to be
        // copied or used at once.
        auto* out = static_cast<InstanceScriptData*>(qel::ScratchRing_Alloc(sizeof(InstanceScriptData)));
        if (block == nullptr || out == nullptr) return 0;
        // Zeroed first so that the padding bytes, which out->size includes, hold known values.
        std::memset(static_cast<void*>(block), 0, sizeof *block);
        block->flags = record->flags;
        block->owned = parent != nullptr ? 1 : 0;
        out->size = sizeof *block;
        out->data = reinterpret_cast<const uint8_t*>(block);
        return reinterpret_cast<uintptr_t>(out);
    }
    case 50:
        return static_cast<uintptr_t>(static_cast<intptr_t>(ReadAt<int8_t>(weapon, weapon_data::kSignedByte, 0)));
    case kItemQueryRecord:
        // What the inventory reads of the item block at 0x0C: its view.
        if (WEAPON_ObjectBytes(weapon, weapon_data::kAnimSet, sizeof(WeaponAnimSet)) == nullptr) return 0;
        // Refreshed on each query, so the caller sees the current shot counter and availability.
        FillViews(weapon, record);
        return reinterpret_cast<uintptr_t>(&record->itemRecord);
    case 52:
        return Address(weapon, alternate ? weapon_data::kAnimSetAlternate : weapon_data::kAnimSet, sizeof(WeaponAnimSet));
    case 53:
        return Address(weapon, alternate ? weapon_data::kSecondBlockAlternate : weapon_data::kSecondBlock, 4);
    case 54:
        return Address(weapon, weapon_data::kFixedBlock, 4);
    case kItemQueryUseData:
        if (WEAPON_Descriptor(weapon) == nullptr) return 0;
        FillViews(weapon, record);
        return reinterpret_cast<uintptr_t>(&record->useData[alternate ? 1 : 0]);
    case 56:
        return record->alternate;
    case 57:
        return 0;
    case 58:
        return reinterpret_cast<uintptr_t>(WEAPON_GetShotDescriptor(weapon));
    case 62: {
        Player* player = parent != nullptr ? INSTANCE_GetPlayer(parent) : nullptr;
        if (player == nullptr || player->m_inventory == nullptr || weapon->objectData == nullptr) return 0;
        const Inventory& inventory = *player->m_inventory;
        const Instance* selected = inventory.GetItemInstance(inventory.selectedList);
        const int32_t type = ReadAt<int32_t>(weapon, weapon_data::kKind, -1);
        // The two fallbacks differ on purpose of the comparison: when neither object yields a
        // kind, -1 against -2 is no match and the query gives 0.
        const int32_t selectedType = selected != nullptr ? ReadAt<int32_t>(selected, weapon_data::kKind, -2) : -2;
        return selectedType == type ? record->value62 : 0;
    }
    case 64: {
        const WeaponDescriptor* d = WEAPON_Descriptor(weapon);
        return d != nullptr ? reinterpret_cast<uintptr_t>(&d->lamp) : 0;
    }
    case 65:
        return reinterpret_cast<uintptr_t>(&record->anchor);
    case 75:
        // Whole percent, cut toward zero: an intensity of 0.5 gives 50.
        return static_cast<uintptr_t>(static_cast<intptr_t>(record->lampIntensity * 100.0f));
    case 76:
        return reinterpret_cast<uintptr_t>(&record->turn);
    case 86:
        return WEAPON_QueryActive(weapon);
    case 87:
        return static_cast<uintptr_t>(static_cast<intptr_t>(record->shotCounter));
    case 98:
        // Counts as attached with a parent, or without one when the weapon is out of play and both
        // flags say so; either flag alone is not enough.
        return parent != nullptr ||
                       ((weapon->flags & kFlagOutOfPlay) && (weapon->flags2 & kFlag2AttachedOutOfPlay))
                   ? 1
                   : 0;
    case 217:
        if (!INSTANCE_HasFamily(weapon, static_cast<int16_t>(kObjectFamilyRbWeapon))) return STATEOBJ_Query(weapon, query);
        return ReadAt<uint32_t>(weapon, weapon_data::kRbWord, 0);
    default:
        return STATEOBJ_Query(weapon, query);
    }
}

// --- trace ------------------------------------------------------------------------

const char* WEAPON_StateName(const Instance* instance) {
    const ObjState* state = OBJSTATE_Get(instance);
    // The record check keeps state objects of other families from being named here.
    if (state == nullptr || WEAPON_GetRecord(instance) == nullptr) return "-";
    const ObjStateFunction f = state->stateFunction;
    if (f == &WEAPON_StateResting) return "WEAPON_StateResting";
    if (f == &WEAPON_StateHeld) return "WEAPON_StateHeld";
    if (f == &WEAPON_StateFalling) return "WEAPON_StateFalling";
    if (f == &RBWEAPON_StateLoose) return "RBWEAPON_StateLoose";
    if (f == &RBWEAPON_StateHeld) return "RBWEAPON_StateHeld";
    return "-";
}

void WEAPON_TraceFrame(int32_t pass) {
    // Leaves before any counting, so the table and instance walks cost nothing while the trace is
    // off.
    if (!qel::TraceEnabled("weapon")) return;
    int32_t tracked = 0;
    if (const TrackedObjectTable* table = PLAYER_TrackedObjectTable())
        for (const qel::InstanceHandle& h : table->handles)
            if (h.Get() != nullptr) ++tracked;
    for (Instance* i = INSTANCE_FirstActive(); i != nullptr; i = i->next) {
        const WeaponRecord* record = WEAPON_GetRecord(i);
        // Weapons whose record was only set through WEAPON_SetRecord lack the owned mark and get
        // no line.
        if (record == nullptr || !(i->familyMarks & kFamilyMarkOwned)) continue;
        const int32_t family = INSTANCE_HasFamily(i, static_cast<int16_t>(kObjectFamilyRbWeapon)) ? 39 : 0;
        // Room for the ten digits of a 32-bit id and the terminator; "-" stays when there is no
        // live holder.
        char holder[16] = "-";
        if (const Instance* h = record->holder.Get()) std::snprintf(holder, sizeof holder, "%u", h->introUniqueID);
        qel::TracePrint("weapon", "pass %d id %u family %d state %s holder %s tracked %d", pass, i->introUniqueID, family,
                        WEAPON_StateName(i), holder, tracked);
    }
}
