// The static collision surface of a piece of level terrain, as it lies in the
// loaded terrain data: a triangle mesh with its own origin, a vertex array (4
// floats or 3 x int16 per vertex), a face array and a binary cell tree that
// splits the faces along one axis per node. Pointer slots are Ref32 (arena
// offsets written by the loader's fix-up); the records are read in place.
//
// The record names no counts, so the code that places a mesh must make sure
// every face's vertex indices, every leaf's face range and every node link stay
// inside the arrays it placed. The tree walks here only make sure a damaged tree
// ends: links run forward inside their parent's range, bad axes are skipped and
// the walk stacks never overflow (a push onto a full stack is dropped).
//
// Queries use the scratch stack: main thread only.
#pragma once
#include <cstddef>
#include <cstdint>

#include "core/math/vector.h"
#include "core/memory/ref32.h"

struct ContactBox;
struct MeshContactPoint;
namespace qel {
class Geom;
}

// faceFlags: the face takes part in no query.
inline constexpr uint8_t kCollisionFaceIgnored = 0x40;
// signalIndex of a face that carries no signal.
inline constexpr uint16_t kCollisionFaceNoSignal = 0xFFFF;

// 20 bytes.
struct CollisionFace {
    int32_t vertex[3];
    uint8_t faceFlags;       // 12: kCollisionFaceIgnored; the rest go to the triangle contact routines
    uint8_t categoryMask;    // 13: a query takes the face when its mask shares a bit with this
    uint16_t surfaceFlags;   // 14: game surface bits
    // 16: the signal of the unit's list this face carries (a unit boundary
    // the cameras look across); kCollisionFaceNoSignal for a plain face.
    uint16_t signalIndex = kCollisionFaceNoSignal;
    uint8_t reserved18[2];
};
static_assert(sizeof(CollisionFace) == 20);
static_assert(offsetof(CollisionFace, faceFlags) == 12 && offsetof(CollisionFace, categoryMask) == 13 &&
              offsetof(CollisionFace, surfaceFlags) == 14 && offsetof(CollisionFace, signalIndex) == 16);

// 16 bytes; one array, each left child directly after its parent.
struct CollisionMeshNode {
    float leftMax;           // 0: largest coordinate on `axis` of the left subtree (relative to origin)
    float rightMin;          // 4: smallest coordinate on `axis` of the right subtree
    int32_t link;            // 8: inner node: distance in nodes to its right child; leaf: first face
    uint8_t axis;            // 12: 0 x, 1 y, 2 z (inner nodes)
    uint8_t faceCount;       // 13: 0 inner node; leaf: number of consecutive faces
    uint8_t pad[2];
};
static_assert(sizeof(CollisionMeshNode) == 16);
static_assert(offsetof(CollisionMeshNode, rightMin) == 4 && offsetof(CollisionMeshNode, link) == 8 &&
              offsetof(CollisionMeshNode, axis) == 12 && offsetof(CollisionMeshNode, faceCount) == 13);

// 88 bytes. Vectors are 4 floats (w not used) kept as arrays so that the record
// keeps its 4-byte alignment.
struct CollisionMesh {
    float boundsMin[4];      // 0: minimum corner of all vertices, relative to origin
    float boundsMax[4];      // 16
    float origin[4];         // 32: world position added to every vertex
    qel::Ref32<const uint8_t> vertices;              // 48
    qel::Ref32<const CollisionFace> faces;           // 52
    qel::Ref32<const CollisionMeshNode> tree;        // 56: the root
    // 60: the mesh's owner record from the terrain data (read by the shape
    // sweeps and reported by world segment casts).
    qel::Ref32<void> owner;
    uint8_t reserved64[20];
    int16_t floatVertices;   // 84: nonzero: 16-byte float vertices; zero: 3 x int16 in whole units
    uint8_t pad86[2];

    // Indices of the faces in cells overlapping the box (world space) whose
    // categoryMask shares a bit with the low 8 bits of mask and that are not
    // ignored, in tree order, at most capacity of them. When the output fills
    // while tree nodes still wait, a physics warning names the current query body.
    int32_t QueryFaces(int32_t* out, int32_t capacity, const qel::Vector3& boxMin, const qel::Vector3& boxMax,
                       uint32_t mask) const;
    // The three vertices relative to origin (w = 0 for compressed vertices);
    // three zero vectors when the mesh has no vertex array.
    void GetFaceVertices(const CollisionFace& face, qel::Vector3 out[3]) const;
    // The face at an index, or null for a negative index or a mesh without faces.
    const CollisionFace* FaceAt(int32_t index) const;
    // True unless the box (relative to origin) lies entirely beyond the bounds
    // on some axis; touching counts as overlapping.
    bool BoundsOverlap(const qel::Vector3& boxMin, const qel::Vector3& boxMax) const;
    // The face the segment start-end (world space) crosses first from its front
    // side, among faces whose categoryMask shares a bit with mask, or null. On a
    // hit, point is the world hit point and normal the face's unit normal.
    const CollisionFace* RayCast(qel::Vector3& point, qel::Vector3& normal, const qel::Vector3& start,
                                 const qel::Vector3& end, uint32_t mask) const;

