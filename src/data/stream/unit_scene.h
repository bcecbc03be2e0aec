// The scene side of a unit: its scene block added to the world scene as a
// cell group (with the portal cells) before the rest of the load-end steps,
// the streaming callback told after them, and the group's removal when the
// unit is dumped. Main thread only.
#pragma once
#include <cstdint>
#include <vector>

#include "core/containers/dyn_array.h"
#include "core/containers/rc_object.h"
#include "render/scene/sun_light.h"

struct StreamUnit;
struct LevelCell;
struct LevelLight;
struct LevelUnitLight;

namespace qel {
class SceneCell;
class SceneLight;
}

// A unit's scene light with the record values that no light operation takes
// yet: the level's own attenuation model (radius triple, falloff, two
// attenuation settings), its light group, fade, second mode, draw and sort.
struct UnitLight {
    qel::SceneLight* light = nullptr;
    float radius[3] = {0, 0, 0};
    uint32_t falloff = 0;
    uint8_t attenuationMode[2] = {0, 0};
    float attenuation[2][3] = {};
    uint8_t group = 0;
    float fade = 0.0f;
    int32_t attenuationWord = 0;
    uint8_t draw = 0;
    uint32_t sort = 0;
};

// What the streaming code keeps on a unit's cell group (its user data; the
// group holds the one reference).
struct CellGroupUserData final : qel::RCObject {
    StreamUnit* unit = nullptr;
    // Per stream portal: the scene cell holding it (null: none or no portal cell).
    std::vector<qel::SceneCell*> portalCells;
    int32_t counters[2] = {0, 0};
    // The scene light made for each light record, in record order (one entry
    // per record; a null light where none could be made), and what its
    // record sets that the light has no operation for yet.
    std::vector<UnitLight> lights;
    bool streamedIn = false;
    // The unit has no cells: it hides nothing behind it.
    bool nonOccluding = false;
    // The unit's sun light; none until one is given (null light, packed
    // colour 0, level 0).
    qel::SunLightRecord sunLight;
    // The unit's key light (one of `lights`) with its unit light record and
    // the colour and intensity the frame's unit light update gave it; null
    // until a directional unit light is lit.
    qel::SceneLight* keyLight = nullptr;
    const LevelUnitLight* keyRecord = nullptr;
    float keyColour[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    float keyIntensity = 0.0f;
};

// A scene cell's user data: the unit's record of that cell.
struct CellUserData final : qel::RCObject {
    const LevelCell* record = nullptr;
};

// One of a light record's two flag words from its block of 16 bool bytes and
// the three shared bytes.
uint32_t LightFlagWord(const uint8_t block[16], const uint8_t shared[3]);
// Sets a unit light from its record: colour and intensity on the render light,
// the flag words as the light's masks A and B, its home group (the scene's
// global group or the unit's), its cell mode, its matrix, and the rest in
// the unit light.
void ApplyLightRecord(UnitLight& light, const LevelLight& record, StreamUnit* unit);

// Copies the unit's sun-light record (its parent's for an overlay) and
// answers true when it has a light; otherwise false, `out` untouched.
bool STREAM_GetUnitSunLight(const StreamUnit* unit, qel::SunLightRecord& out);
// The unit id of the instance player 0's camera follows; false without a
// player 0, a camera manager or a followed instance. Installed by the game.
using SunLightViewerFn = bool (*)(int32_t& unitId);
void STREAM_SetSunLightViewer(SunLightViewerFn viewer);
// The loaded unit of the instance player 0's camera follows, else the
// tracker's current unit when loaded; null without either (or without an
// installed viewer).
StreamUnit* STREAM_GetViewerUnit();
// The view hook of the world scene's sun light: the viewer unit (the loaded
// unit of the followed instance, else the current unit) and, in its
// portal-table order, the units beyond its portals that are loaded, set up
// and weighted above 0. False without a viewer or a loaded viewer unit.
bool STREAM_GatherSunLightView(qel::SunLightUnitView& viewer, qel::DynArray<qel::SunLightUnitView>& beyond);

// World units per level unit.
inline constexpr float kWorldScale = 1.0f;

// Adds the unit's scene block to the world scene as its cell group, with the
// cell records as the cells' user data, the portal cells and the unit's
// lights (nothing for an overlay, a unit that has a group, a unit without a
// scene block or without a world scene).
void PreStreamIn(StreamUnit* unit);
// Finishes the scene side and tells the streaming callback (nothing for an overlay).
void PostStreamIn(StreamUnit* unit);
// Tells the streaming callback and removes the unit's cell group (its overlays
// share the parent's and lose nothing).
void StreamOutUnit(StreamUnit* unit);
CellGroupUserData* GetUnitCellGroupRecord(const StreamUnit* unit);
// The unit's record of a scene cell, or null.
const LevelCell* STREAM_CellRecord(const qel::SceneCell* cell);
// The unit's cell record of its scene cell holding the point (world space), or null.
const LevelCell* STREAM_FindCellRecord(const StreamUnit* unit, const float position[3]);
// The unit's offset in the world (its group's); zero without a group.
void STREAM_GetUnitOffset(const StreamUnit* unit, float offset[3]);
