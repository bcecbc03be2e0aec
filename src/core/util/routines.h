// Small value helpers shared by gameplay, effects and the render backend.
#pragma once
#include <cstdint>

#include "core/math/vector.h"

namespace qel {

// Unpacks 0xAARRGGBB into (red, green, blue, alpha), each byte times 1/255.
Vector4& ColorFromARGB(Vector4& out, uint32_t argb);

// Two unsigned counters read as a ratio.
struct CounterPair {
    uint32_t dividend = 0;
    uint32_t divisor = 0;
};
// dividend / divisor, or 0 while the divisor is 0.
float CounterPair_GetFraction(const CounterPair& pair);

// True when b is greater than a.
bool UInt64IsGreater(uint64_t a, uint64_t b);

struct BoundingBox {
    Vector3 minimum;
    Vector3 maximum;
    // Grows the box to take in the point (x, y, z).
    void Extend(const Vector3& point);
};

// Parameter t of the projection of p onto the line a-b (0 for a zero-length line)
// and the point a + t(b - a). With clamp, t <= 0 gives exactly a (t = 0) and
// t >= 1 exactly b (t = 1); otherwise t is returned unclamped.
float ClosestPointOnLine(Vector3& out, const Vector3& a, const Vector3& b, const Vector3& p, bool clamp);

// Four summed sine waves over the ground plane, one per lane.
struct WaveSet {
    Vector4 waveNumberX;
    Vector4 waveNumberY;
    Vector4 amplitude;
    Vector4 phase;
};
// Sum of amplitude x (sin(kx x + ky y + phase) - 1): the surface never rises
// above 0 and dips by up to twice the summed amplitudes.
float WaveSet_GetHeight(const WaveSet& waves, const Vector3& position);

// True when any of x, y, z differs from the kept position (w ignored).
bool PositionChanged(const Vector3& kept, const Vector3& position);

// A record of accumulated effects: six values, two four-lane vectors and three
// flag bytes.
struct AccumulationRecord {
    float values[6] = {};
    Vector4 vectors[2];
    uint8_t flags[3] = {};

    // Adds the other's values and vectors and ORs its flags in.
    AccumulationRecord& Add(const AccumulationRecord& other);
};

}  // namespace qel
