// Enemy routes: an enemy never searches a path itself. Its behaviour or state
// fills its route request and hands it to the route service, one global queue
// of at most 32 requests that computes at most three routes a frame, in
// order, and retries a failed request behind the others until the request's
// deadline passes. A route found is stored in the enemy's path record, which
// the movement states follow; each enemy's EnemyRouting ("Route", phase 3)
// keeps that path-following state. Main thread only; no allocation.
#pragma once
#include <cstdint>

#include "ai/area_handle.h"
#include "ai/enemy_process.h"
#include "ai/game_time.h"
#include "ai/route_points.h"
#include "core/math/vector.h"
#include "instance/record/instance_handle.h"

struct Instance;
struct NavProbeResult;
struct RouteCorner;
struct RouteCornerDistances;

// One enemy's request, in its data block next to its navigation layer.
struct PathProbe {
    static constexpr int32_t kIdle = 0;      // filled, or not queued
    static constexpr int32_t kPending = 1;   // queued
    static constexpr int32_t kDone = 2;      // a route is stored
    static constexpr int32_t kFailed = 3;
    // Both together select the movement component's area filter.
    static constexpr int32_t kFlagsAreaFilter = 0x2 | 0x4;

    // The areas and positions, flags, tolerance and a lifetime in whole
    // frames (callers use 30): the goal before this fill is remembered, the
    // state becomes idle and the deadline now plus the lifetime. Empty areas
    // are looked up by position.
    void Fill(const AreaHandle& startArea, const AreaHandle& goalArea, const qel::Vector3& startPosition,
              const qel::Vector3& goalPosition, int32_t requestFlags, float requestTolerance, uint32_t lifetime);
    // A background probe of whether `goalPosition` can be reached: unless
    // pending, filled with a lifetime of kProbeLifetime and handed to the
    // route service (with its queue full it stays idle, to be asked again).
    static constexpr uint32_t kProbeLifetime = 30;
    void Start(const AreaHandle& startArea, const AreaHandle& goalArea, const qel::Vector3& startPosition,
               const qel::Vector3& goalPosition, int32_t requestFlags, float requestTolerance);

    qel::InstanceHandle owner;
    GameTime deadline;
    AreaHandle* areas = nullptr;   // {start, goal}: the enemy's navigation layer record's pair
    qel::Vector3 start;
    qel::Vector3 goal;
    qel::Vector3 previousGoal;
    int32_t flags = 0;
    float tolerance = 0.0f;        // how close the path must end to the goal
    int32_t state = kIdle;
};

// A stored route: up to 32 points with their area and kind (0 a waypoint, 1
// a rising link, 2 any other link, 5 plus the lowest flag bit for an area
// that carries flags), the kit layer it was planned on and whether the enemy
// follows it along its own up axis.
struct EnemyRoutePoint {
    qel::Vector3 point;
    uint8_t kind = 0;
};
struct EnemyPathRecord {
    static constexpr int32_t kPoints = 32;
    EnemyRoutePoint points[kPoints];
    AreaHandle areas[kPoints];
    NavLinkHandle links[kPoints] = {};   // the link taken from the point, 0 none
    int32_t count = 0;
    int32_t cursor = 0;
    int32_t layer = 0;
    uint8_t surfaceAligned = 0;
    uint8_t refine = 0;   // the route asks for corner and slope refinement
    // The route let go: every point the default one, every area empty.
    void Release();
};
// Whether a stored path is still good. Our kit keeps no path object of its
// own, so the record is its own handle: good while the kit still holds
// every area and link it runs through.
bool NavHandleIsValid(const EnemyPathRecord& path);

// Registered in "Route" by its constructor (cost 1.0); its turn only resolves
// its owner. `surfaceAligned`: the enemy routes along its own up axis.
class EnemyRouting : public EnemyProcess {
public:
    // Route flags: a route is present; it failed or is empty.
    static constexpr uint32_t kRoutePresent = 0x1;
    static constexpr uint32_t kRouteFailed = 0x2;

    static constexpr int32_t kRecentPoints = 32;
    explicit EnemyRouting(Instance* owner);
    // Its path record and area go back; it leaves its list.
    ~EnemyRouting() override;
    // Its turn keeps the navmesh position.
    void Update() override { UpdateNavPosition(); }
    // The navigation points the enemy passed, newest first (0 = newest).
    int32_t RecentPointCount() const { return recentCount < kRecentPoints ? recentCount : kRecentPoints; }
    qel::Vector3 RecentPoint(int32_t age) const {
        return recentPoints[(recentCount - 1 - age + kRecentPoints * 2) % kRecentPoints];
    }
    void AddRecentPoint(const qel::Vector3& point) { recentPoints[recentCount++ % kRecentPoints] = point; }

