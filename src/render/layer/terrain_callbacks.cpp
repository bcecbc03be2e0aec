/*
 * Decides for each terrain entry whether it is drawn, and with which flags, view mask and
 * position, from the material and unit its descriptor points to. The game's callback sits in front
 * of the one the scene had before: it forwards the preparation to that one and adds light
 * projections and a list of per-material handlers that can refuse an entry. Install, add, remove
 * and reset all work on the same two file-level variables, the displaced callback and the handler
 * list.
 */
#include "render/layer/terrain_callbacks.h"

#include <algorithm>
#include <list>

#include "core/tracker/game_tracker.h"
#include "data/stream/level_record.h"
#include "data/stream/stream_unit.h"
#include "render/backend/pc_render_device.h"
#include "render/backend/pc_render_terrain.h"
#include "render/layer/instance_drawable.h"
#include "render/layer/light_projection.h"
#include "render/layer/render_layer.h"
#include "render/scene/render_view_desc.h"
#include "render/scene/scene.h"
#include "render/scene/world_scene.h"

// The address of this record is the handle callers hold. It stays valid until the handler is
// removed or the callbacks are reset.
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

namespace {

// These masks belong to different fields: the first three test flags0, the next four flags3, and
// the water plane bit word1. Equal values such as the two 0x10 are therefore unrelated.
constexpr uint8_t kMaterialNeverDrawn = 0x04;
constexpr uint8_t kMaterialSkyGroup = 0x10;
constexpr uint8_t kMaterialTerrainOption = 0x20;
constexpr uint8_t kMaterialReflectionViews = 0x10;
constexpr uint8_t kMaterialViewBit0 = 0x20;
constexpr uint8_t kMaterialViewBit31 = 0x40;
constexpr uint8_t kMaterialKeepsFlag0 = 0x80;
constexpr uint32_t kMaterialWaterPlane = 0x1;

// The plane of a water entry: its height is the current unit's base height
// plus the entry's own.
void RegisterWaterPlane(const SceneTerrainQuery& query, const TerrainDrawInfo& record) {
    qelRenderLayer* layer = qelRenderLayer::GetInstance();
    const Matrix4& rows = layer->ReflectionTextureMatrix();
    if (query.terrain != nullptr)
        for (int32_t i = 0; i < 3; ++i) query.terrain->SetConstant(i, rows.m[i]);
    const float sign = RENDER_GetViewUnderWater() ? -1.0f : 1.0f;
    const LevelRecord* current = STREAM_GetLevelWithID(gGT.currentUnitId);
    // The terrain resource has no position of its own: it adds nothing.
    const float height = (current != nullptr ? current->reflectionHeight : 0.0f) + record.position[2];
    // The plane is z = height, facing the side the view is on. At height 100 it is (0, 0, 1, -100)
    // from above and (0, 0, -1, 100) from under water, so a point 50 units into the viewer's side
    // gives +50 either way.
    const float plane[4] = {0.0f, 0.0f, sign, -sign * height};
    // The scene hands its cells to the callback read-only; the layer only
    // keeps the pointer to start the reflection's scene walk from it.
    layer->AddReflectionPlane(plane, const_cast<SceneCell*>(query.cell));
}

}  // namespace

