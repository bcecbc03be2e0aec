/*
 * Casts rays in a fan around an instance's feet, matches what each direction finds against the
 * rule table in the object data, and holds the instance at a distance from walls and drops.
 * PLAYER_ProbeEdges sets up an EdgePass, and Probe fills it one direction at a time, calling
 * PLAYER_SelectEdgeRule for the rule. The pass then averages the pushes, moves the instance and
 * publishes rule, anchor, normal and push in the player. Probe order matters, since markup state
 * and flags carry from one probe to the next, and m_edgePush carries into the following call.
 */
#include "game/traversal/edge_probe.h"

#include <cmath>

#include "core/math/matrix.h"
#include "core/tracker/game_tracker.h"
#include "data/objects/object_tracker.h"
#include "game/gear/grapple_rope.h"
#include "game/traversal/markup_geometry.h"
#include "game/player/move_stick_filter.h"
#include "game/player/player_manager.h"
#include "game/player/player_object_check.h"
#include "game/player/player_object_data.h"
#include "game/player/player_targeting.h"
#include "instance/record/instance.h"
#include "instance/record/instance_matrices.h"
#include "instance/messages/instance_message.h"
#include "instance/record/instance_pool.h"
#include "objects/water/water_volume.h"
#include "physics/collision_mesh.h"
#include "physics/collision_ray.h"
#include "physics/geometry.h"
#include "game/player/player_accessors.h"

using qel::Vector3;

