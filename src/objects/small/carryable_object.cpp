/*
 * Carries an object through being picked up, held, stowed, handed over, dropped and thrown.
 * Messages arrive in CARRY_StateMain, which links or unlinks the holder through
 * CARRY_AttachToHolder and CARRY_Release, rebuilds physics through CARRY_SetPhysicsMode, records
 * the outcome in the carry bits and then hands most messages on to the burn and reaction code.
 * CARRY_Init must have stored the CarryableObject in familyData first, because the handlers find
 * their state there through CARRY_Get. A hold also lives in the player, which keeps a pointer to
 * the object, a lent proxy preset and a hold animation, so it has to be undone through
 * CARRY_Release. Changing the physics mode destroys the old body, so velocities and impulses are
 * applied afterwards to a freshly fetched one.
 */
#include "objects/small/carryable_object.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

#include "anim/anim_component.h"
#include "core/containers/scratch.h"
#include "core/debug/debug_channels.h"
#include "core/math/euler.h"
#include "core/math/matrix.h"
#include "core/math/quat.h"
#include "core/memory/allocator.h"
#include "core/tracker/game_tracker.h"
#include "data/objects/object_tracker.h"
#include "game/combat/radial_damage.h"
#include "game/player/player_manager.h"
#include "game/player/player_object_data.h"
#include "game/player/player_point_lists.h"
#include "instance/record/instance.h"
#include "instance/messages/instance_attach.h"
#include "instance/birth/instance_birth.h"
#include "instance/record/instance_geometries.h"
#include "instance/messages/instance_message.h"
#include "instance/record/instance_pool.h"
#include "objects/family/burn_state.h"
#include "objects/family/keyed_animations.h"
#include "objects/family/object_anim.h"
#include "objects/family/object_data_ref.h"
#include "objects/family/object_family.h"
#include "objects/family/object_launch.h"
#include "objects/family/object_physics.h"
#include "objects/family/object_state.h"
#include "objects/family/reaction_component.h"
#include "objects/family/shared_routines.h"
#include "objects/family/state_object.h"
#include "net/packets.h"
#include "physics/body.h"
#include "physics/geometry.h"
#include "physics/physics_proxy.h"
#include "render/layer/instance_drawable.h"

using qel::Vector3;

