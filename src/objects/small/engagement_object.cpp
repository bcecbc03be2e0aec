/*
 * Gives one family of objects its birth, frame update, message handling and queries, with
 * animation, a rigid body, a grab joint, burning and a reaction component as optional parts.
 * ENGAGE_Init builds the mutable EngagementObject from the const EngagementRecord in the object
 * data, and the same function takes the parts down once the instance is marked as tearing down.
 * After that ENGAGE_StateMain changes the object as messages arrive, ENGAGE_Process advances it
 * each call, and ENGAGE_Query reports on it or packs it for saving. They meet in a few shared
 * fields: the animation-ended flag, the follow-up bit in playAfterUse, the grab joint with its
 * settings, and the chosen properties. Init has to succeed first, since the others look the data
 * up again on each call and fall back or return without it.
 */
#include "objects/small/engagement_object.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "anim/anim_component.h"
#include "core/containers/scratch.h"
#include "core/debug/debug_channels.h"
#include "core/math/matrix.h"
#include "core/math/random.h"
#include "core/memory/allocator.h"
#include "core/tracker/game_tracker.h"
#include "data/objects/object_definition.h"
#include "data/objects/object_tracker.h"
#include "data/stream/level_record.h"
#include "game/combat/damage.h"
#include "instance/record/instance.h"
#include "instance/messages/instance_attach.h"
#include "instance/birth/instance_birth.h"
#include "instance/birth/instance_kill.h"
#include "instance/messages/instance_message.h"
#include "instance/values/instance_natives.h"
#include "instance/record/instance_pool.h"
#include "instance/messages/instance_query.h"
#include "objects/family/object_anim.h"
#include "objects/family/object_data_ref.h"
#include "objects/family/object_family.h"
#include "objects/family/object_joints.h"
#include "objects/family/object_state.h"
#include "objects/family/reaction_component.h"
#include "objects/family/shared_routines.h"
#include "objects/family/state_object.h"
#include "physics/body.h"
#include "physics/joint.h"
#include "physics/multibody_system.h"
#include "render/backend/model.h"
#include "render/layer/view_queries.h"

