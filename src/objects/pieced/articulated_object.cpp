/*
 * Runs an object built from several rigid pieces tied by physics joints. ARTIC_Init makes the
 * family data, the pieces and then the joints. Each tick ARTIC_Process and ARTIC_LateProcess
 * advance its animation, obstacle and pieces, while ARTIC_StateMain turns messages into pushes,
 * damage, joint breaks and motor or limit changes. The joint slots in ArticulatedObject are the
 * shared state: slot i belongs to joint record i of the object's first model, and an empty slot
 * means that joint does not exist. Joints need the piece bodies and gears need other joints, so
 * building and loading run in that order.
 */
#include "objects/pieced/articulated_object.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

#include "anim/anim_component.h"
#include "core/containers/scratch.h"
#include "core/debug/debug_channels.h"
#include "core/math/matrix.h"
#include "core/math/quat.h"
#include "core/memory/allocator.h"
#include "core/tracker/game_tracker.h"
#include "data/objects/object_definition.h"
#include "game/combat/damage.h"
#include "instance/record/body_transform.h"
#include "instance/record/instance.h"
#include "instance/messages/instance_attach.h"
#include "instance/birth/instance_birth.h"
#include "instance/record/instance_matrices.h"
#include "instance/messages/instance_message.h"
#include "instance/values/instance_natives.h"
#include "instance/record/instance_pool.h"
#include "instance/messages/instance_query.h"
#include "objects/pieced/articulated_queries.h"
#include "objects/family/object_anim.h"
#include "objects/family/object_data_ref.h"
#include "objects/family/object_family.h"
#include "objects/family/object_joints.h"
#include "objects/family/object_state.h"
#include "objects/pieced/piece_set.h"
#include "objects/family/shared_routines.h"
#include "objects/family/state_object.h"
#include "physics/body.h"
#include "physics/breakable_joints.h"
#include "physics/joint.h"
#include "physics/multibody_system.h"
#include "render/layer/fx_instance.h"

using qel::Vector3;