namespace {

constexpr uint32_t kFamilyStateFlags = 0x4000000;
// Set by message 47 and cleared by 49. While it is set, CARRY_Process leaves the animation where
// it stands, and queries 25 and 26 report the state as opposite answers.
constexpr uint32_t kFamilyFrozen = 0x2000;
constexpr uint32_t kInstanceConsumed = 0x80000000u;
constexpr uint32_t kObjectNoAnimation = 0x800;   // second flag word: no animation processor
// After a throw, query 85 answers 0 for this many milliseconds of game time.
constexpr int32_t kNoPickupMs = 1500;
constexpr float kThrowTime = -3.0f;
constexpr float kAimHeightScale = 0.7f;
constexpr float kDropImpulse = 300.0f;
constexpr int32_t kPropertiesLowest = 1;
constexpr int32_t kPropertiesHighest = 9999;
constexpr uint8_t kMaterialHeldOnly = 9;
constexpr uint8_t kMaterialHeldSecond = 7;
constexpr uint8_t kMaterialStowed = 8;
constexpr uint32_t kPlayerAiming = 0x800;
constexpr int32_t kQueryJointRecord = 373;
// Written to a save when nothing holds the object. It lies below -1 because Restore looks up a
// holder for any id from -1 upwards.
constexpr int32_t kNoHolderIntro = -2;

bool TearingDown(const Instance* instance) { return (instance->flags & kInstanceFlagTearingDown) != 0; }

// Gives the authored record only when the whole of it lies inside the instance's object data. A
// null instance or a record that is cut short gives null, so callers check before they read a
// field.
const CarryObjectRecord* RecordOf(const Instance* instance) {
    const auto* r = static_cast<const CarryObjectRecord*>(instance != nullptr ? instance->objectData : nullptr);
    return OBJDATA_Contains(instance, r, sizeof *r) ? r : nullptr;
}

Body* BodyOf(const Instance* instance) { return static_cast<Body*>(instance->rigidBody); }

// An instance without a definition block counts as animated if it has an anim component, because
// the opt-out flag can only come from the block.
bool Animated(const Instance* instance) {
    const ObjectDefinitionBlock* block = INSTANCE_GetDefinitionBlock(instance);
    return instance->anim != nullptr && !(block != nullptr && (block->flags2 & kObjectNoAnimation));
}

ObjStateMessage* PassOn(Instance* instance, ObjStateMessage* message) {
    return PHYSOBJ_PassToBurnAndReaction(instance, message);
}

void PostEvent(Instance* instance, uint32_t event, float value = -1.0f) {
    PHYSOBJ_PostReactionEvent(instance, event, value);
}

Player* PlayerOf(const Instance* instance) { return instance != nullptr ? INSTANCE_GetPlayer(instance) : nullptr; }

// Switches primitives of the instance's current model: `off` decides for
// each primitive whether it is disabled; the ones left on get `onBits`.
template <typename Off>
void SwitchPrimitives(Instance* instance, Off&& off, uint8_t onBits = 0) {
    InstanceModelState* record = INSTANCE_GetModelRecord(instance);
    if (record == nullptr) return;
    for (int32_t i = 0; i < record->primitiveCount; ++i) {
        InstancePrimitive& p = record->primitives[i];
        // Written for each primitive, on or off, so a call replaces the previous selection instead
        // of adding to it. The extra bits are merely ORed in and stay set when a later call
        // disables the primitive.
        p.disabled = off(p, PHYSOBJ_PrimitiveMaterial(p));
        if (!p.disabled) p.bits |= onBits;
    }
}

// A player holder shows the hold on the second section of its first
// processor: the object's entry 1 while held, its own entry 0 (else
// animation 0) blended in once let go.
constexpr int32_t kHoldSection = 1;
constexpr int32_t kHoldAnimEntry = 1;
constexpr int32_t kDefaultAnimEntry = 0;
constexpr int32_t kReleaseBlend = 4096;

// The animation of the source's object-list entry; -1 without one.
int32_t ObjectAnimId(const Instance* source, int32_t entry) {
    // Entries are checked against the definition's list: with an animCount of 2, entries 0 and 1
    // are accepted and 2 gives -1. PlayOnHoldSection ignores a negative id, so the result can be
    // passed straight on.
    const ObjectDefinition* def = source != nullptr ? INSTANCE_GetDefinition(source) : nullptr;
    if (def == nullptr || entry < 0 || entry >= def->animCount || def->anims.IsNull()) return -1;
    return def->anims.Get()[entry].animId;
}

// Starts the animation on the holder's hold section and drops whatever
// alignment the holder's processor was bending its root toward.
void PlayOnHoldSection(Instance* holder, int32_t animId, int32_t blend) {
    AnimProcessor* p = holder != nullptr && holder->anim != nullptr ? holder->anim->GetProcessor(0) : nullptr;
    // A missing animation leaves the holder as it was, alignment included. An object without a
    // hold entry therefore does not disturb what the player is already playing.
    if (p == nullptr || animId < 0) return;
    p->StartAnimRequest(kHoldSection, animId, blend, 0);
    p->alignmentTargetRotation = qel::kQuatIdentity;
    p->alignmentTargetTranslation = Vector3();
    p->alignmentTargetTime = 0.0f;
    p->alignmentMode = 0;
}

// Spheres of these two materials are switched off while the object is loose. Message 146 uses the
// same test inverted, to leave nothing but them on.
bool HeldOnly(const InstancePrimitive& p, uint8_t material) {
    return p.type == kPrimitiveSphere && (material == kMaterialHeldOnly || material == kMaterialHeldSecond);
}

const EngagementProperties* PropertiesOf(const Instance* instance, const CarryObjectRecord& record) {
    return OBJDATA_Ref(instance, record.properties, record.propertyCount);
}

void WakeBody(Instance* instance) {
    if (Body* body = BodyOf(instance)) body->Wake();
}

// The holder's root motion over the last frame, per frame tick; zero with
// no time passed.
Vector3 HolderMotion(const Instance* holder) {
    // The test is written as a negated comparison so that zero, negative and NaN frame times all
    // end in a zero vector instead of a division.
    if (holder == nullptr || holder->boneMatrices == nullptr || holder->prevBoneMatrices == nullptr ||
        !(gGT.frameTime > 0.0f))
        return Vector3();
    // Row 3 of a bone matrix holds its translation. A root that went from x = 10 to x = 16 with a
    // frameTime of 2 gives 3 on x.
    const auto& now = holder->boneMatrices[0].m[3];
    const auto& before = holder->prevBoneMatrices[0].m[3];
    const float t = gGT.frameTime;
    return Vector3((now[0] - before[0]) / t, (now[1] - before[1]) / t, (now[2] - before[2]) / t, 0.0f);
}

// A saved holder was born (or lived already): the object goes back on it.
void ReattachWhenBorn(Instance* instance, Instance* holder, uintptr_t segment) {
    // The segment travels as an opaque word. Restore sign-extends it before the cast, so a segment
    // of -1 comes back here as -1 and not as 65535.
    CARRY_ReattachSaved(instance, holder, static_cast<int16_t>(static_cast<intptr_t>(segment)));
}

// An object with the notify byte at 2 tells the controller of a player it
// is handed to, or that takes it, of the change: the local controller sends
// its player's whole state next, so the partner's copy picks up the new hold
// at once. A remote player is driven from the partner's machine and is told
// nothing here.
constexpr uint8_t kNotifyHandOver = 2;
void TellController(const CarryObjectRecord* record, Instance* player) {
    if (record == nullptr || record->handOverNotify != kNotifyHandOver || PlayerOf(player) == nullptr) return;
    if (InstanceLocalController* controller = InstanceLocalController::Cast(player->localController)) controller->ResetSend();
}

// The player's proxy collision prim collides again (none: nothing).
void EnableProxyPrim(const Player* player) {
    const Instance* self = player->m_instance;
    PhysicsProxy* proxy = self != nullptr ? self->physicsProxy : nullptr;
    if (proxy == nullptr || player->collisionPrimHandle < 0) return;
    if (CollisionPrim* prim = proxy->FindCollisionPrim(player->collisionPrimHandle)) prim->Enable();
}

// The preset the object lends a holding player; null without one, or when
// the reference leaves the object data.
const PhysicsProxyPreset* ProxyPresetOf(const Instance* instance, const CarryObjectRecord* record) {
    return record != nullptr ? OBJDATA_Ref(instance, record->proxyPreset) : nullptr;
}

// An object that goes while it is held takes its preset off the holder's
// list, so the list never keeps a preset of object data that is gone: the
// last one is popped (putting back what lay beneath), one further down is
// taken out.
void ForgetLentPreset(const Instance* instance, const CarryableObject* data) {
    // Needs the holder link and the object data intact, so it has to run before the
    // CarryableObject is destroyed.
    const PhysicsProxyPreset* preset = ProxyPresetOf(instance, RecordOf(instance));
    Player* player = PlayerOf(data->holder.Get());
    if (preset == nullptr || player == nullptr) return;
    // Searched from the top, so if the same preset was lent more than once the newest entry goes
    // and the others stay.
    for (int32_t i = player->m_proxyPresetCount - 1; i >= 0; --i) {
        if (player->m_proxyPresets[i] != preset) continue;
        if (i == player->m_proxyPresetCount - 1) {
            player->ApplyPhysicsProxyPreset(nullptr, true);
        } else {
            // Closes the gap and keeps the order. With [A, B, C] and B to remove, C moves down to
            // index 1, the count drops to 2 and index 2 is cleared, leaving [A, C]. The preset on
            // top is still C, so nothing needs to be applied again.
            for (int32_t j = i; j + 1 < player->m_proxyPresetCount; ++j)
                player->m_proxyPresets[j] = player->m_proxyPresets[j + 1];
            player->m_proxyPresets[--player->m_proxyPresetCount] = nullptr;
        }
        return;
    }
}

// Drops and throws end the same way.
void LetGo(Instance* instance, CarryableObject* data) {
    // Release comes first because it undoes the player's side of the hold while the holder is
    // still known. The mode change then replaces the body, so the wake must follow it to reach the
    // new one. Callers set their velocity after this returns for the same reason.
    CARRY_Release(instance);
    CARRY_SetPhysicsMode(instance, kCarryModeDynamic);
    WakeBody(instance);
    data->carry &= ~kCarryHeld;
}

InstanceScriptData* SaveRecord(Instance* instance, CarryableObject* data) {
    // Both blocks come from the scratch ring and are not freed here. The result has to be used
    // before the ring hands the same memory out again. If either allocation fails, nothing is
    // saved.
    auto* saved = static_cast<CarrySaveRecord*>(qel::ScratchRing_Alloc(sizeof(CarrySaveRecord)));
    auto* out = static_cast<InstanceScriptData*>(qel::ScratchRing_Alloc(sizeof(InstanceScriptData)));
    if (saved == nullptr || out == nullptr) return nullptr;
    std::memset(static_cast<void*>(saved), 0, sizeof *saved);  // zero bytes throughout, padding too
    saved->flags = data->flags;
    saved->carry = data->carry;
    const Instance* holder = data->holder.Get();
    // The holder is stored by its intro id because a pointer would mean nothing after a load.
    // Restore uses the id to find the holder again.
    saved->holderIntro = holder != nullptr ? static_cast<int32_t>(holder->introUniqueID) : kNoHolderIntro;
    saved->holderSegment = data->holderSegment;
    saved->offset = data->offset;
    // Stays -1 when there is no record whose property list could be indexed.
    saved->propertiesIndex = -1;
    if (const CarryObjectRecord* record = RecordOf(instance))
        saved->propertiesIndex =
            ENGAGE_PropertiesIndex(PropertiesOf(instance, *record), record->propertyCount, data->properties);
    PHYSOBJ_SaveBurnAndReaction(instance, saved->burn, saved->reaction);
    out->size = sizeof *saved;
    out->data = reinterpret_cast<const uint8_t*>(saved);
    return out;
}

void Restore(Instance* instance, CarryableObject* data, const InstanceScriptData* in) {
    // A longer block is accepted and just its leading part is read. A missing or short one leaves
    // the object in the state it already had.
    if (in == nullptr || in->data == nullptr || in->size < static_cast<int32_t>(sizeof(CarrySaveRecord))) {
        QEL_DPRINTF(g_dcInstance, "Object %s: carry save record too short\n", PHYSOBJ_ObjectName(instance));
        return;
    }
    CarrySaveRecord saved;
    // Copied out rather than read in place, so the saved bytes need no particular alignment.
    std::memcpy(&saved, in->data, sizeof saved);
    data->flags = saved.flags;
    data->carry = saved.carry;
    data->holderSegment = static_cast<int16_t>(saved.holderSegment);
    data->offset = saved.offset;
    // Carry bits, segment and offset are restored before this call because the callback may run at
    // once if the holder already exists, and CARRY_ReattachSaved reads them.
    if (saved.holderIntro >= -1)
        INSTANCE_WhenIntroPresent(instance, static_cast<uint32_t>(saved.holderIntro), &ReattachWhenBorn,
                                  static_cast<uintptr_t>(static_cast<intptr_t>(data->holderSegment)));
    PHYSOBJ_RestoreBurnAndReaction(instance, saved.burn, saved.reaction);
    // Cleared first so that without a record no pointer from before the load survives.
    data->properties = nullptr;
    if (const CarryObjectRecord* record = RecordOf(instance))
        data->properties = ENGAGE_PropertiesAt(PropertiesOf(instance, *record), record->propertyCount, saved.propertiesIndex);
}

qel::Vector3 Translation(const qel::Matrix4& m) { return Vector3(m.m[3][0], m.m[3][1], m.m[3][2], 0.0f); }

// The object's own frame: its root bone, else its position and rotation.
qel::Matrix4 ObjectFrame(const Instance* instance) {
    if (instance->boneMatrices != nullptr) return instance->boneMatrices[0];
    qel::Matrix4 frame;
    qel::Matrix4BuildRotationZYX(frame, instance->rotation);
    frame.m[3][0] = instance->position.x;
    frame.m[3][1] = instance->position.y;
    frame.m[3][2] = instance->position.z;
    return frame;
}

// The point of the object's body nearest `to` (over its geometries); the
// object's position without a body.
Vector3 NearestBodyPoint(const Instance* instance, const Vector3& to) {
    Vector3 best = instance->position;
    // A negative value means no geometry has been measured yet, so the first one is accepted
    // whatever its distance. With squared distances 9, 4 and 6 the first and second are taken in
    // turn and the third is refused.
    float bestSquared = -1.0f;
    const Body* body = BodyOf(instance);
    for (const Geometry* g = body != nullptr ? body->GetFirstGeometry() : nullptr; g != nullptr; g = g->nextInBody) {
        Vector3 point, normal;
        g->ClosestPoint(point, normal, to);
        const Vector3 d = point - to;
        const float squared = d.x * d.x + d.y * d.y + d.z * d.z;
        if (bestSquared < 0.0f || squared < bestSquared) {
            bestSquared = squared;
            best = point;
        }
    }
    best.w = 0.0f;
    return best;
}

// The holder's keyed slot on `segment` that carries the object with the
// offset record's grip point on the segment and its relative rotation; its
// key, or 0 when the holder has no free slot.
uint16_t AddOffsetSlot(Instance* holder, int16_t segment, const CarryAttachOffset& offset) {
    qel::Matrix4 relative;
    qel::Matrix4BuildRotationZYX(relative, Vector3(offset.angles[0], offset.angles[1], offset.angles[2], 0.0f));
    // Rotating the negated grip point gives the place for the object's origin that brings the grip
    // onto the segment. With zero angles and a grip of (2, 0, 0) the slot offset is (-2, 0, 0), so
    // the grip ends up at the segment's origin.
    Vector3 origin;
    qel::Matrix4TransformVector(origin, relative,
                                Vector3(-offset.position[0], -offset.position[1], -offset.position[2], 0.0f));
    InstanceKeyedSlot slot;
    slot.segment = segment;
    slot.offset[0] = origin.x;
    slot.offset[1] = origin.y;
    slot.offset[2] = origin.z;
    for (int32_t i = 0; i < 3; ++i) slot.angles[i] = offset.angles[i];
    const uint16_t key = INSTANCE_AddKeyedSlot(holder, slot);
    // Turns the failure value into 0, which the offset record and its users read as having no key.
    return key == 0xFFFF ? 0 : key;
}

// Attaches through a slot made from the offset record; false when the
// holder has no free slot.
bool AttachByOffset(Instance* holder, Instance* instance, CarryableObject* data, int16_t segment) {
    const uint16_t key = AddOffsetSlot(holder, segment, data->offset);
    if (key == 0) return false;
    // The key is kept in the offset as a sign that its numbers can be reused, and in modelKey for
    // the attached object. Neither is written on failure, and CARRY_Release clears both.
    data->offset.key = key;
    data->modelKey = key;
    INSTANCE_AttachTo(&instance->attachment, holder, kAttachModeLinked, static_cast<int16_t>(key), 0, -1);
    return true;
}

// The computed offset: the point of the body nearest the holder's segment
// and the object's rotation relative to that segment, in the object's frame.
// False when the segment does not exist.
bool ComputeAttachOffset(Instance* holder, const Instance* instance, int16_t segment, CarryAttachOffset& out) {
    qel::Matrix4 bone;
    // Fails before `out` is touched, so the caller's offset keeps its old contents.
    if (segment < 0 || !INSTANCE_GetBoneOrMarkerMatrix(bone, holder, segment)) return false;
    const qel::Matrix4 frame = ObjectFrame(instance);
    // Take an unrotated object at (10, 0, 0), a segment at (13, 0, 0) and a nearest body point of
    // (12, 0, 0). The local grip becomes (2, 0, 0), and AddOffsetSlot will then set the origin 2
    // back from the segment, which pulls the body's surface to it.
    const Vector3 grip = NearestBodyPoint(instance, Translation(bone));
    qel::Matrix4 toFrame;
    // Transposing a pure rotation inverts it, so this takes world directions into the object's own
    // frame.
    qel::Matrix4TransposeRotation(toFrame, frame);
    Vector3 local;
    qel::Matrix4TransformVector(local, toFrame, grip - Translation(frame));
    qel::Matrix4 toBone, relative;
    qel::Matrix4TransposeRotation(toBone, bone);
    // Object rotation times the inverse of the segment's rotation. When both are turned the same
    // way the product is the identity and the stored angles are zero.
    qel::Matrix4Multiply3x3(relative, frame, toBone);
    Vector3 angles;
    qel::EulerFromMatrix4Order21(angles, relative);
    out = CarryAttachOffset{};
    out.position[0] = local.x;
    out.position[1] = local.y;
    out.position[2] = local.z;
    out.angles[0] = angles.x;
    out.angles[1] = angles.y;
    out.angles[2] = angles.z;
    return true;
}

// Hides or shows every part.
void ShowParts(Instance* instance, bool show) {
    // A mask bit of 1 hides its part, so all ones hides the object and zero brings everything
    // back.
    for (uint32_t& mask : instance->partMasks) mask = show ? 0u : 0xFFFFFFFFu;
}

void Stow(Instance* instance, CarryableObject* data, Instance* holder) {
    // The object keeps no physics while stowed. It stays attached to the holder's segment, hidden,
    // so message 393 can bring it out again.
    CARRY_SetPhysicsMode(instance, kCarryModeStowed);
    instance->flags |= kInstanceConsumed;
    ShowParts(instance, false);
    if (holder != nullptr)
        INSTANCE_AttachTo(&instance->attachment, holder, 0, data->holderSegment, 0, -1);
    // Set here as well because message 426 comes through CARRY_Release, which has just cleared the
    // link. Without it the object would no longer know who has it stowed.
    data->holder.Set(holder);
}

}  // namespace