// False refuses the entry. One without a descriptor is accepted with its record untouched, while
// one without a material is refused. The record is changed step by step, so after a refusal its
// contents mean nothing.
bool TerrainCallback::PrepareTerrainEntry(const SceneTerrainQuery& query, TerrainDrawInfo& record) {
    const SceneTerrainDescriptor* descriptor = query.descriptor;
    if (descriptor == nullptr) return true;
    const auto* level = static_cast<const LevelRecord*>(descriptor->unit.Get());
    const StreamUnit* unit = level != nullptr ? STREAM_GetStreamUnitWithID(level->unitId) : nullptr;
    const auto* material = static_cast<const TerrainMaterialRecord*>(descriptor->material.Get());
    if (material == nullptr) return false;
    record.word = material->materialWord;
    // Comes before the refusals below, so a water material that is never drawn, or whose unit is
    // hidden, still registers its reflection plane. It also reads the entry's height before the
    // sky branch can replace the position.
    if ((material->word1 & kMaterialWaterPlane) != 0) RegisterWaterPlane(query, record);
    if ((material->flags0 & kMaterialNeverDrawn) != 0 || (unit != nullptr && unit->hidden != 0)) return false;

    const bool option = (material->flags0 & kMaterialTerrainOption) != 0;
    if (query.terrain != nullptr) query.terrain->SetForeground(option);
    const uint8_t m3 = material->flags3;
    // Bits 1 and 2 are rebuilt from the material, while bit 0 can only be kept or cleared. Flags
    // 0x7 with the option set and flags3 of 0x10 become 0x6.
    uint8_t flags = record.flags & ~0x6u;
    if (option) flags |= 0x4;
    if (m3 & kMaterialReflectionViews) flags |= 0x2;
    if ((m3 & kMaterialKeepsFlag0) == 0) flags &= ~0x1u;
    record.flags = flags;
    // Views are only ever taken away, never added to what the record came with. In the same
    // example 0xFFFFFFFF becomes 0x7FFFFFFE: bits 0 and 31 go and bit 1 stays.
    if ((m3 & kMaterialViewBit0) == 0) record.viewMask &= ~0x1u;
    if ((m3 & kMaterialViewBit31) == 0) record.viewMask &= ~0x80000000u;
    if ((m3 & kMaterialReflectionViews) == 0) record.viewMask &= ~0x2u;

    if ((material->flags0 & kMaterialSkyGroup) != 0) {
        // A sky group is only the current unit's, drawn around the camera.
        if (unit == nullptr || unit->unitId != gGT.currentUnitId) return false;
        InstanceDrawable::SetSkySuppressed(true);
        PCRenderDevice* device = GetPCRenderDevice();
        const RenderViewDesc* view = device != nullptr ? device->GetViewParams() : nullptr;
        // Camera position plus the group's reference minus its offset: camera 500, reference 20
        // and offset 5 put it at 515, so the group moves along with the camera. Without a view the
        // camera counts as 0.
        for (int k = 0; k < 3; ++k)
            record.position[k] = (view != nullptr ? view->camera.m[3][k] : 0.0f) + descriptor->reference[k] -
                                 descriptor->offset[k];
        record.position[3] = (view != nullptr ? view->camera.m[3][3] : 0.0f) + descriptor->reference[3];
    }
    return true;
}

GameTerrainCallback& GameTerrainCallback::Instance() {
    static GameTerrainCallback callback;
    return callback;
}

// With no earlier callback every entry is accepted and its record stays as the scene filled it.
bool GameTerrainCallback::PrepareTerrainEntry(const SceneTerrainQuery& query, TerrainDrawInfo& record) {
    return s_previous == nullptr || s_previous->PrepareTerrainEntry(query, record);
}

bool GameTerrainCallback::PrepareLight(ISceneLight* light) {
    RENDER_DrawLightProjection(light);
    return true;
}

// Handlers whose key is the entry's material pointer run in the order they were added. The first
// refusal ends the walk, so later handlers are not called for that entry.
bool GameTerrainCallback::AcceptTerrainEntry(const SceneTerrainQuery& query) {
    if (query.descriptor == nullptr) return true;
    // A handler may remove itself when it is called: take the next one first.
    for (auto it = s_handlers.begin(); it != s_handlers.end();) {
        const TerrainEntryHandler& handler = *it++;
        if (handler.key != query.descriptor->material.Get() || handler.function == nullptr) continue;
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
    // Installing twice must not store the game callback as its own predecessor, or
    // PrepareTerrainEntry would call itself without end.
    if (current != game) s_previous = current;
    scene->SetTerrainCallback(game);
}

qel::ISceneTerrainCallback* TERRAIN_GetPreviousCallback() { return s_previous; }

// Nothing is checked for duplicates: adding the same function and key twice makes two records,
// both called and each removed by its own pointer.
TerrainEntryHandler* TERRAIN_AddEntryHandler(TerrainEntryHandlerFn function, const void* key, void* userData) {
    s_handlers.push_back(TerrainEntryHandler{key, userData, function});
    return &s_handlers.back();
}

// Compares addresses, not contents, so a null or already removed handler matches nothing and the
// list stays as it is.
void TERRAIN_RemoveEntryHandler(TerrainEntryHandler* handler) {
    s_handlers.remove_if([handler](const TerrainEntryHandler& h) { return &h == handler; });
}

// Destroys every handler record, so pointers from TERRAIN_AddEntryHandler must not be used
// afterwards. The scene's own callback pointer is not touched.
void TERRAIN_ResetCallbacks() {
    s_handlers.clear();
    s_previous = nullptr;
}
