/*
 * Holds an enemy on what it stands on and decides whether it stays there, goes onto a markup edge
 * or falls. Update runs GroundStep unless the enemy is held or has a 3D mover component; that
 * carries it with the object in stoodOn, calls GroundTest and, when no edge holds it, passes the
 * result to ApplyGroundResult, which applies the grounded record or ends in CheckFall. The probe
 * moves the instance while it looks, so a find travels in `grounded` and is written back by
 * ApplyGroundedRecord. lastPosition links the turns: stored at the end of Update, it is the
 * reference of the next test. Start sets up this shared state and registers the process.
 */
#include "ai/enemy_grounding.h"

#include <cmath>
#include "instance/record/instance.h"

#include "ai/enemy_components.h"
#include "ai/enemy_data_block.h"
#include "ai/enemy_handlers.h"
#include "ai/enemy_remote_controller.h"
#include "ai/enemy_services.h"
#include "ai/nav_query.h"
#include "ai/state/enemy_ballistic.h"
#include "core/math/euler.h"
#include "core/math/matrix.h"
#include "core/math/quat.h"
#include "data/objects/object_definition.h"
#include "game/combat/health_component.h"
#include "game/markup/enemy_occupancy_map.h"
#include "game/player/player_movement.h"
#include "instance/record/instance.h"
#include "instance/messages/instance_attach.h"
#include "instance/record/instance_ground.h"
#include "instance/record/instance_matrices.h"
#include "instance/record/instance_pool.h"
#include "instance/markup/markup_item.h"
#include "physics/collision_ray.h"

namespace {

constexpr int32_t kMarkupTypeGroundEdge = 15;
constexpr uint32_t kProbeFlags = 0x39;
constexpr uint32_t kProbeFlagsEnemy = 0x79;
constexpr uint32_t kSupportRayFlags = 0x42C11AB;
constexpr float kSupportOffsetMin = 50.0f;
constexpr float kSupportRayAbove = 200.0f;
constexpr float kSupportRayBelow = 400.0f;
// Compared with the cosine between surface normal and velocity, so a surface counts only when the
// enemy moves at least 20 degrees into it.
constexpr float kRefuseIntoMotion = -0.342f;   // cos 110 degrees
constexpr float kSteepNormal = 0.643f;         // cos 50 degrees
constexpr float kTiltLimit = 2.2689f;          // 130 degrees
// Squared, to match DistanceSq without a square root: 100 units.
constexpr float kEdgeNearSq = 10000.0f;
constexpr float kLandingNearSq = 10000.0f;
constexpr float kReprobeStep = 30.0f;
constexpr int32_t kMessageLanded = 213;
constexpr uintptr_t kLandedData = static_cast<uintptr_t>(static_cast<intptr_t>(-666));
constexpr int32_t kMessageHighPoint = 204;
constexpr int32_t kMessageFall = 283;
constexpr int32_t kMessageLaunch = 148;
constexpr float kHighPointLift = 300.0f;
constexpr float kHighPointRadius = 96.0f;
constexpr float kHighPointRise = 632.1f;
constexpr uint32_t kInstanceFlag2Bit31 = 0x80000000u;
constexpr uint32_t kSensesFlagNoGroundWhileAttached = 0x100;
constexpr uint32_t kObjectMayBeStoodOn = 0x40;

// An enemy without a data block counts as local, so its probes are restored and filtered like
// those of any local enemy.
bool IsRemoteCopy(const Instance* instance) {
    const EnemyDataBlock* block = ENEMY_GetData(instance);
    return block != nullptr && block->flags.Test(kEnemyFlagRemote);
}

const EnemyComponentSet* CurrentSet(const Instance* instance) { return ENEMY_GetCurrentComponentSet(instance); }

// Only w is cleared; the height stays. Positions carry a w of their own, which must not leak into
// differences and directions.
qel::Vector3 Flat(const qel::Vector3& v) { return qel::Vector3(v.x, v.y, v.z, 0.0f); }

float DistanceSq(const qel::Vector3& a, const qel::Vector3& b) {
    const float x = a.x - b.x, y = a.y - b.y, z = a.z - b.z;
    return x * x + y * y + z * z;
}

// The nearest point of the markup item's segments to p; false without any.
bool NearestOnMarkup(const MarkupItem* item, const qel::Vector3& p, qel::Vector3& out, qel::Vector3& along) {
    bool found = false;
    float best = 0.0f;
    // A count of zero still asks for segment 0, so an item without a segment list gets one try.
    const int32_t segments = item->segmentCount > 0 ? item->segmentCount : 1;
    for (int32_t i = 0; i < segments; ++i) {
        qel::Vector3 a, b;
        if (!MarkupItem::GetSegment(item, i, a, b)) continue;
        const qel::Vector3 d = Flat(b - a);
        const float dd = d.x * d.x + d.y * d.y + d.z * d.z;
        // For a = (0,0,0), b = (100,0,0) and p = (130,40,0), t is 1.3 and is clamped to 1, giving
        // the end point (100,0,0) at a squared distance of 2500. A segment of no length has dd = 0
        // and uses its start point instead of dividing by zero.
        float t = dd > 0.0f ? ((p.x - a.x) * d.x + (p.y - a.y) * d.y + (p.z - a.z) * d.z) / dd : 0.0f;
        t = std::fmax(0.0f, std::fmin(1.0f, t));
        const qel::Vector3 q = Flat(a + d * t);
        const float dist = DistanceSq(q, p);
        if (found && !(dist < best)) continue;
        found = true;
        best = dist;
        out = q;
        along = d;
    }
    return found;
}

// The object data's safety radius of the fall check.
float SafetyRadius(const Instance* instance) {
    const EnemyObjectDataRecord* data = ENEMY_GetObjectDataRecord(instance);
    return data != nullptr ? data->fallSafetyRadius : 0.0f;
}

void Deliver(Instance* enemy, int32_t id, uintptr_t data) {
    ENEMY_HandleMessage(enemy, EnemyMessage{nullptr, id, data});
}

// Whether the point lies in the cylinder of `radius` about the axis through
// `base` along `axis`, no farther than `height` along it either way.
bool PointInCylinder(const qel::Vector3& point, const qel::Vector3& base, const qel::Vector3& axis, float radius,
                     float height) {
    const qel::Vector3 d = Flat(point - base);
    const float along = d.x * axis.x + d.y * axis.y + d.z * axis.z;
    if (std::fabs(along) > height) return false;
    const float across = d.x * d.x + d.y * d.y + d.z * d.z - along * along;
    return across <= radius * radius;
}

// The states during which the high-point check does not run.
bool InAirborneState(const EnemyDataBlock& block) {
    static const char* const kAirborne[] = {"Fall", "Splat", "Land", "Getup", "FallDead"};
    for (const char* name : kAirborne)
        if (block.stateMachine.IsInState(0, name)) return true;
    return false;
}

}  // namespace