namespace {

// Turns a rate per second into a rate per step of 1/30 s: 60 units per second become 2 units per
// step.
constexpr float kPerFrame = 1.0f / 30.0f;
constexpr uint32_t kObjectSecondWordPieced = 0x40000000u;
constexpr uint32_t kObjectPhysicsFlag = 0x20;
constexpr uint32_t kInstanceFrozen = 0x80000000u;
constexpr uint32_t kInstanceFlag55 = 0x2000000;
constexpr uint32_t kInstanceInheritedByPieces = 0x8000000;
constexpr uint8_t kNoAnim = 255;
constexpr int32_t kDefaultIterations = 5;
constexpr float kDefaultStrength = 1.0f;
constexpr int32_t kContactKindScaled = 7;
// Bytes of the primitive records that scale a push of kind 7.
constexpr int32_t kContactFactorSphere = 25;
constexpr int32_t kContactFactorBox = 59;
constexpr int32_t kContactFactorCapsule = 47;

bool TearingDown(const Instance* instance) { return (instance->flags & kInstanceFlagTearingDown) != 0; }

// The records come from model 0 whatever model the instance shows now. The count is zeroed first,
// so each early return leaves callers with an empty loop, and it is capped at kArticMaxJoints, so
// a loop up to it may index data->joints directly.
const ObjectJointMarker* JointRecords(const Instance* instance, int32_t* count) {
    *count = 0;
    const ObjectDefinition* def = INSTANCE_GetDefinition(instance);
    if (def == nullptr || def->modelCount <= 0 || def->models.IsNull()) return nullptr;
    const qel::Ref32<ObjectModelHeader> model = def->models.Get()[0];
    const ObjectModelJointMarkerTable* table = model.IsNull() ? nullptr : ObjectModel_GetJointMarkers(model.Get());
    if (table == nullptr || table->count == 0) return nullptr;
    // The whole table is asked for, not just the capped part; when that gives null the object
    // counts as having no joints.
    const ObjectJointMarker* records = OBJDATA_Ref(instance, table->markers, table->count);
    if (records == nullptr) return nullptr;
    *count = static_cast<int32_t>(std::min<uint32_t>(table->count, kArticMaxJoints));
    return records;
}

// Records generated by ARTIC_Init win over the object's own list. The result only borrows the
// memory, so a view of generated records must not be kept past FreeGenerated.
PieceRecords RecordsOf(const Instance* instance, const ArticulatedObject* data) {
    const ArticulatedObjectRecord* record = ARTIC_Record(instance);
    if (data != nullptr && data->generated != nullptr) return PieceRecords{data->generated, data->generatedCount};
    return record != nullptr ? PIECES_Records(instance, record->pieces, record->pieceCount) : PieceRecords{};
}

// Null has several causes: -1 is the world end of a joint, but a removed piece or one without a
// body gives null as well, and joint creation cannot tell these apart.
Body* PieceBody(const ArticulatedObject* data, int32_t piece) {
    if (piece == -1) return nullptr;
    const Instance* i = data->pieceSet.Piece(piece);
    return i != nullptr ? static_cast<Body*>(i->rigidBody) : nullptr;
}

// Which marker kind a joint type makes (types 0-9); -1 for the others.
int32_t KindOfType(uint32_t type) { return type <= 9 ? static_cast<int32_t>(type) : -1; }

// How an axis of a physics joint reads its data: angular (limits in degrees,
// motor velocities in degrees per second), linear (units, units per second),
// or not at all for the joint types without such axes.
enum class AxisUnit { kNone, kLinear, kAngular };
// The unit depends on both type and axis: a cylindrical joint slides on axis 0 and turns on axes 1
// and 2, while a planar one slides on 0 and 1 and turns on 2.
AxisUnit UnitOfAxis(uint8_t type, int32_t axis) {
    switch (type) {
    case kJointRevolute:
    case kJointUniversal: return AxisUnit::kAngular;
    case kJointCylindrical:
    case kJointThreeAxis: return axis == 0 ? AxisUnit::kLinear : AxisUnit::kAngular;
    case kJointPrismatic:
    case kJointBallAxes:
    case kJointLinearMotor: return AxisUnit::kLinear;
    case kJointPlanar: return axis < 2 ? AxisUnit::kLinear : AxisUnit::kAngular;
    default: return AxisUnit::kNone;
    }
}
// Degrees to radians: a limit of 90 becomes about 1.571.
constexpr float kAngularLimitFactor = kJointPi / 180.0f;
// Degrees per second to radians per step, that is pi/180 divided by 30: 90 degrees per second
// become about 0.0524 radians per step.
constexpr float kAngularMotorFactor = kJointPi / 5400.0f;
float LimitFactor(AxisUnit unit) { return unit == AxisUnit::kAngular ? kAngularLimitFactor : 1.0f; }
// Axes without a unit take the linear factor here; the message handlers skip such axes before they
// ask for it.
float MotorFactor(AxisUnit unit) { return unit == AxisUnit::kAngular ? kAngularMotorFactor : kPerFrame; }

// Ends the motion and its effects but leaves kObjStateAnimEnded as it is; PlayMotion is what
// clears that flag.
void StopMotion(Instance* instance, ArticulatedObject* data) {
    data->animPlaying = 0;
    FX_KillInstanceEffects(instance, 0);
    if (instance->anim != nullptr)
        for (int32_t i = 0; i < instance->anim->processorCount; ++i) instance->anim->processors[i].ResetCurrentTrackCache();
}

void PlayMotion(Instance* instance, ArticulatedObject* data, uint8_t anim) {
    if (anim == kNoAnim || instance->anim == nullptr) return;
    INSTANCE_PlayObjectAnim(instance, anim);
    // A leftover end flag would make the next ARTIC_Process stop the new animation right after its
    // first update.
    data->flags &= ~kObjStateAnimEnded;
    data->animPlaying = 1;
}

// Counts only joints whose slot is still filled, so BreakJoint has to empty the broken joint's
// slot before it asks whether a piece is still held.
bool HeldByJoint(const Instance* instance, const ArticulatedObject* data, int32_t piece) {
    int32_t count = 0;
    const ObjectJointMarker* records = JointRecords(instance, &count);
    for (int32_t j = 0; j < count; ++j)
        if (data->joints[j] != nullptr && (records[j].firstPiece == piece || records[j].secondPiece == piece)) return true;
    return false;
}

// Removes one joint, then deals with what hung on it: the running motion may stop, and a piece
// that no other joint holds becomes loose. An empty slot is accepted too; the mask and the ends
// are then still brought up to date.
void BreakJoint(Instance* instance, ArticulatedObject* data, int32_t j) {
    const ArticulatedObjectRecord* record = ARTIC_Record(instance);
    if (j < 0 || j >= kArticMaxJoints || record == nullptr) return;
    if (Joint* joint = data->joints[j]) {
        BreakableJoints_Unregister(joint);
        // The world's destroy runs ARTIC_JointDestroyed while the slot still
        // holds the joint: it empties the slot and tells the script (event 47).
        if (MultibodySystemImpl* world = PeekMultibodySystem(); world != nullptr && world->IsLiveJoint(joint))
            world->DestroyJoint(joint);
        // Needed for the case where the destroy callback did not run, because the world is gone or
        // no longer knows the joint.
        data->joints[j] = nullptr;
    }
    data->brokenMask |= 1u << j;
    int32_t count = 0;
    const ObjectJointMarker* records = JointRecords(instance, &count);
    if (data->animPlaying & 1) {
        // Stays true when the model has no joint records, so the last-joint rule then counts as
        // met.
        bool allBroken = true;
        for (int32_t k = 0; k < count; ++k) allBroken = allBroken && data->joints[k] == nullptr;
        // One flag stops the motion at the first break, the other only once every joint of the
        // model is gone. The stop animation is started after StopMotion, which would otherwise
        // clear its playing mark.
        if ((record->flags & kArticBrokenJointStops) || ((record->flags & kArticLastJointStops) && allBroken)) {
            StopMotion(instance, data);
            PlayMotion(instance, data, record->stopAnim);
        }
    }
    // A slot index past the model's records has no ends to release.
    if (j >= count) return;
    const PieceRecords pieces = RecordsOf(instance, data);
    const int32_t ends[2] = {records[j].firstPiece, records[j].secondPiece};
    for (const int32_t p : ends) {
        // Skips the world end (-1), the value 255, ends outside the piece set and pieces still
        // held elsewhere. If joints 1 and 3 both hold piece 2, breaking 1 leaves it held and
        // breaking 3 makes it loose.
        if (p < 0 || p >= data->pieceSet.Slots() || p == 255 || HeldByJoint(instance, data, p)) continue;
        PieceState& state = data->pieceSet.states[p];
        const PieceRecord* r = pieces.At(p);
        state.mode = kPieceLoose;
        // The delay counts steps of 33.333 ms: a fadeDelay of 90 sets the stamp 2999 ms after the
        // current game time. A piece without a delay gets 0.
        state.stamp = r != nullptr && r->fadeDelay != 0
                          ? gGT.gameTimeMs + static_cast<uint32_t>(static_cast<float>(r->fadeDelay) * 33.333f)
                          : 0;
        // Since 0 stands for a piece without a delay, a sum that wraps round to exactly 0 is moved
        // on by one millisecond.
        if (r != nullptr && r->fadeDelay != 0 && state.stamp == 0) state.stamp = 1;
    }
}

// Payload of messages 395 to 400. What a and b mean depends on the message: on or off for 395 to
// 397, the low and high limit for 398, a force for 399 and a velocity for 400, where b is not
// read.
struct JointAxisMessage {
    int32_t joint;
    int32_t axis;
    int32_t a;
    int32_t b;
};

// The joint and axis a payload names; null outside 0..31, 0..2 or for an empty slot.
Joint* AxisTarget(Instance* instance, const JointAxisMessage* m) {
    if (m == nullptr || m->axis < 0 || m->axis >= Joint::kLimitAxes) return nullptr;
    return ARTIC_Joint(instance, m->joint);
}

// Leaves null and zero behind, so a second call frees nothing and RecordsOf falls back to the
// object's own list.
void FreeGenerated(ArticulatedObject* data) {
    if (data->generated != nullptr) qel::GetDefaultAllocator()->Free(data->generated);
    data->generated = nullptr;
    data->generatedCount = 0;
}

// The silent way to drop all joints, for teardown and loading. The slot is emptied and the
// callback removed before the destroy, so no script event 47 is raised, unlike in BreakJoint. The
// joint is touched only after the world has confirmed that it is live.
void DestroyJoints(ArticulatedObject* data) {
    MultibodySystemImpl* world = PeekMultibodySystem();
    for (Joint*& joint : data->joints) {
        if (joint == nullptr) continue;
        Joint* j = joint;
        joint = nullptr;
        if (world != nullptr && world->IsLiveJoint(j)) {
            j->SetDestroyCallback(nullptr);
            world->DestroyJoint(j);
        }
    }
}

// The smallest push factor of the piece's primitives: a byte of each
// sphere, box and capsule record in hundredths; other kinds keep the factor
// found so far (1 without any).
float PushFactor(const Instance* piece) {
    const ObjectDefinition* def = INSTANCE_GetDefinition(piece);
    if (def == nullptr || piece->modelState == nullptr || piece->modelIndex >= def->modelCount) return 1.0f;
    const InstanceModelState& list = piece->modelState[piece->modelIndex];
    float factor = 1.0f;
    bool any = false;
    for (int32_t p = 0; p < list.primitiveCount; ++p) {
        const InstancePrimitive& e = list.primitives[p];
        if (e.data == nullptr) continue;
        // A kind without a factor byte keeps -1 and is skipped before it can count as a found
        // factor.
        int32_t at = -1;
        if (e.type == kPrimitiveSphere) at = kContactFactorSphere;
        else if (e.type == kPrimitiveBox) at = kContactFactorBox;
        else if (e.type == kPrimitiveCapsule) at = kContactFactorCapsule;
        if (at < 0) continue;
        const float f = static_cast<float>(e.data[at]) * 0.01f;
        // The first factor replaces the starting 1 instead of being compared with it, so a lone
        // byte of 150 gives 1.5. With a sphere at 50 and a box at 20 the result goes from 0.5 to
        // 0.2.
        factor = any ? std::min(factor, f) : f;
        any = true;
    }
    return factor;
}

// A push of a piece with a body: contacts of kind 7 scaled by its push
// factor (none at 0).
void Push(Instance* piece, const PhysObjContact& contact) {
    // Removed pieces and pieces without a body are passed over here, so the handler of message 43
    // can hand in every slot unchecked.
    if (piece == nullptr || piece->rigidBody == nullptr) return;
    if (contact.kind != kContactKindScaled) {
        PHYSOBJ_ApplyContactPush(piece, &contact);
        return;
    }
    const float f = PushFactor(piece);
    if (f == 0.0f) return;
    // Works on a copy because the same contact goes on to the next piece, which has a factor of
    // its own.
    PhysObjContact scaled = contact;
    scaled.impulse = contact.impulse * f;
    scaled.force = contact.force * f;
    scaled.torque = contact.torque * f;
    PHYSOBJ_ApplyContactPush(piece, &scaled);
}

}  // namespace

