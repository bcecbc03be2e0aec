// Counted handles on areas of the path-finding kit: a handle keeps a count
// on its area (24 bits, kept by the kit) and answers invalid once the kit no
// longer holds the area's graph.
#pragma once
#include <cstdint>

#include "core/math/vector.h"
#include "platform/nav/nav_kit.h"

class AreaHandle {
public:
    AreaHandle() = default;   // the empty handle
    // A handle on the kit's area (empty when the kit does not hold it).
    explicit AreaHandle(NavAreaRef area);
    AreaHandle(const AreaHandle& other);
    AreaHandle& operator=(const AreaHandle& other);
    ~AreaHandle();

    // True while the kit holds the area.
    bool IsValid() const { return NAVKIT_AreaIdValid(m_id); }
    // The area's surface normal (w = 0); up for an invalid handle.
    void GetNormal(qel::Vector3& out) const;
    // The area as the kit's queries take it; unset for an invalid handle.
    NavAreaRef Area() const { return NAVKIT_AreaOfId(m_id); }
    NavAreaId Id() const { return m_id; }

private:
    NavAreaId m_id = 0;
};
