// Keeps a player camera out of walls: a probe sphere swept from the pivot to
// the wanted camera position meets level triangles, the dynamic shapes that
// block cameras and an optional horizontal surface plane, and the segment is
// shortened in front of them, never below a minimum distance. The game camera
// also asks whether a line is blocked and searches for an unblocked position
// around an obstruction.
//
// Every query gathers its contacts into one shared array of 64 records: the
// operations are main thread only and not re-entrant (no query may run from
// inside another).
#pragma once
#include <cstdint>

#include "core/containers/dyn_array.h"
#include "core/math/vector.h"

class Player;
struct CollisionMesh;
struct Instance;
struct StreamUnit;

// A contact of the probe: a point, the normal away from what it met and the
// depth (negative while the probe sinks in).
struct CameraContact {
    qel::Vector4 point;
    qel::Vector4 normal;
    float depth = 0.0f;
};
inline constexpr int32_t kCameraContactCapacity = 64;
// The most faces one mesh and dynamic shapes one query look at.
inline constexpr int32_t kCameraMeshFaceLimit = 256;
inline constexpr int32_t kCameraShapeLimit = 32;
// The player has no surface height.
inline constexpr float kCameraNoSurfaceHeight = -16384000.0f;
// The segment casts of the occlusion probe and the focus points' line of sight.
inline constexpr uint32_t kCameraRayFlags = 808212865u;

// The target player's surface height (none: false) and that height lowered
// by three times the surface's wave height when its water waves (what the
// camera keeps below in mode 2).
bool CAMERA_TargetSurfaceHeight(const Player* player, float& height, float& lowered);

class CameraCollision {
public:
    // Surface modes: none, the camera stays above, or below, the target's surface height.
    static constexpr int32_t kSurfaceNone = 0;
    static constexpr int32_t kSurfaceAbove = 1;
    static constexpr int32_t kSurfaceBelow = 2;

    CameraCollision() { Init(); }
    CameraCollision(const CameraCollision&) = delete;
    CameraCollision& operator=(const CameraCollision&) = delete;

    // Everything zero, never pulled in, minimum ray distance 0.
    void Init();
    // No meshes, no surface mode, never pulled in, flags clear.
    void Reset();
    // Each frame before resolving: the probe, the meshes of the target's unit
    // and of the unit between camera and target, then the timer step.
    void Setup(float radius, float minimumDistance, const qel::Vector4& referenceAxis, Instance* target, float dt);
    // The unit's collision meshes that the entries' flags do not exclude
    // (flag byte 1 bit 0, or flag byte 0 bit 3).
    void AddUnitMeshes(const StreamUnit* unit);
    // The pull-in level decays (unless held); the time since the last pull-in
    // restarts after one, else counts up to 1000.
    void TimerStep(float dt);

    // The wanted position moved in front of whatever the segment from the
    // pivot meets.
    qel::Vector4 Resolve(Player* player, const qel::Vector4& pivot, const qel::Vector4& wanted);
    // The segment meets anything.
    bool IsBlocked(Player* player, const qel::Vector4& from, const qel::Vector4& to);
    // A position near `wanted` that the pivot can see: the wanted one when
    // unblocked, else the swept one or a candidate found around the pivot.
    qel::Vector4 ResolveOcclusion(Player* player, const qel::Vector4& sideReference, const qel::Vector4& pivot,
                                  const qel::Vector4& secondReference, const qel::Vector4& wanted);
    // A point on the segment from the pivot toward `probeEnd` clear of the
    // level on both sides within `radius`.
    qel::Vector4 ProbeOcclusion(const qel::Vector4& pivot, const qel::Vector4& probeEnd, float radius);
    void SetSurfaceMode(int32_t mode) { surfaceMode = mode; }
    void SetMinimumRayDistance(float d) { minimumRayDistance = d; }

    // The contacts of the segment (surface plane, then meshes, then dynamic
    // shapes) in the shared array; their count. `limit` is how many may be
    // gathered (1 for a blocked test).
    int32_t GatherContacts(Player* player, const qel::Vector4& from, const qel::Vector4& to, int32_t limit);
    static const CameraContact* Contacts();

    qel::DynArray<const CollisionMesh*> meshes;
    float radius = 0.0f;
    float spare = 0.0f;
    float minimumDistance = 0.0f;
    int32_t surfaceMode = kSurfaceNone;
    qel::Vector4 referenceAxis;
    float pullInLevel = -1.0f;
    float timeSincePullIn = -1.0f;   // -1: never
    bool hold = false;
    bool pulledIn = false;
    // The occlusion search's state.
    qel::Vector4 sideReference, secondReference, pivot, wanted;
    qel::Vector4 candidates[4];
    qel::Vector4 bestCandidate, swept;
    float candidateCosts[4] = {};
    float bestCost = 0.0f;
    float shortfall = 0.0f;
    float minimumRayDistance = 0.0f;

private:
    void AddMesh(const CollisionMesh* mesh);
    // One arc search about `axis` up to `limitDegrees` in `halvings` steps.
    float ArcSearch(Player* player, const qel::Vector4& axis, float limitDegrees, int32_t halvings,
                    qel::Vector4& candidate);
};
