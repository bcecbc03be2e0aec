/*
 * Projects a point onto an endless line.
 */
#include "game/player/player_geometry.h"

float ClosestPointOnLineParam(qel::Vector3& out, const qel::Vector3& lineStart, const qel::Vector3& lineEnd,
                              const qel::Vector3& reference) {
    const qel::Vector3 line = lineEnd - lineStart;
    const float lengthSq = qel::Vector3LengthSquared(line);
    if (!(lengthSq > 0.0f)) {
        out = lineStart;
        return 0.0f;
    }
    // Not clamped: from x 0 to 4, a reference at x 6 gives 24 / 16 = 1.5, past the end.
    const float t = qel::Vector3Dot(reference - lineStart, line) / lengthSq;
    out = qel::Vector3(lineStart.x + t * line.x, lineStart.y + t * line.y, lineStart.z + t * line.z, 0.0f);
    return t;
}
