// Model instances: per-material changes with their id matching, the pass
// mask, copy-on-write with frame copies, and the drawables Draw files into
// the scene's lists by level of detail, fade and material.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "core/memory/arena.h"
#include "datagen/mesh_writer.h"
#include "null_system_fixture.h"
#include "render/backend/pc_material.h"
#include "render/backend/pc_matrix_state.h"
#include "render/backend/pc_render_device.h"
#include "render/backend/pc_render_model_instance.h"
#include "render/scene/pc_scene.h"

namespace {

using namespace qel;
using datagen::MeshGroupSpec;
using datagen::MeshRowSpec;
using datagen::MeshSpec;

constexpr uint32_t kPassOpaque = 1u | (1u << 30) | (1u << 31);

class ModelInstanceTest : public testing_gfx::NullSystemTest {
protected:
    void SetUp() override {
        Use({gfx::DefaultNullAdapter()});
        ASSERT_NE(Acquire(), nullptr);
        ASSERT_TRUE(manager->Init(nullptr, testing_gfx::ValidSettings(*manager)));
        device = CreateRenderDevice(nullptr, 64, 64, false);
        ASSERT_NE(device, nullptr);
    }
    void TearDown() override {
        for (PCRenderModelInstance* i : instances) i->Release();
        for (PCRenderModel* m : models) m->Release();
        for (PCMaterial* m : materials) m->Release();
        if (device) {
            device->FlushFrames();
            device->Release();
        }
        NullSystemTest::TearDown();
    }
    PCMaterial* Material(uint32_t id, uint32_t passWord = kPassOpaque, int32_t blend = 0, uint32_t flags = 0) {
        auto* record = static_cast<MaterialRecord*>(AllocMaterialData(sizeof(MaterialRecord)));
        *record = MaterialRecord{};
        record->id = id;
        record->passWord = passWord;
        record->blendMode = blend;
        record->flags = flags;
        auto* m = new PCMaterial();
        m->SetData(record, sizeof(MaterialRecord));
        materials.push_back(m);
        return m;
    }
    // One row per level; the groups of each row in order.
    PCRenderModelInstance* Instance(MeshSpec spec, const std::vector<PCMaterial*>& table) {
        const datagen::MeshBlob blob = datagen::BuildMeshBlob(spec);
        PCRenderModel* model = device->CreateRenderModel(static_cast<uint32_t>(blob.data.size()));
        model->ReceiveData(blob.data.data(), static_cast<uint32_t>(blob.data.size()), 0);
        uint8_t* data = model->GetData();
        auto put = [&](uint32_t pos, uint32_t value) { std::memcpy(data + pos, &value, 4); };
        put(0, ArenaOffsetOf(data + blob.headerPos));
        put(4, ArenaOffsetOf(data + blob.textureTablePos));
        put(8, ArenaOffsetOf(data + blob.materialTablePos));
        for (size_t i = 0; i < spec.materialIds.size(); ++i)
            put(blob.materialTablePos + 4 + static_cast<uint32_t>(i) * 4,
                i < table.size() ? ArenaOffsetOf(static_cast<IMaterial*>(table[i])) : 0);
        model->Resolve();
        models.push_back(model);
        PCRenderModelInstance* instance = device->CreateModelInstance(model);
        instances.push_back(instance);
        return instance;
    }
    static MeshSpec Spec(std::vector<uint32_t> rowGroups, std::vector<uint32_t> groupMaterials,
                         std::vector<std::pair<float, float>> ranges = {}) {
        MeshSpec spec;
        spec.sphereCentre[2] = 50.0f;  // 50 in front of an identity camera
        spec.sphereRadius = 1.0f;
        for (size_t i = 0; i < groupMaterials.size(); ++i) spec.materialIds.push_back(static_cast<uint32_t>(i + 1));
        for (size_t g = 0; g < groupMaterials.size(); ++g) {
            MeshGroupSpec group;
            group.triangleCount = 1;
            group.material = groupMaterials[g];
            spec.groups.push_back(group);
        }
        for (size_t r = 0; r < rowGroups.size(); ++r) {
            MeshRowSpec row;
            row.groupCount = rowGroups[r];
            row.stride = 12;
            row.vertexCount = 3;
            if (r < ranges.size()) {
                row.nearDistance = ranges[r].first;
                row.farDistance = ranges[r].second;
            }
            spec.rows.push_back(row);
        }
        spec.indices = {0, 1, 2};
        return spec;
    }
    // Begins a frame and a scene, draws `instance` with an identity world
    // matrix, and answers the scene's list counts in filing order. Draws
    // through the interface the rest of the engine holds.
    // `depth` moves the instance along the view axis.
    std::vector<int32_t> DrawOnce(CommonRenderModelInstance* instance, float depth = 0.0f) {
        PCMatrixState matrices(device);
        OpenFrame(matrices, depth);
        ModelDrawContext context;
        context.matrices = &matrices;
        instance->Draw(context);
        return CloseFrame();
    }
    void OpenFrame(PCMatrixState& matrices, float depth = 0.0f) {
        device->BeginFrame(0.0f);
        RenderViewDesc view;
        device->BeginScene(view, nullptr, nullptr, nullptr);
        device->SetLightLists(true, nullptr, 0, nullptr, 0, 0, false);
        matrices.Allocate(1);
        const float world[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, depth, 1};
        matrices.SetMatrices(world, 0, 1);
    }
    // The scene's list counts, then the frame's end; the scene stays readable
    // as lastScene until the next frame.
    std::vector<int32_t> CloseFrame() {
        PCScene* scene = device->CurrentScene();
        std::vector<int32_t> counts;
        for (int i = 0; i < 6; ++i) counts.push_back(scene->m_lists[i].Count());
        lastScene = scene;
        device->EndScene();
        device->EndFrame();
        // The job reads the caller's matrix state while it draws.
        device->FlushFrames();
        return counts;
    }
    PCRenderDevice* device = nullptr;
    PCScene* lastScene = nullptr;
    std::vector<PCMaterial*> materials;
    std::vector<PCRenderModel*> models;
    std::vector<PCRenderModelInstance*> instances;
};

TEST_F(ModelInstanceTest, ThePassMaskJoinsGroupMaterialsLessWhatGroupAndMeshFlagsRemove) {
    PCMaterial* a = Material(100, 1u | (1u << 30));
    PCMaterial* b = Material(101, (1u << 31) | 0x10);
    MeshSpec spec = Spec({2}, {0, 1});
    spec.groups[0].flags = kGroupMaskShadow;
    EXPECT_EQ(Instance(spec, {a, b})->PassMask(), 1u | (1u << 31) | 0x10);
    spec.groups[0].flags = 0;
    spec.flags = kMeshNoColor;
    EXPECT_EQ(Instance(spec, {a, b})->PassMask(), (1u << 30) | 0x10);
    spec.flags = 0;
    PCRenderModelInstance* i = Instance(spec, {a, b});
    i->ReplaceMaterial(101, a);
    EXPECT_EQ(i->PassMask(), 1u | (1u << 30));
}

TEST_F(ModelInstanceTest, MaterialIdsMatchByRowIdByTheMaterialsOwnIdOrAll) {
    PCMaterial* a = Material(100);
    PCMaterial* b = Material(101);
    MeshSpec spec = Spec({3}, {0, 1, 1});
    spec.groups[2].materialId = 7;  // addressed by its row id, not by 101
    PCRenderModelInstance* i = Instance(spec, {a, b});
    i->SetMaterialFade(101, 0.25f);
    EXPECT_EQ(i->ActiveStates()[1].fade, 0.25f);
    EXPECT_EQ(i->ActiveStates()[2].fade, 1.0f);
    i->SetMaterialFade(7, 3.0f);  // clamped
    EXPECT_EQ(i->ActiveStates()[2].fade, 1.0f);
    i->SetMaterialFade(7, -1.0f);
    EXPECT_EQ(i->ActiveStates()[2].fade, 0.0f);
    i->SetMaterialSortBias(kMaterialIdAll, 2.0f);
    for (int g = 0; g < 3; ++g) EXPECT_EQ(i->ActiveStates()[g].sortBias, 2.0f) << g;
    EXPECT_EQ(i->FindMaterial(100), a);
    EXPECT_EQ(i->FindMaterial(7), b);
    EXPECT_EQ(i->FindMaterial(55), nullptr);
    // The model's defaults are untouched: the instance copied them.
    EXPECT_TRUE(i->OwnsStates());
    EXPECT_EQ(i->GetModel()->GetPrimGroupDefaults()[1].fade, 1.0f);
}

TEST_F(ModelInstanceTest, OutOfRangeIndicesAndUnusableMeshesChangeNothing) {
    PCMaterial* a = Material(100);
    PCRenderModelInstance* i = Instance(Spec({1}, {0}), {a});
    const float v[4] = {1, 2, 3, 4};
    i->SetParam(8, v);
    EXPECT_EQ(i->ActiveParams(), nullptr);
    i->SetMaterialWord(100, 6, 5);
    EXPECT_FALSE(i->OwnsStates());
    i->SetFade(1.0f);
    EXPECT_EQ(i->ActiveParams(), nullptr) << "fade 1 needs no block";
    float out[4] = {9, 9, 9, 9};
    i->GetParam(3, out);
    EXPECT_EQ(out[0], 0.0f);
    i->SetParam(7, v);
    i->GetParam(7, out);
    EXPECT_EQ(out[3], 4.0f);
    i->SetMaterialWord(100, 5, 0x40);
    EXPECT_EQ(i->ActiveStates()[0].renderFlags, 0x40u);

    // A group without a material makes the mesh unusable: every change is ignored.
    PCRenderModelInstance* bad = Instance(Spec({1}, {3}), {a});
    ASSERT_FALSE(bad->GetModel()->IsUsable());
    bad->SetMaterialFade(kMaterialIdAll, 0.5f);
    bad->ReplaceMaterial(kMaterialIdAll, a);
    bad->SetMaterialHidden(kMaterialIdAll, true);
    EXPECT_FALSE(bad->OwnsStates());
    EXPECT_EQ(bad->FindMaterial(kMaterialIdAll), nullptr);
    EXPECT_EQ(bad->PassMask(), 0u);
    const std::vector<int32_t> none(6, 0);
    EXPECT_EQ(DrawOnce(bad), none);
}

TEST_F(ModelInstanceTest, HidingSetsBitOneTooOnMaterialsWhosePassWordHasBit28) {
    PCMaterial* plain = Material(100);
    PCMaterial* paired = Material(101, kPassOpaque | (1u << 28));
    PCRenderModelInstance* i = Instance(Spec({2}, {0, 1}), {plain, paired});
    i->SetMaterialHidden(kMaterialIdAll, true);
    EXPECT_EQ(i->ActiveStates()[0].visibility, 1u);
    EXPECT_EQ(i->ActiveStates()[1].visibility, 3u);
    i->SetMaterialHidden(kMaterialIdAll, false);
    EXPECT_EQ(i->ActiveStates()[1].visibility, 0u);
}

TEST_F(ModelInstanceTest, AChangeWhileDrawnGoesToAFrameCopyThatReturnsOnceNoFrameDrawsIt) {
    PCMaterial* a = Material(100);
    PCRenderModelInstance* i = Instance(Spec({1}, {0}), {a});
    i->SetMaterialFade(100, 0.5f);  // not drawn yet: the own array
    const PrimGroupState* own = i->ActiveStates();
    DrawOnce(i);
    device->BeginFrame(0.0f);
    i->SetMaterialFade(100, 0.25f);
    EXPECT_NE(i->ActiveStates(), own) << "the job may still read the own array";
    EXPECT_EQ(own[0].fade, 0.5f);
    EXPECT_EQ(i->ActiveStates()[0].fade, 0.25f);
    EXPECT_TRUE(i->OnFrameCopyList());
    device->EndFrame();
    device->BeginFrame(0.0f);  // two frames after the draw: back home
    device->EndFrame();
    EXPECT_FALSE(i->OnFrameCopyList());
    EXPECT_EQ(i->ActiveStates(), own);
    EXPECT_EQ(own[0].fade, 0.25f);
}

TEST_F(ModelInstanceTest, FlushFramesBringsAFrameCopyHomeAtOnce) {
    PCMaterial* a = Material(100);
    PCRenderModelInstance* i = Instance(Spec({1}, {0}), {a});
    i->SetMaterialFade(100, 0.5f);
    const PrimGroupState* own = i->ActiveStates();
    DrawOnce(i);
    device->BeginFrame(0.0f);
    i->SetMaterialFade(100, 0.25f);
    ASSERT_TRUE(i->OnFrameCopyList());
    device->EndFrame();
    device->FlushFrames();
    EXPECT_FALSE(i->OnFrameCopyList());
    EXPECT_EQ(i->ActiveStates(), own);
    EXPECT_EQ(own[0].fade, 0.25f);
}

TEST_F(ModelInstanceTest, LevelsAreChosenByCameraDistance) {
    PCMaterial* a = Material(100);
    // Two levels of one group each, both opaque: lists 0x1 and 0x200.
    PCRenderModelInstance* outside = Instance(Spec({1, 1}, {0, 0}, {{0, 10}, {60, 100}}), {a});
    EXPECT_EQ(DrawOnce(outside), std::vector<int32_t>(6, 0));
    PCRenderModelInstance* both = Instance(Spec({1, 1}, {0, 0}, {{0, 60}, {40, 100}}), {a});
    EXPECT_EQ(DrawOnce(both), (std::vector<int32_t>{2, 2, 0, 0, 0, 0}));
}

// Draw keeps what it decided while the levels in range stay the same: an
// instance that moves between levels files, at every distance, what a new
// instance files there.
TEST_F(ModelInstanceTest, AnInstanceMovingBetweenLevelsFilesWhatANewOneWould) {
    PCMaterial* a = Material(100);
    // Level 0: a run of two batchable groups; level 1: a lone one (its run
    // reuses its own drawable).
    const MeshSpec spec = Spec({2, 1}, {0, 0, 0}, {{0, 60}, {40, 100}});
    PCRenderModelInstance* moving = Instance(spec, {a});
    // Depths that put the centre exactly on a level's end and one float past it.
    const float pastSixty = std::nextafter(60.0f, 100.0f) - 50.0f;
    const float shortOfForty = std::nextafter(40.0f, 0.0f) - 50.0f;
    const struct {
        float depth;  // the centre is 50 in front before the move
        std::vector<int32_t> lists;
    } steps[] = {
        {0.0f, {2, 3, 0, 0, 0, 0}},   // both levels
        {30.0f, {1, 1, 0, 0, 0, 0}},  // level 1 only
        {30.0f, {1, 1, 0, 0, 0, 0}},
        {-45.0f, {1, 2, 0, 0, 0, 0}}, // level 0 only
        {200.0f, {0, 0, 0, 0, 0, 0}}, // none
        {0.0f, {2, 3, 0, 0, 0, 0}},
        {10.0f, {2, 3, 0, 0, 0, 0}},        // on level 0's far end
        {pastSixty, {1, 1, 0, 0, 0, 0}},    // just past it
        {10.0f, {2, 3, 0, 0, 0, 0}},
        {-10.0f, {2, 3, 0, 0, 0, 0}},       // on level 1's near end
        {shortOfForty, {1, 2, 0, 0, 0, 0}}, // just short of it
        {-10.0f, {2, 3, 0, 0, 0, 0}},
    };
    for (const auto& step : steps) {
        EXPECT_EQ(DrawOnce(moving, step.depth), step.lists) << step.depth;
        std::vector<const DrawListNode*> kept = {lastScene->m_lists[0].First(), lastScene->m_lists[1].First()};
        std::vector<std::vector<uint32_t>> keptGroups(2);
        for (int l = 0; l < 2; ++l)
            for (const DrawListNode* n = kept[l]; n; n = n->next) {
                const auto* d = static_cast<const PCModelDrawable*>(n->drawable);
                keptGroups[l].push_back(d->groupIndex | d->rowIndex << 8 | d->TriangleCount() << 16);
            }
        if (step.depth == 30.0f) {
            EXPECT_EQ(kept[0]->drawable, kept[1]->drawable) << "the lone group's own drawable";
        }
        PCRenderModelInstance* fresh = Instance(spec, {a});
        EXPECT_EQ(DrawOnce(fresh, step.depth), step.lists) << step.depth;
        for (int l = 0; l < 2; ++l) {
            std::vector<uint32_t> groups;
            for (const DrawListNode* n = lastScene->m_lists[l].First(); n; n = n->next) {
                const auto* d = static_cast<const PCModelDrawable*>(n->drawable);
                groups.push_back(d->groupIndex | d->rowIndex << 8 | d->TriangleCount() << 16);
            }
            EXPECT_EQ(keptGroups[l], groups) << step.depth << " list " << l;
        }
    }
}

TEST_F(ModelInstanceTest, FadeDecidesWhetherAndWhereAGroupIsDrawn) {
    PCMaterial* a = Material(100);
    PCRenderModelInstance* i = Instance(Spec({1}, {0}), {a});
    i->SetMaterialFade(100, 0.0f);
    EXPECT_EQ(DrawOnce(i), std::vector<int32_t>(6, 0));
    i->SetMaterialFade(100, 0.5f);
    EXPECT_EQ(DrawOnce(i), (std::vector<int32_t>{0, 0, 0, 1, 0, 0}));
}

TEST_F(ModelInstanceTest, ALoneBatchableGroupReusesItsDrawable) {
    PCMaterial* a = Material(100);
    PCRenderModelInstance* i = Instance(Spec({1}, {0}), {a});
    EXPECT_EQ(DrawOnce(i), (std::vector<int32_t>{1, 1, 0, 0, 0, 0}));
    EXPECT_EQ(lastScene->m_lists[0].First()->drawable, lastScene->m_lists[1].First()->drawable);
    // Two batchable groups make one batched drawable for the depth list.
    PCRenderModelInstance* two = Instance(Spec({2}, {0, 0}), {a});
    EXPECT_EQ(DrawOnce(two), (std::vector<int32_t>{1, 2, 0, 0, 0, 0}));
    EXPECT_EQ(static_cast<PCModelDrawable*>(lastScene->m_lists[0].First()->drawable)->TriangleCount(), 2u);
}

// Draw takes one block of frame memory for all its drawables and nodes; when
// the frame memory cannot hold the block, what still fits is listed, one
// drawable or node at a time, and the rest is dropped without harm.
TEST_F(ModelInstanceTest, FrameMemoryTooFullForADrawListsWhatStillFits) {
    PCMaterial* a = Material(100);
    // A lone batchable group: its own drawable in list 1, reused for list 0.
    PCRenderModelInstance* i = Instance(Spec({1}, {0}), {a});
    constexpr size_t kDrawable = (sizeof(PCModelDrawable) + 15) & ~size_t{15};
    const struct {
        size_t room;
        std::vector<int32_t> lists;
    } cases[] = {
        {kDrawable + 2 * sizeof(DrawListNode), {1, 1, 0, 0, 0, 0}},  // the whole block
        {kDrawable + sizeof(DrawListNode), {0, 1, 0, 0, 0, 0}},      // the drawable and one node
        {kDrawable, {0, 0, 0, 0, 0, 0}},
        {0, {0, 0, 0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        PCMatrixState matrices(device);
        OpenFrame(matrices);
        FrameHeap* heap = device->CurrentFrameHeap();
        const size_t left = heap->BlockSize() - heap->Used();
        ASSERT_GE(left, c.room + 16);
        ASSERT_NE(heap->Alloc(left - c.room), nullptr);
        ASSERT_EQ(heap->BlockSize() - heap->Used(), c.room);
        ModelDrawContext context;
        context.matrices = &matrices;
        i->Draw(context);
        EXPECT_EQ(CloseFrame(), c.lists) << c.room;
        if (c.lists[0] && c.lists[1])
            EXPECT_EQ(lastScene->m_lists[0].First()->drawable, lastScene->m_lists[1].First()->drawable);
    }
}

TEST_F(ModelInstanceTest, TheCommonInterfaceReachesTheBackendInstance) {
    PCMaterial* a = Material(100);
    PCRenderModelInstance* pc = Instance(Spec({1}, {0}), {a});
    CommonRenderModelInstance* i = pc;
    EXPECT_EQ(i->GetModel(), static_cast<RenderMesh*>(pc->GetModel()));
    EXPECT_EQ(i->GetDevice(), device);
    EXPECT_EQ(i->FindMaterial(kMaterialIdAll), a);
    EXPECT_EQ(i->GetMemorySize(), sizeof(PCRenderModelInstance));
    i->SetMaterialFade(100, 0.5f);
    EXPECT_EQ(pc->ActiveStates()[0].fade, 0.5f);
    const float v[4] = {1, 2, 3, 4};
    i->SetParam(2, v);
    float out[4] = {};
    i->GetParam(2, out);
    EXPECT_EQ(out[2], 3.0f);
    i->SetDepthScale(0.25f);
    EXPECT_EQ(i->GetDepthScale(), 0.25f);
    EXPECT_EQ(DrawOnce(i), (std::vector<int32_t>{0, 0, 0, 1, 0, 0}));
}

// The instance's own value makes no parameter block while it stays 0 and
// one was never needed; once set it is kept, back to 0 included.
TEST_F(ModelInstanceTest, TheInstanceValueLivesInTheParameterBlock) {
    PCRenderModelInstance* i = Instance(Spec({1}, {0}), {Material(100)});
    i->SetInstanceValue(0.0f);
    EXPECT_EQ(i->ActiveParams(), nullptr);
    EXPECT_EQ(i->GetInstanceValue(), 0.0f);
    i->SetInstanceValue(-0.5f);
    ASSERT_NE(i->ActiveParams(), nullptr);
    EXPECT_EQ(i->GetInstanceValue(), -0.5f);
    EXPECT_EQ(i->ActiveParams()->fade, 1.0f) << "the block's other values as a new one has them";
    i->SetInstanceValue(0.0f);
    EXPECT_EQ(i->GetInstanceValue(), 0.0f);
}

TEST_F(ModelInstanceTest, ATranslucentReplacementKeepsThePassesOfTheRowsMaterial) {
    PCMaterial* opaque = Material(100);
    PCMaterial* glass = Material(101, kPassOpaque, 5);
    PCRenderModelInstance* i = Instance(Spec({1}, {0}), {opaque});
    i->ReplaceMaterial(100, glass);
    EXPECT_EQ(DrawOnce(i), (std::vector<int32_t>{1, 1, 0, 0, 0, 0}));
    const auto* d = static_cast<PCModelDrawable*>(lastScene->m_lists[1].First()->drawable);
    EXPECT_EQ(d->state->material, glass) << "set up with the replacement";
}

}  // namespace

// Draw works out once what each group's state and materials ask for; every
// later change must still show in the next frame's lists.
TEST_F(ModelInstanceTest, EveryChangeAfterADrawShowsInTheNextDraw) {
    const uint32_t stencilOn[kStencilRecordWords] = {7, 0, 0, 0, 0, 7, 0, 0, 0, 0, 1};
    struct Case {
        const char* what;
        void (*change)(PCRenderModelInstance*, PCMaterial*, const uint32_t*);
        std::vector<int32_t> lists;
    };
    const Case cases[] = {
        {"hidden", [](PCRenderModelInstance* i, PCMaterial*, const uint32_t*) { i->SetMaterialHidden(100, true); },
         {0, 0, 0, 0, 0, 0}},
        {"faded", [](PCRenderModelInstance* i, PCMaterial*, const uint32_t*) { i->SetMaterialFade(100, 0.5f); },
         {0, 0, 0, 2, 0, 0}},
        {"legacy path", [](PCRenderModelInstance* i, PCMaterial*, const uint32_t*) { i->SetMaterialPath(0); },
         {0, 0, 2, 0, 0, 0}},
        {"unculled: not batchable",
         [](PCRenderModelInstance* i, PCMaterial*, const uint32_t*) { i->SetMaterialWord(100, 5, 0x40); },
         {2, 2, 0, 0, 0, 0}},
        {"stencil on: not batchable",
         [](PCRenderModelInstance* i, PCMaterial*, const uint32_t* s) { i->SetMaterialStencil(100, s); },
         {2, 2, 0, 0, 0, 0}},
        {"the material's new data blends",
         [](PCRenderModelInstance*, PCMaterial* m, const uint32_t*) {
             auto* record = static_cast<MaterialRecord*>(AllocMaterialData(sizeof(MaterialRecord)));
             *record = MaterialRecord{};
             record->id = 100;
             record->passWord = kPassOpaque;
             record->blendMode = 5;
             m->SetData(record, sizeof(MaterialRecord));
         },
         {0, 0, 0, 2, 0, 0}},
    };
    for (const Case& c : cases) {
        PCMaterial* a = Material(100);
        PCRenderModelInstance* i = Instance(Spec({2}, {0, 0}), {a});
        ASSERT_EQ(DrawOnce(i), (std::vector<int32_t>{1, 2, 0, 0, 0, 0})) << c.what;
        c.change(i, a, stencilOn);
        EXPECT_EQ(DrawOnce(i), c.lists) << c.what;
    }
    PCMaterial* a = Material(100);
    PCRenderModelInstance* i = Instance(Spec({1}, {0}), {a});
    DrawOnce(i);
    i->SetMaterialSortBias(100, 2.0f);
    DrawOnce(i);
    EXPECT_EQ(lastScene->m_lists[1].First()->drawable->sortDepth, 52.0f);
}

TEST_F(ModelInstanceTest, TranslucentGroupsAtOneDepthAreOrderedByTheirSortKeys) {
    PCMaterial* a = Material(100);
    MeshSpec spec = Spec({3}, {0, 0, 0});
    const uint32_t keys[3] = {5, 2, 9};
    for (int g = 0; g < 3; ++g) spec.groups[g].sortKey = keys[g];
    PCRenderModelInstance* i = Instance(spec, {a});
    i->SetMaterialFade(100, 0.5f);
    ASSERT_EQ(DrawOnce(i), (std::vector<int32_t>{0, 0, 0, 3, 0, 0}));
    // The job sorted the translucent list: equal depths, smaller sort order first.
    std::vector<uint32_t> order;
    for (DrawListNode* n = lastScene->m_lists[3].First(); n; n = n->next)
        order.push_back(static_cast<PCModelDrawable*>(n->drawable)->Group()->sortKey);
    EXPECT_EQ(order, (std::vector<uint32_t>{2, 5, 9}));
}