CarryableObject* CARRY_Get(const Instance* instance) {
    // Both tests must pass before the cast. The owned mark is set by CARRY_Init together with
    // familyData, so an object that was not initialised gives null here and the public functions
    // do nothing for it.
    if (instance == nullptr || !INSTANCE_HasFamily(instance, kFamilyCarryable)) return nullptr;
    if (!(instance->familyMarks & kFamilyMarkOwned)) return nullptr;
    return static_cast<CarryableObject*>(static_cast<ObjState*>(instance->familyData));
}

void CARRY_SetPhysicsMode(Instance* instance, int32_t mode) {
    if (instance == nullptr) return;
    // The old physics goes whatever the new mode is, so any Body or Geometry pointer fetched
    // before this call is invalid after it.
    INSTANCE_DestroyPhysics(instance);
    const CarryObjectRecord* record = RecordOf(instance);
    const PhysicsBodyRecord* descriptor = record != nullptr ? OBJDATA_Ref(instance, record->descriptor) : nullptr;
    switch (mode) {
    case kCarryModeHeld:
        // Geometries are built for the held object, but each of its primitives is then disabled
        // until another mode or a message such as 146 switches some on.
        CreateInstanceGeometries(instance, instance->modelIndex, false);
        SwitchPrimitives(instance, [](const InstancePrimitive&, uint8_t) { return true; });
        break;
    case kCarryModeDynamic: {
        // The descriptor may be null here, when the record is missing or its reference leaves the
        // object data. Held-only spheres are turned off afterwards, and the primitives left on are
        // marked as loose.
        INSTANCE_CreatePhysicsFromModel(instance, instance->modelIndex, descriptor, nullptr, 0.0f);
        SwitchPrimitives(instance, [](const InstancePrimitive& p, uint8_t m) { return HeldOnly(p, m); },
                         kPrimitiveBitsLoose);
        if (Body* body = BodyOf(instance))
            for (Geometry* g = body->GetFirstGeometry(); g != nullptr; g = g->nextInBody) g->SetFlags(31);
        break;
    }
    case kCarryModeStowed:
        // No geometry or body is created for this mode; it just sets which model primitives are
        // disabled. Boxes go whatever their material, spheres of material 9 or 8 go, and capsules
        // go for material 8 alone. A sphere of material 7 stays on, unlike in dynamic mode.
        SwitchPrimitives(instance, [](const InstancePrimitive& p, uint8_t m) {
            if (p.type == kPrimitiveSphere && m == kMaterialHeldOnly) return true;
            if ((p.type == kPrimitiveSphere || p.type == kPrimitiveCapsule) && m == kMaterialStowed) return true;
            return p.type == kPrimitiveBox;
        });
        break;
    // An unknown mode leaves the object without physics, since the old set is already destroyed.
    default:
        break;
    }
}