// The family is checked before the cast, since user data of another family has a different layout.
// The cast itself relies on the ObjState lying at the very start of ArticulatedObject.
ArticulatedObject* ARTIC_Data(const Instance* instance) {
    if (instance == nullptr || !INSTANCE_HasFamily(instance, kFamilyArticulated)) return nullptr;
    return static_cast<ArticulatedObject*>(static_cast<void*>(OBJSTATE_Get(instance)));
}

// The object data is read as this record only when the full record fits inside it; otherwise the
// result is null, which callers have to handle.
const ArticulatedObjectRecord* ARTIC_Record(const Instance* instance) {
    if (instance == nullptr) return nullptr;
    const auto* at = static_cast<const ArticulatedObjectRecord*>(instance->objectData);
    return OBJDATA_Contains(instance, at, sizeof(ArticulatedObjectRecord)) ? at : nullptr;
}

// Settings are found by the joint number they carry, not by their place in the list. The first
// entry for the joint that is not marked ignored wins, so an ignored one can be followed by
// another for the same joint.
const JointSettings* ARTIC_Settings(const Instance* instance, int32_t index) {
    const ArticulatedObjectRecord* record = ARTIC_Record(instance);
    if (record == nullptr || record->settingsCount <= 0) return nullptr;
    const JointSettings* list = OBJDATA_Ref(instance, record->settings, static_cast<uint32_t>(record->settingsCount));
    if (list == nullptr) return nullptr;
    for (int32_t i = 0; i < record->settingsCount; ++i)
        if (list[i].joint == index && !(list[i].flags & kJointSettingIgnored)) return &list[i];
    return nullptr;
}

// Null for an instance of another family, an index out of range or an empty slot, so a caller
// needs just one test.
Joint* ARTIC_Joint(const Instance* instance, int32_t index) {
    const ArticulatedObject* data = ARTIC_Data(instance);
    if (data == nullptr || index < 0 || index >= kArticMaxJoints) return nullptr;
    return data->joints[index];
}

int32_t ARTIC_ModelJointCount(const Instance* instance) {
    int32_t count = 0;
    JointRecords(instance, &count);
    return count;
}

// Gives other code the axis unit as plain constants, because the AxisUnit enum is private to this
// file.
int32_t ARTIC_AxisUnit(uint8_t type, int32_t axis) {
    switch (UnitOfAxis(type, axis)) {
    case AxisUnit::kLinear: return kArticAxisLinear;
    case AxisUnit::kAngular: return kArticAxisAngular;
    default: return kArticAxisNone;
    }
}

float ARTIC_JointAngle(const Instance* instance, int32_t index) {
    return Joint::GetAxisPosition(ARTIC_Joint(instance, index), 1);
}

// Makes the joint of one record and fills its slot as the last step, so a failed call leaves the
// slot as it was. It does not look at what the slot already holds, so callers must have emptied
// it, as ARTIC_ReadSave does. Null settings are allowed: the joint then gets the default tuning,
// no limits or motors from here, and stays disabled.
Joint* ARTIC_CreateJoint(Instance* instance, const JointSettings* settings, int32_t index, const ObjectJointMarker& record,
                         ArticulatedObject* data) {
    if (instance == nullptr || data == nullptr || index < 0 || index >= kArticMaxJoints) return nullptr;
    const int32_t pieces = data->pieceSet.Slots();
    // -1 names the world and is allowed. With 4 pieces, -1 and 0 to 3 pass while 4 is refused.
    const auto bad = [pieces](int32_t p) { return p != -1 && (p < 0 || p >= pieces); };
    if (bad(record.firstPiece) || bad(record.secondPiece)) {
        QEL_DPRINTF(g_dcInstance, "Object %s: joint %d names piece %d/%d outside its %d pieces\n",
                    PHYSOBJ_ObjectName(instance), index, record.firstPiece, record.secondPiece, pieces);
        return nullptr;
    }
    Joint* joint = nullptr;
    // A path joint drives only the record's second piece and takes no marker frame. It needs that
    // piece's body and a player with at least a position or a rotation track.
    if (record.kind == static_cast<uint32_t>(kArticJointPath)) {
        const PathPlayer player = ARTIC_PathPlayer(instance);
        Body* body = PieceBody(data, record.secondPiece);
        if ((!player.HasPosition() && !player.HasRotation()) || body == nullptr) {
            QEL_DPRINTF(g_dcInstance, "Object %s: joint %d follows a path, but the object has no path player\n",
                        PHYSOBJ_ObjectName(instance), index);
            return nullptr;
        }
        // The joint is made in the world that holds the body; the shared world serves only when
        // the body names none.
        MultibodySystemImpl* world = body->world != nullptr ? body->world : &GetMultibodySystem();
        joint = world->CreateJoint();
        if (joint == nullptr) return nullptr;
        ARTIC_CreatePathJoint(joint, instance, body, index);
        joint->rows = joint->baseRows;
    } else {
        const int32_t kind = KindOfType(record.kind);
        if (kind < 0) return nullptr;
        // The world frame: the record's own frame carried by the object's placement.
        qel::Matrix4 frame;
        // Uses the birth position rather than the current one, because ARTIC_LateProcess keeps
        // moving the instance to its first piece, while the marker positions stay relative to
        // where the object was placed.
        PHYSOBJ_MarkerWorldFrame(frame, record.rotation, record.position, instance->rotation, data->birthPosition);
        joint = PHYSOBJ_CreateJointAtFrame(kind, PieceBody(data, record.firstPiece), PieceBody(data, record.secondPiece),
                                           frame);
    }
    if (joint == nullptr) return nullptr;
    // The joint keeps a pointer to this entry and hands it to ARTIC_JointDestroyed. It therefore
    // lives in the family data, which must outlast the joint, and not on the stack.
    data->jointUsers[index] = ArticJointUser{instance, index};
    joint->SetUserData(&data->jointUsers[index]);
    joint->SetDestroyCallback(&ARTIC_JointDestroyed);
    // The two axis parameters tune every axis: the first the three linear
    // rows' slots, the second the three angular ones.
    const float p1 = settings != nullptr ? settings->axisParam1 : 0.0f;
    const float p2 = settings != nullptr ? settings->axisParam2 : 0.0f;
    const float tuning[6] = {p1, p1, p1, p2, p2, p2};
    joint->SetRowSoftness(tuning);
    // A zero counts as not set: iterations of 0 become 5, and in the same way a strength of 0
    // becomes 1.0 below.
    joint->SetSolverIterations(settings != nullptr && settings->iterations != 0 ? settings->iterations : kDefaultIterations);
    // The strength scales what the joint carries over from the last step
    // (kept within 0..1 by the joint).
    joint->SetWarmStartFactor(settings != nullptr && settings->strength != 0.0f ? settings->strength : kDefaultStrength);
    // Bit 6 of the settings enables the joint; without a record it is off.
    joint->SetEnabled(settings != nullptr && (settings->flags & kJointSettingEnabled) != 0);
    if (settings != nullptr) {
        joint->SetLimitMotorCoupling((settings->flags & kJointSettingCoupling) != 0);
        for (int32_t axis = 0; axis < Joint::kLimitAxes; ++axis) {
            // The unit is looked up for each axis, as one joint can mix them. On a revolute joint,
            // limits of -45 and 45 become about -0.785 and 0.785.
            const AxisUnit unit = UnitOfAxis(joint->GetType(), axis);
            const float lf = LimitFactor(unit);
            joint->SetLimits(axis, settings->limits[axis][0] * lf, settings->limits[axis][1] * lf);
            // The limit flags of the three axes are neighbouring bits, so the shift picks the one
            // for this axis; the motor flags below work the same way.
            joint->EnableLimit(axis, (settings->flags & (kJointSettingLimit0 << axis)) != 0);
            joint->SetMotorVelocity(axis, settings->motors[axis][0] * MotorFactor(unit));
            const float force = settings->motors[axis][1];
            // A force of zero or less in the settings means a motor without a force cap.
            joint->SetMotorMaxForce(axis, force > 0.0f ? force : FLT_MAX);
            joint->EnableMotor(axis, (settings->flags & (kJointSettingMotor0 << axis)) != 0);
        }
        // Limit events are switched on only for a joint that the breakable register has accepted.
        if (settings->breakOwner != 0 && BreakableJoints_Register(joint, instance, settings->breakGroup))
            joint->SetLimitEvents(true);
    }
    data->joints[index] = joint;
    return joint;
}

