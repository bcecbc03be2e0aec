// The weapon families' states and their common message handlers.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/containers/scratch.h"
#include "core/debug/debug_channels.h"
#include "core/tracker/game_tracker.h"
#include "data/objects/object_definition.h"
#include "data/save/save_game.h"
#include "data/stream/level_record.h"
#include "data/stream/stream_unit.h"
#include "game/player/global_player_block.h"
#include "game/player/inventory.h"
#include "game/player/player_manager.h"
#include "instance/birth/instance_birth.h"
#include "instance/birth/instance_kill.h"
#include "instance/messages/instance_attach.h"
#include "instance/messages/instance_message.h"
#include "instance/model/instance_model_parts.h"
#include "instance/record/instance.h"
#include "objects/family/object_anim.h"
#include "objects/family/object_physics.h"
#include "objects/family/object_state.h"
#include "objects/family/shared_routines.h"
#include "objects/small/weapon_object.h"
#include "physics/body.h"
#include "physics/geometry.h"

using qel::ScratchMessageData;
using qel::Vector3;

namespace {

constexpr uint32_t kPartKeyWhole = 7;
constexpr uint32_t kHiddenFromPickup = 0x80000200u;   // Instance::flags
constexpr uint32_t kOwnedFlag = 0x200;                // Instance::flags
constexpr uint32_t kKeepOffset = 0x800000;            // Instance::flags: keep the parent's offset on detach
constexpr uint32_t kSecondWordHeld = 0x10;            // Instance::flags2
constexpr uint32_t kEnemyClassMask = 0x300;           // query 1
constexpr uint32_t kIntroReset = 0x4000;              // query 2
constexpr uint32_t kLampFlag = 32;                    // query 2
constexpr uint8_t kObjectPhysicsFlag = 0x20;          // the definition's first flag byte
constexpr int32_t kLooseCollisionClass = 8;
constexpr uint8_t kLooseGeometryFlags = 31;
constexpr float kFallAcceleration = -3.0f;
constexpr float kLandingSpeed = -30.0f;
constexpr float kPerSecond = 0.0333333f;
constexpr int32_t kMessageEachFrame = 179;
constexpr int32_t kMessageLanded = 456;

bool Present(WeaponAnimEntry e) { return e.animation != kWeaponNoAnim; }
// Packs an entry with its animation in the high half and its word in the low half: animation 5
// with word 2 gives 0x00050002. The per-frame handlers take the animation back out with a shift by
// 16.
uint32_t Word(WeaponAnimEntry e) { return static_cast<uint32_t>(e.word) | (static_cast<uint32_t>(e.animation) << 16); }

Body* BodyOf(const Instance* instance) { return static_cast<Body*>(instance->rigidBody); }

uint8_t FirstFlagByte(const Instance* instance) {
    const ObjectDefinitionBlock* block = INSTANCE_GetDefinitionBlock(instance);
    // An object without a definition block reads as having no flags.
    return block != nullptr ? static_cast<uint8_t>(block->flags) : 0;
}

// Plays an entry of the animation set once; an entry naming an animation
// the object does not have plays nothing.
bool Play(Instance* instance, WeaponRecord* record, WeaponAnimEntry entry) {
    if (!Present(entry)) return false;
    if (!INSTANCE_PlayAnimFromObject(instance, instance, entry.animation, 0.0f, 1.0f, 0)) return false;
    // Recorded only once the animation has really started, so a refused entry leaves the record
    // naming the one before it. The pending end belonged to that earlier animation and is dropped
    // with it.
    record->animPair = Word(entry);
    record->flags &= ~weapon_flag::kAnimPending;
    return true;
}
bool Playing(const WeaponRecord* record, WeaponAnimEntry entry) { return record->animPair == Word(entry); }

WeaponAnimEntry IdleOf(const WeaponRecord* record, const WeaponAnimSet& set) {
    // Only a variant of exactly 1 picks the other idle.
    return record->variant == 1 ? set.variantIdle : set.idle;
}
void PlayIdle(Instance* instance, WeaponRecord* record) {
    const WeaponAnimSet* set = WEAPON_AnimSet(instance);
    // An idle that is already recorded as playing is not restarted, so handlers can call this
    // repeatedly without a jump in the animation. The comparison takes the whole pair, word
    // included.
    if (set != nullptr && !Playing(record, IdleOf(record, *set))) Play(instance, record, IdleOf(record, *set));
}

// Collision of the model's parts: key 7 is the whole model.
void Collision(Instance* instance, WeaponRecord* record, int32_t key, bool on) {
    const int32_t parts = key == static_cast<int32_t>(kPartKeyWhole) ? -1 : key;
    if (on) {
        Instance_ShowModelParts(instance, parts);
        record->flags |= weapon_flag::kCollisionOn;
    } else {
        Instance_HideModelParts(instance, parts);
        // Hiding a single part leaves the flag set, while showing any part sets it. After showing
        // part 2 and hiding it again the flag is still on; only key 7 clears it.
        if (parts == -1) record->flags &= ~weapon_flag::kCollisionOn;
    }
}

void HitVolumes(Instance* instance, WeaponRecord* record, bool on) {
    Weapon_SetHitVolumesActive(instance, on);
    // Kept as the opposite of the switch just made, so both have to change together here.
    record->collisionOff = on ? 0 : 1;
}

void Detach(Instance* instance) {
    if (instance->attachment.parentInstance != nullptr) INSTANCE_Detach(&instance->attachment);
}

Instance* DataInstance(uintptr_t data) {
    const auto* m = reinterpret_cast<const ScratchMessageData*>(data);
    return m != nullptr ? static_cast<Instance*>(m->pointer) : nullptr;
}
int32_t DataSegment(uintptr_t data) {
    const auto* m = reinterpret_cast<const ScratchMessageData*>(data);
    // A message without data gives -1, the same as one that names segment -1.
    return m != nullptr ? m->d : -1;
}

void PickUp(Instance* instance, WeaponRecord* record, uintptr_t data, bool rigid) {
    Instance* picker = DataInstance(data);
    if (rigid) QEL_DPRINTF(g_dcInstance, "evObjectPickup: weapon %s\n", PHYSOBJ_ObjectName(instance));
    // The instance has a single attachment record, so the old parent is let go before a new one is
    // written into it. A null picker therefore leaves the weapon unattached and without a holder,
    // yet still marked as held.
    Detach(instance);
    record->holder.Set(picker);
    if (picker != nullptr) {
        int32_t segment = DataSegment(data);
        uint8_t mode = 1;
        // A negative segment is the alternative attach mode.
        if (rigid && segment < 0) {
            // For family 39 a segment of -7 becomes segment 7 with mode 2. Family 0 passes a
            // negative segment on unchanged with mode 1.
            segment = -segment;
            mode = 2;
        }
        INSTANCE_AttachTo(&instance->attachment, picker, mode, static_cast<int16_t>(segment), 0, -1);
    }
    instance->flags2 |= kSecondWordHeld;
    // A carried weapon leaves the tracked table here, and DropCommon puts it back.
    if (TrackedObjectTable* table = PLAYER_TrackedObjectTable()) table->Remove(instance);
}

// The drop's shared part: the pickup delay, the count an enemy's weapon
// keeps, and the tracked table.
void DropCommon(Instance* instance, WeaponRecord* record, uintptr_t data, Instance* holder) {
    // Bit 1 of the drop's data asks for the delay. A missing descriptor or a negative delay gives
    // 0 seconds, with the flag set all the same.
    if (data & 2u) {
        record->flags |= weapon_flag::kPickupDelay;
        const WeaponDescriptor* d = WEAPON_Descriptor(instance);
        record->pickupDelay = std::max(0.0f, d != nullptr ? d->pickupDelay : 0.0f);
    }
    // The holder comes as an argument because the callers have emptied the record's holder by now.
    // A weapon dropped by an enemy takes the descriptor's count in place of whatever was left in
    // it.
    if (holder != nullptr && (INSTANCE_Query(holder, 1) & kEnemyClassMask))
        if (const WeaponDescriptor* d = WEAPON_Descriptor(instance)) record->shotCounter = d->droppedAmmo;
    instance->flags2 &= ~kSecondWordHeld;
    Weapon_AddToTrackedTable(instance);
}

void MoveByMotion(Instance* instance, WeaponRecord* record) {
    const float t = gGT.frameTime;
    float* v = &instance->motion[kInstanceMotionVelocity];
    const float a = record->acceleration;
    instance->position.x += v[0] * t;
    instance->position.y += v[1] * t;
    // Uses the speed from before this frame, so the speed must be updated afterwards. With a frame
    // time of 1, a speed of -27 and an acceleration of -3, the weapon drops 28.5 and leaves with a
    // speed of -30. Updating the speed first would count the acceleration's share three times
    // over.
    instance->position.z += v[2] * t + a * t * t * 0.5f;
    v[2] += a * t;
}

// Message 461 (nothing below) while falling: close to the ground and fast
// enough, it has landed.
void CheckLanding(Instance* instance, WeaponRecord* record) {
    // The pull and the falling flag are restored before the ground is looked at, because the
    // landed message is ignored unless kFalling is set.
    record->acceleration = kFallAcceleration;
    record->flags |= weapon_flag::kFalling;
    record->flags &= ~weapon_flag::kStateBit;
    if (!instance->lastGroundValid) return;
    // Both tests must hold: within 1 unit of the last ground, above or below, and falling faster
    // than 30. From rest, with a frame time of 1, the speed is exactly -30 after ten frames, which
    // is not enough, and -33 after eleven. A slower weapon near the ground goes on falling.
    const float above = instance->position.z - instance->lastGroundPosition.z;
    if (above < 1.0f && above > -1.0f && instance->motion[kInstanceMotionVelocity + 2] < kLandingSpeed)
        INSTANCE_PostMessage(instance, kMessageLanded, 0);
}

void StartFalling(Instance* instance, WeaponRecord* record) {
    Instance* parent = instance->attachment.parentInstance;
    qel::Vector3 offset;
    if (parent != nullptr) {
        // Measured from the parent while the weapon still hangs there. The flag goes up before the
        // detach, since it governs what the detach does with the offset.
        offset = instance->position - parent->position;
        instance->flags |= kKeepOffset;
        Detach(instance);
    } else {
        const float* v = &instance->motion[kInstanceMotionVelocity];
        // Without a parent the anchor takes the reversed velocity, so a velocity of (0, 0, -6)
        // gives (0, 0, 6). It has to be read before the loop below sets the velocity to zero.
        offset = Vector3(-v[0], -v[1], -v[2]);
    }
    instance->flags2 &= ~kSecondWordHeld;
    record->anchor.offset = offset;
    Collision(instance, record, kPartKeyWhole, true);
    record->acceleration = kFallAcceleration;
    for (int32_t k = 0; k < 3; ++k) instance->motion[kInstanceMotionVelocity + k] = 0.0f;
    record->flags |= weapon_flag::kFalling;
    record->flags &= ~weapon_flag::kStateBit;
    // What the header gives the fall: its two delay words and its value.
    if (const uint8_t* header = WEAPON_ObjectBytes(instance, 8, 8)) std::memcpy(record->launchWords, header, 8);
    record->launchValue = 0.0f;
    record->fallTuning[0] = 5.0f;
    record->fallTuning[1] = 0.0f;
    // The holder is forgotten here, so code that still needs it must read it before changing to
    // the falling state, as message 343 does.
    record->holder.Set(nullptr);
    PlayIdle(instance, record);
}

void SaveData(Instance* instance, WeaponRecord* record, uintptr_t data) {
    const auto* in = reinterpret_cast<const InstanceScriptData*>(data);
    // A block shorter than the save structure is ignored whole; nothing is restored from part of
    // it. A longer one is accepted and its tail is not read.
    if (in == nullptr || in->data == nullptr || in->size < static_cast<int32_t>(sizeof(WeaponSaveData))) return;
    WeaponSaveData saved;
    // Copied out byte by byte, so the incoming block needs no particular alignment.
    std::memcpy(&saved, in->data, sizeof saved);
    record->owned = saved.owned;
    QEL_DPRINTF(g_dcInstance, "evControlSaveData: rbweapon %s %s owned\n", PHYSOBJ_ObjectName(instance),
                record->owned ? "" : "IS NOT");
    // The flag is only ever raised here; a save that says not owned leaves it as it was.
    if (record->owned) instance->flags |= kOwnedFlag;
    // The saved flags are kept apart from the record's live flag word. The lamp bit is the only
    // one acted on here, and only for an object that has the lamp flag.
    record->saved = saved.flags;
    if (INSTANCE_TestQuery2Bits(instance, kLampFlag)) {
        if (saved.flags & weapon_flag::kLampOn)
            WEAPON_LampOn(instance);
        else
            WEAPON_LampOff(instance);
    }
}

// Message 349: back to the intro when its home unit is there, else saved;
// killed unless it went back.
void ResetToIntro(Instance* instance) {
    if (INSTANCE_TestQuery2Bits(instance, kIntroReset)) {
        Detach(instance);
        const auto* intro = static_cast<const LevelIntro*>(instance->intro);
        // The weapon can go back only while the unit it was born in is loaded, because it is made
        // a member of that unit again. This is the one path that returns before the kill.
        if (intro != nullptr && STREAM_GetStreamUnitWithID(instance->birthUnitID) != nullptr) {
            instance->position = Vector3(intro->position[0], intro->position[1], intro->position[2]);
            instance->rotation = Vector3(intro->rotation[0], intro->rotation[1], intro->rotation[2]);
            INSTANCE_SetStreamUnitID(instance, instance->birthUnitID);
            instance->flags &= ~0x2000000u;
            return;
        }
        // Reached when there is no intro or its unit is not loaded: the weapon is saved first and
        // then killed below.
        instance->flags |= 1u;
        SAVE_SaveInstance(instance, Vector3(0.0f, 0.0f, 0.0f));
    }
    // A weapon without the intro reset flag comes straight here, neither put back nor saved.
    INSTANCE_Kill(instance);
}

void Throw(Instance* instance, WeaponRecord* record) {
    const WeaponAnimSet* set = WEAPON_AnimSet(instance);
    // With shots left only the throw animation is played, and the count is not changed here. An
    // empty weapon instead reports itself to its holder, if it has one, and plays the collect
    // animation.
    if (record->shotCounter != 0) {
        if (set != nullptr) Play(instance, record, set->throwAnim);
        return;
    }
    if (Instance* holder = record->holder.Get())
        INSTANCE_PostMessage(holder, kItemMessageReady, reinterpret_cast<uintptr_t>(instance));
    if (set != nullptr) Play(instance, record, set->collect);
}

void Push(Instance* instance, uintptr_t data) {
    const auto* push = reinterpret_cast<const WeaponPushData*>(data);
    Body* body = BodyOf(instance);
    if (push == nullptr || body == nullptr) return;
    // The body is woken even when all three vectors are zero.
    body->Wake();
    const auto nonzero = [](const Vector3& v) { return v.x != 0.0f || v.y != 0.0f || v.z != 0.0f; };
    // The impulse is added straight to the velocity with no division by mass. Force and torque are
    // added to what the body has already gathered, so several pushes sum up.
    if (nonzero(push->impulse)) body->SetLinearVelocity(body->GetLinearVelocity() + push->impulse);
    if (nonzero(push->force)) body->userForce = body->userForce + push->force;
    if (nonzero(push->torque)) body->userTorque = body->userTorque + push->torque;
}

// Family 39's loose body from model 0: class 8, flags 31, awake.
void BuildLooseBody(Instance* instance) {
    // An object without the physics flag returns before anything is touched, so a body it already
    // has stays. The other early exits leave it without one, which is why the loose state looks
    // for a body after this call.
    if (!(FirstFlagByte(instance) & kObjectPhysicsFlag)) return;
    INSTANCE_DestroyPhysics(instance);
    if (!INSTANCE_CreatePhysicsFromModel(instance, 0, nullptr, nullptr, 0.0f)) return;
    Body* body = BodyOf(instance);
    if (body == nullptr) return;
    // A body can have several geometries, and each needs the class and the flags.
    for (Geometry* g = body->GetFirstGeometry(); g != nullptr; g = g->nextInBody) {
        g->SetCollisionClass(kLooseCollisionClass);
        g->SetFlags(kLooseGeometryFlags);
    }
    body->Wake();
}

uintptr_t Common(Instance* instance, ObjStateMessage* message, bool rigid) {
    WeaponRecord* record = WEAPON_GetRecord(instance);
    // With no record or no message the message pointer itself is the answer, whereas a handled
    // message answers 0.
    if (record == nullptr || message == nullptr) return reinterpret_cast<uintptr_t>(message);
    const uintptr_t data = message->data;
    const uint32_t id = static_cast<uint32_t>(message->id);
    // Family 0 does not know this id, so there it runs on to the switch and its default.
    if (rigid && id == 0x2000049u) {
        WEAPON_ToggleLamp(instance);
        return 0;
    }
    switch (message->id) {
    case 4:
        INSTANCE_Kill(instance);
        return 0;
    case 11:
        // The data word is a pointer whose type depends on the message id. A null one is skipped,
        // and the message still counts as handled.
        if (const auto* request = reinterpret_cast<const InstancePlayObjectAnimData*>(data)) {
            INSTANCE_PlayAnimRequest(request);
            record->flags &= ~weapon_flag::kAnimPending;
        }
        return 0;
    case 16:
        if (const auto* p = reinterpret_cast<const Vector3*>(data)) instance->position = *p;
        return 0;
    case 17:
        if (const auto* r = reinterpret_cast<const Vector3*>(data)) instance->rotation = *r;
        return 0;
    case 33:
        // Adds to the offset, unlike messages 16 and 17, which replace the position and rotation.
        if (const auto* v = reinterpret_cast<const Vector3*>(data)) record->anchor.offset = record->anchor.offset + *v;
        return 0;
    case 35:
        SaveData(instance, record, data);
        return 0;
    case 43:
        if (rigid) Push(instance, data);
        return 0;
    case 47:
        instance->flags |= kHiddenFromPickup;
        return 0;
    case 49:
        instance->flags &= ~kHiddenFromPickup;
        // Once an empty weapon is made visible again, it reports itself to its holder, as a throw
        // without shots does.
        if (record->shotCounter == 0)
            if (Instance* holder = record->holder.Get())
                INSTANCE_PostMessage(holder, kItemMessageReady, reinterpret_cast<uintptr_t>(instance));
        return 0;
    case 54:
        // A value other than 0 stops the loose state from removing the body once it falls asleep.
        if (rigid) record->keepBody = static_cast<uint8_t>(data != 0);
        return 0;
    case 312:
    case 443:
        // Message 312 moves the point in the first reserved slot, 443 the one in the second.
        if (const auto* p = reinterpret_cast<const Vector3*>(data))
            Instance_SetFreeMarkerSlot(instance, record->subModels[message->id == 312 ? 0 : 1], *p);
        return 0;
    case 333:
    case 334:
        // Answered here so that these two do not reach the flag handler in the default case.
        return 0;
    case 345:
        WEAPON_ReleasePickupGeometries(instance);
        return 0;
    case 349:
        ResetToIntro(instance);
        return 0;
    case 406:
        // Putting the body to sleep has a consequence in the loose state: its next per-frame
        // message removes a sleeping body unless keepBody is set.
        if (Body* body = BodyOf(instance)) {
            if (data != 0)
                body->Wake();
            else
                body->Sleep();
        }
        return 0;
    case 412:
        Throw(instance, record);
        return 0;
    case 509:
        // The inventory names the holder whose slot the weapon fills.
        if (rigid && data != 0) record->holder.Set(reinterpret_cast<Instance*>(data));
        return 0;
    default:
        return INSTANCE_HandleFlagMessages(instance, message);
    }
}

}  // namespace

