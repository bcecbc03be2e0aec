// The joints an uber object's composite makes between its sections: made
// from the joint records of the object data at a marker of one of the
// object's models, given the record's parameter block, then driven by the
// settings, limit and motor records the sections' actions apply; link
// joints couple two of them. The composite watches joint values for its
// sections, fires object events when a monitored joint speeds up or slows
// down past its thresholds, and answers the joint readouts.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include "core/debug/debug_channels.h"
#include "core/math/matrix.h"
#include "data/objects/object_definition.h"
#include "instance/birth/instance_birth.h"
#include "instance/messages/instance_events.h"
#include "instance/messages/instance_query.h"
#include "net/controller_announce_packets.h"
#include "net/network_manager.h"
#include "objects/family/object_joints.h"
#include "objects/family/object_data_ref.h"
#include "objects/uber/uber_object.h"
#include "physics/body.h"
#include "physics/breakable_joints.h"
#include "physics/instance_multibody.h"
#include "physics/joint.h"
#include "physics/multibody_system.h"

namespace {

// Degrees in a radian. kToRadians is its inverse; the two convert limits on the way in and angle
// readouts on the way out.
constexpr float kDegrees = 57.29578f;
// Radians per tick to degrees per second at 30 ticks a second: 57.29578 * 30. kAngularPerTick
// undoes it, as kLinearPerTick undoes kLinearRate, so a speed scaled by one and read back by the
// other keeps its value up to rounding.
constexpr float kAngularRate = 1718.8733f;
constexpr float kLinearRate = 30.0f;
constexpr float kToRadians = 0.017453293f;
constexpr float kAngularPerTick = 0.00058177643f;
constexpr float kLinearPerTick = 0.033333335f;
// Largest finite float. ApplyMotors stores it when a record gives no positive force, and Answer
// clamps it on readout.
constexpr float kUnlimited = 3.4028235e+38f;

// Chooses the conversion: angular values are stored in degrees and linear ones are taken as they
// are, while speeds of both kinds are per second in the data and per tick in the joint.
enum class Unit : uint8_t { kAngular, kLinear };

// Where one axis's values lie in a record (offsets from the record or block
// start): limits lower/upper and their enable, motor speed/force and theirs.
// An enable of width 4 and bit 0xFF is a whole 32-bit word, set when nonzero.
struct AxisLayout {
    // Axis number passed to the joint, not the place in the list: the cylindrical rows put axis 1
    // first and axis 0 second.
    int8_t axis;
    Unit unit;
    // Byte offsets, with the bit counted from the lowest bit of the byte at limitEnable. A wrong
    // offset is not caught anywhere, since the readers get no size to check against.
    uint8_t lower, upper, limitEnable, limitBit;
    uint8_t speed, force, motorEnable, motorBit;
};
// Cannot be mistaken for a bit number, as those run from 0 to 7 within a byte.
constexpr uint8_t kWholeWord = 0xFF;

// Only the first `count` entries of axes are filled. The rest are zeroed and would pass for a real
// linear axis 0, so loops must stop at count.
struct TypeLayout {
    uint8_t type;
    uint8_t count;
    AxisLayout axes[3];
};

// The parameter block of a joint record, by physics type.
constexpr TypeLayout kBlockLayouts[] = {
    {kJointRevolute, 1, {{0, Unit::kAngular, 28, 32, 44, 0, 36, 40, 44, 1}}},
    {kJointCylindrical, 2, {{1, Unit::kAngular, 28, 32, 60, 0, 44, 48, 60, 2},
                            {0, Unit::kLinear, 36, 40, 60, 1, 52, 56, 60, 3}}},
    {kJointPrismatic, 1, {{0, Unit::kLinear, 28, 32, 44, 0, 36, 40, 44, 1}}},
    {kJointPlanar, 3, {{0, Unit::kLinear, 28, 32, 76, 0, 52, 56, 76, 3},
                       {1, Unit::kLinear, 36, 40, 76, 1, 60, 64, 76, 4},
                       {2, Unit::kAngular, 44, 48, 76, 2, 68, 72, 76, 5}}},
    {kJointThreeAxis, 3, {{0, Unit::kLinear, 28, 32, 76, 0, 52, 56, 76, 3},
                          {1, Unit::kAngular, 36, 40, 76, 1, 60, 64, 76, 4},
                          {2, Unit::kAngular, 44, 48, 76, 2, 68, 72, 76, 5}}},
    {kJointBallAxes, 3, {{0, Unit::kLinear, 28, 32, 76, 0, 52, 56, 76, 3},
                         {1, Unit::kLinear, 36, 40, 76, 1, 60, 64, 76, 4},
                         {2, Unit::kLinear, 44, 48, 76, 2, 68, 72, 76, 5}}},
    {kJointUniversal, 2, {{0, Unit::kAngular, 28, 32, 60, 0, 44, 48, 60, 2},
                          {1, Unit::kAngular, 36, 40, 60, 1, 52, 56, 60, 3}}},
};

// The limit and the motor records (one shape), by physics type; the enable
// of a 32-bit word is the word being nonzero.
constexpr TypeLayout kRecordLayouts[] = {
    {kJointRevolute, 1, {{0, Unit::kAngular, 4, 8, 12, kWholeWord, 4, 8, 12, kWholeWord}}},
    {kJointCylindrical, 2, {{1, Unit::kAngular, 4, 8, 20, kWholeWord, 4, 8, 20, kWholeWord},
                            {0, Unit::kLinear, 12, 16, 21, kWholeWord, 12, 16, 21, kWholeWord}}},
    {kJointPrismatic, 1, {{0, Unit::kLinear, 4, 8, 12, kWholeWord, 4, 8, 12, kWholeWord}}},
    {kJointPlanar, 3, {{0, Unit::kLinear, 4, 8, 28, 0, 4, 8, 28, 0},
                       {1, Unit::kLinear, 12, 16, 28, 1, 12, 16, 28, 1},
                       {2, Unit::kAngular, 20, 24, 28, 2, 20, 24, 28, 2}}},
    {kJointUniversal, 2, {{0, Unit::kAngular, 4, 8, 20, 0, 4, 8, 20, 0},
                          {1, Unit::kAngular, 12, 16, 20, 1, 12, 16, 20, 1}}},
    {kJointThreeAxis, 3, {{0, Unit::kLinear, 4, 8, 28, 0, 4, 8, 28, 0},
                          {1, Unit::kAngular, 12, 16, 28, 1, 12, 16, 28, 1},
                          {2, Unit::kAngular, 20, 24, 28, 2, 20, 24, 28, 2}}},
    {kJointBallAxes, 3, {{0, Unit::kLinear, 4, 8, 28, 0, 4, 8, 28, 0},
                         {1, Unit::kLinear, 12, 16, 28, 1, 12, 16, 28, 1},
                         {2, Unit::kLinear, 20, 24, 28, 2, 20, 24, 28, 2}}},
};

// Null for a type with no row, such as the ball or fixed joint; callers take that as no limits or
// motors to apply.
template <size_t N>
const TypeLayout* LayoutOf(const TypeLayout (&table)[N], uint8_t type) {
    for (const TypeLayout& t : table)
        if (t.type == type) return &t;
    return nullptr;
}

// Copied out bytewise, so the offset needs no alignment and the read breaks no aliasing rule. The
// caller answers for the offset lying inside the record.
float FloatAt(const uint8_t* base, uint32_t at) {
    float x;
    std::memcpy(&x, base + at, sizeof x);
    return x;
}

// Two encodings share this test. At offset 12 with kWholeWord, the four bytes from 12 on are read
// and any nonzero value enables; with a bit number, one bit of one byte decides.
bool EnabledAt(const uint8_t* base, uint8_t at, uint8_t bit) {
    if (bit == kWholeWord) {
        uint32_t word;
        // A byte-wide enable (the cylindrical records') is its own byte.
        if (at % 4 != 0) return base[at] != 0;
        std::memcpy(&word, base + at, sizeof word);
        return word != 0;
    }
    // For example, a byte of 0x02 with bit 1 gives (2 >> 1) & 1 = 1, enabled; with bit 0 it gives
    // 0.
    return (base[at] >> bit) & 1;
}

// An angular limit of 90 becomes about 1.5708 radians; a linear limit is kept unchanged.
float LimitFactor(Unit unit) { return unit == Unit::kAngular ? kToRadians : 1.0f; }
// An angular speed of 90 degrees a second becomes about 0.05236 radians a tick; a linear speed of
// 30 a second becomes 1 a tick.
float SpeedFactor(Unit unit) { return unit == Unit::kAngular ? kAngularPerTick : kLinearPerTick; }

// Serves both the parameter block of a new joint and the separate limit records: the layout must
// come from the table that matches `base`, since the two place their fields differently.
void ApplyLimits(Joint* joint, const TypeLayout& layout, const uint8_t* base) {
    for (int32_t i = 0; i < layout.count; ++i) {
        const AxisLayout& a = layout.axes[i];
        const float f = LimitFactor(a.unit);
        // The bounds are stored even when the enable is clear, so a disabled axis still reports
        // the record's values through GetLimits.
        joint->SetLimits(a.axis, FloatAt(base, a.lower) * f, FloatAt(base, a.upper) * f);
        joint->EnableLimit(a.axis, EnabledAt(base, a.limitEnable, a.limitBit));
    }
}

// Counterpart of ApplyLimits for the speed half of the layout. Velocity and force are written
// whether or not the motor ends up enabled.
void ApplyMotors(Joint* joint, const TypeLayout& layout, const uint8_t* base) {
    for (int32_t i = 0; i < layout.count; ++i) {
        const AxisLayout& a = layout.axes[i];
        joint->SetMotorVelocity(a.axis, FloatAt(base, a.speed) * SpeedFactor(a.unit));
        const float force = FloatAt(base, a.force);
        // Zero or a negative force means no cap rather than a motor without strength; a motor is
        // stopped by its enable, not by a zero force.
        joint->SetMotorMaxForce(a.axis, force > 0.0f ? force : kUnlimited);
        joint->EnableMotor(a.axis, EnabledAt(base, a.motorEnable, a.motorBit));
    }
}

// The six tuning values in the pattern of the joint's type (a = 0, b = 1,
// 2 = zero); types without a pattern keep theirs.
void ApplySettings(Joint* joint, const UberJointSettings& s) {
    // One row for each type that takes the six values; each entry picks the source of the value in
    // that place.
    static constexpr struct {
        uint8_t type;
        uint8_t pattern[6];
    } kPatterns[] = {
        {kJointRevolute, {0, 0, 0, 1, 1, 1}},  {kJointPrismatic, {0, 0, 0, 1, 1, 1}},
        {kJointUniversal, {0, 0, 0, 1, 1, 1}}, {kJointFixed, {0, 0, 0, 1, 1, 1}},
        {kJointCylindrical, {0, 0, 1, 1, 0, 1}}, {kJointPlanar, {0, 1, 1, 0, 0, 1}},
        {kJointThreeAxis, {0, 0, 1, 0, 1, 1}}, {kJointBallAxes, {1, 1, 1, 2, 2, 2}},
        {kJointBall, {0, 0, 0, 2, 2, 2}},      {kJointLinearMotor, {0, 0, 0, 2, 2, 2}},
    };
    for (const auto& p : kPatterns) {
        if (p.type != joint->GetType()) continue;
        float values[6];
        // With a = 0.2 and b = 0.5 the planar pattern {0, 1, 1, 0, 0, 1} gives 0.2, 0.5, 0.5, 0.2,
        // 0.2, 0.5.
        for (int32_t i = 0; i < 6; ++i) values[i] = p.pattern[i] == 0 ? s.a : p.pattern[i] == 1 ? s.b : 0.0f;
        joint->SetRowSoftness(values);
        break;
    }
    // Only the low byte counts: 0x0104 sets 4 iterations.
    joint->SetSolverIterations(static_cast<int32_t>(s.iterations & 0xFF));
    joint->SetWarmStartFactor(s.fraction);
    // Both flags are written each time, so a settings record with the bit clear switches a running
    // joint off instead of leaving it as it was.
    joint->SetEnabled((s.flags & kUberJointEnabled) != 0);
    joint->SetLimitMotorCoupling((s.flags & kUberJointLimitMotorCoupling) != 0);
}

// The parameter block of a new joint: settings, then the limits and motors
// of its type (a callback joint takes none).
void ApplyBlock(Joint* joint, const UberJointRecord& record) {
    // Nothing below fits a callback joint, not even the settings, so it leaves before
    // ApplySettings.
    if (joint->GetType() == kJointCallback) return;
    ApplySettings(joint, record.settings);
    const TypeLayout* layout = LayoutOf(kBlockLayouts, joint->GetType());
    // Ball and fixed joints end here with their settings applied.
    if (layout == nullptr) return;
    // The block's offsets count from the record's offset 16.
    const uint8_t* block = reinterpret_cast<const uint8_t*>(&record.settings);
    ApplyLimits(joint, *layout, block);
    ApplyMotors(joint, *layout, block);
}

// Null both for no instance and for an instance without a rigid body. CreateJoint relies on the
// first case to join body 2 to the world.
Body* BodyOf(const Instance* instance) {
    return instance != nullptr ? static_cast<Body*>(instance->rigidBody) : nullptr;
}

// For log lines: the result is never null, so it can go straight to a %s.
const char* NameOf(const Instance* instance) {
    return instance != nullptr && instance->object != nullptr && instance->object->name != nullptr
               ? instance->object->name
               : "(unnamed)";
}

// The marker of the object's model `model`, index `marker`; null when
// either is not there.
const ObjectJointMarker* ModelMarker(const Instance* owner, uint8_t model, uint8_t marker) {
    const ObjectDefinition* def = INSTANCE_GetDefinition(owner);
    // The index is checked against modelCount before the table is read; a model slot may also be
    // null, which the header test below covers.
    if (def == nullptr || model >= def->modelCount || def->models.IsNull()) return nullptr;
    const qel::Ref32<ObjectModelHeader> header = def->models.Get()[model];
    const ObjectModelJointMarkerTable* table = header.IsNull() ? nullptr : ObjectModel_GetJointMarkers(header.Get());
    if (table == nullptr || marker >= table->count) return nullptr;
    return &table->markers.Get()[marker];
}

// The record at `offset` when it starts a record of the table.
template <typename T>
const T* TableRecord(const Instance* owner, qel::Ref32<T> table, uint32_t count, uint32_t offset) {
    // For a table at 0x1000 of three 32-byte records, 0x1020 gives record 1, while 0x1010 (inside
    // a record) and 0x1060 (past the last) give null.
    const T* first = OBJDATA_Ref(owner, table, count);
    // The lower bound must be tested before the subtraction below, which is unsigned and would
    // wrap to a huge value for an offset in front of the table.
    if (first == nullptr || offset < table.Offset()) return nullptr;
    const uint32_t at = offset - table.Offset();
    if (at % sizeof(T) != 0 || at / sizeof(T) >= count) return nullptr;
    return first + at / sizeof(T);
}

// Goes from a record pointer back to the offset form in which the data refers to records, so that
// pointers can be checked against a table or compared with a transition's keys.
uint32_t OffsetOf(const void* record) { return qel::ArenaOffsetOf(record); }

// The composite whose watch requests are being evaluated (the watch
// callback runs inside that evaluation and reaches its sections by index).
UberObjectComposite* s_watching = nullptr;

}  // namespace

