// Immediate primitives: how flags choose lists, blend and sort depth, how
// the vertex count follows the kind, how quads are batched through the
// shared quad indices, and what the material decides for NGA primitives.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "datagen/light_writer.h"
#include "null_system_fixture.h"
#include "render/backend/pc_light.h"
#include "render/backend/pc_material.h"
#include "render/backend/pc_primitive.h"
#include "render/backend/pc_render_device.h"
#include "render/backend/vertex_layout.h"
#include "render/scene/pc_scene.h"

namespace {

using namespace qel;

// Moves a kind number into the kind field of the flag word, to be ORed with the other flags and
// the blend mode.
uint32_t Kind(uint32_t kind) { return kind << kPrimKindShift; }

// One render device on a null graphics system, whose log of calls the tests read back. A test
// draws between Begin and End: list membership, counts and sort depth can be read while the frame
// is open, but logged draw calls are there only after End.
class PrimitiveTest : public testing_gfx::NullSystemTest {
protected:
    // A failed ASSERT here makes gtest skip the test body but still run TearDown, which is why
    // TearDown tests device for null.
    void SetUp() override {
        Use({gfx::DefaultNullAdapter()});
        ASSERT_NE(Acquire(), nullptr);
        ASSERT_TRUE(manager->Init(nullptr, testing_gfx::ValidSettings(*manager)));
        device = CreateRenderDevice(nullptr, 64, 64, false);
        ASSERT_NE(device, nullptr);
    }
    void TearDown() override {
        // The materials are let go while the device still exists. Then the frames are flushed, and
        // only after that is the device released.
        for (PCMaterial* m : materials) m->Release();
        if (device) {
            device->FlushFrames();
            device->Release();
        }
        NullSystemTest::TearDown();
    }
    // Opens a frame and a scene with a default view, and fetches the scene anew each time, since a
    // test may run several frames.
    void Begin() {
        ASSERT_TRUE(device->BeginFrame(0.0f));
        RenderViewDesc view;
        device->BeginScene(view, nullptr, nullptr, nullptr);
        scene = device->CurrentScene();
    }
    // Ends the scene and the frame and waits until the job has drawn it.
    void End() {
        device->EndScene();
        device->EndFrame();
        device->FlushFrames();
    }
    // Returns the OR of the bits of the lists that hold the drawable. A list's bit does not follow
    // from its index: m_lists[0] has 0x1 and m_lists[2] has 0x100, so an opaque primitive in both
    // gives 0x101. Being twice in one list would not show.
    uint32_t ListBits(const RenderDrawable* d) const {
        uint32_t bits = 0;
        for (int i = 0; i < PCScene::kListCount; ++i)
            for (DrawListNode* n = scene->m_lists[i].First(); n; n = n->next)
                if (n->drawable == d) bits |= PCScene::kListBit[i];
        return bits;
    }
    // Makes a material from a zeroed record with just these fields set. The fixture keeps the
    // pointer and releases it in TearDown, so tests must not release it themselves. The record
    // comes from AllocMaterialData and is handed over with SetData; nothing here frees it.
    PCMaterial* Material(uint32_t passWord, int32_t blend = 0, uint32_t flags = 0) {
        auto* record = static_cast<MaterialRecord*>(AllocMaterialData(sizeof(MaterialRecord)));
        *record = MaterialRecord{};
        // Ids rise with the number of materials made, 0x100, then 0x101, so no two materials of
        // one test share an id.
        record->id = 0x100 + static_cast<uint32_t>(materials.size());
        record->passWord = passWord;
        record->blendMode = blend;
        record->flags = flags;
        auto* m = new PCMaterial();
        m->SetData(record, sizeof(MaterialRecord));
        materials.push_back(m);
        return m;
    }
    // Returns the integer arguments of each logged call of that name, in log order. Reading a line
    // stops at the first text that is no integer, so this suits calls with whole-number arguments
    // only.
    std::vector<std::vector<int64_t>> Calls(const std::string& name) const {
        std::vector<std::vector<int64_t>> out;
        for (const std::string& l : Log()) {
            // Searching backwards from position 0 can match only at the start of the line. The
            // added space keeps out calls whose names merely begin with this one.
            if (l.rfind(name + " ", 0) != 0) continue;
            std::istringstream in(l.substr(name.size()));
            std::vector<int64_t> args;
            int64_t v;
            while (in >> v) args.push_back(v);
            out.push_back(args);
        }
        return out;
    }
    PCRenderDevice* device = nullptr;
    PCScene* scene = nullptr;
    std::vector<PCMaterial*> materials;
};

// Triangles, quads and lines count primitives, so 3 quads need 12 vertices. A strip counts
// vertices: 5 of them draw 3 triangles, and fewer than 3 draw nothing. Zero, negative counts and
// the unknown kind 4 give 0 for both results.
TEST(PrimitiveVertexCounts, FollowTheKindAndRefuseWhatCannotBeDrawn) {
    struct Case {
        uint32_t kind;
        int64_t count;
        uint64_t vertices;
        int64_t drawn;
    } cases[] = {
        {kPrimKindTriangles, 2, 6, 2}, {kPrimKindQuads, 3, 12, 3}, {kPrimKindStrip, 5, 5, 3},
        {kPrimKindStrip, 3, 3, 1},     {kPrimKindStrip, 2, 0, 0},  {kPrimKindStrip, -4, 0, 0},
        {kPrimKindLines, 4, 8, 4},     {kPrimKindQuads, 0, 0, 0},  {kPrimKindTriangles, -1, 0, 0},
        {4, 10, 0, 0},
        // Counted in 64 bits: no wrap for the largest count.
        {kPrimKindQuads, INT32_MAX, 4ull * INT32_MAX, INT32_MAX},
    };
    for (const Case& c : cases) {
        // Starts at -1, which no case expects, so a call that left the result unwritten would fail
        // even where 0 is due.
        int64_t drawn = -1;
        EXPECT_EQ(PrimitiveVertexCount(c.kind, c.count, &drawn), c.vertices) << c.kind << " " << c.count;
        EXPECT_EQ(drawn, c.drawn) << c.kind << " " << c.count;
    }
}

// The low bits of the flags carry the blend mode. Modes 0 and 3 stay opaque and go to the depth
// list 0x1 and the colour list 0x100; mode 4, a given depth or the always-on-top flag sends the
// primitive to 0x80 alone, or to 0x2000 if the late flag is set as well.
TEST_F(PrimitiveTest, FlagsChooseTheListsAndTheBlendMode) {
    struct Case {
        uint32_t flags;
        float depth;
        uint32_t lists;
        int32_t blend;
    } cases[] = {
        {0, 0.0f, 0x101, 0},
        {kPrimNoDepthPass, 0.0f, 0x100, 0},
        {3, 0.0f, 0x101, 3},
        {4, 0.0f, 0x80, 4},
        {kPrimAlwaysOnTop, 0.0f, 0x80, 0},  // always on top makes blend 0 blended
        {kPrimAlwaysOnTop | kPrimLateList, 0.0f, 0x2000, 0},
        {10, 0.0f, 0x101, 1},               // blend 10 draws as 1
        {0, 2.0f, 0x80, 0},                 // a given depth is blended
        {kPrimLateList, 0.0f, 0x101, 0},    // the late list is for blended ones only
    };
    Begin();
    const PrimitiveVertex quad[4] = {};
    for (const Case& c : cases) {
        PCPrimitive* p = device->DrawPrimitive(Matrix4{}, nullptr, quad, 1, c.flags | Kind(kPrimKindQuads), c.depth);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(ListBits(p), c.lists) << std::hex << c.flags;
        EXPECT_EQ(p->BlendMode(), c.blend) << std::hex << c.flags;
        // The blend bits are taken out of the stored flags, so the mode must be read from
        // BlendMode and not from Flags.
        EXPECT_EQ(p->Flags() & kPrimBlendMask, 0u);
    }
    End();
}

// DrawPrimitive answers null in both situations, so callers must check the result before using it.
TEST_F(PrimitiveTest, NothingIsMadeOutsideADrawnFrameOrWhileModelsAreSkipped) {
    const PrimitiveVertex tri[3] = {};
    EXPECT_EQ(device->DrawPrimitive(Matrix4{}, nullptr, tri, 1, 0, 0.0f), nullptr);
    Begin();
    // The switch is looked at on each draw: it takes effect in the middle of an open frame and
    // ends as soon as it is cleared.
    device->skipModels = true;
    EXPECT_EQ(device->DrawPrimitive(Matrix4{}, nullptr, tri, 1, 0, 0.0f), nullptr);
    device->skipModels = false;
    EXPECT_NE(device->DrawPrimitive(Matrix4{}, nullptr, tri, 1, 0, 0.0f), nullptr);
    End();
}

TEST_F(PrimitiveTest, SortDepthIsTheFirstVertexInViewSpaceUnlessGiven) {
    Begin();
    PrimitiveVertex tri[3] = {};
    tri[0].z = 5.0f;
    Matrix4 world;
    // Row 3 holds the translation, so the first vertex goes from z 5 to 25, and the default view
    // adds nothing. A given depth is added to that, 25 + 1.5 = 26.5, unless kPrimGivenDepth makes
    // it stand alone.
    world.m[3][2] = 20.0f;
    EXPECT_FLOAT_EQ(device->DrawPrimitive(world, nullptr, tri, 1, 0, 0.0f)->sortDepth, 25.0f);
    EXPECT_FLOAT_EQ(device->DrawPrimitive(world, nullptr, tri, 1, 0, 1.5f)->sortDepth, 26.5f);
    // Untransformed with the matrix off, the given depth alone with bit 12.
    EXPECT_FLOAT_EQ(device->DrawPrimitive(world, nullptr, tri, 1, kPrimNoMatrix, 0.0f)->sortDepth, 5.0f);
    EXPECT_FLOAT_EQ(device->DrawPrimitive(world, nullptr, tri, 1, kPrimGivenDepth, 7.0f)->sortDepth, 7.0f);
    End();
}

// The shared index buffer covers 1000 quads per pattern, so 2500 quads become draws of 1000, 1000
// and 500. Each draw starts at the same index and moves the base vertex on by 4000 instead.
TEST_F(PrimitiveTest, QuadsAreDrawnInBatchesOfAThousandFromEitherIndexPattern) {
    std::vector<PrimitiveVertex> quads(4 * 2500);
    const uint32_t first = device->QuadIndexBuffer()->FirstIndex();
    for (uint32_t pattern : {0u, static_cast<uint32_t>(kPrimSecondQuadPattern)}) {
        // Each pattern gets a frame of its own, so the calls counted below belong to one pattern
        // only.
        Begin();
        PCPrimitive* p = device->DrawPrimitive(Matrix4{}, nullptr, quads.data(), 2500,
                                               Kind(kPrimKindQuads) | kPrimNoDepthPass | pattern, 0.0f);
        ASSERT_EQ(p->PrimitiveCount(), 2500u);
        // Read before End, while the frame that made the primitive is still open.
        const int64_t base = p->Vertices().firstVertex;
        // The draw calls are issued during End, so clearing here leaves just this frame's calls in
        // the log. With no depth pass each batch is logged once.
        system_->Log().Clear();
        End();
        const auto calls = Calls("DrawIndexedPrimitive");
        ASSERT_EQ(calls.size(), 3u);
        // The second pattern begins after the first one's 1000 quads of 6 indices each, thus 6000
        // further on.
        const int64_t start = first + (pattern ? 6000 : 0);
        // type, base vertex, min index, vertices, start index, triangles
        EXPECT_EQ(calls[0], (std::vector<int64_t>{4, base, 0, 4000, start, 2000}));
        EXPECT_EQ(calls[1], (std::vector<int64_t>{4, base + 4000, 0, 4000, start, 2000}));
        EXPECT_EQ(calls[2], (std::vector<int64_t>{4, base + 8000, 0, 2000, start, 1000}));
    }
}

// Strips that are too short still return a primitive, but one with a count of 0 that issues no
// draw call.
TEST_F(PrimitiveTest, StripsDrawTwoFewerTrianglesAndShortOnesDrawNothing) {
    std::vector<PrimitiveVertex> strip(7);
    Begin();
    PCPrimitive* p = device->DrawPrimitive(Matrix4{}, nullptr, strip.data(), 7, Kind(kPrimKindStrip) | kPrimNoDepthPass, 0.0f);
    EXPECT_EQ(p->PrimitiveCount(), 5u);
    PCPrimitive* shortStrip = device->DrawPrimitive(Matrix4{}, nullptr, strip.data(), 2, Kind(kPrimKindStrip), 0.0f);
    EXPECT_EQ(shortStrip->PrimitiveCount(), 0u);
    PCPrimitive* negative = device->DrawPrimitive(Matrix4{}, nullptr, strip.data(), -5, Kind(kPrimKindStrip), 0.0f);
    EXPECT_EQ(negative->PrimitiveCount(), 0u);
    // More bytes than a pool chunk holds: dropped as a full pool drops it.
    PCPrimitive* huge = device->DrawPrimitive(Matrix4{}, nullptr, strip.data(), INT32_MAX, Kind(kPrimKindQuads), 0.0f);
    // The source array has only 7 vertices, so the oversized request has to be dropped before any
    // vertex is copied.
    EXPECT_EQ(huge->PrimitiveCount(), 0u);
    system_->Log().Clear();
    End();
    const auto draws = Calls("DrawPrimitive");
    // Only the strip of 7 vertices reaches the device, and only once, because it skips the depth
    // pass. The other three leave no trace in the log although they ask for the depth pass too.
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0][0], 5);  // triangle strip
    // The third argument is the primitive count: 7 vertices less 2.
    EXPECT_EQ(draws[0][2], 5);
}

