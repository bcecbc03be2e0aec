// The scene asks a terrain callback before it draws a terrain entry of a cell
// and before it uses a light: the game decides from the terrain material what
// is drawn, in which views, and lets other code veto entries. The scene holds
// one callback pointer (not owned).
#pragma once
#include <cstddef>
#include <cstdint>

#include "core/memory/ref32.h"

namespace qel {

class IRenderTerrain;
class ISceneLight;
class SceneCell;

// What a terrain placement tells the callback about itself; 36 bytes, read in
// place from the unit's level section (the placement's descriptor slot names
// it). Its references are Ref32 slots written by table-0 fixups; the level
// check holds the material record whole inside the level and the unit to the
// level record itself. The demo builder (tools/datagen) writes it from here.
struct SceneTerrainDescriptor {
    float reference[4] = {};   // 0x00: reference point
    Ref32<void> material;      // 0x10: the terrain material record (handlers are keyed by it); null: not drawn
    Ref32<void> unit;          // 0x14: the owning unit's level record
    float offset[3] = {};      // 0x18: sky groups are drawn around the camera less this
};
static_assert(sizeof(SceneTerrainDescriptor) == 0x24);
static_assert(offsetof(SceneTerrainDescriptor, material) == 0x10);
static_assert(offsetof(SceneTerrainDescriptor, unit) == 0x14);
static_assert(offsetof(SceneTerrainDescriptor, offset) == 0x18);

// One terrain entry the scene is about to draw.
struct SceneTerrainQuery {
    const SceneCell* cell = nullptr;
    IRenderTerrain* terrain = nullptr;
    uint32_t flags = 0;                             // the placement's flag word
    const SceneTerrainDescriptor* descriptor = nullptr;
};

// The per-frame record of a terrain entry: filled by the scene, then changed
// by the callback.
struct TerrainDrawInfo {
    float position[4] = {};
    uint32_t word = 0;                  // placement word; the material's once prepared
    uint32_t viewMask = 0xFFFFFFFFu;    // the callback clears the views it is not drawn in
    uint8_t flags = 0x3;
    uint8_t visible = 0;
};

class ISceneTerrainCallback {
public:
    virtual ~ISceneTerrainCallback() = default;
    // False: the entry is not drawn this frame.
    virtual bool PrepareTerrainEntry(const SceneTerrainQuery& query, TerrainDrawInfo& record) = 0;
    // Asked after the occlusion test; false hides the entry.
    virtual bool AcceptTerrainEntry(const SceneTerrainQuery& query) = 0;
    // Asked for every light of the light pass; false: the pass skips it.
    virtual bool PrepareLight(ISceneLight* light) = 0;
};

}  // namespace qel