EnemyGrounding::EnemyGrounding(Instance* owner)
    : EnemyCameraDistPrioritizedProcess(owner, 9481.5f, 31605.0f, 1, 2), instance(owner) {
    cost = 1.0f;
    if (owner != nullptr) {
        grounded.position = owner->position;
        grounded.rotation = owner->rotation;
    }
}

// ---- start and birth ----

void EnemyGrounding::Start() {
    // With the snap flag set, Probe uses the full downward reach of the object data. Without it
    // the reach follows from the speed and would be zero for an enemy at rest.
    flags |= kFlagSnap;
    flags &= ~kFlagLanded;
    Instance* owner = Owner();
    if (owner != nullptr) {
        grounded.position = owner->position;
        grounded.rotation = owner->rotation;
        lastPosition = owner->position;
    }
    grounded.matrix = qel::Matrix4();
    grounded.faces[0] = grounded.faces[1] = -1;
    grounded.attachWord = 0;
    grounded.attachValue = 0;
    grounded.object = nullptr;
    extraHandle = qel::InstanceHandle{};
    extraVector = qel::Vector3();
    groundVector = qel::Vector3(0.0f, 0.0f, 1.0f, 0.0f);
    stoodOn = qel::InstanceHandle{};
    // Registered last, after the state above has been reset.
    RegisterEnemyProcess(owner, this, "Ground", 3);
}

// kFlagOnGround is not set here, so while it is clear the first ApplyGroundResult that accepts
// ground still sends the landed message.
void EnemyGrounding::FirstGroundTest() {
    Start();
    const EnemyGroundResult result = GroundTest(lastPosition);
    if (!result.found || result.steep) {
        flags &= ~kFlagLanded;
        return;
    }
    if (Instance* owner = Owner()) ApplyGroundedRecord(owner);
    RecordLanding();
    RecordGroundedAgain();
}

// ---- the ground test ----

