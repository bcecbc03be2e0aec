#include "ai/enemy_patrol_path.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "core/math/matrix.h"
#include "core/math/random.h"

namespace {
std::vector<const EnemyPatrolPath*> s_patrolPaths;   // the "PatrolPath" process list
}  // namespace

EnemyPatrolPath::EnemyPatrolPath(Instance* owner) : m_owner(owner), m_registered(true) { s_patrolPaths.push_back(this); }

EnemyPatrolPath::~EnemyPatrolPath() {
    if (m_registered) s_patrolPaths.erase(std::remove(s_patrolPaths.begin(), s_patrolPaths.end(), this), s_patrolPaths.end());
}

// A copy is a path of its own: registered only when the original was.
EnemyPatrolPath::EnemyPatrolPath(const EnemyPatrolPath& other) { *this = other; }

EnemyPatrolPath& EnemyPatrolPath::operator=(const EnemyPatrolPath& other) {
    if (this == &other) return *this;
    const bool registered = m_registered;
    std::copy(other.m_points, other.m_points + kMaxPoints, m_points);
    m_count = other.m_count;
    m_path = other.m_path;
    m_current = other.m_current;
    m_unitId = other.m_unitId;
    m_mode = other.m_mode;
    m_previous = other.m_previous;
    m_direction = other.m_direction;
    m_visited = other.m_visited;
    m_owner = other.m_owner;
    m_registered = registered;
    if (other.m_registered && !m_registered) {
        s_patrolPaths.push_back(this);
        m_registered = true;
    }
    return *this;
}

int32_t EnemyPatrolPath::RegisteredCount() { return static_cast<int32_t>(s_patrolPaths.size()); }

bool EnemyPatrolPath::SelectNextPoint(int32_t mode) {
    const int32_t b = m_current;
    const int32_t n = m_count;
    if (n == 0) {
        m_current = kNone;
        return true;
    }
    bool wrapped = false;
    switch (mode) {
    case kModeCyclic:
        wrapped = b == 0 && m_previous >= 0;
        m_current = (b + 1) % n;
        break;
    case kModeOneWay: m_current = b + 1 < n ? b + 1 : kNone; break;
    case kModeBackAndForth:
        wrapped = b == 0 && m_previous >= 0;
        if (b >= n - 1) {
            m_direction = -1;
            m_current = std::max(n - 2, 0);
        } else {
            if (b <= 0) m_direction = 1;
            m_current = std::clamp(b + m_direction, 0, n - 1);
        }
        break;
    case kModeRandomFree: {
        if (n < 2) {
            m_current = kNone;
            m_previous = b;
            return false;
        }
        const int32_t start = static_cast<int32_t>(static_cast<uint32_t>(qel::Rand()) % static_cast<uint32_t>(n));
        for (int32_t k = 0; k < n; ++k) {
            const int32_t j = (start + k) % n;
            if (j != b) {
                m_current = j;
                break;
            }
        }
        m_previous = b;
        return true;
    }
    case kModeRandomUnvisited: {
        if (b >= 0 && b < n) m_visited |= 1u << b;
        m_current = kNone;
        int32_t left = 0;
        for (int32_t i = 0; i < n; ++i)
            if (!(m_visited & (1u << i))) ++left;
        if (left > 0) {
            int32_t r = static_cast<int32_t>(static_cast<uint32_t>(qel::Rand()) % static_cast<uint32_t>(left));
            for (int32_t i = 0; i < n; ++i)
                if (!(m_visited & (1u << i)) && r-- == 0) {
                    m_current = i;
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
                            const qel::Vector3& unitOffset, int32_t unitId) {
    qel::Matrix4 m;
    std::memcpy(m.m, matrix, sizeof m.m);
    m_count = 0;
    m_path = kNone;
    m_current = kNone;
    m_previous = kNone;
    m_visited = 0;
    m_unitId = unitId;
    for (uint32_t i = 0; i < count && m_count < kMaxPoints; ++i) {
        qel::Vector3 placed;
        qel::Matrix4TransformPoint(placed, m, qel::Vector3(points[i][0], points[i][1], points[i][2]));
        m_points[m_count++] =
            qel::Vector3(placed.x + unitOffset.x, placed.y + unitOffset.y, placed.z + unitOffset.z);
    }
}

void EnemyPatrolPath::SelectPath(int32_t path) {
    m_path = path;
    m_current = kNone;
}

bool EnemyPatrolPath::SelectPoint(int32_t index) {
    if (index < 0 || index >= m_count) {
        m_current = kNone;
        return false;
    }
    m_current = index;
    return true;
}

bool EnemyPatrolPath::GetCurrentWaypoint(qel::Vector3& out) const {
    if (m_current == kNone) return false;
    out = m_points[m_current];
    return true;
}
