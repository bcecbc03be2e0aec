/*
 * Leads an enemy along the points of a patrol path and lets patrollers on the same path see which
 * points are taken. Build or AddWaypoint fills the points, StartPatrol picks the first one and
 * SelectNextPoint moves on by mode. SetCurrentPoint changes the current point and the owner's
 * entry in the shared claim list together. Update compares the state with the last one and tells
 * the enemy's script when patrolling starts or stops.
 */
#include "ai/enemy_patrol_path.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "ai/enemy_data_block.h"
#include "ai/enemy_script_types.h"
#include "core/math/matrix.h"
#include "core/math/random.h"
#include "instance/record/instance.h"
#include "script/script_object.h"
#include "script/script_type.h"

namespace {
// A claim is identified by path, group and point key together. It holds its patroller by handle,
// so one that is gone reads as null.
std::vector<PatrolPointClaim> s_claims;              // every patroller's claimed points
}  // namespace

void ReleasePatrolPointClaims(const Instance* instance) {
    if (instance == nullptr) return;
    // Claims of patrollers that are gone go too: they hold nothing any more.
    s_claims.erase(std::remove_if(s_claims.begin(), s_claims.end(),
                                  [instance](const PatrolPointClaim& c) {
                                      const Instance* claimant = c.claimant.Get();
                                      return claimant == nullptr || claimant == instance;
                                  }),
                   s_claims.end());
}

// The first claim with all three keys decides. Null means either no claim or a claimant that is
// gone, and both count as free.
Instance* FindPatrolPointClaimant(int32_t pathKey, uint16_t groupKey, uint32_t pointKey) {
    for (const PatrolPointClaim& c : s_claims)
        if (c.pathKey == pathKey && c.groupKey == groupKey && c.pointKey == pointKey) return c.claimant.Get();
    return nullptr;
}

namespace {

}  // namespace

int32_t PatrolPointClaimCount() { return static_cast<int32_t>(s_claims.size()); }

EnemyPatrolPath::EnemyPatrolPath(Instance* owner) : EnemyProcess(owner), m_owner(owner) {
    cost = 0.0f;
    // RegisteredCount looks the list up by the same name and number, so the two must change
    // together.
    if (owner != nullptr) RegisterEnemyProcess(owner, this, "PatrolPath", 3);
}

int32_t EnemyPatrolPath::RegisteredCount() {
    const EnemyProcessList* list = FindEnemyProcessList("PatrolPath", 3);
    return list != nullptr ? list->Count() : 0;
}

// Counts the owner's own claim as well. The index is not checked here; callers pass one below
// m_count.
bool EnemyPatrolPath::Claimed(int32_t index) const {
    return FindPatrolPointClaimant(m_pathKey, m_groupKey, m_pointKeys[index]) != nullptr;
}

void EnemyPatrolPath::SetCurrentPoint(int32_t index) {
    // The owner holds at most the point it heads for: whatever it claimed
    // before goes, also on its first move from the point it started at.
    if (m_owner != nullptr) ReleasePatrolPointClaims(m_owner);
    // An index outside the list, on either side, becomes kNone. The old claim is gone by then, so
    // a rejected index also stops the patrol.
    m_current = index >= 0 && index < m_count ? index : kNone;
    if (m_current == kNone || m_owner == nullptr) return;
    PatrolPointClaim claim;
    claim.claimant.Set(m_owner);
    claim.pathKey = m_pathKey;
    claim.pointKey = m_pointKeys[m_current];
    claim.groupKey = m_groupKey;
    s_claims.push_back(claim);
}