    qel::InstanceHandle blocker;
    int32_t words[2] = {0, 0};
    AreaHandle area;                          // the area it stands on, empty when none
    EnemyPathRecord path;
    qel::Vector3 boxMin{3.4028235e38f, 3.4028235e38f, 3.4028235e38f, 0.0f};
    qel::Vector3 boxMax;
    int32_t countLimit = 30;
    int32_t counter = 0;
    float distance = 3.4028235e38f;
    uint8_t stateBytes[13] = {};
    uint8_t surfaceAligned = 0;
    qel::Vector3 recentPoints[kRecentPoints];
    int32_t recentCount = 0;

    // ---- route following ----

    // One update's step along the route for a locomotion state (`moveDef`
    // an EnemyMoveDef): arrived, waiting for a character at a link, a jump
    // or corner link ahead, or the direction toward the carrot. `dt` is the
    // state machine's update interval; the scale, mode and avoid flag leave
    // the result as it is.
    void FollowRoute(RouteFollowResult& result, const void* moveDef, float reservedScale, float dt,
                     int32_t followMode, int32_t avoidFlag);
    // The enemy is within 0.9 x the arrival distance of the last point.
    bool HasArrived() const;
    // A link point within the trigger distances is the target: the link's
    // points, normals, direction and kind go to the result (true).
    bool DetectLink(RouteFollowResult& result) const;
    // The link point `index` lies within the result's trigger distances in
    // the enemy's frame: its rise along the enemy's up axis no more than the
    // vertical one (when that is positive), the rest no more than the
    // horizontal one.
    bool IsWithinLinkTrigger(const RouteFollowResult& result, int32_t index) const;
    // Standing at a link's far end: with the cursor's target on a link point
    // the cursor passes the link, its update runs (the owner's look-ahead,
    // no turn holding the target) and the link flag is cleared.
    void AdvancePastLink();
    // The unit direction toward the carrot; false (with the enemy's forward
    // or the unflattened direction) when there is nothing to steer by.
    bool Steer(qel::Vector3& outDirection);
    void GetCarrotPoint(qel::Vector3& out) const;
    // The target point; false without a route.
    bool GetCurrentPoint(qel::Vector3& out) const;
    qel::Vector3 GetSegmentDirection(int32_t index) const;
    float GetRemainingRouteLength() const;
    // Enemy to carrot to target to the last point, each leg with its part
    // along `axis` removed.
    float GetRemainingDistance(const qel::Vector3& axis) const;
    // The look-ahead point's surface is within 50 degrees of the enemy's up
    // axis (always true without a route or on a link point).
    bool IsSlopeCompatible() const;
    // The instance waited for and when; refused when it is an enemy that
    // waits for this routing's owner.
    void SetBlockingInstance(Instance* instance, const GameTime& stamp);
    // The stored route becomes the one followed (null: none, flags 0): its
    // points copied (a record of more than 32 is cut at 32, with a line on
    // "Enemy"), the segments computed and the cursor at the start; flags 1,
    // 3 for an empty route, and bit 1 added when it cannot be built. A route
    // asking for refinement has its slope transitions and corners inserted
    // and its points kept off the walls by the enemy's clearance.
    void StartRoute(const EnemyPathRecord* path, float arrival);
    bool BuildFromRoute(const EnemyPathRecord& path);
    // A refined route's slope transitions: where two consecutive points lie
    // on areas that do not touch and whose surfaces differ by more than 50
    // degrees, the points about the change are replaced by the kit's paths
    // through a bridge area. Answers `in` itself when it holds `maxPoints`
    // or more or has no transition, else `out`.
    static constexpr int32_t kRefinePoints = 40;
    const RoutePointBuffer& RefineSlopes(RoutePointBuffer& out, const RoutePointBuffer& in, int32_t maxPoints) const;
    // The corners of a route: each point from the second on whose own and
    // next kinds are no link kinds and not both passage kinds, where the
    // surface normals before and after it differ by more than 50 degrees. At
    // most `capacity` are written; the count.
    static int32_t FindCorners(RouteCorner* corners, int32_t capacity, const RoutePointBuffer& in);
    // Entry and exit points of every corner (PlaceCorner), chained corners
    // (at consecutive points) placed with half-segment distances.
    static void PlaceCornerPoints(RouteCorner* corners, int32_t count, const RoutePointBuffer& in,
                                  const RouteCornerDistances& distances);
    // One corner's entry and exit points within its window, `entry` and
    // `exit` the distances from the corner point, halved toward a chained
    // neighbour.
    static void PlaceCorner(RouteCorner& corner, const RoutePointBuffer& in, float entry, float exit,
                            bool chainedBefore, bool chainedAfter);
    // The route rebuilt with each corner's entry (kind 3 when its plane test
    // holds, else 4) and exit points in place of the points between them.
    // False when the output refuses a point.
    static bool RebuildWithCorners(RoutePointBuffer& out, const RoutePointBuffer& in, const RouteCorner* corners,
                                   int32_t count);
    // Corners found, placed and rebuilt into `out` (at most `maxPoints`);
    // false when the route has no corner (out untouched).
    static bool InsertSpecialPoints(RoutePointBuffer& out, const RoutePointBuffer& in, int32_t maxPoints,
                                    const RouteCornerDistances& distances);
    // From the last point back, each point pushed off its walls after taking
    // the correction of the plain point after it (a link point passes none
    // on); the segments computed again.
    static void PushFromWalls(RoutePointBuffer& buffer, float clearance);
    // A route taken as it is (tests, and the route builder's final copy):
    // its segments computed and the cursor at its start; flags 1, or 3 for
    // an empty one.
    void SetRoute(const RoutePointBuffer& route, float arrival);
    bool HasRoute() const { return (routeFlags & kRoutePresent) != 0 && (routeFlags & kRouteFailed) == 0; }

