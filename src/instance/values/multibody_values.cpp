/*
 * Gives scripts four value types over an instance's physics: atom, joint, motor and multibody.
 * Such a value is a few plain words, the first an instance id, which the natives turn into a live
 * instance on each call, so they must cope with one that is gone. From there they reach atoms and
 * joints through numbered instance queries, act on the body or joint directly, or post a message
 * to the instance. Missing targets give a zero, false or empty result. Type classes near the end
 * tie native row numbers to the functions, and the last function registers the four makers.
 */
#include "instance/values/multibody_values.h"

#include <cstring>
#include <new>

#include "core/containers/scratch.h"
#include "core/debug/debug_channels.h"
#include "core/math/vector.h"
#include "data/objects/object_definition.h"
#include "instance/messages/anchor.h"
#include "instance/record/instance.h"
#include "instance/messages/instance_attach.h"
#include "instance/birth/instance_birth.h"
#include "instance/messages/instance_message.h"
#include "instance/model/instance_part_impulse.h"
#include "instance/messages/instance_query.h"
#include "instance/values/instance_values.h"
#include "instance/values/value_owner.h"
#include "physics/body.h"
#include "physics/geometry.h"
#include "physics/instance_multibody.h"
#include "physics/joint.h"
#include "physics/physics_math.h"
#include "script/native_args.h"
#include "script/native_classes.h"
#include "script/script_values.h"

using qel::ArgB;
using qel::ArgF;
using qel::ArgI;
using qel::ArgRef;
using qel::Ref32;
using qel::ResultB;
using qel::ResultF;
using qel::ResultI;
using qel::ScriptObject;
using qel::Vector3;

