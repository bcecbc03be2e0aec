// Glows and the effect draw dispatch: colour lists by age, the fades by
// depth, facing and the owner's fade, growth, the rows and instructions that
// make glows, and the sprites the draw hands on.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "core/math/matrix.h"
#include "core/memory/allocator.h"
#include "core/memory/arena.h"
#include "data/objects/object_tracker.h"
#include "datagen/object_writer.h"
#include "instance/record/instance.h"
#include "render/backend/blend_state.h"
#include "render/layer/arena_object_fixture.h"
#include "render/layer/fx_draw_kinds.h"
#include "render/layer/fx_emitter.h"
#include "render/layer/fx_instance.h"
#include "render/layer/fx_textures.h"
#include "render/layer/glow.h"
#include "render/layer/overlay_pass.h"
#include "render/layer/overlay_state.h"
#include "render/layer/render_view.h"
#include "render/layer/view_queries.h"

namespace {

// What the draw handed on, one entry a quad.
struct SubmittedQuad {
    uint32_t state = 0;
    uint32_t texture = 0;
    FxScreenVertex v[4];
    bool queued = false;
};
// SetUp and Glows::Draw empty this record. A test that calls FX_DrawKinds for several cases has to
// clear it itself, or the quads of an earlier case would be counted again.
std::vector<SubmittedQuad> g_quads;

// The vertices arrive as one run, four to a quad, so quad q starts at 4 * q. They are copied, so a
// test can read them after the draw has returned; a call with no quads adds nothing.
void RecordQuads(uint32_t state, uint32_t texture, const FxScreenVertex* vertices, int32_t quads, bool queued) {
    for (int32_t q = 0; q < quads; ++q) {
        SubmittedQuad s;
        s.state = state;
        s.texture = texture;
        std::memcpy(s.v, vertices + 4 * q, sizeof s.v);
        s.queued = queued;
        g_quads.push_back(s);
    }
}

using testing_fx::ArenaObject;
using testing_fx::FreeActiveEffects;

// The count is written as given, unchecked against the words, so a test can build a list that
// overstates its length: ListBytes(2, {71, 72}) gives 12 bytes that agree, ListBytes(100000, {x})
// only 8.
std::vector<uint8_t> ListBytes(int32_t count, const std::vector<uint32_t>& words) {
    std::vector<uint8_t> out(4 + words.size() * 4);
    std::memcpy(out.data(), &count, 4);
    // An empty vector may have a null data pointer, which memcpy must not be given even for zero
    // bytes.
    if (!words.empty()) std::memcpy(out.data() + 4, words.data(), words.size() * 4);
    return out;
}

// A valid row of which tests alter single fields. Whatever is not set here is zero, so it has no
// life, offset or link target; a target size of -1 means none and leaves that side without growth.
FxGlowRow Row() {
    FxGlowRow row{};
    row.flags = kFxRowEnabled;
    row.creationMode = 1;
    row.anchor = 1;
    row.colourPeriod = 4;
    row.width = 40;
    row.height = 20;
    row.targetWidth = -1;
    row.targetHeight = -1;
    row.effectId = 9;
    return row;
}

// The view is the identity, so the z of a bone is its depth and a test sets up a case by moving
// bones. Glows keep a pointer to the owner, which is why it is a member and lives until TearDown
// has freed them.
class Glows : public ::testing::Test {
protected:
    void SetUp() override {
        GetEffectPool().Reset();
        // The list head is cleared together with the pool; otherwise it could still point at an
        // effect of the emptied pool.
        gActiveEffects = nullptr;
        GetPrimitiveQueue().count = 0;
        g_quads.clear();
        FX_SetScreenQuadHook(&RecordQuads);
        FX_SetViewMatrix(qel::Matrix4{});
        gFxDefaultTextures = FxDefaultTextures{};
        owner.serial = 5;
        owner.boneCountOverride = 4;
        // The pointer starts one matrix into the array, so index -1 is valid storage too; that is
        // why five matrices back a bone count of four.
        owner.boneMatrices = bones + 1;
        owner.prevBoneMatrices = previous + 1;
        Place(0, qel::Vector3(0.0f, 0.0f, 200.0f));
    }
    // Several tests leave their glows alive, so the rest are freed here while the owner still
    // exists. Queued primitives are drawn before the count returns to 0, and the hook is removed
    // only after that.
    void TearDown() override {
        FreeActiveEffects();
        PrimitiveQueue& queue = GetPrimitiveQueue();
        DrawQueuedPrimitives(queue.count, queue.records);
        queue.count = 0;
        FX_SetScreenQuadHook(nullptr);
        gFxDefaultTextures = FxDefaultTextures{};
    }
    void Place(int32_t bone, const qel::Vector3& at) { qel::Matrix4SetTranslation(owner.boneMatrices[bone], at); }
    // A list of one white colour has nothing to blend towards, so any dimming a test sees comes
    // from the fade under test. The answer is null when the default glow texture is not loaded.
    FXGlow* White(int32_t anchor = 0) {
        const uint32_t white = 0x80FFFFFFu;
        return GLOW_Create(&owner, anchor, &white, 1, 1, 30, 30);
    }
    // Draws this one glow without FX_DrawKinds, so other live glows add no quads. It empties the
    // quad record but not the primitive queue.
    void Draw(FXGlow* g) {
        g_quads.clear();
        GLOW_Draw(&owner, FX_GetViewMatrix(), g, nullptr);
    }

