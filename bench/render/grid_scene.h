// The scene the render benchmarks share: an 8 x 8 grid of cells joined by
// doorway portals, 2,000 sphere-bounded entities spread over it, the view
// from the first cell, and the render device on the null graphics backend.
#pragma once
#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <benchmark/benchmark.h>

#include "datagen/arena_scene_block.h"
#include "platform/gfx/null_gfx.h"
#include "render/backend/pc_device_manager.h"
#include "render/backend/pc_render_device.h"
#include "render/scene/drawable.h"
#include "render/scene/scene.h"
#include "render/scene/scene_entity.h"
#include "render/scene/view_volume.h"

namespace bench_grid {

inline constexpr int kGrid = 8;
inline constexpr float kCellSize = 100.0f;
inline constexpr float kDoorHalf = 20.0f;
inline constexpr int kEntities = 2000;
inline constexpr float kEntityRadius = 2.0f;

// A doorway in the wall between two cells, facing into the owner (normal
// `n`), its corners clockwise as seen from the owner.
inline datagen::ScenePortalSpec Door(const std::array<float, 3>& centre, const std::array<float, 3>& n, int32_t target) {
    datagen::ScenePortalSpec portal;
    portal.plane = {n[0], n[1], n[2], n[0] * centre[0] + n[1] * centre[1] + n[2] * centre[2]};
    // Two directions across the wall.
    const std::array<float, 3> u = n[0] != 0.0f ? std::array<float, 3>{0, 0, 1} : std::array<float, 3>{1, 0, 0};
    const std::array<float, 3> v = {0, 1, 0};
    auto corner = [&](float a, float b) {
        return std::array<float, 3>{centre[0] + kDoorHalf * (a * u[0] + b * v[0]),
                                    centre[1] + kDoorHalf * (a * u[1] + b * v[1]),
                                    centre[2] + kDoorHalf * (a * u[2] + b * v[2])};
    };
    portal.vertices = {corner(-1, -1), corner(1, -1), corner(1, 1), corner(-1, 1)};
    // Clockwise from the front: the turn of the first three corners points along n.
    const auto& p0 = portal.vertices[0];
    const auto& p1 = portal.vertices[1];
    const auto& p2 = portal.vertices[2];
    const float e1[3] = {p1[0] - p0[0], p1[1] - p0[1], p1[2] - p0[2]};
    const float e2[3] = {p2[0] - p0[0], p2[1] - p0[1], p2[2] - p0[2]};
    const float turn[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2], e1[0] * e2[1] - e1[1] * e2[0]};
    if (turn[0] * n[0] + turn[1] * n[1] + turn[2] * n[2] < 0.0f)
        std::swap(portal.vertices[1], portal.vertices[3]);
    portal.targetCell = target;
    return portal;
}

// The grid's cells joined by doorways (`doors`) or linked with their
// neighbours (open to them).
inline datagen::SceneBlockSpec Grid(bool doors = true) {
    datagen::SceneBlockSpec spec;
    spec.sceneName = "grid";
    std::vector<std::array<float, 6>> boxes;
    auto index = [](int i, int j) { return j * kGrid + i; };
    for (int j = 0; j < kGrid; ++j) {
        for (int i = 0; i < kGrid; ++i) {
            datagen::SceneCellSpec cell;
            cell.name = "g" + std::to_string(index(i, j));
            const float x = kCellSize * static_cast<float>(i), z = kCellSize * static_cast<float>(j);
            const float h = kCellSize * 0.5f;
            cell.centre = {x + h, h, z + h, 0};
            cell.halfExtents = {h, h, h, 0};
            if (doors) {
                if (i + 1 < kGrid) cell.portals.push_back(Door({x + kCellSize, h, z + h}, {-1, 0, 0}, index(i + 1, j)));
                if (i > 0) cell.portals.push_back(Door({x, h, z + h}, {1, 0, 0}, index(i - 1, j)));
                if (j + 1 < kGrid) cell.portals.push_back(Door({x + h, h, z + kCellSize}, {0, 0, -1}, index(i, j + 1)));
                if (j > 0) cell.portals.push_back(Door({x + h, h, z}, {0, 0, 1}, index(i, j - 1)));
            } else {
                if (i + 1 < kGrid) cell.linkedCells.push_back(index(i + 1, j));
                if (i > 0) cell.linkedCells.push_back(index(i - 1, j));
                if (j + 1 < kGrid) cell.linkedCells.push_back(index(i, j + 1));
                if (j > 0) cell.linkedCells.push_back(index(i, j - 1));
            }
            spec.cells.push_back(cell);
            boxes.push_back({x, 0, z, x + kCellSize, kCellSize, z + kCellSize});
        }
    }
    spec.topLevelCount = static_cast<uint32_t>(spec.cells.size());
    spec.bsp = datagen::BoxBsp(boxes);
    return spec;
}

