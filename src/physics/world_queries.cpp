/*
 * Answers ray and box queries through the broad phase, and sweeps a fast geometry along its path.
 * A world ray hands the broad phase a callback that tests a candidate geometry and keeps the
 * normal of an accepted hit in a small struct on the stack. The sweep tries the static meshes
 * first, then reuses the world ray with its own filter. Callbacks registered for class pairs can
 * rule out a candidate before the test or refuse a hit after it.
 */
#include "physics/world_queries.h"

#include <cmath>

#include "physics/collision_mesh.h"
#include "physics/contact.h"
#include "physics/contact_generation.h"
#include "physics/geometry.h"
#include "physics/multibody_system.h"
#include "physics/physics_math.h"
#include "physics/ray_tests.h"
#include "physics/shape_sweep.h"
#include "physics/sweep_and_prune.h"

namespace {

using physics_math::Flat;
using qel::Vector3;

// Mesh faces the path of a fast geometry meets: every category.
constexpr uint32_t kSweepAllFaces = 255;
// The broad-phase walk of world ray casts: the x and y axis lists.
constexpr uint32_t kRayWalkMask = 3;

bool Finite(const Vector3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

struct RayWalk {
    MultibodySystemImpl::RayFilter filter;
    void* data;
    Vector3 normal;
};

bool TestEntered(float& fraction, void* hit, const Vector3& origin, const Vector3& delta, uintptr_t userValue,
                 void* userData) {
    const auto* g = reinterpret_cast<const Geometry*>(userValue);
    auto* walk = static_cast<RayWalk*>(userData);
    if (g == nullptr) return false;
    RayGeometryFilter filter;
    filter.function = walk->filter;
    filter.userData = walk->data;
    // A local normal keeps a failed test from overwriting the one stored for an earlier hit.
    Vector3 normal;
    if (!RayCastGeometry(fraction, normal, origin, delta, *g, &filter)) return false;
    walk->normal = normal;
    (void)hit;
    return true;
}

}  // namespace

bool MultibodySystemImpl::RayCast(RayHit& hit, const Vector3& start, const Vector3& end, uint32_t walkMask,
                                  RayFilter filter, void* filterData) const {
    if (m_broadPhase == nullptr || !Finite(start) || !Finite(end)) return false;
    const Vector3 from = Flat(start);
    const Vector3 delta = Flat(end) - from;
    // The whole path is fraction 1. A hit at 0.25 on a path of 10 units lies 2.5 units from the
    // start.
    float fraction = 1.0f;
    RayWalk walk{filter, filterData, Vector3()};
    const uintptr_t found = m_broadPhase->RayCast(fraction, nullptr, from, delta, walkMask, TestEntered, &walk);
    if (found == 0) return false;
    hit.geometry = reinterpret_cast<Geometry*>(found);
    hit.position = from + delta * fraction;
    hit.normal = Flat(walk.normal);
    if (m_debugDrawContacts && m_debugDrawRays && fraction > 0.0f) {
        ContactPoint shown;
        shown.position = hit.position;
        shown.normal = hit.normal;
        DebugDrawContact(shown, true);
    }
    return true;
}

int32_t MultibodySystemImpl::QueryBox(const Vector3& min, const Vector3& max, uintptr_t* out, int32_t capacity) const {
    if (m_broadPhase == nullptr || out == nullptr || capacity <= 0) return 0;
    return m_broadPhase->QueryBox(min, max, out, capacity);
}

bool SweepGeometryFilter(const Geometry* h, void* context) {
    const auto* c = static_cast<const SweepGeometryContext*>(context);
    if (h == nullptr || c == nullptr || c->sweeping == nullptr) return false;
    if ((h->flags & kGeomFlagMoving) || !(h->flags & kGeomFlagPairContacts)) return false;
    const Geometry* g = c->sweeping;
    // The null check matters: two geometries without a body would otherwise count as sharing one.
    if (h == g || (h->body != nullptr && h->body == g->body)) return false;
    if (BodiesExcludedByJoint(g->body, h->body)) return false;
    const auto filter = c->world != nullptr ? c->world->GetPairFilter(g->collisionClass, h->collisionClass) : nullptr;
    return filter == nullptr || filter(nullptr, const_cast<Geometry*>(g), const_cast<Geometry*>(h)) != 0;
}

bool SweepGeometryThroughWorld(const Geometry& g, const Vector3& targetIn, float extension, GeometrySweepHit& hit) {
    MultibodySystemImpl* world = g.body != nullptr ? g.body->world : PeekMultibodySystem();
    if (world == nullptr || !world->OwnsGeometry(&g)) return false;
    const Vector3 from = Flat(g.worldPosition);
    const Vector3 target = Flat(targetIn);
    Vector3 direction = target - from;
    // Without a distance to travel there is no direction, so the sweep reports no hit.
    if (!qel::Vector3CanNormalize(direction) || !Finite(target)) return false;
    qel::Vector3Normalize(direction);
    direction.w = 0.0f;
    const Vector3 end = target + direction * extension;
    Geometry* self = const_cast<Geometry*>(&g);
    // Either flag asks for the mesh pass. A body that a joint holds to the world without contacts
    // skips it, but may still meet geometries below.
    if ((g.flags & (kGeomFlagFastMeshCheck | kGeomFlagFastAlways)) && !BodiesExcludedByJoint(g.body, nullptr)) {
        const auto filter = world->GetPairFilter(g.collisionClass, 0);
        const auto response = world->GetPairResponse(g.collisionClass, 0);
        for (int32_t group = 0; group < MultibodySystemImpl::kMaxMeshGroups; ++group) {
            const MultibodySystemImpl::MeshGroup& mg = world->meshGroups[group];
            for (int32_t m = 0; m < mg.count; ++m) {
                const CollisionMesh* mesh = mg.meshes[m];
                if (mesh == nullptr) continue;
                if (filter != nullptr && !filter(const_cast<CollisionMesh*>(mesh), nullptr, self)) continue;
                Vector3 point, normal;
                const CollisionFace* face = mesh->RayCast(point, normal, from, end, kSweepAllFaces);
                if (face == nullptr) continue;
                hit.normal = Flat(normal);
                // The separation is measured at the target, not at the extended end of the ray.
                // Moving from 0 to 10 with extension 1, a wall at 9 facing back gives (10 - 9) *
                // -1 = -1, already past it; a wall at 10.5 gives 0.5, still short of it.
                hit.separation = qel::Vector3Dot(target - Flat(point), hit.normal);
                // hit is filled before the response decides, so it means something only when the
                // function returns true.
                if (response == nullptr) return true;
                ContactPoint c;
                c.position = Flat(point);
                c.normal = hit.normal;
                c.depth = hit.separation;
                // The offset from the start of the face array is the face's index.
                c.feature = static_cast<uint32_t>(face - mesh->faces.Get());
                c.secondBody = g.body;
                c.secondGeometry = self;
                c.meshGroup = m;
                c.mesh = mesh;
                if (g.body != nullptr) c.relativeVelocity = Flat(g.body->GetPointVelocity(c.position));
                // A refusal moves on to the next mesh. An acceptance ends the sweep, so the
                // geometries are tried only when no mesh hit was accepted.
                if (response(&c, 1) != 0) return true;
            }
        }
    }
    if (!(g.flags & kGeomFlagFastPairCheck)) return false;
    SweepGeometryContext context{world, &g};
    MultibodySystemImpl::RayHit ray;
    if (!world->RayCast(ray, from, end, kRayWalkMask, SweepGeometryFilter, &context)) return false;
    hit.normal = ray.normal;
    hit.separation = qel::Vector3Dot(target - ray.position, ray.normal);
    // RayCast returns true only with a geometry set, so h needs no null check.
    Geometry* h = ray.geometry;
    const auto response = world->GetPairResponse(h->collisionClass, g.collisionClass);
    if (response == nullptr) return true;
    ContactPoint c;
    c.position = ray.position;
    c.normal = ray.normal;
    c.depth = hit.separation;
    c.feature = kContactFeatureGeometry;
    c.firstBody = h->body;
    c.firstGeometry = h;
    c.secondBody = g.body;
    c.secondGeometry = self;
    if (g.body != nullptr) c.relativeVelocity = Flat(g.body->GetPointVelocity(c.position));
    // The velocity is the sweeping body's minus the found one's; a geometry without a body counts
    // as at rest.
    if (h->body != nullptr) c.relativeVelocity = c.relativeVelocity - Flat(h->body->GetPointVelocity(c.position));
    return response(&c, 1) != 0;
}
