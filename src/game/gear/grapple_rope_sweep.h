// Where the grapple rope touches the world: small spheres swept along the
// space a rope piece passed through since the last update, and along the
// corner the rope forms where it bends round an edge. The broad phase takes
// the physics world's body geometries and terrain meshes near the sweep;
// which of them stop the rope is decided here. Game thread only.
#pragma once
#include <cstdint>

#include "core/math/vector.h"

class Geometry;
struct CollisionMesh;
struct Instance;

// One place the rope touches: the point, the normal (away from what was
// touched), the instance touched (null: the level's terrain) and the words
// of the contact it came from (how far along the sweep, the face or
// geometry, and the mesh or the geometry's owner record).
struct RopeContact {
    qel::Vector3 point;
    qel::Vector3 normal;
    Instance* instance = nullptr;
    float fraction = 0.0f;
    const void* surface = nullptr;
    const void* owner = nullptr;
};

// A rope piece's two ends at the previous update (A, B) and at this one (C, D).
struct RopeQuad {
    qel::Vector3 a, b, c, d;
};
// A bend of the rope: the corner point K between its neighbours P and Q.
struct RopeCorner {
    qel::Vector3 p, k, q;
};

// The sphere radius of the rope's sweeps and how far a touch point is moved
// out along its normal to make a wrap node there.
inline constexpr float kRopeSweepRadius = 4.74075f;
inline constexpr float kRopeContactStandOff = 7.90125f;
// How much of a piece's ends the sorted sweep leaves out: the inset, or this
// share of the piece when the inset is longer than the piece.
inline constexpr float kRopePieceInset = 9.4815f;
inline constexpr float kRopePieceInsetShare = 0.45f;
// The broad phase's margin and limits, and the contacts one sweep keeps.
inline constexpr float kRopeBroadPhaseMargin = 50.0f;
inline constexpr int32_t kRopeBroadPhaseGeometries = 24;
inline constexpr int32_t kRopeBroadPhaseMeshes = 24;
inline constexpr int32_t kRopeSweepContacts = 16;
// A corner's sides are cut back to this far from K.
inline constexpr float kRopeBevelLength = 15.8025f;
// Property of a player's locomotion agent that lets the rope pass it, and
// the queries of instances that block the rope or that it passes through.
inline constexpr int32_t kRopePassesPlayerProperty = 221;
inline constexpr int32_t kRopeQueryBlocks = 387;
inline constexpr int32_t kRopeQueryIgnored = 388;

// An instance the rope's sweeps never touch (null: none).
extern Instance* g_ropeSweepExcluded;

// The piece's quad, shortened at both ends of each piece, swept with the
// rope's sphere; at most kRopeSweepContacts records, sorted by distance from
// B, each point moved out along its normal by kRopeContactStandOff. The count,
// or -1 when something that blocks the rope was touched.
int32_t ROPE_SweepPieceSorted(const RopeQuad& quad, Instance* ignore, RopeContact* out, bool ignoreChildren);
// The quad swept in steps from B-A toward D-C; the first step that touches
// ends it. At most `max` contacts; -1 when blocked.
int32_t ROPE_SweepPiece(const RopeQuad& quad, float radius, RopeContact* out, int32_t max, Instance* ignore,
                        bool ignoreChildren);
// 1 with the touch point, normal and words in `out` when the corner's two
// sides touch the world, 0 when not, -1 when blocked.
int32_t ROPE_SweepCorner(const RopeCorner& corner, float radius, RopeContact& out, Instance* ignore);
// The corner with its two sides cut back to kRopeBevelLength from K (a side
// nearer stays); P and Q together give the corner unchanged.
void ROPE_BevelCorner(const RopeCorner& corner, RopeCorner& out);
// A sphere of `radius` moved from `from` to `to` against the candidate body
// geometries that take part: the count of contacts (at most `max`), or -1 when
// a blocking instance was touched. With stopAtFirst the first geometry that
// touches ends it.
int32_t ROPE_SweepBodies(const qel::Vector3& from, const qel::Vector3& to, Geometry* const* geometries, int32_t count,
                         RopeContact* out, int32_t max, float radius, bool stopAtFirst, bool ignoreChildren,
                         Instance* ignore);
// The same sphere against the terrain meshes that take part, until one
// touches: at most `max` contacts.
int32_t ROPE_SweepTerrain(RopeContact* out, const qel::Vector3& from, const qel::Vector3& to,
                          const CollisionMesh* const* meshes, int32_t count, int32_t max, float radius);
// A player whose locomotion agent's property 221 reads false, and any
// instance answering query 387, stop the rope.
bool ROPE_IsBlockingInstance(Instance* instance);
