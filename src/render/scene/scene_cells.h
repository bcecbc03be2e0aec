// Least form of the cells and cell groups as the streaming code and the world
// scene use them: one cell group per resident unit (boxes of cells with their
// user data) plus the scene's two built-in groups, each cell holding one block
// that entities are filed into; the translation of a group, the portal cells
// linked across units and the pending links waiting for a group to stream in.
// The scene proper (cell data, BSPs, portals, light tables) replaces the
// bodies; the names are the ones its callers use. Main thread only.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "render/scene/culling_volume.h"

namespace qel {
class SceneCellGroup;
}

struct SceneCell {
    float boxMin[3];
    float boxMax[3];
    const void* userData = nullptr;   // the level's cell record
    bool enabled = true;              // a disabled cell is switched off by a script

    void SetEnabled(bool on) { enabled = on; }
    bool IsEnabled() const { return enabled; }
};

// What a group is to the scene: one of its two built-in groups or a unit's.
enum class SceneCellGroupKind : uint8_t { Unit, Global, Exterior };

class SceneCellGroup {
public:
    std::string name;
    int32_t key = -1;                 // the owning unit's key
    float offset[3] = {0, 0, 0};      // translation of the whole group
    bool streamedIn = false;
    bool nonOccluding = false;
    bool firstCellAlwaysVisible = false;
    const void* settings = nullptr;   // sky and settings reference
    void* userRecord = nullptr;       // the streaming code's record
    std::vector<SceneCell> cells;
    SceneCellGroupKind kind = SceneCellGroupKind::Unit;
    // The world scene's group of the unit, built on its scene block.
    qel::SceneCellGroup* sceneGroup = nullptr;

    // Index of the first cell whose box (moved by the group's offset) holds the
    // point, or -1.
    int32_t CellAt(const float position[3]) const;
    // Index of the first cell whose box (moved by the offset) lies within
    // `radius` of the point, or -1.
    int32_t CellNear(const float position[3], float radius) const;
    void Translate(const float delta[3]);
};

// A portal cell: a group's cell index with the four corner points it was built from.
struct ScenePortalCell {
    SceneCellGroup* group = nullptr;
    int32_t cell = -1;
    float corners[4][4] = {};
};

// Creates a unit's group and files it in the world scene's groups, after the
// ones already there. Without a world scene the group is in no list and the
// caller's until RemoveCellGroup.
SceneCellGroup* AddCellGroup(int32_t key, const std::vector<SceneCell>& cells);
// Drops the group's links, takes it out of the world scene (entities homed
// in it lose their home group and its blocks) and deletes it.
void RemoveCellGroup(SceneCellGroup* group);

// The scene's stream-in preparation (before a group is built).
void Scene_PrepareStreamIn();
// How many times the preparation ran (tests).
int32_t Scene_StreamInPreparations();

// Links two portal cells both ways; a link between groups not both streamed in
// waits on the pending list.
void Scene_LinkPortalCells(const ScenePortalCell& a, const ScenePortalCell& b);
struct ScenePortalLink {
    ScenePortalCell a;
    ScenePortalCell b;
};
std::vector<ScenePortalLink>& Scene_PendingPortalLinks();
const std::vector<ScenePortalLink>& Scene_LinkedPortals();
// Drops every link that involves the group (its unit goes away).
void Scene_UnlinkGroup(SceneCellGroup* group);

// Drops every link and light and the stream-in count (shutdown and tests).
// Groups leave with their units; the world scene destroys what is left.
void Scene_Reset();

// Least form of a scene light: what the streaming code sets on it.
struct SceneLight {
    bool enabled = false;
    float colour[4] = {1, 1, 1, 1};
    float intensity = 1.0f;
    float radius[3] = {0, 0, 0};
    uint32_t falloff = 0;
    uint8_t attenuationMode[2] = {0, 0};
    float attenuation[2][3] = {};
    uint8_t group = 0;
    uint32_t flagWords[2] = {0, 0};
    float fade = 0.0f;
    bool inGlobalCell = false;
    SceneCellGroup* cellGroup = nullptr;
    int32_t modes[2] = {0, 0};
    uint8_t draw = 0;
    uint32_t sort = 0;
    float matrix[4][4] = {};
    uint32_t entityFlags = 0;
};
SceneLight* Scene_CreateLight();
void Scene_DestroyLight(SceneLight* light);
int32_t Scene_LightCount();
