// Model drawables on the null device: what each pass draws, the solid-colour
// and red fallbacks, two-sided drawing, the legacy path, drawing with given
// matrices and triangle capture; and the material pass set-up with its cache.
#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "core/memory/arena.h"
#include "datagen/material_writer.h"
#include "datagen/mesh_writer.h"
#include "datagen/shader_lib_writer.h"
#include "null_system_fixture.h"
#include "render/backend/material_section.h"
#include "render/backend/pc_material.h"
#include "render/backend/pc_matrix_state.h"
#include "render/backend/pc_render_device.h"
#include "render/backend/pc_render_model_instance.h"
#include "render/backend/pc_render_terrain.h"
#include "render/backend/pc_state_manager.h"
#include "render/backend/shader_lib_section.h"
#include "render/scene/pc_scene.h"

namespace {

using namespace qel;

constexpr uint32_t kVertexLib = 200, kPixelLib = 201;
constexpr uint32_t kRsCull = PCStateManager::kCacheRenderState + gfx::kRsCullMode;
constexpr uint32_t kRsStencil = PCStateManager::kCacheRenderState + gfx::kRsStencilEnable;

datagen::Bytes Library(bool pixel, uint32_t variants) {
    std::vector<int> v(variants, 0);
    return datagen::BuildShaderLibrary(
        pixel ? 1 : 0, datagen::BuildShaderTable({{0x300, 0, datagen::MinimalShaderTokens(pixel)}}, v));
}

// Runs models and materials against the null device, which logs its calls as text. A test builds a
// Material, wraps it with Instance, calls Mark, draws a frame and then reads the log from the mark
// on through Calls, SquareDraws or SetsPixelConstant. What the helpers create is kept in the
// vectors below and released in TearDown.
class ModelDrawTest : public testing_gfx::NullSystemTest {
protected:
    void SetUp() override {
        Use({gfx::DefaultNullAdapter()});
        ASSERT_NE(Acquire(), nullptr);
        ASSERT_TRUE(manager->Init(nullptr, testing_gfx::ValidSettings(*manager)));
        device = CreateRenderDevice(nullptr, 64, 64, false);
        ASSERT_NE(device, nullptr);
        LoadLibrary(kVertexLib, Library(false, 0x100));
        LoadLibrary(kPixelLib, Library(true, 8));
        // The set-up cache belongs to no object of the fixture, so it is cleared here; what an
        // earlier test left in it could make a set-up pass for a repeat.
        ResetMaterialSetupCache();
    }
    void TearDown() override {
        // Nothing may be released while a queued frame can still draw it, so the frames are
        // flushed first. Then users go before what they use: instances, models, materials,
        // libraries, and the device last.
        if (device) device->FlushFrames();
        for (PCRenderModelInstance* i : instances) i->Release();
        for (PCRenderModel* m : models) m->Release();
        for (uint32_t id : materialIds) materialSection.ReleaseResource(static_cast<int32_t>(id));
        for (uint32_t id : {kVertexLib, kPixelLib})
            while (libs.GetRefCount(static_cast<int32_t>(id)) > 0) libs.ReleaseResource(static_cast<int32_t>(id));
        if (device) device->Release();
        NullSystemTest::TearDown();
    }
    void LoadLibrary(uint32_t id, const datagen::Bytes& blob) {
        bool skip = true;
        const int32_t h = libs.StartResource(id, 0, static_cast<uint32_t>(blob.size()), &skip);
        if (!skip) libs.HandleResourceData(h, blob.data(), static_cast<uint32_t>(blob.size()), 0);
    }
    // A material section's record with its fix-ups applied as the loader does.
    PCMaterial* Material(datagen::MaterialSpec spec) {
        const datagen::ResSectionSpec section = datagen::BuildMaterialSection(spec);
        bool skip = true;
        const int32_t h = materialSection.StartResource(spec.id, 7, static_cast<uint32_t>(section.data.size()), &skip);
        materialSection.HandleResourceData(h, section.data.data(), static_cast<uint32_t>(section.data.size()), 0);
        auto* data = static_cast<uint8_t*>(materialSection.GetResourceDataPointer(h));
        // These words must be patched before HandleResourceEnd, which passes the block on to the
        // material. table0 offsets are in bytes, while table4 counts in words, hence its factor 4.
        for (const auto& f : section.table0) {
            const uint32_t offset = ArenaOffsetOf(data + f.targetOffset);
            std::memcpy(data + f.patchOffset, &offset, 4);
        }
        for (const auto& f : section.table4) {
            uint32_t id;
            std::memcpy(&id, data + 4 * f.patchWord, 4);
            const int32_t lh = libs.FindResource(id);
            const uint32_t offset = lh == -1 ? 0 : ArenaOffsetOf(libs.GetBaseResourcePointer(lh));
            std::memcpy(data + 4 * f.patchWord, &offset, 4);
        }
        materialSection.HandleResourceEnd(h, ResSectionRecord{});
        materialIds.push_back(spec.id);
        return static_cast<PCMaterial*>(materialSection.GetBaseResourcePointer(h));
    }
    // Without libraries the record also has no slot block, which gives a material that can only be
    // drawn in the solid colour. Neither form has a depth library; a test that needs one sets
    // depthLib.
    static datagen::MaterialSpec Spec(uint32_t id, bool libraries = true) {
        datagen::MaterialSpec m;
        m.id = id;
        m.passWord = 1u | (1u << 30);
        if (libraries) {
            m.vertexLib = kVertexLib;
            m.colorLib = kPixelLib;
            m.slots[0] = datagen::MaterialSlotSpec{0, {datagen::SlotEntry(kAttrPosition, 1),
                                                       datagen::SlotEntry(kAttrTexcoord1, 9)}};
        }
        return m;
    }
    // The demo square with `groups` groups of its two triangles (one each
    // past the first draws the same triangles again).
    PCRenderModelInstance* Instance(const std::vector<PCMaterial*>& groupMaterials) {
        datagen::MeshSpec spec = datagen::DemoModelSpec(1, 1);
        spec.textureIds.clear();
        // The texture table is emptied, so the group must not go on naming an index into it.
        spec.groups[0].textures[0] = kMeshNoTexture;
        spec.materialIds.clear();
        spec.groups.resize(groupMaterials.size(), spec.groups[0]);
        for (size_t g = 0; g < groupMaterials.size(); ++g) {
            spec.materialIds.push_back(static_cast<uint32_t>(g + 1));
            spec.groups[g].material = static_cast<uint32_t>(g);
        }
        spec.rows[0].groupCount = static_cast<uint32_t>(groupMaterials.size());
        const datagen::MeshBlob blob = datagen::BuildMeshBlob(spec);
        PCRenderModel* model = device->CreateRenderModel(static_cast<uint32_t>(blob.data.size()));
        model->ReceiveData(blob.data.data(), static_cast<uint32_t>(blob.data.size()), 0);
        uint8_t* data = model->GetData();
        auto put = [&](uint32_t pos, uint32_t value) { std::memcpy(data + pos, &value, 4); };
        put(0, ArenaOffsetOf(data + blob.headerPos));
        put(4, ArenaOffsetOf(data + blob.textureTablePos));
        put(8, ArenaOffsetOf(data + blob.materialTablePos));
        // The entries follow a leading word, so material 0 goes to byte 4 of the table and
        // material 1 to byte 8. The cast to IMaterial matters because a base subobject can lie at
        // another address than the whole object, and the stored offset has to be that of the
        // interface.
        for (size_t i = 0; i < groupMaterials.size(); ++i)
            put(blob.materialTablePos + 4 + static_cast<uint32_t>(i) * 4,
                ArenaOffsetOf(static_cast<IMaterial*>(groupMaterials[i])));
        model->Resolve();
        models.push_back(model);
        PCRenderModelInstance* instance = device->CreateModelInstance(model);
        instances.push_back(instance);
        return instance;
    }
    // One frame with one scene in which `draw` runs; waits until the job drew it.
    template <class F>
    void Frame(F draw) {
        ASSERT_TRUE(device->BeginFrame(0.0f));
        RenderViewDesc view;
        view.fieldOfView = 1.0471976f;
        view.aspect = 1.0f;
        view.nearPlane = 1.0f;
        view.farPlane = 1000.0f;
        device->BeginScene(view, nullptr, nullptr, nullptr);
        device->SetLightLists(true, nullptr, 0, nullptr, 0, 0, false);
        scene = device->CurrentScene();
        draw();
        device->EndScene();
        device->EndFrame();
        // Drawing happens in a job; without this wait a test could read the log before the draws
        // are in it.
        device->FlushFrames();
    }
    void DrawFrame(PCRenderModelInstance* instance) {
        const Matrix4 identity;
        Frame([&] { instance->DrawWithMatrices(identity.m[0]); });
    }
    // The argument lists of the logged calls named `name` since the last Mark.
    std::vector<std::vector<double>> Calls(const std::string& name) const {
        std::vector<std::vector<double>> out;
        const std::vector<std::string> log = Log();
        for (size_t i = mark; i < log.size(); ++i) {
            // The space after the name is part of the match, so a longer call name that merely
            // begins the same way is passed over. The numbers behind it become the arguments, up
            // to the first word that is not a number: a name followed by 5 1 0 0 1 gives {5, 1, 0,
            // 0, 1}.
            if (log[i].rfind(name + " ", 0) != 0) continue;
            std::istringstream in(log[i].substr(name.size()));
            std::vector<double> args;
            double v;
            while (in >> v) args.push_back(v);
            out.push_back(args);
        }
        return out;
    }
    void Mark() { mark = Log().size(); }
    // Draws of the square's two triangles.
    size_t SquareDraws() const {
        size_t n = 0;
        // The last argument is the triangle count; each group of the square has 2, which tells its
        // draws from those of other sizes.
        for (const auto& args : Calls("DrawIndexedPrimitive")) n += !args.empty() && args.back() == 2;
        return n;
    }
    // Matches a single call whose first argument is the register and whose remaining values are
    // exactly the ones given, so an upload of several registers at once is not found through one
    // of them.
    bool SetsPixelConstant(uint32_t reg, std::vector<double> value) const {
        for (auto args : Calls("SetPixelShaderConstantF"))
            if (!args.empty() && args[0] == reg && std::vector<double>(args.begin() + 1, args.end()) == value)
                return true;
        return false;
    }
    PCStateManager* Sm() const { return manager->StateManager(); }

