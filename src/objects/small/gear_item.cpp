/*
 * Runs a piece of gear as an instance that a player or enemy can hold, use, drop and pick up
 * again, or that lies in the world on its own physics body. GEAR_Init builds the GearData record
 * and enters GEAR_StateFunction, which hands messages to the kind's routine or to
 * PHYSOBJ_HandleMessage. GEAR_Process runs once per update to expire the cooldown, drop sleeping
 * bodies and turn an ended animation into message 21. Count, holder, loose and the use flags in
 * GearData are the shared state: messages change them and queries report them. Nearly every entry
 * point does nothing of its own until GEAR_Init has attached that record.
 */
#include "objects/small/gear_item.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

#include "core/containers/scratch.h"
#include "core/debug/debug_channels.h"
#include "core/memory/allocator.h"
#include "core/options/game_options.h"
#include "core/tracker/game_tracker.h"
#include "data/objects/object_definition.h"
#include "game/player/global_player_block.h"
#include "game/gear/grapple_rope.h"
#include "game/player/inventory.h"
#include "game/player/player_components.h"
#include "game/player/player_manager.h"
#include "instance/record/instance.h"
#include "instance/messages/instance_attach.h"
#include "instance/birth/instance_birth.h"
#include "instance/birth/instance_kill.h"
#include "instance/messages/instance_message.h"
#include "instance/record/instance_pool.h"
#include "objects/family/object_anim.h"
#include "objects/family/object_data_ref.h"
#include "objects/family/object_family.h"
#include "objects/family/object_physics.h"
#include "objects/family/object_state.h"
#include "objects/family/shared_routines.h"
#include "objects/family/state_object.h"
#include "physics/body.h"
#include "physics/geometry.h"

// Stops the build when PhysicsBodyRecord changes size without kGearBodyRecordBytes following it.
static_assert(sizeof(PhysicsBodyRecord) == kGearBodyRecordBytes);

using qel::ScratchMessageData;
using qel::Vector3;