namespace {

constexpr int32_t kQueryBreakableState = 204;
constexpr int32_t kQueryJoint = 254;       // data: the joint index
constexpr int32_t kQueryJointInUse = 255;  // data: the joint index
constexpr int32_t kQueryJointCount = 307;
constexpr int32_t kQueryAtomCount = 321;
constexpr int32_t kQueryAtoms = 322;
constexpr int32_t kQueryBreakable = 366;

// Messages 14 and 44 carry a script integer, 15 and 53 an index, and 45 a 0 or 1. Message 14 needs
// two numbers, so its payload is a pointer to a pair; the others fit in the payload word.
constexpr int32_t kMessageAtomValue = 14;
constexpr int32_t kMessageAtomStored = 15;
constexpr int32_t kMessageMultibodyValue = 44;
constexpr int32_t kMessageInvincible = 45;
constexpr int32_t kMessageJoint = 53;

// Joint read-outs in script units: degrees, degrees per second and units per
// second from radians, radians per frame and units per frame.
constexpr float kDegreesPerRadian = 57.29577791868204f;
// The degree factor times 30 frames per second: 57.29578 x 30 is about 1718.873. A joint turning
// 0.1 radians a frame reads as about 171.9 degrees per second.
constexpr float kDegreesPerSecondPerRadianPerFrame = 1718.8733375604613f;
constexpr float kUnitsPerSecondPerUnitPerFrame = 29.999998092651367f;
// And back for the motor targets.
constexpr float kRadiansPerFramePerDegreePerSecond = 0.0005817764335208469f;
// One thirtieth, the inverse of the read-out factor above. These factors hold for 30 frames per
// second, so a change of that rate has to change the four speed constants together.
constexpr float kUnitsPerFramePerUnitPerSecond = 0.03333333507180214f;

// The text goes in as an argument of a fixed format, so a percent sign in it is printed as it
// stands.
void Report(const char* text) { QEL_DPRINTF(g_dcScriptCritical, "%s\n", text); }

// Every value's first word is the instance id.
Instance* Bound(ScriptObject* self) {
    // Null in, null out: the natives can call this on their value without a test of their own, and
    // one null check on the result covers both a missing value and an instance that can't be
    // found.
    if (self == nullptr) return nullptr;
    uint32_t id;
    std::memcpy(&id, self, 4);
    return VALUE_InstanceFromId(id);
}
// The raw id without the lookup, for building another value. It keeps an id whose instance does
// not exist at the moment, where Bound would give null.
uint32_t BoundId(ScriptObject* self) {
    uint32_t id = 0;
    if (self != nullptr) std::memcpy(&id, self, 4);
    return id;
}
// The joint index of a joint value, four bytes in. There is no null test here, so callers make
// sure of the value first, mostly by a successful Bound.
int32_t SecondWord(ScriptObject* self) {
    int32_t w;
    std::memcpy(&w, reinterpret_cast<const uint8_t*>(self) + 4, 4);
    return w;
}

Vector3 VectorOf(const qel::ScriptVector& v) { return Vector3(v.x, v.y, v.z); }
// Writes four words, the last one zero, since a script vector result takes 16 bytes. Position
// results go through the shorter form below instead.
void ResultVector(Ref32<void> result, const Vector3& v) {
    const float words[4] = {v.x, v.y, v.z, 0.0f};
    qel::ResultWords(result, words, 16);
}
// A position result slot is a constructed value already in the list: only its
// coordinates are written.
void ResultPosition(Ref32<void> result, const Vector3& v) {
    const float words[3] = {v.x, v.y, v.z};
    qel::ResultWords(result, words, 12);
}
// Takes ownership of the anchor in both cases. With a result slot the value owns it and drops what
// it held before; a null anchor empties the value.
void ResultAnchor(Ref32<void> result, qel::IAnchor* anchor) {
    if (result.IsNull()) {
        // The script did not ask for the result, so nobody else would free the anchor. Deleting
        // null is allowed.
        delete anchor;
        return;
    }
    static_cast<NtAnchor*>(result.Get())->Set(anchor);
}
// Lends the anchor held by the argument: the script value still owns it, so callers use it within
// the native and don't delete it. Null covers a missing argument, an empty value and a holder
// without an anchor.
qel::IAnchor* AnchorArg(int32_t argc, const uint32_t* args, int32_t i) {
    const auto* value = ArgRef<NtAnchor>(argc, args, i);
    const AnchorRef* held = value != nullptr ? value->Get() : nullptr;
    return held != nullptr ? held->m_anchor : nullptr;
}

// ---- atoms ---------------------------------------------------------------

int32_t AtomCount(Instance* object) {
    // A negative answer counts as no atoms, so loops and range checks can rely on a count of zero
    // or more.
    const auto count = static_cast<int32_t>(INSTANCE_Query(object, kQueryAtomCount));
    return count > 0 ? count : 0;
}
// The query answers with the address of an array of instance pointers. It may be null, and so may
// its entries; the length comes from AtomCount.
Instance* const* AtomArray(Instance* object) {
    return reinterpret_cast<Instance* const*>(INSTANCE_Query(object, kQueryAtoms));
}
// Atom i of the object; out of range reports when asked. Null also for a
// null array or entry.
Instance* AtomAt(Instance* object, int32_t i, bool report) {
    if (object == nullptr) return nullptr;
    // Valid indices run from 0 to count - 1: with 3 atoms, 2 passes while 3 and -1 are refused.
    // The test must come before the array is read, as the array carries no length.
    if (i < 0 || i >= AtomCount(object)) {
        if (report) Report("Atom index out of range");
        return nullptr;
    }
    Instance* const* atoms = AtomArray(object);
    return atoms != nullptr ? atoms[i] : nullptr;
}
Body* BodyOf(const Instance* atom) { return atom != nullptr ? static_cast<Body*>(atom->rigidBody) : nullptr; }
// The common start of the per-atom multibody natives: argument 0 is the atom index, and a bad one
// is reported. Null also means an atom without a rigid body, which is not reported.
Body* AtomBody(ScriptObject* self, int32_t argc, const uint32_t* args) {
    return BodyOf(AtomAt(Bound(self), ArgI(argc, args, 0), true));
}

// Calls f on every atom body; a null array is no atoms, and reports when the
// native names that case.
template <class F>
bool ForEachAtomBody(Instance* object, bool reportEmpty, F f) {
    if (object == nullptr) return false;
    // The array is checked before the count is used, so a null array with a non-zero count is
    // never indexed.
    Instance* const* atoms = AtomArray(object);
    if (atoms == nullptr) {
        if (reportEmpty) Report("Multibody has no atoms");
        return false;
    }
    // Entries that are null or have no body are skipped, so f may run fewer times than the count.
    // f gets no index and can't stop the loop.
    const int32_t count = AtomCount(object);
    for (int32_t i = 0; i < count; ++i)
        if (Body* body = BodyOf(atoms[i])) f(body);
    return true;
}

// A breakable parent that is not in its state 204 takes an atom's pushes too.
Body* ParentBody(const Instance* atom) {
    Instance* parent = atom->attachment.parentInstance;
    // Null when there is no parent, when query 366 gives zero, or when query 204 gives non-zero.
    // The order matters: the queries need a parent to ask.
    if (parent == nullptr || INSTANCE_Query(parent, kQueryBreakable) == 0 ||
        INSTANCE_Query(parent, kQueryBreakableState) != 0)
        return nullptr;
    return BodyOf(parent);
}

// Forces and torque go to the body's accumulating calls, impulses to its immediate ones. The two
// AtPoint kinds are the ones that use a position.
enum class Push { ForceAtPoint, Force, Torque, ImpulseAtPoint, Impulse };

// Does one push on one body. The position is ignored for Force, Torque and Impulse, so callers
// pass a default vector there.
void Apply(Body* body, Push kind, const Vector3& v, const Vector3& at) {
    // Woken before the push, so a sleeping body is awake when the force or impulse reaches it.
    body->Wake();
    switch (kind) {
        case Push::ForceAtPoint: body->AddForceAtPoint(v, at); break;
        case Push::Force: body->AddForce(v); break;
        case Push::Torque: body->AddTorque(v); break;
        case Push::ImpulseAtPoint: body->ApplyImpulseAtPoint(v, at); break;
        case Push::Impulse: body->ApplyLinearImpulse(v); break;
    }
}

// Magnitude x the normalised direction: first on a qualifying parent's body,
// then on the atom's. A zero direction does nothing.
void PushAtom(const Instance* atom, Push kind, float magnitude, const Vector3& direction, const Vector3& at) {
    // A zero vector has no direction and must not reach the normalising step, which would divide
    // by its length.
    if (atom == nullptr || qel::Vector3IsZero(direction)) return;
    Vector3 unit;
    qel::Vector3GetNormalized(direction, unit);
    // The length of the direction has no effect on strength: magnitude 10 along (0, 0, 5) gives
    // (0, 0, 10). A negative magnitude pushes the opposite way.
    const Vector3 v(unit.x * magnitude, unit.y * magnitude, unit.z * magnitude);
    // The push is not shared out: parent and atom both get the full vector, at the same point. An
    // atom without a body still passes the push to its parent.
    if (Body* parent = ParentBody(atom)) Apply(parent, kind, v, at);
    if (Body* body = BodyOf(atom)) Apply(body, kind, v, at);
}

// Sends two integers through a message that has room for one word, by posting the address of a
// pair. The handler finds a in the first word and b in the second.
void PostPair(Instance* instance, int32_t message, int32_t a, int32_t b) {
    // Eight bytes hold the two 32-bit integers. The block belongs to the scratch ring and is not
    // freed here.
    auto* pair = static_cast<int32_t*>(qel::ScratchRing_Alloc(8));
    pair[0] = a;
    pair[1] = b;
    INSTANCE_PostMessage(instance, message, reinterpret_cast<uintptr_t>(pair));
}

// ---- joints --------------------------------------------------------------

Joint* JointOf(Instance* object, int32_t j) {
    // The index passes through uint32_t so that a negative one is zero-extended: -1 reaches the
    // query as 0xFFFFFFFF on a 64-bit build, not as a pointer-wide -1. No range check happens
    // here.
    return object != nullptr ? reinterpret_cast<Joint*>(INSTANCE_QueryWithData(
                                   object, kQueryJoint, static_cast<uintptr_t>(static_cast<uint32_t>(j))))
                             : nullptr;
}
// Joint j of a multibody value, after the range check of query 307.
Joint* CheckedJoint(Instance* object, int32_t j) {
    if (object == nullptr) return nullptr;
    // Kept signed for the comparison below. A count of zero or less refuses every index.
    const auto count = static_cast<int32_t>(INSTANCE_Query(object, kQueryJointCount));
    if (j < 0 || j >= count) {
        Report("Joint index out of range");
        return nullptr;
    }
    return JointOf(object, j);
}
Joint* MultibodyJoint(ScriptObject* self, int32_t argc, const uint32_t* args) {
    return CheckedJoint(Bound(self), ArgI(argc, args, 0));
}
// Script axes count from 1 to 3.
bool AxisArg(int32_t argc, const uint32_t* args, int32_t i, const char* outOfRange, int32_t& axis) {
    // Script axes 1, 2 and 3 become 0, 1 and 2; 0 and 4 are reported and refused, not clamped. On
    // failure the output is left as it was, so callers must test the return value before using it.
    const int32_t a = ArgI(argc, args, i);
    if (a < 1 || a > 3) {
        Report(outOfRange);
        return false;
    }
    axis = a - 1;
    return true;
}
constexpr const char* kLimitRange = "Limit index out of range";
constexpr const char* kMotorRange = "Motor index out of range";

// ======================================================================
// "atom"

AtomRef AtomSelf(ScriptObject* self) {
    // Copied out byte by byte since the pointer's type is ScriptObject, not the value. The caller
    // must have checked it for null.
    AtomRef a;
    std::memcpy(&a, self, sizeof a);
    return a;
}
// The atom a value names, quietly null when the index names none.
Instance* AtomOfValue(ScriptObject* self) {
    // Quiet because an atom value can carry an index that nobody has checked yet, as MbAtomRef
    // makes one from the number it is given.
    return self != nullptr ? AtomAt(Bound(self), AtomSelf(self).atom, false) : nullptr;
}
// The check for natives that post a message about the atom and need just its index. It doesn't
// look at the atom array, so an index can pass here although its entry is null.
bool AtomIndexValid(ScriptObject* self) {
    Instance* object = Bound(self);
    const int32_t i = self != nullptr ? AtomSelf(self).atom : -1;
    return object != nullptr && i >= 0 && i < AtomCount(object);
}

// Posts the pair (atom index, argument 0) to the owning instance, not to the atom. For atom 2 and
// argument 7 the handler reads 2, then 7.
void AtomPostValue(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void>) {
    if (AtomIndexValid(self)) PostPair(Bound(self), kMessageAtomValue, AtomSelf(self).atom, ArgI(argc, args, 0));
}
// Goes through PostStoredMessage, the same path as the multibody form, so both send message 15
// with the index as its payload.
void AtomPostStored(ScriptObject* self, int32_t, const uint32_t*, Ref32<void>) {
    if (AtomIndexValid(self)) PostStoredMessage(StoredMessageRef{Bound(self), AtomSelf(self).atom});
}
void AtomForce(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void>) {
    const qel::IAnchor* anchor = AnchorArg(argc, args, 1);
    const auto* direction = ArgRef<const qel::ScriptVector>(argc, args, 2);
    // Arguments are magnitude, anchor, direction. Both references are needed; without either one
    // the call ends before the atom is looked up.
    if (anchor == nullptr || direction == nullptr) return;
    const Instance* atom = AtomOfValue(self);
    if (atom == nullptr) return;
    Vector3 at;
    // The anchor is asked for its position now, so the force acts where the anchor is at the time
    // of the call.
    anchor->GetPosition(at);
    PushAtom(atom, Push::ForceAtPoint, ArgF(argc, args, 0), VectorOf(*direction), at);
}
void AtomTorque(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void>) {
    const auto* axis = ArgRef<const qel::ScriptVector>(argc, args, 1);
    if (axis == nullptr) return;
    // A null atom is handled inside PushAtom. The last vector fills the position parameter, which
    // a torque does not use.
    PushAtom(AtomOfValue(self), Push::Torque, ArgF(argc, args, 0), VectorOf(*axis), Vector3());
}
// The impulse goes to the breakable parent alone when it qualifies.
void AtomImpulse(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void>) {
    const qel::IAnchor* anchor = AnchorArg(argc, args, 1);
    const auto* direction = ArgRef<const qel::ScriptVector>(argc, args, 2);
    if (anchor == nullptr || direction == nullptr || self == nullptr) return;
    Instance* object = Bound(self);
    if (object == nullptr) return;
    // This takes another route than the forces: the instance and atom index go to the part-impulse
    // code, which picks the body, so PushAtom and its double push are not involved.
    ApplyImpulseToInstancePart(InstancePartRef{object, AtomSelf(self).atom}, ArgF(argc, args, 0), *anchor,
                               VectorOf(*direction));
}

// ======================================================================
// "joint"

Joint* JointOfValue(ScriptObject* self) { return self != nullptr ? JointOf(Bound(self), SecondWord(self)) : nullptr; }

// The payload is the joint index itself. SecondWord may read the value here because a found
// instance proves it non-null.
void JointPost(ScriptObject* self, int32_t, const uint32_t*, Ref32<void>) {
    if (Instance* object = Bound(self))
        INSTANCE_PostMessage(object, kMessageJoint, static_cast<uint32_t>(SecondWord(self)));
}
// The left side of the && guards both the query and SecondWord, so a null value answers false
// without being read.
void JointInUse(ScriptObject* self, int32_t, const uint32_t*, Ref32<void> result) {
    Instance* object = Bound(self);
    ResultB(result, object != nullptr &&
                        INSTANCE_QueryWithData(object, kQueryJointInUse, static_cast<uint32_t>(SecondWord(self))) != 0);
}
// Writes a result even without a joint: the vector then goes back as it was built. The torque form
// below works the same way.
void JointFeedbackForce(ScriptObject* self, int32_t, const uint32_t*, Ref32<void> result) {
    Vector3 v;
    if (const Joint* joint = JointOfValue(self)) joint->GetFeedbackForce(v);
    ResultVector(result, v);
}
void JointFeedbackTorque(ScriptObject* self, int32_t, const uint32_t*, Ref32<void> result) {
    Vector3 v;
    if (const Joint* joint = JointOfValue(self)) joint->GetFeedbackTorque(v);
    ResultVector(result, v);
}

// One typed read-out: a joint of another type is reported and measured all
// the same.
struct JointReadout {
    const char* name;
    const char* typeName;
    uint8_t type;
    // The member function that measures, called on the joint found; its raw number is multiplied
    // by the scale to reach script units.
    float (Joint::*measure)() const;
    float scale;
};
// The position in this table is the template index of JointRead, and so fixes the native row. An
// entry put in the middle would shift the rows after it. The names are used in the report text.
constexpr JointReadout kReadouts[] = {
    {"RevoluteAngle", "Revolute", kJointRevolute, &Joint::HingeAngle, kDegreesPerRadian},
    {"RevoluteAngleSpeed", "Revolute", kJointRevolute, &Joint::HingeAngleRate, kDegreesPerSecondPerRadianPerFrame},
    {"PrismaticTranslation", "Prismatic", kJointPrismatic, &Joint::SlidePosition, 1.0f},
    {"PrismaticTranslationSpeed", "Prismatic", kJointPrismatic, &Joint::SlideRate, kUnitsPerSecondPerUnitPerFrame},
    {"CylinidricalAngle", "Cylindrical", kJointCylindrical, &Joint::HingeAngle, kDegreesPerRadian},
    {"CylinidricalAngleSpeed", "Cylindrical", kJointCylindrical, &Joint::HingeAngleRate,
     kDegreesPerSecondPerRadianPerFrame},
    {"CylinidricalTranslation", "Cylindrical", kJointCylindrical, &Joint::SlidePosition, 1.0f},
    {"CylinidricalTranslationSpeed", "Cylindrical", kJointCylindrical, &Joint::SlideRate,
     kUnitsPerSecondPerUnitPerFrame},
    {"UniversalAngle1", "Universal", kJointUniversal, &Joint::UniversalAngle1, kDegreesPerRadian},
    {"UniversalAngle2", "Universal", kJointUniversal, &Joint::UniversalAngle2, kDegreesPerRadian},
    {"PlanarTranslation1", "Planar", kJointPlanar, &Joint::PlanarSlide1, 1.0f},
    {"PlanarTranslation2", "Planar", kJointPlanar, &Joint::PlanarSlide2, 1.0f},
};
// Rows 4 to 15 are the twelve read-outs, row = 4 + table index: row 9 reads entry 5, the
// cylindrical angle speed. Rows 16 and 17 follow with the motor makers.
constexpr uint32_t kFirstReadoutRow = 4;

// The entry is a template argument because a native takes no extra data; each instantiation is a
// separate function with the plain native signature.
template <int kReadout>
void JointRead(ScriptObject* self, int32_t, const uint32_t*, Ref32<void> result) {
    const JointReadout& r = kReadouts[kReadout];
    const Joint* joint = JointOfValue(self);
    if (joint == nullptr) {
        ResultF(result, 0.0f);
        return;
    }
    // A report, not a refusal: the measure below still runs and its number is returned.
    if (joint->GetType() != r.type)
        QEL_DPRINTF(g_dcScriptCritical, "%s: Joint must be of type %s.\n", r.name, r.typeName);
    // An angle of 1.5708 radians comes back as about 90 degrees, and a slide rate of 0.5 units per
    // frame as about 15 units per second.
    ResultF(result, (joint->*r.measure)() * r.scale);
}

// Copies the whole motor value, instance, joint and axis, into the result slot.
void ResultMotor(Ref32<void> result, const MotorRef& motor) { qel::ResultWords(result, &motor, sizeof motor); }
// Unlike SecondWord this accepts a null value, which becomes instance 0, joint 0, so the motor
// makers can go on and still fill their result.
JointRef JointSelf(ScriptObject* self) {
    JointRef j{0, 0};
    if (self != nullptr) std::memcpy(&j, self, sizeof j);
    return j;
}
// Argument 0 is the axis counted from 1. A joint whose instance can't be found is reported, yet a
// motor value is still returned; it fails later, when one of its own natives runs.
void JointMotor(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void> result) {
    ResultMotor(result, MotorRef::FromOneBased(JointSelf(self), ArgI(argc, args, 0)));
}
// The same motor value as the native above, without the report.
void JointMotorQuiet(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void> result) {
    ResultMotor(result, MotorRef::FromOneBasedQuiet(JointSelf(self), ArgI(argc, args, 0)));
}

// ======================================================================
// "motor"

// The motor's joint; a value without an instance reports `unbound`.
Joint* MotorJoint(ScriptObject* self, const char* unbound, int32_t& axis) {
    Instance* object = Bound(self);
    // Also the null test for the value itself, which makes the copy below possible. The text names
    // the native, so the log shows which call was refused.
    if (object == nullptr) {
        Report(unbound);
        return nullptr;
    }
    MotorRef m;
    std::memcpy(&m, self, sizeof m);
    // Zero-based already, as the motor makers convert it. It is set before the joint query, but
    // callers use it only when a joint comes back.
    axis = m.axis;
    return JointOf(object, m.joint);
}
void MotorEnable(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void>) {
    int32_t axis = 0;
    if (Joint* joint = MotorJoint(self, "Can't Enable uninitialized Motor.", axis))
        joint->EnableMotor(axis, ArgB(argc, args, 0));
}
// Degrees per second in, radians per frame out: 90 becomes about 0.05236.
void MotorAngularVelocity(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void>) {
    int32_t axis = 0;
    if (Joint* joint = MotorJoint(self, "Can't SetAngularVelocity for uninitialized Motor.", axis))
        joint->SetMotorVelocity(axis, ArgF(argc, args, 0) * kRadiansPerFramePerDegreePerSecond);
}
// The same joint call as the angular form with another scale: 30 units per second becomes about 1
// unit per frame. The script's choice of native decides the unit; the joint's type is not checked
// here.
void MotorLinearVelocity(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void>) {
    int32_t axis = 0;
    if (Joint* joint = MotorJoint(self, "Can't SetLinearVelocity for uninitialized Motor.", axis))
        joint->SetMotorVelocity(axis, ArgF(argc, args, 0) * kUnitsPerFramePerUnitPerSecond);
}
// The force goes through unscaled, in the joint's own unit.
void MotorMaxForce(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void>) {
    int32_t axis = 0;
    if (Joint* joint = MotorJoint(self, "Can't SetMaxForce for uninitialized Motor.", axis))
        joint->SetMotorMaxForce(axis, ArgF(argc, args, 0));
}

// ======================================================================
// "multibody"

void MbAtomRef(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void> result) {
    // Makes an atom value out of the instance id and argument 0. Neither is checked here: a bad
    // index shows up when the atom value is used. Both words are written even for a null multibody
    // value, with id 0.
    const uint32_t words[2] = {BoundId(self), static_cast<uint32_t>(ArgI(argc, args, 0))};
    qel::ResultWords(result, words, 8);
}
// Bodies of the atoms, not the object's own body. An object without an atom array is reported; the
// sleeping, mass and any-asleep natives do the same.
void MbWakeAll(ScriptObject* self, int32_t, const uint32_t*, Ref32<void>) {
    ForEachAtomBody(Bound(self), true, [](Body* b) { b->Wake(); });
}
void MbSleepAll(ScriptObject* self, int32_t, const uint32_t*, Ref32<void>) {
    ForEachAtomBody(Bound(self), true, [](Body* b) { b->Sleep(); });
}
void MbAnyAsleep(ScriptObject* self, int32_t, const uint32_t*, Ref32<void> result) {
    // Stays false without an instance or atoms. After the first sleeping body the others are no
    // longer asked, though the loop runs on.
    bool any = false;
    ForEachAtomBody(Bound(self), true, [&](Body* b) { any = any || b->IsAsleep(); });
    ResultB(result, any);
}
void MbSetInvincible(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void>) {
    Instance* object = Bound(self);
    if (object == nullptr) return;
    // The message is posted only to an instance that answers query 366 with non-zero; others get a
    // report and no message.
    if (INSTANCE_Query(object, kQueryBreakable) == 0) {
        Report("Object must be Breakable to set Invincibiliy.");
        return;
    }
    INSTANCE_PostMessage(object, kMessageInvincible, ArgB(argc, args, 0) ? 1 : 0);
}
// The answer of query 307 as it comes, without the lower bound of zero that AtomCount applies.
void MbJointCount(ScriptObject* self, int32_t, const uint32_t*, Ref32<void> result) {
    Instance* object = Bound(self);
    ResultI(result, object != nullptr ? static_cast<int32_t>(INSTANCE_Query(object, kQueryJointCount)) : 0);
}
void MbAtomCount(ScriptObject* self, int32_t, const uint32_t*, Ref32<void> result) {
    Instance* object = Bound(self);
    ResultI(result, object != nullptr ? AtomCount(object) : 0);
}
void MbTotalMass(ScriptObject* self, int32_t, const uint32_t*, Ref32<void> result) {
    // Sums over atoms that have a body; one without adds nothing. No atoms gives 0.
    float mass = 0.0f;
    ForEachAtomBody(Bound(self), true, [&](Body* b) { mass += b->GetMass(); });
    ResultF(result, mass);
}
// Keeps row 9 callable with no effect; the result slot is not written.
void MbNothing(ScriptObject*, int32_t, const uint32_t*, Ref32<void>) {}
// The bit has the reverse sense: set means disabled. Turning a body on therefore clears it.
void SetEnabled(Body* body, bool on) {
    if (on)
        body->ClearFlagBit6();
    else
        body->SetFlagBit6();
}
void MbEnableAll(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void>) {
    // Read once before the loop, so the bodies all get the same state. A missing atom array is not
    // reported here.
    const bool on = ArgB(argc, args, 0);
    ForEachAtomBody(Bound(self), false, [&](Body* b) { SetEnabled(b, on); });
}
void MbAllEnabled(ScriptObject* self, int32_t, const uint32_t*, Ref32<void> result) {
    Instance* object = Bound(self);
    // An instance with no atom bodies answers true, since nothing contradicts it; no instance
    // answers false. One disabled body is enough to make it false.
    bool all = object != nullptr;
    ForEachAtomBody(object, false, [&](Body* b) { all = all && b->IsDisabled() == 0; });
    ResultB(result, all);
}

// Natives 12 and 13 write a byte into the records of the primitives the
// object's own body was made from, at three fixed positions whatever the
// kind. The kinds' records differ in size, so a position past the end of a
// record is left alone; geometries whose owner data is not one of the
// instance's own primitive entries are not touched.
uint32_t PrimitiveRecordSize(uint8_t type) {
    // The bound for the byte writes below. An unknown kind has size 0, so no position fits and its
    // record is left untouched.
    switch (type) {
    case kPrimitiveSphere: return kObjectSphereSize;
    case kPrimitiveBox: return kObjectBoxSize;
    case kPrimitiveCapsule: return kObjectCapsuleSize;
    case kPrimitiveMesh: return kObjectMeshSize;
    default: return 0;
    }
}
// Searches the instance's primitives, model by model, for the one at this address. The entry is
// just compared, not read, because geometry owner data may point to something else; the pointer
// returned is known to be a primitive.
const InstancePrimitive* OwnPrimitive(const Instance* object, const void* entry) {
    const ObjectDefinition* def = INSTANCE_GetDefinition(object);
    // A missing definition gives no model count and a missing model state gives nothing to search,
    // so both end the search before the loops.
    if (def == nullptr || object->modelState == nullptr || entry == nullptr) return nullptr;
    for (int32_t m = 0; m < def->modelCount; ++m) {
        const InstanceModelState& state = object->modelState[m];
        for (int32_t p = 0; p < state.primitiveCount; ++p)
            if (&state.primitives[p] == entry) return &state.primitives[p];
    }
    return nullptr;
}
void WritePrimitiveBytes(ScriptObject* self, int32_t argc, const uint32_t* args, const uint32_t (&at)[3]) {
    Instance* object = Bound(self);
    // The instance's own body, unlike the other body natives here, which work on its atoms.
    // Without one there is nothing to write.
    const auto* body = object != nullptr ? static_cast<const Body*>(object->rigidBody) : nullptr;
    if (body == nullptr) return;
    // Keeps the low eight bits of the argument: 1 stays 1, 256 becomes 0.
    const auto value = static_cast<uint8_t>(ArgI(argc, args, 0));
    // Walks the body's geometry list. A geometry without owner data, with a foreign owner or
    // without a record is passed over, and the walk goes on.
    for (const Geometry* g = body->GetFirstGeometry(); g != nullptr; g = g->nextInBody) {
        const auto* owner = static_cast<const GeometryOwner*>(g->GetOwnerData());
        const InstancePrimitive* e = owner != nullptr ? OwnPrimitive(object, owner->data) : nullptr;
        if (e == nullptr || e->data == nullptr) continue;
        // The records live in the object's loaded data, shared by its instances.
        auto* record = const_cast<uint8_t*>(e->data);
        // Each position is tested on its own against the size for this kind, so a short record may
        // get one byte and a longer one two or three. A position equal to the size is already
        // outside.
        for (uint32_t position : at)
            if (position < PrimitiveRecordSize(e->type)) record[position] = value;
    }
}
// Native 12. It differs from native 13 only in the positions, which there are one byte further on.
void MbSetPrimitiveByteA(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void>) {
    WritePrimitiveBytes(self, argc, args, {22, 44, 56});
}
void MbSetPrimitiveByteB(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void>) {
    WritePrimitiveBytes(self, argc, args, {23, 45, 57});
}

void MbWake(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void>) {
    if (Body* b = AtomBody(self, argc, args)) b->Wake();
}
void MbSleep(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void>) {
    if (Body* b = AtomBody(self, argc, args)) b->Sleep();
}
// False covers a bad index and an atom without a body as well as an awake one, so the answer can't
// tell them apart. The first case is reported.
void MbIsAsleep(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void> result) {
    const Body* b = AtomBody(self, argc, args);
    ResultB(result, b != nullptr && b->IsAsleep());
}
// Arguments are the atom index and the value. Without an instance the call ends quietly; the range
// report is for a live instance with a bad index.
void MbPostAtomValue(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void>) {
    Instance* object = Bound(self);
    const int32_t i = ArgI(argc, args, 0);
    if (object == nullptr) return;
    if (i < 0 || i >= AtomCount(object)) {
        Report("Atom index out of range");
        return;
    }
    // The same message and pair layout as the atom value's native, so one handler serves both.
    PostPair(object, kMessageAtomValue, i, ArgI(argc, args, 1));
}
// The range is checked here because PostStoredMessage tests just the instance and sends whatever
// index it is given.
void MbPostAtomStored(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void>) {
    Instance* object = Bound(self);
    const int32_t i = ArgI(argc, args, 0);
    if (object == nullptr) return;
    if (i < 0 || i >= AtomCount(object)) {
        Report("Atom index out of range");
        return;
    }
    PostStoredMessage(StoredMessageRef{object, i});
}
void MbCentreAnchor(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void> result) {
    Instance* object = Bound(self);
    const int32_t i = ArgI(argc, args, 0);
    // Kept as a flag rather than an early return so that the result is still written: a failure
    // hands ResultAnchor a null, which empties the script's anchor value instead of leaving an old
    // one in it.
    const bool inRange = object != nullptr && i >= 0 && i < AtomCount(object);
    if (object != nullptr && !inRange) Report("Atom index out of range");
    ResultAnchor(result, inRange ? new qel::CenterOfMassAnchor(object, i) : nullptr);
}

// Natives 20-24: (i, magnitude, [point,] direction).
template <Push kKind>
void MbPush(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void>) {
    // Fixed at compile time, as it decides the argument layout: with a point the direction is
    // argument 3, without one it is argument 2.
    constexpr bool kAtPoint = kKind == Push::ForceAtPoint || kKind == Push::ImpulseAtPoint;
    const auto* point = kAtPoint ? ArgRef<const qel::ScriptVector>(argc, args, 2) : nullptr;
    const auto* direction = ArgRef<const qel::ScriptVector>(argc, args, kAtPoint ? 3 : 2);
    // Tested before the atom lookup, so a call with a missing vector ends without an index report.
    if (direction == nullptr || (kAtPoint && point == nullptr)) return;
    const Instance* atom = AtomAt(Bound(self), ArgI(argc, args, 0), true);
    // The point is given directly as a vector here, where the atom value's force native takes an
    // anchor. The push itself, parent included, is the same.
    PushAtom(atom, kKind, ArgF(argc, args, 1), VectorOf(*direction), point != nullptr ? VectorOf(*point) : Vector3());
}

// Argument 1 is the wanted state for the one atom in argument 0; the flag handling is shared with
// the all-atoms form.
void MbSetEnabled(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void>) {
    if (Body* b = AtomBody(self, argc, args)) SetEnabled(b, ArgB(argc, args, 1));
}
// No body gives false, so false does not prove that the atom exists and is disabled.
void MbIsEnabled(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void> result) {
    const Body* b = AtomBody(self, argc, args);
    ResultB(result, b != nullptr && b->IsDisabled() == 0);
}
// Returns 0 for an atom without a body, the same number as a body whose group is 0.
void MbContactGroup(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void> result) {
    const Body* b = AtomBody(self, argc, args);
    ResultI(result, b != nullptr ? b->contactGroup : 0);
}
void MbSetContactGroup(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void>) {
    if (Body* b = AtomBody(self, argc, args)) b->SetContactGroup(ArgI(argc, args, 1));
}
void MbMass(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void> result) {
    const Body* b = AtomBody(self, argc, args);
    ResultF(result, b != nullptr ? b->GetMass() : 0.0f);
}
// The inertia keeps its shape, scaled with the mass; the centre of mass is the
// atom's own multibody offset. A body without mass takes the bad-mass values.
void MbSetMass(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void>) {
    const Instance* atom = AtomAt(Bound(self), ArgI(argc, args, 0), true);
    Body* b = BodyOf(atom);
    if (b == nullptr) return;
    const float mass = ArgF(argc, args, 1);
    // Going from mass 2 to 6 gives a ratio of 3 and triples the inertia. A body with mass 0 or
    // less gives 0, which avoids the division and leaves a zero inertia.
    const float ratio = b->GetMass() > 0.0f ? mass / b->GetMass() : 0.0f;
    MassProperties m;
    m.mass = mass;
    // Without multibody data the centre keeps the value MassProperties starts with.
    if (atom->multibody != nullptr) m.centre = atom->multibody->centreOfMass;
    // A copy, so the scaling below does not touch the body until the three properties are set
    // together.
    m.inertia = b->inertia;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) m.inertia.m[r][c] *= ratio;
    b->SetMassProperties(m);
}