EnemyGroundResult EnemyGrounding::GroundTest(const qel::Vector3& reference) {
    EnemyGroundResult result;
    Instance* enemy = Owner();
    if (enemy == nullptr) return result;
    // 1: attached to a markup edge other than ground edges.
    if (previousMarkup != nullptr && MarkupItem::GetMarkupType(previousMarkup) != kMarkupTypeGroundEdge) {
        result.found = 1;
        return result;
    }
    // 2
    const qel::Vector3 savedPosition = enemy->position;
    const qel::Vector3 savedRotation = enemy->rotation;
    const qel::Vector3 savedGround = enemy->lastGroundPosition;
    const int32_t savedFaces[2] = {enemy->groundFace[0], enemy->groundFace[1]};
    const int32_t savedAttachWord = enemy->groundAttachWord;
    const int16_t savedAttachValue = enemy->groundAttachValue;
    const qel::InstanceHandle savedStoodOn = stoodOn;
    qel::Vector3 keptPosition = savedPosition;
    // 3
    const EnemyObjectDataRecord* data = ENEMY_GetObjectDataRecord(enemy);
    const float up = data != nullptr ? data->groundReachAbove : 0.0f;
    const float down = data == nullptr ? 0.0f
                       : stoodOn.Get() != nullptr ? data->groundReachBelowOnObject
                                                  : data->groundReachBelow;
    // 4
    const qel::Matrix4 frame = INSTANCE_PlacementMatrix(enemy);
    qel::Vector3 axis;
    qel::Matrix4TransformVector(axis, frame, qel::Vector3(0.0f, 0.0f, 1.0f, 0.0f));
    axis = Flat(axis);
    // 5
    g_enemyGroundProbe = 1;
    // 6
    uint32_t r = 0;
    const auto* movement = ENEMY_FindComponentAs<EnemyMovementComponent>(CurrentSet(enemy), kEnemySlotMovement);
    const bool alive = enemy->health != nullptr && enemy->health->m_health > 0;
    CollisionProbe* used = nullptr;
    bool tilted = false;
    // Only a living enemy probes along its own up axis; a dead one goes directly to the vertical
    // probe.
    if (movement != nullptr && movement->surfaceAligned != 0 && alive) {
        qel::Matrix4 inverse;
        qel::Matrix4InvertRigid(inverse, frame);
        qel::Vector3 local;
        qel::Matrix4TransformPoint(local, inverse, reference);
        // The reference is measured in the enemy's own frame. If it lies above the enemy, the
        // upward reach grows by that height, so ground passed since then can still be found: a
        // reach of 50 and a local height of 20 give 70.
        const float reach = local.z > 0.0f ? up + local.z : up;
        r = Probe(enemy, axis, (flags & kFlagSnap) != 0, reach, down, true);
        tilted = true;
    }
    // 7
    const qel::Vector3 straight(0.0f, 0.0f, 1.0f, 0.0f);
    // Also taken when the tilted probe found a surface but Probe refused it.
    if (!tilted || r == 0) {
        r = Probe(enemy, straight, (flags & kFlagSnap) != 0, up, down, true);
        tilted = false;
    }
    // Read only after the last probe, because each Probe call replaces lastProbe and the surface
    // must belong to the result in r.
    used = lastProbe;
    // 8
    g_enemyGroundProbe = 0;
    result.found = r != 0 ? 1 : 0;
    // 9
    if (r != 0) {
        // 1: the support check.
        if (flags & kFlagSupportCheck) {
            const EnemyComponentSet* holder = ENEMY_FindSetWithComponent(CurrentSet(enemy), kEnemySlotFall);
            const auto* fall = holder != nullptr ? static_cast<const EnemyFallComponent*>(holder->Slot(kEnemySlotFall))
                                                 : nullptr;
            if (fall != nullptr) {
                const float f = fall->frontSupport, b = fall->backSupport;
                // Offsets are signed distances along the forward axis, and only those longer than
                // 50 are tested. Front 60 and back -60 cast two rays, front 80 and back 20 only
                // the front one, and front 30 with back -30 none.
                const bool needed = (std::fabs(f) > kSupportOffsetMin || std::fabs(b) > kSupportOffsetMin) && b < f;
                if (needed) {
                    qel::Matrix4 turn;
                    qel::Matrix4BuildRotationZYX(turn, enemy->rotation);
                    qel::Vector3 forward;
                    qel::Matrix4TransformVector(forward, turn, qel::Vector3(0.0f, -1.0f, 0.0f, 0.0f));
                    forward = Flat(forward);
                    for (const float offset : {f, b}) {
                        if (!(std::fabs(offset) > kSupportOffsetMin)) continue;
                        const qel::Vector3 at = Flat(enemy->position) + forward * offset;
                        CollisionHit hit;
                        // One ray without a hit is enough to count the ground as not found, even
                        // though the probe hit something. The ray follows the probe's axis and not
                        // world down, so it also fits an enemy tilted with the surface.
                        if (!CollisionRayCast(kSupportRayFlags, at + axis * kSupportRayAbove,
                                              at - axis * kSupportRayBelow, hit, enemy))
                            result.found = 0;
                    }
                }
            }
        }
        // 2
        grounded.rotation = enemy->rotation;
        Instance* hitObject = used != nullptr ? used->hitObject : nullptr;
        // The other enemy is not taken as ground to rest on: `found` stays set, but neither the
        // grounded position nor keptPosition is updated, so a local enemy goes back to where it
        // was before the probe.
        if (result.found && hitObject != nullptr && (INSTANCE_GetObjectClassFlags(hitObject) & kObjectClassEnemy)) {
            // 3: standing on another enemy is a contact between the two.
            result.surface = axis;
            EnemyContactMessage mine;
            mine.direction = used->surface;
            mine.point = enemy->position;
            mine.third = INSTANCE_GetVelocity(hitObject);
            mine.instance = hitObject;
            EnemyContactMessage theirs;
            theirs.direction = qel::Vector3(-used->surface.x, -used->surface.y, -used->surface.z, 0.0f);
            theirs.point = enemy->position;
            theirs.third = INSTANCE_GetVelocity(enemy);
            theirs.instance = enemy;
            // Both payloads are pointers to locals of this block, so they are valid only until it
            // ends.
            ENEMY_HandleMessage(enemy, EnemyMessage{nullptr, kEnemyMessageContact, reinterpret_cast<uintptr_t>(&mine)});
            ENEMY_HandleMessage(hitObject,
                                EnemyMessage{nullptr, kEnemyMessageContact, reinterpret_cast<uintptr_t>(&theirs)});
        } else if (result.found) {
            // 4
            result.surface = used != nullptr ? used->surface : axis;
            grounded.position = enemy->position;
            grounded.matrix = INSTANCE_PlacementMatrix(enemy);
            grounded.faces[0] = enemy->groundFace[0];
            grounded.faces[1] = enemy->groundFace[1];
            grounded.attachWord = enemy->groundAttachWord;
            grounded.attachValue = enemy->groundAttachValue;
            // Ground on an object that may not be stood on is still accepted, but with a null
            // object, so applying the record clears stoodOn and the enemy is not carried along.
            grounded.object = ENEMY_MayStandOn(enemy, hitObject) ? hitObject : nullptr;
            keptPosition = enemy->position;
        }
        // 5
        result.steep = (r & kGroundResultSteep) ? 1 : 0;
    }
    // 10: a remote copy's probe does not move it.
    if (!IsRemoteCopy(enemy)) {
        // Only the position can keep the probe's effect. Rotation, faces, attach values and
        // stoodOn return to their saved values; the new faces, attach values and object survive in
        // `grounded` until ApplyGroundedRecord writes them.
        enemy->position = keptPosition;
        enemy->rotation = savedRotation;
        enemy->lastGroundPosition = savedGround;
        enemy->groundFace[0] = savedFaces[0];
        enemy->groundFace[1] = savedFaces[1];
        enemy->groundAttachWord = savedAttachWord;
        enemy->groundAttachValue = savedAttachValue;
        stoodOn = savedStoodOn;
        enemy->lastGroundValid = 1;
    }
    return result;
}