void CARRY_AttachToHolder(Instance* holder, Instance* instance, int16_t segment) {
    CarryableObject* data = CARRY_Get(instance);
    if (holder == nullptr || data == nullptr) return;
    const CarryObjectRecord* record = RecordOf(instance);
    // Drops the existing attachment and then overwrites the holder link. An earlier player's held
    // pointer, preset and animation are not undone here, which is why message 391 calls
    // CARRY_Release before coming to this function.
    INSTANCE_Detach(&instance->attachment);
    data->holder.Set(holder);
    if (Player* player = PlayerOf(holder)) {
        // The player and the object now point at each other. CARRY_Release undoes both sides,
        // along with the drawable flag and the preset below.
        player->held.Set(instance);
        if (qel::InstanceDrawable* d = qel::InstanceDrawable::FromDrawable(instance->drawable))
            d->SetFlagWord(d->GetFlagWord() | qel::kDrawableHeldByPlayer);
        if (const PhysicsProxyPreset* preset = ProxyPresetOf(instance, record)) {
            player->ApplyPhysicsProxyPreset(preset, true);
            EnableProxyPrim(player);
        }
    }
    // A flag bit in attachKey says there is none. The key then becomes -1 and the fifth attach
    // argument changes from 0 to 1.
    const bool hasKey = record != nullptr && !(record->attachKey & kCarryNoAttachKey);
    const int32_t key = hasKey ? record->attachKey : -1;
    // With a computed offset and no key the object is held where the holder's
    // segment meets its body; without the segment (or a free slot) it hangs
    // on the segment plainly.
    // An offset record already holding a key (a restored hold, or a hold
    // stowed and taken out) is used as it is.
    bool computed = false;
    if (record != nullptr && record->computedOffset != 0 && !hasKey)
        computed = (data->offset.key != 0 || ComputeAttachOffset(holder, instance, segment, data->offset)) &&
                   AttachByOffset(holder, instance, data, segment);
    if (!computed) INSTANCE_AttachTo(&instance->attachment, holder, 1, segment, hasKey ? 0 : 1, key);
    // Entry 1 starts without a blend, and just for a player holding an object that neither uses a
    // computed offset nor opts out. A missing entry gives -1, which PlayOnHoldSection skips.
    if (record != nullptr && record->computedOffset == 0 && record->noHoldAnim == 0 && PlayerOf(holder) != nullptr)
        PlayOnHoldSection(holder, ObjectAnimId(instance, kHoldAnimEntry), 0);
    // A held object moves with its holder, so its navigation obstacle is taken away. CARRY_Release
    // creates it again where the object is let go.
    if (record != nullptr && record->obstacle != 0) NAVOBSTACLE_Destroy(&data->obstacle);
}

