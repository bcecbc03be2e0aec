/*
 * Sweeps a convex shape along a straight path and finds the earliest contact with meshes and world
 * geometries. ConvexCast does the work for one pair; the callers gather candidates with a box
 * around the path and pass one shared fraction through all of them, so each hit shortens the path
 * for the next. The camera probe runs meshes and then geometries this way, and falls back on a
 * plain ray when it ends too close to its start. Two replaceable function pointers hold the state
 * kept between calls.
 */
#include "physics/shape_sweep.h"

#include <cmath>

#include "physics/collision_mesh.h"
#include "physics/collision_ray.h"
#include "physics/geom.h"
#include "physics/geom_portal.h"
#include "physics/geometry.h"
#include "physics/multibody_system.h"
#include "physics/world_queries.h"
#include "physics/physics_math.h"

namespace {

using physics_math::Flat;

using qel::Vector3;

// ConvexCast refuses shorter paths, since it divides by the length to get a direction.
constexpr float kShortestCast = 0.001f;
constexpr int32_t kSweepFaceCapacity = 128;
constexpr uint32_t kSweepFaceMask = 15;

Vector3 Support(const qel::Geom& g, const Vector3& dir) {
    Vector3 out;
    g.SupportPointWorld(out, dir);
    return Flat(out);
}

Vector3 Min3(const Vector3& a, const Vector3& b) {
    return Vector3(a.x < b.x ? a.x : b.x, a.y < b.y ? a.y : b.y, a.z < b.z ? a.z : b.z, 0.0f);
}
Vector3 Max3(const Vector3& a, const Vector3& b) {
    return Vector3(a.x > b.x ? a.x : b.x, a.y > b.y ? a.y : b.y, a.z > b.z ? a.z : b.z, 0.0f);
}

// When set, it replaces the world sweep in SweepGeometry completely.
GeometryProber gProber = nullptr;
// Decides which geometries take part in a sweep. While it is null, SweepShapeAgainstGeometries
// finds nothing.
ShapeSweepGeometryTest gSweepGeometryTest = nullptr;
constexpr int32_t kSweepGeometryCapacity = 32;

// The shape's world support distances along -x, -y, -z and +x, +y, +z.
void SupportBox(const qel::Geom& shape, Vector3& boxMin, Vector3& boxMax) {
    boxMin = Vector3(Support(shape, Vector3(-1, 0, 0)).x, Support(shape, Vector3(0, -1, 0)).y,
                     Support(shape, Vector3(0, 0, -1)).z);
    boxMax = Vector3(Support(shape, Vector3(1, 0, 0)).x, Support(shape, Vector3(0, 1, 0)).y,
                     Support(shape, Vector3(0, 0, 1)).z);
}

}  // namespace

// Narrows the path to the stretch where the two shapes overlap along the direction of travel, then
// runs the costlier shape test on that stretch alone. The moving shape's own position counts as an
// offset added to start and end.
bool ConvexCast(const qel::Geom& still, const qel::Geom& moving, const Vector3& start, const Vector3& end,
                Vector3& point, Vector3& normal, float& fraction, float tolerance, int32_t iterations) {
    const Vector3 d = Flat(end - start);
    const float length = qel::Vector3Length(d);
    if (!(length >= kShortestCast)) return false;
    const Vector3 u = d * (1.0f / length);
    const Vector3 back = u * -1.0f;
    // t0 is where the moving shape's front reaches the near side of the still one, t1 where its
    // back leaves the far side. For a still shape from 10 to 12, a moving radius of 1 and a length
    // of 20, they are 9 / 20 = 0.45 and 13 / 20 = 0.65.
    float t0 = qel::Vector3Dot(Support(still, back) - Support(moving, u) - Flat(start), u) / length;
    float t1 = qel::Vector3Dot(Support(still, u) - Support(moving, back) - Flat(start), u) / length;
    if (t1 < 0.0f || fraction < t0) return false;
    if (t0 < 0.0f) t0 = 0.0f;
    if (t1 > fraction) t1 = fraction;
    float along = 1.0f;
    if (!SweepShapeAgainstShape(still, moving, start + d * t0, start + d * t1, &normal, &point, &along, tolerance,
                                iterations))
        return false;
    // along is relative to the narrowed stretch, so it is mapped back to the full path: 0.5
    // between 0.45 and 0.65 gives 0.55.
    fraction = t0 + (t1 - t0) * along;
    return true;
}

bool SweepShapeAgainstMesh(float& fraction, const Vector3& start, const CollisionMesh& mesh, const qel::Geom& shape,
                           const Vector3& end, const Vector3& boxMin, const Vector3& boxMax) {
    // Only the path up to the best fraction is boxed, so an earlier hit means fewer faces to
    // gather.
    const Vector3 reach = start + (end - start) * fraction;
    const Vector3 lo = Min3(start, reach) + boxMin;
    const Vector3 hi = Max3(start, reach) + boxMax;
    int32_t faces[kSweepFaceCapacity];
    const int32_t count = mesh.QueryFaces(faces, kSweepFaceCapacity, lo, hi, kSweepFaceMask);
    const Vector3 origin = mesh.Origin();
    // The path is moved into the mesh's space to match the face vertices. The shift does not
    // change the fraction.
    const Vector3 s = Flat(start - origin), e = Flat(end - origin);
    bool hit = false;
    for (int32_t i = 0; i < count; ++i) {
        const CollisionFace* face = mesh.FaceAt(faces[i]);
        if (face == nullptr) continue;
        Vector3 v[3];
        mesh.GetFaceVertices(*face, v);
        const qel::GeomTriangle triangle(Flat(v[0]), Flat(v[1]), Flat(v[2]));
        Vector3 point, normal;
        if (ConvexCast(triangle, shape, s, e, point, normal, fraction, 1.0f, 10)) hit = true;
    }
    return hit;
}