// Returns the collision's result word, or 0 when nothing was found or the surface was refused. The
// refusals apply to local enemies only. The probe stays in lastProbe either way, so its contents
// count only when the result is not 0.
uint32_t EnemyGrounding::Probe(Instance* enemy, const qel::Vector3& direction, bool snap, float extraUp, float down,
                               bool enemyProbe) {
    lastProbe = nullptr;
    if (enemy == nullptr) return 0;
    const bool remote = IsRemoteCopy(enemy);
    // 1: while not snapping, the probe reaches as far as the enemy moves along
    // the direction this update.
    const qel::Vector3 motion(enemy->motion[kInstanceMotionVelocity], enemy->motion[kInstanceMotionVelocity + 1],
                              enemy->motion[kInstanceMotionVelocity + 2], 0.0f);
    if (!snap && !remote) {
        const float along = motion.x * direction.x + motion.y * direction.y + motion.z * direction.z;
        // The `down` argument is dropped here. With a vertical speed of -300 and an interval of
        // 0.1 the probe reaches 30 units down; an enemy that rises or stands still gets 0.
        down = -(along * ENEMY_GetLastUpdateInterval(enemy));
        if (!(down > 0.0f)) down = 0.0f;
    }
    // 2
    CollisionProbe* probe = AllocCollisionProbe(extraUp, down, down, 0.0f, 0.0f, 0.0f, slopeLimit);
    lastProbe = probe;
    // 3
    uint32_t flagsWord = enemyProbe ? kProbeFlagsEnemy : kProbeFlags;
    if (!remote) flagsWord |= kGroundProbeSnap;
    // 4
    const uint32_t result = INSTANCE_CheckGroundCollision(enemy, probe, flagsWord, &direction);
    if (!(result & kGroundResultFound)) return 0;
    // A remote copy takes the surface as found, without the checks on motion and slope below.
    if (remote) return result;
    const qel::Vector3& n = probe->surface;
    const float motionLength = std::sqrt(motion.x * motion.x + motion.y * motion.y + motion.z * motion.z);
    // At rest there is no direction to compare, so the check is skipped; dividing by a zero length
    // would give no usable cosine. On flat ground a velocity of (10,0,-2) gives -0.196 and is
    // refused, while (10,0,-5) gives -0.447 and is accepted.
    if (motionLength > 0.0f && std::isfinite(motionLength)) {
        const float into = (n.x * motion.x + n.y * motion.y + n.z * motion.z) / motionLength;
        if (into > kRefuseIntoMotion) return 0;
    }
    if (n.z < kSteepNormal) {
        const EnemyDataBlock* block = ENEMY_GetData(enemy);
        // A surface steeper than 50 degrees has to agree with the navigation area on the enemy's
        // route: the recent route point must lie near the enemy, and the two normals must be
        // within 50 degrees of each other. Without a valid area the steep surface passes.
        if (block != nullptr && block->routing.area.IsValid()) {
            qel::Vector3 areaNormal;
            block->routing.area.GetNormal(areaNormal);
            if (block->routing.RecentPointCount() > 0) {
                const qel::Vector3 point = block->routing.RecentPoint(0);
                const EnemyObjectDataRecord* data = ENEMY_GetObjectDataRecord(enemy);
                const float radius = data != nullptr ? data->groundReachAbove : 0.0f;
                const float height = data != nullptr ? data->groundReachBelow : 0.0f;
                if (!PointInCylinder(point, enemy->position, areaNormal, radius, height)) return 0;
            }
            if (n.x * areaNormal.x + n.y * areaNormal.y + n.z * areaNormal.z < kSteepNormal) return 0;
        }
    } else if (probe->extra[2] > 0.0f) {
        // Ground above the enemy is not stood on while it is tipped past 130
        // degrees.
        qel::Matrix4 turn;
        qel::Matrix4BuildRotationZYX(turn, enemy->rotation);
        // Clamped because rounding can push the value just past 1, where acos returns NaN and the
        // comparison would never refuse anything.
        const float upZ = std::fmax(-1.0f, std::fmin(1.0f, turn.m[2][2]));
        if (std::acos(upZ) > kTiltLimit) return 0;
    }
    return result;
}