// Links two joints that already exist so that one drives the other by a ratio. Both are looked up
// by slot, so they must have been created before; a missing one leaves the gear out.
Joint* ARTIC_CreateGear(int32_t index, Instance* instance, ArticulatedObject* data) {
    if (instance == nullptr || data == nullptr || index < 0 || index >= kArticMaxJoints) return nullptr;
    const JointSettings* settings = ARTIC_Settings(instance, index);
    Joint* a = settings != nullptr && settings->gearJoints[0] < kArticMaxJoints ? data->joints[settings->gearJoints[0]] : nullptr;
    Joint* b = settings != nullptr && settings->gearJoints[1] < kArticMaxJoints ? data->joints[settings->gearJoints[1]] : nullptr;
    if (a == nullptr || b == nullptr) {
        QEL_DPRINTF(g_dcInstance, "Object %s: gear %d has no settings or joints to link\n", PHYSOBJ_ObjectName(instance), index);
        return nullptr;
    }
    const auto linkable = [](const Joint* j) { return j->GetType() == kJointRevolute || j->GetType() == kJointPrismatic; };
    // Another joint type is only reported here; the link is still made.
    if (!linkable(a) || !linkable(b))
        QEL_DPRINTF(g_dcInstance, "Object %s: gear %d links a joint that is neither revolute nor prismatic\n",
                    PHYSOBJ_ObjectName(instance), index);
    float ratio = settings->gearRatio;
    // When exactly one of the two joints turns, the ratio is given per degree and has to be
    // converted to radians: a ratio of 2 becomes about 0.0349. Between two turning or two sliding
    // joints it is used as it stands.
    if ((a->GetType() == kJointRevolute) != (b->GetType() == kJointRevolute)) ratio *= kAngularLimitFactor;
    Joint* link = GetMultibodySystem().CreateJoint();
    if (link == nullptr) return nullptr;
    link->InitLink(a, b, ratio);
    link->SetEnabled((settings->flags & kJointSettingEnabled) != 0);
    data->jointUsers[index] = ArticJointUser{instance, index};
    link->SetUserData(&data->jointUsers[index]);
    link->SetDestroyCallback(&ARTIC_JointDestroyed);
    data->joints[index] = link;
    return link;
}

// Called by the world while it destroys a joint. It acts only if the slot still holds that very
// joint, so a slot that was emptied earlier or filled again raises no event. The script receives
// the joint index as its one argument.
void ARTIC_JointDestroyed(void* userData, Joint* joint) {
    auto* user = static_cast<ArticJointUser*>(userData);
    if (user == nullptr || user->instance == nullptr || user->joint < 0 || user->joint >= kArticMaxJoints) return;
    ArticulatedObject* data = ARTIC_Data(user->instance);
    if (data == nullptr || data->joints[user->joint] != joint) return;
    data->joints[user->joint] = nullptr;
    const uint32_t args[1] = {static_cast<uint32_t>(user->joint)};
    INSTANCE_RaiseScriptEvent(user->instance, kArticScriptEventJointBroken, 1, args);
}

// Finds the slot of the joint and posts message 53 with its index instead of breaking it here: a
// joint in slot 3 sends payload 3, and ARTIC_StateMain passes that to BreakJoint. False means that
// the owner does not hold this joint.
bool ARTIC_BreakRegisteredJoint(Instance* owner, Joint* joint) {
    const ArticulatedObject* data = ARTIC_Data(owner);
    if (data == nullptr || joint == nullptr) return false;
    for (int32_t j = 0; j < kArticMaxJoints; ++j)
        if (data->joints[j] == joint) {
            INSTANCE_PostMessage(owner, 53, static_cast<uintptr_t>(j));
            return true;
        }
    return false;
}

// Gears wait for a second pass because their records may come first: a gear at index 0 that links
// joints 1 and 2 would find both slots empty in a single pass.
void ARTIC_CreateJoints(Instance* instance) {
    ArticulatedObject* data = ARTIC_Data(instance);
    if (data == nullptr) return;
    int32_t count = 0;
    const ObjectJointMarker* records = JointRecords(instance, &count);
    for (int32_t i = 0; i < count; ++i)
        if (records[i].kind != static_cast<uint32_t>(kArticJointGear))
            ARTIC_CreateJoint(instance, ARTIC_Settings(instance, i), i, records[i], data);
    for (int32_t i = 0; i < count; ++i)
        if (records[i].kind == static_cast<uint32_t>(kArticJointGear)) ARTIC_CreateGear(i, instance, data);
}