bool SweepShapeAgainstMeshes(const Vector3& end, float& fraction, const qel::Geom& shape,
                             const CollisionMeshList& list, const Vector3& start) {
    Vector3 boxMin, boxMax;
    // The shape does not turn during the sweep, so its extents are taken once and serve every
    // mesh.
    SupportBox(shape, boxMin, boxMax);
    bool hit = false;
    for (int32_t i = 0; i < list.count && list.meshes != nullptr; ++i) {
        const CollisionMesh* mesh = list.meshes[i];
        if (mesh == nullptr || !mesh->owner) continue;
        const auto* owner = static_cast<const CollisionMeshOwner*>(mesh->owner.Get());
        // A mesh takes part only if its owner has flag bytes and the no-sweep bit in the second
        // one is clear.
        if (!owner->flagBytes || (owner->flagBytes.Get()[1] & kMeshOwnerNoSweep)) continue;
        if (SweepShapeAgainstMesh(fraction, start, *mesh, shape, end, boxMin, boxMax)) hit = true;
    }
    return hit;
}

void PHYSICS_SetShapeSweepGeometryTest(ShapeSweepGeometryTest test) { gSweepGeometryTest = test; }

bool SweepShapeAgainstGeometries(const Vector3& end, float& fraction, const qel::Geom& shape, const Vector3& start) {
    MultibodySystemImpl* world = PeekMultibodySystem();
    if (world == nullptr || gSweepGeometryTest == nullptr) return false;
    Vector3 boxMin, boxMax;
    SupportBox(shape, boxMin, boxMax);
    uintptr_t found[kSweepGeometryCapacity];
    // The box spans the whole path whatever the fraction is; ConvexCast drops candidates that
    // begin beyond it.
    const int32_t n = world->QueryBox(Min3(start, end) + boxMin, Max3(start, end) + boxMax, found,
                                      kSweepGeometryCapacity);
    bool hit = false;
    for (int32_t i = 0; i < n; ++i) {
        const auto* geometry = reinterpret_cast<const Geometry*>(found[i]);
        // The query returns addresses as integers, so ownership is confirmed before the geometry
        // is read.
        if (!world->OwnsGeometry(geometry) || !gSweepGeometryTest(*geometry)) continue;
        // The shape is made for this one cast and belongs to this loop, which deletes it after
        // use.
        qel::Geom* still = geometry->CreateShape();
        if (still == nullptr) continue;
        Vector3 point, normal;
        if (ConvexCast(*still, shape, start, end, point, normal, fraction, 1.0f, 10)) hit = true;
        delete still;
    }
    return hit;
}

void CameraSweepSphere(CameraSweepProbe& probe) {
    // The sphere sits at the origin because the sweeps add the path's start themselves.
    const qel::GeomSphere sphere(Vector3(), probe.radius);
    float fraction = 1.0f;
    const bool meshHit = SweepShapeAgainstMeshes(probe.desired, fraction, sphere, probe.meshes, probe.start);
    // Starts from the fraction the meshes left, so a geometry has to be met earlier to shorten the
    // path further.
    const bool geometryHit = SweepShapeAgainstGeometries(probe.desired, fraction, sphere, probe.start);
    if (!meshHit && !geometryHit) {
        probe.reached = probe.desired;
        probe.shortfall = 0.0f;
        return;
    }
    // A fraction of 0.6 on a path of 10 puts the probe 6 from the start, with a shortfall of 4.
    probe.reached = Flat(probe.start * (1.0f - fraction) + probe.desired * fraction);
    probe.shortfall = qel::Vector3Length(Flat(probe.reached - probe.desired));
    // Too close to the start, the sphere's result is dropped for a ray without thickness, which
    // can pass where the sphere could not.
    if (qel::Vector3Length(Flat(probe.reached - probe.start)) < probe.minimumDistance) {
        CollisionHit ray;
        probe.reached = CollisionRayCast(kCameraProbeRayFlags, probe.start, probe.desired, ray, nullptr)
                            ? Flat(ray.position)
                            : Flat(probe.desired);
        probe.shortfall = qel::Vector3Length(Flat(probe.desired - probe.start));
    }
}

bool SweepGeometry(const Geometry& geometry, const Vector3& predictedCentre, float probeRadius,
                   GeometrySweepHit& hit) {
    if (gProber != nullptr) return gProber(geometry, predictedCentre, probeRadius, hit);
    return SweepGeometryThroughWorld(geometry, predictedCentre, probeRadius, hit);
}

// Passing null brings back the sweep through the world.
void SetGeometryProber(GeometryProber prober) { gProber = prober; }