// The first geometry answers for the whole atom. The setters write the same value to the body's
// whole list, so after one of them the geometries agree. No body or no geometry gives 0.
float FirstGeometryValue(const Body* b, float (Geometry::*get)() const) {
    const Geometry* g = b != nullptr ? b->GetFirstGeometry() : nullptr;
    return g != nullptr ? (g->*get)() : 0.0f;
}
// Calls the given setter on each geometry of the list. The body must not be null; callers test it.
void EachGeometry(Body* b, void (Geometry::*set)(float), float value) {
    for (Geometry* g = b->GetFirstGeometry(); g != nullptr; g = g->nextInBody) (g->*set)(value);
}
void MbFriction(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void> result) {
    ResultF(result, FirstGeometryValue(AtomBody(self, argc, args), &Geometry::GetFriction));
}
// Argument 1 is the friction for the whole atom; geometries that had different values before end
// up equal.
void MbSetFriction(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void>) {
    if (Body* b = AtomBody(self, argc, args)) EachGeometry(b, &Geometry::SetFriction, ArgF(argc, args, 1));
}
void MbContactCoefficient(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void> result) {
    ResultF(result, FirstGeometryValue(AtomBody(self, argc, args), &Geometry::GetContactCoefficient));
}
void MbSetContactCoefficient(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void>) {
    if (Body* b = AtomBody(self, argc, args)) EachGeometry(b, &Geometry::SetContactCoefficient, ArgF(argc, args, 1));
}
// The template index picks the component of the sleep parameters: 0 reads x, 1 reads y. Rows 35
// and 37 use them.
template <int kWord>
void MbSleepWord(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void> result) {
    const Body* b = AtomBody(self, argc, args);
    const qel::Vector4 p = b != nullptr ? b->GetSleepParameters() : qel::Vector4();
    ResultF(result, kWord == 0 ? p.x : p.y);
}
template <int kWord>
void MbSetSleepWord(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void>) {
    Body* b = AtomBody(self, argc, args);
    if (b == nullptr) return;
    // Reads the four components first and changes one, because the body takes them as a whole.
    // Writing a fresh vector would wipe the other three.
    qel::Vector4 p = b->GetSleepParameters();
    (kWord == 0 ? p.x : p.y) = ArgF(argc, args, 1);
    b->SetSleepParameters(p);
}
// The flag picks angular or linear damping at compile time, so rows 39 to 42 share one reader and
// one writer.
template <bool kAngular>
void MbDamping(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void> result) {
    const Body* b = AtomBody(self, argc, args);
    ResultF(result, b == nullptr ? 0.0f : kAngular ? b->GetAngularDamping() : b->GetLinearDamping());
}
template <bool kAngular>
void MbSetDamping(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void>) {
    Body* b = AtomBody(self, argc, args);
    if (b == nullptr) return;
    if (kAngular)
        b->SetAngularDamping(ArgF(argc, args, 1));
    else
        b->SetLinearDamping(ArgF(argc, args, 1));
}
// Comes from the atom instance, not from its body, so it works for an atom without a body. It uses
// the three-word result, as the slot is an already constructed position.
void MbAtomPosition(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void> result) {
    const Instance* atom = AtomAt(Bound(self), ArgI(argc, args, 0), true);
    ResultPosition(result, atom != nullptr ? atom->position : Vector3());
}
void MbSetAtomPosition(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void>) {
    const auto* v = ArgRef<const qel::ScriptVector>(argc, args, 1);
    if (v == nullptr) return;
    // Writes the instance's position field and makes no call on the body.
    if (Instance* atom = AtomAt(Bound(self), ArgI(argc, args, 0), true)) atom->position = VectorOf(*v);
}
// Three rotation numbers with a zero fourth word; a missing atom gives a default vector.
void MbAtomRotation(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void> result) {
    const Instance* atom = AtomAt(Bound(self), ArgI(argc, args, 0), true);
    ResultVector(result, atom != nullptr ? atom->rotation : Vector3());
}
void MbSetAtomRotation(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void>) {
    const auto* v = ArgRef<const qel::ScriptVector>(argc, args, 1);
    if (v == nullptr) return;
    if (Instance* atom = AtomAt(Bound(self), ArgI(argc, args, 0), true)) atom->rotation = VectorOf(*v);
}
// In the velocities' own unit: no per-second scale is applied on reading, and none on writing
// below, so a value read can be written back unchanged.
template <bool kAngular>
void MbVelocity(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void> result) {
    const Body* b = AtomBody(self, argc, args);
    ResultVector(result, b == nullptr ? Vector3() : kAngular ? b->GetAngularVelocity() : b->GetLinearVelocity());
}
template <bool kAngular>
void MbSetVelocity(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void>) {
    // The vector is checked before the atom lookup, so a call without it changes and reports
    // nothing.
    const auto* v = ArgRef<const qel::ScriptVector>(argc, args, 1);
    if (v == nullptr) return;
    Body* b = AtomBody(self, argc, args);
    if (b == nullptr) return;
    if (kAngular)
        b->SetAngularVelocity(VectorOf(*v));
    else
        b->SetLinearVelocity(VectorOf(*v));
}
// The index goes to the anchor without a range check here. The last argument is -1 where the bone
// form below passes a bone number.
void MbAtomAnchor(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void> result) {
    Instance* object = Bound(self);
    ResultAnchor(result, object != nullptr ? new qel::AtomAnchor(object, ArgI(argc, args, 0), -1) : nullptr);
}
// Argument 1 is the bone number. Without an instance the result value is emptied, as in the form
// above.
void MbAtomBoneAnchor(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void> result) {
    Instance* object = Bound(self);
    ResultAnchor(result,
                 object != nullptr ? new qel::AtomAnchor(object, ArgI(argc, args, 0), ArgI(argc, args, 1)) : nullptr);
}