// --- the data's tables ------------------------------------------------------------

const UberJointRecord* UberObjectComposite::JointRecord(uint32_t offset) const {
    // Null for a missing object data block as well as for an offset that starts no record. A null
    // result can go straight to FindLink, which finds nothing for it because links are made from
    // non-null records only.
    const UberObjectData* d = Data();
    return d != nullptr ? TableRecord(owner, d->joints, d->jointCount, offset) : nullptr;
}

const UberJointSettings* UberObjectComposite::JointSettingsRecord(uint32_t offset) const {
    const UberObjectData* d = Data();
    return d != nullptr ? TableRecord(owner, d->jointSettings, d->jointSettingsCount, offset) : nullptr;
}

const UberJointAxisRecord* UberObjectComposite::JointLimitRecord(uint32_t offset) const {
    // Limit and motor records have one type but a table each, so an offset is looked up in the
    // table of its own use.
    const UberObjectData* d = Data();
    return d != nullptr ? TableRecord(owner, d->jointLimits, d->jointLimitCount, offset) : nullptr;
}

const UberJointAxisRecord* UberObjectComposite::JointMotorRecord(uint32_t offset) const {
    const UberObjectData* d = Data();
    return d != nullptr ? TableRecord(owner, d->jointMotors, d->jointMotorCount, offset) : nullptr;
}