namespace {

constexpr float kDegrees = 57.29578f;
constexpr float kRadians = 0.017453292f;
constexpr float kPi = 3.1415927f;
constexpr float kTwoPi = 6.2831855f;
constexpr float kStickProbeMagnitude = 0.1f;
constexpr float kStickProbeSkip = 0.1f;
constexpr float kSupportFast = 100.0f;
// A fraction of the keep distance, not a length: a keep distance of 40 ignores the first 4 units
// of penetration.
constexpr float kDeadZone = 0.1f;
constexpr uint32_t kRayFlagsPlayer = 0x2E19E7, kRayFlagsEnemy = 0x42C11AB, kRayFlagsOther = 0x442C11E3;
constexpr uint32_t kRayFlagsProbe = 0x100000;
constexpr uint32_t kMeshNoWallScan = 0x1000;
constexpr uint8_t kWaterCollisionClass = 2;
constexpr uint32_t kInstanceDirectOffset = 0x8;
constexpr uint8_t kObjectOffsetThroughStore = 0x4;
constexpr uint32_t kWaterWaveFlag = 0x2;
constexpr int32_t kQueryCurrentItem = 382;
constexpr int32_t kQueryGrappleRope = 383;
// The response groups by situation (byte offsets of the rule's first value).
constexpr uint32_t kGroupNear = 56, kGroupFree = 64, kGroupNearEngaged = 72, kGroupEngaged = 80, kGroupGrapple = 88;
constexpr int16_t kResponseNoPush = 0, kResponseNear3 = 3, kResponseNear4 = 4;

// Keeps z, unlike Horizontal below; it just rebuilds a plain Vector3 from the three components.
Vector3 Flat(const Vector3& v) { return Vector3(v.x, v.y, v.z); }
Vector3 Horizontal(const Vector3& v) { return Vector3(v.x, v.y, 0.0f); }
float HorizontalLength(const Vector3& v) { return std::sqrt(v.x * v.x + v.y * v.y); }
Vector3 UnitHorizontal(const Vector3& v) {
    Vector3 u = Horizontal(v);
    qel::Vector3SafeNormalize(u);
    return u;
}
// Null and the zero vector both mean absent, so callers can pass a zero vector for something they
// did not find.
bool Missing(const Vector3* v) { return v == nullptr || qel::Vector3IsZero(*v); }
// The clamp keeps a dot product that rounding pushed just past 1 from giving NaN. A normal with z
// 1 gives 0 degrees, z 0.5 gives 60, z 0 gives 90.
float AcosDegrees(float c) { return std::acos(std::fmax(-1.0f, std::fmin(c, 1.0f))) * kDegrees; }
// A threshold of zero or less switches its condition off in the rule table.
bool On(float threshold) { return threshold > 0.0f; }

// The count is cleared before any check, so a null return comes with a count of 0.
const EdgeRule* Rules(const PlayerObjectData* data, int32_t& count) {
    count = 0;
    if (data == nullptr || data->edgeProbe.ruleCount <= 0 || data->edgeProbe.rules.IsNull()) return nullptr;
    count = data->edgeProbe.ruleCount;
    return data->edgeProbe.rules.Get();
}

// One probe's findings.
struct ProbeHit {
    CollisionHit hit;
    bool found = false;
    // Written on a hit only; after a miss they keep their default values.
    Vector3 point, normal;
};

// Clears the old hit first, so a miss leaves no stale mesh or geometry for the surface flag reads
// that follow.
bool Cast(const Vector3& start, const Vector3& end, ProbeHit& out, Instance* self) {
    out.hit = CollisionHit{};
    out.found = CollisionRayCast(PLAYER_ProbeCollisionFlags(), start, end, out.hit, self);
    if (out.found) {
        out.point = Flat(out.hit.position);
        out.normal = Flat(out.hit.normal);
    }
    return out.found;
}

// A wall-scan hit counts unless it is a face of a mesh whose owner's flag word
// has 0x1000; a geometry hit counts when it names a geometry.
bool WallHitCounts(const CollisionHit& hit) {
    if (hit.kind == CollisionHit::kGeometry) return hit.geometry != nullptr;
    if (hit.kind != CollisionHit::kFace) return false;
    uint32_t word = 0;
    if (hit.mesh != nullptr && !hit.mesh->owner.IsNull()) {
        const auto* owner = static_cast<const CollisionMeshOwner*>(hit.mesh->owner.Get());
        // Joins two bytes, low byte first, so 0x1000 is bit 0x10 of the second byte. A face with
        // no mesh, owner or flag bytes leaves the word at 0 and counts as a wall.
        if (const uint8_t* bytes = owner->flagBytes.Get()) word = static_cast<uint32_t>(bytes[0] | (bytes[1] << 8));
    }
    return (word & kMeshNoWallScan) == 0;
}

// Turns a byte offset into an index of 16-bit values that begin at byte 56. Group 64 reads byte
// 66, index 5, or with third set byte 68, index 6; the value at the group's own offset is not read
// here.
int16_t Response(const EdgeRule* rule, uint32_t group, bool third) {
    const uint32_t offset = group + (third ? 4u : 2u);
    return rule->responses[(offset - 56u) / 2u];
}

// The translation row of bone 1, used as the upper reference of the wall scan; an instance with
// fewer than two bones falls back to its position.
Vector3 SecondBonePosition(const Instance* instance) {
    if (instance->boneMatrices != nullptr && INSTANCE_GetBoneCount(instance) > 1) {
        const qel::Matrix4& m = instance->boneMatrices[1];
        return Vector3(m.m[3][0], m.m[3][1], m.m[3][2]);
    }
    return Flat(instance->position);
}

// Moves the position, then shifts the instance's bone matrices and those of its direct attachments
// by the same amount, so that they stay in step with it for the rest of the frame.
void ApplyPush(Instance* instance, const Vector3& push) {
    const auto* object = instance->object;
    const auto* bytes = object != nullptr ? static_cast<const uint8_t*>(object->objectData) : nullptr;
    // The first data byte may be read only when the block exists and is not empty, so those tests
    // must stay ahead of it.
    if ((instance->flags & kInstanceDirectOffset) == 0 && bytes != nullptr && object->dataSize > 0 &&
        (bytes[0] & kObjectOffsetThroughStore) != 0)
        INSTANCE_OffsetPosition(instance, push, "edge/wall adjust");
    else
        instance->position = Flat(instance->position + push);
    INSTANCE_OffsetBoneMatrices(instance, push);
    for (Instance* child = instance->attachment.firstChild; child != nullptr; child = child->attachment.nextSibling)
        INSTANCE_OffsetBoneMatrices(child, push);
}

}  // namespace

// The choice depends on two globals at the moment of the call, and the player one wins when both
// are set.
uint32_t PLAYER_ProbeCollisionFlags() {
    const uint32_t word = gPlayerProbeRunning ? kRayFlagsPlayer : g_enemyGroundProbe ? kRayFlagsEnemy : kRayFlagsOther;
    return word | kRayFlagsProbe;
}

bool PLAYER_IsCombatEngaged(const Player* player) {
    const Inventory* inventory = player->m_inventory;
    return player->m_targeting != nullptr &&
           player->m_targeting->IsInCombatMove(inventory != nullptr ? inventory->inUseList : -1);
}

// Goes from the instance to its current item and from that to the rope. A rope whose anchor does
// not resolve counts as not attached, so the grapple response group stays unused.
const GrappleRope* PLAYER_AttachedGrappleRope(const Player* player) {
    Instance* self = player->m_instance;
    if (self == nullptr) return nullptr;
    auto* item = reinterpret_cast<Instance*>(INSTANCE_Query(self, kQueryCurrentItem));
    if (item == nullptr) return nullptr;
    const auto* rope = reinterpret_cast<const GrappleRope*>(INSTANCE_Query(item, kQueryGrappleRope));
    return rope != nullptr && rope->anchor.Get() != nullptr ? rope : nullptr;
}

