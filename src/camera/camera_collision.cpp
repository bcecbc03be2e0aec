/*
 * Shortens the segment from a pivot to a wanted camera position so that a probe sphere stops in
 * front of what it meets. Setup refills the mesh list and steps the pull-in timer; after it,
 * Resolve and IsBlocked both go through GatherContacts, which writes plane, mesh and shape records
 * into one shared array. The records share one form, a point shifted by the depth along a normal,
 * from which Resolve works out a distance along the segment. Resolve also raises the pull-in level
 * and flag, which the next TimerStep consumes. A query overwrites the records of the one before.
 */
#include "camera/camera_collision.h"

#include <cmath>

#include "camera/camera_component_host.h"
#include "core/math/geometry.h"
#include "core/math/quat.h"
#include "data/stream/level_record.h"
#include "data/stream/stream_unit.h"
#include "game/player/player_manager.h"
#include "instance/record/instance.h"
#include "instance/record/instance_physics_hooks.h"
#include "objects/water/water_volume.h"
#include "physics/box_triangle.h"
#include "physics/collision_mesh.h"
#include "physics/contact.h"
#include "physics/geometry.h"
#include "physics/mesh_contacts.h"
#include "physics/multibody_system.h"
#include "physics/narrow_phase.h"
#include "physics/ray_tests.h"

using qel::Vector3;
using qel::Vector4;