// ---- the turn ----

void EnemyGrounding::Update() {
    Instance* enemy = Owner();
    if (enemy == nullptr || (enemy->flags & kInstanceFlagSuspended)) return;
    EnemyDataBlock* block = ENEMY_GetData(enemy);
    if (block == nullptr) return;
    // 1
    if ((enemy->attachment.parentInstance != nullptr || (enemy->flags2 & kInstanceFlag2Bit31)) &&
        (block->senses.flags & kSensesFlagNoGroundWhileAttached))
        return;
    // 2
    if (flags & kFlagGrappled) {
        // The stored position is written anew on every turn that gets here, so no ground step runs
        // and other changes to the position do not last.
        enemy->position = enemy->storedPosition;
    } else if (ENEMY_FindComponent(CurrentSet(enemy), kEnemySlotMover3D) == nullptr) {
        GroundStep(enemy);
    }
    // 3
    lastPosition = enemy->position;
    // 4
    if (!IsRemoteCopy(enemy)) HighPointCheck(enemy);
}

void EnemyGrounding::GroundStep(Instance* enemy) {
    // 1
    if (enemy->attachment.parentInstance != nullptr) return;
    // 2: carried on what it stands on.
    if (Instance* under = stoodOn.Get()) {
        qel::Vector3 offset = localOffset;
        if ((flags & kFlagTurnWithObject) && under->boneMatrices != nullptr)
            qel::Matrix4TransformVector(offset, under->boneMatrices[0], localOffset);
        MoveTo(enemy, Flat(under->position + offset));
        if (under->streamUnitID != enemy->streamUnitID) INSTANCE_SetStreamUnitID(enemy, under->streamUnitID);
    }
    // 3
    const EnemyGroundResult result = GroundTest(lastPosition);
    Instance* standingOn = grounded.object;
    // GroundTest puts the new object in `grounded` but restores stoodOn for a local enemy, so this
    // compares the object just found with the one the enemy was already on. A first contact with
    // an object therefore takes the branch below, which applies the record.
    const bool onObject = standingOn != nullptr && standingOn == stoodOn.Get();
    // 4
    if (!onObject) {
        if (currentMarkup == nullptr) {
            if (previousMarkup == nullptr || MarkupItem::GetMarkupType(previousMarkup) == kMarkupTypeGroundEdge) {
                ApplyGroundResult(result);
            } else {
                qel::Vector3 at, along;
                if (NearestOnMarkup(previousMarkup, enemy->position, at, along)) {
                    if (flags & kFlagOnEdge) MoveTo(enemy, at);
                    if ((flags & kFlagAlignToEdge) && (along.x != 0.0f || along.y != 0.0f)) {
                        qel::Vector3 rotation = enemy->rotation;
                        // Forward is the local -Y axis, hence the quarter turn added to the
                        // heading of the edge. An edge along +X has heading 0 and gives a rotation
                        // of pi/2. The enclosing test skips vertical edges, which have no heading.
                        rotation.z = std::atan2(along.y, along.x) + 1.5707964f;
                        enemy->rotation = rotation;
                    }
                }
            }
        } else {
            qel::Vector3 at, along;
            // currentMarkup is the edge being approached. Once the enemy is within 100 units the
            // item moves to previousMarkup, and from the next ground step on the branch above
            // holds the enemy to it.
            if (NearestOnMarkup(currentMarkup, enemy->position, at, along) &&
                DistanceSq(at, enemy->position) < kEdgeNearSq) {
                flags |= kFlagOnEdge;
                previousMarkup = currentMarkup;
                // The markup reactions of the data components come with the
                // states that play them.
                currentMarkup = nullptr;
            }
        }
        if (result.found) SetOnGround();
        else flags &= ~kFlagOnGround;
    } else if (result.found && !result.steep && (flags & kFlagSnap)) {
        // 5
        SetOnGround();
        flags &= ~kFlagSteep;
        RecordLanding();
        RecordGroundedAgain();
        groundVector = result.surface;
        enemy->groundAttachWord = grounded.attachWord;
        enemy->groundAttachValue = static_cast<int16_t>(grounded.attachValue);
        return;
    }
    // 6
    if (result.steep) flags |= kFlagSteep;
    else flags &= ~kFlagSteep;
    groundVector = result.surface;
}

