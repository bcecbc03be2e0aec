/*
 * Gives each copy of a holder its own clone, so copies never delete the same anchor.
 */
#include "instance/anchor.h"

AnchorRef::AnchorRef(const AnchorRef& other) : m_anchor(other.m_anchor ? other.m_anchor->Clone() : nullptr) {}

AnchorRef& AnchorRef::operator=(const AnchorRef& other) {
    if (this == &other) return *this;
    // Cloned before the delete, so a throwing Clone leaves the old anchor in place.
    qel::IAnchor* copy = other.m_anchor ? other.m_anchor->Clone() : nullptr;
    delete m_anchor;
    m_anchor = copy;
    return *this;
}

AnchorRef::~AnchorRef() { delete m_anchor; }

qel::Vector3& AnchorRef::GetPosition(qel::Vector3& out) const {
    if (m_anchor)
        m_anchor->GetPosition(out);
    else
        out = qel::Vector3(0.0f, 0.0f, 0.0f, 0.0f);
    return out;
}