namespace {

// The one contact array every query fills; see the header.
CameraContact s_contacts[kCameraContactCapacity];

Vector3 V3(const Vector4& v) { return Vector3(v.x, v.y, v.z); }
// The w part becomes 0 here, so a position that Resolve shortens has w 0, while one it leaves
// alone keeps the caller's w.
Vector4 V4(const Vector3& v) { return Vector4(v.x, v.y, v.z, 0.0f); }
Vector3 Sub(const Vector3& a, const Vector3& b) { return Vector3(a.x - b.x, a.y - b.y, a.z - b.z); }
Vector3 Add(const Vector3& a, const Vector3& b) { return Vector3(a.x + b.x, a.y + b.y, a.z + b.z); }
Vector3 Scale(const Vector3& a, float s) { return Vector3(a.x * s, a.y * s, a.z * s); }
Vector3 Cross(const Vector3& a, const Vector3& b) {
    Vector3 out;
    qel::Vector3Cross(out, a, b);
    return Vector3(out.x, out.y, out.z);
}
float Dot(const Vector3& a, const Vector3& b) { return qel::Vector3Dot(a, b); }
float Length(const Vector3& a) { return std::sqrt(Dot(a, a)); }

// Where gathering writes and how much room is left.
struct ContactSink {
    // A new sink starts at 0, so each gathering overwrites the shared array from its first record.
    int32_t count = 0;
    int32_t limit = 0;
    bool Full() const { return count >= limit; }
    // A record offered to a full sink is dropped, so sources gathered earlier take precedence over
    // later ones.
    void Add(const Vector3& point, const Vector3& normal, float depth) {
        if (Full()) return;
        s_contacts[count].point = V4(point);
        s_contacts[count].normal = V4(normal);
        s_contacts[count].depth = depth;
        ++count;
    }
};

// A horizontal plane {normal, offset}: both end points of the segment whose
// probe sphere reaches past it give a record.
void PlaneRecords(ContactSink& sink, const Vector3& n, float offset, float radius, const Vector3& p, const Vector3& c) {
    for (const Vector3& x : {p, c}) {
        // Gap between the probe's surface and the plane: an end point at 12 along n, radius 10 and
        // offset 5 give 12 - 10 - 5 = -3, a probe sunk in by 3.
        const float d = Dot(x, n) - radius - offset;
        // The normal points to the side the camera keeps to, as every other
        // record's does, so a pull-in stops the probe on the plane.
        if (d <= 0.0f) sink.Add(Sub(x, Scale(n, radius)), n, d);
    }
}


// The end point lies over the triangle (every edge-side value positive).
bool OverTriangle(const Vector3 v[3], const Vector3& n, const Vector3& x) {
    // The winding must match n, as it does for the normal FaceRecords computes. A point exactly on
    // an edge gives 0 and counts as outside.
    for (int32_t i = 0; i < 3; ++i) {
        const Vector3& a = v[i];
        const Vector3& b = v[(i + 1) % 3];
        if (!(Dot(n, Cross(Sub(b, a), Sub(x, a))) > 0.0f)) return false;
    }
    return true;
}

// The segment s0-s1 against the edge a-b; a record when they come within r.
bool EdgeRecord(ContactSink& sink, const Vector3& s0, const Vector3& s1, const Vector3& a, const Vector3& b,
                const Vector3& n, float r) {
    Vector3 x, y;
    const float d2 = qel::SegmentClosestPoints(x, y, s0, s1, a, b);
    // Compared squared, so the root is taken just for edges within reach.
    if (d2 > r * r) return false;
    const float d = std::sqrt(d2);
    Vector3 u = Sub(x, y);
    // The segment crosses the edge here, so x - y has no usable direction and dividing by d could
    // divide by zero; the face normal stands in.
    if (d2 < 1.192093e-07f)
        u = n;
    else
        u = Scale(u, 1.0f / d);
    // The normal has to end up on the front side of the face. With r = 10 and d = 4, a probe in
    // front of the edge has depth 4 - 10 = -6; one behind it has the direction flipped and depth
    // -(10 + 4) = -14, the way back past the edge and clear of it.
    if (Dot(n, u) >= 0.0f)
        sink.Add(Sub(x, Scale(u, r)), u, d - r);
    else
        sink.Add(Sub(x, Scale(u, r)), Scale(u, -1.0f), -(r + d));
    return true;
}

// The probe sphere of radius r swept from s0 to s1 against one triangle.
void FaceRecords(ContactSink& sink, const Vector3& s0, const Vector3& s1, const Vector3 tri[3], uint8_t faceFlags,
                 float r) {
    if (sink.Full()) return;
    const Vector3 path = Sub(s1, s0);
    const float length2 = Dot(path, path);
    // A probe that hardly moves has no direction to sweep along, so it is tested as a resting
    // sphere at s0.
    if (length2 <= 1.192093e-07f) {
        MeshContactPoint contact;
        if (SphereTriangleContact(contact, s0, r, tri[0], tri[1], tri[2], faceFlags) != 0)
            sink.Add(contact.position, contact.normal, contact.depth);
        return;
    }
    // Grown a touch about its centroid, so that neighbouring faces overlap.
    const Vector3 sum = Add(Add(tri[0], tri[1]), tri[2]);
    Vector3 v[3];
    for (int32_t i = 0; i < 3; ++i) v[i] = Sub(Scale(tri[i], 1.000012f), Scale(sum, 0.000004f));
    const Vector3 raw = Cross(Sub(v[0], v[2]), Sub(v[1], v[0]));
    // A triangle with no area has no normal; it must be dropped before the division by its length
    // below.
    if (!qel::Vector3CanNormalize(raw)) return;
    if (Dot(raw, path) >= 0.0f) return;   // moving along or away from the front
    const Vector3 n = Scale(raw, 1.0f / Length(raw));
    // Cheap rejection on each axis: the triangle's extent against the segment's, grown by r,
    // before the costlier tests.
    for (int32_t k = 0; k < 3; ++k) {
        const float triMin = std::fmin(std::fmin(qel::Vector3Component(v[0], k), qel::Vector3Component(v[1], k)),
                                       qel::Vector3Component(v[2], k));
        const float triMax = std::fmax(std::fmax(qel::Vector3Component(v[0], k), qel::Vector3Component(v[1], k)),
                                       qel::Vector3Component(v[2], k));
        const float segMin = std::fmin(qel::Vector3Component(s0, k), qel::Vector3Component(s1, k)) - r;
        const float segMax = std::fmax(qel::Vector3Component(s0, k), qel::Vector3Component(s1, k)) + r;
        if (triMax < segMin || triMin > segMax) return;
    }
    // Distances from the probe's surface to the face's plane at both ends; negative means it
    // reaches through. When both are positive the probe stays in front all the way.
    const float d0 = Dot(n, Sub(s0, v[0])) - r;
    const float d1 = Dot(n, Sub(s1, v[0])) - r;
    if (d0 > 0.0f && d1 > 0.0f) return;
    const bool over0 = OverTriangle(v, n, s0);
    const bool over1 = OverTriangle(v, n, s1);
    // The probe already touches the face at its start. It gives a record while its centre is still
    // in front of the plane (d0 > -r); with the centre on or behind the plane the face is ignored.
    // Neither case goes on to the sweep.
    if (over0 && d0 <= 0.0f) {
        if (d0 > -r) sink.Add(Sub(s0, Scale(n, r)), n, d0);
        return;
    }
    // The face hit and the edge hits count together against the limit of two in the edge loop, so
    // one triangle can't fill the array.
    const int32_t before = sink.count;
    const float length = std::sqrt(length2);
    const Vector3 e = Scale(path, 1.0f / length);
    const float c = Dot(n, e);
    // The sweep divides by c, so paths nearly parallel to the face are left to the edge tests.
    if (c < -0.01f) {
        // Distance travelled when the sphere touches the plane. Head-on from 5 away with r = 1, c
        // = -1 and t = (-5 + 1) / -1 = 4, so h is the sphere's centre at touch.
        const float t = (Dot(n, Sub(v[0], s0)) + r) / c;
        const Vector3 h = Add(s0, Scale(e, t));
        if (OverTriangle(v, n, h) && t >= 0.0f && t < length) {
            // How far the end of the path lies past the touch, measured along the normal: for
            // length 10 and t = 4 head-on it is -1 * (10 - 4) = -6. The point is h dropped onto
            // the plane and shifted by that depth, which Resolve takes off again.
            const float depth = c * (length - t);
            sink.Add(Add(Sub(h, Scale(n, Dot(n, Sub(h, v[0])))), Scale(n, depth)), n, depth);
        }
    }
    // With both ends over the triangle the whole segment is over it too, so the edges add nothing.
    if (over0 && over1) return;
    constexpr uint8_t kEdgeFlags[3] = {0x08, 0x10, 0x20};
    for (int32_t i = 0; i < 3 && !sink.Full() && sink.count - before < 2; ++i) {
        // An edge takes part when its bit is set in the face's flags; bit i belongs to the edge
        // from v[i] to the next corner, the third one closing back to v[0].
        if ((faceFlags & kEdgeFlags[i]) == 0) continue;
        EdgeRecord(sink, s0, s1, v[i], v[(i + 1) % 3], n, r);
    }
}

// A contact routine's record, turned so that its normal points away from
// the shape (the routines' point from the probe toward it).
void ShapeRecord(ContactSink& sink, const ContactPoint& contact) {
    sink.Add(contact.position, Scale(contact.normal, -1.0f), contact.depth);
}

}  // namespace

