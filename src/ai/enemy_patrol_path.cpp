#include "ai/enemy_patrol_path.h"

#include <cstring>

#include "core/math/matrix.h"

void EnemyPatrolPath::Build(const float matrix[16], const float (*points)[4], uint32_t count,
                            const qel::Vector3& unitOffset, int32_t unitId) {
    qel::Matrix4 m;
    std::memcpy(m.m, matrix, sizeof m.m);
    m_count = 0;
    m_path = kNone;
    m_current = kNone;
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