namespace {

constexpr uint32_t kObjectPhysicsFlag = 0x20;        // the object asks for a body from its model
constexpr uint32_t kObjectNoAnimation = 0x800;       // second flag word: no animation processor
// Set by message 47 and cleared by 49; while it is set ENGAGE_Process skips the animation update
// but still does the rest of its work.
constexpr uint32_t kFamilyFrozen = 0x2000;
// Masked out of the flags when saving, so a restored object starts with this bit clear.
constexpr uint32_t kFamilyNotSaved = 0x400;
constexpr uint32_t kInstanceConsumed = 0x80000000u;  // messages 47 and 49
constexpr uint32_t kInstanceFlag55 = 0x2000000;
// Message 401 multiplies its velocity by this before handing it to the body, so a component of 60
// becomes 2.
constexpr float kPerFrame = 1.0f / 30.0f;
// Distance from the intro position beyond which an object without a reaction component loses its
// held flag; compared squared.
constexpr float kIntroReach = 50.0f;
constexpr int32_t kPlayTypeKills = 3;
constexpr uint32_t kScriptEventGrab = 70;
constexpr int32_t kGrabWord = 5;
constexpr int32_t kPropertiesLowest = 1;
constexpr int32_t kPropertiesHighest = 9999;
constexpr float kScreenHalfWidth = 512.0f;
constexpr float kScreenHalfHeight = 384.0f;

bool TearingDown(const Instance* instance) { return (instance->flags & kInstanceFlagTearingDown) != 0; }

// Null for a null instance or one of another family, which is why the entry points can call it
// before checking anything else.
EngagementObject* DataOf(const Instance* instance) {
    return instance != nullptr && INSTANCE_HasFamily(instance, kFamilyEngagement)
               ? static_cast<EngagementObject*>(static_cast<void*>(OBJSTATE_Get(instance)))
               : nullptr;
}

// The record counts only if all of its bytes lie inside the instance's object data; otherwise
// callers see null and treat the object as having no record. The instance itself must not be null.
const EngagementRecord* RecordOf(const Instance* instance) {
    const auto* at = static_cast<const EngagementRecord*>(instance->objectData);
    return OBJDATA_Contains(instance, at, sizeof(EngagementRecord)) ? at : nullptr;
}

// An instance without a definition block counts as animated; only the flag in the second flag word
// turns animation off.
bool Animated(const Instance* instance) {
    const ObjectDefinitionBlock* block = INSTANCE_GetDefinitionBlock(instance);
    return block == nullptr || !(block->flags2 & kObjectNoAnimation);
}

const PhysicsBodyRecord* DescriptorOf(const Instance* instance) {
    const EngagementRecord* record = RecordOf(instance);
    return record != nullptr ? OBJDATA_Ref(instance, record->descriptor) : nullptr;
}

// The whole list of propertyCount entries is resolved as one range, so callers may index up to
// that count once the result is known not to be null.
const EngagementProperties* PropertiesOf(const Instance* instance, const EngagementRecord& record) {
    return OBJDATA_Ref(instance, record.properties, record.propertyCount);
}

Body* BodyOf(const Instance* instance) { return static_cast<Body*>(instance->rigidBody); }

ObjStateMessage* PassOn(Instance* instance, ObjStateMessage* message) {
    return PHYSOBJ_PassToBurnAndReaction(instance, message);
}

void PostEvent(Instance* instance, uint32_t event) { PHYSOBJ_PostReactionEvent(instance, event); }

// The first argument is 0 for a player and -1 for anything else, including no instance at all; the
// cast sends -1 as 0xFFFFFFFF.
void RaiseGrabEvent(Instance* instance, Instance* other) {
    int32_t player = -1;
    if (other != nullptr && (other->flags & kInstanceFlagPlayer)) player = 0;
    const uint32_t args[2] = {static_cast<uint32_t>(player), static_cast<uint32_t>(kGrabWord)};
    INSTANCE_RaiseScriptEvent(instance, kScriptEventGrab, 2, args);
}

// Bits 0 to 2 of the flags enable the limits of axes 0 to 2, and bits 3 to 5 enable their motors.
// With flags 0x0A, bit 1 turns on the limit of axis 1 and bit 3 the motor of axis 0. A null joint
// or settings not marked present change nothing.
void ApplyGrabSettings(Joint* joint, const EngagementGrabSettings& s) {
    if (joint == nullptr || s.present == 0) return;
    for (int32_t axis = 0; axis < 3 && axis < Joint::kLimitAxes; ++axis) {
        joint->SetLimits(axis, s.limits[axis][0], s.limits[axis][1]);
        joint->EnableLimit(axis, (s.flags >> axis) & 1);
        joint->SetMotorVelocity(axis, s.motors[axis][0]);
        // A maximum force of zero or less means no bound, not a motor without strength.
        joint->SetMotorMaxForce(axis, s.motors[axis][1] > 0.0f ? s.motors[axis][1] : kJointUnlimitedForce);
        joint->EnableMotor(axis, (s.flags >> (axis + 3)) & 1);
    }
}

// Creates the joint if the record describes one and none is held yet. The script event and
// reaction event 0x20 go out in either case, so a second grab keeps the first joint but is still
// announced.
void Grab(Instance* instance, EngagementObject* data, Instance* grabber) {
    const EngagementRecord* record = RecordOf(instance);
    const EngagementGrabJoint* grab = record != nullptr ? OBJDATA_Ref(instance, record->grabJoint) : nullptr;
    if (grab != nullptr && data->grabJoint == nullptr) {
        JointDescription d = EngagementGrabJoint_Description(*grab);
        Joint* joint = nullptr;
        if (PHYSOBJ_CreateJointFromMarker(instance, grabber, &d, &joint)) {
            data->grabJoint = joint;
            // Settings that came from a save wait in grabSettings until a joint exists, and this
            // is where a later joint receives them.
            ApplyGrabSettings(joint, data->grabSettings);
        }
    }
    RaiseGrabEvent(instance, grabber);
    PostEvent(instance, 0x20);
}

// The grab joint goes, its destroy callback cleared first; nothing when there
// is none (a second release).
void DestroyGrabJoint(EngagementObject* data) {
    if (data->grabJoint == nullptr) return;
    data->grabJoint->SetDestroyCallback(nullptr);
    GetMultibodySystem().DestroyJoint(data->grabJoint);
    data->grabJoint = nullptr;
}

// Announces the release even when there was no joint to destroy, mirroring Grab, which also
// reports without one.
void Release(Instance* instance, EngagementObject* data, Instance* other) {
    DestroyGrabJoint(data);
    RaiseGrabEvent(instance, other);
    PostEvent(instance, 0x40);
}

// Message 297 and 298: an animation played once (row mode 1).
void PlayUseAnimation(Instance* instance, EngagementObject* data, const EngagementRecord* record, uint8_t anim) {
    // Objects without an animation processor stop here, before the flag and the follow-up bit are
    // touched.
    if (anim == kReactionNoAnim || !Animated(instance)) return;
    INSTANCE_PlayObjectAnimRow(instance, anim, 0.0f, 0.0f, 1);
    if (record == nullptr || record->afterUseAnim == kReactionNoAnim) {
        data->flags &= ~kObjStateAnimEnded;
    } else {
        // Asks ENGAGE_Process to start the record's afterUseAnim when this animation ends. The
        // ended flag is cleared as well, or a leftover from the previous animation would trigger
        // the follow-up at once.
        data->playAfterUse |= 1u;
        data->flags &= ~kObjStateAnimEnded;
    }
}

// Message 119: placed on another instance's segment or marker.
void Place(Instance* instance, const EngagementPlaceMessage* m) {
    // Finds a point on the other instance, optionally shifts it on that instance's screen, then
    // moves this object all or part of the way there. If the segment or marker cannot be found the
    // object stays where it is.
    if (m == nullptr || m->other == nullptr) return;
    qel::Matrix4 at;
    // Zero and above is a segment number; a negative value is a marker number with its sign
    // turned, so -7 means marker 7.
    if (m->segment >= 0) {
        if (!INSTANCE_GetBoneOrMarkerMatrix(at, m->other, m->segment)) return;
    } else if (!INSTANCE_GetMarkerMatrix(m->other, -m->segment, at, false)) {
        QEL_DPRINTF(g_dcInstance, "Object %s: placement marker %d not found\n", PHYSOBJ_ObjectName(instance), -m->segment);
        return;
    }
    qel::Vector3 point(at.m[3][0], at.m[3][1], at.m[3][2]);
    // The screen path needs the other instance's view, so it is taken only when that instance is a
    // player. There x and y are screen offsets and z is a reference depth.
    if (m->screen != 0 && (m->other->flags & kInstanceFlagPlayer)) {
        const ViewScreenPoint p = ProjectWorldPointToScreen(m->other, point);
        float sx = p.x + m->x, sy = p.y - m->y;
        // Scales the screen position by reference depth over real depth: with z 200 and a point
        // 400 deep, both coordinates are halved. A z of 0 turns the scaling off, and the depth
        // test avoids dividing by zero or mirroring a point behind the view.
        if (p.depth > 0.0f && m->z != 0) {
            sx *= m->z / p.depth;
            sy *= m->z / p.depth;
        }
        // Clamping before the way back to world space keeps the result within the 1024 by 768
        // screen area, measured from its centre.
        sx = std::clamp(sx, -kScreenHalfWidth, kScreenHalfWidth);
        sy = std::clamp(sy, -kScreenHalfHeight, kScreenHalfHeight);
        // Back through the view at the point's depth.
        const float scale = GetInstanceViewProjectionScale(m->other);
        // Undoes the projection with k as screen units per view unit: scale 500 at depth 250 gives
        // k 2, so a screen y of 100 becomes 50 in view space. Without a positive depth and scale
        // the point remains the unshifted marker position.
        if (p.depth > 0.0f && scale > 0.0f) {
            const float k = scale / p.depth;
            const qel::Vector3 local(sx / (k * GetAspectCorrection()), sy / k, p.depth);
            qel::Matrix4 inverse;
            qel::Matrix4Invert(inverse, GetInstanceViewMatrix(m->other));
            qel::Matrix4TransformPoint(point, inverse, local);
        }
    } else {
        // Away from the screen path z is a plain world height offset, and the message's x and y
        // are not used.
        point.z += m->z;
    }
    // A blend from 0 up to but not including 1 covers that share of the way: 0.25 moves a quarter
    // and 0 leaves the object in place. Any value outside that range, such as -1 or 1, puts it
    // right on the point.
    qel::Vector3 target = point;
    if (m->blend >= 0.0f && m->blend < 1.0f)
        target = instance->position + (point - instance->position) * m->blend;
    INSTANCE_SetPosition(instance, &target);
    // Unit ids below 1 are not passed on, so the instance then keeps the stream unit it had.
    if (gGT.currentUnitId >= 1) INSTANCE_SetStreamUnitID(instance, gGT.currentUnitId);
}

// Packs the object's state for query 23. Both blocks are scratch memory that the object does not
// own or remember, so the caller has to take the bytes out promptly. Null when either allocation
// fails.
InstanceScriptData* SaveRecord(Instance* instance, EngagementObject* data) {
    auto* saved = static_cast<EngagementSaveRecord*>(qel::ScratchRing_Alloc(sizeof(EngagementSaveRecord)));
    auto* out = static_cast<InstanceScriptData*>(qel::ScratchRing_Alloc(sizeof(InstanceScriptData)));
    if (saved == nullptr || out == nullptr) return nullptr;
    // Scratch memory holds old contents; clearing it gives padding and fields skipped below, such
    // as frame and playState without an animation section, a fixed value.
    std::memset(saved, 0, sizeof *saved);
    saved->flags = data->flags & ~kFamilyNotSaved;
    saved->anim = -1;
    if (const AnimSection* s = OBJANIM_FirstSection(instance)) {
        saved->anim = static_cast<int16_t>(s->animIndex);
        // The time is clamped before the cast because a float outside the 16-bit range has no
        // defined conversion. The fraction is lost: 12.7 is saved as 12.
        saved->frame = static_cast<int16_t>(std::clamp(s->currentTime, -32768.0f, 32767.0f));
        // 0 is hold, 2 restart and 1 a plain run, and hold wins when both section flags are set.
        // Restore maps the same three numbers back to play modes, so the two must change together.
        saved->playState = (s->playFlags & kAnimSectionHold) ? 0 : (s->playFlags & kAnimSectionRestart) ? 2 : 1;
    }
    // The chosen properties are a pointer, which means nothing after a reload, so their index in
    // the record's list is saved. It stays -1 when nothing is chosen or the choice, as message 492
    // allows, lies outside that list.
    saved->propertiesIndex = -1;
    if (const EngagementRecord* record = RecordOf(instance))
        saved->propertiesIndex =
            ENGAGE_PropertiesIndex(PropertiesOf(instance, *record), record->propertyCount, data->properties);
    PHYSOBJ_SaveBurnAndReaction(instance, reinterpret_cast<uint8_t*>(&saved->burn), saved->reaction);
    saved->grab = data->grabSettings;
    out->size = sizeof *saved;
    out->data = reinterpret_cast<const uint8_t*>(saved);
    return out;
}

// Counterpart of SaveRecord. A record that is absent or shorter than EngagementSaveRecord is
// refused before anything is changed; a longer one is accepted and its extra bytes are ignored.
void Restore(Instance* instance, EngagementObject* data, const InstanceScriptData* in) {
    if (in == nullptr || in->data == nullptr || in->size < static_cast<int32_t>(sizeof(EngagementSaveRecord))) {
        QEL_DPRINTF(g_dcInstance, "Object %s: engagement save record too short\n", PHYSOBJ_ObjectName(instance));
        return;
    }
    EngagementSaveRecord saved;
    // The source is a plain byte pointer with no promise of alignment, so it is copied into a
    // local before its fields are read.
    std::memcpy(&saved, in->data, sizeof saved);
    data->flags = saved.flags;
    // A negative animation number means there was no section when the object was saved, so
    // whatever plays now is left alone.
    if (Animated(instance) && saved.anim >= 0) {
        const int32_t mode = saved.playState == 0 ? kAnimPlayModeHold
                             : saved.playState == 2 ? kAnimPlayModeRestart
                                                    : kAnimPlayModeRun;
        INSTANCE_PlayObjectAnimRow(instance, saved.anim, 0.0f, static_cast<float>(saved.frame), mode);
    }
    PHYSOBJ_RestoreBurnAndReaction(instance, reinterpret_cast<const uint8_t*>(&saved.burn), saved.reaction);
    // After the reaction's part: entering its saved state posts that state's
    // engagement link (492), which must not replace the saved choice.
    data->properties = nullptr;
    if (const EngagementRecord* record = RecordOf(instance))
        data->properties = ENGAGE_PropertiesAt(PropertiesOf(instance, *record), record->propertyCount, saved.propertiesIndex);
    // The settings are stored even if there is no joint yet: applying them to a null joint does
    // nothing, and the next Grab that makes one uses them.
    if (saved.grab.present != 0) {
        data->grabSettings = saved.grab;
        ApplyGrabSettings(data->grabJoint, data->grabSettings);
    }
}

// The first marker of the object's models (models in order, markers in
// order) that `match` accepts; its world position written to the query's
// data block (four floats, w = 0). False without one or without a block.
template <typename Match>
bool MarkerToQueryBlock(Instance* instance, Match&& match) {
    // The output goes into the shared query block, so the caller has to read it before another
    // query reuses the block.
    auto* out = reinterpret_cast<float*>(INSTANCE_GetQueryData());
    const ObjectDefinition* def = INSTANCE_GetDefinition(instance);
    if (out == nullptr || def == nullptr || instance->modelState == nullptr) return false;
    for (int32_t m = 0; m < def->modelCount; ++m) {
        const InstanceModelState& model = instance->modelState[m];
        for (int32_t p = 0; p < model.primitiveCount; ++p) {
            const InstancePrimitive& e = model.primitives[p];
            if (e.type != kPrimitiveMarker || e.data == nullptr) continue;
            ObjectMarkerRecord marker;
            std::memcpy(&marker, e.data, sizeof marker);
            if (!match(marker)) continue;
            qel::Vector3 world(marker.offset[0], marker.offset[1], marker.offset[2]);
            // The marker offset is relative to its segment and needs that segment's matrix.
            // Without matrices, or with a segment at or past the bone count, the offset is written
            // as it stands.
            if (instance->boneMatrices != nullptr && e.segment < INSTANCE_GetBoneCount(instance))
                qel::Matrix4TransformPoint(world, instance->boneMatrices[e.segment], world);
            out[0] = world.x;
            out[1] = world.y;
            out[2] = world.z;
            out[3] = 0.0f;
            return true;
        }
    }
    return false;
}

// Without an intro this falls back to lastPosition, which Init sets to the birth position and
// which ENGAGE_Process moves on only while distance drives the animation of an attached object.
qel::Vector3 IntroPosition(const Instance* instance, const EngagementObject* data) {
    if (const auto* intro = static_cast<const LevelIntro*>(instance->intro))
        return qel::Vector3(intro->position[0], intro->position[1], intro->position[2]);
    return data->lastPosition;
}

}  // namespace