// The records hold until the next query; their number is what GatherContacts returned.
const CameraContact* CameraCollision::Contacts() { return s_contacts; }

void CameraCollision::Init() {
    meshes.Clear();
    radius = spare = minimumDistance = 0.0f;
    surfaceMode = kSurfaceNone;
    referenceAxis = Vector4();
    pullInLevel = -1.0f;
    timeSincePullIn = -1.0f;
    hold = pulledIn = false;
    sideReference = secondReference = pivot = wanted = bestCandidate = swept = Vector4();
    for (int32_t i = 0; i < 4; ++i) {
        candidates[i] = Vector4();
        candidateCosts[i] = 0.0f;
    }
    bestCost = shortfall = 0.0f;
    minimumRayDistance = 0.0f;
}

// Unlike Init, this keeps the probe's sizes, the reference axis, the minimum ray distance and the
// occlusion state.
void CameraCollision::Reset() {
    meshes.Clear();
    surfaceMode = kSurfaceNone;
    pullInLevel = -1.0f;
    timeSincePullIn = -1.0f;
    hold = pulledIn = false;
}

void CameraCollision::AddMesh(const CollisionMesh* mesh) {
    // Capacity doubles from 1 (1, 2, 4, 8) as meshes are added. The array holds pointers and
    // doesn't own the meshes.
    if (meshes.Count() == meshes.Capacity()) meshes.Reserve(meshes.Capacity() == 0 ? 1 : meshes.Capacity() * 2);
    meshes.Append(mesh);
}