// Natives 53-58: a body-frame conversion of a point or direction argument.
enum class Frame { ToBodyPoint, ToWorldPoint, ToBodyVector, ToWorldVector, WorldPointVelocity, LocalPointVelocity };
// Arguments are the atom index and the vector. The frame is a template argument, so rows 53 to 58
// share this body and each has one conversion.
template <Frame kFrame>
void MbFrame(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void> result) {
    // The two point conversions return a position and write three words; directions and velocities
    // are vectors and write four.
    constexpr bool kPosition = kFrame == Frame::ToBodyPoint || kFrame == Frame::ToWorldPoint;
    const auto* in = ArgRef<const qel::ScriptVector>(argc, args, 1);
    // Without the vector the atom is not looked up, and a default result still goes back.
    const Body* b = in != nullptr ? AtomBody(self, argc, args) : nullptr;
    Vector3 out;
    if (b != nullptr) {
        const Vector3 v = VectorOf(*in);
        switch (kFrame) {
            case Frame::ToBodyPoint: out = b->WorldToLocalPoint(v); break;
            case Frame::ToWorldPoint: out = b->LocalToWorldPoint(v); break;
            case Frame::ToBodyVector: out = b->WorldToLocalVector(v); break;
            case Frame::ToWorldVector: out = b->LocalToWorldVector(v); break;
            case Frame::WorldPointVelocity: out = b->GetPointVelocity(v); break;
            case Frame::LocalPointVelocity:
                // The offset is turned into world axes, then velocity = angular x offset + linear.
                // With angular (0, 0, 2), offset (1, 0, 0) and linear (3, 0, 0), the cross product
                // is (0, 2, 0) and the result (3, 2, 0).
                out = physics_math::Cross(b->GetAngularVelocity(), b->LocalToWorldVector(v)) + b->GetLinearVelocity();
                break;
        }
    }
    if (kPosition)
        ResultPosition(result, out);
    else
        ResultVector(result, out);
}

