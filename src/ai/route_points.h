// The route an enemy walks and the cursor that tracks its progress: up to 56
// points, each with its area, the link taken from it, its surface normal and
// its kind, and the segment tables between them; and the record the route
// follower fills each update for the locomotion states. Main thread only;
// no allocation.
#pragma once
#include <cstdint>

#include "ai/area_handle.h"
#include "core/math/vector.h"
#include "platform/nav/nav_kit.h"

struct Instance;

// Point kinds: 0 plain, 1 and 2 jump link, 3 corner walk link, 4 corner
// jump link, 5-19 passage kinds carried over from the path.
inline constexpr uint8_t kRoutePointPlain = 0;
inline constexpr uint8_t kRoutePointCornerWalk = 3;
inline constexpr uint8_t kRoutePointCornerJump = 4;
inline bool RoutePointIsLink(uint8_t kind) { return kind >= 1 && kind <= 4; }
inline bool RoutePointIsJumpLink(uint8_t kind) { return kind == 1 || kind == 2; }

struct RoutePointBuffer {
    static constexpr int32_t kCapacity = 56;
    qel::Vector3 points[kCapacity];
    AreaHandle areas[kCapacity];
    NavLinkHandle links[kCapacity] = {};
    qel::Vector3 normals[kCapacity];
    uint8_t kinds[kCapacity] = {};
    float segLen3D[kCapacity] = {};
    float invLen3D[kCapacity] = {};
    float segLen2D[kCapacity] = {};
    float invLen2D[kCapacity] = {};
    int32_t count = 0;

    // Refused (false) with the buffer full, or for an area that is not valid
    // without a link, or a link the kit does not hold. A point equal to the
    // last one replaces it. A slot left without a link has its link cleared.
    bool Append(const qel::Vector3& point, const qel::Vector3& normal, const AreaHandle& area, uint8_t kind,
                NavLinkHandle link);
    void CopyFrom(const RoutePointBuffer& other);
    // Every link and area handle let go; the count stays.
    void ReleaseHandles();
    // The segment tables from the points: a segment between two link points
    // is 0 in all four, an inverse is 0 below a length of 1e-5, and the last
    // point's entries are 0.
    void ComputeSegments();
    // One point per element `first`..`last` of a kit path of `nodeCount`
    // nodes: element e is the start of edge e (node e to e + 1), kind 1 with
    // its link for a link edge, else plain; an element whose edge has zero
    // length is skipped, and the path's end (element nodeCount - 1) is taken
    // only `withEnd` and when it differs from the point before. A buffer that
    // fills cuts the rest. The segments are computed again; the count
    // appended.
    int32_t MergePolyline(const NavPathNode* nodes, int32_t nodeCount, int32_t first, int32_t last, bool withEnd);
};

// Where the enemy is on its route: the point nearest it, the point steered
// to, the point before that from which the carrot is laid out, and the
// enemy projected onto the current segment with its progress t (0..1).
struct RouteCursor {
    const RoutePointBuffer* buffer = nullptr;
    int32_t nearest = 0;
    int32_t target = 0;
    int32_t lookAhead = 0;
    qel::Vector3 projected;
    float t = 0.0f;

    // Back to the route's start.
    void Reset(const RoutePointBuffer* route);
    // One update's progress (see the route follower): the nearest point moves
    // on while the next is no farther, the target is kept while the enemy
    // cannot turn tightly enough and is still more than 158.03 from the
    // carrot, else it moves on to the next link point or the segment's end.
    void Advance(const Instance* instance, float lookAheadDistance, float lateralGain, float pull,
                 float requiredRadius, float achievableRadius);
    // The look-ahead point on the route: the projected point pulled toward
    // the enemy by at most `pull`, laid out along the segment by up to the
    // look-ahead distance less the lateral error, and never past a link
    // point. `flatten` lays it out in the enemy's ground plane.
    qel::Vector3 GetCarrot(const Instance* instance, float lookAheadDistance, float lateralGain, float pull,
                           bool flatten) const;
    // From the target on, moves to the point after `end`, stopping at the
    // first link point; the look-ahead index follows a moved target.
    void SkipToLink(int32_t end);
    // On a link point with two more points after it: the link is behind, the
    // target the point after its second end (the enemy stands on that end).
    void PassLink();
    // `from` moved toward `to` by at most `maxDistance`.
    static qel::Vector3 StepToward(const qel::Vector3& from, const qel::Vector3& to, float maxDistance);
    // The route's segment direction from `index` (both ends clamped to the
    // route); zero without points.
    qel::Vector3 SegmentDirection(int32_t index) const;
};

// What the route follower tells a locomotion state each update.
struct RouteFollowResult {
    // 0 no route; 1 moving; 2 no steering direction or waiting at a link;
    // 3 route done or blocked at a link; 4/5 jump link ahead (4 rising);
    // 6/7 corner walk / corner jump link ahead.
    static constexpr int32_t kNone = 0;
    static constexpr int32_t kMoving = 1;
    static constexpr int32_t kWaiting = 2;
    static constexpr int32_t kDone = 3;
    static constexpr int32_t kJumpUp = 4;
    static constexpr int32_t kJump = 5;
    static constexpr int32_t kCornerWalk = 6;
    static constexpr int32_t kCornerJump = 7;
    static constexpr float kUnset = -3.4028235e38f;

    int32_t kind = kNone;
    qel::Vector3 direction;
    qel::Vector3 linkStart;
    qel::Vector3 linkEnd;
    qel::Vector3 startNormal;
    qel::Vector3 endNormal;
    const void* markupItem = nullptr;
    float triggerHorizontal = kUnset;
    float triggerVertical = kUnset;
    int32_t pointIndex = -666;
    float turnRadius = 0.0f;

    static void Init(RouteFollowResult& result) { result = RouteFollowResult{}; }
};

// The radius of the arc through a chord that leaves it at `angle`:
// |chord| / (2 cos(pi/2 - |angle|)); 0 beyond a quarter turn or for a zero
// chord.
float JumpTurnRadius(const qel::Vector3& chord, float angle);
// `direction` turned toward `target` by at most `maxAngle` about their
// common axis (set to target when within it).
void RotateTowards(qel::Vector3& direction, const qel::Vector3& target, float maxAngle);
// The instance's rotation (its Euler angles, ZYX) applied to a local vector
// and its transpose applied to a world one.
qel::Vector3 ENEMY_LocalToWorld(const Instance* instance, const qel::Vector3& local);
qel::Vector3 ENEMY_WorldToLocal(const Instance* instance, const qel::Vector3& world);