// The last argument of SetLightLists decides where later primitives go, and it holds until the
// next call. With true the triangle lands in the sub-scene's list and the main scene's stays
// empty; with false the next one goes to the main scene.
TEST_F(PrimitiveTest, PrimitivesJoinTheFirstSubSceneWhenTheLightListsSaySo) {
    Begin();
    RenderViewDesc view;
    device->BeginSubScene(view, nullptr, nullptr, nullptr);
    PCScene* sub = scene->m_firstSubScene;
    ASSERT_NE(sub, nullptr);
    const PrimitiveVertex tri[3] = {};
    device->SetLightLists(true, nullptr, 0, nullptr, 0, 0, true);
    // Without the depth pass an opaque primitive is in the colour list alone, so looking at
    // m_lists[2] is enough.
    device->DrawPrimitive(Matrix4{}, nullptr, tri, 1, kPrimNoDepthPass, 0.0f);
    EXPECT_EQ(sub->m_lists[2].Count(), 1);
    EXPECT_EQ(scene->m_lists[2].Count(), 0);
    device->SetLightLists(true, nullptr, 0, nullptr, 0, 0, false);
    device->DrawPrimitive(Matrix4{}, nullptr, tri, 1, kPrimNoDepthPass, 0.0f);
    EXPECT_EQ(scene->m_lists[2].Count(), 1);
    End();
}