const UberJointWatchRecord* UberObjectComposite::JointWatchRecord(uint32_t offset) const {
    const UberObjectData* d = Data();
    return d != nullptr ? TableRecord(owner, d->jointWatches, d->jointWatchCount, offset) : nullptr;
}

int32_t UberObjectComposite::JointWatchIndex(const UberJointWatchRecord* watch) const {
    const UberObjectData* d = Data();
    // The pointer is turned back into an offset and looked up, so a pointer that is not the start
    // of a watch record gives -1 rather than a meaningless difference.
    if (d == nullptr || watch == nullptr || JointWatchRecord(OffsetOf(watch)) == nullptr) return -1;
    return static_cast<int32_t>(watch - d->jointWatches.Get());
}

// --- links --------------------------------------------------------------------------

void UberObjectComposite::SetJointAnchor(int32_t index, const qel::Vector3& anchor) {
    // The index counts in the data's joint table, not in links: it is the number CreateJoint sends
    // with its anchor packet. Both it and the anchor, in world space, may name a joint that does
    // not exist here; then nothing changes.
    const UberObjectData* d = Data();
    if (d == nullptr || index < 0 || static_cast<uint32_t>(index) >= d->jointCount) return;
    const UberJointLink* link = FindLink(JointRecord(OffsetOf(&d->joints.Get()[index])));
    if (link == nullptr) return;
    Joint& j = *link->joint;
    // Each anchor is kept in its own body's local space. Without a first body the joint hangs on
    // the world, so anchor1 holds the world point itself.
    j.anchor1 = j.GetFirstBody() != nullptr ? j.GetFirstBody()->WorldToLocalPoint(anchor) : anchor;
    if (j.GetSecondBody() != nullptr) j.anchor2 = j.GetSecondBody()->WorldToLocalPoint(anchor);
}

