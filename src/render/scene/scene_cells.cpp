#include "render/scene/scene_cells.h"

#include <algorithm>

#include "render/scene/scene.h"
#include "render/scene/scene_entity.h"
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
            const float p = position[k] - offset[k];
            inside = p >= c.boxMin[k] && p <= c.boxMax[k];
        }
        if (inside) return static_cast<int32_t>(i);
    }
    return -1;
}

int32_t SceneCellGroup::CellNear(const float position[3], float radius) const {
    if (!(radius >= 0.0f)) return -1;
    for (size_t i = 0; i < cells.size(); ++i) {
        const SceneCell& c = cells[i];
        float squared = 0.0f;
        for (int k = 0; k < 3; ++k) {
            const float p = position[k] - offset[k];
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

void SceneCell::LinkStaticLights(qel::SceneEntity*, qel::SceneCellBlock*) {}

SceneCellGroup::~SceneCellGroup() {
    for (SceneCell& cell : cells)
        for (qel::SceneCellBlock& block : cell.blocks)
            for (qel::SceneEntity* entity : block.m_entities) entity->DropBlock(&block);
}

void SceneCellGroup::BindCells() {
    for (SceneCell& cell : cells) {
        if (cell.blocks.empty()) cell.blocks.emplace_back();
        for (qel::SceneCellBlock& block : cell.blocks) block.m_owner = &cell;
    }
}

qel::SceneCellBlock* SceneCellGroup::FirstBlock() {
    if (cells.empty() || cells[0].blocks.empty()) return nullptr;
    return &cells[0].blocks[0];
}

bool SceneCellGroup::GetBlocksFromVolume(const qel::CullingVolume& volume, qel::SceneCellBlock** out,
                                         uint32_t* outCount, uint32_t capacity, uint8_t) {
    const uint32_t first = *outCount;
    bool outside = true;
    for (SceneCell& cell : cells) {
        qel::CullingVolume box;
        box.kind = qel::kCullingVolumeOrientedBox;
        const float half[3] = {(cell.boxMax[0] - cell.boxMin[0]) * 0.5f, (cell.boxMax[1] - cell.boxMin[1]) * 0.5f,
                               (cell.boxMax[2] - cell.boxMin[2]) * 0.5f};
        box.rows[0] = qel::Vector3(half[0], 0.0f, 0.0f);
        box.rows[1] = qel::Vector3(0.0f, half[1], 0.0f);
        box.rows[2] = qel::Vector3(0.0f, 0.0f, half[2]);
        box.rows[3] = qel::Vector3(cell.boxMin[0] + half[0] + offset[0], cell.boxMin[1] + half[1] + offset[1],
                                   cell.boxMin[2] + half[2] + offset[2]);
        if (!qel::CullingVolumesOverlap(volume, box)) continue;
        outside = false;
        for (qel::SceneCellBlock& block : cell.blocks) {
            if (block.m_mark != 0) continue;
            if (*outCount < capacity) {
                out[*outCount] = &block;
                block.m_mark = 1;
            }
            ++*outCount;
        }
    }
    for (uint32_t i = first; i < std::min(*outCount, capacity); ++i) out[i]->m_mark = 0;
    return outside;
}

SceneCellGroup* AddCellGroup(int32_t key, const std::vector<SceneCell>& cells) {
    auto* group = new SceneCellGroup;
    group->key = key;
    group->cells = cells;
    group->BindCells();
    if (qel::Scene* scene = SCENE_GetWorldScene()) scene->m_cellGroups.Append(group);
    return group;
}

void RemoveCellGroup(SceneCellGroup* group) {
    if (group == nullptr) return;
    Scene_UnlinkGroup(group);
    if (qel::Scene* scene = SCENE_GetWorldScene()) {
        for (qel::SceneEntity* entity : scene->m_entities)
            if (entity->m_homeCellGroup == group) entity->m_homeCellGroup = nullptr;
        qel::DynArray<SceneCellGroup*>& groups = scene->m_cellGroups;
        for (int32_t i = 0; i < groups.Count(); ++i) {
            if (groups[i] != group) continue;
            groups.Erase(groups.begin() + i);
            break;
        }
    }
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
    s_lights.erase(std::remove(s_lights.begin(), s_lights.end(), light), s_lights.end());
    delete light;
}

int32_t Scene_LightCount() { return static_cast<int32_t>(s_lights.size()); }

void Scene_Reset() {
    for (SceneLight* l : s_lights) delete l;
    s_lights.clear();
    s_pending.clear();
    s_linked.clear();
    s_preparations = 0;
}
