// The places a jump could end: every markup item near the jump's path, found
// through the markup manager's sweep query, filtered, and tested with the arc
// solvers once per attach point of the player's body. Main thread only; the
// broad-phase list is a scratch list each search empties.
#pragma once
#include <cstdint>

#include "core/containers/dyn_array.h"
#include "core/math/vector.h"
#include "game/player/jump_arc.h"
#include "game/traversal/jump_query.h"

struct Instance;
struct MarkupItem;
struct PlayerMarkupTuning;

// The status a candidate starts with.
inline constexpr int32_t kJumpCandidateNew = 13;
// Markup moving faster than this (units per second) is not jumped onto.
inline constexpr float kJumpFastestMarkup = 500.0f;
// The most candidates one list holds: markup enough to give more is
// reported on "Markup" and the rest left out.
inline constexpr int32_t kJumpCandidatesMax = 1024;
// Item flag bits the gathering reads.
inline constexpr uint32_t kJumpMarkupFlagBoxEdge = 0x100000;    // never gathered; its edge spans the box
inline constexpr uint32_t kJumpMarkupFlagLedge = 0x40000000;    // the along value follows the ledge
inline constexpr uint32_t kJumpMarkupBoxEdgeKinds = 0x20020000; // boxes with an edge (with type 24)
inline constexpr int32_t kJumpMarkupTypeVolume = 21;

// One landing candidate, kept by value.
inline constexpr int32_t kJumpApproachEdge = 1;
inline constexpr int32_t kJumpApproachEnd = 2;
inline constexpr int32_t kJumpApproachQuad = 3;
struct JumpCandidate {
    MarkupItem* item = nullptr;
    int32_t segment = 0;
    float time = 0.0f;
    float arrivalTime = 0.0f;    // time plus the descriptor's lead
    float along = 0.0f;          // segment (+ fraction for an edge hit)
    qel::Vector3 point;
    qel::Vector3 edgeStart, edgeEnd;       // edge hits: the item's edge
    qel::Vector3 solverStart, solverEnd;   // edge hits: the segment the solver saw
    qel::Vector3 markupShift;              // markupVelocity x arrivalTime
    qel::Vector3 markupVelocity;
    qel::Vector3 attachOffset;
    uint16_t destinationBits = 0;
    float clearanceHeight = 0.0f;
    float groundDrop = 0.0f;
    int32_t status = kJumpCandidateNew;
    JumpArc arc;                 // the solver's arc, its limit the hit's time
    int32_t attachPointId = 0;
    // How the solver met the item: 1 along an edge, 2 at a segment's end, 3
    // on a planar quad (the tuning's solver kind).
    int32_t approachKind = 0;

    void InitFromHit(MarkupItem* item, int32_t segment, const qel::Vector3& point, float time, float leadTime,
                     const qel::Vector3& attachOffset);
    void InitFromEdgeHit(MarkupItem* item, float along, const qel::Vector3& point, float time, float leadTime,
                         const qel::Vector3& edgeStart, const qel::Vector3& edgeEnd, const qel::Vector3& solverStart,
                         const qel::Vector3& solverEnd, const qel::Vector3& attachOffset);
    void Copy(const JumpCandidate& from) { *this = from; }
};

// What the sweep query reported: an item and one of its segments.
struct JumpBroadHit {
    MarkupItem* item = nullptr;
    int32_t segment = 0;
};
// The scratch list of the last search's sweep query.
qel::DynArray<JumpBroadHit>& JUMP_BroadPhaseHits();

// Appends the query's candidates (the player's instance `instance`), up to
// kJumpCandidatesMax in the list, and writes its base arc {start, support velocity + launch turned by the yaw,
// gravity, maxTime}.
void JUMP_GatherCandidates(Instance* instance, const JumpQuery& query, qel::DynArray<JumpCandidate>& candidates,
                           JumpArc& baseArc);
// The sweep query's callback: item index in the low 16 bits, segment in the
// high 16; items with kJumpMarkupFlagBoxEdge are left out. Never accepts (the
// query goes on).
bool JUMP_CollectMarkupHit(const qel::Vector3& start, const qel::Vector3& sweep, uint32_t packedIndex, void* hits);
// Attach point i of the tuning against the query's reference point: its
// descriptor entry's offsets less the descriptor's start offsets, backward
// along the instance's row 1 and up; zero without an entry.
qel::Vector3 JUMP_AttachPointOffset(const PlayerMarkupTuning* tuning, const JumpDescriptor* descriptor, int32_t i,
                                    const Instance* instance);
// The item's markup type passes the filter (bit 0x2: the list excludes).
bool JUMP_MarkupTypeAllowed(const MarkupItem* item, const JumpTypeFilter* filter);
// The velocity of the markup at `point`: zero unless it rides on an
// instance; a player owner gives bone 0's motion, a rigid body its point
// velocity, else the item's bone. A frame time of 0 gives zero.
qel::Vector3 MARKUP_GetPointVelocity(const MarkupItem* item, const qel::Vector3& point);
// The item's edge at `segment` and the segment the solver is handed; false
// when the item has no edge to give.
bool JUMP_GetItemEdge(const Instance* instance, qel::Vector3& edgeStart, qel::Vector3& edgeEnd,
                      qel::Vector3& solverStart, qel::Vector3& solverEnd, const MarkupItem* item, int32_t segment);
// The query's start lies inside the item's box (oriented with its owner).
bool JUMP_IsStartInsideVolume(const MarkupItem* item, const JumpQuery& query);
