// Counted handles on areas of the navigation data. Least form: an area knows its
// surface normal; the navigation adapter fills in the rest.
#pragma once
#include <cstdint>

#include "core/math/vector.h"

struct NavArea {
    qel::Vector3 normal{0.0f, 0.0f, 1.0f, 0.0f};   // surface normal, unit length
};

// The counted object a handle refers to; the count keeps 24 bits.
struct NavAreaObject {
    NavArea* area = nullptr;
    uint32_t refCount = 0;
};

class AreaHandle {
public:
    AreaHandle() = default;   // the empty handle
    explicit AreaHandle(NavAreaObject* object);
    AreaHandle(const AreaHandle& other);
    AreaHandle& operator=(const AreaHandle& other);
    ~AreaHandle();

    // True when the handle refers to an object whose area is set.
    bool IsValid() const { return m_object != nullptr && m_object->area != nullptr; }
    // The area's surface normal (w = 0); up for an invalid handle.
    void GetNormal(qel::Vector3& out) const;
    NavAreaObject* Object() const { return m_object; }

private:
    void Release();

    NavAreaObject* m_object = nullptr;
};