    // ---- the navmesh position ----

    // Once a frame: the closest walkable area (within 50 degrees of the up
    // axis) and how far the enemy stands off it: state 0 on it, 1 within its
    // radius, 2 beyond; the last valid point is kept.
    void UpdateNavPosition();
    // Slides an enemy that is moving across the edge where the probe from
    // its navmesh point stopped back along that edge (states 1 and 2).
    void RecoverOntoNavmesh(const AreaHandle& area, const qel::Vector3& point, const NavProbeResult& probe);

    struct NavPosition {
        qel::Vector3 point;
        AreaHandle area;
        int32_t valid = 0;
    };
    NavPosition navPosition;
    GameTime blockingStamp;
    uint32_t routeFlags = 0;
    float arrivalDistance = 0.0f;
    RoutePointBuffer route;
    RouteCursor cursor;
    qel::Vector3 lastSteer{3.4028235e38f, 3.4028235e38f, 3.4028235e38f, 0.0f};
    int32_t offNavState = 0;   // 0 on the navmesh, 1 near it, 2 far from it
    uint8_t snapRequest = 0;
    // Set while FollowRoute hands a link ahead to the states (result kinds
    // 4-7); cleared once the route passes it, and by a new route.
    uint8_t linkFlag = 0;
};

class RouteService {
public:
    static constexpr int32_t kQueue = 32;
    static constexpr int32_t kRoutesPerFrame = 3;

    // Full (32 queued): the request goes back to idle and nothing is queued.
    // Without a live owner nothing happens. Otherwise it is pending and its
    // owner joins the queue's end. Callers do not enqueue a pending request.
    void Enqueue(PathProbe& request);
    // Every entry of the enemy leaves the queue (its teardown).
    void Remove(const Instance* enemy);
    // Once a gameplay frame after enemy phases 0 and 1: the managed links
    // first, then the queue from its oldest entry while fewer than three
    // routes were computed; an entry whose owner is gone or whose request is
    // not pending costs nothing. A route that failed before its deadline is
    // queued again behind the entries there at the start. The visited
    // entries leave the queue's front.
    void Run();
    // One route for the request (it counts toward this frame's three): the
    // new state, which the request takes.
    int32_t ComputeRoute(PathProbe& request);
    // Back to an empty queue (a level start, tests).
    void Clear();

    int32_t RoutesThisFrame() const { return m_routesThisFrame; }
    int64_t RoutesComputed() const { return m_computed; }
    int32_t QueueCount() const { return static_cast<int32_t>(m_count); }
    Instance* QueuedAt(int32_t i) const { return i >= 0 && i < QueueCount() ? m_queue[i].Get() : nullptr; }

private:
    int32_t m_routesThisFrame = 0;
    qel::InstanceHandle m_queue[kQueue];
    uint32_t m_count = 0;
    int64_t m_computed = 0;   // every computation since start
};
RouteService& GetRouteService();

// The request's state changes through here: each change is traced (trace
// "route": the frame, the enemy, the state, start and goal, and the stored
// route's points with their kinds).
void ENEMY_SetRouteState(PathProbe& request, int32_t state);