    Instance owner;
    qel::Matrix4 bones[5];
    qel::Matrix4 previous[5];
};

// Age divided by the period gives the list entry, the remainder the share of the next one. At age
// 5 of period 10 the colour is half way from 0x800000FF to 0x8000FF00: 255 / 2 is 0x7F in both
// channels, alpha stays 0x80. Age 30 is three whole periods and wraps to the first entry.
TEST_F(Glows, AListColourBlendsFromTheLastOneByAgeAndPeriod) {
    const uint32_t list[3] = {0x800000FFu, 0x8000FF00u, 0x80FF0000u};
    FXGlow* g = GLOW_Create(&owner, 0, list, 3, 10, 30, 30);
    ASSERT_NE(g, nullptr);
    EXPECT_NE(g->colours, list) << "the list is the glow's own copy";
    const struct {
        int32_t age;
        uint32_t colour;
    } cases[] = {{0, list[0]}, {5, 0x80007F7Fu}, {10, list[1]}, {20, list[2]}, {30, list[0]}};
    for (const auto& c : cases) {
        g->age = c.age;
        EXPECT_EQ(GLOW_CurrentColour(*g), c.colour) << "age " << c.age;
    }
}

// The alpha is 128 times (depth - near) / (far - near), held between 0 and 1: at 200 between 100
// and 300 that is 0.5, so 64. An alpha of 0 hands on no quad at all, instead of an invisible one.
TEST_F(Glows, DepthAndTheDistanceFadeDecideWhatIsDrawn) {
    const struct {
        float depth;
        uint16_t fadeNear, fadeFar;
        bool drawn;
        uint32_t alpha;
    } cases[] = {
        {15.0f, 0, 0, false, 0},       // nearer than 20
        {100.0f, 100, 300, false, 0},  // at the near end of the fade
        {200.0f, 100, 300, true, 64},  // half way
        {300.0f, 100, 300, true, 128}, // the far end: full
        {500.0f, 100, 300, true, 128},
    };
    for (const auto& c : cases) {
        Place(0, qel::Vector3(0.0f, 0.0f, c.depth));
        FXGlow* g = White();
        g->fadeNear = c.fadeNear;
        g->fadeFar = c.fadeFar;
        Draw(g);
        ASSERT_EQ(g_quads.size(), c.drawn ? 1u : 0u) << "depth " << c.depth;
        if (c.drawn) {
            EXPECT_EQ(g_quads[0].v[0].colour >> 24, c.alpha) << "depth " << c.depth;
            EXPECT_FLOAT_EQ(g_quads[0].v[0].z, c.depth);
            // Half width 30 x 2 / depth, widened by the aspect correction.
            const float halfWidth = (g_quads[0].v[1].x - g_quads[0].v[0].x) / 2.0f;
            EXPECT_NEAR(halfWidth, 60.0f / c.depth * GetAspectCorrection(), 1e-5f);
        }
        g->Stop();
    }
}

// With a range of 0.5 the brightness rises from 0 at cosine 0.5 to full at 1: cosine 0.75 gives
// (0.75 - 0.5) / 0.5 = 0.5, so red 127. At 0.48 the glow is already outside the range and no quad
// is made.
TEST_F(Glows, AFacingGlowFadesInOverItsFacingRange) {
    // Test 4: the cosine between the view direction (+z) and the direction to
    // the glow, here the bone at 300 in depth and x across.
    const struct {
        float cosine;
        bool drawn;
        int32_t red;   // of 255
    } cases[] = {{1.0f, true, 255}, {0.75f, true, 127}, {0.48f, false, 0}, {0.3f, false, 0}};
    for (const auto& c : cases) {
        const float z = 300.0f;
        // This is z times the tangent of the angle, so the direction (x, 0, z) has exactly the
        // wanted cosine. For 0.75 it gives x = 300 * 0.6614 / 0.75, about 264.6.
        const float x = z * std::sqrt(1.0f - c.cosine * c.cosine) / c.cosine;
        Place(0, qel::Vector3(x, 0.0f, z));
        FXGlow* g = White();
        g->facingAndView = 4;
        g->facingRange = 0.5f;
        Draw(g);
        ASSERT_EQ(g_quads.size(), c.drawn ? 1u : 0u) << "cosine " << c.cosine;
        if (c.drawn) {
            EXPECT_NEAR(static_cast<int32_t>(g_quads[0].v[0].colour & 0xFF), c.red, 1) << "cosine " << c.cosine;
        }
        g->Stop();
    }
}

// An owner fade of 0.75 leaves a quarter: 255 becomes 63 (0x3F) in the colour channels, or alpha
// 128 becomes 32 (0x20) when the blend bits select blend 2. Which channels are dimmed thus depends
// on the blend, and a new blend case needs its own expected word.
TEST_F(Glows, TheOwnersFadeOrTheAgeFadeDimsTheGlow) {
    const struct {
        const char* name;
        float ownerFade;
        int32_t age, fadeIn;
        uint8_t blendBits;
        uint32_t colour;   // 0: nothing drawn
    } cases[] = {
        {"owner fade 0.75: a quarter of red, green and blue", 0.75f, 0, 0, 0, 0x803F3F3Fu},
        {"owner fade 0.75, blend 2: a quarter of alpha", 0.75f, 0, 0, 0x08, 0x20FFFFFFu},
        {"fully faded owner: nothing", 1.0f, 0, 0, 0, 0},
        {"half through the fade-in", 0.0f, 5, 10, 0, 0x807F7F7Fu},
        {"fade-in over", 0.0f, 10, 10, 0, 0x80FFFFFFu},
    };
    for (const auto& c : cases) {
        owner.fade = c.ownerFade;
        FXGlow* g = White();
        g->age = c.age;
        g->fadeIn = static_cast<uint16_t>(c.fadeIn);
        // This assigns the flags, so whatever creation had set is dropped and only the blend bits
        // remain.
        g->flags = c.blendBits;
        Draw(g);
        ASSERT_EQ(g_quads.size(), c.colour != 0 ? 1u : 0u) << c.name;
        if (c.colour != 0) {
            EXPECT_EQ(g_quads[0].v[0].colour, c.colour) << c.name;
        }
        g->Stop();
    }
}

// A glow without a countdown ages but ignores its growth, so 100 ticks at 0.5 leave the scale at
// 1. With a countdown of 10 and a growth of 0.1, nine ticks give 1.9 and the tenth sets the ending
// bit. Comparing the kind for equality also proves that this bit was still clear before.
TEST_F(Glows, OnlyACountdownGrowsAndEndsAGlow) {
    FXGlow* endless = White();
    endless->widthGrowth = 0.5f;
    GLOW_Step(endless, 100, 100.0f);
    EXPECT_FLOAT_EQ(endless->widthScale, 1.0f);
    EXPECT_EQ(endless->age, 100);
    EXPECT_EQ(endless->kind, FX_KIND_GLOW);

    FXGlow* timed = White();
    timed->endCountdown = 10;
    timed->widthGrowth = 0.1f;
    for (int32_t t = 0; t < 9; ++t) GLOW_Step(timed, 1, 1.0f);
    EXPECT_NEAR(timed->widthScale, 1.9f, 1e-5f);
    EXPECT_EQ(timed->kind, FX_KIND_GLOW);
    GLOW_Step(timed, 1, 1.0f);
    EXPECT_TRUE(timed->kind & FX_KIND_ENDING) << "the countdown ran out";
}

// Only owner.position moves here; bone 0 stays at depth 200, where the glow itself would be
// visible. A missing quad therefore comes from the test on the owner's bounds, which a fixed glow
// passes by. The field of view is 60 degrees in radians.
TEST_F(Glows, AnOwnerOutsideTheViewShowsOnlyItsFixedGlows) {
    RenderViewHooks hooks;
    hooks.playerFov = [](const Player*, float) { return 1.0471976f; };
    RENDER_SetViewHooks(hooks);
    owner.modelRadius = 10.0f;
    const struct {
        const char* name;
        qel::Vector3 position;
        bool fixed;
        size_t drawn;
    } cases[] = {
        {"in view", qel::Vector3(0.0f, 0.0f, 200.0f), false, 1},
        {"beside the view", qel::Vector3(1000.0f, 0.0f, 100.0f), false, 0},
        {"behind the camera", qel::Vector3(0.0f, 0.0f, -100.0f), false, 0},
        {"beside the view, fixed", qel::Vector3(1000.0f, 0.0f, 100.0f), true, 1},
    };
    for (const auto& c : cases) {
        owner.position = c.position;
        FXGlow* g = White();
        if (c.fixed) {
            g->flags |= GLOW_FIXED;
            g->fixedPos = qel::Vector3(0.0f, 0.0f, 200.0f);
        }
        Draw(g);
        EXPECT_EQ(g_quads.size(), c.drawn) << c.name;
        g->Stop();
    }
    // The hooks are not reset by TearDown. The loop uses EXPECT and no ASSERT, so a failing case
    // still reaches this line.
    RENDER_SetViewHooks(RenderViewHooks{});
}

// The anchor is the end with the smaller absolute value, sign included, and the span is the
// difference of the absolute values: (2, -5) gives anchor 2 and span 5 - 2 = 3, and (5, 2) gives
// the same after swapping.
TEST_F(Glows, AStreaksAnchorAndSpanComeFromTheSignsOfItsEnds) {
    const struct {
        int32_t a, b, anchor, span;
    } cases[] = {{2, 5, 2, 3}, {5, 2, 2, 3}, {2, -5, 2, 3}, {-2, -5, -2, 3}, {-2, 5, -2, 3}};
    for (const auto& c : cases) {
        FXGlow* g = GLOW_CreateStreak(&owner, c.a, c.b, nullptr, 0, 1, 10, 10);
        ASSERT_NE(g, nullptr);
        EXPECT_EQ(g->mode, 2);
        EXPECT_EQ(g->anchor, c.anchor) << c.a << " " << c.b;
        EXPECT_EQ(g->span, c.span) << c.a << " " << c.b;
    }
}

TEST_F(Glows, AStreakJoinsItsTwoAnchorsOnTheScreen) {
    Place(1, qel::Vector3(-100.0f, 0.0f, 200.0f));
    Place(2, qel::Vector3(100.0f, 0.0f, 200.0f));
    FXGlow* g = GLOW_CreateStreak(&owner, 1, 2, nullptr, 0, 1, 20, 20);
    ASSERT_NE(g, nullptr);
    Draw(g);
    ASSERT_EQ(g_quads.size(), 1u);
    // Centred between the ends (x -1 and 1 on the effect screen), half as
    // wide as 20 x 2 / 200 across the streak.
    float cx = 0.0f;
    for (const FxScreenVertex& v : g_quads[0].v) cx += v.x / 4.0f;
    EXPECT_NEAR(cx, 0.0f, 1e-5f);
    // Vertices 0 and 1 lie across the streak at one end, so for this level streak their distance
    // is vertical: twice 20 * 2 / 200 is 0.4.
    EXPECT_NEAR(std::fabs(g_quads[0].v[0].y - g_quads[0].v[1].y), 0.4f, 1e-5f);
}

// The active list is checked as well, so a refused glow must not leave a half-made effect linked.
TEST_F(Glows, WithoutTheDefaultGlowTextureNoGlowIsMade) {
    gFxDefaultTextures.loaded = false;
    EXPECT_EQ(White(), nullptr);
    EXPECT_EQ(gActiveEffects, nullptr);
}

// A queued sprite reaches the hook and also leaves one record in the primitive queue, both with
// the same state word. The record carries the glow's depth, 200 from bone 0, and TearDown draws
// it.
TEST_F(Glows, QueuedSpritesWaitInTheOverlayQueueWithTheirStateWord) {
    FXGlow* g = White();
    g->flags |= GLOW_QUEUED | 0x10;   // draw mode 3
    Draw(g);
    ASSERT_EQ(g_quads.size(), 1u);
    EXPECT_TRUE(g_quads[0].queued);
    const uint32_t word = qel::BlendStateOfDrawMode(3 | kFxDrawQueued) | 0x811000u;
    EXPECT_EQ(g_quads[0].state, word);
    const PrimitiveQueue& queue = GetPrimitiveQueue();
    ASSERT_EQ(queue.count, 1);
    EXPECT_EQ(queue.records[0].kind, kQueuedScreenQuads);
    EXPECT_EQ(queue.records[0].flags, word);
    EXPECT_EQ(queue.records[0].vertexCount, 4);
    EXPECT_FLOAT_EQ(queue.records[0].depth, 200.0f);
}

// The low bits choose the base word and the higher ones change it independently. Against mode 1
// (0x45), bit 0x10 takes away 0x40, 0x400 adds 0x600, 0x800 adds 0x8000 and 0x4000 adds 0x40000.
TEST(BlendState, TheDrawModeWordFollowsItsBits) {
    const struct {
        uint32_t mode, word;
    } cases[] = {
        {1, 0x45},      {2, 0x44},           {3, 0x46},           {4, 0x47},      {5, 0x4A},
        {0, 0x41},      {0x2000, 0x40},      {0x11, 0x05},        {0x801, 0x8045}, {0x4001, 0x40045},
        {0x401, 0x645},
    };
    for (const auto& c : cases) EXPECT_EQ(qel::BlendStateOfDrawMode(c.mode), c.word) << std::hex << c.mode;
}

// Factors are in 4096ths. Scaling by 2048 halves the three colour channels and keeps alpha, while
// the lerp treats alpha like the others: a quarter of 255 is 0x3F. The depth fade takes the far
// distance before the near one and changes only alpha, so depth 200 between 100 and 300 turns 0x80
// into 0x40.
TEST(EffectColours, ScaleLerpAndDepthFadeWorkPerChannel) {
    EXPECT_EQ(COLOUR_Scale(2048, 0x80FF8040u), 0x807F4020u);
    EXPECT_EQ(COLOUR_Lerp(1024, 0x00000000u, 0xFFFFFFFFu), 0x3F3F3F3Fu);
    const struct {
        float depth;
        uint32_t colour;
    } cases[] = {{50.0f, 0x00FFFFFFu}, {200.0f, 0x40FFFFFFu}, {400.0f, 0x80FFFFFFu}};
    for (const auto& c : cases)
        EXPECT_EQ(COLOUR_FadeByDepth(0x80FFFFFFu, c.depth, 300.0f, 100.0f), c.colour) << c.depth;
    EXPECT_EQ(COLOUR_FadeByDepth(0x80FFFFFFu, 50.0f, 100.0f, 100.0f), 0x80FFFFFFu) << "no fade range";
}

// Dividing by a negative depth would mirror the point onto the screen. It is left in view space
// with its negative z instead, by which a caller can tell it apart.
TEST(EffectProjection, APointBehindTheCameraIsNearAndKeepsItsViewSpacePlace) {
    FX_SetViewMatrix(qel::Matrix4{});
    qel::Vector3 out;
    FX_ProjectToScreen(out, qel::Vector3(10.0f, 20.0f, -100.0f));
    EXPECT_FLOAT_EQ(out.z, -100.0f);
    EXPECT_FLOAT_EQ(out.x, 10.0f) << "not divided by a negative depth";
    EXPECT_FLOAT_EQ(out.y, 20.0f);
    FX_ProjectToScreen(out, qel::Vector3(10.0f, 20.0f, 100.0f));
    EXPECT_FLOAT_EQ(out.x, 10.0f * 2.0f / 100.0f);
    EXPECT_FLOAT_EQ(out.y, 20.0f * (512.0f / 448.0f) * 2.0f / 100.0f);
}

// Each case spoils one condition of a glow that would otherwise draw. A glow remembers its owner's
// serial from creation, so raising the serial to 6 makes it an orphan although the pointer is
// unchanged.
TEST_F(Glows, TheDispatchSkipsEndingOrphanedAndHiddenOwners) {
    const struct {
        const char* name;
        void (*spoil)(FXGlow*, Instance*);
        size_t drawn;
    } cases[] = {
        {"live", [](FXGlow*, Instance*) {}, 1},
        {"ending", [](FXGlow* g, Instance*) { g->kind |= FX_KIND_ENDING; }, 0},
        {"orphaned", [](FXGlow*, Instance* o) { ++o->serial; }, 0},
        {"hidden owner", [](FXGlow*, Instance* o) { o->flags |= kInstanceFlagHidden; }, 0},
    };
    for (const auto& c : cases) {
        owner.serial = 5;
        owner.flags = 0;
        FXGlow* g = White();
        c.spoil(g, &owner);
        g_quads.clear();
        FX_DrawKinds(qel::Matrix4{}, nullptr);
        EXPECT_EQ(g_quads.size(), c.drawn) << c.name;
        // The serial is put back before Stop, so the glow matches its owner again when it is
        // stopped.
        owner.serial = 5;
        g->Stop();
    }
}

TEST_F(Glows, AGlowBehindTheCameraIsNotDrawn) {
    Place(0, qel::Vector3(0.0f, 0.0f, -200.0f));
    White();
    FX_DrawKinds(qel::Matrix4{}, nullptr);
    EXPECT_TRUE(g_quads.empty());
}

TEST_F(Glows, PointTrailsDrawOnlyInTheViewOfTheirUnit) {
    // The renderer is a plain function pointer, so the lambda cannot capture a local and counts in
    // a static. The static outlives the test, hence the explicit reset.
    static int32_t s_drawn;
    s_drawn = 0;
    FX_SetKindRenderer(FX_KIND_POINT_TRAIL, [](FXInstance*, const qel::Matrix4&, const Instance*) { ++s_drawn; });
    FXInstance* trail = GetEffectPool().Alloc();
    ASSERT_NE(trail, nullptr);
    trail->kind = FX_KIND_POINT_TRAIL;
    trail->owner = &owner;
    // The effect is built by hand, so its serial has to be copied from the owner or the dispatch
    // would skip it as orphaned, whatever the unit.
    trail->ownerSerial = owner.serial;
    trail->unitId = 3;
    FXInstance::LinkActive(trail);
    Instance viewer;
    viewer.streamUnitID = 4;
    FX_DrawKinds(qel::Matrix4{}, nullptr);
    FX_DrawKinds(qel::Matrix4{}, &viewer);
    EXPECT_EQ(s_drawn, 0);
    viewer.streamUnitID = 3;
    FX_DrawKinds(qel::Matrix4{}, &viewer);
    EXPECT_EQ(s_drawn, 1);
    FX_SetKindRenderer(FX_KIND_POINT_TRAIL, nullptr);
}

// ---- rows and instructions ----

class GlowRows : public Glows {
protected:
    // Table 1 holds the glow rows. The row is copied in as raw bytes, and each list names by
    // offset the row field that is to refer to it.
    static datagen::ObjectDefinitionSpec Spec(const FxGlowRow& row,
                                              std::vector<datagen::ObjectDefinitionSpec::EffectTables::RowList> lists) {
        datagen::ObjectDefinitionSpec spec;
        spec.modelRecords = {datagen::ObjectModelSpec{}};
        spec.modelSlots = {0};
        spec.effects = datagen::ObjectDefinitionSpec::EffectTables{};
        spec.effects->rowTables[1].resize(sizeof row);
        std::memcpy(spec.effects->rowTables[1].data(), &row, sizeof row);
        spec.effects->rowLists = std::move(lists);
        return spec;
    }
    static datagen::ObjectDefinitionSpec::EffectTables::RowList List(uint32_t at, std::vector<uint8_t> bytes) {
        datagen::ObjectDefinitionSpec::EffectTables::RowList list;
        list.table = 1;
        list.at = at;
        list.bytes = std::move(bytes);
        return list;
    }
};

// The growth per tick takes the width to its target over the life: (80 / 40 - 1) / 10 is 0.1, so
// ten ticks double 40 to 80. The first entry of each list becomes the starting colour and texture.
TEST_F(GlowRows, ARowGivesItsListsSizesAndIdToTheGlow) {
    FxGlowRow row = Row();
    row.life = 10;
    row.targetWidth = 80;
    row.frameTicks = 3;
    row.offset[2] = 7;
    ArenaObject object(Spec(row, {List(offsetof(FxGlowRow, colours), ListBytes(2, {0x80112233u, 0x80445566u})),
                                  List(offsetof(FxGlowRow, textures), ListBytes(2, {71, 72}))}));
    FXGlow* g = GLOW_CreateFromRow(&owner, &object.entry, nullptr, 0, 0, 0, nullptr, 1);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->colourCount, 2);
    EXPECT_EQ(g->colour, 0x80112233u);
    EXPECT_EQ(g->anchor, 1);
    EXPECT_EQ(g->width, 40);
    EXPECT_EQ(g->id, 9);
    EXPECT_EQ(g->endCountdown, 10);
    EXPECT_FLOAT_EQ(g->widthGrowth, (80.0f / 40.0f - 1.0f) / 10.0f);
    EXPECT_FLOAT_EQ(g->heightGrowth, 0.0f) << "no target height";
    EXPECT_EQ(g->frameCount, 2);
    EXPECT_EQ(g->texture, 71u);
    EXPECT_TRUE(g->flags & GLOW_OFFSET);
    EXPECT_FLOAT_EQ(g->offset.z, 7.0f);
}