// Compares addresses, not ids, so two entries with the same id still get different indices.
// Returns -1 for a pointer that is not an element of the list.
int32_t ENGAGE_PropertiesIndex(const EngagementProperties* list, uint32_t count, const EngagementProperties* properties) {
    if (list == nullptr || properties == nullptr) return -1;
    for (uint32_t i = 0; i < count; ++i)
        if (&list[i] == properties) return static_cast<int32_t>(i);
    return -1;
}

// Inverse of ENGAGE_PropertiesIndex. In a list of 3, indices 0 to 2 give an entry, while -1 and 3
// give null, so a saved index that no longer fits ends as no choice.
const EngagementProperties* ENGAGE_PropertiesAt(const EngagementProperties* list, uint32_t count, int32_t index) {
    return list != nullptr && index >= 0 && static_cast<uint32_t>(index) < count ? &list[index] : nullptr;
}

// Looks up by id, accepting 1 to 9999; the first entry wins when an id occurs twice. A bad id, an
// empty list and a miss all end in the same debug message and null.
const EngagementProperties* ENGAGE_FindProperties(const Instance* instance, const EngagementProperties* list,
                                                  uint32_t count, int32_t id) {
    for (uint32_t i = 0; list != nullptr && id >= kPropertiesLowest && id <= kPropertiesHighest && i < count; ++i)
        if (list[i].id == id) return &list[i];
    QEL_DPRINTF(g_dcInstance,
                "UseEngagementProperties did not find the appropriate engagement properties for object %s. "
                "Engagement not changed.\n",
                PHYSOBJ_ObjectName(instance));
    return nullptr;
}