// Tries four outcomes in order: firm ground, steep ground near the landing place, a second look
// from a step away, and finally a fall. The first that fits ends the call.
void EnemyGrounding::ApplyGroundResult(const EnemyGroundResult& result) {
    Instance* enemy = Owner();
    if (enemy == nullptr) return;
    const bool remote = IsRemoteCopy(enemy);
    // 1
    if (result.found && !result.steep) {
        // Sent only on the change from air to ground, so it has to come before SetOnGround sets
        // the flag it tests.
        if (!(flags & kFlagOnGround)) Deliver(enemy, kMessageLanded, kLandedData);
        if ((flags & kFlagSnap) && !remote) {
            // A zero surface vector gives no direction to turn towards, so the rotation is then
            // left as it is.
            if ((flags & kFlagSurfaceAligned) && (result.surface.x != 0.0f || result.surface.y != 0.0f ||
                                                  result.surface.z != 0.0f)) {
                // The up axis turned onto the normal.
                qel::Matrix4 turn;
                qel::Matrix4BuildRotationZYX(turn, grounded.rotation);
                qel::Vector3 upAxis;
                qel::Matrix4TransformVector(upAxis, turn, qel::Vector3(0.0f, 0.0f, 1.0f, 0.0f));
                qel::Quat q;
                // Turns the present up axis onto the normal and adds that turn to the existing
                // rotation, so the heading is not rebuilt from nothing. An upright enemy on a
                // normal of (0,0.6,0.8) tilts by about 37 degrees. The result goes into the record
                // first, because ApplyGroundedRecord copies it from there.
                qel::QuatFromTwoVectors(q, Flat(upAxis), Flat(result.surface));
                qel::Matrix4 extra, aligned;
                qel::Matrix4FromQuat(extra, q);
                qel::Matrix4Multiply3x3(aligned, turn, extra);
                qel::Vector3 angles;
                qel::EulerFromMatrix4Order21(angles, aligned);
                grounded.rotation = qel::Vector3(angles.x, angles.y, angles.z, 0.0f);
            }
            ApplyGroundedRecord(enemy);
        }
        SetOnGround();
        flags &= ~kFlagSteep;
        RecordLanding();
        RecordGroundedAgain();
        groundVector = result.surface;
        return;
    }
    // 2: steep ground close to where it landed still holds it.
    if (result.found && result.steep && (flags & kFlagLanded) &&
        DistanceSq(grounded.position, landingPosition) < kLandingNearSq) {
        if (flags & kFlagSnap) ApplyGroundedRecord(enemy);
        SetOnGround();
        flags &= ~kFlagSteep;
        RecordGroundedAgain();
        return;
    }
    // 3: off steep ground, one more look from a step along it.
    EnemyGroundResult last = result;
    if ((flags & kFlagSnap) && result.found) {
        // Steps away from the slope along its normal: for (0,0.8,0.6) that is 24 units sideways
        // and 18 up. The new place is also the reference of the second test, so nothing is added
        // to its upward reach.
        MoveTo(enemy, Flat(enemy->position + result.surface * kReprobeStep));
        const EnemyGroundResult again = GroundTest(enemy->position);
        if (again.found) {
            ApplyGroundedRecord(enemy);
            groundVector = again.surface;
            return;
        }
        last = again;
    }
    (void)last;
    // 4
    if (flags & (kFlagNoGroundTest | kFlagGrappled)) return;
    CheckFall();
}

