// Object animations played on an instance: the animation entry of its object
// on the instance's object animation track (processor 0, section 0). Least
// form until the object family table's animation handlers exist.
#pragma once
#include <cstdint>

struct Instance;

// False when the instance has no animation component.
bool INSTANCE_PlayObjectAnim(Instance* instance, int32_t animation);

#include "core/math/matrix.h"

// Matrix helpers of the segment rest poses. Rows 0-2 times scale.x, .y, .z.
void Matrix4ScaleRows(qel::Matrix4& matrix, const qel::Vector3& scale);
// out = (1 - t) a + t b over rows 0-3 (columns 0-2), then the fourth column
// set to (0, 0, 0, 1). out may alias a or b.
void Matrix4Lerp(const qel::Matrix4& a, const qel::Matrix4& b, qel::Matrix4& out, float t);
// Adds w (v.x row0 + v.y row1 + v.z row2 of m) to out's translation.
void Matrix4AddWeightedOffset(qel::Matrix4& out, const qel::Matrix4& m, const qel::Vector3& v, float w);