// Draws one part from each mask and passes true for it and false for the mask's other parts.
// Nothing happens when the list's first field is zero or more, or when the instance already has
// hidden parts, so an earlier choice is not redrawn.
void ENGAGE_RandomizeParts(Instance* instance, const EngagementPartVariants* list) {
    if (instance == nullptr || list == nullptr || list->first >= 0 || instance->hiddenParts != 0) return;
    const qel::Ref32<uint32_t>* masks = OBJDATA_Ref(instance, list->masks, list->count);
    for (uint32_t i = 0; masks != nullptr && i < list->count; ++i) {
        const uint32_t* mask = OBJDATA_Ref(instance, masks[i]);
        if (mask == nullptr || *mask == 0) continue;   // nothing to choose from: no draw
        const int32_t count = __builtin_popcount(*mask);
        const float u = static_cast<float>(((qel::NextRandomSineSeed() >> 16) & 0x7FFF) / 32767.0);
        // Rounds to the nearest index from 0 to count - 1, so the two ends get half the share of
        // the inner ones. With three parts, u below 0.25 gives 0, up to 0.75 gives 1 and above
        // that gives 2.
        const int32_t chosen = static_cast<int32_t>(static_cast<float>(count - 1) * u + 0.5f);
        int32_t n = 0;
        // Set bits are numbered from the highest down: in mask 0x16 the bits 4, 2 and 1 are
        // numbers 0, 1 and 2, so a draw of 1 picks bit 2.
        for (int32_t bit = 31; bit >= 0; --bit) {
            if (!(*mask & (1u << bit))) continue;
            INSTANCE_SetHiddenPartBit(instance, bit, n == chosen);
            ++n;
        }
    }
}