void EnemyGrounding::CheckFall() {
    Instance* enemy = Owner();
    EnemyDataBlock* block = ENEMY_GetData(enemy);
    if (enemy == nullptr || block == nullptr) return;
    // 1: a remote copy only follows its owner's fall.
    if (IsRemoteCopy(enemy)) {
        if (block->statusFlags & kEnemyStatusFalling) {
            block->stateMachine.lastUpdateTime = g_enemyTime;
            block->statusFlags |= kEnemyStatusFalling;
            block->stateMachine.RequestStateByName(enemy, block->behaviorContext, "FallDead", nullptr, 0);
        }
        return;
    }
    // 2: still on the navigation mesh within the safety radius.
    const float r = SafetyRadius(enemy);
    // Runs only with a positive radius and no current state in slot 0. With a radius of 80, a
    // walkable point 50 units away puts the enemy back at its last grounded place, while one 90
    // units away lets it fall.
    if (r > 0.0f && block->stateMachine.current[0] == nullptr) {
        qel::Vector3 closest;
        if ((flags & kFlagWasOnGround) && ENEMY_FindClosestWalkableArea(enemy, closest) &&
            DistanceSq(closest, enemy->position) <= r * r) {
            enemy->position = grounded.position;
            enemy->rotation = grounded.rotation;
            SetOnGround();
            return;
        }
    }
    // 3
    static const float kNoMotion[12] = {};
    Deliver(enemy, kMessageFall, 0);
    Deliver(enemy, kMessageLaunch, reinterpret_cast<uintptr_t>(kNoMotion));
}

void EnemyGrounding::Reset() {
    // Clearing kFlagLanded also ends the hold on steep ground, which needs a landing place to
    // measure from, and with stoodOn empty GroundStep no longer carries the enemy.
    flags &= ~(kFlagOnGround | kFlagLanded | kFlagOnEdge);
    stoodOn = qel::InstanceHandle{};
    if (Instance* enemy = Owner()) ENEMY_ApplyDefaultProxyShape(enemy);
}

void EnemyGrounding::SetOnGround() {
    flags |= kFlagOnGround | kFlagWasOnGround;
    Instance* enemy = Owner();
    if (enemy == nullptr) return;
    // A leftover velocity would matter to the next probe: Probe refuses surfaces the enemy is not
    // moving into, and skips that check only at zero speed.
    for (int32_t k = 0; k < 3; ++k) enemy->motion[kInstanceMotionVelocity + k] = 0.0f;
    if (AIRemoteController* remote = AIRemoteController::Of(enemy)) remote->Snap();
}

// ---- helpers ----