// Replaces z only, so the caller supplies x and y; the point is left untouched when there is no
// volume or no data.
void WATER_GetSurfaceHeight(Vector3* point, const Instance* waterVolume) {
    if (point == nullptr || waterVolume == nullptr) return;
    const WaterVolumeData* data = WATER_GetVolumeData(waterVolume);
    if (data == nullptr) return;
    // The waves of a volume with the wave flag come with its wave set, which
    // the family data does not carry yet: the base height stands.
    point->z = data->surfaceZ;
    (void)kWaterWaveFlag;
}

void WATER_GetSurfaceHeightOfGeometry(Vector3* point, const Geometry* geometry) {
    if (geometry == nullptr) return;
    const auto* owner = static_cast<const GeometryOwner*>(geometry->GetOwnerData());
    WATER_GetSurfaceHeight(point, owner != nullptr ? owner->owner : nullptr);
}

// A rule must pass all of its active conditions, and the best of those that pass is returned, or
// null when none does. The pointer leads into the object data's table, so it is valid only as long
// as that data is.
const EdgeRule* PLAYER_SelectEdgeRule(Instance* instance, uint32_t probeFlags, const Vector3* groundPoint,
                                      const Vector3* wallPoint, const Vector3* contactPoint,
                                      const Vector3* groundNormal, const Vector3* wallNormal, float farDropDepth) {
    if (instance == nullptr) return nullptr;
    int32_t count = 0;
    const EdgeRule* rules = Rules(PLAYER_GetObjectData(instance), count);
    if (rules == nullptr) return nullptr;
    const Vector3 zero;
    const bool hasGround = !Missing(groundPoint), hasWall = !Missing(wallPoint), hasContact = !Missing(contactPoint);
    const bool hasWallNormal = !Missing(wallNormal);
    const Vector3 g = hasGround ? Flat(*groundPoint) : zero, w = hasWall ? Flat(*wallPoint) : zero;
    const Vector3 c = hasContact ? Flat(*contactPoint) : zero;
    const Vector3 gn = Missing(groundNormal) ? zero : Flat(*groundNormal), wn = hasWallNormal ? Flat(*wallNormal) : zero;
    const Vector3 feet = Flat(instance->position);
    const Vector3 axis = PLAYER_ModelAxis(instance, 1), up = PLAYER_ModelAxis(instance, 2);
    // Heights relative to the feet: with feet at 100, ground at 160 is a rise of 60 and ground at
    // 40 a rise of -60.
    const float groundRise = g.z - feet.z, wallRise = w.z - feet.z;
    const float groundSlope = AcosDegrees(gn.z), wallSlope = AcosDegrees(wn.z);
    float facingAngle = 0.0f;
    // Degrees between model axis 1 and the wall normal: 0 when they point the same way, 180 when
    // they oppose. A zero length gives 0 instead of a division by zero.
    if (hasWallNormal) {
        const float lengths = qel::Vector3Length(axis) * qel::Vector3Length(wn);
        facingAngle = lengths > 0.0f ? AcosDegrees(qel::Vector3Dot(axis, wn) / lengths) : 0.0f;
    }
    const float wallDistance = HorizontalLength(w - feet), contactDistance = HorizontalLength(c - feet);
    const EdgeRule* kept = nullptr;
    for (int32_t i = 0; i < count; ++i) {
        const EdgeRule& r = rules[i];
        if (r.enabled == 0) continue;
        // Moves rule bits 0x1, 0x2 and 0x8 up to 0x1000, 0x2000 and 0x8000, ignoring 0x4. A rule
        // with 0x3 needs both 0x1000 and 0x2000 in the probe's flags; one with 0 accepts any
        // surface.
        const uint32_t required = static_cast<uint32_t>(r.surfaceFlags & 0xB) << 12;
        if ((probeFlags & required) != required) continue;
        // An active limit also demands that the thing measured exists, so a rule with a wall
        // distance fails when no wall was found.
        if (On(r.maximumWallDistance) && (!hasWall || wallDistance > r.maximumWallDistance)) continue;
        if (On(r.maximumContactDistance) && (!hasContact || contactDistance > r.maximumContactDistance)) continue;
        if (On(r.maximumFacingAngle) && (!hasWallNormal || facingAngle > r.maximumFacingAngle)) continue;
        if (!hasWall) {
            // Without a wall, a height maximum rejects the rule, while the height and wall slope
            // minimums are not tested at all.
            if (On(r.maximumHeight)) continue;
        } else {
            if (On(r.minimumHeight) && (groundRise <= 0.0f || !hasGround || groundRise <= r.minimumHeight)) continue;
            // The slope is tested only when the wall hit is no higher than the ground hit. With
            // ground 60 above the feet, a wall hit at 80 passes untested, while one at 40 needs
            // the minimum slope.
            if (On(r.minimumWallSlope) && wallRise <= groundRise &&
                (groundRise <= 0.0f || !hasGround || wallSlope < r.minimumWallSlope))
                continue;
            // Needs a wall hit below the ground found on top of it, and a rise above 0 and up to
            // the maximum.
            if (On(r.maximumHeight) &&
                (wallRise >= groundRise || groundRise <= 0.0f || !hasGround || groundRise > r.maximumHeight))
                continue;
        }
        if (On(r.minimumFarDrop) && (!hasWall || farDropDepth <= r.minimumFarDrop)) continue;
        // The drop must exceed the minimum: with 50, ground 51 below the feet passes and ground
        // exactly 50 below does not.
        if (On(r.minimumDrop) && (!hasGround || groundRise >= -r.minimumDrop)) continue;
        if (On(r.minimumGroundSlope) && (!hasGround || groundSlope < r.minimumGroundSlope)) continue;
        // Takes the offset from feet to ground without its part along the up axis and tests it
        // against the wall normal. Side 1 wants the ground on the side the normal points away
        // from; other nonzero values want the opposite. A missing wall normal gives 0, which fails
        // side 1.
        if (r.side != 0) {
            Vector3 v = Flat(g - feet);
            v = Flat(v - up * qel::Vector3Dot(v, up));
            const float s = qel::Vector3Dot(v, wn);
            if (r.side == 1 ? !(s < 0.0f) : !(s >= 0.0f)) continue;
        }
        if (kept == nullptr) {
            kept = &r;
            continue;
        }
        bool replace = false;
        // Priority decides first. At equal priority a later rule replaces the kept one when its
        // minimum height, far drop or drop is larger; ground slope counts only when the drops are
        // equal. A full tie keeps the earlier table entry.
        if (r.priority != kept->priority)
            replace = r.priority > kept->priority;
        else if (r.minimumHeight > kept->minimumHeight)
            replace = true;
        else if (r.minimumFarDrop > kept->minimumFarDrop)
            replace = true;
        else if (r.minimumDrop > kept->minimumDrop)
            replace = true;
        else if (r.minimumDrop == kept->minimumDrop)
            replace = r.minimumGroundSlope > kept->minimumGroundSlope;
        if (replace) kept = &r;
    }
    return kept;
}

