// Unit directions that packed vertex data names by a 16-bit index instead of
// storing three floats: 252 entries, each (x, y, z, 0), 16-byte aligned so a
// looked-up normal loads straight into four-lane arithmetic.
#pragma once
#include <cstdint>

#include "core/math/vector.h"

namespace qel {

inline constexpr int32_t kNormalTableSize = 252;

// Entries 0-243 cover a sphere subdivided from a regular tetrahedron (corners,
// edge points, face points), each component truncated to a multiple of 1/4096;
// entries 244-251 are the cube corners (+-c, +-c, +-c), c = 2365/4096.
extern const Vector4 g_normalTable[kNormalTableSize];

// Direction for a packed index. Vertex data only holds 0-251; any other index
// gives the up direction (0, 0, 1, 0) instead of reading outside the table.
const Vector4& LookupNormal(int32_t index);

}  // namespace qel
