// Occlusion tree queries: Intersects for 10,000 spheres against a view tree
// holding 8 inserted occluders, against the baseline of testing each sphere
// against every plane the same tree holds, walking its node array in order
// without descent (a descent visits each node at most once, so the goal is
// at most 1.5 times that walk); and, for information, a loop over the view
// volume's six planes alone. Also ClipThroughPortals through a 4-vertex
// portal per call, whose node blocks come back from the start of the pool:
// its "allocations" counter must read 0.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <new>
#include <vector>

#include "datagen/arena_occluder.h"
#include "render/scene/occlusion_tree.h"
#include "render/scene/render_view_desc.h"
#include "render/scene/scene_cell.h"

namespace {

constexpr int kSpheres = 10000;

// General-heap blocks, counted.
class CountingAllocator final : public qel::CullingAllocator {
public:
    void* Allocate(qel::CullingArrayRecord& array, size_t elementSize, int32_t count, int32_t) override {
        ++allocations;
        array.data = ::operator new(elementSize * static_cast<size_t>(count), std::align_val_t{16});
        array.capacity = count;
        return array.data;
    }
    void Free(qel::CullingArrayRecord& array) override { ::operator delete(array.data, std::align_val_t{16}); }
    int64_t allocations = 0;
};

struct OcclusionScene {
    OcclusionScene() {
        qel::RenderViewDesc view;
        view.fieldOfView = 1.2f;
        view.nearPlane = 1.0f;
        view.farPlane = 200.0f;
        view.camera.m[1][1] = 0, view.camera.m[1][2] = 1;  // up +z
        view.camera.m[2][1] = 1, view.camera.m[2][2] = 0;  // forward +y
        tree.BuildFromView(view);
        viewOnly.BuildFromView(view);
        for (int i = 0; i < 8; ++i) {
            const float x = -24.0f + 7.0f * static_cast<float>(i);
            const float z = (i % 3 - 1) * 6.0f;
            occluders.push_back(
                datagen::ArenaBoxOccluder(qel::Vector3(x, 30.0f + 4.0f * static_cast<float>(i), z),
                                          qel::Vector3(2.5f, 1.0f, 3.0f)));
        }
        for (const auto& o : occluders) tree.AddOccluder(*o->data);
        uint32_t seed = 2024;
        auto next = [&seed] {
            seed = seed * 1664525u + 1013904223u;
            return static_cast<float>((seed >> 8) & 0xFFFF) / 65535.0f;
        };
        for (int i = 0; i < kSpheres; ++i) {
            qel::CullingVolume v;
            v.kind = qel::kCullingVolumeSphere;
            const float y = 2.0f + 150.0f * next();
            v.rows[0] = qel::Vector3((next() * 2 - 1) * y, y, (next() * 2 - 1) * y * 0.8f, 0.5f + 2.0f * next());
            spheres.push_back(v);
        }
        // Every plane the tree holds, in the order of its node array.
        for (uint32_t n = 0; n < tree.NodesInUse(); ++n) {
            const qel::OcclusionTreeNode& node =
                tree.m_blocks[static_cast<int32_t>(n / qel::OcclusionTree::kNodesPerBlock)]
                            [n % qel::OcclusionTree::kNodesPerBlock];
            nodes.push_back(&node);
        }
        // The view volume: four side planes, then near and far.
        for (const qel::OcclusionTreeNode* n = viewOnly.m_root; n != nullptr && !n->IsLeaf(); n = n->negative)
            sixPlanes.push_back(n->plane);
        const qel::Vector3& f = viewOnly.m_forward;
        sixPlanes.push_back(qel::Vector3(-f.x, -f.y, -f.z, -viewOnly.m_near));
        sixPlanes.push_back(qel::Vector3(f.x, f.y, f.z, viewOnly.m_far));
    }

    CountingAllocator heap;
    qel::OcclusionTree tree{&heap};
    qel::OcclusionTree viewOnly{&heap};
    std::vector<std::unique_ptr<datagen::ArenaOccluder>> occluders;
    std::vector<qel::CullingVolume> spheres;
    std::vector<const qel::OcclusionTreeNode*> nodes;
    std::vector<qel::Vector3> sixPlanes;
};

OcclusionScene& Scene() {
    static OcclusionScene scene;
    return scene;
}

void BM_OcclusionTree_Intersects(benchmark::State& state) {
    OcclusionScene& s = Scene();
    for (auto _ : state) {
        int visible = 0;
        for (const qel::CullingVolume& v : s.spheres) visible += s.tree.Intersects(v, false) ? 1 : 0;
        benchmark::DoNotOptimize(visible);
    }
    state.SetItemsProcessed(state.iterations() * kSpheres);
    state.counters["nodes"] = static_cast<double>(s.nodes.size());
}

void BM_OcclusionTree_FlatPlanes(benchmark::State& state) {
    OcclusionScene& s = Scene();
    for (auto _ : state) {
        int outside = 0;
        for (const qel::CullingVolume& v : s.spheres) {
            for (const qel::OcclusionTreeNode* node : s.nodes) {
                if (node->IsLeaf() && !node->HasDepthPlane()) continue;
                const qel::CullingInterval r = qel::SphereInterval(v, node->plane);
                outside += node->plane.w < r.minimum ? 1 : 0;
            }
        }
        benchmark::DoNotOptimize(outside);
    }
    state.SetItemsProcessed(state.iterations() * kSpheres);
}

void BM_OcclusionTree_SixPlanes(benchmark::State& state) {
    OcclusionScene& s = Scene();
    for (auto _ : state) {
        int visible = 0;
        for (const qel::CullingVolume& v : s.spheres) {
            bool in = true;
            for (const qel::Vector3& p : s.sixPlanes) {
                const qel::CullingInterval r = qel::SphereInterval(v, p);
                if (p.w < r.minimum) {
                    in = false;
                    break;
                }
            }
            visible += in ? 1 : 0;
        }
        benchmark::DoNotOptimize(visible);
    }
    state.SetItemsProcessed(state.iterations() * kSpheres);
}

void BM_OcclusionTree_ClipThroughPortal(benchmark::State& state) {
    OcclusionScene& s = Scene();
    std::vector<qel::CellVector> window = {
        {{-4, 20, -3, 1}}, {{4, 20, -3, 1}}, {{4, 20, 3, 1}}, {{-4, 20, 3, 1}}};
    qel::CellPortal portal;
    portal.vertices = window.data();
    portal.vertexCount = 4;
    portal.centre = qel::Vector4(0, 20, 0, 0);
    portal.halfExtents = qel::Vector4(4, 0, 3, 0);
    const qel::CellPortal* portals[1] = {&portal};
    CountingAllocator heap;
    qel::OcclusionTree child(&heap);
    child.ClipThroughPortals(s.tree, portals, 1, nullptr);  // the pool's blocks, once
    const int64_t before = heap.allocations;
    for (auto _ : state) benchmark::DoNotOptimize(child.ClipThroughPortals(s.tree, portals, 1, nullptr));
    state.counters["allocations"] = static_cast<double>(heap.allocations - before);
    state.counters["nodes"] = static_cast<double>(child.NodesInUse());
}

BENCHMARK(BM_OcclusionTree_Intersects);
BENCHMARK(BM_OcclusionTree_FlatPlanes);
BENCHMARK(BM_OcclusionTree_SixPlanes);
BENCHMARK(BM_OcclusionTree_ClipThroughPortal);

}  // namespace