// Returns false when no point was chosen or when a round was completed. In the second case the
// current point is valid, so callers must not read false as the end of the path. An empty list
// returns true.
bool EnemyPatrolPath::SelectNextPoint(int32_t mode) {
    if (m_owner == nullptr) return false;
    const int32_t b = m_current;
    const int32_t n = m_count;
    if (n == 0) {
        SetCurrentPoint(kNone);
        return true;
    }
    bool wrapped = false;
    switch (mode) {
    case kModeCyclic:
        // A round ends on leaving point 0 after having come from another call. With three points
        // the walk 0, 1, 2, 0 returns true, and the next step to 1 returns false.
        wrapped = b == 0 && m_previous >= 0;
        SetCurrentPoint((b + 1) % n);
        break;
    case kModeOneWay: SetCurrentPoint(b + 1 < n ? b + 1 : kNone); break;
    case kModeBackAndForth:
        wrapped = b == 0 && m_previous >= 0;
        // With three points this gives 0, 1, 2, 1, 0, 1. The ends set the direction and the points
        // between follow it; a single point stays at 0.
        if (b >= n - 1) {
            m_direction = -1;
            SetCurrentPoint(std::max(n - 2, 0));
        } else {
            if (b <= 0) m_direction = 1;
            SetCurrentPoint(std::clamp(b + m_direction, 0, n - 1));
        }
        break;
    case kModeRandomFree: {
        // Some point other than the current one must be free, or the
        // owner's own.
        bool open = false;
        for (int32_t j = 0; j < n && !open; ++j) {
            if (j == b) continue;
            const Instance* claimant = FindPatrolPointClaimant(m_pathKey, m_groupKey, m_pointKeys[j]);
            open = claimant == nullptr || claimant == m_owner;
        }
        int32_t found = kNone;
        if (n >= 2 && open) {
            // The cast to unsigned keeps the remainder from being negative. The scan runs once
            // round from a random start: with four points and start 2 it tries 2, 3, 0, 1.
            const int32_t start = static_cast<int32_t>(static_cast<uint32_t>(qel::Rand()) % static_cast<uint32_t>(n));
            for (int32_t k = 0; k < n && found == kNone; ++k) {
                const int32_t j = (start + k) % n;
                // The claim on the point being left is still held during the scan, which makes the
                // scan pass over it. It is released only by SetCurrentPoint below.
                if (!Claimed(j)) found = j;
            }
        }
        SetCurrentPoint(found);
        m_previous = b;
        return found != kNone;
    }
    case kModeRandomUnvisited: {
        // Marking the current point first keeps it out of the draw. Shifting 1u is defined up to
        // bit 31 only, which limits how far kMaxPoints can grow.
        if (b >= 0 && b < n) m_visited |= 1u << b;
        SetCurrentPoint(kNone);
        int32_t left = 0;
        for (int32_t i = 0; i < n; ++i)
            if (!(m_visited & (1u << i))) ++left;
        if (left > 0) {
            int32_t r = static_cast<int32_t>(static_cast<uint32_t>(qel::Rand()) % static_cast<uint32_t>(left));
            for (int32_t i = 0; i < n; ++i)
                if (!(m_visited & (1u << i)) && r-- == 0) {
                    SetCurrentPoint(i);
                    break;
                }
        }
        break;
    }
    default: break;
    }
    m_previous = b;
    return !wrapped && m_current != kNone;
}

void EnemyPatrolPath::Build(const float matrix[16], const float (*points)[4], uint32_t count,
                            const qel::Vector3& unitOffset, int32_t unitId, int32_t pathKey) {
    qel::Matrix4 m;
    std::memcpy(m.m, matrix, sizeof m.m);
    // Releases the owner's claim before the keys and points it referred to are replaced.
    SetCurrentPoint(kNone);
    m_count = 0;
    m_path = kNone;
    m_pathKey = pathKey;
    // Default keys equal the index, so patrollers built with the same path and group key claim the
    // same points; AddWaypoint replaces them with given keys.
    for (int32_t i = 0; i < kMaxPoints; ++i) m_pointKeys[i] = static_cast<uint32_t>(i);
    m_previous = kNone;
    m_visited = 0;
    m_unitId = unitId;
    waypointFlags = 0;
    loadedPathIndex = -1;
    pathParam = 0;
    for (int32_t i = 0; i < kMaxPoints; ++i) {
        directions[i] = qel::Vector3();
        frames[i] = qel::kMatrix4Identity;
        valuesA[i] = valuesB[i] = valuesC[i] = 0;
        waypointMoveKinds[i] = 0;
    }
    // Points beyond kMaxPoints are dropped. The unit offset is added after the transform, so the
    // matrix does not rotate or scale it.
    for (uint32_t i = 0; i < count && m_count < kMaxPoints; ++i) {
        qel::Vector3 placed;
        qel::Matrix4TransformPoint(placed, m, qel::Vector3(points[i][0], points[i][1], points[i][2]));
        m_points[m_count++] =
            qel::Vector3(placed.x + unitOffset.x, placed.y + unitOffset.y, placed.z + unitOffset.z);
    }
}

void EnemyPatrolPath::SelectPath(int32_t path) {
    m_path = path;
    SetCurrentPoint(kNone);
}

// False means the index was out of range, and the enemy then has no current point.
bool EnemyPatrolPath::SelectPoint(int32_t index) {
    SetCurrentPoint(index);
    return m_current != kNone;
}