// Serves both ends of the object's life: with the tearing-down flag set the same call takes the
// object apart.
void ARTIC_Init(Instance* instance, GameTracker*) {
    if (instance == nullptr) return;
    if (TearingDown(instance)) {
        ARTIC_TearDown(instance);
        return;
    }
    // Existing user data means the object is already set up; going on would replace the block and
    // lose its pieces and joints.
    if (instance->familyData != nullptr) return;
    void* block = qel::GetDefaultAllocator()->Alloc(sizeof(ArticulatedObject), qel::kMemTagMisc);
    if (block == nullptr) return;
    auto* data = ::new (block) ArticulatedObject{};
    INSTANCE_EnsureExtraBlock(instance);
    instance->familyData = data;
    instance->familyMarks |= kFamilyMarkState | kFamilyMarkOwned;
    data->flags = kObjStateFlagsAtBirth;
    ObjState::ChangeState(instance, &ARTIC_StateMain, 0);
    // Every joint counts as broken until the joints are made, and an object that never gets its
    // pieces keeps this value.
    data->brokenMask = 0xFFFFFFFFu;
    // The fixed reference for joint frames and saved placements. Message 33 shifts it when the
    // object is to be moved.
    data->birthPosition = instance->position;
    const ArticulatedObjectRecord* record = ARTIC_Record(instance);
    // Without a readable record the object keeps its state and answers messages, but it has no
    // pieces or joints.
    if (record == nullptr) return;
    const ObjectDefinition* def = INSTANCE_GetDefinition(instance);
    // A record that lists no pieces gets one per model, up to kPieceSetMaxPieces: an object with 6
    // models gets pieces showing models 0 to 5, all with the record's descriptor. If the
    // allocation fails, RecordsOf falls back to the empty list.
    if (record->pieceCount == 0 && def != nullptr && def->modelCount > 0) {
        const int32_t n = std::min<int32_t>(def->modelCount, kPieceSetMaxPieces);
        data->generated = static_cast<PieceRecord*>(qel::GetDefaultAllocator()->Alloc(sizeof(PieceRecord) * n, qel::kMemTagMisc));
        if (data->generated != nullptr) {
            for (int32_t i = 0; i < n; ++i) {
                ::new (&data->generated[i]) PieceRecord{};
                data->generated[i].descriptor = record->descriptor;
                data->generated[i].model = static_cast<uint8_t>(i);
                data->generated[i].deathAnim = kPieceNoAnim;
            }
            data->generatedCount = n;
        }
    }
    // This mark is set on the object's definition block, not on the instance.
    if (ObjectDefinitionBlock* b = const_cast<ObjectDefinitionBlock*>(INSTANCE_GetDefinitionBlock(instance)))
        b->flags2 |= kObjectSecondWordPieced;
    // The pieces bring bodies of their own, so the single body the object may have received at
    // birth has to go first or it would remain among them.
    INSTANCE_DestroyPhysics(instance);
    const ObjectDefinitionBlock* b = INSTANCE_GetDefinitionBlock(instance);
    if (!record->descriptor.IsNull() && b != nullptr && (b->flags & kObjectPhysicsFlag)) {
        const PieceRecords pieces = RecordsOf(instance, data);
        PIECES_Birth(instance, data->pieceSet, pieces, true);
        // Pieces whose stages play an animation of the object all get an
        // animation component.
        bool stageAnims = false;
        for (int32_t r = 0; r < pieces.count && !stageAnims; ++r)
            if (const PieceDamageStage* stages = OBJDATA_Ref(instance, pieces.records[r].stages, pieces.records[r].stageCount))
                for (uint32_t k = 0; k < pieces.records[r].stageCount && !stageAnims; ++k)
                    stageAnims = def != nullptr && stages[k].anim < def->animCount;
        for (int32_t i = 0; i < data->pieceSet.Slots(); ++i)
            if (Instance* piece = data->pieceSet.Piece(i)) {
                // The pieces take over this one flag from the object as it stands at birth; a
                // later change on the object is not passed on here.
                piece->flags |= instance->flags & kInstanceInheritedByPieces;
                if (stageAnims && piece->anim == nullptr) INSTANCE_CreateAnimComponent(piece, 0);
            }
        // Piece physics comes before the joints, because ARTIC_CreateJoint checks its ends against
        // the piece slots and attaches to the bodies it finds there.
        OBSTACLE_RebuildPiecePhysics(instance);
        ARTIC_CreateJoints(instance);
        // From here on a set bit records a call of BreakJoint for that slot.
        data->brokenMask = 0;
    }
    instance->flags |= kInstanceFlagAttachedPart;
    if (record->motionAnim != kNoAnim && (record->flags & kArticPlayAtBirth)) PlayMotion(instance, data, record->motionAnim);
    PIECES_ScaleToTotalMass(data->pieceSet, record->totalMass);
    // The starting choice; message 434 and a loaded save can select another set later.
    data->properties = OBJDATA_Ref(instance, record->engagement);
    if (record->obstacle != 0) NAVOBSTACLE_Init(&data->obstacle, instance, record->hullMode != 0, -1);
}

// Joints go before the pieces, since they are attached to the piece bodies. Only what the family
// data holds is released here; the block itself is not freed.
void ARTIC_TearDown(Instance* instance) {
    ArticulatedObject* data = ARTIC_Data(instance);
    if (data == nullptr) return;
    instance->flags &= ~kInstanceFlagAttachedPart;
    DestroyJoints(data);
    for (int32_t i = 0; i < data->pieceSet.Slots(); ++i) PIECES_Remove(data->pieceSet, i);
    FreeGenerated(data);
    if (const ArticulatedObjectRecord* record = ARTIC_Record(instance); record != nullptr && record->obstacle != 0)
        NAVOBSTACLE_Destroy(&data->obstacle);
}

// The animation is advanced before its end flag is tested, so a motion that finishes in this tick
// is also stopped in this tick. Bit 0 of animPlaying is what keeps it being updated.
void ARTIC_Process(Instance* instance) {
    ArticulatedObject* data = ARTIC_Data(instance);
    const ArticulatedObjectRecord* record = ARTIC_Record(instance);
    if (data == nullptr) return;
    if (data->animPlaying & 1) {
        INSTANCE_UpdateAnimation(instance);
        if (data->flags & kObjStateAnimEnded) StopMotion(instance, data);
    }
    PHYSOBJ_UpdateJointWatches(instance);
    if (record != nullptr && record->obstacle != 0) NAVOBSTACLE_Update(&data->obstacle, instance);
    STATEOBJ_Process(instance, &gGT);
}

void ARTIC_LateProcess(Instance* instance) {
    ArticulatedObject* data = ARTIC_Data(instance);
    if (data == nullptr) return;
    PIECES_Update(instance, data->pieceSet, RecordsOf(instance, data), true);
    // Sliders fixed to the world whose settings ask for it keep their world
    // anchor near their body.
    int32_t count = 0;
    // Only the count is wanted here; it bounds the loop over the joint slots.
    JointRecords(instance, &count);
    for (int32_t j = 0; j < count; ++j)
        if (const JointSettings* settings = ARTIC_Settings(instance, j);
            settings != nullptr && (settings->flags & kJointSettingFollowSlider) && data->joints[j] != nullptr &&
            data->joints[j]->GetType() == kJointPrismatic)
            data->joints[j]->RecenterPrismaticAnchor();
    // The object has no body of its own, so it takes the placement of its first piece that still
    // exists: with pieces 0 and 1 gone it follows piece 2. When none is left it stays where it
    // was.
    for (int32_t i = 0; i < data->pieceSet.Slots(); ++i) {
        if (const Instance* piece = data->pieceSet.Piece(i)) {
            instance->position = piece->position;
            instance->rotation = piece->rotation;
            break;
        }
    }
    PIECES_RemoveFallen(instance, data->pieceSet);
    ARTIC_PathLateProcess(instance);
}