// The range check of CheckedJoint is repeated here because the message needs an index, not a
// joint, so no joint query is made.
void MbPostJoint(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void>) {
    Instance* object = Bound(self);
    if (object == nullptr) return;
    const int32_t j = ArgI(argc, args, 0);
    const auto count = static_cast<int32_t>(INSTANCE_Query(object, kQueryJointCount));
    if (j < 0 || j >= count) {
        Report("Joint index out of range");
        return;
    }
    INSTANCE_PostMessage(object, kMessageJoint, static_cast<uint32_t>(j));
}
void MbJointInUse(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void> result) {
    Instance* object = Bound(self);
    const int32_t j = ArgI(argc, args, 0);
    // Stays false on each failure path, and the result is written once at the end.
    bool inUse = false;
    if (object != nullptr) {
        const auto count = static_cast<int32_t>(INSTANCE_Query(object, kQueryJointCount));
        if (j < 0 || j >= count)
            Report("Joint index out of range");
        else
            inUse = INSTANCE_QueryWithData(object, kQueryJointInUse, static_cast<uint32_t>(j)) != 0;
    }
    ResultB(result, inUse);
}
void MbSetLinearSoftness(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void>) {
    Joint* joint = MultibodyJoint(self, argc, args);
    if (joint == nullptr) return;
    float block[6];
    // The softness block covers linear and angular rows together, so the joint's present angular
    // softness is read and put back in. Leaving it out would change both when the script sets one.
    Joint::BuildRowSoftness(ArgF(argc, args, 1), joint->GetAngularSoftness(), joint, block);
    joint->SetRowSoftness(block);
}
void MbLinearSoftness(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void> result) {
    const Joint* joint = MultibodyJoint(self, argc, args);
    ResultF(result, joint != nullptr ? joint->GetLinearSoftness() : 0.0f);
}
// The mirror of the linear setter: the linear softness is kept and argument 1 replaces the angular
// one.
void MbSetAngularSoftness(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void>) {
    Joint* joint = MultibodyJoint(self, argc, args);
    if (joint == nullptr) return;
    float block[6];
    Joint::BuildRowSoftness(joint->GetLinearSoftness(), ArgF(argc, args, 1), joint, block);
    joint->SetRowSoftness(block);
}
// Reads the softness and gives the script nothing back.
void MbAngularSoftness(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void>) {
    if (const Joint* joint = MultibodyJoint(self, argc, args)) (void)joint->GetAngularSoftness();
}
// Arguments here and in the joint natives that follow are the joint index, then the value; a bad
// index is reported by MultibodyJoint and nothing changes.
void MbSetWarmStart(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void>) {
    if (Joint* joint = MultibodyJoint(self, argc, args)) joint->SetWarmStartFactor(ArgF(argc, args, 1));
}
void MbSetIterations(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void>) {
    if (Joint* joint = MultibodyJoint(self, argc, args)) joint->SetSolverIterations(ArgI(argc, args, 1));
}
void MbAllowsContacts(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void> result) {
    const Joint* joint = MultibodyJoint(self, argc, args);
    ResultB(result, joint != nullptr && joint->AllowsContacts());
}
void MbSetContactsAllowed(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void>) {
    if (Joint* joint = MultibodyJoint(self, argc, args)) joint->SetContactsAllowed(ArgB(argc, args, 1));
}
// Works like the joint value's feedback natives, but finds the joint by the index in argument 0,
// with the range report.
template <bool kTorque>
void MbFeedback(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void> result) {
    Vector3 v;
    if (const Joint* joint = MultibodyJoint(self, argc, args)) {
        if (kTorque)
            joint->GetFeedbackTorque(v);
        else
            joint->GetFeedbackForce(v);
    }
    ResultVector(result, v);
}
// Link natives: a joint of another type is reported and left alone.
Joint* LinkJoint(ScriptObject* self, int32_t argc, const uint32_t* args, const char* notLink) {
    Joint* joint = MultibodyJoint(self, argc, args);
    if (joint == nullptr) return nullptr;
    // Tested before a link call is made. This differs from the joint read-outs, where a wrong type
    // is reported and used anyway.
    if (joint->GetType() != kJointLink) {
        Report(notLink);
        return nullptr;
    }
    return joint;
}
void MbSetLinkRatio(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void>) {
    if (Joint* joint = LinkJoint(self, argc, args, "Multibody: Trying to set link ratio on a non-link joint"))
        joint->SetLinkRatio(ArgF(argc, args, 1));
}
// Returns 0 both for a refused joint and for a ratio of 0; the log tells them apart.
void MbLinkRatio(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void> result) {
    const Joint* joint = LinkJoint(self, argc, args, "Multibody: Trying to get link ratio on a non-link joint");
    ResultF(result, joint != nullptr ? joint->GetLinkRatio() : 0.0f);
}
void MbEngageLink(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void>) {
    if (Joint* joint = LinkJoint(self, argc, args, "Multibody: Trying to engage non link joint")) joint->EngageLink();
}
void MbDisengageLink(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void>) {
    if (Joint* joint = LinkJoint(self, argc, args, "Multibody: Trying to disengage non link joint"))
        joint->DisengageLink();
}