namespace {

// The pass's working state across its probes.
struct EdgePass {
    Instance* instance = nullptr;
    Player* player = nullptr;
    const PlayerEdgeProbeData* t = nullptr;
    const EdgeProbeParams* params = nullptr;
    Vector3 feet, facing;
    // Sines of the two approach angles, compared directly with dot products, which avoids an arc
    // function in each probe.
    float sinA = 0.0f, sinB = 0.0f;
    // pushPending stays true until a probe yields a usable push direction within its keep
    // distance. markupNear holds the result of the latest Gather, so one probe's gather affects
    // the probes after it.
    bool engaged = false, supportFast = false, pushAllowed = false, pushPending = true, markupNear = false;
    bool grapple = false;
    const EdgeRule* best = nullptr;
    // Starts at -1, so a rule of priority 0 is accepted and one below -1 is not.
    int32_t bestPriority = -1;
    // The last rule to take the lead with a wall found and without one. A later lead on the other
    // side does not clear them, so both can be set.
    const EdgeRule* bestWall = nullptr;
    const EdgeRule* bestOpen = nullptr;
    Vector3 pushSum;
    int32_t pushCount = 0;
    float maxApproach = 0.0f;
    // X and Y record that an approach reached the first or the second threshold. wallSeen is set
    // by any counted wall hit, and W later combines it with the published edge normal.
    bool W = false, X = false, Y = false, wallSeen = false;
};

// Refills the player's gathered markup at a height above the feet. It overwrites the previous
// result, so the last gather of the pass decides whether the push is applied.
void Gather(EdgePass& p, float heightOffset) {
    Player* player = p.player;
    const int32_t count = player->GatherNearbyMarkup(&player->m_gatheredMarkup[0], &player->m_gatheredMarkup[1],
                                                     heightOffset);
    player->m_markupFound = count > 0 ? 1 : 0;
    if (count == 0) player->m_markupHold = 0;
    p.markupNear = player->m_markupFound != 0;
}

void Probe(EdgePass& p, float angle) {
    Player* player = p.player;
    const PlayerEdgeProbeData& t = *p.t;
    const EdgeProbeParams& params = *p.params;
    // For the same angle this is the exact opposite of the facing built from the stick: angle 0
    // gives (0, -1, 0) here and (0, 1, 0) there. The approach values rely on that, reaching 1 when
    // the probe direction and the stick heading agree.
    const Vector3 d(std::sin(angle), -std::cos(angle), 0.0f);
    const Vector3 P = Flat(p.feet + d * t.probeRadius);
    const Vector3 axisAt(p.feet.x, p.feet.y, 0.0f);
    // 1: the wall scan.
    bool wallFound = false;
    Vector3 wallPoint, wallNormal;
    Vector3 groundAt = P;
    if (player->m_probeWalls != 0) {
        const int32_t m = t.wallSampleCount < kEdgeProbeMaxWallSamples ? t.wallSampleCount : kEdgeProbeMaxWallSamples;
        const float bottom = p.feet.z + t.wallScanBottom, top = SecondBonePosition(p.instance).z + t.wallScanTop;
        for (int32_t k = 0; k < m && !wallFound; ++k) {
            // Spreads the samples evenly from bottom to top: 20 to 140 with four samples gives 20,
            // 60, 100 and 140. A single sample uses the top, which avoids dividing by zero. The
            // lowest counted hit ends the scan.
            const float z = m == 1 ? top : bottom + (top - bottom) * static_cast<float>(k) / static_cast<float>(m - 1);
            ProbeHit scan;
            if (!Cast(Vector3(p.feet.x, p.feet.y, z), Vector3(P.x, P.y, z), scan, p.instance)) continue;
            if (!WallHitCounts(scan.hit)) continue;
            wallFound = p.wallSeen = true;
            wallPoint = scan.point;
            wallNormal = scan.normal;
            // Moves the ground probe just past the wall face, so that the vertical ray comes down
            // on top of the wall rather than beside it.
            groundAt = Flat(wallPoint + d * t.overreach);
        }
    }
    // 2: the ground probe.
    ProbeHit ground;
    const Vector3 top(groundAt.x, groundAt.y, p.feet.z + params.rise);
    Cast(top, Vector3(groundAt.x, groundAt.y, p.feet.z - params.drop), ground, p.instance);
    Vector3 gp = ground.point, gn = ground.normal;
    bool inWater = false;
    float farDrop = kEdgeFarDropNone;
    // 3: water.
    bool waterTaken = false;
    // A volume without family data gives no surface to measure against.
    if (player->waterVolume != nullptr && WATER_GetVolumeData(player->waterVolume) != nullptr) {
        Vector3 water = groundAt;
        WATER_GetSurfaceHeight(&water, player->waterVolume);
        // Ground at or above the surface wins over the water. When the water is taken, the far
        // drop and markup steps below are skipped.
        if (!ground.found || ground.point.z < water.z) {
            gp = Flat(water);
            gn = Vector3(0.0f, 0.0f, 1.0f);
            inWater = waterTaken = true;
        }
    }
    if (!waterTaken) {
        // 4: nothing below: the top of the segment.
        if (!ground.found) {
            gp = top;
            gn = Vector3(0.0f, 0.0f, 1.0f);
        } else if (wallFound) {
            // 5: the far drop behind the wall top, then the markup on it.
            const Vector3 from = Flat(gp - wallNormal * t.farDropInset);
            // Casts down from a point moved inward against the wall normal. A top at 200 with
            // ground at 80 behind it gives a far drop of 120; a miss keeps kEdgeFarDropNone.
            ProbeHit far;
            if (Cast(Vector3(from.x, from.y, gp.z + t.overreach), Vector3(from.x, from.y, gp.z - params.farDrop), far,
                     p.instance))
                farDrop = gp.z - far.point.z;
            Gather(p, gp.z - p.feet.z);
        }
    }
    CollisionHit hit = ground.hit;
    // 6: horizontal measures.
    float hd = HorizontalLength(gp - p.feet);
    // How far the feet are inside the keep distance: with 40 to keep and 25 measured, 15.
    float pen = t.keepDistance - hd;
    float lim = t.keepDistance * kDeadZone;
    const Vector3 n = UnitHorizontal(gp - p.feet);
    float approach = -qel::Vector3Dot(n, p.facing);
    // Ground within step height leaves the push direction at zero, so such a probe adds nothing to
    // the push sum.
    Vector3 pushDirection, contactPoint;
    if (gp.z > p.feet.z + t.stepHeight + 1.0f) {
        // 7: a wall face.
        const float z = gp.z - t.stepHeight;
        ProbeHit face;
        if (Cast(Vector3(p.feet.x, p.feet.y, z), Vector3(P.x, P.y, z), face, p.instance)) {
            hit = face.hit;
            // Takes x and y from the wall face but keeps the height of the top, which the rule's
            // height tests need.
            gp = Vector3(face.point.x, face.point.y, gp.z);
            gn = face.normal;
            player->m_contactNormal = qel::Vector4(face.normal);
            // Points from the face back to the feet, away from the wall.
            pushDirection = Horizontal(axisAt - Horizontal(face.point));
            hd = HorizontalLength(face.point - p.feet);
            pen = t.keepDistance - hd;
            approach = qel::Vector3Dot(UnitHorizontal(face.normal), p.facing);
            contactPoint = face.point;
        }
    } else if (gp.z < p.feet.z - t.stepHeight) {
        // 8: a drop: the edge ray runs back towards the feet.
        const float z = p.feet.z - t.stepHeight;
        const Vector3 start(gp.x, gp.y, z), end = Vector3(p.feet.x, p.feet.y, z) + d * t.edgeRayReach;
        ProbeHit edge;
        if (Cast(start, end, edge, p.instance)) {
            gp = Vector3(edge.point.x, edge.point.y, gp.z);
            const Vector3 cn = Horizontal(edge.normal);
            player->m_contactNormal = qel::Vector4(cn);
            pushDirection = Flat(gp - start);
            contactPoint = edge.point;
            const float run = HorizontalLength(edge.point - start);
            // The ray ran back further than the probe radius, so the edge lies behind the feet and
            // the distance turns negative. With a keep distance of 30 and an edge 10 behind, the
            // penetration is 40.
            if (run > t.probeRadius) {
                const float behind = HorizontalLength(gp - p.feet);
                hd = -behind;
                pen = t.keepDistance + behind;
            } else {
                hd = run;
                pen = t.keepDistance - hd;
            }
            // An edge normal without a horizontal part cannot give an approach, so the push
            // direction stands in for it.
            approach = qel::Vector3Dot(UnitHorizontal(qel::Vector3IsZero(cn) ? pushDirection : cn), p.facing);
        } else {
            // No edge was hit, so the default distance pushes nothing; a rule with its own keep
            // distance recomputes the penetration below and can still push along this direction.
            pushDirection = UnitHorizontal(end - start);
            pen = 0.0f;
            approach = 0.0f;
        }
    }
    // 9: the probe's surface flags.
    uint32_t flags = 0;
    const uint16_t a = hit.GetSurfaceFlags(0x44, 0xA00);
    if ((a & 0x204) != 0 || (a & 0x840) != 0) flags |= kEdgeProbeSurface2000;
    if (hit.GetSurfaceFlags(0x20, 0x400) != 0) flags |= kEdgeProbeSurface1000;
    if (hit.kind == CollisionHit::kGeometry && hit.geometry != nullptr &&
        hit.geometry->GetCollisionClass() == kWaterCollisionClass) {
        // The height moves to the water surface before the rule is chosen, so its height and drop
        // conditions measure to the surface.
        flags |= kEdgeProbeWater;
        WATER_GetSurfaceHeightOfGeometry(&gp, hit.geometry);
    }
    if (inWater) flags |= kEdgeProbeWater;
    // 10: the rule.
    const Vector3 passedContact =
        p.markupNear ? Flat(Vector3(player->m_gatheredMarkup[0].point)) : contactPoint;
    const Vector3 zero;
    const EdgeRule* rule = PLAYER_SelectEdgeRule(p.instance, flags, &gp, wallFound ? &wallPoint : &zero,
                                                 &passedContact, &gn, wallFound ? &wallNormal : &zero, farDrop);
    // 11: the response.
    bool mayPush = false;
    if (rule != nullptr) {
        if ((flags & kEdgeProbeSurface2000) != 0) player->m_ruleGroundPoint = qel::Vector4(gp);
        // An attached rope overrides both other tests; otherwise nearby markup and combat together
        // pick one of four groups.
        const uint32_t group = p.grapple ? kGroupGrapple
                               : p.markupNear ? (p.engaged ? kGroupNearEngaged : kGroupNear)
                                              : (p.engaged ? kGroupEngaged : kGroupFree);
        const int16_t kind = Response(rule, group, player->m_edgeAltResponse != 0);
        // These two responses take the near keep distance and other nonzero ones the ordinary one.
        // A rule distance of zero or less leaves the values measured above.
        if (kind == kResponseNear3 || kind == kResponseNear4) {
            mayPush = true;
            if (rule->keepDistanceNear > 0.0f) {
                pen = rule->keepDistanceNear - hd;
                lim = rule->keepDistanceNear * kDeadZone;
            }
        } else {
            mayPush = kind != kResponseNoPush;
            if (rule->keepDistance > 0.0f) {
                pen = rule->keepDistance - hd;
                lim = rule->keepDistance * kDeadZone;
            }
        }
    }
    // 12: the push contribution.
    if (p.pushAllowed && mayPush && pen > 0.0f) {
        // Takes off the dead zone: 15 with a limit of 4 leaves 11, and 3 leaves 0. The zero case
        // adds no push but still clears pushPending, so the player counts as held at the edge.
        pen = std::fmax(pen - lim, 0.0f);
        const Vector3 dir = UnitHorizontal(pushDirection);
        p.maxApproach = std::fmax(p.maxApproach, approach);
        if (!qel::Vector3IsZero(dir)) {
            if (pen > 0.0f) {
                p.pushSum = Flat(p.pushSum + dir * pen);
                ++p.pushCount;
            }
            p.pushPending = false;
        }
    }
    // Once one probe has cleared the flag, later probes are tested too, even those that push
    // nothing themselves.
    if (!p.pushPending) {
        if (approach >= p.sinA)
            p.X = true;
        else if (approach >= p.sinB)
            p.Y = true;
    }
    // 13: the best rule; a later probe wins a tie.
    if (rule != nullptr && rule->priority >= p.bestPriority) {
        p.best = rule;
        p.bestPriority = rule->priority;
        if (wallFound) {
            p.bestWall = rule;
            EdgeWallContact& w = player->m_wallContact;
            // The wall point is stored at foot height; the height of the top goes separately into
            // ledgeHeight.
            w.wallPoint = qel::Vector4(wallPoint.x, wallPoint.y, p.feet.z, 0.0f);
            w.farDropDepth = farDrop;
            w.ledgeHeight = gp.z - p.feet.z;
            w.wallNormal = qel::Vector4(wallNormal);
        } else {
            p.bestOpen = rule;
        }
    }
}

// Writes the first angle and returns the step. Two probes go 45 degrees either side of the yaw,
// three at -90, 0 and +90, and eight cover the circle in steps of 45 starting at yaw - 45.
float FanStep(int32_t n, float yaw, float& first) {
    if (n <= 1) {
        first = yaw;
        return kPi;
    }
    if (n == 2) {
        first = yaw - kPi / 4.0f;
        return kPi / 2.0f;
    }
    if (n == 3) {
        first = yaw - kPi / 2.0f;
        return kPi / 2.0f;
    }
    const float step = kTwoPi / static_cast<float>(n);
    first = yaw - step;
    return step;
}

}  // namespace