// The two entry points share one handler and differ only in the flag that opens the cases of
// family 39.
uintptr_t WEAPON_HandleMessage(Instance* instance, ObjStateMessage* message) { return Common(instance, message, false); }
uintptr_t RBWEAPON_HandleMessage(Instance* instance, ObjStateMessage* message) { return Common(instance, message, true); }

uintptr_t WEAPON_StateResting(Instance* instance, ObjStateMessage* message) {
    WeaponRecord* record = WEAPON_GetRecord(instance);
    if (record == nullptr || message == nullptr) return reinterpret_cast<uintptr_t>(message);
    const uintptr_t data = message->data;
    switch (message->id) {
    case 30:
        record->active = 0;
        return 0;
    case 31:
        PlayIdle(instance, record);
        // Entering this state clears the bit, so code that wants it set in a resting weapon has to
        // set it after ChangeState, as the held and falling states do.
        record->flags &= ~weapon_flag::kStateBit;
        record->active = 1;
        return 0;
    case 152:
    case 154:
        // The data is a part key, where 7 stands for the whole model. The higher id of each pair
        // shows the parts and the lower hides them.
        Collision(instance, record, static_cast<int32_t>(data), message->id == 154);
        return 0;
    case 156:
    case 157:
        Collision(instance, record, static_cast<int32_t>(data), message->id == 157);
        return 0;
    case kMessageEachFrame:
        if (record->flags & weapon_flag::kSettling) Weapon_UpdateTimedMove(instance);
        // The end of a throw or of the second animation leads back to the idle. For any other
        // animation the pending flag is left standing for other code to act on.
        if (record->flags & weapon_flag::kAnimPending) {
            const WeaponAnimSet* set = WEAPON_AnimSet(instance);
            const auto current = static_cast<uint16_t>(record->animPair >> 16);
            if (set != nullptr && current != kWeaponNoAnim &&
                (current == set->throwAnim.animation || current == set->second.animation)) {
                record->flags &= ~weapon_flag::kAnimPending;
                PlayIdle(instance, record);
            }
        }
        return 0;
    case 376:
        PlayIdle(instance, record);
        // Names a holder without attaching to it; only message 380 does both.
        record->holder.Set(DataInstance(data));
        return 0;
    case 380:
        // The holder and the attachment are in place before the held state begins.
        PickUp(instance, record, data, false);
        ObjState::ChangeState(instance, &WEAPON_StateHeld, 0);
        return 0;
    case 461:
        ObjState::ChangeState(instance, &WEAPON_StateFalling, 0);
        return 0;
    case 456:
        return 0;
    default:
        return WEAPON_HandleMessage(instance, message);
    }
}