    PCRenderDevice* device = nullptr;
    PCScene* scene = nullptr;
    ShaderLibSection libs;
    MaterialSection materialSection;
    std::vector<uint32_t> materialIds;
    std::vector<PCRenderModel*> models;
    std::vector<PCRenderModelInstance*> instances;
    size_t mark = 0;
};

TEST_F(ModelDrawTest, TheSquareIsDrawnInTheDepthPassAndAgainInTheColourPassEveryFrame) {
    PCRenderModelInstance* instance = Instance({Material(Spec(0x500))});
    Mark();
    DrawFrame(instance);
    EXPECT_EQ(SquareDraws(), 2u);
    Mark();
    DrawFrame(instance);
    EXPECT_EQ(SquareDraws(), 2u);
    // Neither fallback colour was needed.
    EXPECT_FALSE(SetsPixelConstant(5, {1, 0, 0, 1}));
    EXPECT_FALSE(SetsPixelConstant(5, {0, 1, 1, 1}));
}

TEST_F(ModelDrawTest, AFailedDrawIsDrawnAgainInRed) {
    PCRenderModelInstance* instance = Instance({Material(Spec(0x501))});
    system_->Faults().failDraw = 1;
    Mark();
    DrawFrame(instance);
    EXPECT_EQ(SquareDraws(), 3u) << "the failed depth draw, its retry, the colour draw";
    EXPECT_TRUE(SetsPixelConstant(5, {1, 0, 0, 1}));
}

TEST_F(ModelDrawTest, AMaterialWithoutShadersIsDrawnInSolidCyan) {
    PCRenderModelInstance* instance = Instance({Material(Spec(0x502, false))});
    Mark();
    DrawFrame(instance);
    EXPECT_EQ(SquareDraws(), 2u);
    EXPECT_TRUE(SetsPixelConstant(5, {0, 1, 1, 1}));
}

TEST_F(ModelDrawTest, TwoSidedMaterialsDrawReversedThenStandardInTheColourPass) {
    datagen::MaterialSpec spec = Spec(0x503);
    // 0x800 is the two-sided bit; the depth pass still draws such a group once.
    spec.flags = 0x800;
    PCRenderModelInstance* instance = Instance({Material(spec)});
    Mark();
    DrawFrame(instance);
    EXPECT_EQ(SquareDraws(), 3u) << "one depth draw, two colour draws";
    bool reversed = false;
    // The reversed state is replaced again before the frame ends, so the cache word no longer
    // shows it and the log has to be searched.
    for (const auto& args : Calls("SetRenderState"))
        reversed |= args.size() == 2 && args[0] == double{gfx::kRsCullMode} && args[1] == double{gfx::kCullCW};
    EXPECT_TRUE(reversed);
    EXPECT_EQ(Sm()->CacheWord(kRsCull), static_cast<uint32_t>(gfx::kCullCCW)) << "standard culling afterwards";
}

TEST_F(ModelDrawTest, TheLegacyPathFilesItsOwnDrawablesAndDrawsThem) {
    PCRenderModelInstance* instance = Instance({Material(Spec(0x504))});
    instance->SetMaterialPath(0);
    Mark();
    bool legacy = false;
    const Matrix4 identity;
    Frame([&] {
        instance->DrawWithMatrices(identity.m[0]);
        // Read inside the frame, while the scene's lists still hold what was filed; the cast tells
        // the legacy drawable from the normal one.
        DrawListNode* node = scene->m_lists[2].First();  // list 0x100
        legacy = node && dynamic_cast<PCDeferredLegacyPrimGroup*>(node->drawable) != nullptr;
    });
    EXPECT_TRUE(legacy);
    EXPECT_EQ(SquareDraws(), 1u);
}

TEST_F(ModelDrawTest, EachDrawWithMatricesKeepsItsOwnMatrices) {
    PCRenderModelInstance* instance = Instance({Material(Spec(0x505))});
    std::vector<float> seen;
    Frame([&] {
        Matrix4 a, b;
        a.m[3][0] = 1.0f;
        b.m[3][0] = 2.0f;
        instance->DrawWithMatrices(a.m[0]);
        instance->DrawWithMatrices(b.m[0]);
        // Element 12 is row 3, column 0 (3 * 4 + 0), the x translation that the two calls set to 1
        // and 2. Equal values would mean that both drawables share one set of matrices. Only the
        // difference is checked, not which comes first.
        for (DrawListNode* n = scene->m_lists[0].First(); n; n = n->next)
            seen.push_back(static_cast<PCModelDrawable*>(n->drawable)->matrices->Matrices()[12]);
    });
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_NE(seen[0], seen[1]);
}

class CaptureCount final : public ITriangleCapture {
public:
    void CaptureTriangleList(const TerrainCaptureList& list) override {
        lists.push_back(list.triangleCount);
        stride = list.stride;
    }
    std::vector<uint32_t> lists;
    uint32_t stride = 0;
};

TEST_F(ModelDrawTest, CaptureHandsOverEveryGroupThatIsNotHidden) {
    PCMaterial* a = Material(Spec(0x506));
    PCMaterial* b = Material(Spec(0x507));
    PCRenderModelInstance* instance = Instance({a, b});
    PCMatrixState matrices(device);
    ASSERT_TRUE(device->BeginFrame(0.0f));
    matrices.Allocate(1);
    ModelDrawContext context;
    context.matrices = &matrices;
    CaptureCount all;
    instance->CaptureTriangles(&all, context);
    EXPECT_EQ(all.lists, (std::vector<uint32_t>{2, 2}));
    EXPECT_EQ(all.stride, 20u);
    instance->SetMaterialHidden(0x507, true);
    CaptureCount shown;
    instance->CaptureTriangles(&shown, context);
    EXPECT_EQ(shown.lists, (std::vector<uint32_t>{2}));
    device->EndFrame();
}

// The set-up on its own, outside any frame.
class MaterialSetupTest : public ModelDrawTest {
protected:
    // Tests change this object between calls, so a set-up must notice new values and not only a
    // new address.
    PrimGroupState state;
};

TEST_F(MaterialSetupTest, ARepeatedColourSetUpChangesNothing) {
    PCMaterial* m = Material(Spec(0x510));
    state.material = m;
    m->SetupColorPass(state, nullptr, nullptr, 0, 0, false);
    Mark();
    m->SetupColorPass(state, nullptr, nullptr, 0, 0, false);
    EXPECT_EQ(Log().size(), mark);
    // Another group state redoes the per-group part (here: its depth bias).
    PrimGroupState other = state;
    other.renderFlags = 1u << 29;
    m->SetupColorPass(other, nullptr, nullptr, 0, 0, false);
    EXPECT_GT(Log().size(), mark);
}

TEST_F(MaterialSetupTest, AFadingOpaqueGroupBlendsInTheTranslucentPass) {
    PCMaterial* m = Material(Spec(0x511));
    state.material = m;
    state.fade = 0.5f;
    Mark();
    m->SetupColorPass(state, nullptr, nullptr, 0, 0, true);
    EXPECT_EQ(Sm()->CacheWord(PCStateManager::kCacheBlendMode), 4u);
    EXPECT_TRUE(SetsPixelConstant(98, {0.5, 0, 0, 0}));
    // The same state object with another fade: if it passed for a repeat, blend mode 4 would stay
    // set.
    state.fade = 1.0f;
    m->SetupColorPass(state, nullptr, nullptr, 0, 0, true);
    EXPECT_EQ(Sm()->CacheWord(PCStateManager::kCacheBlendMode), 0u);
}

TEST_F(MaterialSetupTest, CullingFollowsTheNoCullBitsUnlessTwoSided) {
    struct Case {
        uint32_t flagWord, renderFlags;
        bool translucentBlend;  // blend mode 4: stencil and cull by the two-sided pass rule
        uint32_t cull;
    };
    // Bit 0x80 of the material flags and bit 0x40 of the render flags each turn culling off. The
    // two-sided bit 0x800 overrides them only in the blended case: 0x880 gives no culling when
    // opaque and CCW when blended.
    const Case cases[] = {
        {0, 0, false, gfx::kCullCCW},          {0, 0x40, false, gfx::kCullNone},
        {0x80, 0, false, gfx::kCullNone},      {0x880, 0, false, gfx::kCullNone},
        {0x880, 0, true, gfx::kCullCCW},       {0x800, 0x40, true, gfx::kCullCCW},
        {0, 0x40, true, gfx::kCullNone},
    };
    uint32_t id = 0x520;
    for (const Case& c : cases) {
        // Each case takes a new id, because loading an id a second time would share the first
        // material and ignore the new flags.
        datagen::MaterialSpec spec = Spec(id++);
        spec.flags = c.flagWord;
        spec.blendMode = c.translucentBlend ? 4 : 0;
        PCMaterial* m = Material(spec);
        PrimGroupState s;
        s.material = m;
        s.renderFlags = c.renderFlags;
        m->SetupColorPass(s, nullptr, nullptr, 0, 0, c.translucentBlend);
        EXPECT_EQ(Sm()->CacheWord(kRsCull), c.cull) << "flags " << c.flagWord << " render flags " << c.renderFlags;
    }
}

TEST_F(MaterialSetupTest, DepthBiasFollowsRenderFlagBit29) {
    PCMaterial* m = Material(Spec(0x530));
    state.material = m;
    state.renderFlags = 1u << 29;
    m->SetupDepthPass(state, nullptr, 0, false, 0);
    EXPECT_EQ(Sm()->CacheWord(PCStateManager::kCacheRenderState + 195), 0xB7000080u);
    // Read as a float, 0xB7000080 has its sign set, exponent 110 and mantissa 0x80: -(2^-17) * (1
    // + 128 / 2^23), about -7.6295e-6. The device takes float states as raw bits, so the cache
    // word is compared as an integer.
    float bias;
    const uint32_t bits = kMaterialSetupDepthBiasBits;
    std::memcpy(&bias, &bits, 4);
    EXPECT_NEAR(bias, -7.6295e-6f, 1e-10f);
    // The bias has to be set back to 0 by the next group without the bit; otherwise it would stay
    // on for draws that did not ask for it.
    PrimGroupState plain = state;
    plain.renderFlags = 0;
    m->SetupDepthPass(plain, nullptr, 0, false, 0);
    EXPECT_EQ(Sm()->CacheWord(PCStateManager::kCacheRenderState + 195), 0u);
}

TEST_F(MaterialSetupTest, WithoutADepthLibraryTheExtraPassDrawsNothingAndBlendedDepthFallsBackToRed) {
    datagen::MaterialSpec spec = Spec(0x531);
    spec.blendMode = 4;
    PCMaterial* m = Material(spec);
    state.material = m;
    // Spec leaves depthLib unset: the extra pass then returns false, which means there is nothing
    // to draw, whereas the depth pass of a blended material still sets itself up, in red.
    EXPECT_FALSE(m->SetupExtraPass(state, nullptr, 0));
    Mark();
    m->SetupDepthPass(state, nullptr, 0, false, 0);
    EXPECT_TRUE(SetsPixelConstant(5, {1, 0, 0, 1}));
    spec.id = 0x532;
    spec.depthLib = kPixelLib;
    PCMaterial* withDepth = Material(spec);
    state.material = withDepth;
    EXPECT_TRUE(withDepth->SetupExtraPass(state, nullptr, 0));
}

TEST_F(MaterialSetupTest, StencilRecordsSetFrontAndBackStates) {
    PCMaterial* m = Material(Spec(0x540));
    state.material = m;
    // Word 10 holds the switches, 0x1 for the front and 0x100 for the back. Indices are translated
    // to device values: comparison 2 becomes 3, and operation 9, which is unknown, becomes 1,
    // keep. The reference value 5 passes through unchanged.
    uint32_t record[kStencilRecordWords] = {2, 5, 1, 6, 9, 3, 0, 2, 4, 5, 0};
    state.stencil = record;
    auto rs = [&](uint32_t n) { return Sm()->CacheWord(PCStateManager::kCacheRenderState + static_cast<int>(n)); };
    m->ApplyStencilAndCull(state, false);
    EXPECT_EQ(rs(gfx::kRsStencilEnable), 0u) << "both switches off";
    record[10] = 0x1;
    m->ApplyStencilAndCull(state, false);
    EXPECT_EQ(rs(gfx::kRsStencilEnable), 1u);
    EXPECT_EQ(rs(56), 3u) << "comparison index 2 is the device's less-or-equal... equal";
    EXPECT_EQ(rs(57), 5u);
    EXPECT_EQ(rs(55), 3u) << "replace";
    EXPECT_EQ(rs(53), 6u) << "invert";
    EXPECT_EQ(rs(54), 1u) << "an unknown operation keeps";
    EXPECT_EQ(rs(185), 0u);
    // Back only: state 185 turns two-sided stencil on, 186 to 189 carry the back values, and the
    // front is set to always pass and keep, so that the record's front words have no effect.
    record[10] = 0x100;
    m->ApplyStencilAndCull(state, false);
    EXPECT_EQ(rs(185), 1u);
    EXPECT_EQ(rs(56), static_cast<uint32_t>(gfx::kCmpAlways)) << "front off: always, keep, keep, keep";
    EXPECT_EQ(rs(55), 1u);
    EXPECT_EQ(rs(189), 4u);
    EXPECT_EQ(rs(188), 7u) << "increment (wrapping)";
    EXPECT_EQ(rs(186), 8u);
    EXPECT_EQ(rs(187), 5u);
    // Without a group record the material's default (all off) holds.
    state.stencil = nullptr;
    m->ApplyStencilAndCull(state, false);
    EXPECT_EQ(Sm()->CacheWord(kRsStencil), 0u);
}

TEST_F(MaterialSetupTest, InstanceParametersPastTheBlockAreZeros) {
    datagen::MaterialSpec spec = Spec(0x550);
    // First 6 and count 4 ask for vectors 6 to 9, but the block ends at 7. The upload keeps its
    // full length, 4 vectors or 16 floats, with zeros for 8 and 9 instead of whatever lies behind
    // the block.
    spec.instanceVertexFirst = 6;
    spec.instanceVertexCount = 4;
    PCMaterial* m = Material(spec);
    ModelInstanceParams params;
    for (int i = 0; i < 8; ++i) params.params[i][0] = static_cast<float>(i + 1);
    Mark();
    m->LoadMaterialVertexConstants(&params, false);
    const auto calls = Calls("SetVertexShaderConstantF");
    ASSERT_EQ(calls.size(), 1u);
    // The register comes first, then the floats: arguments 1, 5 and 9 are the x components of
    // vectors 6, 7 and 8.
    EXPECT_EQ(calls[0][0], 63);
    EXPECT_EQ(calls[0].size(), 1u + 16u);
    EXPECT_EQ(calls[0][1], 7);
    EXPECT_EQ(calls[0][5], 8);
    EXPECT_EQ(calls[0][9], 0) << "vector 8 is past the block";
}

}  // namespace
