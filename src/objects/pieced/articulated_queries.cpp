/*
 * Answers the object's numbered queries and drives the joint that follows a spline path.
 * ARTIC_Query sorts a number into joint measurements, motor and limit values, damage and path
 * state or piece positions, and passes what it doesn't know to STATEOBJ_Query; floats leave
 * through ARTIC_QueryInt as whole numbers. For the path, ARTIC_CreatePathJoint must run first: it
 * fills the path fields of ArticulatedObject and registers ARTIC_PathJointStep, which moves the
 * player and writes the joint's target. ARTIC_PathLateProcess then stores the readouts that
 * queries 302 and 303 return. These path fields exist once per object, so a second path joint
 * would overwrite the first one's.
 */
#include "objects/pieced/articulated_queries.h"

#include <cfloat>
#include <cmath>
#include <cstring>

#include "core/containers/scratch.h"
#include "core/debug/debug_channels.h"
#include "core/tracker/game_tracker.h"
#include "instance/record/instance.h"
#include "instance/messages/instance_query.h"
#include "instance/birth/spline_player.h"
#include "objects/pieced/articulated_object.h"
#include "objects/pieced/breakable_object.h"
#include "objects/family/object_data_ref.h"
#include "objects/pieced/piece_set.h"
#include "objects/family/shared_routines.h"
#include "objects/family/state_object.h"
#include "physics/body.h"
#include "physics/joint.h"
#include "physics/joint_frame.h"

using qel::Vector3;

namespace {

// Path speeds in the settings are per second, while the joint works per frame at 30 frames a
// second.
constexpr float kPerFrame = 1.0f / 30.0f;
constexpr float kDegrees = 57.29578f;
// Radians per frame to degrees per second: 57.29578 * 30.
constexpr float kDegreesPerSecond = 1718.873f;
constexpr float kPerSecond = 30.0f;
// Compared with a squared length, so it cuts off tangents shorter than about 0.032.
constexpr float kTangentThreshold = 0.001f;
constexpr uint32_t kRecentDamageMs = 1000;

float Dot(const Vector3& a, const Vector3& b) { return qel::Vector3Dot(a, b); }

// The negated test sends NaN as well as zero length to the early return, so no division by zero
// follows.
Vector3 Unit(const Vector3& v) {
    const float s = qel::Vector3LengthSquared(v);
    if (!(s > 0.0f)) return Vector3();
    const float r = 1.0f / std::sqrt(s);
    return Vector3(v.x * r, v.y * r, v.z * r);
}

// The index a joint query names: the query data word, -1 outside the
// model's joints.
int32_t QueriedJoint(const Instance* instance, uintptr_t word) {
    // Going through the signed type keeps a word holding -1 negative, so the range test rejects
    // it.
    const auto index = static_cast<int32_t>(static_cast<intptr_t>(word));
    return index >= 0 && index < ARTIC_ModelJointCount(instance) ? index : -1;
}

struct JointAxisQuery {
    int32_t joint;
    int32_t axis;
};

// Here the query data word is the address of a JointAxisQuery, not a joint index as in queries 254
// to 287. A null address, an axis out of range or an empty joint slot answers 0, which a caller
// can't tell from a real 0.
uintptr_t AxisQuery(const Instance* instance, int32_t query) {
    const auto* q = reinterpret_cast<const JointAxisQuery*>(INSTANCE_GetQueryData());
    if (q == nullptr || q->axis < 0 || q->axis >= Joint::kLimitAxes) return 0;
    const int32_t index = QueriedJoint(instance, static_cast<uintptr_t>(static_cast<intptr_t>(q->joint)));
    const Joint* joint = index >= 0 ? ARTIC_Joint(instance, index) : nullptr;
    if (joint == nullptr) return 0;
    const int32_t unit = ARTIC_AxisUnit(joint->GetType(), q->axis);
    switch (query) {
    case 289: return joint->IsMotorEnabled(q->axis) ? 1 : 0;
    case 290:
        // The unit depends on the axis: a motor at 0.1 radians per frame answers 171 degrees per
        // second, and a linear one at 0.1 units per frame answers 3. An axis with no unit is
        // passed through unscaled.
        return ARTIC_QueryInt(joint->motor[q->axis].velocity *
                              (unit == kArticAxisAngular ? kDegreesPerSecond : unit == kArticAxisLinear ? kPerSecond : 1.0f));
    case 291: return ARTIC_QueryInt(joint->motor[q->axis].maxForce);
    case 292: return joint->IsLimitEnabled(q->axis) ? 1 : 0;
    // Serves 293, the low limit, and 294, the high one; angular limits are turned from radians
    // into degrees.
    default: {
        float low = 0.0f, high = 0.0f;
        joint->GetLimits(q->axis, low, high);
        const float f = unit == kArticAxisAngular ? kDegrees : 1.0f;
        return ARTIC_QueryInt((query == 293 ? low : high) * f);
    }
    }
}

const Body* PieceBodyOf(const ArticulatedObject* data, int32_t piece) {
    const Instance* i = data != nullptr ? data->pieceSet.Piece(piece) : nullptr;
    return i != nullptr ? static_cast<const Body*>(i->rigidBody) : nullptr;
}

// Pieces without a body count as asleep, so a set with no bodies at all answers true.
bool AllPiecesSleep(const ArticulatedObject* data) {
    for (int32_t i = 0; i < data->pieceSet.Slots(); ++i)
        if (const Body* b = PieceBodyOf(data, i); b != nullptr && !b->IsAsleep()) return false;
    return true;
}

}  // namespace