uintptr_t WEAPON_StateHeld(Instance* instance, ObjStateMessage* message) {
    WeaponRecord* record = WEAPON_GetRecord(instance);
    if (record == nullptr || message == nullptr) return reinterpret_cast<uintptr_t>(message);
    const uintptr_t data = message->data;
    switch (message->id) {
    case 31:
        PlayIdle(instance, record);
        record->flags |= weapon_flag::kStateBit;
        return 0;
    case 146:
    case 151:
        // Message 146 turns the hit volumes on and 151 turns them off.
        HitVolumes(instance, record, message->id == 146);
        return 0;
    case 152:
    case 154:
    case 156:
    case 157:
    case kMessageEachFrame:
        // Borrows the resting state's code for these ids. None of those cases changes the state,
        // so the weapon stays held.
        return WEAPON_StateResting(instance, message);
    case 343: {
        // Read before the branches, since both of them empty the record's holder while DropCommon
        // still needs it for the enemy test.
        Instance* holder = record->holder.Get();
        if (instance->attachment.parentInstance != nullptr) instance->flags |= kKeepOffset;
        // Bit 2 of the attachment record: the second mode word.
        instance->attachment.mode2 &= static_cast<uint8_t>(~0x4u);
        // The whole word is compared. Exactly 2 lays the weapon down at rest, while 0 or 3 lets it
        // fall; with 3, bit 1 still earns the pickup delay in DropCommon.
        if (data == 2) {
            Detach(instance);
            record->holder.Set(nullptr);
            record->flags &= ~0x90u;
            ObjState::ChangeState(instance, &WEAPON_StateResting, 0);
            // Must come after the change, because entering the resting state clears this bit.
            record->flags |= weapon_flag::kStateBit;
            record->acceleration = 0.0f;
            Collision(instance, record, kPartKeyWhole, false);
        } else {
            ObjState::ChangeState(instance, &WEAPON_StateFalling, 0);
        }
        DropCommon(instance, record, data, holder);
        return 0;
    }
    case 388:
        // Moves the weapon to another segment of the same holder; without a holder it stays as it
        // is. The old attachment has to go first.
        if (Instance* holder = record->holder.Get()) {
            Detach(instance);
            INSTANCE_AttachTo(&instance->attachment, holder, 1, static_cast<int16_t>(DataSegment(data)), 0, -1);
        }
        return 0;
    case 389:
        // Messages 389 and 390 both hand the caller's counter to WEAPON_TakeAmmunition; only 389
        // shows the collect animation as well.
        if (const WeaponAnimSet* set = WEAPON_AnimSet(instance)) Play(instance, record, set->collect);
        WEAPON_TakeAmmunition(instance, reinterpret_cast<int32_t*>(data));
        return 0;
    case 390:
        WEAPON_TakeAmmunition(instance, reinterpret_cast<int32_t*>(data));
        return 0;
    case 461:
        ObjState::ChangeState(instance, &WEAPON_StateFalling, 0);
        return 0;
    case 380:
    case 456:
        // A held weapon takes neither a second pickup nor a landing, and these ids are stopped
        // before the common handler.
        return 0;
    default:
        return WEAPON_HandleMessage(instance, message);
    }
}