// The second count is chosen for its product: 0x40000000 entries of 4 bytes are 2^32 bytes, which
// wraps to 0 in 32 bits and would pass a size check done in that width. Absent lists leave the
// neutral colour and the default texture.
TEST_F(GlowRows, ListsThatWouldRunPastTheDataAreAbsent) {
    // Each list claims far more entries than the object holds.
    ArenaObject object(Spec(Row(), {List(offsetof(FxGlowRow, colours), ListBytes(100000, {0x80112233u})),
                                    List(offsetof(FxGlowRow, textures), ListBytes(0x40000000, {71}))}));
    FXGlow* g = GLOW_CreateFromRow(&owner, &object.entry, nullptr, 0, 0, 0, nullptr, 0);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->colours, nullptr);
    EXPECT_EQ(g->colour, 0x80808080u);
    EXPECT_EQ(g->frames, nullptr);
    EXPECT_EQ(g->texture, gFxDefaultTextures.frames[0]);
}

// The last argument decides whether the enable bit counts: the same disabled row is refused with 1
// and made with 0. A row with a link target gives the glow to the linked instance, and without one
// there is no fallback to the caller.
TEST_F(GlowRows, ARowIsRefusedWithoutItsEnableBitOrItsTarget) {
    FxGlowRow off = Row();
    off.flags = 0;
    ArenaObject disabled(Spec(off, {}));
    EXPECT_EQ(GLOW_CreateFromRow(&owner, &disabled.entry, nullptr, 0, 0, 0, nullptr, 1), nullptr);
    EXPECT_NE(GLOW_CreateFromRow(&owner, &disabled.entry, nullptr, 0, 0, 0, nullptr, 0), nullptr);
    FxGlowRow linked = Row();
    linked.target = 1;   // link slot 2, empty
    ArenaObject target(Spec(linked, {}));
    EXPECT_EQ(GLOW_CreateFromRow(&owner, &target.entry, nullptr, 0, 0, 0, nullptr, 0), nullptr);
    Instance other;
    other.serial = 8;
    owner.links[1] = &other;
    FXGlow* g = GLOW_CreateFromRow(&owner, &target.entry, nullptr, 0, 0, 0, nullptr, 0);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->owner, &other);
    EXPECT_EQ(g->ownerSerial, 8u);
    // `other` is a local and is gone before TearDown runs, so its glow is stopped and the link
    // cleared here.
    g->Stop();
    owner.links[1] = nullptr;
}