// Measures the second body's frame against the first's, in radians and per-frame units; callers do
// the scaling. The output is reset first, so on a false return it holds its defaults rather than
// stale values.
bool ARTIC_MeasureJoint(const Joint* joint, JointMeasurements& out) {
    out = JointMeasurements{};
    if (joint == nullptr || joint->GetSecondBody() == nullptr) return false;
    const JointWorldFrame f(*joint);
    const Vector3 &x1 = f.ref1A, &y1 = f.ref1B, &z1 = f.axis1;
    const Vector3 &x2 = f.ref2A, &y2 = f.ref2B, &z2 = f.axis2;
    // Offsets and velocities are second minus first, so a positive projection means the second
    // body lies or moves along that axis as seen from the first.
    const Vector3 d = Vector3(f.P2.x - f.P1.x, f.P2.y - f.P1.y, f.P2.z - f.P1.z);
    const Vector3 v = Vector3(f.V2.x - f.V1.x, f.V2.y - f.V1.y, f.V2.z - f.V1.z);
    const Vector3 w = Vector3(f.w2.x - f.w1.x, f.w2.y - f.w1.y, f.w2.z - f.w1.z);
    // The turn of x2 within the first frame's x-y plane: 0 when x2 lies along x1, a quarter turn
    // when it lies along y1.
    out.A = std::atan2(Dot(y1, x2), Dot(x1, x2));
    out.B = Dot(w, z2);
    out.C = Dot(d, z2);
    out.D = Dot(v, z2);
    out.E = Dot(d, x1);
    out.F = Dot(d, y1);
    out.J = Dot(d, z1);
    out.G = Dot(v, x1);
    out.H = Dot(v, y1);
    out.L = Dot(v, z1);
    out.I = Dot(w, z1);
    out.N = Dot(w, x2);
    out.P = Dot(w, y1);
    // The argument order sets the zero point. With coinciding orthonormal frames K is atan2(1, 0),
    // a quarter turn, and so is Q below, while O and A are 0.
    out.K = std::atan2(Dot(z1, z2), Dot(z1, y2));
    out.O = std::atan2(Dot(x1, z2), Dot(z1, z2));
    out.Q = std::atan2(Dot(y1, y2), Dot(y1, x2));
    out.R = d;
    out.S = v;
    return true;
}