// The one state of the family. The piece set sees each message first, and the switch handles only
// what it leaves over. The payload is a pointer or a plain integer depending on the message id, so
// each case casts it for itself.
uintptr_t ARTIC_StateMain(Instance* instance, ObjStateMessage* message) {
    ArticulatedObject* data = ARTIC_Data(instance);
    const ArticulatedObjectRecord* record = ARTIC_Record(instance);
    if (data == nullptr) return 0;
    const uintptr_t payload = message->data;
    // Only a cast: the pointer has meaning for messages 395 to 400 and is not read for any other.
    const auto* axis = reinterpret_cast<const JointAxisMessage*>(payload);
    // Done ahead of the piece set, which may take message 16 for itself and end the call before
    // the switch.
    if (message->id == 16 && record != nullptr && record->obstacle != 0) NAVOBSTACLE_Destroy(&data->obstacle);
    if (PIECES_HandleObjectMessage(instance, data->pieceSet, RecordsOf(instance, data),
                                   record != nullptr ? record->range258 : 0, record != nullptr ? record->value258 : 0,
                                   message))
        return 0;
    switch (message->id) {
    case kObjStateMessageEnter:
    case kObjStateMessageLeave: return 0;
    case 11:
        if (const auto* request = reinterpret_cast<const InstancePlayObjectAnimData*>(payload)) {
            // The playing mark makes ARTIC_Process advance the requested animation in the
            // following ticks.
            INSTANCE_PlayAnimRequest(request);
            data->animPlaying = 1;
        }
        return 0;
    case 17: return OBJSTATE_HandleSharedMessages(instance, message);
    case 33:
        // The payload is an offset, not a new position. Joints made and placements saved later are
        // measured from the shifted point.
        if (const auto* v = reinterpret_cast<const Vector3*>(payload)) data->birthPosition = data->birthPosition + *v;
        return 0;
    case 35: ARTIC_ReadSave(instance, reinterpret_cast<const InstanceScriptData*>(payload)); return 0;
    case 37:
        // The obstacle is taken away here and set up again by message 42.
        if (record != nullptr && record->obstacle != 0) NAVOBSTACLE_Destroy(&data->obstacle);
        return 0;
    case 42:
        if (record != nullptr && record->obstacle != 0)
            NAVOBSTACLE_Init(&data->obstacle, instance, record->hullMode != 0, -1);
        return 0;
    case 43: {
        const auto* contact = reinterpret_cast<const PhysObjContact*>(payload);
        if (contact == nullptr) return 0;
        // A contact that names no instance pushes all pieces; one that names an instance counts
        // only if that is a piece of this object.
        if (contact->other == nullptr) {
            for (int32_t i = 0; i < data->pieceSet.Slots(); ++i) Push(data->pieceSet.Piece(i), *contact);
        } else if (PIECES_IndexOf(data->pieceSet, contact->other) >= 0) {
            Push(contact->other, *contact);
        }
        return 0;
    }
    case 47:
    case 49: return OBJSTATE_HandleSharedMessages(instance, message);
    case 53: {
        const auto j = static_cast<int32_t>(static_cast<intptr_t>(payload));
        if (j >= 0 && j < kArticMaxJoints) BreakJoint(instance, data, j);
        return 0;
    }
    case 55: instance->flags |= kInstanceFlag55; return 0;
    case 56: instance->flags &= ~kInstanceFlag55; return 0;
    case 285: {
        const auto* damage = reinterpret_cast<const DamageMessageData*>(payload);
        if (damage == nullptr) return 0;
        data->damageTime = gGT.gameTimeMs;
        data->damageType = damage->value;
        // Remembers which piece was hit as its slot index; a negative value means that the damaged
        // instance is not one of the pieces.
        data->damageShorts[0] = static_cast<int16_t>(PIECES_IndexOf(data->pieceSet, damage->second));
        PIECES_TakeDamage(instance, damage, data->pieceSet, RecordsOf(instance, data));
        return 0;
    }
    // Taken without effect, so they do not reach the flag messages in the default case.
    case 332:
    case 333:
    case 334:
    case 346: return 0;
    case 395:
        if (Joint* joint = AxisTarget(instance, axis)) joint->EnableLimit(axis->axis, axis->a != 0);
        return 0;
    case 396:
        if (Joint* joint = AxisTarget(instance, axis)) {
            joint->EnableMotor(axis->axis, axis->a != 0);
            // Starting a motor can start the motion animation, but not while one is running, so
            // repeated switch-on messages do not restart it. Neither this nor the stop below
            // happens when the joint is missing.
            if (record != nullptr && axis->a != 0 && (record->flags & kArticMotorOnStarts) && !(data->animPlaying & 1))
                PlayMotion(instance, data, record->motionAnim);
            if (record != nullptr && axis->a == 0 && (record->flags & kArticMotorOffStops)) StopMotion(instance, data);
        }
        return 0;
    case 397:
        // The joint as a whole is switched even if the axis is out of range; only the limit that
        // follows needs a valid axis.
        if (axis != nullptr && axis->joint >= 0 && axis->joint < kArticMaxJoints && data->joints[axis->joint] != nullptr) {
            data->joints[axis->joint]->SetEnabled(axis->a != 0);
            if (Joint* joint = AxisTarget(instance, axis)) joint->EnableLimit(axis->axis, axis->a != 0);
        }
        return 0;
    case 398:
        if (Joint* joint = AxisTarget(instance, axis)) {
            const AxisUnit unit = UnitOfAxis(joint->GetType(), axis->axis);
            // Limits arrive as whole degrees or units: -30 and 30 on a turning axis become about
            // -0.524 and 0.524. An axis without a unit is left alone.
            if (unit != AxisUnit::kNone) {
                const float f = LimitFactor(unit);
                joint->SetLimits(axis->axis, static_cast<float>(axis->a) * f, static_cast<float>(axis->b) * f);
            }
        }
        return 0;
    case 399:
        if (Joint* joint = AxisTarget(instance, axis)) joint->SetMotorMaxForce(axis->axis, static_cast<float>(axis->a));
        return 0;
    case 400:
        if (Joint* joint = AxisTarget(instance, axis)) {
            const AxisUnit unit = UnitOfAxis(joint->GetType(), axis->axis);
            // Whole degrees or units per second: 60 on a turning axis becomes about 0.0349 radians
            // per step.
            if (unit != AxisUnit::kNone) joint->SetMotorVelocity(axis->axis, static_cast<float>(axis->a) * MotorFactor(unit));
        }
        return 0;
    case 401:
        if (const auto* v = reinterpret_cast<const Vector3*>(payload))
            for (int32_t i = 0; i < data->pieceSet.Slots(); ++i)
                if (const Instance* piece = data->pieceSet.Piece(i); piece != nullptr && piece->rigidBody != nullptr)
                    static_cast<Body*>(piece->rigidBody)->SetLinearVelocity(*v * kPerFrame);
        return 0;
    case 402: {
        const auto force = static_cast<int32_t>(static_cast<intptr_t>(payload));
        // A negative force means no cap on the path drive.
        data->pathForce = force < 0 ? FLT_MAX : static_cast<float>(force);
        return 0;
    }
    case 403: ARTIC_SetPathPlayMode(instance, static_cast<int32_t>(static_cast<intptr_t>(payload))); return 0;
    case 404: data->pathDirection = static_cast<uint8_t>(payload); return 0;
    // The speed arrives per second and is kept per step: 60 becomes 2.
    case 405: data->pathSpeed = static_cast<float>(static_cast<int32_t>(static_cast<intptr_t>(payload))) * kPerFrame; return 0;
    case 434: {
        const auto id = static_cast<int32_t>(static_cast<intptr_t>(payload));
        const uint32_t count = record != nullptr && record->propertyCount > 0 ? static_cast<uint32_t>(record->propertyCount) : 0;
        const EngagementProperties* list = count > 0 ? OBJDATA_Ref(instance, record->properties, count) : nullptr;
        // An unknown id leaves the current properties in place.
        if (const EngagementProperties* found = ENGAGE_FindProperties(instance, list, count, id)) data->properties = found;
        return 0;
    }
    default: return INSTANCE_HandleFlagMessages(instance, message);
    }
}