uintptr_t WEAPON_StateFalling(Instance* instance, ObjStateMessage* message) {
    WeaponRecord* record = WEAPON_GetRecord(instance);
    if (record == nullptr || message == nullptr) return reinterpret_cast<uintptr_t>(message);
    switch (message->id) {
    case 30:
        record->active = 0;
        return 0;
    case 31:
        StartFalling(instance, record);
        return 0;
    case kMessageEachFrame:
        // Tested before kFalling, so a weapon that has landed is not moved any further. This frame
        // closes the fall: the tuning is cleared and the parts are hidden, both flags drop before
        // the state changes, and kStateBit is set after the change because entry clears it.
        if (record->flags & weapon_flag::kSettling) {
            record->fallTuning[0] = record->fallTuning[1] = 0.0f;
            Collision(instance, record, kPartKeyWhole, false);
            record->flags &= ~(weapon_flag::kFalling | weapon_flag::kSettling);
            ObjState::ChangeState(instance, &WEAPON_StateResting, 0);
            record->flags |= weapon_flag::kStateBit;
        } else if (record->flags & weapon_flag::kFalling) {
            MoveByMotion(instance, record);
        }
        return 0;
    case 453:
        Collision(instance, record, kPartKeyWhole, false);
        return 0;
    case kMessageLanded:
        // A landing counts once. The flag is cleared below, so a repeated message neither restarts
        // the animation nor raises kSettling again.
        if (!(record->flags & weapon_flag::kFalling)) return 0;
        // Only the vertical speed is cleared. The sideways speed remains, but it no longer moves
        // the weapon, since the settling branch runs from now on.
        instance->motion[kInstanceMotionVelocity + 2] = 0.0f;
        record->acceleration = 0.0f;
        // The state is not changed here; the next per-frame message sees kSettling and does it.
        record->flags |= weapon_flag::kSettling | weapon_flag::kStateBit;
        record->flags &= ~weapon_flag::kFalling;
        // Plays the variant idle whatever the record's variant says.
        if (const WeaponAnimSet* set = WEAPON_AnimSet(instance)) Play(instance, record, set->variantIdle);
        return 0;
    case 461:
        CheckLanding(instance, record);
        return 0;
    case 343:
        // A weapon that is already falling has nothing left to drop.
        return 0;
    default:
        return WEAPON_HandleMessage(instance, message);
    }
}

