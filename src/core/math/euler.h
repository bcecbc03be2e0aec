// Euler angles {x, y, z, w}: producers that know the decomposition write its
// code into w. Rotation orders 0-5 name the axis sequence a rotation is built in:
// 0 X,Y,Z (also every value outside 1-5); 1 X,Z,Y; 2 Y,X,Z; 3 Y,Z,X; 4 Z,X,Y;
// 5 Z,Y,X. A sequence a1,a2,a3 builds R(a1) x R(a2) x R(a3) (a1 applied first).
#pragma once
#include <cstdint>

#include "core/math/matrix.h"

namespace qel {

// Decomposition codes of EulerFromMatrix4.
inline constexpr int32_t kEulerCodeXYZ = 0;      // angles of Matrix4BuildRotationXYZ
inline constexpr int32_t kEulerCodeZYX = 21;     // angles of Rz x Ry x Rx
inline constexpr int32_t kEulerCodeOrder5 = 1;
inline constexpr int32_t kEulerCodeOrder3 = 5;
inline constexpr int32_t kEulerCodeOrder1 = 9;
inline constexpr int32_t kEulerCodeOrder4 = 13;
inline constexpr int32_t kEulerCodeOrder2 = 17;

// Angles of Matrix4BuildRotationXYZ by FastAtan2; w = 0. Near y = +-pi/2, z = 0.
void EulerFromMatrix4XYZ(Vector3& out, const Matrix4& m);
// Code 0: EulerFromMatrix4XYZ. Code 21: angles of Rz x Ry x Rx, w = 21 (z = 0 in
// gimbal lock). Codes 1, 5, 9, 13, 17: angles of rotation order 5, 3, 1, 4, 2
// that Matrix4RotateByOrder rebuilds, w = code. Any other code writes only w.
void EulerFromMatrix4(Vector3& out, const Matrix4& m, int32_t code);
void EulerFromMatrix4Order21(Vector3& out, const Matrix4& m);    // w = 0
void EulerFromQuat(Vector3& out, const Quat& q);                 // XYZ angles, w = 0
// Rewrites XYZ angles as the code-21 angles of the same rotation; w untouched.
void EulerAnglesCanonicalize(Vector3& angles);
// EulerFromMatrix4 with the code of a rotation order (1->9, 2->17, 3->5, 4->13,
// 5->1, any other order -> 21), angles that Matrix4RotateByOrder rebuilds with
// the same order. Order 0 writes w = 21 but its angles are the X, Y, Z ones.
void EulerFromMatrix4ByOrder(const Matrix4& m, int32_t order, Vector3& out);
int32_t EulerCodeForOrder(int32_t order);
// Post-multiplies m by the last `count` axes (1-3; 0 does nothing) of the order's
// sequence, in sequence order.
void Matrix4RotateByOrder(const Vector3& angles, int32_t order, int32_t count, Matrix4& m);
// Rotates v by only the last `count` Euler axes of m's rotation: 0 leaves v, 3
// applies all of m's 3x3 part.
void Vector3RotateByOrderPart(const Matrix4& m, int32_t order, int32_t count, Vector3& v);

}  // namespace qel