void CARRY_Release(Instance* instance) {
    CarryableObject* data = CARRY_Get(instance);
    // An object without a holder can be released too: the player part is skipped, and the
    // attachment and keys are still cleared.
    if (data == nullptr) return;
    const CarryObjectRecord* record = RecordOf(instance);
    Instance* holder = data->holder.Get();
    if (Player* player = PlayerOf(holder)) {
        // A player who has meanwhile taken something else keeps that pointer; it is cleared just
        // when it still names this object.
        if (player->held.Get() == instance) player->held.Set(nullptr);
        if (qel::InstanceDrawable* d = qel::InstanceDrawable::FromDrawable(instance->drawable))
            d->SetFlagWord(d->GetFlagWord() & ~qel::kDrawableHeldByPlayer);
        if (ProxyPresetOf(instance, record) != nullptr) {
            EnableProxyPrim(player);
            player->ApplyPhysicsProxyPreset(nullptr, true);
        }
        // The fallback to animation 0 is needed because PlayOnHoldSection ignores negative ids,
        // which would leave the hold pose running. The old pose is blended out, not cut.
        const int32_t own = ObjectAnimId(holder, kDefaultAnimEntry);
        PlayOnHoldSection(holder, own >= 0 ? own : 0, kReleaseBlend);
    }
    // Comes after the player's side has been undone, since that work needs the holder. Callers
    // that need the holder after a release must have read it beforehand.
    data->holder.Set(nullptr);
    INSTANCE_Detach(&instance->attachment);
    data->modelKey = 0;
    data->offset.key = 0;   // the next hold finds its own grip
    if (record != nullptr && record->obstacle != 0) NAVOBSTACLE_Init(&data->obstacle, instance, false, -1);
}

Vector3& CARRY_ComputeThrowVelocity(Instance* holder, Vector3& out, Instance* instance) {
    // Set to zero first, so a missing holder, object or record yields a zero velocity and the
    // returned reference is valid in each case.
    out = Vector3();
    const CarryObjectRecord* record = RecordOf(instance);
    if (holder == nullptr || instance == nullptr || record == nullptr) return out;
    const Player* player = PlayerOf(holder);
    const bool aiming = player != nullptr && (player->m_flags2 & kPlayerAiming);
    // Both sets are laid out alike. With {500, 800, 60, 40} the aim distance 800 exceeds the limit
    // 500, so the speed is 60. With an aim distance of 500 or less it would be 40, since equality
    // falls on the near side.
    const float* p = aiming ? record->aimThrowParams : record->throwParams;
    LaunchData launch;
    launch.holder.Set(holder);
    launch.thrower.Set(holder);
    // The aim lies the second parameter ahead; up to the first parameter's
    // distance the fourth gives the speed, beyond it the third.
    launch.speed = p[1] > p[0] ? p[2] : p[3];
    launch.pitch = record->pitch;
    launch.leadFactor = record->lead;
    launch.maxLead = record->maxLead;
    // The holder's forward direction out to the second parameter, raised
    // for a player.
    Vector3 forward(0.0f, -1.0f, 0.0f, 0.0f);
    // Forward is the negated second row of the root matrix. Without bones the default (0, -1, 0)
    // stands, whatever the holder's rotation.
    if (holder->boneMatrices != nullptr)
        forward = Vector3(-holder->boneMatrices[0].m[1][0], -holder->boneMatrices[0].m[1][1],
                          -holder->boneMatrices[0].m[1][2], 0.0f);
    // For a holder at the origin facing the default way and an aim distance of 800 this gives (0,
    // -800, 0). An aimHeight of 100 then lifts it by 100 * 0.7 to z = 70 for a player; other
    // holders aim level with their own position.
    Vector3 aim = holder->position + forward * p[1];
    if (player != nullptr) aim.z += record->aimHeight * kAimHeightScale;
    aim.w = 0.0f;
    launch.targetPoint = aim;
    launch.hasTargetPoint = 1;
    return PHYSOBJ_ComputeLaunchVelocity(out, &launch, instance->position, kThrowTime);
}

