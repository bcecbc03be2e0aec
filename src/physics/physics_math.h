// Small vector helpers the physics code shares: value forms with the w lane
// cleared, so that results can go straight into dot products and records.
#pragma once

#include "core/math/quat.h"
#include "core/math/vector.h"

namespace physics_math {

// x, y, z with w = 0.
inline qel::Vector3 Flat(const qel::Vector3& v) { return qel::Vector3(v.x, v.y, v.z, 0.0f); }

inline qel::Vector3 Negated(const qel::Vector3& v) { return qel::Vector3(-v.x, -v.y, -v.z, 0.0f); }

inline qel::Vector3 Cross(const qel::Vector3& a, const qel::Vector3& b) {
    qel::Vector3 out;
    qel::Vector3Cross(out, a, b);
    return out;
}

// The unit vector along v (zero when v cannot be normalised), w = 0.
inline qel::Vector3 Normalized(const qel::Vector3& v) {
    qel::Vector3 n = Flat(v);
    qel::Vector3Normalize(n);
    return Flat(n);
}

// q applied to v, and its inverse (the conjugate applied), w = 0.
inline qel::Vector3 Rotate(const qel::Quat& q, const qel::Vector3& v) { return qel::QuatRotated(q, v); }
inline qel::Vector3 Unrotate(const qel::Quat& q, const qel::Vector3& v) {
    return qel::QuatRotated(qel::QuatConjugated(q), v);
}

}  // namespace physics_math
