/*
 * Finds where spheres, boxes and convex shapes touch the triangles of static collision meshes. A
 * mesh is asked in world space for candidate faces, but their vertices come relative to its
 * origin, so the shape is moved into that frame, tested there, and the contact positions get the
 * origin added back. SphereTriangleContact is the narrow test for both the still and the moving
 * sphere. GeometryMeshContacts gathers the points of one moving geometry over the mesh groups into
 * a fixed batch and hands them to the pair's response in a single call.
 */
#include "physics/mesh_contacts.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "core/math/matrix.h"
#include "physics/collision_mesh.h"
#include "physics/contact_generation.h"
#include "physics/geom.h"
#include "physics/geometry.h"
#include "physics/multibody_system.h"
#include "physics/physics_math.h"
#include "physics/ray_tests.h"
#include "physics/sweep_and_prune.h"
#include "physics/terrain_contacts.h"

namespace {

using physics_math::Cross;
using physics_math::Flat;
using physics_math::Normalized;
using qel::Vector3;

// Mesh faces a moving sphere is tested against: the walkable categories.
constexpr uint32_t kMovingSphereFaceMask = 15;
// A moving box asks for all eight low mask bits, where a moving sphere asks for the low four.
constexpr uint32_t kAllFaces = 255;

float Dot(const Vector3& a, const Vector3& b) { return qel::Vector3Dot(a, b); }

// The point q of a vertex or edge region: a contact when within r.
int32_t FeatureContact(MeshContactPoint& contact, const Vector3& c, float r, const Vector3& q, const Vector3& n) {
    // Squared lengths are compared first, so the root is taken only for a hit. Depth is the
    // distance less the radius, thus zero or negative: with r 0.5 and a distance of 0.4 it is
    // -0.1.
    const Vector3 d = Flat(c - q);
    const float s = Dot(d, d);
    if (s > r * r) return 0;
    contact.position = Flat(q);
    contact.depth = std::sqrt(s) - r;
    // With the centre on the feature itself there is no direction to normalize, so the face normal
    // n stands in.
    contact.normal = s > FLT_EPSILON ? Normalized(d) : n;
    return 1;
}

Vector3 ComponentMin(const Vector3& a, const Vector3& b) {
    return Vector3(std::min(a.x, b.x), std::min(a.y, b.y), std::min(a.z, b.z), 0.0f);
}

Vector3 ComponentMax(const Vector3& a, const Vector3& b) {
    return Vector3(std::max(a.x, b.x), std::max(a.y, b.y), std::max(a.z, b.z), 0.0f);
}

Vector3 Splat(float v) { return Vector3(v, v, v, 0.0f); }

}  // namespace

