#include "render/layer/terrain_callbacks.h"

#include <algorithm>
#include <list>

#include "render/scene/scene.h"
#include "render/scene/world_scene.h"

struct TerrainEntryHandler {
    const void* key = nullptr;
    void* userData = nullptr;
    TerrainEntryHandlerFn function = nullptr;
};

namespace {
qel::ISceneTerrainCallback* s_previous = nullptr;
// A list keeps each handler record at its address while others come and go.
std::list<TerrainEntryHandler> s_handlers;
}  // namespace

namespace qel {

TerrainCallback& TerrainCallback::Instance() {
    static TerrainCallback callback;
    return callback;
}

bool TerrainCallback::PrepareTerrainEntry(const SceneTerrainQuery&, TerrainDrawInfo&) { return true; }

GameTerrainCallback& GameTerrainCallback::Instance() {
    static GameTerrainCallback callback;
    return callback;
}

bool GameTerrainCallback::PrepareTerrainEntry(const SceneTerrainQuery& query, TerrainDrawInfo& record) {
    return s_previous == nullptr || s_previous->PrepareTerrainEntry(query, record);
}

bool GameTerrainCallback::AcceptTerrainEntry(const SceneTerrainQuery& query) {
    if (query.descriptor == nullptr) return true;
    // A handler may remove itself when it is called: take the next one first.
    for (auto it = s_handlers.begin(); it != s_handlers.end();) {
        const TerrainEntryHandler& handler = *it++;
        if (handler.key != query.descriptor->material || handler.function == nullptr) continue;
        if (!handler.function(query.terrain, handler.userData, query.descriptor)) return false;
    }
    return true;
}

}  // namespace qel

void TERRAIN_InstallGameCallback() {
    qel::Scene* scene = SCENE_GetWorldScene();
    if (scene == nullptr) return;
    qel::ISceneTerrainCallback* game = &qel::GameTerrainCallback::Instance();
    qel::ISceneTerrainCallback* current = scene->GetTerrainCallback();
    if (current != game) s_previous = current;
    scene->SetTerrainCallback(game);
}

qel::ISceneTerrainCallback* TERRAIN_GetPreviousCallback() { return s_previous; }

TerrainEntryHandler* TERRAIN_AddEntryHandler(TerrainEntryHandlerFn function, const void* key, void* userData) {
    s_handlers.push_back(TerrainEntryHandler{key, userData, function});
    return &s_handlers.back();
}

void TERRAIN_RemoveEntryHandler(TerrainEntryHandler* handler) {
    s_handlers.remove_if([handler](const TerrainEntryHandler& h) { return &h == handler; });
}

void TERRAIN_ResetCallbacks() {
    s_handlers.clear();
    s_previous = nullptr;
}