void ENGAGE_Init(Instance* instance, GameTracker*) {
    if (instance == nullptr) return;
    // Has to come before the familyData test below, which would otherwise return early for an
    // object that was set up and now needs its parts destroyed.
    if (TearingDown(instance)) {
        // The per-model "pending" words of the collision records.
        instance->collisionWords[0] = instance->collisionWords[1] = 0;
        if (EngagementObject* data = DataOf(instance)) {
            DestroyGrabJoint(data);
            NAVOBSTACLE_Destroy(&data->obstacle);
        }
        REACTION_Destroy(instance);
        return;
    }
    // A second call on a living object is ignored, so the data and its joint are not replaced.
    if (instance->familyData != nullptr) return;
    const EngagementRecord* record = RecordOf(instance);
    if (record == nullptr) return;
    void* block = qel::GetDefaultAllocator()->Alloc(sizeof(EngagementObject), qel::kMemTagMisc);
    if (block == nullptr) return;
    auto* data = ::new (block) EngagementObject{};
    const bool animated = Animated(instance);
    if (animated) {
        INSTANCE_InitAnimTracks(instance, 1);
        const int32_t segments = instance->model != nullptr ? instance->model->segmentCount : 1;
        // The range ends at the last segment, so 12 segments give 0 to 11; the lower bound of 0
        // covers a model without segments.
        INSTANCE_SetAnimTrackFrameRange(instance, 0, 0, std::max(segments - 1, 0));
        INSTANCE_PlayObjectAnim(instance, 0);
        if (instance->anim != nullptr && instance->anim->processorCount > 0)
            instance->anim->processors[0].ResetCurrentTrackCache();
        // The record's own animation replaces animation 0, which was started just above; the play
        // type is applied last so that it acts on whichever of the two is current.
        if (record->initialAnim != kReactionNoAnim) INSTANCE_PlayObjectAnim(instance, record->initialAnim);
        INSTANCE_ApplyAnimPlayType(instance, record->playType);
    }
    INSTANCE_EnsureExtraBlock(instance);
    // The data must be attached before ChangeState, because ENGAGE_StateMain finds it through the
    // instance.
    instance->familyData = data;
    instance->familyMarks |= kFamilyMarkState | kFamilyMarkOwned;
    data->flags = kObjStateFlagsAtBirth;
    ObjState::ChangeState(instance, &ENGAGE_StateMain, 0);
    data->lastPosition = instance->position;
    // -1 means no damage recorded yet; query 246 tests for it, so a fresh object does not report a
    // hit while the game clock is still below one second.
    data->damageShorts[0] = data->damageShorts[1] = -1;
    if (animated) INSTANCE_SetAnimTrackCallback(instance, 0, &PHYSOBJ_AnimEndCallback, 0);
    const PhysicsBodyRecord* descriptor = DescriptorOf(instance);
    const ObjectDefinitionBlock* definition = INSTANCE_GetDefinitionBlock(instance);
    // A body needs both a descriptor in the record and the definition's physics flag. Physics
    // already on the instance is destroyed first, so the new body takes its place.
    if (descriptor != nullptr && definition != nullptr && (definition->flags & kObjectPhysicsFlag)) {
        INSTANCE_DestroyPhysics(instance);
        INSTANCE_CreatePhysicsFromModel(instance, 0, descriptor, nullptr, 0.0f);
    }
    const BurnSettings* burn = OBJDATA_Ref(instance, record->burn);
    // Either the record's burn settings or the definition's flag is enough, so BURN_Configure may
    // be handed null settings.
    if (burn != nullptr || (definition != nullptr && (definition->flags & kPhysObjBurnFlag))) {
        PHYSOBJ_EnsureBurnRecord(instance);
        BURN_Configure(instance, burn);
        if (instance->burnRecord != nullptr)
            instance->burnRecord->position = OBJDATA_Ref(instance, record->burnPosition, 4);
    }
    if (const EngagementPartVariants* parts = OBJDATA_Ref(instance, record->partVariants))
        ENGAGE_RandomizeParts(instance, parts);
    // The reaction component exists only if the record names an initial state. State or transition
    // lists alone merely print a message, and code elsewhere must expect instance->reaction to be
    // null.
    if (const ReactionState* initial = OBJDATA_Ref(instance, record->initialState)) {
        REACTION_Create(instance);
        REACTION_SetInitialState(instance, initial);
    } else if (record->states.Offset() != 0 || record->transitions.Offset() != 0) {
        QEL_DPRINTF(g_dcInstance, "Object %s: reaction lists without an initial reaction state\n", PHYSOBJ_ObjectName(instance));
    }
    if (record->obstacle != 0) NAVOBSTACLE_Init(&data->obstacle, instance, false, -1);
}

