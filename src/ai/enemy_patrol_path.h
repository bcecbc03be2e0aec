// An enemy's patrol path and its mover as the intro override handlers set them
// up. Least form: the path keeps its placed points, the selected path and the
// current point; the mover keeps where it was placed. The enemy code grows both
// (walking the path, steering the mover).
#pragma once
#include <cstdint>

#include "core/math/vector.h"

struct Instance;

class EnemyPatrolPath {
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
    // it is destroyed.
    explicit EnemyPatrolPath(Instance* owner);
    ~EnemyPatrolPath();
    EnemyPatrolPath(const EnemyPatrolPath& other);
    EnemyPatrolPath& operator=(const EnemyPatrolPath& other);

    // Places `count` points (at most kMaxPoints are kept) in the unit's world:
    // each by the path matrix (rows 0-2 the axes, row 3 the translation), then
    // moved by the unit's world offset. The path belongs to `unitId`; any
    // selection is cleared.
    void Build(const float matrix[16], const float (*points)[4], uint32_t count, const qel::Vector3& unitOffset,
               int32_t unitId);
    // Selects a path; the current point goes back to none.
    void SelectPath(int32_t path);
    // Makes point `index` the current one; an index outside the built points
    // leaves no current point (false).
    bool SelectPoint(int32_t index);
    // The current waypoint, when a point is selected.
    bool GetCurrentWaypoint(qel::Vector3& out) const;

    // Chooses the next waypoint by `mode` (cyclic, one way, back and forth,
    // random free, random unvisited; other modes keep the current point).
    // True while patrolling goes on: a current point exists and a cyclic or
    // back-and-forth path did not just come round. Without waypoints the
    // current point becomes none. Least form: no point is claimed by others,
    // so the random free mode takes any point other than the current one.
    bool SelectNextPoint(int32_t mode);
    void SetMode(int32_t mode) { m_mode = mode; }
    int32_t Mode() const { return m_mode; }
    Instance* Owner() const { return m_owner; }
    // Paths registered in the "PatrolPath" list.
    static int32_t RegisteredCount();

    int32_t PointCount() const { return m_count; }
    const qel::Vector3& Point(int32_t i) const { return m_points[i]; }
    int32_t SelectedPath() const { return m_path; }
    int32_t CurrentPoint() const { return m_current; }
    int32_t UnitId() const { return m_unitId; }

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
    bool m_registered = false;
};

// What moves an enemy along the ground; placed at a waypoint when a path is
// set up.
struct EnemyMover {
    qel::Vector3 position;
    bool placed = false;

    void PlaceAt(const qel::Vector3& at) {
        position = at;
        placed = true;
    }
};