void CameraCollision::AddUnitMeshes(const StreamUnit* unit) {
    if (unit == nullptr || unit->level == nullptr) return;
    const qel::Ref32<LevelCollisionMeshBlock> block = unit->level->collisionMeshes;
    if (block.IsNull()) return;
    for (uint32_t i = 0; i < block->count; ++i) {
        const LevelCollisionMesh& entry = block->meshes[i];
        // An entry without flag bytes is still registered here; GatherContacts does its own check
        // on the mesh's owner.
        const uint8_t* flags = entry.owner.flagBytes.IsNull() ? nullptr : entry.owner.flagBytes.Get();
        if (flags != nullptr && ((flags[1] & 0x01) != 0 || (flags[0] & 0x08) != 0)) continue;
        AddMesh(&entry.mesh);
    }
}

bool CAMERA_TargetSurfaceHeight(const Player* player, float& height, float& lowered) {
    // On false neither output is written, so callers must test the result first.
    if (player == nullptr || player->waterSurface == kCameraNoSurfaceHeight) return false;
    height = lowered = player->waterSurface;
    const WaterVolumeData* water = player->waterVolume != nullptr ? WATER_GetVolumeData(player->waterVolume) : nullptr;
    // A surface at 200 with wave height 10 gives 170; without waves both heights stay equal.
    if (water != nullptr && (water->flags & kWaterFlagWaves) != 0) lowered = height - 3.0f * water->waveHeight;
    return true;
}

void CameraCollision::Setup(float probeRadius, float minimum, const Vector4& axis, Instance* target, float dt) {
    radius = probeRadius;
    spare = 0.0f;
    minimumDistance = minimum;
    referenceAxis = axis;
    meshes.Clear();
    if (target != nullptr) {
        const StreamUnit* own = STREAM_GetStreamUnitWithID(target->streamUnitID);
        AddUnitMeshes(own);
        const StreamUnit* between = CAMERA_GetComponentHost().GetUnitBetweenCameraAndTarget(target);
        // The camera and target may share a unit; adding it twice would test every face twice and
        // use up contact room.
        if (between != nullptr && between != own) AddUnitMeshes(between);
    }
    TimerStep(dt);
}

void CameraCollision::TimerStep(float dt) {
    if (!hold) {
        // The decay rate is the time since the last pull-in, held to 0..1, so the level starts
        // falling gently: at 0.5 with dt 0.02 it loses 0.01. After a pull-in it takes about 2.5 to
        // go from 1 to -1.
        const float since = timeSincePullIn < 0.0f ? 0.0f : (timeSincePullIn > 1.0f ? 1.0f : timeSincePullIn);
        pullInLevel -= dt * since;
        if (!(pullInLevel > -1.0f)) pullInLevel = -1.0f;
    }
    // The flag is consumed after the decay above, which therefore still used the old time. A
    // negative time means never pulled in and isn't counted up.
    if (pulledIn) {
        pulledIn = false;
        timeSincePullIn = 0.0f;
    } else if (timeSincePullIn >= 0.0f) {
        timeSincePullIn += dt;
        if (timeSincePullIn >= 1000.0f) timeSincePullIn = 1000.0f;
    }
}

