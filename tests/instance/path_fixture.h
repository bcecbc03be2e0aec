// Spline data for path-player tests, in the engine arena (curve references are
// Ref32s): up to three curve sets, linear or path keys, with their mode byte
// and length.
#pragma once
#include <array>
#include <cmath>
#include <cstring>
#include <vector>

#include "core/memory/allocator.h"
#include "data/stream/level_record.h"

namespace path_test {

// One key of a curve. In a path set, a and b shape the segment that starts at this key: tangents
// out of it and into the next key for Hermite, the two inner control points for Bezier.
struct PathKeySpec {
    std::array<float, 3> position{};
    float time = 0.0f;
    std::array<float, 3> a{};
    std::array<float, 3> b{};
};

// Describes one curve set; sets that are not present take no space and leave their reference
// empty.
struct CurveSpec {
    bool present = false;
    uint8_t form = kSplineFormPath;
    uint8_t mode = kSplineModeOnce;
    float length = 0.0f;                     // 0: the last key's time
    std::vector<PathKeySpec> keys;           // linear sets use position (and a[0] as w for rotations)
    std::vector<float> inverseOverride;      // per key, replaces the computed inverse length
};

// Lays the spline data out in one zeroed block: the LevelSplineData, then for each present set a
// 16-byte curve header followed directly by its keys.
class PathData {
public:
    explicit PathData(const std::array<CurveSpec, 3>& curves) {
        // Has to count the same sizes as the writing loop steps over. A path set with two keys
        // adds 16 + 2 * 48 = 112 bytes, a linear one 16 + 2 * 32 = 80.
        size_t bytes = sizeof(LevelSplineData);
        for (const CurveSpec& c : curves)
            if (c.present) bytes += 16 + c.keys.size() * (c.form == kSplineFormPath ? 48u : 32u);
        m_block = qel::GetDefaultAllocator()->Alloc(bytes, qel::kMemTagMisc);
        std::memset(m_block, 0, bytes);
        data = static_cast<LevelSplineData*>(m_block);
        // Entries 0, 5, 10 and 15 are the diagonal, so the matrix is the identity and positions
        // come out as written in the keys.
        for (int k = 0; k < 4; ++k) data->matrix[k * 5] = 1.0f;
        auto* at = reinterpret_cast<uint8_t*>(data + 1);
        for (int i = 0; i < 3; ++i) {
            const CurveSpec& c = curves[i];
            if (!c.present) continue;
            auto* curve = reinterpret_cast<LevelSplineCurve*>(at);
            curve->keyCount = static_cast<uint16_t>(c.keys.size());
            curve->mode = c.mode;
            curve->form = c.form;
            // A given length is stored as it is, even NaN, which compares unequal to 0. A set
            // without keys keeps length 0.
            curve->length = c.length != 0.0f || c.keys.empty() ? c.length : c.keys.back().time;
            const size_t n = c.keys.size();
            for (size_t k = 0; k < n; ++k) {
                // One over the time to the next key: keys at 0 and 4 give 0.25. The last key has
                // no successor and gets 0.
                float inverse = k + 1 < n ? 1.0f / (c.keys[k + 1].time - c.keys[k].time) : 0.0f;
                if (k < c.inverseOverride.size()) inverse = c.inverseOverride[k];
                const PathKeySpec& s = c.keys[k];
                if (c.form == kSplineFormPath) {
                    LevelPathKey key{};
                    std::memcpy(key.position, s.position.data(), sizeof key.position);
                    key.time = s.time;
                    std::memcpy(key.a, s.a.data(), sizeof key.a);
                    std::memcpy(key.b, s.b.data(), sizeof key.b);
                    key.inverseLength = inverse;
                    // Keys start 16 bytes after the curve header, packed one after another.
                    std::memcpy(at + 16 + k * sizeof key, &key, sizeof key);
                } else {
                    LevelSplineKey key{};
                    std::memcpy(key.value, s.position.data(), 3 * sizeof(float));
                    key.value[3] = s.a[0];
                    key.time = s.time;
                    key.inverseDuration = inverse;
                    std::memcpy(at + 16 + k * sizeof key, &key, sizeof key);
                }
            }
            data->curves[i] = qel::Ref32<LevelSplineCurve>(curve);
            at += 16 + n * (c.form == kSplineFormPath ? 48u : 32u);
        }
    }
    ~PathData() { qel::GetDefaultAllocator()->Free(m_block); }
    // Not copyable, because two owners would free the same block.
    PathData(const PathData&) = delete;
    PathData& operator=(const PathData&) = delete;

    // Points into the block; the tests read the player's track times and keys through it.
    LevelSplineData* data = nullptr;

private:
    void* m_block = nullptr;
};

// A position set only.
inline std::array<CurveSpec, 3> Positions(CurveSpec position) {
    // Set on the by-value copy, so callers need not mark their curve as present.
    position.present = true;
    return {position, CurveSpec{}, CurveSpec{}};
}

}  // namespace path_test