// Updates the animation first, so an end reached in this call is handled further down in the same
// call.
void ENGAGE_Process(Instance* instance) {
    EngagementObject* data = DataOf(instance);
    const EngagementRecord* record = RecordOf(instance);
    if (data == nullptr || record == nullptr) return;
    const bool animated = Animated(instance);
    if (animated && !(data->flags & kFamilyFrozen)) INSTANCE_UpdateAnimation(instance);
    // The playback rate follows the squared distance moved since the last call: a step of (3, 4,
    // 0) with ratePerDistance 0.1 gives 25 * 0.1 = 2.5, and standing still gives 0. It applies
    // only while the object is attached to a parent.
    if (record->ratePerDistance > 0.0f && instance->attachment.parentInstance != nullptr) {
        const qel::Vector3 d = instance->position - data->lastPosition;
        if (instance->anim != nullptr && instance->anim->processorCount > 0)
            instance->anim->processors[0].SetPlaybackRate(record->ratePerDistance * (d.x * d.x + d.y * d.y + d.z * d.z));
        data->lastPosition = instance->position;
    }
    // One branch picks what follows: the reaction state's animation, then an object with a physics
    // descriptor, then a pending follow-up. Each of them clears the flag; if none applies, this
    // block leaves it set.
    if (data->flags & kObjStateAnimEnded) {
        INSTANCE_PostMessage(instance, 21, 0);
        if (record->playType == kPlayTypeKills) INSTANCE_Kill(instance);
        if (ReactionComponent* c = instance->reaction) {
            const ReactionState* s = c->current;
            // Only the low 16 bits hold the animation number. If the state's animation is already
            // current it is not started again.
            if (s != nullptr && s->anim != kReactionNoAnim &&
                static_cast<int32_t>(INSTANCE_GetCurrentAnim(instance, 0) & 0xFFFF) != s->anim) {
                if (s->flags & kReactionPlayOnce)
                    INSTANCE_PlayObjectAnimOnce(instance, s->anim);
                else
                    INSTANCE_PlayObjectAnim(instance, s->anim);
            }
            data->flags &= ~kObjStateAnimEnded;
        } else if (DescriptorOf(instance) != nullptr) {
            INSTANCE_PlayObjectAnimOnce(instance, record->afterUseAnim);
            data->flags &= ~kObjStateAnimEnded;
        } else if ((data->playAfterUse & 1u) && record->afterUseAnim != kReactionNoAnim) {
            // The bit is used up here, so the follow-up plays once for each use animation and its
            // own end does not start it again.
            data->playAfterUse &= ~1u;
            INSTANCE_PlayObjectAnimRow(instance, record->afterUseAnim, 0.0f, 0.0f, 2);
            data->flags &= ~kObjStateAnimEnded;
        }
    }
    // With a reaction component the held flag goes when a state marked consumed is current;
    // without one it goes by distance. A move of (30, 40, 0) is exactly 50 and still held, while
    // (30, 41, 0) clears it.
    if (instance->flags & kInstanceFlagHeld) {
        if (ReactionComponent* c = instance->reaction) {
            if (c->current != nullptr && (c->current->flags & kReactionConsumed)) instance->flags &= ~kInstanceFlagHeld;
        } else {
            const qel::Vector3 d = instance->position - IntroPosition(instance, data);
            if (d.x * d.x + d.y * d.y + d.z * d.z > kIntroReach * kIntroReach) instance->flags &= ~kInstanceFlagHeld;
        }
    }
    PHYSOBJ_UpdateJointWatches(instance);
    if (record->obstacle != 0) NAVOBSTACLE_Update(&data->obstacle, instance);
    STATEOBJ_Process(instance, &gGT);
}