uintptr_t ARTIC_QueryInt(float value) {
    if (!std::isfinite(value)) return 0;
    int32_t n = 0;
    // 2147483520 is the largest float below 2^31; anything above it would make the cast undefined.
    if (value >= 2147483520.0f)
        n = INT32_MAX;
    else if (value <= -2147483648.0f)
        n = INT32_MIN;
    else
        n = static_cast<int32_t>(value);
    // Widening through the signed type extends the sign, so a caller that casts back to int32_t
    // gets negative answers intact.
    return static_cast<uintptr_t>(static_cast<intptr_t>(n));
}

// Takes the joint directly, so it also works for a joint that isn't in a slot. The handled flag
// reports whether the number is in range, not whether a value was found: a null joint in range
// sets it and still answers 0.
uintptr_t ARTIC_JointMeasurementQuery(const Joint* joint, int32_t query, bool* handled) {
    *handled = query >= 256 && query <= 287;
    if (!*handled || joint == nullptr) return 0;
    if (query == 256 || query == 257) {
        Vector3 v;
        if (query == 256)
            joint->GetFeedbackForce(v);
        else
            joint->GetFeedbackTorque(v);
        // Force and torque are answered as magnitudes; their direction is lost.
        return ARTIC_QueryInt(std::sqrt(qel::Vector3LengthSquared(v)));
    }
    JointMeasurements m;
    ARTIC_MeasureJoint(joint, m);
    switch (query) {
    // Several numbers share one measurement because the same angle or rate is asked for under
    // different query numbers.
    case 258: case 260: case 268: case 273: return ARTIC_QueryInt(m.A * kDegrees);
    case 259: case 261: case 281: return ARTIC_QueryInt(m.B * kDegreesPerSecond);
    case 262: case 264: return ARTIC_QueryInt(m.C);
    case 263: case 265: return ARTIC_QueryInt(m.D * kPerSecond);
    case 266: return ARTIC_QueryInt(m.E);
    case 267: return ARTIC_QueryInt(m.F);
    case 272: return ARTIC_QueryInt(m.J);
    case 269: return ARTIC_QueryInt(m.G * kPerSecond);
    case 270: return ARTIC_QueryInt(m.H * kPerSecond);
    case 275: return ARTIC_QueryInt(m.L * kPerSecond);
    case 271: case 276: return ARTIC_QueryInt(m.I * kDegreesPerSecond);
    case 277: return ARTIC_QueryInt(m.N * kDegreesPerSecond);
    case 279: return ARTIC_QueryInt(m.P * kDegreesPerSecond);
    case 274: return ARTIC_QueryInt(m.K * kDegrees);
    case 278: return ARTIC_QueryInt(m.O * kDegrees);
    case 280: return ARTIC_QueryInt(m.Q * kDegrees);
    case 282: return ARTIC_QueryInt(m.R.x);
    case 283: return ARTIC_QueryInt(m.R.y);
    case 284: return ARTIC_QueryInt(m.R.z);
    case 285: return ARTIC_QueryInt(m.S.x * kPerSecond);
    case 286: return ARTIC_QueryInt(m.S.y * kPerSecond);
    case 287: return ARTIC_QueryInt(m.S.z * kPerSecond);
    default: return 0;
    }
}

