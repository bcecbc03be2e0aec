// Anchors: places in the world relative to something that may move or go away
// (a marker, an instance, a bone). Holders ask for the position every time they
// need it; an anchor never caches a transform. This is the least form the engine
// core reads: the position operation and the owning holder.
#pragma once

#include "core/math/vector.h"

namespace qel {

class IAnchor {
public:
    virtual ~IAnchor() = default;
    virtual IAnchor* Clone() const = 0;
    // The anchor's current world position.
    virtual void GetPosition(Vector3& out) const = 0;
};

}  // namespace qel

// Owns at most one anchor. Copying clones the other's anchor; destruction and
// assignment delete the one held.
class AnchorRef {
public:
    AnchorRef() = default;
    explicit AnchorRef(qel::IAnchor* owned) : m_anchor(owned) {}
    AnchorRef(const AnchorRef& other);
    AnchorRef& operator=(const AnchorRef& other);
    ~AnchorRef();

    // The held anchor's position, or (0, 0, 0, 0) when empty; returns out.
    qel::Vector3& GetPosition(qel::Vector3& out) const;

    qel::IAnchor* m_anchor = nullptr;
};