// Writes a header, then one entry per piece slot, then one per joint record. Slots are counted,
// not living pieces, so the size depends only on the object's layout and ARTIC_ReadSave can demand
// an exact match. Both blocks come from the scratch ring, so the caller must use or copy them
// before the ring comes round again.
InstanceScriptData* ARTIC_WriteSave(Instance* instance) {
    ArticulatedObject* data = ARTIC_Data(instance);
    if (data == nullptr) return nullptr;
    int32_t joints = 0;
    JointRecords(instance, &joints);
    const int32_t n = data->pieceSet.Slots();
    const size_t size = sizeof(ArticulatedSaveHeader) + sizeof(ArticulatedSavePiece) * static_cast<size_t>(n) +
                        sizeof(ArticulatedSaveJoint) * static_cast<size_t>(joints);
    if (size >= kArticMaxSaveBytes) {
        QEL_DPRINTF(g_dcInstance, "Object %s: save record of %zu bytes is too large\n", PHYSOBJ_ObjectName(instance), size);
        return nullptr;
    }
    auto* bytes = static_cast<uint8_t*>(qel::ScratchRing_Alloc(size));
    auto* out = static_cast<InstanceScriptData*>(qel::ScratchRing_Alloc(sizeof(InstanceScriptData)));
    if (bytes == nullptr || out == nullptr) return nullptr;
    std::memset(bytes, 0, size);
    ArticulatedSaveHeader h{};
    h.stateFlags = data->flags;
    h.pathTime = ARTIC_PathPlayer(instance).Time();
    // Bit 0 holds the frozen flag and bit 1 the flag of messages 55 and 56, so an instance with
    // both saves 3.
    h.flags = ((instance->flags & kInstanceFrozen) ? 1u : 0u) | ((instance->flags & kInstanceFlag55) ? 2u : 0u);
    // The active properties are saved as an index into the object's list, since an address would
    // mean nothing after loading. -1 says that they are not in the list, as with the default set.
    h.properties = -1;
    const ArticulatedObjectRecord* record = ARTIC_Record(instance);
    if (const EngagementProperties* list = record != nullptr && record->propertyCount > 0
                                               ? OBJDATA_Ref(instance, record->properties,
                                                             static_cast<uint32_t>(record->propertyCount))
                                               : nullptr)
        for (int32_t i = 0; i < record->propertyCount; ++i)
            if (&list[i] == data->properties) h.properties = i;
    std::memcpy(bytes, &h, sizeof h);
    uint8_t* at = bytes + sizeof h;
    for (int32_t i = 0; i < n; ++i, at += sizeof(ArticulatedSavePiece)) {
        ArticulatedSavePiece p{};
        const Instance* piece = data->pieceSet.Piece(i);
        // A removed piece still takes up its entry, which keeps those after it at the offsets the
        // reader expects.
        if (piece == nullptr) {
            p.flags = kSavedPieceGone;
        } else {
            PIECES_SavePlacement(piece, data->birthPosition, p.position, p.rotation);
            if (piece->flags & 0x200u) p.flags |= kSavedPieceHidden;
            // A piece without a body, or with a sleeping one, is saved as not awake.
            if (const auto* body = static_cast<const Body*>(piece->rigidBody); body != nullptr && !body->IsAsleep())
                p.flags |= kSavedPieceAwake;
        }
        std::memcpy(at, &p, sizeof p);
    }
    for (int32_t j = 0; j < joints; ++j, at += sizeof(ArticulatedSaveJoint)) {
        ArticulatedSaveJoint s{};
        const Joint* joint = data->joints[j];
        if (joint == nullptr) {
            s.flags = kSavedJointAbsent;
        } else {
            for (int32_t a = 0; a < Joint::kLimitAxes; ++a) {
                // Saved in the joint's own units, already converted to radians and steps; the
                // reader must put them back without the degree factors.
                s.velocity[a] = joint->motor[a].velocity;
                s.force[a] = joint->motor[a].maxForce;
                s.lower[a] = joint->limit[a].low;
                s.upper[a] = joint->limit[a].high;
                if (joint->IsMotorEnabled(a)) s.flags |= static_cast<int16_t>(kSavedJointMotor0 << a);
                if (joint->IsLimitEnabled(a)) s.flags |= static_cast<int16_t>(kSavedJointLimit0 << a);
            }
            // Only links, the joints made by ARTIC_CreateGear, have this pair of values; others
            // keep the zeros.
            if (joint->GetType() == kJointLink) joint->GetPositionPair(s.linkValues[0], s.linkValues[1]);
        }
        std::memcpy(at, &s, sizeof s);
    }
    out->size = static_cast<int32_t>(size);
    out->data = bytes;
    return out;
}

namespace {

// Why a saved articulated record cannot be this object's, or null: the whole
// record is checked before any of it is applied.
const char* ArticSaveRefusal(Instance* instance, const ArticulatedSaveHeader& h, const uint8_t* pieces, int32_t n,
                             const ObjectJointMarker* records, int32_t joints) {
    if (!std::isfinite(h.pathTime)) return "a path time out of range";
    const ArticulatedObjectRecord* record = ARTIC_Record(instance);
    const int32_t properties = record != nullptr ? record->propertyCount : 0;
    // -1 stands for the default set, so with 3 property sets the range is -1 to 2.
    if (h.properties < -1 || h.properties >= properties) return "engagement properties the object does not have";
    for (int32_t i = 0; i < n; ++i) {
        ArticulatedSavePiece p;
        // Copied out rather than read in place, as the saved bytes need not be aligned for the
        // record.
        std::memcpy(&p, pieces + sizeof p * static_cast<size_t>(i), sizeof p);
        if (p.flags & ~(kSavedPieceHidden | kSavedPieceGone | kSavedPieceAwake)) return "a piece flag out of range";
        // The placement of a removed piece is not checked because loading never applies it.
        if (!(p.flags & kSavedPieceGone) && !PIECES_SavedPlacementInRange(p.position, p.rotation))
            return "a piece placement out of range";
    }
    const uint8_t* saved = pieces + sizeof(ArticulatedSavePiece) * static_cast<size_t>(n);
    // Seven times the first flag covers its three neighbouring bits, one for each axis: with a
    // first bit of 2 that is 2, 4 and 8, together 14.
    constexpr int16_t kKnownJointFlags = kSavedJointAbsent | 7 * kSavedJointMotor0 | 7 * kSavedJointLimit0;
    for (int32_t j = 0; j < joints; ++j) {
        ArticulatedSaveJoint s;
        std::memcpy(&s, saved + sizeof s * static_cast<size_t>(j), sizeof s);
        if (s.flags & ~kKnownJointFlags) return "a joint flag out of range";
        // An absent joint is not rebuilt, so its remaining values do not matter.
        if (s.flags & kSavedJointAbsent) continue;
        for (int32_t a = 0; a < 3; ++a)
            if (!std::isfinite(s.velocity[a]) || !std::isfinite(s.force[a]) || !std::isfinite(s.lower[a]) ||
                !std::isfinite(s.upper[a]))
                return "a joint motor or limit out of range";
        if (records[j].kind == static_cast<uint32_t>(kArticJointGear) &&
            (!std::isfinite(s.linkValues[0]) || !std::isfinite(s.linkValues[1])))
            return "a gear value out of range";
    }
    return nullptr;
}

}  // namespace