// Many answers are pointers cast to uintptr_t, so the caller must know from the number how to read
// the word. An object without its data answers 0 for the cases that need it, instead of falling
// through to STATEOBJ_Query.
uintptr_t ARTIC_Query(Instance* instance, int32_t query) {
    ArticulatedObject* data = ARTIC_Data(instance);
    const ArticulatedObjectRecord* record = ARTIC_Record(instance);
    if (query >= 254 && query <= 287) {
        if (data == nullptr) return 0;
        // For this whole range the query data word is a joint index. It is below the model's joint
        // count, at most 32, which also keeps the shift of brokenMask in range.
        const int32_t index = QueriedJoint(instance, INSTANCE_GetQueryData());
        if (index < 0) return 0;
        if (query == 254) return reinterpret_cast<uintptr_t>(ARTIC_Joint(instance, index));
        if (query == 255) return (data->brokenMask >> index) & 1u;
        bool handled = false;
        return ARTIC_JointMeasurementQuery(ARTIC_Joint(instance, index), query, &handled);
    }
    switch (query) {
    case 1: return 32;
    // This query does work: it calls ARTIC_WriteSave and hands back the record pointer.
    case 23: return data != nullptr ? reinterpret_cast<uintptr_t>(ARTIC_WriteSave(instance)) : 0;
    case 85: return data != nullptr ? reinterpret_cast<uintptr_t>(data->properties) : 0;
    // Answered here so that it doesn't reach STATEOBJ_Query.
    case 95: return 0;
    case 217: return record != nullptr ? reinterpret_cast<uintptr_t>(OBJDATA_Ref(instance, record->descriptor)) : 0;
    // The offset query reads only the instance's own model, as the breakable object answers it.
    case 221: return BREAKABLE_Query(instance, 221);
    case 224: return PIECES_MarkerPositionQuery(data != nullptr ? &data->pieceSet : nullptr, INSTANCE_GetQueryData());
    case 225: return PHYSOBJ_AnyMarkerHasBit(instance, INSTANCE_GetQueryData()) ? 1 : 0;
    case 334: return PIECES_MarkerPieceQuery(data != nullptr ? &data->pieceSet : nullptr, INSTANCE_GetQueryData());
    // A damageTime of 0 means no hit yet. After a hit at 5000 ms the answer is 1 up to 5999 and 0
    // from 6000.
    case 246: return data != nullptr && data->damageTime != 0 && gGT.gameTimeMs - data->damageTime < kRecentDamageMs ? 1 : 0;
    case 247: return data != nullptr ? static_cast<uintptr_t>(static_cast<intptr_t>(data->damageType)) : 0;
    // The shorts start at -1 and are sign-extended, so "no piece" reads back as -1, not 65535.
    case 248: return data != nullptr ? static_cast<uintptr_t>(static_cast<intptr_t>(data->damageShorts[0])) : 0;
    case 249: return data != nullptr ? static_cast<uintptr_t>(static_cast<intptr_t>(data->damageShorts[1])) : 0;
    case 251: return data != nullptr && AllPiecesSleep(data) ? 1 : 0;
    case 289: case 290: case 291: case 292: case 293: case 294: return data != nullptr ? AxisQuery(instance, query) : 0;
    case 300: return data != nullptr ? data->pathEnd : 0;
    case 301: return data != nullptr ? data->pathDirection : 0;
    case 302: return data != nullptr ? ARTIC_QueryInt(data->pathTrackSpeed) : 0;
    case 303: return data != nullptr ? ARTIC_QueryInt(data->drivenValue) : 0;
    case 304: case 305: case 306: {
        if (data == nullptr) return 0;
        const auto piece = static_cast<int32_t>(static_cast<intptr_t>(INSTANCE_GetQueryData()));
        // The index is checked against the slot count before the piece set is asked for it.
        const Body* body = piece >= 0 && piece < data->pieceSet.Slots() ? PieceBodyOf(data, piece) : nullptr;
        if (body == nullptr) return 0;
        const Vector3& p = body->GetPosition();
        return ARTIC_QueryInt(query == 304 ? p.x : query == 305 ? p.y : p.z);
    }
    case 307: return static_cast<uintptr_t>(ARTIC_ModelJointCount(instance));
    case 321: return data != nullptr ? static_cast<uintptr_t>(data->pieceSet.Slots()) : 0;
    case 322: return data != nullptr ? PIECES_QueryArray(data->pieceSet) : 0;
    default: return STATEOBJ_Query(instance, query);
    }
}

// ---- The path-driven joint ---------------------------------------------------

PathPlayer ARTIC_PathPlayer(const Instance* instance) {
    // The wrapper is built anew for each use, while the playback state stays behind the player's
    // data pointer; that is how a time set in one function is seen by the next.
    const SplineAnimPlayer* player = INSTANCE_GetSplinePlayer(instance);
    return PathPlayer{player != nullptr ? player->data : nullptr};
}