// Sorts the centre into the region of a vertex, an edge or the face and measures against the
// nearest point there. The order matters: vertices are ruled out first, then edges, so the face
// case at the end can rely on the centre projecting inside the triangle.
int32_t SphereTriangleContact(MeshContactPoint& contact, const Vector3& centre, float r, const Vector3& t0,
                              const Vector3& t1, const Vector3& t2, uint8_t features) {
    // A hair larger about the centroid, so that a sphere over a shared edge
    // is always inside one of the two faces.
    const Vector3 sum = Flat(t0 + t1 + t2) * 3.9736433e-06f;
    // The factor is 1 plus three times the factor in sum, so each vertex moves away from the
    // centroid while the centroid stays put. Without the subtraction the triangle would grow about
    // the mesh origin and drift.
    const Vector3 a = Flat(t0) * 1.0000119f - sum;
    const Vector3 b = Flat(t1) * 1.0000119f - sum;
    const Vector3 p = Flat(t2) * 1.0000119f - sum;
    const Vector3 c = Flat(centre);
    const Vector3 e01 = b - a, e12 = p - b, e20 = a - p;
    const Vector3 raw = Cross(e20, e01);
    // A triangle without area has no normal and gives no contact.
    if (!qel::Vector3CanNormalize(raw)) return 0;
    const Vector3 n = Normalized(raw);
    const float d = Dot(c - a, n);
    // Rejects centres behind the face or farther than r from its plane. Written as a negated
    // comparison, it also turns away a NaN distance.
    if (!(d >= 0.0f) || d > r) return 0;
    // Each pair places the centre along one edge, measured from both ends, and sums to the squared
    // edge length. For an edge from x 0 to 2 and a centre at x 0.5, k0 is 1 and k1 is 3, so k0 /
    // (k0 + k1) gives 0.25 of the edge.
    const float k0 = Dot(c - a, e01), k1 = Dot(b - c, e01);
    const float k2 = Dot(c - b, e12), k3 = Dot(p - c, e12);
    const float k4 = Dot(c - p, e20), k5 = Dot(a - c, e20);
    // Beyond the ends of both edges meeting at b. The mask 0x18 joins the bits of these two edges,
    // 0x08 and 0x10, so either one lets the vertex count; the next two tests do the same for p and
    // a.
    if (k1 <= 0.0f && k2 <= 0.0f) return (features & 0x18) ? FeatureContact(contact, c, r, b, n) : 0;
    if (k3 <= 0.0f && k4 <= 0.0f) return (features & 0x30) ? FeatureContact(contact, c, r, p, n) : 0;
    if (k5 <= 0.0f && k0 <= 0.0f) return (features & 0x28) ? FeatureContact(contact, c, r, a, n) : 0;
    // Twice the signed area of the triangle that the centre forms with this edge; the centre's
    // height above the plane drops out. Zero or less means the centre lies on or outside the edge.
    const float b2 = Dot(n, Cross(e01, c - a));
    if (b2 <= 0.0f && k0 >= 0.0f && k1 >= 0.0f)
        return (features & 0x08) ? FeatureContact(contact, c, r, a + e01 * (k0 / (k0 + k1)), n) : 0;
    const float b0 = Dot(n, Cross(e12, c - b));
    if (b0 <= 0.0f && k2 >= 0.0f && k3 >= 0.0f)
        return (features & 0x10) ? FeatureContact(contact, c, r, b + e12 * (k2 / (k2 + k3)), n) : 0;
    const float b1 = Dot(n, Cross(e20, c - p));
    if (b1 <= 0.0f && k4 >= 0.0f && k5 >= 0.0f)
        return (features & 0x20) ? FeatureContact(contact, c, r, p + e20 * (k4 / (k4 + k5)), n) : 0;
    const float total = b0 + b1 + b2;
    if (!(total > 0.0f)) return 0;
    // The weight of a vertex is the area opposite it: areas b0 1, b1 1 and b2 2 give a and b 0.25
    // each and leave 0.5 for p. Taking the last weight as the remainder keeps the sum at one.
    const float w0 = b0 / total, w1 = b1 / total;
    contact.position = Flat(a * w0 + b * w1 + p * (1.0f - w0 - w1));
    contact.normal = n;
    contact.depth = d - r;
    return 1;
}

ContactBox ContactBoxOfGeometry(const Geometry& g) {
    ContactBox box;
    box.position = Flat(g.worldPosition);
    box.halfExtents = Flat(g.size * 0.5f);
    qel::Matrix4FromQuat(box.rotation, g.worldOrientation);
    qel::Matrix4FromQuat(box.inverseRotation, qel::QuatConjugated(g.worldOrientation));
    if (g.box != nullptr) {
        box.queryBox.minimum = Flat(g.box->min);
        box.queryBox.maximum = Flat(g.box->max);
    } else {
        // Without a broad-phase box the half diagonal serves as reach, which covers the box at any
        // rotation: half extents 1, 2, 2 give 3 on each axis.
        const float reach = std::sqrt(Dot(box.halfExtents, box.halfExtents));
        box.queryBox.minimum = box.position - Splat(reach);
        box.queryBox.maximum = box.position + Splat(reach);
    }
    return box;
}

// ---- the mesh generators ----

