// The collision code's signal-tree query: which faces of a level's signal
// geometry a segment crosses forwards. Least form: a linear walk over the
// faces in their stored order, so the answer's order is stable.
#pragma once
#include <cstdint>

#include "core/math/vector.h"

struct SignalTreeHit {
    float t = 0.0f;          // where along the segment, 0 at its start
    uint32_t face = 0;       // index of the face
};

// Faces are triangles of three corners of four floats (x, y, z, w), the first
// at `corners` and each next one `strideBytes` further. A face is crossed when
// the segment goes from the side its winding faces (counter-clockwise seen
// from there) to the other and passes through the triangle. At most `max`
// hits, in face order; returns their count.
int32_t SignalTree_QuerySegment(const float* corners, uint32_t faceCount, uint32_t strideBytes,
                                const qel::Vector3& from, const qel::Vector3& to, SignalTreeHit* out, int32_t max);