// Mode 2 loops. Modes 0 and 1 both play the spline once; what sets 0 apart is that the step and
// late process reverse pathDirection at each end, giving a back-and-forth motion.
void ARTIC_SetPathPlayMode(Instance* instance, int32_t mode) {
    ArticulatedObject* data = ARTIC_Data(instance);
    if (data == nullptr) return;
    data->pathPlayMode = static_cast<uint8_t>(mode);
    PathPlayer player = ARTIC_PathPlayer(instance);
    player.SetEndMode(mode == 2 ? kSplineModeLoop : mode == 0 || mode == 1 ? kSplineModeOnce : 0);
}

namespace {

// 1 at the start, 2 at the end, 0 between; the start wins if the player reports both. This is the
// value query 300 returns.
uint8_t EndStateOf(const PathPlayer& player) { return player.AtStart() ? 1 : player.AtEnd() ? 2 : 0; }

}  // namespace

// Makes an existing joint path-driven. Nothing changes if the joint, data or body is missing or
// the index is outside the slots; missing settings give speed 0, unlimited force and play mode 0.
void ARTIC_CreatePathJoint(Joint* joint, Instance* instance, Body* body, int32_t index) {
    ArticulatedObject* data = ARTIC_Data(instance);
    if (joint == nullptr || data == nullptr || body == nullptr || index < 0 || index >= kArticMaxJoints) return;
    const JointSettings* settings = ARTIC_Settings(instance, index);
    const float speed = settings != nullptr ? settings->pathSpeed : 0.0f;
    const float force = settings != nullptr ? settings->pathForce : -1.0f;
    ARTIC_SetPathPlayMode(instance, settings != nullptr ? settings->pathPlayMode : 0);
    data->drivenJoint = static_cast<int8_t>(index);
    // A setting of 60 units per second is kept as 2 per frame.
    data->pathSpeed = speed * kPerFrame;
    data->pathDirection = settings != nullptr ? settings->pathDirection : 0;
    // A negative force means no limit, while 0 is kept and gives a drive with no force.
    data->pathForce = force < 0.0f ? FLT_MAX : force;
    PathPlayer player = ARTIC_PathPlayer(instance);
    // Rewinding comes before reading the position and end state, so both describe the start of the
    // path.
    player.SetTime(0.0f);
    const Vector3 start = player.HasPosition() ? player.Position() : body->GetPosition();
    data->pathEnd = EndStateOf(player);
    // The joint keeps a pointer to this entry, so it lives in the object's data rather than on the
    // stack. The data must outlive the joint's use of it.
    data->jointUsers[index] = ArticJointUser{instance, index};
    joint->SetUserData(&data->jointUsers[index]);
    // Comes last because the step callback finds its object through the user data and does nothing
    // without it.
    joint->InitCallback(body, start, &ARTIC_PathJointStep);
}