// Natives 75-91: (j, a, ...); the joint check comes before the axis check.
Joint* AxisJoint(ScriptObject* self, int32_t argc, const uint32_t* args, const char* outOfRange, int32_t& axis) {
    // The joint index counts from 0 while the axis counts from 1, so (0, 1) is the first axis of
    // the first joint. A joint comes back only if the axis has been set as well, so callers need
    // one test.
    Joint* joint = MultibodyJoint(self, argc, args);
    return joint != nullptr && AxisArg(argc, args, 1, outOfRange, axis) ? joint : nullptr;
}
// Argument 2 is the state, after the joint and axis. The natives below start their own arguments
// at 2 in the same way.
void MbEnableLimit(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void>) {
    int32_t a = 0;
    if (Joint* joint = AxisJoint(self, argc, args, kLimitRange, a)) joint->EnableLimit(a, ArgB(argc, args, 2));
}
void MbIsLimitEnabled(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void> result) {
    int32_t a = 0;
    const Joint* joint = AxisJoint(self, argc, args, kLimitRange, a);
    ResultB(result, joint != nullptr && joint->IsLimitEnabled(a));
}
void MbSetLimits(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void>) {
    int32_t a = 0;
    Joint* joint = AxisJoint(self, argc, args, kLimitRange, a);
    if (joint == nullptr) return;
    // Both bounds are converted for this joint and axis before they are set, so the script's
    // numbers are not necessarily the ones stored.
    joint->SetLimits(a, Joint::ConvertLimitValue(joint, a, ArgF(argc, args, 2)),
                     Joint::ConvertLimitValue(joint, a, ArgF(argc, args, 3)));
}
// The speed or position of the axis, from the joint's static helpers; 0 when the joint or axis is
// refused.
template <bool kSpeed>
void MbAxisValue(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void> result) {
    int32_t a = 0;
    const Joint* joint = AxisJoint(self, argc, args, kLimitRange, a);
    ResultF(result, joint == nullptr ? 0.0f
                    : kSpeed         ? Joint::GetAxisSpeed(joint, a)
                                     : Joint::GetAxisPosition(joint, a));
}
// Requests go to the multibody data of the value's instance.
template <int32_t kKind>
void MbPushRequest(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void>) {
    int32_t a = 0;
    Instance* object = Bound(self);
    // AxisJoint returns null when there is no instance, so the left test must come first: once it
    // passes, the object can be read. The joint itself isn't used, the call is for its checks.
    if (AxisJoint(self, argc, args, kLimitRange, a) == nullptr || object->multibody == nullptr) return;
    // The joint is named by its index and the axis by its zero-based number, as the limit value's
    // natives do. The template argument keeps the two kinds of request apart.
    object->multibody->PushRequest(kKind, ArgI(argc, args, 0), a, ArgF(argc, args, 2), ArgF(argc, args, 3),
                                   ArgI(argc, args, 4), 0, 0, 0);
}
template <int32_t kKind>
void MbRemoveRequests(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void>) {
    int32_t a = 0;
    Instance* object = Bound(self);
    if (AxisJoint(self, argc, args, kLimitRange, a) == nullptr || object->multibody == nullptr) return;
    // Argument 2 is handed on with the kind, joint and axis that pick the requests.
    object->multibody->RemoveRequests(kKind, ArgI(argc, args, 0), a, ArgI(argc, args, 2));
}
void MbEnableMotor(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void>) {
    int32_t a = 0;
    if (Joint* joint = AxisJoint(self, argc, args, kMotorRange, a)) joint->EnableMotor(a, ArgB(argc, args, 2));
}
void MbIsMotorEnabled(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void> result) {
    int32_t a = 0;
    const Joint* joint = AxisJoint(self, argc, args, kMotorRange, a);
    ResultB(result, joint != nullptr && joint->IsMotorEnabled(a));
}
// Natives 86 and 88: a motor field of the axis.
template <float JointMotor::*kField>
void MbMotorField(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void> result) {
    // The field is a template argument, so rows 86 and 88 read maxForce and velocity through one
    // function. The number is returned as the joint stores it.
    int32_t a = 0;
    const Joint* joint = AxisJoint(self, argc, args, kMotorRange, a);
    ResultF(result, joint != nullptr ? joint->motor[a].*kField : 0.0f);
}
void MbSetMotorMaxForce(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void>) {
    int32_t a = 0;
    if (Joint* joint = AxisJoint(self, argc, args, kMotorRange, a)) joint->SetMotorMaxForce(a, ArgF(argc, args, 2));
}
// The velocity goes to the joint unscaled, unlike the motor value's natives, which convert from
// per-second units. It matches what row 88 reads back.
void MbSetMotorVelocity(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void>) {
    int32_t a = 0;
    if (Joint* joint = AxisJoint(self, argc, args, kMotorRange, a)) joint->SetMotorVelocity(a, ArgF(argc, args, 2));
}
void MbMotorImpulse(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void> result) {
    int32_t a = 0;
    const Joint* joint = AxisJoint(self, argc, args, kMotorRange, a);
    ResultF(result, joint != nullptr ? joint->GetMotorImpulse(a) : 0.0f);
}
// Needs no axis, so just the joint index is checked.
void MbRowImpulse0(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void> result) {
    const Joint* joint = MultibodyJoint(self, argc, args);
    ResultF(result, joint != nullptr ? joint->GetRowImpulse0() : 0.0f);
}
// Message 44 goes to the instance with argument 0 as payload; there is no atom or joint index and
// so no range check.
void MbPostValue(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void>) {
    if (Instance* object = Bound(self))
        INSTANCE_PostMessage(object, kMessageMultibodyValue, static_cast<uint32_t>(ArgI(argc, args, 0)));
}
// The raw state of query 204 as a truth value. It doesn't ask query 366 first, so an instance that
// is not breakable is asked too.
void MbBreakableState(ScriptObject* self, int32_t, const uint32_t*, Ref32<void> result) {
    Instance* object = Bound(self);
    ResultB(result, object != nullptr && INSTANCE_Query(object, kQueryBreakableState) != 0);
}