// Size and contents are checked in full before the first change, so a refused save leaves the
// object as it was. After that the joints are dropped and rebuilt, then the gears, and last the
// pieces are placed, hidden or removed.
bool ARTIC_ReadSave(Instance* instance, const InstanceScriptData* in) {
    ArticulatedObject* data = ARTIC_Data(instance);
    if (data == nullptr) return false;
    int32_t joints = 0;
    const ObjectJointMarker* records = JointRecords(instance, &joints);
    const int32_t n = data->pieceSet.Slots();
    const size_t size = sizeof(ArticulatedSaveHeader) + sizeof(ArticulatedSavePiece) * static_cast<size_t>(n) +
                        sizeof(ArticulatedSaveJoint) * static_cast<size_t>(joints);
    // The size must match exactly: a save made with 4 piece slots is refused by an object with 5.
    if (in == nullptr || in->data == nullptr || in->size < 0 || static_cast<size_t>(in->size) != size) {
        QEL_DPRINTF(g_dcInstance, "Object %s: its saved state is refused: a record of %d bytes for %zu\n",
                    PHYSOBJ_ObjectName(instance), in != nullptr ? in->size : 0, size);
        return false;
    }
    ArticulatedSaveHeader h;
    std::memcpy(&h, in->data, sizeof h);
    if (const char* why = ArticSaveRefusal(instance, h, in->data + sizeof h, n, records, joints)) {
        QEL_DPRINTF(g_dcInstance, "Object %s: its saved state is refused: %s\n", PHYSOBJ_ObjectName(instance), why);
        return false;
    }
    data->flags = h.stateFlags;
    if (std::isfinite(h.pathTime)) ARTIC_PathPlayer(instance).SetTime(h.pathTime);
    const uint8_t* pieces = in->data + sizeof h;
    const uint8_t* saved = pieces + sizeof(ArticulatedSavePiece) * static_cast<size_t>(n);
    // Loading is not a break, so the old joints go without script events, and the slots are empty
    // for ARTIC_CreateJoint.
    DestroyJoints(data);
    for (int32_t j = 0; j < joints; ++j) {
        ArticulatedSaveJoint s;
        std::memcpy(&s, saved + sizeof s * static_cast<size_t>(j), sizeof s);
        // A joint that was absent when saved keeps its empty slot; gears are left for the next
        // loop.
        if ((s.flags & kSavedJointAbsent) || records[j].kind == static_cast<uint32_t>(kArticJointGear)) continue;
        Joint* joint = ARTIC_CreateJoint(instance, ARTIC_Settings(instance, j), j, records[j], data);
        if (joint == nullptr) continue;
        // The joint has just been set up from the object's settings; the saved motors and limits
        // replace those values, so changes made by messages survive a load.
        for (int32_t a = 0; a < Joint::kLimitAxes; ++a) {
            if (std::isfinite(s.velocity[a])) joint->SetMotorVelocity(a, s.velocity[a]);
            if (std::isfinite(s.force[a])) joint->SetMotorMaxForce(a, s.force[a]);
            if (std::isfinite(s.lower[a]) && std::isfinite(s.upper[a])) joint->SetLimits(a, s.lower[a], s.upper[a]);
            joint->EnableMotor(a, (s.flags & (kSavedJointMotor0 << a)) != 0);
            joint->EnableLimit(a, (s.flags & (kSavedJointLimit0 << a)) != 0);
        }
    }
    // Runs once all other joints are back. A gear whose linked joint was saved as absent finds an
    // empty slot and is not made.
    for (int32_t j = 0; j < joints; ++j) {
        ArticulatedSaveJoint s;
        std::memcpy(&s, saved + sizeof s * static_cast<size_t>(j), sizeof s);
        if (!(s.flags & kSavedJointAbsent) && records[j].kind == static_cast<uint32_t>(kArticJointGear))
            if (Joint* link = ARTIC_CreateGear(j, instance, data))
                for (int32_t k = 0; k < 2; ++k)
                    if (std::isfinite(s.linkValues[k])) link->param[k] = s.linkValues[k];
    }
    for (int32_t i = 0; i < n; ++i) {
        ArticulatedSavePiece p;
        std::memcpy(&p, pieces + sizeof p * static_cast<size_t>(i), sizeof p);
        if (p.flags & kSavedPieceGone) {
            PIECES_Remove(data->pieceSet, i);
            continue;
        }
        Instance* piece = data->pieceSet.Piece(i);
        // A piece that this object has already lost is not brought back, even if the save still
        // has it.
        if (piece == nullptr) continue;
        if (piece->rigidBody != nullptr)
            PIECES_RestorePlacement(piece, data->birthPosition, p.position, p.rotation, (p.flags & kSavedPieceAwake) != 0);
        // Visibility is restored for pieces without a body too, while the placement above needs
        // one.
        PIECES_SetVisible(piece, (p.flags & kSavedPieceHidden) == 0);
    }
    const ArticulatedObjectRecord* record = ARTIC_Record(instance);
    const EngagementProperties* list = record != nullptr && record->propertyCount > 0
                                           ? OBJDATA_Ref(instance, record->properties,
                                                         static_cast<uint32_t>(record->propertyCount))
                                           : nullptr;
    // An index of -1 selects the record's default set again, the same one ARTIC_Init chooses.
    data->properties = list != nullptr && h.properties >= 0 && h.properties < record->propertyCount
                           ? &list[h.properties]
                           : (record != nullptr ? OBJDATA_Ref(instance, record->engagement) : nullptr);
    return true;
}

// Writes one line of debug values. The result is that of snprintf: the length the full text needs,
// which can be larger than the buffer when the text was cut.
int32_t ARTIC_TraceText(const Instance* instance, char* out, int32_t size) {
    const ArticulatedObject* data = ARTIC_Data(instance);
    if (data == nullptr || out == nullptr || size <= 0) return 0;
    const float angle = ARTIC_JointAngle(instance, 0);
    // ARTIC_Query is called with a non-const instance, hence the cast.
    auto* self = const_cast<Instance*>(instance);
    return std::snprintf(out, static_cast<size_t>(size), " pieces %d broken 0 angle %.2f pathend %d dir %d value %d",
                         PIECES_LiveCount(data->pieceSet), static_cast<double>(angle),
                         static_cast<int32_t>(ARTIC_Query(self, 300)), static_cast<int32_t>(ARTIC_Query(self, 301)),
                         static_cast<int32_t>(ARTIC_Query(self, 303)));
}