// Each path returns 0; the results are left in the player's edge fields. The push needs
// kEdgeProbeModePush in mode, while the probes and the rule run without it.
uint32_t PLAYER_ProbeEdges(Instance* instance, const EdgeProbeParams& params, int32_t mode) {
    if (instance == nullptr || instance->boneMatrices == nullptr) return 0;
    Player* player = INSTANCE_GetPlayer(instance);
    const PlayerObjectData* data = PLAYER_GetObjectData(instance);
    if (player == nullptr || data == nullptr) return 0;
    // 1: set-up.
    EdgePass p;
    p.instance = instance;
    p.player = player;
    p.t = &data->edgeProbe;
    p.params = &params;
    p.feet = Flat(instance->position);
    // The approach is the cosine of the angle to the edge normal, so a limit of 30 degrees gives
    // 0.5 and is met by headings within 60 degrees of straight on.
    p.sinA = std::sin(p.t->firstApproachAngle * kRadians);
    p.sinB = std::sin(p.t->secondApproachAngle * kRadians);
    p.facing = PLAYER_ModelAxis(instance, 1);
    const MoveStickFilter* stick = player->MoveInput();
    const float stickMagnitude = stick != nullptr ? stick->magnitude : 0.0f;
    const float h = stick != nullptr ? stick->wantedHeading : 0.0f;
    if (stickMagnitude > 0.0f) {
        p.facing.x = -std::sin(h);
        p.facing.y = std::cos(h);
    }
    p.engaged = PLAYER_IsCombatEngaged(player);
    p.grapple = PLAYER_AttachedGrappleRope(player) != nullptr;
    Player::SupportRef support;
    const Vector3 supportVelocity = player->GetSupportVelocity(&support, nullptr);
    p.supportFast = support.handle.Get() != nullptr && qel::Vector3Length(Flat(supportVelocity)) > kSupportFast;
    const uint8_t* suppress = player->edgeBytes;
    // Any of the four bytes blocks push contributions, whereas the rule override at the end looks
    // only at the first three.
    p.pushAllowed = (suppress[0] | suppress[1] | suppress[2] | suppress[3]) == 0;
    // 2: the markup at the feet.
    Gather(p, 0.0f);
    // 3-4: the fan, unless neither probe kind is asked for.
    if (player->m_probeEdges != 0 || player->m_probeWalls != 0) {
        const int32_t n = p.t->probeCount < kEdgeProbeMaxProbes ? p.t->probeCount : kEdgeProbeMaxProbes;
        float first = 0.0f;
        const float step = FanStep(n, instance->rotation.z, first);
        if ((p.t->probeFlags & kEdgeProbeStickProbe) != 0 && stickMagnitude > kStickProbeMagnitude) {
            // fmod keeps the sign of its first argument, so a negative gap is wrapped into the
            // range 0 to two pi before the comparison. The stick probe runs before the fan, so a
            // fan probe of equal priority replaces its rule.
            float gap = std::fmod(first - step - h, kTwoPi);
            if (gap < 0.0f) gap += kTwoPi;
            if (!(gap < kStickProbeSkip)) Probe(p, h);
        }
        for (int32_t i = 0; i < n; ++i) Probe(p, first + static_cast<float>(i) * step);
    }
    // 5: the rule of the frame.
    if (p.best != nullptr) {
        player->m_edgeRule = p.best;
        player->m_edgeRuleValid = 1;
    } else {
        // The old pointer stays in m_edgeRule, so readers must check the valid flag first.
        player->m_edgeRuleValid = 0;
    }
    // 6: the anchor.
    const qel::Vector4 position(Flat(instance->position));
    // A wall rule or a pass without contributions moves the anchor to the current position and
    // drops the push history; otherwise the earlier anchor is kept.
    if (p.bestWall != nullptr || p.pushPending) {
        player->m_edgeAnchor = position;
        player->m_edgePush = qel::Vector4();
    }
    player->m_edgeReference = position;
    // 7: the push.
    if ((static_cast<uint32_t>(mode) & kEdgeProbeModePush) != 0 && !p.pushPending && p.bestWall == nullptr) {
        Vector3 push;
        if (p.pushCount > 0) {
            Vector3 sum = p.pushSum;
            // The previous push joins the average as one more sample, which smooths changes
            // between calls. Two samples summing to 12 and a previous push of 3 in the same
            // direction give 5.
            float samples = static_cast<float>(p.pushCount);
            const Vector3 previous = Flat(Vector3(player->m_edgePush));
            if (!qel::Vector3IsZero(previous)) {
                sum = Flat(sum + previous);
                samples += 1.0f;
            }
            push = Horizontal(sum * (1.0f / samples));
            // A sum that cancels (to within rounding) keeps the last edge
            // direction rather than one made of rounding noise.
            Vector3 normal = push;
            if (!qel::Vector3IsZero(normal)) {
                qel::Vector3Normalize(normal);
                player->m_edgeNormal = qel::Vector4(normal);
            }
        }
        // May still be the normal of an earlier call when this one gave no usable push.
        const Vector3 edgeNormal = Flat(Vector3(player->m_edgeNormal));
        const float a = qel::Vector3Dot(edgeNormal, p.facing);
        p.maxApproach = std::fmax(p.maxApproach, a);
        if (a > p.sinA) {
            p.W = p.wallSeen;
            if (p.Y) p.X = true;
        }
        // The part of this frame's movement that went towards the edge; movement away from it
        // gives 0.
        const float undone = std::fmax(0.0f, -qel::Vector3Dot(edgeNormal, Flat(instance->position - instance->prevPosition)));
        const float limit = p.t->pushSpeed * gGT.frameTime + undone;
        if (!p.supportFast && !qel::Vector3IsZero(push) && !p.markupNear) {
            const float L = qel::Vector3Length(push);
            // Keeps the push between undoing that movement and the speed limit. With 4 undone and
            // 2 allowed by speed, a push of 1 grows to 4 and one of 10 shrinks to 6. The zero test
            // above guards the division.
            if (L < undone)
                push = push * (undone / L);
            else if (L > limit)
                push = push * (limit / L);
            ApplyPush(instance, push);
        }
        player->m_edgeApproach = p.maxApproach;
        // Stored even when a fast support or nearby markup kept it from being applied, so it still
        // enters the next average.
        player->m_edgePush = qel::Vector4(push);
        // Must follow ApplyPush, as it measures from the moved position: one keep distance from
        // there towards the edge.
        player->m_edgeReference = qel::Vector4(Flat(instance->position - edgeNormal * p.t->keepDistance));
        player->m_edgeRule = p.best;
        player->m_edgeRuleValid = 1;
        player->m_edgeRuleAux = 0;
    }
    // 8: the override of the open-side rule. With W the rule would be the best
    // wall-side one, which does not exist on this path: it reads as absent.
    if ((suppress[0] | suppress[1] | suppress[2]) == 0) {
        if (p.W) {
            // Null together with a set valid flag is a possible result, so readers must test the
            // pointer as well.
            player->m_edgeRule = nullptr;
            player->m_edgeRuleValid = 1;
        } else if (p.X) {
            // Replaces the overall best rule with the one from probes that found no wall, which
            // can be null.
            player->m_edgeRule = p.bestOpen;
            player->m_edgeRuleValid = 1;
        }
    }
    return 0;
}