bool CARRY_PlaceOnJointRecord(Instance* holder, Instance* instance, const void* record) {
    // The record is checked for null alone. It must provide at least six floats, 24 bytes, because
    // that many are copied.
    if (holder == nullptr || instance == nullptr || record == nullptr) return false;
    // The joint record starts with its position and rotation in the holder's frame.
    float local[6];
    std::memcpy(local, record, sizeof local);
    qel::Matrix4 frame;
    qel::Matrix4BuildRotationZYX(frame, holder->rotation);
    Vector3 offset;
    // The position is turned with the holder, so a record point in front of it stays in front
    // whichever way it faces.
    qel::Matrix4TransformVector(offset, frame, Vector3(local[0], local[1], local[2], 0.0f));
    Vector3 at = holder->position + offset;
    at.w = 0.0f;
    // Angles are added one by one rather than composed as rotations: a holder yaw of 1.0 and a
    // record yaw of 0.5 give 1.5.
    Vector3 rotation(holder->rotation.x + local[3], holder->rotation.y + local[4], holder->rotation.z + local[5], 0.0f);
    INSTANCE_SetPosition(instance, &at);
    INSTANCE_SetRotation(instance, &rotation);
    // The body keeps its own position, so it is moved along with the instance when there is one.
    if (Body* body = BodyOf(instance)) body->SetPosition(at);
    return true;
}

void CARRY_ReattachSaved(Instance* instance, Instance* holder, int16_t segment) {
    CarryableObject* data = CARRY_Get(instance);
    if (data == nullptr || holder == nullptr) return;
    // A holder that is not a player gets the object through the normal hand-over: the object is
    // moved to the segment, or to the holder's position without one, and sends itself message 358
    // with no previous owner.
    if (PlayerOf(holder) == nullptr) {
        qel::Matrix4 m;
        Vector3 at = holder->position;
        if (segment >= 0 && INSTANCE_GetBoneOrMarkerMatrix(m, holder, segment)) at = Vector3(m.m[3][0], m.m[3][1], m.m[3][2]);
        INSTANCE_SetPosition(instance, &at);
        // The message lives on this stack frame, so its receiver must read it during the call and
        // not keep the pointer.
        CarryHandOverMessage m358{nullptr, holder};
        INSTANCE_PostMessage(instance, 358, reinterpret_cast<uintptr_t>(&m358));
        return;
    }
    // For a player the hold is rebuilt directly, without the pickup message and its reaction
    // event. The restored bits are read first and written back last, so the object ends with
    // exactly what was saved.
    const uint32_t carry = data->carry;
    CARRY_SetPhysicsMode(instance, kCarryModeHeld);
    CARRY_AttachToHolder(holder, instance, segment);
    // Runs after the normal attach, so the player's side of the hold exists before the object is
    // hidden and its geometries are removed.
    if (carry & kCarryStowed) Stow(instance, data, holder);
    data->carry = carry;
}

void CARRY_Init(Instance* instance, GameTracker*) {
    if (instance == nullptr) return;
    // The same entry point also handles the end of an object's life. The lent preset and the
    // obstacle go before the destructor, because both need the data it ends. The reaction is
    // destroyed even if no carry data was ever made.
    if (TearingDown(instance)) {
        if (CarryableObject* data = CARRY_Get(instance)) {
            ForgetLentPreset(instance, data);
            NAVOBSTACLE_Destroy(&data->obstacle);
            data->~CarryableObject();
        }
        REACTION_Destroy(instance);
        return;
    }
    // State that already exists is left alone, so a second call neither allocates again nor resets
    // a hold.
    if (instance->familyData != nullptr) return;
    const CarryObjectRecord* record = RecordOf(instance);
    if (record == nullptr) return;
    OBJECT_CheckKeyedAnimations(instance);
    void* block = qel::GetDefaultAllocator()->Alloc(sizeof(CarryableObject), qel::kMemTagMisc);
    // On a failed allocation the object has no family state, and CARRY_Get does not find one for
    // it.
    if (block == nullptr) return;
    auto* data = ::new (block) CarryableObject{};
    data->flags = kFamilyStateFlags;
    INSTANCE_EnsureExtraBlock(instance);
    // The pointer and the marks must be in place before the state change below, because
    // CARRY_StateMain looks its data up through CARRY_Get when it receives the enter message.
    instance->familyData = data;
    instance->familyMarks |= kFamilyMarkState | kFamilyMarkOwned;
    ObjState::ChangeState(instance, &CARRY_StateMain, 0);
    CARRY_SetPhysicsMode(instance, kCarryModeDynamic);
    // Needs the body that the dynamic mode has just created. The body is then put to sleep, so the
    // object rests where it was placed until something wakes it.
    PHYSOBJ_ScaleBodyMass(BodyOf(instance), record->mass);
    if (Body* body = BodyOf(instance)) body->Sleep();
    const BurnSettings* burn = OBJDATA_Ref(instance, record->burn);
    const ObjectDefinitionBlock* definition = INSTANCE_GetDefinitionBlock(instance);
    // Either the object's own burn settings or the definition flag is enough. With the flag alone,
    // BURN_Configure receives null settings.
    if (burn != nullptr || (definition != nullptr && (definition->flags & kPhysObjBurnFlag))) {
        PHYSOBJ_EnsureBurnRecord(instance);
        BURN_Configure(instance, burn);
    }
    if (const ReactionState* initial = OBJDATA_Ref(instance, record->initialState)) {
        REACTION_Create(instance);
        REACTION_SetInitialState(instance, initial);
    }
    if (Animated(instance)) INSTANCE_SetAnimTrackCallback(instance, 0, &PHYSOBJ_AnimEndCallback, 0);
    if (record->obstacle != 0) NAVOBSTACLE_Init(&data->obstacle, instance, false, -1);
}

void CARRY_Process(Instance* instance) {
    CarryableObject* data = CARRY_Get(instance);
    const CarryObjectRecord* record = RecordOf(instance);
    if (data == nullptr || record == nullptr) return;
    if (Animated(instance)) {
        if (!(data->flags & kFamilyFrozen)) INSTANCE_UpdateAnimation(instance);
        // The end of the animation is turned into one message 21. Clearing the flag keeps the next
        // frame from sending it again.
        if (data->flags & kObjStateAnimEnded) {
            INSTANCE_PostMessage(instance, 21, 0);
            data->flags &= ~kObjStateAnimEnded;
        }
    }
    if (record->obstacle != 0) NAVOBSTACLE_Update(&data->obstacle, instance);
    // A torch carried into water goes out once the surface is above it.
    if (const Player* player = PlayerOf(data->holder.Get()))
        if (player->waterVolume != nullptr && player->waterSurface > instance->position.z)
            INSTANCE_PostMessage(instance, 313, static_cast<uintptr_t>(-1));
    STATEOBJ_Process(instance, &gGT);
}