// One link at most stands for a record, since both create methods return the existing joint first.
// The pointer leads into links: do not keep it across a creation or destruction, which adds or
// erases entries.
UberJointLink* UberObjectComposite::FindLink(const UberJointRecord* record) {
    for (UberJointLink& link : links)
        if (link.record == record) return &link;
    return nullptr;
}

// A place in links, as watch requests and readouts use it, not in the data's joint table; -1 when
// the record has no joint at present.
int32_t UberObjectComposite::LinkIndex(const UberJointRecord* record) const {
    for (size_t i = 0; i < links.size(); ++i)
        if (links[i].record == record) return static_cast<int32_t>(i);
    return -1;
}

// Null for an index out of range, negative ones included, so callers can pass numbers they have
// not checked.
const UberJointLink* UberObjectComposite::Link(int32_t index) const {
    return index >= 0 && index < LinkCount() ? &links[static_cast<size_t>(index)] : nullptr;
}

// Order matters: the frame is worked out first, then the joint is made and configured, then its
// link is stored, and only then do the sections, the break table, the network partner and the
// data's events learn of it. A failure before creation returns null and leaves no trace but a log
// line in some cases.
Joint* UberObjectComposite::CreateJoint(const UberJointRecord* record, bool fromLoad) {
    if (record == nullptr || owner == nullptr) return nullptr;
    // A repeated request gets the same joint, with no second notice to the sections and no second
    // event.
    if (UberJointLink* link = FindLink(record)) return link->joint;
    // Link records name two other joints instead of two sections, so they must branch off before
    // the section lookups.
    if (record->kind == kUberJointKindLink) return CreateLinkJoint(record);
    // Body 2 is required, whereas body 1 may be missing.
    Instance* second = GetSectionInstance(record->body2);
    if (second == nullptr) return nullptr;
    Instance* first = GetSectionInstance(record->body1);   // none: the world
    Body* body2 = BodyOf(second);
    if (body2 == nullptr) {
        QEL_DPRINTF(g_dcInstance, "UberObject %s: joint on section %d, which has no body\n", NameOf(owner),
                    record->body2);
        return nullptr;
    }
    if (record->kind >= kUberJointKindCallback) {
        // A callback joint needs a row callback that no record names.
        QEL_DPRINTF(g_dcInstance, "UberObject %s: joint kind %u makes no joint\n", NameOf(owner), record->kind);
        return nullptr;
    }
    const ObjectJointMarker* marker = ModelMarker(owner, record->modelIndex, record->marker);
    if (marker == nullptr) {
        QEL_DPRINTF(g_dcInstance, "UberObject %s: joint marker %u of model %u is not there\n", NameOf(owner),
                    record->marker, record->modelIndex);
        return nullptr;
    }
    // Selects whose position and rotation carry the marker into the world: the section of body 2
    // or the object itself.
    const Instance* frameOwner = record->frameOwner != 0 ? second : owner;
    qel::Matrix4 frame;
    PHYSOBJ_MarkerWorldFrame(frame, marker->rotation, marker->position, frameOwner->rotation, frameOwner->position);
    Joint* joint = PHYSOBJ_CreateJointAtFrame(record->kind, BodyOf(first), body2, frame);
    if (joint == nullptr) return nullptr;   // the world has none left (reported there)
    // The frame keeps its translation in row 3, so this is the marker's world position, used below
    // as the joint's anchor.
    const qel::Vector3 anchor(frame.m[3][0], frame.m[3][1], frame.m[3][2]);
    // Done before anyone hears of the joint, so the sections meet it with its settings, limits and
    // motors in place.
    ApplyBlock(joint, *record);
    // JointDestroyed gets this pointer back as its composite, so the user data and the callback
    // must be set together and, in DestroyAllJoints, cleared together.
    joint->SetUserData(this);
    joint->SetDestroyCallback(&UberObjectComposite::JointDestroyed);
    UberJointLink link;
    link.record = record;
    link.joint = joint;
    // Stored before the sections are told, so a lookup of the record from within OnJointCreated
    // finds the joint.
    links.push_back(link);
    if (UberObjectSection* s = GetUberObjectSection(first)) s->OnJointCreated(record, fromLoad);
    if (UberObjectSection* s = GetUberObjectSection(second)) s->OnJointCreated(record, fromLoad);
    // The owner of body 2 answers for the joint in the world's side table.
    if (auto* bodyOwner = static_cast<Instance*>(body2->GetUserData()))
        if (BreakableJoints_Register(joint, bodyOwner, 0)) joint->SetLimitEvents(true);
    // A joint in body 2's frame goes to the partner, whose section may stand
    // elsewhere.
    const NetworkManagerPC* network = GetNetworkManager();
    // Sent only in an online session and only by the machine whose local controller drives the
    // object.
    if (record->frameOwner != 0 && network != nullptr && network->IsInOnlineSession() &&
        owner->localController != nullptr) {
        const float at[3] = {anchor.x, anchor.y, anchor.z};
        // The record's position in the joint table, sent as one byte, so it can tell apart
        // positions 0 to 255.
        const auto index = static_cast<uint8_t>(record - Data()->joints.Get());
        GetNetworkManager()->BroadcastPacket(JointAnchorUpdatePacket(owner->localController->networkId, index, at));
    }
    // Event 0, run on section 0 at the anchor. It comes last, when the joint is complete; fromLoad
    // does not hold it back, as that flag goes to the sections alone.
    if (record->eventFlag != 0)
        if (Instance* at = GetSectionInstance(0); at != nullptr && !record->events.IsNull())
            INSTANCE_RunEventInstructions(at, at->object, 0, 0, &anchor, record->events.Get());
    return joint;
}