    // Contact generators against the mesh: at most capacity points (world
    // space, normals from the mesh towards the body), each naming its face;
    // every query looks at no more than kContactFaceLimit faces.
    static constexpr int32_t kContactFaceLimit = 128;
    // A sphere against the faces of the mask; the faces' own edge flags.
    int32_t SphereContacts(MeshContactPoint* out, int32_t capacity, const qel::Vector3& centre, float radius,
                           uint32_t mask) const;
    // A box through the box-triangle collider, faces from its query box.
    int32_t BoxContacts(MeshContactPoint* out, int32_t capacity, const ContactBox& box, uint32_t mask) const;
    // A convex shape at its pose, one convex contact per touching face of the
    // query box (category mask 15). The shape is moved for the duration and
    // put back.
    int32_t ShapeContacts(MeshContactPoint* out, int32_t capacity, qel::Geom& shape, const qel::Vector3& boxMin,
                          const qel::Vector3& boxMax) const;

    // A sphere of radius r swept from S to E (world space) against the faces of
    // the query box and mask, at most 128 faces and max contacts, each naming its
    // face (sphere_sweep.h): variant A refines face contacts and tests every
    // edge, variant B (ByFlags) tests only the edges the face flags name.
    int32_t SweepSphere(MeshContactPoint* out, int32_t max, const qel::Vector3& S, const qel::Vector3& E, float r,
                        const qel::Vector3& boxMin, const qel::Vector3& boxMax, uint32_t mask) const;
    int32_t SweepSphereByFlags(MeshContactPoint* out, int32_t max, const qel::Vector3& S, const qel::Vector3& E,
                               float r, const qel::Vector3& boxMin, const qel::Vector3& boxMax, uint32_t mask) const;

    qel::Vector3 Origin() const { return qel::Vector3(origin[0], origin[1], origin[2]); }
};
static_assert(sizeof(CollisionMesh) == 88 && alignof(CollisionMesh) == 4);
static_assert(offsetof(CollisionMesh, boundsMax) == 16 && offsetof(CollisionMesh, origin) == 32 &&
              offsetof(CollisionMesh, vertices) == 48 && offsetof(CollisionMesh, faces) == 52 &&
              offsetof(CollisionMesh, tree) == 56 && offsetof(CollisionMesh, owner) == 60 &&
              offsetof(CollisionMesh, reserved64) == 64 && offsetof(CollisionMesh, floatVertices) == 84);

// The owner record a mesh names, supplied with the level data: the surface
// record the contacts of the mesh report. The face count bounds the face
// index a contact names (the loader keeps it within the mesh's faces); a
// hit sound of 0 is none; the material is the sound's surface kind.
struct CollisionMeshOwner {
    uint32_t faceCount;                    // 0
    uint32_t hitSound;                     // 4: sound id a body's touch sounds; 0 none
    uint8_t hitMaterial;                   // 8
    uint8_t reserved9[39];
    qel::Ref32<const uint8_t> flagBytes;   // 48: null: no flag bytes
    // The face of a contact's index, or null when the index is at or past
    // the face count.
    const CollisionFace* SurfaceFace(const CollisionMesh& mesh, uint32_t index) const {
        return index < faceCount ? mesh.FaceAt(static_cast<int32_t>(index)) : nullptr;
    }
};
static_assert(sizeof(CollisionMeshOwner) == 52 && offsetof(CollisionMeshOwner, flagBytes) == 48);
static_assert(offsetof(CollisionMeshOwner, hitSound) == 4 && offsetof(CollisionMeshOwner, hitMaterial) == 8);
// Bit of the second flag byte: the mesh takes no part in shape sweeps.
inline constexpr uint8_t kMeshOwnerNoSweep = 0x02;

// Separating-axis test of the segment start + s delta (s in [0, 1]) against the
// mesh bounds; segMin and segMax are the segment's own box. All relative to the
// mesh origin.
bool SegmentOverlapsBounds(const qel::Vector3& start, const qel::Vector3& delta, const qel::Vector3& segMin,
                           const qel::Vector3& segMax, const CollisionMesh& mesh);

// The name of the body whose terrain contacts are being built, for the
// "too many collision faces" warning; null when none is. The text must stay
// valid while it is current.
void SetCollisionQueryBodyName(const char* name);
const char* GetCollisionQueryBodyName();