// The eye in the first cell, turned 30 degrees from +z towards +x.
inline qel::RenderViewDesc View() {
    qel::RenderViewDesc view;
    view.fieldOfView = 1.0471976f;
    view.aspect = 4.0f / 3.0f;
    view.nearPlane = 1.0f;
    view.farPlane = 10000.0f;
    const float a = 0.5235988f, s = std::sin(a), c = std::cos(a);
    view.camera.m[0][0] = c, view.camera.m[0][1] = 0, view.camera.m[0][2] = -s;
    view.camera.m[2][0] = s, view.camera.m[2][1] = 0, view.camera.m[2][2] = c;
    view.camera.m[3][0] = 50, view.camera.m[3][1] = 50, view.camera.m[3][2] = 10;
    return view;
}

// `count` entities spread at random over the grid's floor, all drawn with
// `drawable` (not owned).
inline std::vector<qel::SceneEntity*> Scatter(qel::Scene* scene, qel::IDrawable* drawable, int count, uint32_t seed) {
    auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return static_cast<float>((seed >> 8) & 0xFFFF) / 65535.0f;
    };
    const float extent = kCellSize * kGrid;
    std::vector<qel::SceneEntity*> out;
    for (int i = 0; i < count; ++i) {
        qel::SceneEntity* entity = scene->CreateEntity();
        qel::Matrix4 place;
        place.m[3][0] = 5.0f + next() * (extent - 10.0f);
        place.m[3][1] = 5.0f + next() * (kCellSize - 10.0f);
        place.m[3][2] = 5.0f + next() * (extent - 10.0f);
        entity->SetMatrix(place);
        entity->SetDrawable(drawable);
        out.push_back(entity);
    }
    return out;
}

struct GridScene {
    // Every entity draws with `entityDrawable` (not owned).
    explicit GridScene(qel::IDrawable* entityDrawable) : block(Grid()) {
        qel::SetGfxSystemFactory([] {
            auto system = std::make_unique<qel::gfx::NullGfxSystem>(
                std::vector<qel::gfx::NullAdapter>{qel::gfx::DefaultNullAdapter()});
            system->SharedLog()->SetRecording(false);
            return system;
        });
        manager = qel::AcquireDeviceManager();
        qel::PCDeviceManager::Settings settings;
        settings.fullscreenModeId = manager->Adapters()[0].resolutions[0].modes[0].modeId;
        manager->Init(nullptr, settings);
        device = qel::CreateRenderDevice(nullptr, 64, 64, false);
        scene = new qel::Scene(device);
        scene->AddCellGroup(block.Data());
        entities = Scatter(scene, entityDrawable, kEntities, 7);
        device->BeginFrame(0.0f);
        device->BeginScene(View(), nullptr, nullptr, nullptr);
    }
    ~GridScene() {
        device->EndScene();
        device->EndFrame();
        device->FlushFrames();
        delete scene;
        device->Release();
        while (qel::GetDeviceManager()) qel::GetDeviceManager()->Release();
        qel::SetGfxSystemFactory(nullptr);
    }
    datagen::ArenaSceneBlock block;
    qel::PCDeviceManager* manager = nullptr;
    qel::PCRenderDevice* device = nullptr;
    qel::Scene* scene = nullptr;
    std::vector<qel::SceneEntity*> entities;
};

// Whether the sphere (centre, w the radius) reaches inside all six planes
// (n, w) of a view volume: what the benchmarks' plain loops test.
inline bool InsideSixPlanes(const qel::Vector3* planes, const qel::Vector3& c) {
    for (int p = 0; p < 6; ++p)
        if (!(qel::Vector3Dot(planes[p], c) <= planes[p].w + c.w)) return false;
    return true;
}

// What the plain loops read: the view volume widened as the scene widens
// it, and each entity's sphere and matrix in arrays.
struct PlainLoopInput {
    explicit PlainLoopInput(const std::vector<qel::SceneEntity*>& entities) {
        qel::RenderViewDesc view = View();
        view.fieldOfView *= 1.05f;
        volume.Build(view);
        for (qel::SceneEntity* e : entities) {
            spheres.push_back(e->m_bounds.rows[0]);
            matrices.push_back(e->m_matrix);
        }
    }
    qel::DefaultCullingAllocator arrays;
    qel::ViewVolume volume{&arrays};
    std::vector<qel::Vector3> spheres;
    std::vector<qel::Matrix4> matrices;
};

// The same drawable for every entity: counts its draws.
class CountingDrawable final : public qel::IDrawable {
public:
    void Release() override {}
    bool GetBoundingSphere(qel::Vector4& centre, float& radius) override {
        centre = qel::Vector4(0, 0, 0, 0);
        radius = kEntityRadius;
        return true;
    }
    bool GetBoundingBox(qel::Vector4&, qel::Vector4&) override { return false; }
    uint32_t GetDrawFlags() override { return qel::kDrawFlagLit; }
    uint32_t GetLightMask() override { return 1; }
    uint32_t GetViewMask() override { return 0; }
    void Draw(const qel::Matrix4& world, int32_t flag) override {
        draws += flag;
        benchmark::DoNotOptimize(world.m[3][0]);
    }
    int64_t draws = 0;
};

// The grid every render benchmark of the binary shares (one device).
struct CountingGrid {
    CountingDrawable drawable;
    GridScene grid{&drawable};
};

inline CountingGrid& Shared() {
    static CountingGrid scene;
    return scene;
}

}  // namespace bench_grid