// Couples two joints that must already exist, so their records have to be created first. A link
// joint gets no marker frame, parameter block, section notice or break registration, and runs no
// event.
Joint* UberObjectComposite::CreateLinkJoint(const UberJointRecord* record) {
    if (record == nullptr) return nullptr;
    // Checked here too, because the method can be called without passing through CreateJoint.
    if (UberJointLink* link = FindLink(record)) return link->joint;
    const UberJointLink* a = FindLink(JointRecord(UberJointLinkFirst(*record)));
    const UberJointLink* b = FindLink(JointRecord(UberJointLinkSecond(*record)));
    if (a == nullptr || b == nullptr) {
        QEL_DPRINTF(g_dcInstance, "UberObject: attempting to create a link joint before its joints are created. aborted.\n");
        return nullptr;
    }
    // Without a physics world there is nothing to create the joint in, and the record stays
    // without a link.
    MultibodySystemImpl* world = PeekMultibodySystem();
    Joint* joint = world != nullptr ? world->CreateJoint() : nullptr;
    if (joint == nullptr) return nullptr;
    float ratio = UberJointLinkRatio(*record);
    // With a slide driving an angle the ratio is given in degrees and the joint works in radians:
    // a ratio of 10 becomes about 0.1745. Other pairs use the ratio as it stands.
    if (a->joint->GetType() == kJointPrismatic && b->joint->GetType() == kJointRevolute) ratio *= kToRadians;
    joint->InitLink(a->joint, b->joint, ratio);
    joint->SetUserData(this);
    joint->SetDestroyCallback(&UberObjectComposite::JointDestroyed);
    UberJointLink link;
    link.record = record;
    link.joint = joint;
    links.push_back(link);
    return joint;
}

// Where a link leaves the list in the normal way, whether the composite asked for the destruction
// or the joint went for another reason. It runs while the joint can still be read.
void UberObjectComposite::JointDestroyed(void* data, Joint* joint) {
    auto* composite = static_cast<UberObjectComposite*>(data);
    if (composite == nullptr || joint == nullptr) return;
    for (int32_t axis = 0; axis < Joint::kLimitAxes; ++axis) joint->EnableMotor(axis, false);
    auto it = std::find_if(composite->links.begin(), composite->links.end(),
                           [&](const UberJointLink& link) { return link.joint == joint; });
    // Already forgotten, so the sections are not told a second time.
    if (it == composite->links.end()) return;
    // Taken out first, as the erase makes `it` invalid.
    const UberJointRecord* record = it->record;
    // Erased before the sections are told, so that during OnJointBroken the record counts as
    // having no joint.
    composite->links.erase(it);
    // A link joint's record names joints, not sections, so there is nobody to tell;
    // CreateLinkJoint did not announce it either.
    if (joint->GetType() == kJointLink) return;
    if (UberObjectSection* s = composite->GetSection(record->body1)) s->OnJointBroken(record);
    if (UberObjectSection* s = composite->GetSection(record->body2)) s->OnJointBroken(record);
}

namespace {

// Works only for composites with the motor-bodies flag, the same flag under which ApplyJointMotors
// marks the bodies.
void Unmark(const UberObjectComposite& composite, Joint* joint) {
    if (!(composite.compositeFlags & kUberCompositeMotorBodies)) return;
    for (Body* body : {joint->GetFirstBody(), joint->GetSecondBody()})
        if (body != nullptr) body->flags &= ~kBodyReleased;
}

// The bodies are read and the break entry dropped while the joint still exists; DestroyJoint comes
// last. The link is not erased here: JointDestroyed does that when the world gives the joint up.
void Destroy(UberObjectComposite& composite, Joint* joint) {
    Unmark(composite, joint);
    BreakableJoints_Unregister(joint);
    if (MultibodySystemImpl* world = PeekMultibodySystem()) world->DestroyJoint(joint);
}

}  // namespace

void UberObjectComposite::DestroyJoint(const UberJointRecord* record) {
    // Only the joint pointer is handed on. `link` must not be used afterwards, since the callback
    // may have erased its entry.
    if (const UberJointLink* link = FindLink(record)) Destroy(*this, link->joint);
}

void UberObjectComposite::DestroyAllJoints() {
    // Takes the front link each time instead of iterating, because the destroy callback erases
    // from the list under the loop.
    while (!links.empty()) {
        // An unchanged size after the call shows that the callback did not run.
        const size_t before = links.size();
        Destroy(*this, links.front().joint);
        // A joint the world would not give up (it is stepping) forgets the
        // composite before its link goes.
        if (links.size() == before) {
            links.front().joint->SetUserData(nullptr);
            links.front().joint->SetDestroyCallback(nullptr);
            // Also what lets the loop end: without it the same front joint would be tried again
            // and again.
            links.erase(links.begin());
        }
    }
}

void UberObjectComposite::DestroyJointsOfBody(const Instance* section) {
    const Body* body = BodyOf(section);
    if (body == nullptr) return;
    // Gathered first, because each Destroy can erase from links, which would upset a loop running
    // over it.
    std::vector<Joint*> joints;
    for (const UberJointLink& link : links)
        if (link.joint->GetFirstBody() == body || link.joint->GetSecondBody() == body) joints.push_back(link.joint);
    for (Joint* joint : joints) Destroy(*this, joint);
}