void EnemyPatrolPath::ResetPoints() {
    m_count = 0;
    m_current = kNone;
    m_previous = kNone;
    // The fields are already cleared; this call is needed to release the claim. Visited and flag
    // bits stay, and AddWaypoint sets them anew for each slot it refills.
    SelectPoint(kNone);
}

// Moves the points and the translation row of their frames. Directions do not depend on position,
// and claims go by key, so both stay valid.
void EnemyPatrolPath::Relocate(const qel::Vector3& delta) {
    for (int32_t i = 0; i < m_count && i < kMaxPoints; ++i) {
        m_points[i] = m_points[i] + delta;
        frames[i].m[3][0] += delta.x;
        frames[i].m[3][1] += delta.y;
        frames[i].m[3][2] += delta.z;
    }
}

void EnemyPatrolPath::Update() {
    Instance* enemy = m_owner;
    EnemyDataBlock* block = ENEMY_GetData(enemy);
    if (block == nullptr || block->behaviorContext.currentBehavior == nullptr) return;
    // A negative kPatrolSuspendingBehavior switches the suspension test off.
    const bool now = m_current >= 0 && m_current < m_count &&
                     !(kPatrolSuspendingBehavior >= 0 &&
                       block->behaviorContext.IsBehaviorActive(kPatrolSuspendingBehavior));
    // The script is called on a change only, not on each update.
    if (now != (patrolling != 0) && ENEMY_ScriptIsEnemyType(enemy)) {
        qel::ScriptObjectHandle handle(enemy->scriptObject);
        handle.Call(now ? kScriptPatrolStarted : kScriptPatrolStopped);
    }
    // Stored also when the enemy has no script of the right type, so the state stays current
    // without a call.
    patrolling = now ? 1 : 0;
}

void EnemyPatrolPath::RaisePatrolEnded() const {
    if (!ENEMY_ScriptIsEnemyType(m_owner)) return;
    qel::ScriptObjectHandle(m_owner->scriptObject).Call(kScriptPatrolEnded, EndCode());
}

void EnemyPatrolPath::RaiseWaypointReached(uint32_t waypointKey) const {
    if (!ENEMY_ScriptIsEnemyType(m_owner)) return;
    // The path and group keys are the ones used for claims, so the script can tell equal waypoint
    // keys of different paths apart.
    qel::ScriptObjectHandle(m_owner->scriptObject)
        .Call(kScriptWaypointReached, static_cast<uint32_t>(m_pathKey), m_groupKey, waypointKey);
}

bool EnemyPatrolPath::GetWaypoint(int32_t index, PatrolWaypoint& out) const {
    // On false `out` is left untouched.
    if (index < 0 || index >= m_count) return false;
    out.position = m_points[index];
    out.direction = directions[index];
    out.frame = frames[index];
    out.valueA = valuesA[index];
    out.valueB = valuesB[index];
    out.valueC = valuesC[index];
    out.pointKey = m_pointKeys[index];
    out.flag = (waypointFlags >> index) & 1u;
    out.moveKind = static_cast<uint8_t>(waypointMoveKinds[index]);
    return true;
}

bool EnemyPatrolPath::AddWaypoint(const PatrolWaypoint& waypoint) {
    if (m_count >= kMaxPoints) return false;
    const int32_t i = m_count++;
    m_points[i] = waypoint.position;
    directions[i] = waypoint.direction;
    frames[i] = waypoint.frame;
    // The three values are kept in 16 bits, so larger ones do not come back unchanged from
    // GetWaypoint.
    valuesA[i] = static_cast<int16_t>(waypoint.valueA);
    valuesB[i] = static_cast<int16_t>(waypoint.valueB);
    valuesC[i] = static_cast<int16_t>(waypoint.valueC);
    m_pointKeys[i] = waypoint.pointKey;
    if (waypoint.flag != 0) waypointFlags |= 1u << i;
    else waypointFlags &= ~(1u << i);
    waypointMoveKinds[i] = static_cast<int8_t>(waypoint.moveKind);
    m_visited &= ~(1u << i);
    return true;
}

void EnemyPatrolPath::StartPatrol() {
    // Both random modes draw their first point among the unclaimed ones, and there may be none.
    // The other modes start at point 0, claimed or not.
    if (m_mode == kModeRandomFree || m_mode == kModeRandomUnvisited) {
        SelectNextPoint(kModeRandomFree);
        return;
    }
    SetCurrentPoint(m_count > 0 ? 0 : kNone);
}