namespace {

// The faces of the mask in the box (world space), at most kContactFaceLimit:
// add(out, room, face, vertices relative to the origin) writes a face's points
// in mesh-relative space and returns how many; they get the face index and
// the origin back.
template <class Add>
int32_t ContactsOfFacesInBox(const CollisionMesh& mesh, MeshContactPoint* out, int32_t capacity,
                             const Vector3& boxMin, const Vector3& boxMax, uint32_t mask, Add add) {
    if (out == nullptr || capacity <= 0) return 0;
    int32_t faces[CollisionMesh::kContactFaceLimit];
    const int32_t found = mesh.QueryFaces(faces, CollisionMesh::kContactFaceLimit, boxMin, boxMax, mask);
    const Vector3 o = mesh.Origin();
    int32_t count = 0;
    // Stops as soon as the output is full, so add is called only with room for at least one point.
    // It must return no more than the room it was given, since count advances by its result.
    for (int32_t i = 0; i < found && count < capacity; ++i) {
        const CollisionFace* face = mesh.FaceAt(faces[i]);
        if (face == nullptr) continue;
        Vector3 v[3];
        mesh.GetFaceVertices(*face, v);
        const int32_t got = add(out + count, capacity - count, *face, v);
        for (int32_t k = 0; k < got; ++k) {
            out[count + k].position = Flat(out[count + k].position) + o;
            out[count + k].faceIndex = faces[i];
        }
        count += got;
    }
    return count;
}

}  // namespace

int32_t CollisionMesh::SphereContacts(MeshContactPoint* out, int32_t capacity, const Vector3& centre, float radius,
                                      uint32_t mask) const {
    // Only the centre is shifted; the query box stays in world space, as QueryFaces expects. A
    // face yields at most one point here, so the room argument goes unused.
    const Vector3 local = Flat(centre) - Origin();
    return ContactsOfFacesInBox(*this, out, capacity, Flat(centre) - Splat(radius), Flat(centre) + Splat(radius), mask,
                                [&](MeshContactPoint* at, int32_t, const CollisionFace& face, const Vector3* v) {
                                    return SphereTriangleContact(*at, local, radius, v[0], v[1], v[2], face.faceFlags);
                                });
}

int32_t CollisionMesh::BoxContacts(MeshContactPoint* out, int32_t capacity, const ContactBox& box,
                                   uint32_t mask) const {
    ContactBox local = box;
    // The query box of the copy is left unshifted because the world-space one of the argument is
    // used for the face query.
    local.position = Flat(box.position) - Origin();
    BoxTriangleCollider collider;
    return ContactsOfFacesInBox(*this, out, capacity, box.queryBox.minimum, box.queryBox.maximum, mask,
                                [&](MeshContactPoint* at, int32_t room, const CollisionFace& face, const Vector3* v) {
                                    return collider.Collide(at, room, local, v, face.faceFlags);
                                });
}

int32_t CollisionMesh::ShapeContacts(MeshContactPoint* out, int32_t capacity, qel::Geom& shape,
                                     const Vector3& boxMin, const Vector3& boxMax) const {
    const Vector3 placed = shape.position;
    // The caller's shape itself is moved into the mesh frame for the duration of the query and put
    // back afterwards. An early return added in between would leave it displaced.
    shape.position = placed - Origin();
    const int32_t count = ContactsOfFacesInBox(
        *this, out, capacity, boxMin, boxMax, 15, [&](MeshContactPoint* at, int32_t, const CollisionFace&, const Vector3* v) {
            const qel::GeomTriangle triangle(v[0], v[1], v[2]);
            Vector3 normal, position;
            float depth = 0.0f;
            if (!ConvexContact(normal, position, depth, triangle, shape, 0.001f, 20)) return 0;
            at->position = Flat(position);
            at->normal = Flat(normal);
            at->depth = depth;
            return 1;
        });
    shape.position = placed;
    return count;
}

// ---- moving body-less geometries ----