void UberObjectComposite::ApplyJointSettings(const UberJointRecord* record, const UberJointSettings* settings) {
    UberJointLink* link = FindLink(record);
    if (link == nullptr || settings == nullptr) return;
    // Keeps the address of the data record as the last one applied; the values themselves go to
    // the joint. A record without a joint is ignored and nothing is remembered for a joint made
    // later.
    link->settings = settings;
    ApplySettings(link->joint, *settings);
}

void UberObjectComposite::ApplyJointLimits(const UberJointRecord* record, const UberJointAxisRecord* limits) {
    UberJointLink* link = FindLink(record);
    if (link == nullptr || limits == nullptr) return;
    link->limits = limits;
    // These records have their own layout table, with offsets counted from the record itself. A
    // type without a row still gets link->limits set, but its joint is left alone.
    if (const TypeLayout* layout = LayoutOf(kRecordLayouts, link->joint->GetType()))
        ApplyLimits(link->joint, *layout, reinterpret_cast<const uint8_t*>(limits));
}

void UberObjectComposite::ApplyJointMotors(const UberJointRecord* record, const UberJointAxisRecord* motors) {
    UberJointLink* link = FindLink(record);
    if (link == nullptr || motors == nullptr) return;
    // Remembered even when the joint's type has no motor layout.
    link->motors = motors;
    if (const TypeLayout* layout = LayoutOf(kRecordLayouts, link->joint->GetType()))
        ApplyMotors(link->joint, *layout, reinterpret_cast<const uint8_t*>(motors));
    // Done for both ends of the joint, skipping the world side, which has no body. It does not
    // depend on whether a motor was enabled.
    if (compositeFlags & kUberCompositeMotorBodies)
        for (Body* body : {link->joint->GetFirstBody(), link->joint->GetSecondBody()})
            if (body != nullptr) body->SetFlagBit8();
}

void UberObjectComposite::EngageLink(const UberJointRecord* record) {
    // Takes the record of the link joint itself, not of the joints it couples; nothing happens
    // while that joint does not exist.
    if (const UberJointLink* link = FindLink(record)) link->joint->EngageLink();
}

void UberObjectComposite::DisengageLink(const UberJointRecord* record) {
    if (const UberJointLink* link = FindLink(record)) link->joint->DisengageLink();
}

// Keeps the link's watches as a set: starting the same kind, section and watch twice leaves one
// entry, and a single stop takes it out.
void UberObjectComposite::UpdateWatchList(const UberJointRecord* record, int32_t kind, int32_t section,
                                          int32_t watch, bool start) {
    UberJointLink* link = FindLink(record);
    if (link == nullptr) return;
    auto& list = link->watches;
    const auto same = [&](const UberJointWatchEntry& e) {
        return e.kind == kind && e.section == section && e.watch == watch;
    };
    const bool present = std::any_of(list.begin(), list.end(), same);
    if (start && !present) list.push_back({kind, section, watch});
    if (!start) std::erase_if(list, same);
}

// --- watches ------------------------------------------------------------------------

void UberObjectSection::WatchJoint(int32_t kind, const UberJointRecord* joint, const UberJointWatchRecord* watch,
                                   bool start) {
    // Turns a data watch into a range request on the owner's multibody, then notes it in the
    // link's own list. UBEROBJECT_UpdateJoints evaluates the requests, and results come back
    // through JointWatchCallback.
    UberObjectComposite* c = GetComposite();
    if (c == nullptr || c->owner == nullptr || joint == nullptr || watch == nullptr) return;
    // The bounds of a watch are read according to its kind, so a watch meant for another kind of
    // joint is ignored.
    if (watch->kind != joint->kind) return;
    int32_t axis = 0;
    float lower = 0.0f, upper = 0.0f;
    if (!UberJointWatchBounds(*watch, &axis, &lower, &upper)) {
        QEL_DPRINTF(g_dcInstance, "UberObject %s: joint watch of kind %u gives no bounds (invalid data)\n",
                    NameOf(instance), watch->kind);
        return;
    }
    const int32_t link = c->LinkIndex(joint);
    const int32_t section = c->FindSectionIndex(instance);
    if (start) {
        // Made on the first watch and kept on the owner; a stop creates none.
        if (c->owner->multibody == nullptr) c->owner->multibody = new InstanceMultibody();
        // The callback and both records travel as plain integers. JointWatchCallback casts the
        // last two back, so their order and types here must match word1 and word2 there.
        c->owner->multibody->PushRequest(kind, link, axis, lower, upper, section,
                                         reinterpret_cast<uintptr_t>(&UberObjectSection::JointWatchCallback),
                                         reinterpret_cast<uintptr_t>(joint), reinterpret_cast<uintptr_t>(watch));
        // Marks the request just added, which therefore has to be the last in the list at this
        // point.
        c->owner->multibody->Requests().back().firstTime = 1;
    } else if (c->owner->multibody != nullptr) {
        // A stop is described by kind, link, axis and section; the bounds and the watch record are
        // not passed.
        c->owner->multibody->RemoveRequests(kind, link, axis, section);
    }
    c->UpdateWatchList(joint, kind, section, c->JointWatchIndex(watch), start);
}

void UberObjectSection::JointWatchCallback(int32_t kind, int32_t section, int32_t, int32_t, int32_t inside,
                                           uintptr_t word1, uintptr_t word2) {
    // A static callback has no composite of its own, so it works only inside
    // UBEROBJECT_UpdateJoints, which sets s_watching. The section is looked up by index at that
    // moment, and a result for one no longer there is dropped.
    if (s_watching == nullptr) return;
    if (UberObjectSection* s = s_watching->GetSection(section))
        s->OnJointWatch(kind, inside != 0, reinterpret_cast<const UberJointRecord*>(word1),
                        reinterpret_cast<const UberJointWatchRecord*>(word2));
}