// ======================================================================
// The four types.

template <class T>
class InstanceValueType : public qel::NativeValueType<T> {
public:
    using qel::NativeValueType<T>::NativeValueType;
    // A new value is all zero words: instance id 0, index 0 and, for a motor, axis 0. The second
    // parameter is not used.
    void ConstructValue(void* address, const void*) override { std::memset(address, 0, sizeof(T)); }
    // The values own nothing, so copying their words is enough and no copy needs cleaning up.
    void CopyValue(void* destination, const void* source) override {
        qel::NativeValueType<T>::CopyPlain(destination, source);
    }
};

class NtAtom_ScriptType final : public InstanceValueType<AtomRef> {
public:
    using InstanceValueType::InstanceValueType;

protected:
    const qel::NativeRows& Natives() const override {
        // Built on the first call and shared by later ones. The numbers are the row numbers of the
        // native table, so a function may be replaced but must not move to another row.
        static const qel::NativeRows rows = qel::MakeNativeRows(
            {{0, AtomPostValue}, {1, AtomPostStored}, {2, AtomForce}, {3, AtomTorque}, {4, AtomImpulse}});
        return rows;
    }
};

class NtJoint_ScriptType final : public InstanceValueType<JointRef> {
public:
    using InstanceValueType::InstanceValueType;

protected:
    const qel::NativeRows& Natives() const override {
        // The read-out rows are written as first row plus table index, so the index in the
        // template and the one in the sum have to stay equal.
        static const qel::NativeRows rows = qel::MakeNativeRows({{0, JointPost},
                                                                 {1, JointInUse},
                                                                 {2, JointFeedbackForce},
                                                                 {3, JointFeedbackTorque},
                                                                 {kFirstReadoutRow + 0, JointRead<0>},
                                                                 {kFirstReadoutRow + 1, JointRead<1>},
                                                                 {kFirstReadoutRow + 2, JointRead<2>},
                                                                 {kFirstReadoutRow + 3, JointRead<3>},
                                                                 {kFirstReadoutRow + 4, JointRead<4>},
                                                                 {kFirstReadoutRow + 5, JointRead<5>},
                                                                 {kFirstReadoutRow + 6, JointRead<6>},
                                                                 {kFirstReadoutRow + 7, JointRead<7>},
                                                                 {kFirstReadoutRow + 8, JointRead<8>},
                                                                 {kFirstReadoutRow + 9, JointRead<9>},
                                                                 {kFirstReadoutRow + 10, JointRead<10>},
                                                                 {kFirstReadoutRow + 11, JointRead<11>},
                                                                 {16, JointMotor},
                                                                 {17, JointMotorQuiet}});
        return rows;
    }
};