// Returns 0 for a handled message and the message itself when there is no data. Enter, leave and
// the restore message 35 end here; the rest, even those with a null payload, also reach the burn
// and reaction parts through PassOn.
uintptr_t ENGAGE_StateMain(Instance* instance, ObjStateMessage* message) {
    EngagementObject* data = DataOf(instance);
    if (data == nullptr || message == nullptr) return reinterpret_cast<uintptr_t>(message);
    const EngagementRecord* record = RecordOf(instance);
    Body* body = BodyOf(instance);
    const uintptr_t payload = message->data;
    const bool animated = Animated(instance);
    switch (message->id) {
    case kObjStateMessageEnter:
    case kObjStateMessageLeave: return 0;
    case 11:
    case 16:
    case 17: OBJSTATE_HandleSharedMessages(instance, message); break;
    case 22:
    case 25:
        // These two are handled only for animated objects, though PassOn still receives them in
        // either case.
        if (animated) OBJSTATE_HandleSharedMessages(instance, message);
        break;
    case 35: Restore(instance, data, reinterpret_cast<const InstanceScriptData*>(payload)); return 0;
    case 43: PHYSOBJ_ApplyContactPush(instance, reinterpret_cast<const PhysObjContact*>(payload)); break;
    case 47:
        data->flags |= kFamilyFrozen;
        instance->flags |= kInstanceConsumed;
        break;
    case 49:
        data->flags &= ~kFamilyFrozen;
        instance->flags &= ~kInstanceConsumed;
        break;
    case 55: instance->flags |= kInstanceFlag55; break;
    case 56: instance->flags &= ~kInstanceFlag55; break;
    case 85: {
        // Payload word 1: hide (set) or show.
        const auto* words = reinterpret_cast<const int32_t*>(payload);
        if (words != nullptr) PHYSOBJ_SetHidden(instance, words[1] != 0);
        break;
    }
    case 108: {
        const auto* p = reinterpret_cast<const qel::Vector3*>(payload);
        if (p == nullptr) break;
        // Turns the object about z to face the point, with the other two angles set to zero. A
        // point straight along +y gives a quarter turn, pi/2.
        const qel::Vector3 r(0.0f, 0.0f, std::atan2(p->y - instance->position.y, p->x - instance->position.x));
        INSTANCE_SetRotation(instance, &r);
        break;
    }
    case 119: Place(instance, reinterpret_cast<const EngagementPlaceMessage*>(payload)); break;
    case 285: {
        const auto* damage = reinterpret_cast<const DamageMessageData*>(payload);
        if (damage == nullptr) break;
        // The time stamp lets query 246 tell a fresh hit from an old one; each new message
        // overwrites the previous hit.
        data->damageTime = gGT.gameTimeMs;
        data->damageType = damage->value;
        data->damageShorts[0] = damage->bytes[0];
        break;
    }
    case 297: {
        const uint32_t index = static_cast<uint32_t>(payload);
        // Only an index below the count, and never past the eight-entry list.
        if (record == nullptr || index >= record->anim297Count || index >= kEngageMessage297Anims) break;
        PlayUseAnimation(instance, data, record, record->anims297[index]);
        break;
    }
    case 298:
        if (record != nullptr) PlayUseAnimation(instance, data, record, record->anim298);
        break;
    case 332:
    case 333:
    // No action of their own, but listing them keeps them away from the flag handler in the
    // default case.
    case 334: break;
    // This and the next four messages each become one reaction event with its own bit, apart from
    // 0x20 and 0x40, which Grab and Release post.
    case 343: PostEvent(instance, 8); break;
    case 380: PostEvent(instance, 4); break;
    case 393: PostEvent(instance, 256); break;
    case 426: PostEvent(instance, 128); break;
    case 432: PostEvent(instance, 16); break;
    case 358: {
        const auto* grab = reinterpret_cast<const EngagementGrabMessage*>(payload);
        // A missing payload still counts as a grab, with no grabber, and the script event then
        // carries -1.
        Grab(instance, data, grab != nullptr ? grab->grabber : nullptr);
        break;
    }
    case 391: {
        const auto* grab = reinterpret_cast<const EngagementGrabMessage*>(payload);
        Release(instance, data, grab != nullptr ? grab->grabber : nullptr);
        break;
    }
    case 401: {
        const auto* v = reinterpret_cast<const qel::Vector3*>(payload);
        if (v != nullptr && body != nullptr) body->SetLinearVelocity(*v * kPerFrame);
        break;
    }
    case 406:
        if (body == nullptr) break;
        // The payload is a plain number here, not a pointer: nonzero wakes the body and zero puts
        // it to sleep.
        if (payload != 0)
            body->Wake();
        else
            body->Sleep();
        break;
    case 434: {
        const auto id = static_cast<int32_t>(static_cast<intptr_t>(payload));
        const EngagementProperties* list = record != nullptr ? PropertiesOf(instance, *record) : nullptr;
        // A failed lookup leaves the current properties in place instead of clearing them.
        if (const EngagementProperties* found =
                ENGAGE_FindProperties(instance, list, record != nullptr ? record->propertyCount : 0, id))
            data->properties = found;
        break;
    }
    // Unlike 434 this stores the pointer as given, with no lookup; null clears the choice. The
    // target has to outlive its use here, because nothing is copied.
    case 492: data->properties = reinterpret_cast<const EngagementProperties*>(payload); break;
    default: INSTANCE_HandleFlagMessages(instance, message); break;
    }
    PassOn(instance, message);
    return 0;
}