void UberObjectSection::OnJointWatch(int32_t kind, bool inRange, const UberJointRecord* joint,
                                     const UberJointWatchRecord* watch) {
    // What a transition must match: condition 14 on being inside the range or 15 on being outside,
    // and the watch's kind, joint and watch record, the last two as data offsets.
    struct Key {
        uint32_t condition;
        int32_t kind;
        uint32_t joint;
        uint32_t watch;
    };
    // Static because the test passed to FireFirst captures nothing and can reach the values only
    // this way. It is filled anew on each call, just before use.
    static Key key;
    key = {inRange ? 14u : 15u, kind, OffsetOf(joint), OffsetOf(watch)};
    const bool followed = FireFirst([](const UberTransitionRecord& t, int32_t) {
        return t.conditionKind == key.condition && static_cast<int32_t>(t.conditionValue) == key.kind &&
               t.conditionKey2 == key.joint && t.conditionKey3 == key.watch;
    }, 0);
    // With no transition followed the section stays as it is, but the joint has moved, so a wanted
    // obstacle is rebuilt. Destroy has to come before Init, since both work on the same member.
    if (!followed && obstacleWanted) {
        NAVOBSTACLE_Destroy(&obstacle);
        NAVOBSTACLE_Init(&obstacle, instance, false, static_cast<int32_t>(obstacleMask));
    }
}

// --- monitors -----------------------------------------------------------------------

namespace {

// The two values a monitor compares (absolute, in the joint's own units).
void MonitoredValues(const Joint& j, float& first, float& second) {
    // The first value is a turning speed and the second a sliding speed, both per tick and without
    // the readouts' conversion, so thresholds are compared in those units. A value the type does
    // not have stays 0.
    first = second = 0.0f;
    switch (j.GetType()) {
    case kJointRevolute: first = j.HingeAngleRate(); break;
    case kJointCylindrical:
        first = j.HingeAngleRate();
        second = j.SlideRate();
        break;
    case kJointPrismatic: second = j.SlideRate(); break;
    case kJointPlanar:
        first = j.PlanarTurnRate();
        second = j.PlanarSlide1Rate();
        break;
    // A ball joint has no single axis, so the length of the relative spin stands for its speed.
    case kJointBall: {
        qel::Vector3 w;
        j.GetRelativeAngularVelocity(w);
        first = qel::Vector3Length(w);
        break;
    }
    // The faster of the two angles counts, whatever its direction: rates of -0.3 and 0.1 give 0.3.
    case kJointUniversal: first = std::max(std::fabs(j.UniversalAngle1Rate()), std::fabs(j.HingeAngleRate())); break;
    case kJointThreeAxis:
        second = j.ThreeAxisSlideRate();
        first = std::max(std::fabs(j.ThreeAxisTurn1Rate()), std::fabs(j.ThreeAxisAngle2Rate()));
        break;
    case kJointBallAxes: second = qel::Vector3Length(j.AnchorRelativeVelocity()); break;
    default: break;
    }
    // Rates are signed by direction; without this a joint turning backwards at -0.4 would never
    // reach a threshold of 0.3.
    first = std::fabs(first);
    second = std::fabs(second);
}

}  // namespace

void UberObjectComposite::MonitorJoints() {
    // Indexed: an event may make or break joints.
    for (size_t i = 0; i < links.size(); ++i) {
        // Fetched again on each pass and not used once the events run, because an event that
        // changes links can leave the pointer dangling.
        UberJointLink* link = &links[i];
        const UberJointRecord* r = link->record;
        if (r->eventFlag == 0) continue;
        // 0 stands for body 1 and 1 for body 2; any other value leaves the joint unmonitored.
        if (r->monitoredSection != 0 && r->monitoredSection != 1) continue;
        Instance* at = GetSectionInstance(r->monitoredSection == 0 ? r->body1 : r->body2);
        if (at == nullptr) {
            QEL_DPRINTF(g_dcInstance, "Warning: UberObject %s joint FX attached to ground or non-existent body\n",
                        NameOf(owner));
            continue;
        }
        qel::Vector3 anchor;
        // Taken from the monitored body's side of the joint, since the two anchors can drift
        // apart. Events run at this point.
        if (r->monitoredSection == 0) link->joint->GetAnchorWorld1(anchor);
        else link->joint->GetAnchorWorld2(anchor);
        float first = 0.0f, second = 0.0f;
        MonitoredValues(*link->joint, first, second);
        // One slot for each value, as a value can cross its threshold in one direction at most
        // during an update. -1 means no event.
        int32_t events[2] = {-1, -1};
        // monitor[0] remembers the side of the threshold, so events mark crossings only. With a
        // threshold of 0.5 and the memory clear, speeds 0.2, 0.6, 0.7, 0.4 give nothing, event 9,
        // nothing, event 11. With a threshold of 0 event 9 comes once and 11 never, as the speed
        // is not negative.
        if (first >= r->threshold1 && link->monitor[0] == 0) {
            events[0] = 9;
            link->monitor[0] = 1;
        } else if (first < r->threshold1 && link->monitor[0] != 0) {
            events[0] = 11;
            link->monitor[0] = 0;
        }
        // Same rule for the sliding speed, with its own threshold and memory and events 10 and 12.
        if (second >= r->threshold2 && link->monitor[1] == 0) {
            events[1] = 10;
            link->monitor[1] = 1;
        } else if (second < r->threshold2 && link->monitor[1] != 0) {
            events[1] = 12;
            link->monitor[1] = 0;
        }
        // Without an event list the memories above still change, but nothing is run.
        const uint16_t* list = r->events.IsNull() ? nullptr : r->events.Get();
        for (int32_t e : events)
            if (e >= 0 && list != nullptr) INSTANCE_RunEventInstructions(at, at->object, e, 0, &anchor, list);
    }
}

void UBEROBJECT_UpdateJoints(UberObjectComposite* composite) {
    if (composite == nullptr || composite->owner == nullptr) return;
    // Saved and put back, so an update started from within another leaves the outer one with its
    // own composite.
    UberObjectComposite* outer = s_watching;
    s_watching = composite;
    // Calls JointWatchCallback for this composite, so s_watching must be set before and kept until
    // it returns.
    PHYSOBJ_UpdateJointWatches(composite->owner);
    s_watching = outer;
    // Comes after the watches, so it sees the joints as the transitions they fired have left them.
    composite->MonitorJoints();
}

