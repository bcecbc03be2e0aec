// Small scene blocks for tests, written by the demo-data builder and loaded
// in place as a unit's level section.
#pragma once
#include <algorithm>
#include <array>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "data/objects/loaded_section.h"
#include "data/stream/level_record.h"
#include "datagen/level_writer.h"
#include "datagen/scene_block_writer.h"
#include "render/scene/scene.h"
#include "render/scene/world_scene.h"

// A block in the arena with its references resolved; lives as long as the object.
struct SceneBlockFixture {
    explicit SceneBlockFixture(const datagen::SceneBlockSpec& spec) {
        datagen::LevelSpec level;
        level.cells.resize(spec.cells.size());
        level.sceneBlock = spec;
        section = std::make_unique<LoadedSection>(datagen::BuildLevelSection(level));
    }
    qel::CellGroupData* Data() const { return section->As<LevelRecord>()->sceneBlock.Get(); }
    std::unique_ptr<LoadedSection> section;
};

// `count` cells of 10 x 10 x 10 in a row along x from x0, named "c0", "c1" ...;
// with a BSP, planes at the borders tell them apart.
inline datagen::SceneBlockSpec RowOfCells(int count, bool bsp, float x0 = 0.0f, const std::string& name = "row") {
    datagen::SceneBlockSpec spec;
    spec.sceneName = name;
    for (int i = 0; i < count; ++i) {
        datagen::SceneCellSpec cell;
        cell.name = "c" + std::to_string(i);
        cell.centre = {x0 + 10.0f * static_cast<float>(i) + 5.0f, 5.0f, 5.0f, 0.0f};
        cell.halfExtents = {5.0f, 5.0f, 5.0f, 0.0f};
        spec.cells.push_back(cell);
    }
    spec.topLevelCount = static_cast<uint32_t>(count);
    if (bsp) {
        const int nodes = count > 1 ? count - 1 : 1;
        for (int k = 0; k < nodes; ++k) {
            datagen::SceneBspNodeSpec node;
            node.plane = {1.0f, 0.0f, 0.0f, x0 + 10.0f * static_cast<float>(k + 1)};
            node.backLeaf = k;
            if (k + 1 < nodes) node.front = k + 1;
            else node.frontLeaf = count > 1 ? count - 1 : -1;
            spec.bsp.push_back(node);
        }
    }
    return spec;
}

// A square in the plane x = at (y and z in [lo, hi]) that faces -x (it
// leads out of a cell on the low side) or +x, wound clockwise as seen from
// the side it faces.
inline datagen::ScenePortalSpec PortalAtX(float at, bool facesLow, float lo = 2.0f, float hi = 8.0f) {
    datagen::ScenePortalSpec portal;
    portal.plane = facesLow ? std::array<float, 4>{-1.0f, 0.0f, 0.0f, -at} : std::array<float, 4>{1.0f, 0.0f, 0.0f, at};
    portal.vertices = {{at, lo, lo}, {at, lo, hi}, {at, hi, hi}, {at, hi, lo}};
    if (!facesLow) std::reverse(portal.vertices.begin(), portal.vertices.end());
    return portal;
}
inline datagen::ScenePortalSpec PortalAtX(float at, bool facesLow, int32_t target) {
    datagen::ScenePortalSpec portal = PortalAtX(at, facesLow);
    portal.targetCell = target;
    return portal;
}

// A test on the world scene, set up fresh for it, with the unit blocks it
// adds as cell groups (they outlive the scene's groups built on them).
class WorldSceneTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(SCENE_InitWorldScene({}));
        world = SCENE_GetWorldScene();
    }
    void TearDown() override {
        DestroyScene();
        blocks.clear();
    }
    qel::SceneCellGroup* Add(const datagen::SceneBlockSpec& spec) {
        blocks.push_back(std::make_unique<SceneBlockFixture>(spec));
        return world->AddCellGroup(blocks.back()->Data());
    }
    qel::Scene* world = nullptr;
    std::vector<std::unique_ptr<SceneBlockFixture>> blocks;
};