void GeometryMeshContacts(MultibodySystemImpl& world, Geometry& g) {
    const auto response = world.GetPairResponse(0, g.collisionClass);
    if (response == nullptr) return;
    const auto filter = world.GetPairFilter(0, g.collisionClass);
    ContactPoint batch[kMovingMeshBatch];
    int32_t count = 0;
    // Does not check for room: callers must make sure that count is below kMovingMeshBatch.
    auto add = [&](const MeshContactPoint& p, int32_t group, const CollisionMesh* mesh) {
        ContactPoint& c = batch[count++];
        c.position = Flat(p.position);
        c.normal = Flat(p.normal);
        c.depth = p.depth;
        c.feature = static_cast<uint32_t>(p.faceIndex);
        c.secondGeometry = &g;
        c.meshGroup = group;
        c.mesh = mesh;
    };
    if (g.type == Geometry::kTypeSphere) {
        const Vector3 p0 = Flat(g.previousPosition);
        const Vector3 delta = Flat(g.worldPosition) - p0;
        const float r = g.radius;
        // Covers both ends of the path, grown by the radius and one unit more. A path from x 0 to
        // 4 with r 0.5 gives -1.5 to 5.5.
        const Vector3 boxMin = ComponentMin(p0, Flat(g.worldPosition)) - Splat(r + 1.0f);
        const Vector3 boxMax = ComponentMax(p0, Flat(g.worldPosition)) + Splat(r + 1.0f);
        // Shared by the faces of all meshes and groups, so it is not reset per mesh. Points
        // already in the batch stay there when a later face is hit.
        float fraction = 1.0f;
        for (int32_t group = 0; group < MultibodySystemImpl::kMaxMeshGroups && count < kMovingMeshBatch; ++group) {
            const MultibodySystemImpl::MeshGroup& mg = world.meshGroups[group];
            for (int32_t m = 0; m < mg.count && count < kMovingMeshBatch; ++m) {
                const CollisionMesh* mesh = mg.meshes[m];
                if (mesh == nullptr) continue;
                if (filter != nullptr && !filter(const_cast<CollisionMesh*>(mesh), nullptr, &g)) continue;
                int32_t faces[CollisionMesh::kContactFaceLimit];
                const int32_t found =
                    mesh->QueryFaces(faces, CollisionMesh::kContactFaceLimit, boxMin, boxMax, kMovingSphereFaceMask);
                const Vector3 o = mesh->Origin();
                const Vector3 c = p0 - o;
                for (int32_t i = 0; i < found && count < kMovingMeshBatch; ++i) {
                    const CollisionFace* face = mesh->FaceAt(faces[i]);
                    if (face == nullptr) continue;
                    Vector3 v[3];
                    mesh->GetFaceVertices(*face, v);
                    MeshContactPoint p;
                    // Tested at the start of the path, with every edge allowed whatever the face's
                    // own flags say.
                    if (SphereTriangleContact(p, c, r, v[0], v[1], v[2], kSphereTriangleAllFeatures)) {
                        p.position = p.position + o;
                        // Touching at the start: no later face can be met first.
                        fraction = 0.0f;
                    } else {
                        Vector3 normal;
                        if (SweepSphereTriangle(fraction, normal, SweepSphere{c, r}, delta, v[0], v[1], v[2]) != 1)
                            continue;
                        p.normal = Flat(normal);
                        p.depth = 0.0f;
                        // The centre at the hit, moved back by r along the normal. From x 0 with a
                        // delta of 4, fraction 0.5, r 0.5 and a normal of -x, the centre is at 2
                        // and the point at 2.5. It is built from p0, so it is already in world
                        // space and needs no origin.
                        p.position = p0 + delta * fraction - p.normal * r;
                    }
                    p.faceIndex = faces[i];
                    add(p, group, mesh);
                }
            }
        }
    } else if (g.type == Geometry::kTypeBox) {
        const ContactBox box = ContactBoxOfGeometry(g);
        for (int32_t group = 0; group < MultibodySystemImpl::kMaxMeshGroups && count < kMovingMeshBatch; ++group) {
            const MultibodySystemImpl::MeshGroup& mg = world.meshGroups[group];
            for (int32_t m = 0; m < mg.count && count < kMovingMeshBatch; ++m) {
                const CollisionMesh* mesh = mg.meshes[m];
                if (mesh == nullptr) continue;
                MeshContactPoint points[kMovingMeshBatch];
                // Passing the room still left is what keeps the unchecked add within the batch.
                const int32_t got = mesh->BoxContacts(points, kMovingMeshBatch - count, box, kAllFaces);
                for (int32_t i = 0; i < got; ++i) add(points[i], group, mesh);
            }
        }
    }
    if (count == 0) return;
    response(batch, count);
    if (world.GetDebugDrawContacts())
        for (int32_t i = 0; i < count; ++i) DebugDrawContact(batch[i], true);
}