// The environment flag beats all material settings. Otherwise pass word 2 leads to 0x400, blend 4
// or always-on-top to 0x80, and a plain material to 0x201, to which material flag 2 adds 0x800,
// giving 0xA01. Unlike for immediate primitives, the late flag works here for an unblended
// material too.
TEST_F(PrimitiveTest, NgaListsFollowTheFlagsAndTheMaterial) {
    VertexLayout* layout = BuildBuiltinVertexLayout(kLayoutB);
    ASSERT_NE(layout, nullptr);
    struct Case {
        uint32_t flags;
        uint32_t passWord;
        int32_t blend;
        uint32_t materialFlags;
        uint32_t lists;
    } cases[] = {
        {kPrimEnvironment, 2, 4, 2, 0x1000},  // list 0x1000 only, whatever the material says
        {kPrimLateList, 0, 0, 0, 0x2000},
        {0, 2, 0, 0, 0x400},
        {0, 0, 4, 0, 0x80},
        {kPrimAlwaysOnTop, 0, 0, 0, 0x80},
        {0, 0, 0, 0, 0x201},
        {0, 0, 0, 2, 0xA01},
    };
    Begin();
    const float vertices[3][4] = {};
    for (const Case& c : cases) {
        PCMaterial* m = Material(c.passWord, c.blend, c.materialFlags);
        PCNGAPrimitive* p = device->DrawNGAPrimitive(Matrix4{}, vertices, layout, 1, c.flags, m, nullptr, 0.0f, 1.0f);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(ListBits(p), c.lists) << std::hex << c.flags << " " << c.passWord;
        EXPECT_EQ(p->PrimitiveCount(), 1u);
    }
    End();
    // The primitives were made with this layout, so it is freed only after End has waited for them
    // to be drawn.
    FreeVertexLayout(layout);
}