class NtMotor_ScriptType final : public InstanceValueType<MotorRef> {
public:
    using InstanceValueType::InstanceValueType;

protected:
    const qel::NativeRows& Natives() const override {
        static const qel::NativeRows rows = qel::MakeNativeRows(
            {{0, MotorEnable}, {1, MotorAngularVelocity}, {2, MotorLinearVelocity}, {3, MotorMaxForce}});
        return rows;
    }
};

// Rows 12 and 13 (collision-primitive bytes) are not bound.
class NtMultibody_ScriptType final : public InstanceValueType<MultibodyRef> {
public:
    using InstanceValueType::InstanceValueType;
    // A multibody member takes the instance of the script object that holds it.
    void StartMember(void* address, ScriptObject* owner, qel::ScriptFunctionEntry*) override {
        // The member stores the instance's id, not a pointer, so it is looked up again on each use
        // and can outlive the instance. The type name is passed to the owner lookup.
        static_cast<MultibodyRef*>(address)->instance = VALUE_InstanceId(VALUE_StartOwnerInstance(owner, "Multibody"));
    }

protected:
    const qel::NativeRows& Natives() const override {
        // Rows 0 and 1 share one function. Getter and setter pairs differ in the template
        // argument, so a swapped false and true here would still compile but exchange linear with
        // angular.
        static const qel::NativeRows rows = qel::MakeNativeRows({{0, MbAtomRef},
                                                                 {1, MbAtomRef},
                                                                 {2, MbWakeAll},
                                                                 {3, MbSleepAll},
                                                                 {4, MbAnyAsleep},
                                                                 {5, MbSetInvincible},
                                                                 {6, MbJointCount},
                                                                 {7, MbAtomCount},
                                                                 {8, MbTotalMass},
                                                                 {9, MbNothing},
                                                                 {10, MbEnableAll},
                                                                 {11, MbAllEnabled},
                                                                 {12, MbSetPrimitiveByteA},
                                                                 {13, MbSetPrimitiveByteB},
                                                                 {14, MbWake},
                                                                 {15, MbSleep},
                                                                 {16, MbIsAsleep},
                                                                 {17, MbPostAtomValue},
                                                                 {18, MbPostAtomStored},
                                                                 {19, MbCentreAnchor},
                                                                 {20, MbPush<Push::ForceAtPoint>},
                                                                 {21, MbPush<Push::Force>},
                                                                 {22, MbPush<Push::Torque>},
                                                                 {23, MbPush<Push::ImpulseAtPoint>},
                                                                 {24, MbPush<Push::Impulse>},
                                                                 {25, MbSetEnabled},
                                                                 {26, MbIsEnabled},
                                                                 {27, MbContactGroup},
                                                                 {28, MbSetContactGroup},
                                                                 {29, MbMass},
                                                                 {30, MbSetMass},
                                                                 {31, MbFriction},
                                                                 {32, MbSetFriction},
                                                                 {33, MbContactCoefficient},
                                                                 {34, MbSetContactCoefficient},
                                                                 {35, MbSleepWord<0>},
                                                                 {36, MbSetSleepWord<0>},
                                                                 {37, MbSleepWord<1>},
                                                                 {38, MbSetSleepWord<1>},
                                                                 {39, MbDamping<false>},
                                                                 {40, MbSetDamping<false>},
                                                                 {41, MbDamping<true>},
                                                                 {42, MbSetDamping<true>},
                                                                 {43, MbAtomPosition},
                                                                 {44, MbSetAtomPosition},
                                                                 {45, MbAtomRotation},
                                                                 {46, MbSetAtomRotation},
                                                                 {47, MbVelocity<false>},
                                                                 {48, MbSetVelocity<false>},
                                                                 {49, MbVelocity<true>},
                                                                 {50, MbSetVelocity<true>},
                                                                 {51, MbAtomAnchor},
                                                                 {52, MbAtomBoneAnchor},
                                                                 {53, MbFrame<Frame::ToBodyPoint>},
                                                                 {54, MbFrame<Frame::ToWorldPoint>},
                                                                 {55, MbFrame<Frame::ToBodyVector>},
                                                                 {56, MbFrame<Frame::ToWorldVector>},
                                                                 {57, MbFrame<Frame::WorldPointVelocity>},
                                                                 {58, MbFrame<Frame::LocalPointVelocity>},
                                                                 {59, MbPostJoint},
                                                                 {60, MbJointInUse},
                                                                 {61, MbSetLinearSoftness},
                                                                 {62, MbLinearSoftness},
                                                                 {63, MbSetAngularSoftness},
                                                                 {64, MbAngularSoftness},
                                                                 {65, MbSetWarmStart},
                                                                 {66, MbSetIterations},
                                                                 {67, MbAllowsContacts},
                                                                 {68, MbSetContactsAllowed},
                                                                 {69, MbFeedback<false>},
                                                                 {70, MbFeedback<true>},
                                                                 {71, MbSetLinkRatio},
                                                                 {72, MbLinkRatio},
                                                                 {73, MbEngageLink},
                                                                 {74, MbDisengageLink},
                                                                 {75, MbEnableLimit},
                                                                 {76, MbIsLimitEnabled},
                                                                 {77, MbSetLimits},
                                                                 {78, MbAxisValue<false>},
                                                                 {79, MbPushRequest<0>},
                                                                 {80, MbRemoveRequests<0>},
                                                                 {81, MbAxisValue<true>},
                                                                 {82, MbPushRequest<1>},
                                                                 {83, MbRemoveRequests<1>},
                                                                 {84, MbEnableMotor},
                                                                 {85, MbIsMotorEnabled},
                                                                 {86, MbMotorField<&JointMotor::maxForce>},
                                                                 {87, MbSetMotorMaxForce},
                                                                 {88, MbMotorField<&JointMotor::velocity>},
                                                                 {89, MbSetMotorVelocity},
                                                                 {90, MbMotorImpulse},
                                                                 {91, MbRowImpulse0},
                                                                 {92, MbPostValue},
                                                                 {93, MbBreakableState}});
        return rows;
    }
};

template <class T>
qel::NativeScriptType* Create(const qel::NativeTypeRow& row) {
    // Makes a type object for the table row and hands the raw pointer to the caller.
    return new T(row);
}

MotorRef MotorFrom(const JointRef& joint, int32_t n) {
    // Clamps where AxisArg refuses: 1 to 3 become 0 to 2, 0 and below become 0, and 5 becomes 2. A
    // motor value made here therefore holds an axis that is valid as an index.
    int32_t axis = n - 1;
    if (axis < 0) axis = 0;
    if (axis > 2) axis = 2;
    return MotorRef{joint.instance, joint.joint, axis};
}

}  // namespace

MotorRef MotorRef::FromOneBased(const JointRef& joint, int32_t n) {
    // Only a warning: the motor is made either way, with the id as given.
    if (VALUE_InstanceFromId(joint.instance) == nullptr) Report("Can't initialize Motor with null instance.");
    return MotorFrom(joint, n);
}

MotorRef MotorRef::FromOneBasedQuiet(const JointRef& joint, int32_t n) { return MotorFrom(joint, n); }

uintptr_t PostStoredMessage(const StoredMessageRef& ref) {
    // Returns 0 without posting; otherwise the result of the post is passed on. The index goes
    // through uint32_t, so a negative one is not sign-extended into the payload.
    if (ref.instance == nullptr) return 0;
    return INSTANCE_PostMessage(ref.instance, kMessageAtomStored, static_cast<uint32_t>(ref.value));
}

// Ties the class names of the native type table to the makers above. It has to run before the
// script manager registers the native types, as the registry is read then.
void INSTANCE_RegisterMultibodyValueClasses() {
    qel::RegisterNativeClassFactory("NtAtom", Create<NtAtom_ScriptType>);
    qel::RegisterNativeClassFactory("NtJoint", Create<NtJoint_ScriptType>);
    qel::RegisterNativeClassFactory("NtMotor", Create<NtMotor_ScriptType>);
    qel::RegisterNativeClassFactory("NtMultibody", Create<NtMultibody_ScriptType>);
}
