// The scene asks a terrain callback before it draws a terrain entry of a cell
// and before it uses a light: the game decides from the terrain material what
// is drawn, in which views, and lets other code veto entries. The scene holds
// one callback pointer (not owned).
#pragma once
#include <cstdint>

namespace qel {

class IRenderTerrain;
class ISceneLight;
class SceneCell;

// What a terrain placement tells the callback about itself.
struct SceneTerrainDescriptor {
    float reference[4] = {};          // reference point
    const void* material = nullptr;   // the terrain material record (handlers are keyed by it)
    const void* unit = nullptr;       // the owning unit record
    float offset[3] = {};             // sky groups are drawn around the camera less this
};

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