// Joint callback: advances the path by dt and fills in where the joint should be, how fast and how
// strongly it may pull. pathDirection selects the behaviour: 0 plays forward, 1 backward, 3
// follows the body along the path, and other values leave the player where it is.
void ARTIC_PathJointStep(JointTarget* target, Joint* joint, float dt) {
    const auto* user = joint != nullptr ? static_cast<const ArticJointUser*>(joint->GetUserData()) : nullptr;
    ArticulatedObject* data = user != nullptr ? ARTIC_Data(user->instance) : nullptr;
    if (target == nullptr || data == nullptr) return;
    const JointSettings* settings = ARTIC_Settings(user->instance, user->joint);
    PathPlayer player = ARTIC_PathPlayer(user->instance);
    // Sampled before the player can move in this step; the follow branch below relies on these
    // values.
    const bool atStart = player.AtStart();
    const bool atEnd = player.AtEnd();

    target->driveMinForce = -data->pathForce;
    target->driveMaxForce = data->pathForce;
    const float limitA = settings != nullptr ? settings->pathLimits[0] : -1.0f;
    const float limitB = settings != nullptr ? settings->pathLimits[1] : -1.0f;
    // As with the force, a negative limit or missing settings means unlimited, and 0 is a real
    // limit of zero.
    target->lateralMaxForce = limitA >= 0.0f ? limitA : FLT_MAX;
    target->maxTorque = limitB >= 0.0f ? limitB : FLT_MAX;

    if (data->pathDirection == 0)
        player.Advance(dt);
    else if (data->pathDirection == 1)
        player.Advance(-dt);

    if (player.HasPosition()) {
        if (data->pathDirection == 3) {
            Vector3 anchor;
            joint->GetAnchorWorld2(anchor);
            // The body leads here: the path is evaluated from the second anchor's world position
            // instead of from time, and pathSpeed acts as a motor along the tangent.
            player.Evaluate(target->position, &anchor);
            target->direction = Unit(player.Tangent());
            float speed = data->pathSpeed;
            // Following the body never pushes it back past an end.
            if (atStart) {
                // Opens the force range toward the path's interior. With pathSpeed -2 and
                // pathForce 50 at the start, the speed becomes 0 and the range -50 to FLT_MAX.
                target->driveMaxForce = FLT_MAX;
                if (speed < 0.0f) speed = 0.0f;
            }
            if (atEnd) {
                target->driveMinForce = -FLT_MAX;
                if (speed > 0.0f) speed = 0.0f;
            }
            target->driveSpeed = speed;
        } else {
            target->position = player.Position();
            const Vector3 tangent = player.Tangent();
            const float squared = qel::Vector3LengthSquared(tangent);
            target->driveSpeed = std::sqrt(squared);
            // A very short tangent has no reliable direction. A length of 0.03 squares to 0.0009
            // and gives no direction, although driveSpeed stays 0.03; 0.04 squares to 0.0016 and
            // passes.
            target->direction = squared > kTangentThreshold ? Unit(tangent) : Vector3();
        }
    } else {
        // Without a position track the joint is held at the birth position with no drive speed;
        // rotation is decided separately below, so a path may carry rotation alone.
        target->position = data->birthPosition;
        target->driveSpeed = 0.0f;
        target->direction = Vector3();
    }
    target->orientation = player.HasRotation() ? player.Rotation() : qel::kQuatIdentity;

    // Runs after the advance, so the next step already moves the other way. The else keeps a
    // player that is at both ends from turning twice in one pass.
    if (data->pathPlayMode == 0) {
        if (data->pathDirection == 0 && player.AtEnd())
            data->pathDirection = 1;
        else if (data->pathDirection == 1 && player.AtStart())
            data->pathDirection = 0;
    }
    data->pathEnd = EndStateOf(player);
}

// Refreshes the values scripts can query about the driven joint. A drivenJoint of -1 means no path
// joint was set up.
void ARTIC_PathLateProcess(Instance* instance) {
    ArticulatedObject* data = ARTIC_Data(instance);
    if (data == nullptr || data->drivenJoint < 0) return;
    const Joint* joint = ARTIC_Joint(instance, data->drivenJoint);
    if (joint == nullptr) {
        // The driven joint is gone: direction 2 matches neither advance nor follow, and the
        // readouts are cleared so queries don't return old values.
        data->pathDirection = 2;
        data->drivenValue = 0.0f;
        data->pathTrackSpeed = 0.0f;
        return;
    }
    PathPlayer player = ARTIC_PathPlayer(instance);
    data->drivenValue = Joint::GetReadout0(joint);
    const Body* body = joint->GetSecondBody();
    // The body's speed along the path, signed: negative when it moves against the tangent.
    // Sideways motion doesn't count.
    data->pathTrackSpeed = player.HasPosition() && body != nullptr ? Dot(body->GetLinearVelocity(), Unit(player.Tangent())) : 0.0f;
    // The same turn as in the step. If the step has already turned at the end, direction is 1 and
    // the test here looks for the start, so the turn isn't undone.
    if (data->pathPlayMode == 0) {
        if (data->pathDirection == 0 && player.AtEnd())
            data->pathDirection = 1;
        else if (data->pathDirection == 1 && player.AtStart())
            data->pathDirection = 0;
    }
}