// The second field is the anchor for ops 1 and 2 but the row for op 6, where the third field is
// the anchor and replaces the row's own: row 0 says 1, the glow gets 3.
TEST_F(GlowRows, TheGlowOpsMakeGlows) {
    ArenaObject object(Spec(Row(), {}));
    const struct {
        const char* name;
        FxEffectInstruction in;
        uint32_t colour;
        uint16_t width, height;
        uint8_t mode;
        int16_t anchor;
    } cases[] = {
        {"op 1: colour 1 of the table", {1, 2, 1, 0, 0, 0.0f}, 0x8010c810u, 50, 100, 1, 2},
        {"op 1: a colour outside the table", {1, 2, 9, 0, 0, 0.0f}, 0x80808080u, 50, 100, 1, 2},
        {"op 2: mode 3, colour 4", {2, 1, 3, 4, 0, 0.0f}, 0x800093e4u, 65, 65, 3, 1},
        {"op 2: mode 0 counts as 1", {2, 1, 0, 5, 0, 0.0f}, 0x80a01010u, 65, 65, 1, 1},
        {"op 6: glow row 0", {6, 0, 3, 0, 0, 0.0f}, 0x80808080u, 40, 20, 1, 3},
    };
    for (const auto& c : cases) {
        FXInstance* e = FX_RunObjectInstruction(&owner, &object.entry, nullptr, &c.in, nullptr, 0, 255, 0, 0, 0,
                                                nullptr);
        ASSERT_NE(e, nullptr) << c.name;
        ASSERT_EQ(e->kind, FX_KIND_GLOW) << c.name;
        auto* g = static_cast<FXGlow*>(e);
        EXPECT_EQ(g->colour, c.colour) << c.name;
        EXPECT_EQ(g->width, c.width) << c.name;
        EXPECT_EQ(g->height, c.height) << c.name;
        EXPECT_EQ(g->mode, c.mode) << c.name;
        EXPECT_EQ(g->anchor, c.anchor) << c.name;
    }
    // No case stops its glow, so this number has to follow the number of cases above.
    EXPECT_EQ(GLOW_CountLive(), 5);
}

}  // namespace