namespace {

constexpr uint32_t kSecondWordHeld = 0x10;        // Instance::flags2
constexpr uint32_t kSecondWordGear = 0x20;
constexpr uint32_t kSecondWordOutOfPlay = 0x200000;
constexpr uint32_t kFirstWordOutOfPlay = 0x200;   // Instance::flags
// Contains the 0x200 out-of-play bit as well as the top bit, so message 49 also clears the mark
// that Restore sets on an owned item.
constexpr uint32_t kFirstWordFrozen = 0x80000200u;
// Without this bit in the definition BuildLooseBody makes no body, so a dropped item has no
// physics.
constexpr uint8_t kObjectPhysicsFlag = 0x20;      // the definition's first flag byte
// Lifts the zero-count check in Use but not the cooldown check.
constexpr uint32_t kDebugUnlimitedUse = 0x10000;  // gGT.featureFlagsA
// Either bit is enough: an answer of 0x100 or 0x200 makes the holder an enemy for PickUp and Drop.
constexpr uint32_t kEnemyClassMask = 0x300;       // query 1
constexpr int32_t kDroppedCollisionClass = 8;
constexpr uint8_t kDroppedGeometryFlags = 31;
constexpr int32_t kMessageAnimEnded = 21;
constexpr int32_t kMessageEachFrame = 179;
// A push of 30 along an axis adds about 1 to the body's velocity on that axis (message 401).
constexpr float kPushScale = 0.0333333f;          // one thirtieth: data velocities are per second

bool TearingDown(const Instance* instance) { return (instance->flags & kInstanceFlagTearingDown) != 0; }

Body* BodyOf(const Instance* instance) { return static_cast<Body*>(instance->rigidBody); }

// Keeps the low eight bits of the definition's flags. An instance without a definition block
// answers 0 and so fails the physics test.
uint8_t FirstFlagByte(const Instance* instance) {
    const ObjectDefinitionBlock* block = INSTANCE_GetDefinitionBlock(instance);
    return block != nullptr ? static_cast<uint8_t>(block->flags) : 0;
}

const PhysicsBodyRecord* BodyParams(const Instance* instance, const GearObjectRecord& record) {
    return OBJDATA_Ref(instance, record.body);
}

// An animation of -1 marks an absent pair; the section plays no part in this test.
bool Present(GearAnimPair pair) { return pair.animation != -1; }
bool Same(GearAnimPair a, GearAnimPair b) { return a.animation == b.animation && a.section == b.section; }

// Plays the pair once and makes it current; nothing for no pair.
bool PlayPair(Instance* instance, GearData* data, GearAnimPair pair) {
    // An absent pair leaves currentAnim alone, so the item still counts as playing its earlier
    // pair. Only the animation number is played; the section matters when Same compares pairs.
    if (!Present(pair)) return false;
    INSTANCE_PlayObjectAnimOnce(instance, pair.animation);
    data->currentAnim = pair;
    return true;
}

const GearKindRow* KindOf(const Instance* instance) {
    const GearObjectRecord* record = GEAR_Record(instance);
    return record != nullptr ? GEAR_KindRow(record->kind) : nullptr;
}

// Null both for an item nobody holds and for one held by a non-player, so callers can skip
// inventory and rope work for enemies with one test.
Player* PlayerHolder(const GearData* data) {
    const Instance* holder = data->holder.Get();
    return holder != nullptr ? INSTANCE_GetPlayer(holder) : nullptr;
}

bool InventoryHolds(const Player* player, const Instance* item) {
    // The item is tested as well because an empty entry could otherwise match a null item and
    // report it as held.
    if (player == nullptr || player->m_inventory == nullptr || item == nullptr) return false;
    for (const ItemList& list : player->m_inventory->lists)
        for (const ItemEntry& entry : list.entries)
            if (entry.first.Get() == item || entry.second.Get() == item) return true;
    return false;
}

void RefreshDisplay(const GearData* data) {
    if (Player* player = PlayerHolder(data); player != nullptr && player->m_inventory != nullptr)
        player->m_inventory->UpdateHudCounters();
}

// The primitives of the current model off (the three kinds: spheres, boxes
// and capsules); a held or loose item collides through its body only.
void PrimitivesOff(Instance* instance) {
    // Works on the model that is current at the time of the call; a model chosen later keeps its
    // own primitive states.
    InstanceModelState* model = INSTANCE_GetModelRecord(instance);
    if (model == nullptr) return;
    for (int32_t i = 0; i < model->primitiveCount; ++i) model->primitives[i].disabled = true;
}

// A loose item's body from model 0: collision class 8, flags 31, awake.
void BuildLooseBody(Instance* instance, const GearObjectRecord& record) {
    const PhysicsBodyRecord* params = BodyParams(instance, record);
    // Returns before the old body is destroyed, so an item without body data or without the
    // physics flag keeps whatever body it has.
    if (params == nullptr || !(FirstFlagByte(instance) & kObjectPhysicsFlag)) return;
    // The old body goes first, so a repeated drop does not leave a second body on the instance.
    INSTANCE_DestroyPhysics(instance);
    INSTANCE_CreatePhysicsFromModel(instance, 0, params, nullptr, 0.0f);
    Body* body = BodyOf(instance);
    if (body == nullptr) return;
    // Class and flags belong to each geometry rather than to the body, so the whole chain is
    // walked.
    for (Geometry* g = body->GetFirstGeometry(); g != nullptr; g = g->nextInBody) {
        g->SetCollisionClass(kDroppedCollisionClass);
        g->SetFlags(kDroppedGeometryFlags);
    }
    body->Wake();
}

// Most messages end here: the default pair when there is one, else the
// in-hand pair once.
void AnimationTail(Instance* instance, GearData* data, const GearObjectRecord& record) {
    // The in-hand fallback leaves currentAnim unchanged, unlike PlayPair, so message 21 goes on
    // comparing against the earlier pair.
    if (!Present(record.item.defaultPair)) {
        if (Present(record.item.inHand)) INSTANCE_PlayObjectAnimOnce(instance, record.item.inHand.animation);
        return;
    }
    INSTANCE_PlayObjectAnim(instance, record.item.defaultPair.animation);
    data->currentAnim = record.item.defaultPair;
}

bool Finite(const Vector3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// Both blocks come from the scratch ring, so the caller gets a temporary answer and nothing here
// frees it. Holder, cooldown and use flags are not saved.
InstanceScriptData* SaveBlock(const Instance* instance, const GearData* data) {
    auto* block = static_cast<GearSaveBlock*>(qel::ScratchRing_Alloc(sizeof(GearSaveBlock)));
    auto* out = static_cast<InstanceScriptData*>(qel::ScratchRing_Alloc(sizeof(InstanceScriptData)));
    if (block == nullptr || out == nullptr) return nullptr;
    // Clears the whole block, padding included, so equal states give equal bytes in the save.
    std::memset(static_cast<void*>(block), 0, sizeof *block);
    block->count = data->count;
    block->attached = instance->attachment.parentInstance != nullptr ? 1 : 0;
    out->size = sizeof *block;
    out->data = reinterpret_cast<const uint8_t*>(block);
    return out;
}

void Restore(Instance* instance, GearData* data, const InstanceScriptData* in) {
    // A longer block is accepted and its extra bytes are ignored; a shorter one changes nothing on
    // the item.
    if (in == nullptr || in->data == nullptr || in->size < static_cast<int32_t>(sizeof(GearSaveBlock))) {
        QEL_DPRINTF(g_dcInstance, "Object %s: gear save block too short\n", PHYSOBJ_ObjectName(instance));
        return;
    }
    GearSaveBlock saved;
    // Copied into a local so the saved bytes need no particular alignment.
    std::memcpy(&saved, in->data, sizeof saved);
    data->count = saved.count;
    data->owned = saved.attached;
    QEL_DPRINTF(g_dcInstance, "evControlSaveData: gear %s %s owned\n", PHYSOBJ_ObjectName(instance),
                data->owned ? "IS" : "IS NOT");
    // An item saved while attached comes back out of play and without a holder. The next PickUp
    // sees owned set and clears the bit again.
    if (data->owned) instance->flags |= kFirstWordOutOfPlay;
}

void Detach(Instance* instance) {
    if (instance->attachment.parentInstance != nullptr) INSTANCE_Detach(&instance->attachment);
}

void Drop(Instance* instance, GearData* data, const GearObjectRecord& record) {
    Detach(instance);
    instance->flags2 &= ~kSecondWordHeld;
    // Must run before the holder is cleared below. An enemy's item carries a count of -1, so it
    // gets the refill here and lands with a finite count for whoever takes it next.
    if (Instance* holder = data->holder.Get(); holder != nullptr && (INSTANCE_Query(holder, 1) & kEnemyClassMask))
        data->count = record.refill;
    data->holder.Set(nullptr);
    PlayPair(instance, data, record.item.dropped);
    // Detaching comes earlier, so the new body belongs to an item that no longer follows a parent.
    // Once it falls asleep GEAR_Process destroys it, unless keepBody is set.
    BuildLooseBody(instance, record);
    data->loose = 1;
}

void PickUp(Instance* instance, GearData* data, const GearObjectRecord& record, const ScratchMessageData* m) {
    Instance* picker = m != nullptr ? static_cast<Instance*>(m->pointer) : nullptr;
    QEL_DPRINTF(g_dcInstance, "evObjectPickup: gear %s\n", PHYSOBJ_ObjectName(instance));
    // Tested before anything changes: a pick-up with no payload, no picker or a picker of serial 0
    // leaves the item as it was. It also guarantees that m is not null where m->d is read below.
    if (picker == nullptr || picker->serial == 0) return;   // nobody to hold it
    Detach(instance);
    data->holder.Set(picker);
    // Whoever files the item picks it up with itself as the owner (the
    // inventory's owner link names the same instance); query 62 answers it
    // while that owner's inventory holds the item.
    data->owner.Set(picker);
    INSTANCE_AttachTo(&instance->attachment, picker, 1, static_cast<int16_t>(m->d), 0, -1);
    // -1 means no limit: Use refuses a count of 0 and spends only counts above 0, so an enemy
    // never runs out. Drop puts the refill back.
    if (INSTANCE_Query(picker, 1) & kEnemyClassMask) data->count = -1;
    // A held item is moved by its attachment, so its loose body must not stay behind.
    INSTANCE_DestroyPhysics(instance);
    PlayPair(instance, data, record.item.inHand);
    data->loose = 0;
    if (TrackedObjectTable* table = PLAYER_TrackedObjectTable()) table->Remove(instance);
    // Reads owned before the next line sets it. On a first pick-up it is normally 0 and the
    // out-of-play bit is left alone; after a restore it is 1 and the item comes back into play.
    if (data->owned) instance->flags &= ~kFirstWordOutOfPlay;
    data->owned = 1;
}

// Use (412): the count and cooldown gate it.
void Use(Instance* instance, GearData* data, const GearObjectRecord& record, uintptr_t payload) {
    // An exact comparison works because GEAR_Process clamps an expired cooldown to exactly 0.
    if (data->cooldown != 0.0f) return;
    // A count of -1 passes, since only 0 is empty.
    if (data->count == 0 && !(gGT.featureFlagsA & kDebugUnlimitedUse)) return;
    // A payload of 1 switches the item on even if it already is; any other payload flips it. From
    // off, payloads 0, 0, 1, 1 give on, off, on, on.
    if (record.itemFlags & kGearItemToggles) {
        if (payload == 1)
            data->useFlags |= kGearUseActive;
        else
            data->useFlags ^= kGearUseActive;
    }
    if (record.itemFlags & kGearItemSecondToggle) data->useFlags ^= kGearUseSecond;
    Instance* holder = data->holder.Get();
    // Having a player as holder is not enough: the launch also needs the item filed in that
    // player's inventory, so one attached but not yet filed is used without being launched.
    if (Player* player = PlayerHolder(data); player != nullptr && InventoryHolds(player, instance)) {
        data->useFlags |= kGearUseLaunched;
        PHYSOBJ_LaunchHeldObject(instance, holder);
    }
    // Stays set until one of the messages 0x8000047 to 0x800004A arrives.
    if (record.itemFlags & kGearItemUsedMarker) data->useFlags |= kGearUseMarker;
    data->cooldown = record.cooldown;
    // Unlimited items stay at -1, and a use allowed at 0 by the debug flag stays at 0 instead of
    // sliding to -1, which would make the item unlimited.
    if (data->count > 0) {
        --data->count;
        RefreshDisplay(data);
    }
    // Tests the active bit after the flip above, so a use that switches the item off goes back to
    // its resting animation instead of playing the used pair.
    if ((record.itemFlags & kGearItemToggles) && !(data->useFlags & kGearUseActive))
        AnimationTail(instance, data, record);
    else
        PlayPair(instance, data, record.item.used);
}

// One counter for all gear, not one per item. GEAR_Process lowers it by one for the item that is
// in the player's in-use list, and never below 0 by itself.
int32_t s_useCounter = 0;

}  // namespace

// Returns a reference, so callers can set the counter as well as read it.
int32_t& GEAR_UseCounter() { return s_useCounter; }

GearData* GEAR_Get(const Instance* instance) {
    // The family is checked before the cast because familyData holds a different type for other
    // families. The owned mark shows that GEAR_Init finished attaching the record.
    if (instance == nullptr || !INSTANCE_HasFamily(instance, kObjectFamilyGear)) return nullptr;
    if (!(instance->familyMarks & kFamilyMarkOwned)) return nullptr;
    return static_cast<GearData*>(static_cast<ObjState*>(instance->familyData));
}

const GearObjectRecord* GEAR_Record(const Instance* instance) {
    const auto* r = static_cast<const GearObjectRecord*>(instance != nullptr ? instance->objectData : nullptr);
    // The bounds check has to come before kind is read. An unknown kind also gives null, which
    // makes the message and update routines do nothing for badly formed data.
    if (!OBJDATA_Contains(instance, r, sizeof *r)) return nullptr;
    return GEAR_KindRow(r->kind) != nullptr ? r : nullptr;
}

// Serves both birth and tear-down, told apart by the tearing-down flag; the kind's init is called
// in both cases and must check the same flag.
void GEAR_Init(Instance* instance, GameTracker* gameTracker) {
    if (instance == nullptr) return;
    const GearObjectRecord* record = GEAR_Record(instance);
    const GearKindRow* kind = record != nullptr ? GEAR_KindRow(record->kind) : nullptr;
    if (TearingDown(instance)) {
        GearData* data = GEAR_Get(instance);
        if (data == nullptr) return;
        // Runs while GearData is still whole, so the kind can release what it keeps there before
        // the shared clean-up and the destructor.
        if (kind != nullptr && kind->init != nullptr) kind->init(instance, gameTracker);
        if (TrackedObjectTable* table = PLAYER_TrackedObjectTable()) table->Remove(instance);
        GRAPPLE_FreeDevice(data->grappleAssist);
        data->grappleAssist = nullptr;
        if (Player* player = PlayerHolder(data)) player->ropeModelSlots[0] = player->ropeModelSlots[1] = 0;
        data->~GearData();
        return;
    }
    // An instance that already has family data is left alone, so a second birth call cannot
    // replace its record.
    if (instance->familyData != nullptr || record == nullptr) return;
    // 1.
    void* block = qel::GetDefaultAllocator()->Alloc(sizeof(GearData), qel::kMemTagMisc);
    if (block == nullptr) return;
    auto* data = ::new (block) GearData{};
    INSTANCE_EnsureExtraBlock(instance);
    // The record and its marks must be in place before ChangeState: the enter message reaches
    // GEAR_StateFunction, which finds the record through GEAR_Get.
    instance->familyData = data;
    instance->familyMarks |= kFamilyMarkState | kFamilyMarkOwned;
    // 5 before the state is entered, so the enter message sees a whole record.
    data->currentAnim = GearAnimPair{0, -1};
    data->factor = 1.0f;
    data->loose = 1;
    Instance* parent = instance->parent;
    Player* player = parent != nullptr ? INSTANCE_GetPlayer(parent) : nullptr;
    // Born to a player it is held but still collectable (query 86 answers
    // loose): the inventory takes only items that answer it, and a pick-up
    // (380) is what makes an item no longer loose.
    if (player != nullptr) data->holder.Set(parent);
    // 2.
    if (BodyParams(instance, *record) != nullptr && (FirstFlagByte(instance) & kObjectPhysicsFlag))
        INSTANCE_DestroyPhysics(instance);
    // 3.
    data->flags |= kObjStateFlagsAtBirth;
    PrimitivesOff(instance);
    // The holder is already set here. That is what makes the enter message build a loose body for
    // an unheld item and none for one born to a player.
    ObjState::ChangeState(instance, &GEAR_StateFunction, 0);
    // 4.
    instance->flags2 = (instance->flags2 & ~kSecondWordHeld) | kSecondWordGear;
    if (instance->anim != nullptr) {
        INSTANCE_InitAnimTracks(instance, 1);
        // Frame ranges include their last frame: 30 frames give 0 to 29. An animation without
        // frames is skipped, as its end would be -1.
        if (const int32_t frames = INSTANCE_GetAnimFrameCount(instance, 0); frames > 0)
            INSTANCE_SetAnimTrackFrameRange(instance, 0, 0, frames - 1);
        INSTANCE_SetAnimTrackCallback(instance, 0, &PHYSOBJ_AnimEndCallback, 0);
        INSTANCE_PlayObjectAnim(instance, 0);
        INSTANCE_SetAnimPlayMode(instance, 0, 1);
    }
    // 6. A grapple gets its device record and rope, and its holder takes the
    // item's two rope models into its rope slots; the count starts from the
    // refill, never above the maximum.
    if (player != nullptr) {
        if (record->kind == kGearKindGrapple) {
            data->grappleAssist = GRAPPLE_CreateDevice(instance, parent);
            player->ropeModelSlots[0] = record->ropeModels[0];
            player->ropeModelSlots[1] = record->ropeModels[1];
        }
        // With a maximum of 5 and a refill of 8 the item starts at 5. An item not born to a player
        // skips this and keeps the count of a fresh GearData.
        data->count = std::min(record->maximumCount, record->refill);
        RefreshDisplay(data);
    }
    // 7.
    if (!PlayPair(instance, data, record->item.inHand)) PlayPair(instance, data, record->item.idle);
    // 8.
    if (kind != nullptr && kind->init != nullptr) kind->init(instance, gameTracker);
}

// Order matters: the cooldown is brought up to date before the kind's process runs, and the branch
// that removes the item returns before the state object is processed.
void GEAR_Process(Instance* instance) {
    GearData* data = GEAR_Get(instance);
    const GearObjectRecord* record = GEAR_Record(instance);
    if (data == nullptr || record == nullptr) return;
    // 1.
    if (const Body* body = BodyOf(instance); body != nullptr && body->IsAsleep() && data->keepBody == 0)
        INSTANCE_DestroyPhysics(instance);
    // 2. A NaN cooldown ends at 0 too.
    const float left = data->cooldown - gGT.frameTime;
    // A cooldown of 0.05 with frames of 0.03 goes to 0.02, then to 0 rather than -0.01, which Use
    // would take for a running cooldown.
    data->cooldown = left > 0.0f ? left : 0.0f;
    // 3.
    if (Player* player = PlayerHolder(data); player != nullptr && s_useCounter > 0 && player->m_inventory != nullptr) {
        const Inventory& inventory = *player->m_inventory;
        if (inventory.inUseList >= 0 && inventory.GetItemInstance(inventory.inUseList) == instance) --s_useCounter;
    }
    // 4.
    const GearKindRow* kind = GEAR_KindRow(record->kind);
    if (kind != nullptr && kind->process != nullptr) kind->process(instance);
    INSTANCE_PostMessage(instance, kMessageEachFrame, 0);
    // 5. An ended animation is told to the message routine once, which plays
    // what follows; the vanish pair's end removes the item.
    if (!(data->flags & kObjStateAnimEnded)) {
        if (instance->anim != nullptr) INSTANCE_UpdateAnimation(instance);
    } else if (Same(data->currentAnim, record->item.vanish) && record->item.vanish.section != -1) {
        INSTANCE_RemoveIfAlive(instance);
        return;
    } else {
        // Cleared before posting, so one ended animation gives one message.
        data->flags &= ~kObjStateAnimEnded;
        INSTANCE_PostMessage(instance, kMessageAnimEnded, 0);
    }
    // 6.
    STATEOBJ_Process(instance, &gGT);
}

uintptr_t GEAR_StateFunction(Instance* instance, ObjStateMessage* message) {
    GearData* data = GEAR_Get(instance);
    const GearObjectRecord* record = GEAR_Record(instance);
    // Hands the message back as the result when the item has no usable record, while the messages
    // handled here answer 0.
    if (data == nullptr || record == nullptr || message == nullptr) return reinterpret_cast<uintptr_t>(message);
    if (message->id == kObjStateMessageLeave) return 0;
    if (message->id == kObjStateMessageEnter) {
        // A loose item lies on its own body; a held one rides its holder.
        if (data->holder.Get() == nullptr) BuildLooseBody(instance, *record);
        return 0;
    }
    const GearKindRow* kind = GEAR_KindRow(record->kind);
    // A kind's own routine replaces the shared one completely, so it must call
    // PHYSOBJ_HandleMessage itself for messages it does not handle.
    GearMessageRoutine routine = kind != nullptr && kind->message != nullptr ? kind->message : &PHYSOBJ_HandleMessage;
    return routine(instance, message);
}

uintptr_t PHYSOBJ_HandleMessage(Instance* instance, ObjStateMessage* message) {
    GearData* data = GEAR_Get(instance);
    const GearObjectRecord* record = GEAR_Record(instance);
    if (data == nullptr || record == nullptr || message == nullptr) return reinterpret_cast<uintptr_t>(message);
    const uintptr_t payload = message->data;
    Body* body = BodyOf(instance);
    const uint32_t id = static_cast<uint32_t>(message->id);
    if (id >= 0x8000047u && id <= 0x800004Au) {
        if (record->itemFlags & kGearItemUsedMarker) data->useFlags &= ~kGearUseMarker;
        return 0;
    }
    switch (message->id) {
    case 4:
        INSTANCE_Kill(instance);
        return 0;
    case kMessageAnimEnded:
        // The in-hand pair is followed by loopEnd, which becomes current. When that ends, the
        // in-hand animation plays again but currentAnim stays at loopEnd, so later ends repeat the
        // in-hand animation until something makes the in-hand pair current again.
        if (Same(data->currentAnim, record->item.inHand) && Present(record->item.loopEnd))
            PlayPair(instance, data, record->item.loopEnd);
        else if (Present(record->item.inHand))
            INSTANCE_PlayObjectAnimOnce(instance, record->item.inHand.animation);
        return 0;
    case 35:
        Restore(instance, data, reinterpret_cast<const InstanceScriptData*>(payload));
        return 0;
    case 43: {
        const auto* m = reinterpret_cast<const GearPlaceMessage*>(payload);
        if (m == nullptr || body == nullptr) return 0;
        // Each vector is checked by itself: a NaN or infinite position keeps the body where it is,
        // and a bad velocity or force is skipped while the others still apply.
        body->SetPosition(Finite(m->position) ? m->position : body->GetPosition());
        body->Wake();
        if (Finite(m->linearVelocity)) body->SetLinearVelocity(m->linearVelocity);
        if (Finite(m->angularVelocity)) body->SetAngularVelocity(m->angularVelocity);
        if (Finite(m->force)) body->userForce = m->force;
        return 0;
    }
    case 47:
        instance->flags |= kFirstWordFrozen;
        return 0;
    case 49:
        instance->flags &= ~kFirstWordFrozen;
        return 0;
    case 54:
        // Non-zero lets a sleeping body survive GEAR_Process.
        data->keepBody = static_cast<uint8_t>(payload);
        return 0;
    case 81:
    case 389:
        // The sum is made in 32 bits and limited before it is narrowed. A count of 3 with a refill
        // of 5 and a maximum of 6 gives 6.
        data->count = static_cast<int16_t>(std::min<int32_t>(data->count + record->refill, record->maximumCount));
        RefreshDisplay(data);
        return 0;
    case 115: {
        const auto value = static_cast<int32_t>(static_cast<intptr_t>(payload));
        // Zero leaves the count as it is and just refreshes the display. The maximum is an upper
        // bound only, so with a maximum of 10 a value of 12 gives 10 and -1 stays -1, unlimited.
        if (value != 0) data->count = static_cast<int16_t>(std::min<int32_t>(value, record->maximumCount));
        RefreshDisplay(data);
        return 0;
    }
    case 327:
        // Switches the toggles off without touching the count or the cooldown, unlike a second
        // use.
        if (record->itemFlags & kGearItemToggles) data->useFlags &= ~kGearUseActive;
        if (record->itemFlags & kGearItemSecondToggle) data->useFlags &= ~kGearUseSecond;
        AnimationTail(instance, data, *record);
        return 0;
    case 343:
        Drop(instance, data, *record);
        return 0;
    case 380:
        PickUp(instance, data, *record, reinterpret_cast<const ScratchMessageData*>(payload));
        return 0;
    case 388: {
        const auto* m = reinterpret_cast<const ScratchMessageData*>(payload);
        Instance* holder = data->holder.Get();
        // Moves the item to another segment of the same holder; holder, count and loose stay as
        // they are. Without a payload the segment is -1, and without a holder the item is just
        // detached.
        Detach(instance);
        if (holder != nullptr)
            INSTANCE_AttachTo(&instance->attachment, holder, 1, static_cast<int16_t>(m != nullptr ? m->d : -1), 0, -1);
        return 0;
    }
    case 401: {
        const auto* push = reinterpret_cast<const Vector3*>(payload);
        if (push != nullptr && body != nullptr) body->SetLinearVelocity(body->GetLinearVelocity() + *push * kPushScale);
        return 0;
    }
    case 406:
        if (body == nullptr) return 0;
        if (payload != 0)
            body->Wake();
        else
            body->Sleep();
        return 0;
    case 412:
        Use(instance, data, *record, payload);
        return 0;
    default:
        return INSTANCE_HandleFlagMessages(instance, message);
    }
}

uintptr_t GEAR_Query(Instance* instance, int32_t query) {
    const GearKindRow* kind = KindOf(instance);
    // A kind's query must pass the rest to GEAR_BaseQuery; calling GEAR_Query from there would
    // recurse without end.
    if (kind != nullptr && kind->query != nullptr) return kind->query(instance, query);
    return GEAR_BaseQuery(instance, query);
}

uintptr_t GEAR_BaseQuery(Instance* instance, int32_t query) {
    GearData* data = GEAR_Get(instance);
    const GearObjectRecord* record = GEAR_Record(instance);
    if (data == nullptr || record == nullptr) return STATEOBJ_Query(instance, query);
    const bool attached = instance->attachment.parentInstance != nullptr;
    switch (query) {
    case 23:
        return reinterpret_cast<uintptr_t>(SaveBlock(instance, data));
    case 51: {
        // The inventory's view of the item: the list word of the object data
        // (a word outside the lists files nothing) and the live count.
        ItemRecord& item = data->itemRecord;
        item.name = PHYSOBJ_ObjectName(instance);
        item.list = static_cast<int32_t>(record->itemId);
        item.count = data->count;
        item.hideWithList = record->hideWithList;
        return reinterpret_cast<uintptr_t>(&item);
    }
    case 52:
        return reinterpret_cast<uintptr_t>(&record->item);
    case 62: {
        Player* player = PlayerHolder(data);
        return player != nullptr && InventoryHolds(player, instance) ? reinterpret_cast<uintptr_t>(data->owner.Get())
                                                                     : 0;
    }
    case 86:
        return data->loose;
    case 87:
        // Sign-extended, so an unlimited item answers all bits set, which reads as -1 when cast
        // back to a signed type.
        return static_cast<uintptr_t>(static_cast<intptr_t>(data->count));
    case 98:
        // Both out-of-play bits are needed for an unattached item; the bit that Restore sets in
        // flags is not enough alone.
        return attached || ((instance->flags & kFirstWordOutOfPlay) && (instance->flags2 & kSecondWordOutOfPlay)) ? 1 : 0;
    case 217:
        return reinterpret_cast<uintptr_t>(BodyParams(instance, *record));
    case 314: {
        // A player holder is busy while its engagement holds a record (it is
        // pushing, pulling or rolling something): no gear is ready then.
        if (data->cooldown > 0.0f) return 0;
        const Player* player = PlayerHolder(data);
        if (player != nullptr && player->m_engagement != nullptr && player->m_engagement->recordKind != 0) return 0;
        // An unlimited count of -1 is ready too; only 0 is not.
        return data->count != 0 ? 1 : 0;
    }
    case 315:
        return (data->useFlags & kGearUseAny) != 0 ? 1 : 0;
    case 317:
        // A percentage cut to a whole number: the factor of 1 set at birth answers 100.
        return (record->itemFlags & kGearItemToggles) ? static_cast<uintptr_t>(static_cast<intptr_t>(data->factor * 100.0f))
                                                       : 0;
    default:
        return STATEOBJ_Query(instance, query);
    }
}

void GEAR_SetHolderInventoryFade(Instance* holder, float value) {
    if (holder == nullptr) return;
    holder->fade = value;
    // Cleared so the holder is no longer marked as fading while it has a value set directly. The
    // items below get the value but keep their own flags.
    holder->flags &= ~kInstanceFlagFading;
    const Player* player = INSTANCE_GetPlayer(holder);
    if (player == nullptr || player->m_inventory == nullptr) return;
    for (int32_t list = 0; list < kInventoryListCount; ++list)
        for (bool second : {false, true})
            if (Instance* item = player->m_inventory->GetItemInstance(list, -1, second)) item->fade = value;
}

void GEAR_TraceText(const Instance* instance, char* out, size_t size) {
    if (out == nullptr || size == 0) return;
    // Ends the text first, so an instance that is not gear gives an empty string instead of old
    // buffer contents.
    out[0] = '\0';
    const GearData* data = GEAR_Get(instance);
    if (data == nullptr) return;
    std::snprintf(out, size, " count %d loose %d cooldown %.3f", data->count, data->loose, data->cooldown);
}

void GEAR_ApplyRingDisplay(Instance* instance) {
    // Instances marked to keep their display are exempt from the option in both directions.
    if (instance == nullptr || (instance->flags & kInstanceFlagKeepDisplay) != 0) return;
    // Any option value other than exactly 1 hides the item. Both branches write the flag, so
    // calling again after the option changes shows it again.
    if (GetGameOption(kGameOptionGearDisplay) != 1.0f)
        instance->flags |= kInstanceFlagHidden;
    else
        instance->flags &= ~kInstanceFlagHidden;
}