void EnemyGrounding::MoveTo(Instance* enemy, const qel::Vector3& position) {
    // w is not part of the place and keeps the instance's own value.
    enemy->position = qel::Vector3(position.x, position.y, position.z, enemy->position.w);
}

// The counterpart of the restore at the end of GroundTest: it writes the values the test took
// back. `grounded` must hold an accepted find, or the enemy jumps to an older place.
void EnemyGrounding::ApplyGroundedRecord(Instance* enemy) {
    enemy->position = qel::Vector3(grounded.position.x, grounded.position.y, grounded.position.z, enemy->position.w);
    enemy->rotation = grounded.rotation;
    enemy->groundFace[0] = grounded.faces[0];
    enemy->groundFace[1] = grounded.faces[1];
    enemy->groundAttachWord = grounded.attachWord;
    enemy->groundAttachValue = static_cast<int16_t>(grounded.attachValue);
    stoodOn.Set(grounded.object);
    // The offset GroundStep adds to the object's position on later turns. An enemy at (110,0,50)
    // on an object at (100,0,0) gets (10,0,50). Without an object the old value stays, unused
    // while stoodOn is empty.
    if (grounded.object != nullptr) localOffset = Flat(grounded.position - grounded.object->position);
}

// Sets the anchor from which ApplyGroundResult measures how far the enemy may drift on steep
// ground, so it is called only for ground that is not steep.
void EnemyGrounding::RecordLanding() {
    flags |= kFlagLanded;
    landingPosition = grounded.position;
    landingFaces[0] = grounded.faces[0];
    landingFaces[1] = grounded.faces[1];
    landingObject.Set(grounded.object);
}

void EnemyGrounding::RecordGroundedAgain() {
    groundedAgainPosition = grounded.position;
    groundedFaces[0] = grounded.faces[0];
    groundedFaces[1] = grounded.faces[1];
    groundedObject.Set(grounded.object);
    lastGroundedObject.Set(grounded.object);
}

void EnemyGrounding::HighPointCheck(Instance* enemy) {
    const EnemyDataBlock* block = ENEMY_GetData(enemy);
    if (block == nullptr || InAirborneState(*block)) return;
    const auto* point = ENEMY_FindComponentAs<EnemyHighPointComponent>(CurrentSet(enemy), kEnemySlotHighPoint);
    EnemyOccupancyMap* map = EnemyOccupancyMap::Get();
    if (point == nullptr || point->pointKind == -1 || map == nullptr) return;
    qel::Vector3 spot = Flat(enemy->position);
    // The index is checked against both ends before the matrix is read; without a usable bone the
    // enemy's own position serves.
    if (point->bone >= 0 && enemy->boneMatrices != nullptr && point->bone < INSTANCE_GetBoneCount(enemy)) {
        const qel::Matrix4& bone = enemy->boneMatrices[point->bone];
        spot = qel::Vector3(bone.m[3][0], bone.m[3][1], bone.m[3][2], 0.0f);
    }
    spot.z += kHighPointLift;
    qel::Vector3 found;
    if (!map->FindPointOfKind(kOccupancyKindInstance, spot, kHighPointRadius, block->navLayer.layer, found)) return;
    // The rise is measured from the lifted spot, so the point must lie 932.1 above the bone or
    // position: from a height of 100 the spot is at 400 and the point needs at least 1032.1.
    if (found.z - spot.z >= kHighPointRise) Deliver(enemy, kMessageHighPoint, 0);
}

// ---- shared services ----

bool ENEMY_MayStandOn(const Instance*, const Instance* other) {
    if (other == nullptr || other->object == nullptr) return false;
    return (INSTANCE_GetObjectClassFlags(other) & kObjectMayBeStoodOn) != 0;
}

// Finds an area in the enemy's navigation layer first, then the point of that area closest to the
// enemy. `closest` is written only on success, so callers must check the result before they read
// it.
bool ENEMY_FindClosestWalkableArea(const Instance* enemy, qel::Vector3& closest) {
    const EnemyDataBlock* block = ENEMY_GetData(enemy);
    if (block == nullptr) return false;
    const NavHandle area = NavMeshNearestPointWithin(enemy->position, 0.0f, block->navLayer.layer, NavQueryFilter{});
    if (!area.IsValid()) return false;
    const float at[3] = {enemy->position.x, enemy->position.y, enemy->position.z};
    float out[3];
    if (!NAVKIT_ClosestPointInArea(area.Area(), at, out)) return false;
    closest = qel::Vector3(out[0], out[1], out[2], 0.0f);
    return true;
}