// Cases that return give their answer unchanged, which pointers need. Cases that break have the
// burn and reaction answers ORed in at the end, so a new case must choose between the two on
// purpose.
uintptr_t ENGAGE_Query(Instance* instance, int32_t query) {
    EngagementObject* data = DataOf(instance);
    const EngagementRecord* record = RecordOf(instance);
    if (data == nullptr || record == nullptr) return STATEOBJ_Query(instance, query);
    uintptr_t answer = 0;
    switch (query) {
    case 1: answer = 32; break;
    case 11:
        // With a reaction component the answer stays 0 here, and REACTION_Query supplies it at the
        // end.
        if (instance->reaction == nullptr) answer = STATEOBJ_Query(instance, 11);
        break;
    case 23: return reinterpret_cast<uintptr_t>(SaveRecord(instance, data));
    case 30: answer = (instance->flags & kInstanceConsumed) ? 0 : 100; break;
    case 49: answer = static_cast<uintptr_t>(static_cast<intptr_t>(data->answer49)); break;
    case 85: return reinterpret_cast<uintptr_t>(data->properties);
    case 95: answer = 1; break;
    // Listed although it gives 0, because the default case would ask STATEOBJ_Query instead; burn
    // and reaction can still add bits.
    case 98: answer = 0; break;
    case 217: answer = reinterpret_cast<uintptr_t>(DescriptorOf(instance)); break;
    case 221: {
        qel::Vector3 offset;
        if (const InstanceModelState* model = INSTANCE_GetModelRecord(instance))
            for (int32_t i = model->primitiveCount - 1; i >= 0; --i) {
                const InstancePrimitive& p = model->primitives[i];
                if (p.type != kPrimitiveSphere || p.data == nullptr) continue;
                ObjectBoneSphereRecord sphere;
                std::memcpy(&sphere, p.data, sizeof sphere);
                if ((sphere.flags >> 8) != kObjectBoneSphereNoBody) continue;
                qel::Vector3 world;
                INSTANCE_GetBoneOrMarkerPosition(world, instance, p.segment);
                offset = world - instance->position;
                break;
            }
        answer = reinterpret_cast<uintptr_t>(qel::ScratchRing_AllocVector3(offset.x, offset.y, offset.z));
        break;
    }
    case 224: {
        // The marker key is the block's word at +16.
        const auto* block = reinterpret_cast<const uint32_t*>(INSTANCE_GetQueryData());
        if (block == nullptr) return 0;
        // Word 4 lies just past the four floats that the answer writes, and it is copied out
        // beforehand, so writing the position does not disturb the key.
        const uint32_t key = block[4];
        return MarkerToQueryBlock(instance, [&](const ObjectMarkerRecord& m) { return m.id == key; }) ? 1 : 0;
    }
    case 225: return PHYSOBJ_AnyMarkerHasBit(instance, INSTANCE_GetQueryData()) ? 1 : 0;
    case 347: return MarkerToQueryBlock(instance, [](const ObjectMarkerRecord& m) { return (m.secondId & 1u) != 0; }) ? 1 : 0;
    case 232: return reinterpret_cast<uintptr_t>(OBJDATA_Ref(instance, record->states));
    case 233: return reinterpret_cast<uintptr_t>(OBJDATA_Ref(instance, record->transitions));
    case 246:
        // True for less than a second after a recorded hit: one at 5000 ms counts up to 5999 and
        // no longer at 6000.
        answer = data->damageShorts[0] != -1 && gGT.gameTimeMs - data->damageTime < 1000 ? 1 : 0;
        break;
    case 247: answer = static_cast<uintptr_t>(data->damageType); break;
    // Widened with its sign, so -1 comes back as all bits set and not as 65535.
    case 248: answer = static_cast<uintptr_t>(static_cast<intptr_t>(data->damageShorts[0])); break;
    case 249: answer = static_cast<uintptr_t>(static_cast<intptr_t>(data->damageShorts[1])); break;
    case 251: return BodyOf(instance) != nullptr && BodyOf(instance)->IsAsleep() ? 1 : 0;
    case 254: return reinterpret_cast<uintptr_t>(data->grabJoint);
    case 307: return data->grabJoint != nullptr ? 1 : 0;
    case 373: {
        const EngagementGrabJoint* grab = OBJDATA_Ref(instance, record->grabJoint);
        const ObjectModelJointMarkerTable* table = ObjectModel_GetJointMarkers(INSTANCE_GetModelData(instance));
        // The marker number comes from object data, so it is checked against the model's table
        // before being used as an index.
        if (grab == nullptr || table == nullptr || grab->marker >= table->count) return 0;
        return reinterpret_cast<uintptr_t>(&table->markers.Get()[grab->marker]);
    }
    case 374: return static_cast<uintptr_t>(static_cast<intptr_t>(record->answer374));
    default: answer = STATEOBJ_Query(instance, query); break;
    }
    // ORing can only add bits to an answer and never clears one, so a part that has nothing to say
    // must return 0.
    if (instance->burnRecord != nullptr) answer |= BURN_Query(instance, query);
    if (instance->reaction != nullptr) answer |= REACTION_Query(instance->reaction, instance, query);
    return answer;
}

// The enabled bit is added whatever the data says. The copies take their sizes from the
// description's arrays, so the arrays in the grab data must be at least that large.
JointDescription EngagementGrabJoint_Description(const EngagementGrabJoint& grab) {
    JointDescription d;
    d.marker = grab.marker;
    d.flags = grab.flags | kJointDescEnabled;
    std::memcpy(d.limits, grab.limits, sizeof d.limits);
    std::memcpy(d.motors, grab.motors, sizeof d.motors);
    return d;
}