// The holder and body are read before the switch. The holder stays usable after a release for that
// reason, but the body does not survive a mode change, so cases that rebuild physics fetch it
// again. Cases that break go on to the burn and reaction code; those that return 0 end here.
uintptr_t CARRY_StateMain(Instance* instance, ObjStateMessage* message) {
    CarryableObject* data = CARRY_Get(instance);
    if (data == nullptr || message == nullptr) return reinterpret_cast<uintptr_t>(message);
    const CarryObjectRecord* record = RecordOf(instance);
    Body* body = BodyOf(instance);
    const uintptr_t payload = message->data;
    Instance* holder = data->holder.Get();
    switch (message->id) {
    case kObjStateMessageEnter:
    case kObjStateMessageLeave:
        return 0;
    case 35:
        Restore(instance, data, reinterpret_cast<const InstanceScriptData*>(payload));
        // Not passed on, because Restore has already given the burn and reaction parts their saved
        // data.
        return 0;
    case 38:
        // The holder gets the same payload before the object raises its own event.
        if (holder != nullptr) INSTANCE_PostMessage(holder, 38, payload);
        PostEvent(instance, 0x200);
        break;
    case 41:
    case 42:
        // A zero payload adds nothing. Otherwise the object is offered to each player that has
        // point lists, and AddInstanceChecked decides what to do with it.
        if (payload != 0)
            for (int32_t i = 0; i < PlayerManager::kMaxPlayers; ++i)
                if (Player* p = PlayerManager::GetPlayer(i); p != nullptr && p->m_pointLists != nullptr)
                    p->m_pointLists->AddInstanceChecked(instance);
        break;
    case 43:
        PHYSOBJ_ApplyContactPush(instance, reinterpret_cast<const PhysObjContact*>(payload));
        break;
    case 47:
        data->flags |= kFamilyFrozen;
        instance->flags |= kInstanceConsumed;
        break;
    case 49:
        data->flags &= ~kFamilyFrozen;
        instance->flags &= ~kInstanceConsumed;
        break;
    case 60: {
        const auto* m = reinterpret_cast<const CarryImpulseMessage*>(payload);
        // The strength is the length of the magnitude vector: (3, 4, 0) gives 5, so the impulse is
        // five times the direction, applied at the message's point.
        if (m != nullptr && body != nullptr)
            body->ApplyImpulseAtPoint(m->direction * qel::Vector3Length(m->magnitude), m->point);
        break;
    }
    case 146:
        // Reverses the choice made in dynamic mode: the held-only spheres come on and everything
        // else goes off.
        SwitchPrimitives(instance, [](const InstancePrimitive& p, uint8_t m) { return !HeldOnly(p, m); },
                         kPrimitiveBitsLoose);
        break;
    case 151:
        SwitchPrimitives(instance, [](const InstancePrimitive&, uint8_t) { return true; });
        break;
    case 343: {
        if (holder == nullptr) break;   // nothing holds it
        // The object leaves with the holder's own motion, so one dropped by a running holder keeps
        // moving. It is given to the new body, after LetGo.
        const Vector3 motion = HolderMotion(holder);
        LetGo(instance, data);
        if (Body* b = BodyOf(instance)) {
            b->SetLinearVelocity(motion);
            // A zero payload adds a push forward. At yaw 0 it is (0, -300, 0), and at a quarter
            // turn (300, 0, 0). Any other payload leaves just the inherited motion.
            if (payload == 0) {
                const float yaw = holder->rotation.z;
                b->ApplyImpulseAtPoint(Vector3(std::sin(yaw), -std::cos(yaw), 0.0f, 0.0f) * kDropImpulse,
                                       b->GetPosition());
            }
        }
        PostEvent(instance, 8);
        break;
    }
    case 358: {
        const auto* m = reinterpret_cast<const CarryHandOverMessage*>(payload);
        Instance* to = m != nullptr ? m->to : nullptr;
        if (to == nullptr || to->serial == 0) break;   // no live receiver
        // The event goes out before anything else changes, because the reaction state it leads to
        // decides whether there is still an object to hand over.
        PostEvent(instance, 32);
        const ReactionComponent* c = instance->reaction;
        // A pending state outranks the current one, since it is the one about to apply. If it
        // removes or consumes the object, the hold simply ends and the receiver is told nothing.
        const ReactionState* s = c != nullptr ? (c->pending != nullptr ? c->pending : c->current) : nullptr;
        if (s != nullptr && (s->flags & (kReactionRemove | kReactionConsumed))) {
            CARRY_Release(instance);
            break;
        }
        // Kept for the message to the receiver, since the release clears the link.
        Instance* previous = holder;
        CARRY_Release(instance);
        CARRY_SetPhysicsMode(instance, kCarryModeDynamic);
        WakeBody(instance);
        // Done just for receivers that are not players, and after the mode change, so that the new
        // body is moved as well.
        if (record != nullptr && record->placeOnJoint != 0 && PlayerOf(to) == nullptr)
            CARRY_PlaceOnJointRecord(to, instance, reinterpret_cast<const void*>(INSTANCE_Query(to, kQueryJointRecord)));
        // The receiver becomes the holder without an attachment. The object stays a loose body
        // until message 391 has someone take it and attaches it.
        data->holder.Set(to);
        CarryHandOverMessage told{instance, previous};
        INSTANCE_PostMessage(to, 358, reinterpret_cast<uintptr_t>(&told));
        TellController(record, to);
        data->carry = (data->carry & ~(kCarryHeld | kCarryTakenOut)) | kCarryHanded;
        break;
    }
    case 380: {
        const auto* m = reinterpret_cast<const CarryPickupMessage*>(payload);
        if (m == nullptr || m->picker == nullptr) break;
        // Without a record the segment is -1. It is stored because stowing and saving use it
        // later.
        data->holderSegment = record != nullptr ? record->holderSegment : -1;
        CARRY_AttachToHolder(m->picker, instance, data->holderSegment);
        CARRY_SetPhysicsMode(instance, kCarryModeHeld);
        PostEvent(instance, 4, m->value);
        data->carry |= kCarryHeld;
        break;
    }
    case 391: {
        const auto* m = reinterpret_cast<const CarryPickupMessage*>(payload);
        Instance* taker = m != nullptr ? m->picker : nullptr;
        if (taker == nullptr || taker->serial == 0) break;
        // The old holder learns who takes the object while the link still exists. The release that
        // follows clears that player's side before the new one is set up.
        if (holder != nullptr) INSTANCE_PostMessage(holder, 391, reinterpret_cast<uintptr_t>(taker));
        CARRY_Release(instance);
        data->holderSegment = record != nullptr ? record->holderSegment : -1;
        CARRY_AttachToHolder(taker, instance, data->holderSegment);
        CARRY_SetPhysicsMode(instance, kCarryModeHeld);
        PostEvent(instance, 0x40, m->value);
        TellController(record, taker);
        data->carry = (data->carry & ~kCarryHanded) | kCarryHeld;
        break;
    }
    case 393: {
        const auto* m = reinterpret_cast<const CarryPickupMessage*>(payload);
        // Answers just for a stowed object. It is attached to the picker named in the message, and
        // the stow is then undone by clearing the instance flag and showing the parts again.
        if (!(data->carry & kCarryStowed) || m == nullptr || m->picker == nullptr) break;
        data->holderSegment = record != nullptr ? record->holderSegment : -1;
        CARRY_AttachToHolder(m->picker, instance, data->holderSegment);
        CARRY_SetPhysicsMode(instance, kCarryModeHeld);
        PostEvent(instance, 0x100, m->value);
        data->carry = (data->carry & ~kCarryStowed) | kCarryTakenOut;
        instance->flags &= ~kInstanceConsumed;
        ShowParts(instance, true);
        break;
    }
    case 406:
        if (body == nullptr) break;
        if (payload != 0)
            body->Wake();
        else
            body->Sleep();
        break;
    case 426:
        // Nothing happens without a holder or if it is already stowed. The release ends the
        // visible hold, and Stow gets the holder read before the switch because the stored link is
        // empty by then.
        if ((data->carry & kCarryStowed) || holder == nullptr) break;
        CARRY_Release(instance);
        PostEvent(instance, 0x80);
        data->carry = (data->carry & ~kCarryHeld) | kCarryStowed;
        Stow(instance, data, holder);
        break;
    case 432: {
        if (holder == nullptr) break;
        Vector3 velocity;
        // Computed while the object is still held, but set on the body after LetGo, because a
        // velocity given to the old body would be lost with it.
        CARRY_ComputeThrowVelocity(holder, velocity, instance);
        LetGo(instance, data);
        if (Body* b = BodyOf(instance)) b->SetLinearVelocity(velocity);
        PostEvent(instance, 0x10);
        // A throw at game time 10000 blocks query 85 until 11500.
        data->noPickupUntil = static_cast<int32_t>(gGT.gameTimeMs) + kNoPickupMs;
        if (Player* player = PlayerOf(holder)) player->heldMode = 0;
        break;
    }
    case 434: {
        const auto id = static_cast<int32_t>(static_cast<intptr_t>(payload));
        const EngagementProperties* list = record != nullptr ? PropertiesOf(instance, *record) : nullptr;
        if (const EngagementProperties* found =
                ENGAGE_FindProperties(instance, list, record != nullptr ? record->propertyCount : 0, id))
            data->properties = found;
        break;
    }
    case 492:
        // Takes the pointer as it comes, null included. What it points at must outlive its use
        // here, as no copy is made.
        data->properties = reinterpret_cast<const EngagementProperties*>(payload);
        break;
    default:
        break;
    }
    PassOn(instance, message);
    return 0;
}

