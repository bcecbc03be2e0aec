// An enemy's patrol path as the intro override handlers set it up. The path
// keeps its placed points, the selected path and the current point, and
// claims the point its owner heads for in one list shared by every
// patroller, so patrollers on one path never pick the same free point.
#pragma once
#include <cstdint>

#include "ai/enemy_process.h"
#include "core/math/matrix.h"
#include "core/math/quat.h"
#include "core/math/vector.h"
#include "instance/record/instance_handle.h"

struct Instance;

// A patroller's claim on a point: while the claimant lives, no patroller of a
// path with the same path and group keys takes a point with that key.
struct PatrolPointClaim {
    qel::InstanceHandle claimant;
    int32_t pathKey = -1;
    uint32_t pointKey = 0;
    uint16_t groupKey = 0;
};

// Removes every claim of `instance`, the others keeping their order (at its
// tear-down, and whenever it changes its point).
void ReleasePatrolPointClaims(const Instance* instance);
// The claimant of the first claim on the point; null when none, or when that
// claimant is gone.
Instance* FindPatrolPointClaimant(int32_t pathKey, uint16_t groupKey, uint32_t pointKey);
// Claims in the shared list, live or not.
int32_t PatrolPointClaimCount();

// How one waypoint is handed in and out.
struct PatrolWaypoint {
    qel::Vector3 position;
    qel::Vector3 direction;
    qel::Matrix4 frame;
    int32_t valueA = 0;   // the three values are kept as 16-bit
    int32_t valueB = 0;
    int32_t valueC = 0;
    uint32_t pointKey = 0;
    uint8_t flag = 0;
    uint8_t moveKind = 0;
};

// An enemy process of the "PatrolPath" list (phase 3, cost 0).
class EnemyPatrolPath : public EnemyProcess {
public:
    static constexpr int32_t kMaxPoints = 16;
    static constexpr int32_t kNone = -1;
    // Selection modes.
    static constexpr int32_t kModeCyclic = 0;
    static constexpr int32_t kModeOneWay = 1;
    static constexpr int32_t kModeBackAndForth = 2;
    static constexpr int32_t kModeRandomFree = 3;
    static constexpr int32_t kModeRandomUnvisited = 4;

    EnemyPatrolPath() = default;
    // A path for `owner`, registered in the "PatrolPath" process list until
    // it is destroyed (an ownerless path is not registered).
    explicit EnemyPatrolPath(Instance* owner);

    // While the behaviour tree has a current behaviour: patrolling is having
    // a current waypoint (and no patrol-suspending behaviour active); a
    // start fires the enemy script's function 8, a stop its function 9.
    void Update() override;
    // The behaviour type that suspends patrolling while active; -1: none.
    static constexpr int32_t kPatrolSuspendingBehavior = -1;
    static constexpr uint32_t kScriptPatrolStarted = 8;
    static constexpr uint32_t kScriptPatrolStopped = 9;
    // The patrol behaviours' events: a selection ended the patrol (with the
    // path's end code: its loaded path index as a byte, 255 for the default
    // path); a move to a waypoint ended (with the path's key, group key and
    // the waypoint's key). Only an enemy-type script hears them.
    static constexpr uint32_t kScriptPatrolEnded = 7;
    static constexpr uint32_t kScriptWaypointReached = 10;
    void RaisePatrolEnded() const;
    void RaiseWaypointReached(uint32_t waypointKey) const;
    uint8_t EndCode() const { return static_cast<uint8_t>(loadedPathIndex); }
    uint16_t GroupKey() const { return m_groupKey; }

