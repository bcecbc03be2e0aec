/*
 * Small helpers that keep no state between calls and work only on what the caller passes in. Most
 * guard their own edge cases, such as a zero divisor, a zero-length line, a NaN sum or a null
 * pointer. SaveWordSet and RestoreWordSet form a pair that shares one SavedWordSet.
 */
#include "core/util/routines.h"

#include <cmath>

namespace qel {

Vector4& ColorFromARGB(Vector4& out, uint32_t argb) {
    constexpr float kByteScale = 0.003921568859368563f;   // 1/255 as a float
    const auto channel = [argb](int shift) { return static_cast<float>((argb >> shift) & 0xFFu) * kByteScale; };
    // For 0x80FF0000 this gives red 1, green 0, blue 0 and alpha about 0.502.
    out = Vector4(channel(16), channel(8), channel(0), channel(24));
    return out;
}

float CounterPair_GetFraction(const CounterPair& pair) {
    if (pair.divisor == 0) return 0.0f;
    // Both counters are converted first, so 3 over 4 gives 0.75 rather than an integer 0; values
    // above 2^24 may be rounded.
    return static_cast<float>(pair.dividend) / static_cast<float>(pair.divisor);
}

bool UInt64IsGreater(uint64_t a, uint64_t b) { return b > a; }

// Both bounds are tested independently, so one point can set both sides of a box that starts
// inverted. A NaN coordinate fails each comparison and changes nothing.
void BoundingBox::Extend(const Vector3& point) {
    if (maximum.x < point.x) maximum.x = point.x;
    if (maximum.y < point.y) maximum.y = point.y;
    if (maximum.z < point.z) maximum.z = point.z;
    if (minimum.x > point.x) minimum.x = point.x;
    if (minimum.y > point.y) minimum.y = point.y;
    if (minimum.z > point.z) minimum.z = point.z;
}

float ClosestPointOnLine(Vector3& out, const Vector3& a, const Vector3& b, const Vector3& p, bool clamp) {
    const Vector3 start = a, end = b;
    const Vector3 line = end - start;
    const float lengthSquared = Vector3Dot(line, line);
    // With a = (0,0,0), b = (10,0,0) and p = (15,3,0), t is 150 / 100 = 1.5: clamping gives b and
    // 1, otherwise the point is (15,0,0). The test for zero length avoids a division by 0.
    float t = lengthSquared != 0.0f ? Vector3Dot(p - start, line) / lengthSquared : 0.0f;
    if (clamp && t <= 0.0f) {
        out = start;
        return 0.0f;
    }
    if (clamp && t >= 1.0f) {
        // Copies the end point itself, since start + line * 1 could differ from it by rounding.
        out = end;
        return 1.0f;
    }
    out = start + line * t;
    return t;
}

float WaveSet_GetHeight(const WaveSet& waves, const Vector3& position) {
    const float kx[4] = {waves.waveNumberX.x, waves.waveNumberX.y, waves.waveNumberX.z, waves.waveNumberX.w};
    const float ky[4] = {waves.waveNumberY.x, waves.waveNumberY.y, waves.waveNumberY.z, waves.waveNumberY.w};
    const float amp[4] = {waves.amplitude.x, waves.amplitude.y, waves.amplitude.z, waves.amplitude.w};
    const float phase[4] = {waves.phase.x, waves.phase.y, waves.phase.z, waves.phase.w};
    float height = 0.0f;
    for (int i = 0; i < 4; ++i) {
        const float argument = kx[i] * position.x + ky[i] * position.y + phase[i];
        const float s = static_cast<float>(std::sin(static_cast<double>(argument)));
        // The sine minus 1 lies between -2 and 0, so a wave of amplitude 0.5 adds between -1 and
        // 0.
        height += amp[i] * (s - 1.0f);
    }
    return height;
}

bool PositionChanged(const Vector3& kept, const Vector3& position) {
    // Compares exactly, with no tolerance: the smallest movement counts, and a NaN coordinate
    // always reads as changed.
    return kept.x != position.x || kept.y != position.y || kept.z != position.z;
}

AccumulationRecord& AccumulationRecord::Add(const AccumulationRecord& other) {
    for (int i = 0; i < 6; ++i) values[i] += other.values[i];
    for (int i = 0; i < 2; ++i) {
        vectors[i].x += other.vectors[i].x;
        vectors[i].y += other.vectors[i].y;
        vectors[i].z += other.vectors[i].z;
        vectors[i].w += other.vectors[i].w;
    }
    for (int i = 0; i < 3; ++i) flags[i] |= other.flags[i];
    return *this;
}

ByteSpan MakeByteSpan(uint8_t* start, int32_t length) {
    // A null start or a length of 0 or less gives end equal to start, an empty span.
    return ByteSpan{start, 0, start != nullptr && length > 0 ? start + length : start};
}

float AddAndClamp(float value, float amount, float low, float high) {
    const float sum = value + amount;
    // Written as a negated test because a NaN sum fails every ordered comparison and must end up
    // here.
    if (!(sum >= low)) return low;
    return sum > high ? high : sum;
}

const KeyPairEntry* FindEntryByKeyPair(const KeyPairEntry* table, int32_t count, uint16_t key1, uint16_t key2) {
    if (table == nullptr) return nullptr;
    for (int32_t i = 0; i < count; ++i) {
        if (table[i].key1 == key1 && table[i].key2 == key2) return &table[i];
    }
    return nullptr;
}

void SlotStateRecord::Reset() {
    flagA = 0;
    flagB = 0;
    wordA = 0;
    wordB = 0;
    index = -1;
}

void SettleStartedState(int32_t* state) {
    if (state != nullptr && *state == 2) *state = 1;
}

void SaveWordSet(SavedWordSet& set, const uint32_t* words, uint32_t* const globals[4]) {
    for (int i = 0; i < 4; ++i) {
        set.words[i] = words != nullptr ? words[i] : 0;
        // A missing source is stored as 0, and a restore that does have that target writes the 0
        // there, so both calls need matching pointers.
        set.globals[i] = globals != nullptr && globals[i] != nullptr ? *globals[i] : 0;
    }
}

void RestoreWordSet(const SavedWordSet& set, uint32_t* words, uint32_t* const globals[4]) {
    for (int i = 0; i < 4; ++i) {
        if (words != nullptr) words[i] = set.words[i];
        if (globals != nullptr && globals[i] != nullptr) *globals[i] = set.globals[i];
    }
}

}  // namespace qel
