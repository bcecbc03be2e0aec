// Least form of the world scene's cells as the streaming code uses them: one
// cell group per resident unit (boxes of cells with their user data), the
// translation of a group, the portal cells linked across units, the pending
// links waiting for a group to stream in, and the shift of every entity. The
// scene proper (visibility, lights, entities) replaces the bodies; the names are
// the ones its callers use. Main thread only.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace qel {
class ISceneTerrainCallback;
}

struct SceneCell {
    float boxMin[3];
    float boxMax[3];
    const void* userData = nullptr;   // the level's cell record
    bool enabled = true;              // a disabled cell is switched off by a script

    void SetEnabled(bool on) { enabled = on; }
    bool IsEnabled() const { return enabled; }
};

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

// Creates a group (owned by the scene until RemoveCellGroup).
SceneCellGroup* AddCellGroup(int32_t key, const std::vector<SceneCell>& cells);
void RemoveCellGroup(SceneCellGroup* group);
// Every live group, in creation order.
const std::vector<SceneCellGroup*>& GetCellGroups();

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

// Moves every entity of the scene by delta.
void ShiftEntities(const float delta[3]);
// Total shift applied by ShiftEntities since the last reset (tests).
const float* Scene_EntityShift();

// Drops every group and link, and the terrain callback (shutdown and tests).
void Scene_Reset();

// The world scene's terrain callback (not owned; null until set). The setter
// returns what it stored.
qel::ISceneTerrainCallback* Scene_SetTerrainCallback(qel::ISceneTerrainCallback* callback);
qel::ISceneTerrainCallback* Scene_GetTerrainCallback();

// The world scene's one-byte marker block, made when the scene is set up;
// kept only when the allocation succeeds. Null before and after.
bool CreateSceneMarker();
const void* GetSceneMarker();
// Releases the world scene (its groups, links and lights), then frees the
// marker. Safe to call again.
void DestroyScene();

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