// Casting a shadow takes bit 30 of the material's pass word; bit 0 alone is not enough. Blend mode
// 4 makes the caster count as a blended one too.
TEST_F(PrimitiveTest, NgaShadowCastersAndParameterRecords) {
    VertexLayout* layout = BuildBuiltinVertexLayout(kLayoutB);
    const float vertices[4][4] = {};
    Begin();
    // The total is compared with the count taken here, so casters already registered do not
    // matter.
    const int32_t before = device->LightManager().CasterCount();
    PCMaterial* caster = Material(1u | (1u << 30), 4);
    PCNGAPrimitive* a = device->DrawNGAPrimitive(Matrix4{}, vertices, layout, 1, 0, caster, nullptr, 0.0f, 1.0f);
    EXPECT_TRUE(a->CastsShadow());
    EXPECT_EQ(device->LightManager().CasterCount(), before + 1);
    EXPECT_EQ(device->LightManager().BlendedCasterCount(), 1);
    PCNGAPrimitive* b = device->DrawNGAPrimitive(Matrix4{}, vertices, layout, 1, 0, Material(1u), nullptr, 0.0f, 1.0f);
    EXPECT_FALSE(b->CastsShadow());

    // A caller's record is copied with its stencil record; one marked with
    // bit 0 is already in frame memory and used as it is.
    NGAPrimitiveParams params{};
    params.materialParams[2][1] = 3.0f;
    // Eleven words, and the check below reads the last one, so a copy that stopped short would be
    // noticed.
    const uint32_t stencil[11] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
    params.stencil = stencil;
    PCNGAPrimitive* copied = device->DrawNGAPrimitive(Matrix4{}, vertices, layout, 1, 0, caster, &params, 0.0f, 1.0f);
    ASSERT_NE(copied->Params(), nullptr);
    EXPECT_NE(copied->Params(), &params);
    EXPECT_FLOAT_EQ(copied->Params()->materialParams[2][1], 3.0f);
    ASSERT_NE(copied->Params()->stencil, stencil);
    EXPECT_EQ(copied->Params()->stencil[10], 11u);
    auto* inFrame = static_cast<NGAPrimitiveParams*>(device->AllocFrame(sizeof(NGAPrimitiveParams)));
    *inFrame = params;
    // Bit 0 can serve as the mark because the record's alignment leaves it zero in the address.
    // Params gives the address back without the mark.
    const auto* marked = reinterpret_cast<const NGAPrimitiveParams*>(reinterpret_cast<uintptr_t>(inFrame) | 1u);
    // The marked record is not copied, and its stencil pointer still names the local array, which
    // therefore has to live until End has drawn the frame.
    PCNGAPrimitive* direct = device->DrawNGAPrimitive(Matrix4{}, vertices, layout, 1, 0, caster, marked, 0.0f, 1.0f);
    EXPECT_EQ(direct->Params(), inFrame);
    End();
    FreeVertexLayout(layout);
}