// Family 39 comes here both when dropped and when nothing is below it, so this one state covers
// what resting and falling are for family 0, with the physics body doing the moving.
uintptr_t RBWEAPON_StateLoose(Instance* instance, ObjStateMessage* message) {
    WeaponRecord* record = WEAPON_GetRecord(instance);
    if (record == nullptr || message == nullptr) return reinterpret_cast<uintptr_t>(message);
    const uintptr_t data = message->data;
    switch (message->id) {
    case 30:
        record->active = 0;
        return 0;
    case 31: {
        if (const WeaponAnimSet* set = WEAPON_AnimSet(instance)) {
            // An object with no loose idle of its own falls back on the idle of its current
            // variant.
            const WeaponAnimEntry idle = set->looseIdle.animation == kWeaponNoAnim ? IdleOf(record, *set) : set->looseIdle;
            if (!Playing(record, idle)) Play(instance, record, idle);
        }
        BuildLooseBody(instance);
        // Bit 1 of the data asks for the delay here only when no body could be built. On a drop,
        // DropCommon runs after the state change and sets the delay with or without a body.
        if (BodyOf(instance) == nullptr && (data & 2u)) {
            record->flags |= weapon_flag::kPickupDelay;
            const WeaponDescriptor* d = WEAPON_Descriptor(instance);
            record->pickupDelay = std::max(0.0f, d != nullptr ? d->pickupDelay : 0.0f);
        }
        record->active = 1;
        return 0;
    }
    case kMessageEachFrame: {
        const WeaponAnimSet* set = WEAPON_AnimSet(instance);
        // Only the end of a throw returns to the idle here; the held state also accepts the second
        // animation.
        if ((record->flags & weapon_flag::kAnimPending) && set != nullptr &&
            static_cast<uint16_t>(record->animPair >> 16) == set->throwAnim.animation) {
            record->flags &= ~weapon_flag::kAnimPending;
            PlayIdle(instance, record);
        }
        // A body that has come to rest is removed, unless message 54 asked to keep it. Messages
        // that need a body therefore have to test for one, as 401 does.
        if (const Body* body = BodyOf(instance); body != nullptr && body->IsAsleep() && record->keepBody == 0)
            INSTANCE_DestroyPhysics(instance);
        return 0;
    }
    case 376:
        PlayIdle(instance, record);
        record->holder.Set(DataInstance(data));
        return 0;
    case 380: {
        // Remembered before the pickup marks the weapon as owned. The first pickup leaves the
        // instance's owned flag alone, and a later one clears it.
        const bool wasOwned = record->owned != 0;
        PickUp(instance, record, data, true);
        ObjState::ChangeState(instance, &RBWEAPON_StateHeld, 0);
        // The hit volumes stay off in the hand until message 146 turns them on.
        HitVolumes(instance, record, false);
        if (wasOwned) instance->flags &= ~kOwnedFlag;
        record->owned = 1;
        return 0;
    }
    case 401:
        // Scales the velocity by a thirtieth, so (30, 0, 0) becomes about (1, 0, 0). The weapon
        // must still have its body; otherwise the message does nothing.
        if (const auto* v = reinterpret_cast<const Vector3*>(data); v != nullptr && BodyOf(instance) != nullptr)
            BodyOf(instance)->SetLinearVelocity(Vector3(v->x * kPerSecond, v->y * kPerSecond, v->z * kPerSecond));
        return 0;
    default:
        return RBWEAPON_HandleMessage(instance, message);
    }
}