uintptr_t CARRY_Query(Instance* instance, int32_t query) {
    CarryableObject* data = CARRY_Get(instance);
    const CarryObjectRecord* record = RecordOf(instance);
    // An object without carry state or a valid record still answers through the shared state code.
    if (data == nullptr || record == nullptr) return STATEOBJ_Query(instance, query);
    switch (query) {
    case 2:
        return 0x10000;
    case 11:
        if (instance->reaction != nullptr) return REACTION_Query(instance->reaction, instance, 11);
        return STATEOBJ_Query(instance, 11);
    case 23:
        // Gives 0 when the scratch ring has no room, so the caller has to check before it saves.
        return reinterpret_cast<uintptr_t>(SaveRecord(instance, data));
    case 25:
        return (data->flags & kFamilyFrozen) ? 0 : 1;
    case 26:
        return (data->flags & kFamilyFrozen) ? 1 : 0;
    case 85:
        // At 11499 with a limit of 11500 the difference is -1 and the answer is 0. From 11500 on
        // it is the current properties, which may themselves be null.
        return static_cast<int32_t>(gGT.gameTimeMs) - data->noPickupUntil >= 0
                   ? reinterpret_cast<uintptr_t>(data->properties)
                   : 0;
    case 175:
    case 176:
        return instance->burnRecord != nullptr && record->burn.Offset() != 0 ? BURN_Query(instance, query) : 0;
    case 217:
        return reinterpret_cast<uintptr_t>(OBJDATA_Ref(instance, record->descriptor));
    case 231:
        return instance->reaction != nullptr ? 1 : 0;
    case 232:
        return reinterpret_cast<uintptr_t>(OBJDATA_Ref(instance, record->states));
    case 233:
        return reinterpret_cast<uintptr_t>(OBJDATA_Ref(instance, record->transitions));
    default:
        return STATEOBJ_Query(instance, query);
    }
}

void CARRY_TraceText(const Instance* instance, char* out, size_t size) {
    if (out == nullptr || size == 0) return;
    // Emptied first, so a caller that appends the text gets nothing for an object without carry
    // state. snprintf cuts the text to fit and always terminates it.
    out[0] = '\0';
    const CarryableObject* data = CARRY_Get(instance);
    if (data == nullptr) return;
    const Body* body = BodyOf(instance);
    std::snprintf(out, size, " carry %u body %d asleep %d", data->carry, body != nullptr ? 1 : 0,
                  body != nullptr && body->IsAsleep() ? 1 : 0);
}

void ObjectData_EnableCheck(CarryableObject* record) {
    if (record != nullptr) record->releaseCheck = 1;
}
