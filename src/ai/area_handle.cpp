/*
 * Each live handle owns one count on the area behind its id: constructors and assignment take one,
 * and replacing the id or destroying the handle gives one back.
 */
#include "ai/area_handle.h"

AreaHandle::AreaHandle(NavAreaRef area) : m_id(NAVKIT_AcquireArea(area)) {}

AreaHandle::AreaHandle(const AreaHandle& other) : m_id(other.m_id) { NAVKIT_RetainArea(m_id); }

AreaHandle& AreaHandle::operator=(const AreaHandle& other) {
    if (this == &other) return *this;
    // Retaining before releasing keeps the count from reaching zero in between when both handles
    // name the same area.
    NAVKIT_RetainArea(other.m_id);
    NAVKIT_ReleaseArea(m_id);
    m_id = other.m_id;
    return *this;
}

AreaHandle::~AreaHandle() { NAVKIT_ReleaseArea(m_id); }

void AreaHandle::GetNormal(qel::Vector3& out) const {
    float n[3] = {0.0f, 0.0f, 1.0f};
    if (!NAVKIT_AreaNormal(Area(), n)) n[0] = n[1] = 0.0f, n[2] = 1.0f;
    out = qel::Vector3(n[0], n[1], n[2], 0.0f);
}
