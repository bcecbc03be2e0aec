/*
 * Finds a way round an obstacle with two opposite ray casts, whose hits and normals give the two
 * faces, and builds a corner point off both. PlaceAroundCorner makes all its tests first and
 * changes the placed instance, the direction and the owner's node list only once they have passed.
 * The limit and the list come from a lookup installed beforehand; without it there is no limit and
 * no node is added.
 */
#include "objects/family/corner_placement.h"

#include "instance/record/instance.h"
#include "objects/family/launched_object.h"
#include "physics/body.h"
#include "physics/collision_ray.h"
#include "physics/geometry.h"

using qel::Vector3;

namespace {

CornerPlacementLookup s_ownerLookup = nullptr;

// How far off the faces the corner is kept, and how far the sight lines run
// below the line between the two points.
constexpr float kClearance = 79.0125f;
// Half of kClearance; the two must change together.
constexpr float kHalfClearance = 39.50625f;
constexpr uint32_t kSightFlags = 0x2C19E7;
constexpr uint32_t kOwnerBlocksPlacement = 0x08;

float Dot(const Vector3& a, const Vector3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
// Clears the fourth component and keeps z.
Vector3 Flat(const Vector3& v) { return Vector3(v.x, v.y, v.z, 0.0f); }

}  // namespace

bool AddLineNode(LineRecord* record, const Vector3& position, const Vector3& direction, uint32_t a, uint32_t b) {
    if (record == nullptr || record->freeList == nullptr) return false;
    LineNode* node = record->freeList;
    // The free list moves on before the node's next is cleared below, or the remaining free nodes
    // would be lost.
    record->freeList = node->next;
    node->position = position;
    node->direction = direction;
    node->words[0] = a;
    node->words[1] = b;
    node->next = nullptr;
    if (record->last != nullptr)
        record->last->next = node;
    else
        record->first = node;
    record->last = node;
    return true;
}

void PLACEMENT_SetCornerOwnerLookup(CornerPlacementLookup lookup) { s_ownerLookup = lookup; }

bool HitOwnerHasFlag8(const CollisionHit& hit) {
    if (hit.kind != CollisionHit::kGeometry || hit.geometry == nullptr) return false;
    const auto* owner = static_cast<const GeometryOwner*>(hit.geometry->GetOwnerData());
    return owner != nullptr && owner->owner != nullptr && (owner->owner->flags & kOwnerBlocksPlacement) != 0;
}

bool PlaceAroundCorner(Instance* owner, Instance* placed, const Vector3& target, Vector3& direction) {
    if (owner == nullptr || placed == nullptr) return false;
    Vector3 p = Flat(placed->position);
    Vector3 t = Flat(target);
    const Vector3 d = t - p;
    // Up, square to the line: the sight lines run below it, and back from
    // each end when the line climbs (forward when it falls).
    Vector3 cross, u;
    // For d = (10, 0, 0) u comes out as (0, 0, 100), straight up. A vertical or zero d gives no
    // usable u, and then only the plain drop after the block applies.
    Vector3Cross(cross, d, Vector3(0.0f, 0.0f, 1.0f, 0.0f));
    Vector3Cross(u, Vector3(-d.x, -d.y, -d.z, 0.0f), cross);
    if (qel::Vector3CanNormalize(u)) {
        qel::Vector3Normalize(u);
        p.z -= kClearance * u.z;
        t.z -= kClearance * u.z;
        Vector3 h(d.x, d.y, 0.0f, 0.0f);
        qel::Vector3SafeNormalize(h);
        const float along = d.z > 0.0f ? kHalfClearance : -kHalfClearance;
        p = p + h * along;
        t = t + h * along;
    }
    p.z -= kClearance;
    t.z -= kClearance;

    CollisionHit first, second;
    // Cast both ways, because each ray reports the face turned towards its start: first the one
    // facing the placed object, then the one facing the target.
    if (!CollisionRayCast(kSightFlags, p, t, first, owner)) return false;
    if (!CollisionRayCast(kSightFlags, t, p, second, owner)) return false;
    if (HitOwnerHasFlag8(first) || HitOwnerHasFlag8(second)) return false;
    const Vector3 h1 = Flat(first.position), h2 = Flat(second.position);
    const Vector3 nA = Flat(first.normal), nB = Flat(second.normal);

    const CornerPlacementOwner who = s_ownerLookup != nullptr ? s_ownerLookup(owner) : CornerPlacementOwner{};
    // Measured in the horizontal plane only; a height difference between the hits does not count.
    if (who.hasLimit && qel::Vector3LengthXY(h2 - h1) > who.limit) return false;

    const Vector3 q1 = h2 + nB * kClearance;
    const Vector3 q2 = h1 + nA * kClearance;
    // Slides q1 along nA into the plane through q2, then one clearance further along nB. With nA =
    // (-1, 0, 0), nB = (0, 1, 0), h1 at the origin and h2 = (50, 100, 0) the corner is (-79.0125,
    // 258.025, 0).
    const Vector3 corner = q1 - nA * Dot(q1 - q2, nA) + nB * kClearance;
    const float c = Dot(nA, nB);
    if (c < -0.5f) return false;                                 // the faces face each other
    if (nA.z < 0.1f && nB.z < 0.1f && c < 0.0f) return false;   // both steep and turned away
    const Vector3 m = (nA + nB) * 0.5f;
    // m is not normalised, so the offset shrinks as the faces turn apart: about 111.7 for faces at
    // a right angle, 158.025 for equal normals.
    const Vector3 beside = Flat(corner + m * (2.0f * kClearance));
    CollisionHit out;
    if (CollisionRayCast(kSightFlags, q2, beside, out, owner)) return false;

    Vector3 toTarget = t - corner;
    qel::Vector3SafeNormalize(toTarget);
    // Reads the old length of direction before overwriting it, so a speed held in it survives the
    // turn.
    direction = Flat(toTarget * qel::Vector3Length(direction));
    Vector3 nodeDirection = m;
    qel::Vector3SafeNormalize(nodeDirection);
    // The result is not checked: without a line or a free node the placement still succeeds.
    AddLineNode(who.line, Flat(corner), Flat(nodeDirection), 0, 0);
    placed->flags |= kInstanceFlagCornerPlaced;
    placed->position = beside;
    if (LaunchedObject* family = PHYSOBJ_GetLaunchedObject(placed)) family->flags |= kFamilyFlagNoInstantHit;
    if (auto* body = static_cast<Body*>(placed->rigidBody)) body->SetPosition(beside);
    return true;
}
