/*
 * Searches paths for enemies and spreads the searches over frames through one queue. Starting a
 * request puts its enemy at the queue's end; the service's Run takes enemies from the front, finds
 * each one's request again through its data block and computes the route. The computation settles
 * a start and a goal area, asks the navigation kit for the nodes between them and converts an
 * acceptable result into the enemy's path record. The record is written before the request's state
 * turns done, so whoever sees that state finds the route in place. Since the record copies areas
 * and links out of the kit, it has to be tested against the kit again before later use.
 */
#include "ai/enemy_routing.h"

#include <cmath>
#include <cstdio>

#include "ai/enemy_channel.h"
#include "ai/enemy_components.h"
#include "ai/enemy_data_block.h"
#include "ai/managed_links.h"
#include "core/debug/debug_channel.h"
#include "core/debug/trace.h"
#include "core/math/matrix.h"
#include "core/tracker/game_tracker.h"
#include "data/objects/object_tracker.h"
#include "instance/record/instance.h"
#include "platform/nav/nav_kit.h"

namespace {

// Every search gets the walk bit; the other three are added from the movement component's flags in
// ParamsOf.
constexpr uint32_t kMoverWalk = 0x1;
constexpr uint32_t kMoverClimb = 0x40;
constexpr uint32_t kMoverDrop = 0x20;
constexpr uint32_t kMoverJump = 0x2000;
// How far from the goal a reachable goal area may lie when the request names
// none.
constexpr float kGoalSearchRadius = 200.0f;
// The most nodes one search is read back with; a longer path is cut.
constexpr int32_t kSearchNodes = 128;
// Largest difference per axis, about 0.00006, at which two points still count as one; the limit
// itself is included.
constexpr float kSamePoint = 1.0f / 16384.0f;

float Dot3(const qel::Vector3& a, const qel::Vector3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

bool SamePoint(const qel::Vector3& a, const qel::Vector3& b) {
    return std::fabs(a.x - b.x) <= kSamePoint && std::fabs(a.y - b.y) <= kSamePoint &&
           std::fabs(a.z - b.z) <= kSamePoint;
}

// The search parameters of the enemy's movement component.
NavSearchParams ParamsOf(const Instance* enemy, int32_t requestFlags) {
    NavSearchParams params;
    params.moverMask = kMoverWalk;
    params.areaFilter = 0;
    const EnemyMovementComponent* movement = GetMovementComponent(enemy);
    // Without a movement component the enemy searches as a plain walker with an empty area filter.
    if (movement == nullptr) return params;
    if (movement->flags & kEnemyMoveClimbs) params.moverMask |= kMoverClimb;
    if (movement->flags & kEnemyMoveDrops) params.moverMask |= kMoverDrop;
    if (movement->flags & kEnemyMoveJumps) params.moverMask |= kMoverJump;
    // Both bits are required: request flags of 0x2 alone mask to 0x2, not 0x6, and leave the
    // filter at 0. With both set, entry i of the component's table becomes bit i, so nonzero
    // entries 0 and 3 give 0x9.
    if ((requestFlags & PathProbe::kFlagsAreaFilter) == PathProbe::kFlagsAreaFilter)
        for (int32_t i = 0; i < 16; ++i)
            if (movement->areaFilter[i] != 0) params.areaFilter = static_cast<uint16_t>(params.areaFilter | (1u << i));
    return params;
}

// The kind byte of a route entry from its path node.
uint8_t KindOf(const NavPathNode& node) {
    if (node.kind == kNavNodeLink) {
        float from[3], to[3];
        // Rising is judged by the world's z, not by the enemy's up axis. A level link, a falling
        // one and one whose points the kit cannot give all end as 2.
        if (NAVKIT_LinkPoints(node.link, from, to) && to[2] - from[2] > 0.0f) return 1;
        return 2;
    }
    if (node.kind == kNavNodeArea) {
        const uint32_t flags = node.areaFlags;
        // Bit 0 overrides the others, so flags of 0x9 give 0 although bit 3 is set too.
        if (flags == 0 || (flags & 1u) != 0) return 0;
        // The lowest set bit decides: flags 0x18 stop at bit 3 and give 8. Results run from 6 to
        // 35, clear of the link kinds, and bit 31 alone falls through to 0.
        for (int32_t bit = 1; bit <= 30; ++bit)
            if (flags & (1u << bit)) return static_cast<uint8_t>(5 + bit);
        return 0;
    }
    return 0;
}

// Whether the path ends near the goal: its last node's point (a waypoint's or
// an area node's) within the tolerance across, in the enemy's own frame.
bool EndsNear(const NavPathNode& last, const Instance* enemy, const qel::Vector3& goal, float tolerance) {
    // A path that ends on a link is refused however close it comes.
    if (last.kind != kNavNodeWaypoint && last.kind != kNavNodeArea) return false;
    const qel::Vector3 d(last.point[0] - goal.x, last.point[1] - goal.y, last.point[2] - goal.z, 0.0f);
    qel::Matrix4 turn;
    qel::Matrix4BuildRotationZYX(turn, enemy->rotation);
    // Rows are the axes: the difference's components along the enemy's x and y.
    const qel::Vector3 x(turn.m[0][0], turn.m[0][1], turn.m[0][2], 0.0f);
    const qel::Vector3 y(turn.m[1][0], turn.m[1][1], turn.m[1][2], 0.0f);
    const float across = Dot3(d, x), along = Dot3(d, y);
    // The part along the enemy's own z is left out, so a goal above or below the end still counts
    // as reached. The comparison is strict: an offset of 30 and 40 gives 2500 and fails a
    // tolerance of 50, and a tolerance of 0 accepts nothing.
    return across * across + along * along < tolerance * tolerance;
}

// The path's nodes into the record: at most its 32 entries, a point equal to
// the one before replacing it.
void StorePath(EnemyPathRecord& path, const NavPathNode* nodes, int32_t count, const Instance* enemy) {
    // Clears all entries first, so a shorter route leaves no points of the previous one behind its
    // end.
    path.Release();
    int32_t written = 0;
    for (int32_t i = 0; i < count; ++i) {
        const NavPathNode& node = nodes[i];
        const qel::Vector3 point(node.point[0], node.point[1], node.point[2], 0.0f);
        int32_t at = written;
        // Tested before the capacity check: with 32 entries written, a node at the same place as
        // entry 31 still replaces it instead of ending the route. The later node's kind, area and
        // link are the ones kept.
        if (written > 0 && SamePoint(path.points[written - 1].point, point)) {
            at = written - 1;
        } else if (written == EnemyPathRecord::kPoints) {
            QEL_DPRINTF(ENEMY_Channel(), "%s: a route of more than %d points ends at its %dth\n",
                        enemy->object != nullptr && enemy->object->name != nullptr ? enemy->object->name : "?",
                        EnemyPathRecord::kPoints, EnemyPathRecord::kPoints);
            break;
        } else {
            ++written;
        }
        path.points[at].point = point;
        path.points[at].kind = KindOf(node);
        path.areas[at] = AreaHandle(node.area);
        // Zero on anything but a link node tells NavHandleIsValid to check the entry's area
        // instead.
        path.links[at] = node.kind == kNavNodeLink ? node.link : 0;
    }
    path.count = written;
    path.cursor = 0;
}

// Writes into the caller's buffer and returns it, so the call can stand directly in an argument
// list. The number has at least two digits; a null enemy gives "?00".
const char* NameOf(const Instance* enemy, char* out, size_t size) {
    const char* name = enemy != nullptr && enemy->object != nullptr && enemy->object->name != nullptr ? enemy->object->name
                                                                                                       : "?";
    std::snprintf(out, size, "%s%02u", name, enemy != nullptr ? enemy->nameNumber : 0u);
    return out;
}

}  // namespace

// ---- the request ----

void PathProbe::Fill(const AreaHandle& startArea, const AreaHandle& goalArea, const qel::Vector3& startPosition,
                             const qel::Vector3& goalPosition, int32_t requestFlags, float requestTolerance,
                             uint32_t lifetime) {
    // The pair is reached through a pointer into the enemy's navigation layer record; a request
    // without one keeps only positions, and ComputeRoute then looks both areas up.
    if (areas != nullptr) {
        areas[0] = startArea;
        areas[1] = goalArea;
    }
    // Has to come before the new goal is written, or both would hold the same point.
    previousGoal = goal;
    start = startPosition;
    goal = goalPosition;
    flags = requestFlags;
    tolerance = requestTolerance;
    // Set after the positions, so that the trace line shows the new start and goal.
    ENEMY_SetRouteState(*this, kIdle);
    deadline = g_enemyTime.Plus(lifetime);
}

void PathProbe::Start(const AreaHandle& startArea, const AreaHandle& goalArea,
                              const qel::Vector3& startPosition, const qel::Vector3& goalPosition,
                              int32_t requestFlags, float requestTolerance) {
    // A queued request keeps the goal and deadline it was queued with, and its enemy does not
    // enter the queue twice.
    if (state == kPending) return;
    Fill(startArea, goalArea, startPosition, goalPosition, requestFlags, requestTolerance, kProbeLifetime);
    GetRouteService().Enqueue(*this);
}

void ENEMY_SetRouteState(PathProbe& request, int32_t state) {
    const bool changed = request.state != state;
    request.state = state;
    // The state is already stored here; only the trace depends on a real change and on the channel
    // being on.
    if (!changed || !qel::TraceEnabled("route")) return;
    const Instance* enemy = request.owner.Get();
    const EnemyDataBlock* block = ENEMY_GetData(enemy);
    char name[160];
    char points[EnemyPathRecord::kPoints * 64 + 1] = "";
    size_t at = 0;
    // In other states the record may still hold an earlier route, so its points are printed for a
    // finished request only.
    const EnemyPathRecord* path = block != nullptr && state == PathProbe::kDone ? &block->routing.path : nullptr;
    const int32_t count = path != nullptr ? path->count : 0;
    for (int32_t i = 0; i < count && at < sizeof points; ++i) {
        const EnemyRoutePoint& p = path->points[i];
        const int n = std::snprintf(points + at, sizeof points - at, " %.9g %.9g %.9g %u", p.point.x, p.point.y,
                                    p.point.z, static_cast<unsigned>(p.kind));
        if (n < 0) break;
        // snprintf returns the length it wanted, so this can pass the buffer's size; the loop
        // condition then stops before the remaining size is computed, and the text stays cut but
        // terminated.
        at += static_cast<size_t>(n);
    }
    qel::TracePrint("route", "frame %d %s state %d start %.9g %.9g %.9g goal %.9g %.9g %.9g points %d%s",
                    gGT.gameplayFrameCounter, NameOf(enemy, name, sizeof name), state, request.start.x, request.start.y,
                    request.start.z, request.goal.x, request.goal.y, request.goal.z, count, points);
}

// ---- the path record and the routing process ----

void EnemyPathRecord::Release() {
    // The layer and surface alignment are not reset here; ComputeRoute overwrites both after
    // storing a path.
    for (int32_t i = 0; i < kPoints; ++i) {
        points[i] = EnemyRoutePoint{};
        areas[i] = AreaHandle();
        links[i] = 0;
    }
    count = 0;
    cursor = 0;
    refine = 0;
}

bool NavHandleIsValid(const EnemyPathRecord& path) {
    const int32_t n = path.count < EnemyPathRecord::kPoints ? path.count : EnemyPathRecord::kPoints;
    for (int32_t i = 0; i < n; ++i) {
        // A link entry is judged by its link alone and any other by its area. One lost piece
        // spoils the whole route, while a record without points counts as good.
        if (path.links[i] != 0 ? !NAVKIT_LinkExists(path.links[i]) : !path.areas[i].IsValid()) return false;
    }
    return true;
}

EnemyRouting::EnemyRouting(Instance* owner) : EnemyProcess(owner) {
    cost = 1.0f;
    RegisterEnemyProcess(owner, this, "Route", 3);
}

EnemyRouting::~EnemyRouting() {
    path.Release();
    area = AreaHandle();
    if (list != nullptr) list->Remove(this);
}

// ---- the service ----

RouteService& GetRouteService() {
    static RouteService s_service;
    return s_service;
}

// Only the queue and the frame's count are reset: the total of computed routes runs on, and the
// requests keep their states.
void RouteService::Clear() {
    for (qel::InstanceHandle& h : m_queue) h = qel::InstanceHandle{};
    m_count = 0;
    m_routesThisFrame = 0;
}

void RouteService::Enqueue(PathProbe& request) {
    if (m_count >= static_cast<uint32_t>(kQueue)) {
        ENEMY_SetRouteState(request, PathProbe::kIdle);
        return;
    }
    Instance* owner = request.owner.Get();
    if (owner == nullptr) return;
    ENEMY_SetRouteState(request, PathProbe::kPending);
    // The enemy is queued, not the request's address, so an entry whose enemy has gone can be
    // recognised and passed over. Whatever the request holds when its turn comes is what gets
    // computed.
    m_queue[m_count++].Set(owner);
}

void RouteService::Remove(const Instance* enemy) {
    if (enemy == nullptr) return;
    uint32_t kept = 0;
    for (uint32_t i = 0; i < m_count; ++i) {
        // Closes the gaps in place and keeps the order; the write position never passes the read
        // position, so no unread entry is lost.
        if (m_queue[i].instance == enemy) continue;
        m_queue[kept++] = m_queue[i];
    }
    for (uint32_t i = kept; i < m_count; ++i) m_queue[i] = qel::InstanceHandle{};
    m_count = kept;
}

void RouteService::Run() {
    // 1
    m_routesThisFrame = 0;
    NAV_CheckManagedLinks();
    // 2
    const uint32_t n = m_count;
    // The count is fixed before the loop, so a request queued again below waits at least until the
    // next run instead of using up this frame's searches.
    uint32_t i = 0;
    for (; i < n && m_routesThisFrame < kRoutesPerFrame; ++i) {
        Instance* owner = m_queue[i].Get();
        EnemyDataBlock* block = ENEMY_GetData(owner);
        if (owner == nullptr || block == nullptr) continue;
        PathProbe& request = block->routeRequest;
        // Skipped entries still advance the index and so leave the queue, but they do not count
        // toward the three searches.
        if (request.state != PathProbe::kPending) continue;
        // A deadline equal to the current time still allows another try.
        if (ComputeRoute(request) != PathProbe::kFailed || request.deadline < g_enemyTime) continue;
        // Failed before its deadline: again, behind the entries queued now.
        if (m_count < static_cast<uint32_t>(kQueue)) {
            // Visited entries still fill the front at this point, so with 32 in the queue there is
            // no room and the request stays failed.
            ENEMY_SetRouteState(request, PathProbe::kPending);
            m_queue[m_count++].Set(owner);
        }
    }
    // 3
    uint32_t kept = 0;
    // Moves the unvisited entries and the retries to the front. With five pending entries of which
    // the second fails in time, entries 0 to 2 are computed, the retry lands at index 5, and 3, 4
    // and 5 become 0, 1 and 2.
    for (uint32_t k = i; k < m_count; ++k) m_queue[kept++] = m_queue[k];
    for (uint32_t k = kept; k < m_count; ++k) m_queue[k] = qel::InstanceHandle{};
    m_count = kept;
}

int32_t RouteService::ComputeRoute(PathProbe& request) {
    // 1
    ++m_routesThisFrame;
    ++m_computed;
    // Each early way out leaves this value, and the enemy's stored path is then untouched.
    int32_t result = PathProbe::kFailed;
    Instance* enemy = request.owner.Get();
    EnemyDataBlock* block = ENEMY_GetData(enemy);
    if (enemy != nullptr && block != nullptr) {
        // 2
        const NavSearchParams params = ParamsOf(enemy, request.flags);
        const int32_t layer = block->navLayer.layer;
        // 3
        AreaHandle startArea = request.areas != nullptr ? request.areas[0] : AreaHandle();
        // An area given by the caller is used while it is valid; an empty or outdated one is
        // replaced by the closest area on the enemy's layer. The search still begins at the
        // requested position, not at the closest point found.
        if (!startArea.IsValid()) {
            const float at[3] = {request.start.x, request.start.y, request.start.z};
            NavAreaRef found;
            float closest[3];
            if (NAVKIT_ClosestArea(layer, at, params, found, closest)) startArea = AreaHandle(found);
        }
        // 4
        AreaHandle goalArea = request.areas != nullptr ? request.areas[1] : AreaHandle();
        if (startArea.IsValid() && !goalArea.IsValid()) {
            const float at[3] = {request.goal.x, request.goal.y, request.goal.z};
            NavAreaRef found;
            // Searches outward from the start area, so the goal area found is one this enemy can
            // get to with its own movement abilities. That is why the start must be settled first.
            if (NAVKIT_ReachableAreas(startArea.Area(), at, kGoalSearchRadius, params, &found, 1) > 0)
                goalArea = AreaHandle(found);
        }
        if (startArea.IsValid() && goalArea.IsValid()) {
            // 5
            const float from[3] = {request.start.x, request.start.y, request.start.z};
            const float to[3] = {request.goal.x, request.goal.y, request.goal.z};
            // Shared by all calls, so this function must not be entered again while the nodes are
            // in use.
            static NavPathNode nodes[kSearchNodes];
            const int32_t found =
                NAVKIT_FindPath(startArea.Area(), from, goalArea.Area(), to, params, nodes, kSearchNodes);
            const int32_t count = found < kSearchNodes ? found : kSearchNodes;
            // 6, 7
            if (count > 0 && EndsNear(nodes[count - 1], enemy, request.goal, request.tolerance)) {
                if (found > kSearchNodes)
                    QEL_DPRINTF(ENEMY_Channel(), "a route of %d nodes read back as %d\n", found, kSearchNodes);
                EnemyPathRecord& path = block->routing.path;
                const EnemyMovementComponent* movement = GetMovementComponent(enemy);
                // Must precede the three assignments below, because storing releases the record
                // and that sets refine to 0.
                StorePath(path, nodes, count, enemy);
                path.layer = layer;
                path.surfaceAligned = movement != nullptr ? movement->surfaceAligned : 0;
                // Only an enemy that walks along its own up axis crosses
                // surfaces of another orientation: its routes are refined.
                path.refine = path.surfaceAligned;
                result = PathProbe::kDone;
            }
        }
        // 8: the handles go back as they leave.
    }
    ENEMY_SetRouteState(request, result);
    return result;
}