int32_t CameraCollision::GatherContacts(Player* player, const Vector4& from, const Vector4& to, int32_t limit) {
    ContactSink sink;
    sink.limit = limit < kCameraContactCapacity ? limit : kCameraContactCapacity;
    const Vector3 p = V3(from), c = V3(to);
    const float r = radius;

    // 1. The surface plane.
    float height = 0.0f, lowered = 0.0f;
    // The player matters to a gathering just for this surface height; without one the plane is
    // left out.
    if ((surfaceMode == kSurfaceAbove || surfaceMode == kSurfaceBelow) &&
        CAMERA_TargetSurfaceHeight(player, height, lowered)) {
        // The plane is kept at least 1 clear of the probe at the pivot, so the pivot end gives no
        // record. With p.z = 100, r = 10 and height 80 it lies at min(130, 89) = 89. The mode
        // below mirrors this with a downward normal and a negated offset.
        if (surfaceMode == kSurfaceAbove)
            PlaneRecords(sink, Vector3(0, 0, 1), std::fmin(height + 50.0f, p.z - r - 1.0f), r, p, c);
        else
            PlaneRecords(sink, Vector3(0, 0, -1), -std::fmax(lowered, p.z + r + 1.0f), r, p, c);
    }
    if (sink.Full()) return sink.count;

    // 2. The registered meshes, their faces in the segment's box grown by r.
    const Vector3 boxMin(std::fmin(p.x, c.x) - r, std::fmin(p.y, c.y) - r, std::fmin(p.z, c.z) - r);
    const Vector3 boxMax(std::fmax(p.x, c.x) + r, std::fmax(p.y, c.y) + r, std::fmax(p.z, c.z) + r);
    int32_t faces[kCameraMeshFaceLimit];
    for (const CollisionMesh* mesh : meshes) {
        if (mesh == nullptr || mesh->owner.IsNull()) continue;
        const auto* owner = static_cast<const CollisionMeshOwner*>(mesh->owner.Get());
        // Owner flags are read again for each query, so a mesh registered by Setup can still be
        // passed over here.
        if (owner->flagBytes.IsNull() || (owner->flagBytes.Get()[1] & kMeshOwnerNoSweep) != 0) continue;
        const int32_t n = mesh->QueryFaces(faces, kCameraMeshFaceLimit, boxMin, boxMax, 2);
        const Vector3 origin = mesh->Origin();
        for (int32_t i = 0; i < n && !sink.Full(); ++i) {
            const CollisionFace* face = mesh->FaceAt(faces[i]);
            if (face == nullptr) continue;
            Vector3 tri[3];
            mesh->GetFaceVertices(*face, tri);
            // Face vertices are relative to the mesh's origin and must be moved into the space of
            // p and c before the sweep.
            for (Vector3& v : tri) v = Add(v, origin);
            FaceRecords(sink, p, c, tri, face->faceFlags, r);
        }
        if (sink.Full()) return sink.count;
    }

    // 3. The shapes that block cameras.
    MultibodySystemImpl* world = PeekMultibodySystem();
    // Without a physics world the plane and mesh records still count.
    if (world == nullptr) return sink.count;
    uintptr_t found[kCameraShapeLimit];
    const int32_t shapes = world->QueryBox(boxMin, boxMax, found, kCameraShapeLimit);
    for (int32_t i = 0; i < shapes && !sink.Full(); ++i) {
        const auto* g = reinterpret_cast<const Geometry*>(found[i]);
        // The ownership test has to come first, since the second test already reads through the
        // pointer.
        if (!world->OwnsGeometry(g) || !INSTANCE_GeometryBlocksSweeps(*g)) continue;
        ContactPoint contact;
        switch (g->GetType()) {
            case Geometry::kTypeBox: {
                const Vector3 delta = Sub(c, p);
                const float length = Length(delta);
                float fraction = 1.0f;
                Vector3 normal;
                // A zero-length path is refused before the division by length; any sweep result
                // but 1 gives no record.
                if (length <= 0.0f ||
                    SweepSphereBox(fraction, normal, SweepSphere{p, r}, delta, g->worldPosition, g->worldOrientation,
                                   Scale(g->size, 0.5f)) != 1)
                    break;
                const Vector3 e = Scale(delta, 1.0f / length);
                // Same form as a face hit: length 10 stopped at fraction 0.4 head-on gives depth
                // -6, and the point is the touch point shifted by it.
                const float depth = Dot(normal, e) * (length - fraction * length);
                const Vector3 touch = Sub(Add(p, Scale(delta, fraction)), Scale(normal, r));
                sink.Add(Add(touch, Scale(normal, depth)), normal, depth);
                break;
            }
            case Geometry::kTypeSphere:
                // The segment with the probe's radius is itself a capsule, so the whole sweep is
                // one overlap test.
                if (CollideCapsuleSphere(contact, p, c, r, g->worldPosition, g->radius) != 0) ShapeRecord(sink, contact);
                break;
            case Geometry::kTypePlane: {
                const Vector3 n(g->size.x, g->size.y, g->size.z);
                PlaneRecords(sink, n, g->size.w, r, p, c);
                break;
            }
            case Geometry::kTypeCapsule: {
                Vector3 a, b;
                CapsuleSegment(*g, a, b);
                if (CollideCapsuleCapsule(contact, p, c, r, a, b, g->radius) != 0) ShapeRecord(sink, contact);
                break;
            }
            default:
                break;
        }
    }
    return sink.count;
}