uintptr_t RBWEAPON_StateHeld(Instance* instance, ObjStateMessage* message) {
    WeaponRecord* record = WEAPON_GetRecord(instance);
    if (record == nullptr || message == nullptr) return reinterpret_cast<uintptr_t>(message);
    const uintptr_t data = message->data;
    // Fetched once for all the cases and possibly null, so each use below tests it first.
    const WeaponAnimSet* set = WEAPON_AnimSet(instance);
    switch (message->id) {
    case 30:
        // Message 30 cuts the attachment here, which the case for message 461 does not do itself.
        Detach(instance);
        return 0;
    case 31:
        PlayIdle(instance, record);
        // In the hand the weapon follows its attachment, so it keeps no rigid body; the loose
        // state builds a new one.
        INSTANCE_DestroyPhysics(instance);
        record->flags |= weapon_flag::kStateBit;
        return 0;
    case 38:
        // The weapon has no use for this message itself and passes the data on unchanged; without
        // a holder it is lost.
        if (Instance* holder = record->holder.Get()) INSTANCE_PostMessage(holder, 38, data);
        return 0;
    case 146:
    case 151:
        HitVolumes(instance, record, message->id == 146);
        return 0;
    case kMessageEachFrame:
        if ((record->flags & weapon_flag::kAnimPending) && set != nullptr) {
            const auto current = static_cast<uint16_t>(record->animPair >> 16);
            if (current != kWeaponNoAnim && (current == set->throwAnim.animation || current == set->second.animation)) {
                record->flags &= ~weapon_flag::kAnimPending;
                PlayIdle(instance, record);
            }
        }
        return 0;
    case 343: {
        // Kept in a local because the record's holder is emptied before DropCommon asks whether it
        // was an enemy.
        Instance* holder = record->holder.Get();
        Detach(instance);
        record->holder.Set(nullptr);
        // The drop's data goes along, so the loose state's entry can see bit 1.
        ObjState::ChangeState(instance, &RBWEAPON_StateLoose, data);
        DropCommon(instance, record, data, holder);
        return 0;
    }
    case 388:
        if (Instance* holder = record->holder.Get()) {
            Detach(instance);
            INSTANCE_AttachTo(&instance->attachment, holder, 1, static_cast<int16_t>(DataSegment(data)), 0, -1);
        }
        return 0;
    case 389:
        if (set != nullptr) Play(instance, record, set->collect);
        WEAPON_TakeAmmunition(instance, reinterpret_cast<int32_t*>(data));
        return 0;
    case 390:
        WEAPON_TakeAmmunition(instance, reinterpret_cast<int32_t*>(data));
        return 0;
    case 440:
    case 441: {
        // Stored even when the animation is left alone, so the next call that plays the idle takes
        // the chosen one.
        record->variant = message->id == 441 ? 1 : 0;
        const uint16_t compare = set == nullptr ? kWeaponNoAnim : message->id == 440 ? set->throwAnim.word : set->variantIdle.word;
        if (set != nullptr && static_cast<uint16_t>(record->animPair >> 16) == compare)
            Play(instance, record, IdleOf(record, *set));
        return 0;
    }
    case 442:
        if (const auto* f = reinterpret_cast<const float*>(data)) {
            // The data points at two consecutive floats, both of which are read.
            record->heldFloats[0] = f[0];
            record->heldFloats[1] = f[1];
        }
        return 0;
    case 461:
        // Passes 0, so a weapon that merely lost its support gets no pickup delay on entry.
        ObjState::ChangeState(instance, &RBWEAPON_StateLoose, 0);
        return 0;
    case 380:
        // Already held, so a second pickup is stopped before the common handler.
        return 0;
    default:
        return RBWEAPON_HandleMessage(instance, message);
    }
}
