/*
 * Casts a segment through the physics world in two passes, first against the collision meshes and
 * then against the geometries, and reports the nearer hit. CollisionRayCast marks the ignored
 * instance tree, checks its input and lets the flag bits choose the passes. It hands FilterRayMesh
 * and SegmentGeometryFilter to the world as callbacks that decide whether a mesh or geometry may
 * be hit. The instance code plugs in through hooks shared by all queries; while they are null,
 * marking does nothing and owners refuse nothing.
 */
#include "physics/collision_ray.h"

#include <cmath>
#include <cstring>

#include "physics/collision_mesh.h"
#include "physics/geometry.h"
#include "physics/multibody_system.h"
#include "physics/physics_proxy.h"
#include "physics/physics_math.h"

namespace {

using physics_math::Flat;
using qel::Vector3;

InstanceTreeMarker s_marker = nullptr;
InstanceIgnoredTest s_ignored = nullptr;

constexpr uint32_t kRayWalkMask = 3;

bool Finite(const Vector3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

uint32_t Bit(int32_t n) { return 1u << n; }

// Clears the marks on every way out of a query.
class IgnoreScope {
public:
    explicit IgnoreScope(Instance* root) : m_root(root) { MarkInstanceTreeIgnored(root); }
    ~IgnoreScope() { UnmarkInstanceTreeIgnored(m_root); }
    IgnoreScope(const IgnoreScope&) = delete;
    IgnoreScope& operator=(const IgnoreScope&) = delete;

private:
    Instance* m_root;
};

// The flag word of a primitive record at a byte offset.
uint16_t PrimitiveWord(const void* primitive, size_t offset) {
    uint16_t v = 0;
    std::memcpy(&v, static_cast<const uint8_t*>(primitive) + offset, sizeof v);
    return v;
}

}  // namespace

void PHYSICS_SetInstanceTreeMarker(InstanceTreeMarker marker, InstanceIgnoredTest ignored) {
    s_marker = marker;
    // Both hooks are replaced together, so installing a marker without a test clears the earlier
    // test. The geometry filter then recognises only the ignored instance itself, not the others
    // marked with it.
    s_ignored = ignored;
}

void MarkInstanceTreeIgnored(Instance* root) {
    if (root != nullptr && s_marker != nullptr) s_marker(root, true);
}

void UnmarkInstanceTreeIgnored(Instance* root) {
    if (root != nullptr && s_marker != nullptr) s_marker(root, false);
}

uint16_t CollisionHit::GetSurfaceFlags(uint16_t faceMask, uint16_t geometryMask) const {
    if (kind == kFace && face != nullptr) return static_cast<uint16_t>(face->surfaceFlags & faceMask);
    if (kind != kGeometry || geometry == nullptr || geometry->userData == nullptr) return 0;
    const auto* owner = static_cast<const GeometryOwner*>(geometry->userData);
    // Only a primitive record its maker vouches for is read: the owners' own
    // records (`data`) are of other layouts and shorter than these offsets.
    const uint8_t* record = owner->primitiveRecord;
    if (record == nullptr) return 0;
    // The primitive records keep their flag word at 48 (box), 32 (capsule), 0 (sphere).
    switch (geometry->type) {
    case Geometry::kTypeBox: return static_cast<uint16_t>(PrimitiveWord(record, 48) & geometryMask);
    case Geometry::kTypeCapsule: return static_cast<uint16_t>(PrimitiveWord(record, 32) & geometryMask);
    case Geometry::kTypeSphere: return static_cast<uint16_t>(PrimitiveWord(record, 0) & geometryMask);
    default: return 0;
    }
}

bool FilterRayMesh(const CollisionMesh* mesh, uint32_t flags) {
    uint32_t w = 0;
    if (mesh != nullptr && mesh->owner) {
        const auto* owner = static_cast<const CollisionMeshOwner*>(mesh->owner.Get());
        if (owner->flagBytes) {
            const uint8_t* b = owner->flagBytes.Get();
            // The first byte is the low one: bytes 0x00 and 0x08 give 0x0800, which is bit 11.
            w = static_cast<uint32_t>(b[0]) | (static_cast<uint32_t>(b[1]) << 8);
        }
    }
    const bool bit29 = (flags & Bit(29)) != 0;
    if (w == 0 && !bit29) return true;
    if (w & (Bit(3) | Bit(17))) return false;
    if (w & Bit(19)) return bit29;
    // Reached with bit 29 even when the owner word is 0, so such a query needs bit 28 as well to
    // take a mesh without owner flags.
    if (bit29 && !(flags & Bit(28))) return false;
    // Each pair sets a query bit against the owner bits that refuse it, and one matching pair is
    // enough. A query with bit 2 set is refused by an owner word of 0x0800.
    const bool clash = ((flags & Bit(16)) && (w & Bit(14))) || ((flags & Bit(14)) && (w & (Bit(8) | Bit(9)))) ||
                       ((flags & Bit(2)) && (w & Bit(11))) || ((flags & Bit(3)) && (w & Bit(10))) ||
                       ((flags & Bit(25)) && (w & Bit(15))) || ((flags & Bit(15)) && (w & Bit(13))) ||
                       ((flags & Bit(23)) && (w & Bit(18)));
    // Flags bit 17 pairs with bit 1 of the owner's fifth flag byte, which the
    // level check does not vouch for: it reads as clear.
    return !clash;
}

namespace {

SegmentOwnerTest s_ownerTest = nullptr;

// Needs the whole pattern, not just a shared bit: flags 0x2 do not satisfy bits 0x6. A class 5
// geometry is therefore refused only when one of its three patterns is complete.
bool HasAll(uint32_t flags, uint32_t bits) { return (flags & bits) == bits; }

// Whether a query of these flags looks at geometries of the class at all.
bool SegmentClassAsked(int32_t cls, uint32_t q) {
    switch (cls) {
    case 1: return (q & 0x40000) != 0;
    case 2: return (q & 0x100000) != 0;
    case 3: return (q & 0x200000) != 0;
    case 4: return (q & 0x400000) != 0;
    case 5: return !(HasAll(q, 0x442C11E3) || HasAll(q, 0x42C11AB) || HasAll(q, 0x2C19E7));
    case 7: return (q & 0x200) != 0;
    case 8: return (q & 0x1000000) != 0;
    case 9: return (q & 0x4000000) != 0;
    case 11: return (q & 0x80000) != 0;
    default: return true;
    }
}

// The classes whose owners have a say.
bool SegmentOwnerClass(int32_t cls) {
    switch (cls) {
    case 1: case 2: case 3: case 4: case 7: case 9: case 11: case 12: case 13: return true;
    default: return false;
    }
}

constexpr uint32_t kSegmentBoxes = 0x1000;
constexpr uint32_t kSegmentSpheres = 0x800;
constexpr uint32_t kSegmentProxyTest = 0x2000000;

}  // namespace

void PHYSICS_SetSegmentOwnerTest(SegmentOwnerTest test) { s_ownerTest = test; }

bool SegmentGeometryFilter(const Geometry* g, void* query) {
    const auto* q = static_cast<const SegmentQuery*>(query);
    if (g == nullptr) return false;
    if (q == nullptr) return true;
    const uint32_t flags = q->flags;
    const int32_t cls = g->collisionClass;
    if (!SegmentClassAsked(cls, flags)) return false;
    if (!(flags & kRayFlagTest)) return false;
    // Only boxes and spheres need a type bit of their own. A class 7 box is refused for flags
    // 0x201, which ask for the class but not for boxes, and goes on to the owner checks for
    // 0x1201.
    if (g->type == Geometry::kTypeBox && !(flags & kSegmentBoxes)) return false;
    if (g->type == Geometry::kTypeSphere && !(flags & kSegmentSpheres)) return false;
    const auto* data = static_cast<const GeometryOwner*>(g->userData);
    if (data == nullptr) return true;
    // The ray cast never hits what it was told to pass over, whatever its class.
    if (const Instance* owner = data->owner) {
        // The direct comparison works even with no hook installed; the mark test below extends it
        // to the rest of the ignored tree. Both must come before the class check, which accepts
        // some classes outright.
        if (q->ignore != nullptr && owner == q->ignore) return false;
        if (s_ignored != nullptr && s_ignored(owner)) return false;
    }
    if (!SegmentOwnerClass(cls)) return true;
    if (data->primitiveRecord != nullptr && !(data->primitiveFlags[0] & 0x1)) return false;
    if ((flags & kSegmentProxyTest) && data->proxy != nullptr && data->proxy->segmentTest == 0) return false;
    return s_ownerTest == nullptr || s_ownerTest(*g, flags);
}

bool CollisionRayCast(uint32_t flags, const Vector3& start, const Vector3& end, CollisionHit& hit, Instance* ignore) {
    // Declared before the first return so that its destructor clears the marks on each path; they
    // must last through the geometry pass, whose filter reads them.
    IgnoreScope marks(ignore);
    hit = CollisionHit{};
    if (!(flags & kRayFlagTest)) return false;
    if (!Finite(start) || !Finite(end)) return false;
    MultibodySystemImpl* world = PeekMultibodySystem();
    if (world == nullptr) return false;
    const Vector3 from = Flat(start);
    Vector3 to = Flat(end);
    if (flags & kRayFlagsMeshTest) {
        const uint32_t mode = ((flags & Bit(14)) ? 2u : 0u) | ((flags & (Bit(1) | Bit(29))) ? 1u : 0u);
        MultibodySystemImpl::MeshRayHit meshHit;
        if (world->RayCastMeshes(meshHit, from, to, FilterRayMesh, flags, mode)) {
            hit.kind = CollisionHit::kFace;
            hit.position = Flat(meshHit.position);
            hit.normal = Flat(meshHit.normal);
            hit.face = meshHit.face;
            hit.mesh = meshHit.mesh;
            hit.group = meshHit.group;
            hit.material = meshHit.mesh->owner.Get();
            // Ending the segment at the mesh hit is what makes the nearer hit win: if a mesh is
            // hit 6 units along a 10-unit segment, the geometry pass searches only those 6 units,
            // so whatever it finds can replace the mesh hit without comparing distances.
            to = hit.position;
        }
    }
    if (flags & kRayFlagsGeometryTest) {
        // Passed as an untyped pointer that the filter casts back to SegmentQuery, so the two must
        // stay in step. It lives only for this call.
        SegmentQuery query{flags, ignore};
        MultibodySystemImpl::RayHit ray;
        if (world->RayCast(ray, from, to, kRayWalkMask, SegmentGeometryFilter, &query)) {
            // Cleared again so that no face, mesh, group or material of the mesh pass remains in a
            // geometry hit.
            hit = CollisionHit{};
            hit.kind = CollisionHit::kGeometry;
            hit.position = ray.position;
            hit.normal = ray.normal;
            hit.geometry = ray.geometry;
        }
    }
    return hit.kind != CollisionHit::kNone;
}
