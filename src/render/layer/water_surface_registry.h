// The render's water-surface registry: one entry per water surface of the
// loaded units, kept sorted by (unit key, instance id) in a fixed table so that
// the volumes find theirs by binary search. An entry's box is refitted when
// its volume's surface moves. Also the shader parameters a water volume hands
// to the instance that shows its surface, and the reflection pass's clip
// plane. Main thread only.
#pragma once
#include <cstdint>

#include "core/math/vector.h"

struct Instance;

namespace qel {

class IRenderTarget;
class TextureMap;

// Entry flags: 1 rebuild the eight sub-boxes on a refit, 2 recompute the extent word.
inline constexpr uint32_t kWaterSurfaceSubBoxes = 0x1;
inline constexpr uint32_t kWaterSurfaceExtentWord = 0x2;

struct WaterSurfaceEntry {
    uint32_t key = 0;          // unit id x 16 + 2, 0x80000002 for unit 0
    uint32_t instanceId = 0;
    Vector3 boxMin;
    Vector3 boxMax;
    uint32_t flags = 0;
    void* surface = nullptr;
    Vector3 subMin[8];         // the box's octants
    Vector3 subMax[8];
    uint32_t extentWord = 0;   // the longest horizontal edge, whole units
};

class WaterSurfaceRegistry {
public:
    static constexpr int32_t kCapacity = 64;
    // Inserted at its sorted place; false when the table is full or the key
    // pair is held already.
    bool Insert(const WaterSurfaceEntry& entry);
    WaterSurfaceEntry* Find(uint32_t key, uint32_t instanceId);
    // Sets the box and refits what the entry's flags ask for.
    void SetBox(WaterSurfaceEntry& entry, const Vector3& min, const Vector3& max);
    // Removes the entry and closes the gap; false when none.
    bool Remove(uint32_t key, uint32_t instanceId);
    int32_t Count() const { return m_count; }
    const WaterSurfaceEntry* Entries() const { return m_entries; }
    void Clear() { m_count = 0; }

private:
    int32_t LowerBound(uint32_t key, uint32_t instanceId) const;
    WaterSurfaceEntry m_entries[kCapacity];
    int32_t m_count = 0;
};
WaterSurfaceRegistry& RENDER_WaterSurfaces();

// Shader parameters for a surface instance's model: index 0-7, set or not;
// and textures for its texture stages 0-3 (of every material), set or not.
struct WaterSurfaceParams {
    Vector4 values[8];
    bool set[8] = {};
    TextureMap* textures[4] = {};
    bool textureSet[4] = {};
    void Set(int32_t index, const Vector4& value) {
        if (index < 0 || index >= 8) return;
        values[index] = value;
        set[index] = true;
    }
    void SetTexture(int32_t stage, TextureMap* texture) {
        if (stage < 0 || stage >= 4) return;
        textures[stage] = texture;
        textureSet[stage] = true;
    }
};
// Hands the set parameters and textures to the instance's first model
// instance; false when it has none.
bool RENDER_ApplyWaterSurfaceParams(Instance* surface, const WaterSurfaceParams& params);

// The last reflection pass: the clip plane at the height (facing down
// under water, up above it) plus the world's small offset.
inline constexpr float kWaterReflectionPlaneOffset = 1.0f;
struct WaterReflectionPassRecord {
    IRenderTarget* target = nullptr;
    float plane[4] = {};
    int32_t passes = 0;
};
const WaterReflectionPassRecord& RENDER_LastWaterReflectionPass();
// Renders the current view's scene into the target above (or, under water,
// below) the plane; false when there is no view, target or scene.
bool RENDER_WaterReflectionPass(IRenderTarget* target, float height, bool underWater);

}  // namespace qel
