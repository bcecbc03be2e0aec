// The game's terrain callbacks. The world scene's set-up installs the static
// TerrainCallback; game initialisation then keeps it as the previous callback
// and puts the GameTerrainCallback in its place, which forwards the entry
// preparation to it and lets the terrain-entry handlers veto entries by
// material. Main thread only.
#pragma once
#include <cstdint>

#include "render/scene/scene_terrain_callback.h"

namespace qel {

// The bits of a terrain material record the callbacks read.
struct TerrainMaterialRecord {
    uint8_t flags0;        // 0x04 never drawn, 0x10 sky group, 0x20 the terrain's option
    uint8_t reserved1[2];
    uint8_t flags3;        // 0x10 reflection views, 0x20 view bit 0, 0x40 view bit 31, 0x80 keeps flag-byte bit 0
    uint32_t word1;        // bit 0: a water reflection plane
    uint32_t materialWord; // copied into the entry's per-frame record
};
static_assert(sizeof(TerrainMaterialRecord) == 12);

// Installed on the world scene by its set-up: decides from the entry's
// material whether and in which views it is drawn, registers water
// reflection planes and keeps sky groups around the camera. The descriptor's
// unit record is the owning unit's level record.
class TerrainCallback : public ISceneTerrainCallback {
public:
    static TerrainCallback& Instance();
    bool PrepareTerrainEntry(const SceneTerrainQuery& query, TerrainDrawInfo& record) override;
    bool AcceptTerrainEntry(const SceneTerrainQuery&) override { return true; }
    bool PrepareLight(qel::ISceneLight*) override { return true; }
};

class GameTerrainCallback : public ISceneTerrainCallback {
public:
    static GameTerrainCallback& Instance();
    // The previous callback's answer (true when there is none).
    bool PrepareTerrainEntry(const SceneTerrainQuery& query, TerrainDrawInfo& record) override;
    // True without a descriptor; otherwise the handlers keyed by the entry's
    // material are asked in order until one refuses.
    bool AcceptTerrainEntry(const SceneTerrainQuery& query) override;
    // Lights are always used; one whose record asks for an animated
    // projection has it drawn for this frame first.
    bool PrepareLight(qel::ISceneLight* light) override;
};

}  // namespace qel

// Saves the world scene's current callback as the previous one and installs
// the GameTerrainCallback. Again with the game's callback already installed,
// the saved one stays (the game's callback never forwards to itself). Nothing
// without a world scene.
void TERRAIN_InstallGameCallback();
// The callback saved by the installation (null before it).
qel::ISceneTerrainCallback* TERRAIN_GetPreviousCallback();

// A terrain-entry handler: answers whether an entry of its material is drawn.
using TerrainEntryHandlerFn = bool (*)(qel::IRenderTerrain* terrain, void* userData,
                                       const qel::SceneTerrainDescriptor* descriptor);
struct TerrainEntryHandler;
// Appends a handler for entries of `key` (a terrain material record); the
// record stays valid until removed.
TerrainEntryHandler* TERRAIN_AddEntryHandler(TerrainEntryHandlerFn function, const void* key, void* userData);
// Removes and frees a handler (null or unknown: nothing).
void TERRAIN_RemoveEntryHandler(TerrainEntryHandler* handler);
// Removes every handler and forgets the previous callback (shutdown and tests).
void TERRAIN_ResetCallbacks();