    // Places `count` points (at most kMaxPoints are kept) in the unit's world:
    // each by the path matrix (rows 0-2 the axes, row 3 the translation), then
    // moved by the unit's world offset. The path belongs to `unitId`; any
    // selection is cleared (with the owner's claims). Point i's claim key is
    // i; `pathKey` names the path in claims (the same for every patroller
    // that shares it).
    void Build(const float matrix[16], const float (*points)[4], uint32_t count, const qel::Vector3& unitOffset,
               int32_t unitId, int32_t pathKey = kNone);
    // Selects a path; the current point goes back to none.
    void SelectPath(int32_t path);
    // Makes point `index` the current one, the owner's claims going to it; an
    // index outside the built points leaves no current point and no claim
    // (false).
    bool SelectPoint(int32_t index);
    // The owner's claims released, `index` current and, when it names a
    // point, claimed for the owner.
    void SetCurrentPoint(int32_t index);
    void SetKeys(int32_t pathKey, uint16_t groupKey) {
        m_pathKey = pathKey;
        m_groupKey = groupKey;
    }
    void SetPointKey(int32_t index, uint32_t key) {
        if (index >= 0 && index < kMaxPoints) m_pointKeys[index] = key;
    }
    int32_t PathKey() const { return m_pathKey; }
    // Waypoint i's record (position, direction, the three values, its point
    // key and flag bit); false for an index outside the waypoints.
    bool GetWaypoint(int32_t index, PatrolWaypoint& out) const;
    // Appends a waypoint while fewer than 16 exist (not visited yet); false
    // when full.
    bool AddWaypoint(const PatrolWaypoint& waypoint);
    // Modes 3 and 4 start on a random free point, the others on waypoint 0
    // (none without waypoints).
    void StartPatrol();

    // Chooses the next waypoint by `mode` (cyclic, one way, back and forth,
    // random free, random unvisited; other modes keep the current point).
    // True while patrolling goes on: a current point exists and a cyclic or
    // back-and-forth path did not just come round. Without waypoints the
    // current point becomes none; without an owner nothing is chosen (false).
    // The random free mode takes a point no live patroller claims (its own
    // current one included) and stops, with no point, when none is left.
    bool SelectNextPoint(int32_t mode);
    void SetMode(int32_t mode) { m_mode = mode; }
    // No waypoints, none current or pending, then no point selected.
    void ResetPoints();
    // After the world was re-centred: the waypoints move by `delta`.
    void Relocate(const qel::Vector3& delta);
    int32_t Mode() const { return m_mode; }
    Instance* Owner() const { return m_owner; }
    // Members of the "PatrolPath" list.
    static int32_t RegisteredCount();

    int32_t PointCount() const { return m_count; }
    const qel::Vector3& Point(int32_t i) const { return m_points[i]; }
    int32_t SelectedPath() const { return m_path; }
    int32_t CurrentPoint() const { return m_current; }
    int32_t UnitId() const { return m_unitId; }

    GameTime patrolStamp{};        // written by the patrol behaviour
    int8_t moveKind = -1;          // the path's movement kind
    int32_t pathParam = 0;         // the path record's third word
    int8_t loadedPathIndex = -1;   // the per-instance path loaded (1 to n), -1 the default
    uint8_t patrolling = 0;        // the state last reported to the script
    qel::Vector3 directions[kMaxPoints];
    qel::Matrix4 frames[kMaxPoints];
    uint32_t waypointFlags = 0;    // one bit per waypoint
    int16_t valuesA[kMaxPoints] = {};
    int16_t valuesB[kMaxPoints] = {};
    int16_t valuesC[kMaxPoints] = {};
    int8_t waypointMoveKinds[kMaxPoints] = {};   // a positive value overrides moveKind there

private:
    qel::Vector3 m_points[kMaxPoints];
    int32_t m_count = 0;
    int32_t m_path = kNone;
    int32_t m_current = kNone;
    int32_t m_unitId = 0;
    int32_t m_mode = kModeCyclic;
    int32_t m_previous = kNone;
    int16_t m_direction = 1;
    uint32_t m_visited = 0;
    Instance* m_owner = nullptr;
    int32_t m_pathKey = kNone;
    uint16_t m_groupKey = 0;
    uint32_t m_pointKeys[kMaxPoints] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};

    bool Claimed(int32_t index) const;
};