Vector4 CameraCollision::Resolve(Player* player, const Vector4& from, const Vector4& to) {
    const Vector3 p = V3(from);
    const Vector3 d = Sub(V3(to), p);
    const float length = Length(d);
    // Too short to have a direction; the wanted position is returned with no query made and the
    // pull-in state untouched.
    if (length < 1e-06f) return to;
    const int32_t n = GatherContacts(player, from, to, kCameraContactCapacity);
    const Vector3 e = Scale(d, 1.0f / length);
    float o = length;
    Vector4 result = to;
    for (int32_t i = 0; i < n; ++i) {
        const CameraContact& contact = s_contacts[i];
        const Vector3 q = V3(contact.point), normal = V3(contact.normal);
        const float w = contact.depth;
        // Taking the depth off the point gives back the touched spot for face, box and plane
        // records; this is its distance from the pivot along the segment.
        const float along = Dot(Sub(Sub(q, Scale(normal, w)), p), e);
        // Skips records that barely touch or don't sink in, lie behind the pivot, or are no
        // farther than the minimum ray distance.
        if (!(std::fabs(w) >= 1e-06f && w < 0.0f && along >= 0.0f && along > minimumRayDistance)) continue;
        const float ne = Dot(normal, e);
        float t = along + w;
        // Pulls back by the smaller of the depth and the room the sphere needs at this angle. A
        // wall at 8 met head-on with radius 1 and depth -3 gives k = -1, so t = 7 and the probe
        // rests on it. Near-parallel normals keep the depth, as k would grow huge.
        if (ne < -0.01f) {
            const float k = radius / ne;
            if (k > w) t = along + k;
        }
        // o carries over from contact to contact, so the nearest stop wins whatever their order,
        // with the minimum distance as its floor.
        o = std::fmax(minimumDistance, std::fmin(t, o));
        pullInLevel = 1.0f;
        pulledIn = true;
        result = V4(Add(p, Scale(e, o)));
    }
    return result;
}

bool CameraCollision::IsBlocked(Player* player, const Vector4& from, const Vector4& to) {
    // One record settles it, so gathering stops early. Resolve's filters on depth and distance
    // don't apply, so a line can be blocked here that Resolve leaves at full length. The pull-in
    // state isn't touched.
    return GatherContacts(player, from, to, 1) > 0;
}