TEST_F(PrimitiveTest, NgaPrimitivesDrawEachPassThroughTheirMaterialWithTheirLightSet) {
    // Two primitives of one opaque material and one of a two-sided material:
    // each draws in the depth pass and in the opaque colour pass, the
    // two-sided one twice there; the colour pass loads the light set (the
    // omni light in slot 3: constants from c193, Boolean 3).
    PCLightResource* resource =
        device->CreateLightResource(datagen::PlainLightRecord(kLightOmni, 255, 0, 0, 1.0f, 1000.0f));
    std::unique_ptr<PCRenderLight> light(device->CreateRenderLight(resource));
    light->SetEnabled(true);
    VertexLayout* layout = BuildBuiltinVertexLayout(kLayoutB);
    const float vertices[3][4] = {};
    Begin();
    PCRenderLight* lights[] = {light.get()};
    // Set before the draws, because a primitive takes its light set from the lists in force when
    // it is made.
    device->SetLightLists(true, lights, 1, nullptr, 0, 0, false);
    PCMaterial* opaque = Material(0);
    PCMaterial* twoSided = Material(0, 0, 0x800);
    PCNGAPrimitive* a = device->DrawNGAPrimitive(Matrix4{}, vertices, layout, 1, 0, opaque, nullptr, 0.0f, 1.0f);
    device->DrawNGAPrimitive(Matrix4{}, vertices, layout, 1, 0, opaque, nullptr, 0.0f, 1.0f);
    device->DrawNGAPrimitive(Matrix4{}, vertices, layout, 1, 0, twoSided, nullptr, 0.0f, 1.0f);
    ASSERT_NE(a->Lights(), nullptr);
    EXPECT_EQ(a->Lights()->count, 1);
    End();
    // Two calls for each opaque primitive, and three for the two-sided one: one in the depth pass
    // and two in the colour pass.
    EXPECT_EQ(CountPrefix("DrawPrimitive "), 2 + 2 + 3);
    EXPECT_GE(CountPrefix("SetPixelShaderConstantF 193 "), 1);
    EXPECT_GE(CountPrefix("SetPixelShaderConstantB 3 1"), 1);
    // The light was made from the resource, so it goes first; the flush lets pending frames finish
    // before the resource is released.
    light.reset();
    device->FlushFrames();
    resource->Release();
    FreeVertexLayout(layout);
}

// Compare answers true both ways for equal keys, so it means "may go first" and is not the strict
// ordering std::sort asks for. With different textures exactly one of the two directions is true.
TEST_F(PrimitiveTest, CompareOrdersByShaderPoolAndTexture) {
    Begin();
    const PrimitiveVertex tri[3] = {};
    PCPrimitive* a = device->DrawPrimitive(Matrix4{}, nullptr, tri, 1, 0, 0.0f);
    PCPrimitive* b = device->DrawPrimitive(Matrix4{}, nullptr, tri, 1, 0, 0.0f);
    // Same shader, pool and texture: each may go first.
    EXPECT_TRUE(a->Compare(256, b));
    EXPECT_TRUE(b->Compare(256, a));
    PCPrimitive* other = device->DrawPrimitive(Matrix4{}, device->GetBuiltinTexture(PCRenderDevice::kWhite), tri, 1, 0, 0.0f);
    EXPECT_NE(a->Compare(256, other), other->Compare(256, a));
    End();
}

}  // namespace
