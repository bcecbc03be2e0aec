// Impulses on the parts of a multibody object: its atoms, which the owner
// lists through its queries 321 (count) and 322 (array of part instances).
#pragma once
#include <cstdint>

#include "core/math/vector.h"

struct Instance;
namespace qel {
class IAnchor;
}

// One part of an owner: the owner instance and the part's index in its list.
struct InstancePartRef {
    Instance* owner = nullptr;
    int32_t index = 0;
};

// Strength x the normalised direction at the anchor's position, on the part's
// body or, when the part hangs on a holder that answers query 366 (non-zero)
// and query 204 (zero) and has a body, on the holder's body; the body is woken
// first. Nothing for an index outside the list, a missing body or a zero
// direction.
void ApplyImpulseToInstancePart(const InstancePartRef& part, float strength, const qel::IAnchor& anchor,
                                const qel::Vector3& direction);