// --- readouts -----------------------------------------------------------------------

namespace {

// Truncated to an integer (as its 32 bits); values past the integers (an
// unlimited force) answer the nearest one.
uintptr_t Answer(float value) {
    // The upper bound is the largest float below 2^31; 2147483647 would round up to 2^31, which
    // does not fit the cast. So -12.7 answers 0xFFFFFFF4 (-12) and an unlimited force answers
    // 2147483520. NaN passes through clamp and is turned to 0 below.
    const float x = std::clamp(value, -2147483648.0f, 2147483520.0f);
    return static_cast<uintptr_t>(static_cast<uint32_t>(static_cast<int32_t>(std::isnan(x) ? 0.0f : x)));
}

// Whether axis `axis` of the joint's type reads in degrees; false with
// `known` clear for types whose axes have no unit here.
bool AxisAngular(uint8_t type, int32_t axis, bool& known) {
    // Set first, so only the default case has to clear it.
    known = true;
    switch (type) {
    case kJointRevolute:
    case kJointUniversal: return true;
    case kJointPlanar: return axis == 2;
    case kJointThreeAxis: return axis != 0;
    case kJointPrismatic:
    case kJointBallAxes:
    case kJointLinearMotor: return false;
    default: known = false; return false;
    }
}

// Converts from the joint's radians and ticks to degrees and seconds: a turn of 0.05 a tick reads
// about 85.9. Apart from the universal joint in the first two groups, the query is not matched to
// the joint's type, so the asker must choose one that fits.
float ReadValue(const Joint& j, int32_t query) {
    switch (query) {
    case 258: case 260: case 268: case 273:
        return (j.GetType() == kJointUniversal ? j.UniversalAngle1() : j.HingeAngle()) * kDegrees;
    case 259: case 261:
        return (j.GetType() == kJointUniversal ? j.UniversalAngle1Rate() : j.HingeAngleRate()) * kAngularRate;
    case 262: case 264: return j.SlidePosition();
    case 263: case 265: return j.SlideRate() * kLinearRate;
    case 266: return j.PlanarSlide1();
    case 267: return j.PlanarSlide2();
    case 269: return j.PlanarSlide1Rate() * kLinearRate;
    case 270: return j.PlanarSlide2Rate() * kLinearRate;
    case 271: return j.PlanarTurnRate() * kAngularRate;
    case 272: return j.ThreeAxisSlide();
    case 274: return j.ThreeAxisAngle2() * kDegrees;
    case 275: return j.ThreeAxisSlideRate() * kLinearRate;
    case 276: return j.ThreeAxisTurn1Rate() * kAngularRate;
    case 277: return j.ThreeAxisAngle2Rate() * kAngularRate;
    case 278: return j.UniversalAngle2() * kDegrees;
    case 279: return j.HingeAngleRate() * kAngularRate;   // the universal joint's second angle speed
    case 280: return j.UniversalAngle1() * kDegrees;
    case 281: return j.UniversalAngle1Rate() * kAngularRate;
    // Three queries in a row are the components: 282 gives component 0, 283 gives 1 and 284 gives
    // 2. The relative velocity below follows the same scheme.
    case 282: case 283: case 284: return qel::Vector3Component(j.AnchorSeparation(), query - 282);
    case 285: case 286: case 287: return qel::Vector3Component(j.AnchorRelativeVelocity(), query - 285) * kLinearRate;
    default: return 0.0f;
    }
}

}  // namespace

uintptr_t UberObjectComposite::QueryJoint(int32_t query, uintptr_t data) const {
    // Here and in the next range `data` is the link index itself. It is unsigned, so the one
    // comparison also turns away negative numbers.
    if (query == kQueryJoint) {
        return data < links.size() ? reinterpret_cast<uintptr_t>(links[data].joint) : 0;
    }
    if (query >= 258 && query <= 287) {
        return data < links.size() ? Answer(ReadValue(*links[data].joint, query)) : 0;
    }
    if (query < 289 || query > 294) return INSTANCE_DefaultQuery(owner, query);
    // {link index, axis}.
    if (data == 0) return 0;
    // From here on `data` is the address of two 32-bit integers that the asker must provide; only
    // a null address is caught.
    int32_t words[2];
    std::memcpy(words, reinterpret_cast<const void*>(data), sizeof words);
    const UberJointLink* link = Link(words[0]);
    const int32_t axis = words[1];
    // The axis is checked before use because it indexes j.motor below.
    if (link == nullptr || axis < 0 || axis >= Joint::kLimitAxes) return 0;
    const Joint& j = *link->joint;
    // An axis with either a limit or a motor is accepted, so asking for the one it lacks still
    // gets past this point.
    if (!Joint::HasLimitAxis(j.GetType(), axis) && !Joint::HasMotorAxis(j.GetType(), axis)) return 0;
    bool known = false;
    const bool angular = AxisAngular(j.GetType(), axis, known);
    // Speeds and bounds cannot be converted without a unit and go to the default answer; the
    // enables and the force need none and are still answered.
    if (!known && (query == 290 || query == 293 || query == 294)) return INSTANCE_DefaultQuery(owner, query);
    float low = 0.0f, high = 0.0f;
    j.GetLimits(axis, low, high);
    switch (query) {
    case 289: return j.IsMotorEnabled(axis) ? 1 : 0;
    case 292: return j.IsLimitEnabled(axis) ? 1 : 0;
    // Reverses the scaling of ApplyMotors. Answer then cuts off the fraction, so a value that
    // comes back as 89.99 reads 89.
    case 290: return Answer(j.motor[axis].velocity * (angular ? kAngularRate : kLinearRate));
    case 291: return Answer(j.motor[axis].maxForce);
    case 293: return Answer(high * (angular ? kDegrees : 1.0f));
    // Only 294, the lower bound, can arrive here, as the range check above has let through nothing
    // but 289 to 294.
    default: return Answer(low * (angular ? kDegrees : 1.0f));
    }
}
