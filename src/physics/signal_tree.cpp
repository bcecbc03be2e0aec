/*
 * Finds the faces a segment passes through from front to back: a signed distance test against each
 * face's plane, then an inside test at the crossing point. The arithmetic runs in doubles on float
 * input, and nothing is kept between calls. Hits are not sorted by distance, and the walk stops
 * once the output is full, so a nearer face stored later can be left out.
 */
#include "physics/signal_tree.h"

#include <cstddef>

namespace {

struct V {
    double x, y, z;
};
V Sub(const V& a, const V& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
V Cross(const V& a, const V& b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
double Dot(const V& a, const V& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
V Corner(const float* c) { return {c[0], c[1], c[2]}; }

}  // namespace

int32_t SignalTree_QuerySegment(const float* corners, uint32_t faceCount, uint32_t strideBytes,
                                const qel::Vector3& from, const qel::Vector3& to, SignalTreeHit* out, int32_t max) {
    if (corners == nullptr || out == nullptr || max <= 0) return 0;
    const V p{from.x, from.y, from.z};
    const V q{to.x, to.y, to.z};
    int32_t n = 0;
    for (uint32_t f = 0; f < faceCount && n < max; ++f) {
        const float* face = reinterpret_cast<const float*>(reinterpret_cast<const uint8_t*>(corners) +
                                                           static_cast<size_t>(f) * strideBytes);
        const V a = Corner(face), b = Corner(face + 4), c = Corner(face + 8);
        const V normal = Cross(Sub(b, a), Sub(c, a));
        // Both distances carry the normal's length as a factor. A triangle without area gives 0
        // and fails the test below.
        const double dp = Dot(Sub(p, a), normal);
        const double dq = Dot(Sub(q, a), normal);
        // Forwards only: from the facing side (strictly) to the other side.
        if (!(dp > 0.0 && dq <= 0.0)) continue;
        // That factor cancels here, and the divisor is above 0: dp 3 and dq -1 give t 0.75.
        const double t = dp / (dp - dq);
        const V hit{p.x + (q.x - p.x) * t, p.y + (q.y - p.y) * t, p.z + (q.z - p.z) * t};
        // Inside when the hit lies on the inner side of every edge.
        if (Dot(Cross(Sub(b, a), Sub(hit, a)), normal) < 0.0 || Dot(Cross(Sub(c, b), Sub(hit, b)), normal) < 0.0 ||
            Dot(Cross(Sub(a, c), Sub(hit, c)), normal) < 0.0)
            continue;
        out[n].t = static_cast<float>(t);
        out[n].face = f;
        ++n;
    }
    return n;
}
