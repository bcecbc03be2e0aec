/*
 * Keeps cell groups as lists of axis-aligned boxes, with file-wide lists of portal links and
 * lights and a stream-in counter beside them. Moving a group changes only its offset, which the
 * point queries take off the point. A link is filed as linked or pending by the state of both
 * groups at the time of the call. Links hold plain group pointers, so a group's links must go
 * before the group does.
 */
#include "render/scene/scene_cells.h"

#include <algorithm>

#include "render/scene/scene.h"
#include "render/scene/scene_cell_group.h"
#include "render/scene/world_scene.h"

namespace {
std::vector<ScenePortalLink> s_pending;
std::vector<ScenePortalLink> s_linked;
int32_t s_preparations = 0;
std::vector<SceneLight*> s_lights;

bool Involves(const ScenePortalLink& link, const SceneCellGroup* group) {
    return link.a.group == group || link.b.group == group;
}
}  // namespace

int32_t SceneCellGroup::CellAt(const float position[3]) const {
    for (size_t i = 0; i < cells.size(); ++i) {
        const SceneCell& c = cells[i];
        bool inside = true;
        for (int k = 0; k < 3 && inside; ++k) {
            // The point is moved, not the box: with offset 100 and a box from 0 to 10, position
            // 105 is tested as 5. Both faces count as inside.
            const float p = position[k] - offset[k];
            inside = p >= c.boxMin[k] && p <= c.boxMax[k];
        }
        if (inside) return static_cast<int32_t>(i);
    }
    return -1;
}

int32_t SceneCellGroup::CellNear(const float position[3], float radius) const {
    // A negative radius has to stop here, because squaring it below would make -2 reach as far as
    // 2. The negated test turns away NaN too.
    if (!(radius >= 0.0f)) return -1;
    for (size_t i = 0; i < cells.size(); ++i) {
        const SceneCell& c = cells[i];
        float squared = 0.0f;
        for (int k = 0; k < 3; ++k) {
            const float p = position[k] - offset[k];
            // Zero while the point lies between the faces. Distances of 3, 4 and 0 sum to 25
            // squared, which a radius of 5 still reaches.
            const float d = p < c.boxMin[k] ? c.boxMin[k] - p : (p > c.boxMax[k] ? p - c.boxMax[k] : 0.0f);
            squared += d * d;
        }
        if (squared <= radius * radius) return static_cast<int32_t>(i);
    }
    return -1;
}

void SceneCellGroup::Translate(const float delta[3]) {
    for (int k = 0; k < 3; ++k) offset[k] += delta[k];
}

SceneCellGroup* AddCellGroup(int32_t key, const std::vector<SceneCell>& cells) {
    auto* group = new SceneCellGroup;
    group->key = key;
    group->cells = cells;
    return group;
}

void RemoveCellGroup(SceneCellGroup* group) {
    if (group == nullptr) return;
    Scene_UnlinkGroup(group);
    if (group->sceneGroup != nullptr) group->sceneGroup->Release();
    delete group;
}

void Scene_PrepareStreamIn() { ++s_preparations; }
int32_t Scene_StreamInPreparations() { return s_preparations; }

void Scene_LinkPortalCells(const ScenePortalCell& a, const ScenePortalCell& b) {
    if (a.group == nullptr || b.group == nullptr) return;
    if (a.group->streamedIn && b.group->streamedIn) {
        s_linked.push_back({a, b});
    } else {
        s_pending.push_back({a, b});
    }
}

std::vector<ScenePortalLink>& Scene_PendingPortalLinks() { return s_pending; }
const std::vector<ScenePortalLink>& Scene_LinkedPortals() { return s_linked; }

void Scene_UnlinkGroup(SceneCellGroup* group) {
    auto drop = [group](const ScenePortalLink& l) { return Involves(l, group); };
    s_pending.erase(std::remove_if(s_pending.begin(), s_pending.end(), drop), s_pending.end());
    s_linked.erase(std::remove_if(s_linked.begin(), s_linked.end(), drop), s_linked.end());
}

SceneLight* Scene_CreateLight() {
    s_lights.push_back(new SceneLight);
    return s_lights.back();
}

void Scene_DestroyLight(SceneLight* light) {
    if (light == nullptr) return;
    // Taken off the list before the delete, so that Scene_Reset cannot delete it a second time.
    s_lights.erase(std::remove(s_lights.begin(), s_lights.end(), light), s_lights.end());
    delete light;
}

int32_t Scene_LightCount() { return static_cast<int32_t>(s_lights.size()); }

void Scene_Reset() {
    // The list owns the lights, so pointers callers still hold are dead after this.
    for (SceneLight* l : s_lights) delete l;
    s_lights.clear();
    s_pending.clear();
    s_linked.clear();
    s_preparations = 0;
}
