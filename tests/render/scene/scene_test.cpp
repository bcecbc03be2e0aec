/*
 * Checks how a draw list sorts and draws its drawables, and how a render device opens, nests, ends
 * and submits scenes. The list tests use drawables that write what they see to the global
 * `g_drawn`. The scene tests run on the null backend and read its call log, the device's state or
 * the results of probe drawables. Scenes are opened between BeginFrame and EndFrame, and even a
 * refused BeginScene is paired with an EndScene. Drawing happens inside EndFrame, so its results
 * are read after that call.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "render/backend/frame_heap.h"
#include "render/backend/buffer_texture_pool.h"
#include "render/backend/null_system_fixture.h"
#include "render/backend/pc_color_surface.h"
#include "render/backend/pc_render_context.h"
#include "render/backend/pc_render_target.h"
#include "render/backend/pc_render_device.h"
#include "render/backend/pc_state_manager.h"
#include "render/scene/draw_list.h"
#include "render/scene/pc_scene.h"
#include "render/scene/render_view_desc.h"

namespace {

using qel::DrawList;
using qel::FrameHeap;
using qel::PCRenderDevice;
using qel::PCScene;
using qel::RenderDrawable;
using qel::RenderViewDesc;
using namespace qel::gfx;
using testing_gfx::NullSystemTest;
using testing_gfx::ValidSettings;

// Drawables that record the order they were drawn in, with a key Compare orders by.
struct Drawn {
    char kind;
    int key;
    bool hadPrevious;
    // Read at the moment of drawing, because the mirroring of the scene being drawn decides it.
    uint32_t cullStandard;
};
// Points at the running fixture's vector and is null between tests; Draw records nothing while it
// is null.
std::vector<Drawn>* g_drawn = nullptr;

// Each letter makes a separate class out of the same code, which gives the class sort two drawable
// classes to tell apart.
template <char Kind>
struct Keyed final : RenderDrawable {
    explicit Keyed(int k) : key(k) {}
    void Draw(uint32_t, RenderDrawable* previous) override {
        if (g_drawn) g_drawn->push_back({Kind, key, previous != nullptr, qel::PCStateManager::CullPresetMode(1)});
    }
    bool Compare(uint32_t, const RenderDrawable* other) const override {
        // The cast is unchecked, so this may only be called for two drawables of the same letter.
        // Equal keys give false both ways, which leaves ties to the sort's stability.
        return key < static_cast<const Keyed*>(other)->key;
    }
    int key;
};
using A = Keyed<'a'>;
using B = Keyed<'b'>;

// A drawable that runs a check when it is drawn.
struct Probe final : RenderDrawable {
    explicit Probe(std::function<void()> f) : onDraw(std::move(f)) {}
    void Draw(uint32_t, RenderDrawable*) override { onDraw(); }
    // Not an order two probes could be sorted by, so the tests put a single probe in a list.
    bool Compare(uint32_t, const RenderDrawable*) const override { return true; }
    std::function<void()> onDraw;
};

class DrawListTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_drawn = &drawn;
        list.Init(&heap);
    }
    void TearDown() override { g_drawn = nullptr; }
    // Declared before the list, which takes its nodes from this heap and so must not outlive it.
    FrameHeap heap{1 << 20, false, nullptr, "test"};
    DrawList list;
    std::vector<Drawn> drawn;
};

TEST_F(DrawListTest, TwoClassesDrawAllOfOneBeforeTheOtherInCompareOrder) {
    A a3(3), a1(1), a2(2);
    B b2(2), b0(0);
    for (RenderDrawable* d : std::vector<RenderDrawable*>{&a3, &b2, &a1, &b0, &a2}) ASSERT_TRUE(list.Add(d));
    list.SortByClass(1);
    list.DrawAll(1);
    ASSERT_EQ(drawn.size(), 5u);
    // Which class comes first is not fixed, so the test reads it from the first drawable and
    // accepts either order. What it insists on is that the classes do not mix.
    const bool aFirst = drawn[0].kind == 'a';
    const std::string expected = aFirst ? "a1 a2 a3 b0 b2 " : "b0 b2 a1 a2 a3 ";
    std::string got;
    for (const Drawn& d : drawn) got += std::string(1, d.kind) + std::to_string(d.key) + " ";
    EXPECT_EQ(got, expected);
    // The predecessor is handed over only within a class.
    const std::vector<bool> previous = {false, true, aFirst, !aFirst, true};
    for (size_t i = 0; i < drawn.size(); ++i) EXPECT_EQ(drawn[i].hadPrevious, previous[i]) << i;
    EXPECT_EQ(list.Last()->drawable, aFirst ? static_cast<RenderDrawable*>(&b2) : &a3);
}

TEST_F(DrawListTest, DepthSortPutsFarFirstAndEqualDepthsKeepTheirSortOrder) {
    struct Item {
        float depth;
        int order;
    };
    // The index becomes the key. Depth 3 comes first with orders -1 and 0 (keys 5, 1), then depth
    // 2 (key 3), then depth 1 with orders 2, 5 and 7 (keys 2, 0, 4).
    const std::vector<Item> items = {{1, 5}, {3, 0}, {1, 2}, {2, 9}, {1, 7}, {3, -1}};
    std::vector<A> drawables;
    drawables.reserve(items.size());
    for (size_t i = 0; i < items.size(); ++i) {
        drawables.emplace_back(static_cast<int>(i));
        drawables.back().sortDepth = items[i].depth;
        drawables.back().sortOrder = items[i].order;
    }
    for (A& d : drawables) list.Add(&d);
    list.SortByDepth();
    list.DrawAll(128);
    std::vector<int> keys;
    for (const Drawn& d : drawn) keys.push_back(d.key);
    EXPECT_EQ(keys, (std::vector<int>{5, 1, 3, 2, 0, 4}));
}

TEST_F(DrawListTest, ClassSortAgreesWithAStableSortOfTheSameOrder) {
    std::mt19937 random(7);
    std::vector<A> as;
    std::vector<B> bs;
    // Pointers to the elements are kept while the vectors grow, so they must not reallocate. The
    // seed is fixed, so the split of the 1000 drawables between the two classes is the same in
    // every run.
    as.reserve(700);
    bs.reserve(700);
    std::vector<RenderDrawable*> added;
    for (int i = 0; i < 1000; ++i) {
        // Only 50 keys for 1000 drawables, so many are equal and the comparison below also checks
        // the order of ties.
        const int key = static_cast<int>(random() % 50);
        if (random() % 2) {
            as.emplace_back(key);
            added.push_back(&as.back());
        } else {
            bs.emplace_back(key);
            added.push_back(&bs.back());
        }
        list.Add(added.back());
    }
    // The list holds them newest first.
    std::vector<RenderDrawable*> expected(added.rbegin(), added.rend());
    std::stable_sort(expected.begin(), expected.end(), [](const RenderDrawable* l, const RenderDrawable* r) {
        // The class decides first, and Compare is reached only within one class, as its cast
        // requires.
        if (!qel::SameDrawableClass(l, r)) return qel::DrawableClassBefore(l, r);
        return l->Compare(1, r);
    });
    list.SortByClass(1);
    std::vector<RenderDrawable*> got;
    for (auto* n = list.First(); n; n = n->next) got.push_back(n->drawable);
    // Compares pointers, not keys, so two equal drawables that swapped places would be noticed.
    EXPECT_EQ(got, expected);
    EXPECT_EQ(list.Count(), 1000);
}

TEST_F(DrawListTest, AFullHeapListsNothingAndSpliceEmptiesTheSource) {
    // Room for two list nodes; the third Append finds the heap full, returns false and leaves the
    // list as it was.
    FrameHeap tiny(32, false, nullptr, "tiny");
    DrawList small;
    small.Init(&tiny);
    A a(1), b(2), c(3);
    EXPECT_TRUE(small.Append(&a));
    EXPECT_TRUE(small.Append(&b));
    EXPECT_FALSE(small.Append(&c));
    EXPECT_EQ(small.Count(), 2);
    list.Append(&c);
    // The nodes of `small` go behind those already in the list, so the drawing order is c, a, b
    // with keys 3, 1, 2.
    list.Splice(small);
    EXPECT_EQ(list.Count(), 3);
    EXPECT_TRUE(small.Empty());
    EXPECT_EQ(small.First(), nullptr);
    list.DrawAll(1);
    ASSERT_EQ(drawn.size(), 3u);
    EXPECT_EQ(drawn[0].key, 3);
    EXPECT_EQ(drawn[2].key, 2);
}

// Scenes on a render device over the null graphics backend. Without job
// workers the submission job runs inside EndFrame.
class SceneTest : public NullSystemTest {
protected:
    void SetUp() override {
        Use({DefaultNullAdapter()});
        ASSERT_NE(Acquire(), nullptr);
        ASSERT_TRUE(manager->Init(nullptr, ValidSettings(*manager)));
        device = qel::CreateRenderDevice(nullptr, 640, 480, true);
        ASSERT_NE(device, nullptr);
        g_drawn = &drawn;
        // Drops the calls made while the device was set up, so the tests count only their own.
        system_->Log().Clear();
        // 90 degrees with aspect 1: the edge of the view lies at x / z = 1, which keeps the
        // expected numbers below simple. Near 1 and far 101 give a range of 100.
        view.fieldOfView = 1.5707964f;
        view.aspect = 1.0f;
        view.nearPlane = 1.0f;
        view.farPlane = 101.0f;
    }
    void TearDown() override {
        g_drawn = nullptr;
        // The device is released before the base class takes down the backend under it. It is null
        // when SetUp stopped early or a restart failed.
        if (device) device->Release();
        NullSystemTest::TearDown();
    }
    // The floats of the last logged call starting with `prefix`.
    std::vector<float> Last(const std::string& prefix) const {
        std::vector<float> out;
        const auto lines = Log();
        for (auto it = lines.rbegin(); it != lines.rend(); ++it) {
            // The added space makes the register number match as a whole: a prefix ending in 5
            // does not find register 54.
            if (it->rfind(prefix + " ", 0) != 0) continue;
            // Parsing starts behind the prefix, so the register number is not among the floats.
            // Without a matching line the result is empty, which is why callers check the size
            // before indexing.
            std::istringstream in(it->substr(prefix.size()));
            float f;
            while (in >> f) out.push_back(f);
            break;
        }
        return out;
    }
    PCRenderDevice* device = nullptr;
    RenderViewDesc view;
    std::vector<Drawn> drawn;
};

TEST_F(SceneTest, ASeventeenthNestedSceneIsRefusedAndItsEndSceneDoesNothing) {
    device->BeginFrame(0.0f);
    // The first scene does not count towards the stack depth, so 17 scenes give a depth of 16, the
    // limit. The eighteenth BeginScene is the one refused.
    for (int i = 0; i < 17; ++i) device->BeginScene(view, nullptr, nullptr, nullptr);
    EXPECT_EQ(device->SceneStackDepth(), 16);
    PCScene* innermost = device->CurrentScene();
    RenderViewDesc ortho;
    EXPECT_FALSE(device->BeginScene(ortho, nullptr, nullptr, nullptr)) << "refused";
    EXPECT_EQ(device->CurrentScene(), innermost);
    EXPECT_EQ(device->SceneCount(), 17);
    // Only cancels the refusal. If it closed a real scene, the 17 calls below would be one too
    // many and the innermost scene would end too early.
    device->EndScene();  // the refused one's
    EXPECT_EQ(device->CurrentScene(), innermost);
    EXPECT_EQ(device->SceneStackDepth(), 16);
    for (int i = 0; i < 17; ++i) device->EndScene();
    EXPECT_FALSE(device->IsInScene());
    EXPECT_EQ(device->EndedScenes()->Count(), 17);
    device->EndScene();  // nothing open: nothing happens
    device->EndFrame();
}

TEST_F(SceneTest, ASceneTheFrameHeapCannotHoldIsRefusedAndTheCurrentOneStays) {
    device->BeginFrame(0.0f);
    device->BeginScene(view, nullptr, nullptr, nullptr);
    PCScene* outer = device->CurrentScene();
    FrameHeap* heap = device->CurrentFrameHeap();
    // Uses up the frame heap except for 16 bytes, too little for another scene.
    ASSERT_NE(device->AllocFrame(heap->BlockSize() - heap->BytesUsed() - 16), nullptr);
    EXPECT_FALSE(device->BeginScene(view, nullptr, nullptr, nullptr));
    EXPECT_EQ(device->CurrentScene(), outer);
    // Belongs to the refused scene, so the outer one stays current until the next call.
    device->EndScene();
    EXPECT_EQ(device->CurrentScene(), outer);
    device->EndScene();
    EXPECT_EQ(device->CurrentScene(), nullptr);
    device->EndFrame();
}

TEST_F(SceneTest, ANestedSceneRestoresTheOuterConstantsAndFog) {
    const float outerConstant[4] = {1, 2, 3, 4};
    const float innerConstant[4] = {9, 9, 9, 9};
    device->BeginFrame(0.0f);
    // Fog and constant 3 are set before the outer scene begins, so both scenes start with them.
    // The inner scene changes both, and its EndScene has to bring back the values it started with.
    device->SetFogParams(10.0f, 20.0f, 0.1f, 0.2f, 0.3f, true);
    device->SetConstants(3, 1, outerConstant);
    device->BeginScene(view, nullptr, nullptr, nullptr);
    device->BeginScene(view, nullptr, nullptr, nullptr);
    device->SetFogParams(0.0f, 5.0f, 1.0f, 1.0f, 1.0f, false);
    device->SetConstants(3, 1, innerConstant);
    device->EndScene();
    EXPECT_EQ(device->StateBlock().fogStart, 10.0f);
    EXPECT_EQ(device->StateBlock().fogEnd, 20.0f);
    EXPECT_EQ(device->StateBlock().fogEnabled, 1u);
    // The first and last components are checked, so a restore of only part of the register would
    // show.
    EXPECT_EQ(device->StateBlock().constants[3][0], 1.0f);
    EXPECT_EQ(device->StateBlock().constants[3][3], 4.0f);
    device->EndScene();
    device->EndFrame();
}

TEST_F(SceneTest, SubScenesAreEndedNewestFirstBeforeTheirParent) {
    device->BeginFrame(0.0f);
    device->BeginScene(view, nullptr, nullptr, nullptr);
    PCScene* parent = device->CurrentScene();
    device->BeginSubScene(view, nullptr, nullptr, nullptr);
    // The parent points at its newest sub-scene, and each sub-scene points at the next older one
    // through the same field. After the second call the chain is parent, newer, older.
    PCScene* older = parent->m_firstSubScene;
    device->BeginSubScene(view, nullptr, nullptr, nullptr);
    PCScene* newer = parent->m_firstSubScene;
    // A sub-scene does not become current, so it needs no EndScene of its own; the parent's
    // EndScene ends the whole chain.
    EXPECT_EQ(device->CurrentScene(), parent);
    EXPECT_EQ(newer->m_firstSubScene, older);
    EXPECT_TRUE(newer->m_newestSubScene);
    EXPECT_FALSE(older->m_newestSubScene);
    EXPECT_EQ(older->m_parent, parent);
    A inSub(1);
    // Added to the sub-scene directly, since CurrentScene() still returns the parent.
    newer->m_lists[1].Add(&inSub);
    device->EndScene();
    std::vector<PCScene*> ended;
    // Ended scenes are queued in a draw list as drawables, so their order here is the order of
    // submission.
    for (auto* n = device->EndedScenes()->First(); n; n = n->next) ended.push_back(static_cast<PCScene*>(n->drawable));
    EXPECT_EQ(ended, (std::vector<PCScene*>{newer, older, parent}));
    device->EndFrame();
    // The sub-scene drew its list and handed it to the parent, which drew it again.
    ASSERT_EQ(drawn.size(), 2u);
    EXPECT_EQ(parent->m_lists[1].Count(), 1);
}

TEST_F(SceneTest, AMirroredCameraSwapsTheCullModes) {
    device->BeginFrame(0.0f);
    A plain(0), mirrored(1);
    device->BeginScene(view, nullptr, nullptr, nullptr);
    device->CurrentScene()->m_lists[1].Add(&plain);
    device->EndScene();
    RenderViewDesc mirror = view;
    // One negated axis makes the camera's determinant negative, which reverses the winding of
    // every triangle on screen. Culling has to swap too, or the front faces would disappear.
    mirror.camera.m[0][0] = -1.0f;  // right axis flipped
    device->BeginScene(mirror, nullptr, nullptr, nullptr);
    EXPECT_TRUE(device->CurrentScene()->Mirrored());
    device->CurrentScene()->m_lists[1].Add(&mirrored);
    device->EndScene();
    device->EndFrame();
    ASSERT_EQ(drawn.size(), 2u);
    EXPECT_EQ(drawn[0].cullStandard, kCullCCW);
    EXPECT_EQ(drawn[1].cullStandard, kCullCW);
}

TEST_F(SceneTest, ClearFlagsFollowTheClearModeAndTheAlphaPassDropsTheClearAlpha) {
    // In the logged flags 1 is colour, 2 depth and 4 stencil, so mode 1 gives 1, mode 2 gives 6
    // and mode 3 gives 7. Mode 7 is out of range and clears nothing, as mode 0 does. The colour
    // truncates to 63, 127 and 191: 4282351551 is 0xFF3F7FBF, and 4161471 is the same with alpha
    // 0.
    struct Case {
        int32_t mode;
        uint8_t alphaPass;
        const char* clear;  // null: no clear
    } cases[] = {
        {1, 0, "Clear 1 4282351551 1 0"},
        {2, 1, "Clear 6 4161471 1 0"},
        {3, 0, "Clear 7 4282351551 1 0"},
        {3, 1, "Clear 7 4161471 1 0"},
        {0, 0, nullptr},
        {7, 0, nullptr},
    };
    for (const Case& c : cases) {
        system_->Log().Clear();
        RenderViewDesc v = view;
        v.clearMode = c.mode;
        v.alphaPass = c.alphaPass;
        const float color[4] = {0.25f, 0.5f, 0.75f, 1.0f};
        std::copy(color, color + 4, v.clearColor);
        device->BeginFrame(0.0f);
        device->BeginScene(v, nullptr, nullptr, nullptr);
        device->EndScene();
        device->EndFrame();
        if (c.clear) EXPECT_EQ(Count(c.clear), 1) << c.mode << " " << int(c.alphaPass);
        else EXPECT_EQ(CountPrefix("Clear"), 0) << c.mode;
    }
}

TEST_F(SceneTest, LinesAreBatchedInTwoThousandsAndFlushedAsPrimitives) {
    // Two points for each line, so 4002 points make 2001 lines, one more than a batch holds.
    std::vector<qel::LinePoint> points(2 * 2001, qel::LinePoint{1.0f, 2.0f, 3.0f, 0xFFFFFFFFu});
    qel::Matrix4 shift;
    shift.m[3][0] = 10.0f;
    device->BeginFrame(0.0f);
    device->BeginScene(view, nullptr, nullptr, nullptr);
    device->DrawLines(shift, points.data(), 2001, 0);
    device->EndScene();
    device->EndFrame();
    // Line lists (type 2) of 2,000 and 1, each in the depth pre-pass and the opaque pass.
    int twoThousand = 0, one = 0;
    for (const std::string& l : Log()) {
        if (l.rfind("DrawPrimitive 2 ", 0) != 0) continue;
        // The primitive count ends the logged line. The size is tested first, because size() - 5
        // would wrap around on a shorter string.
        twoThousand += l.size() > 5 && l.compare(l.size() - 5, 5, " 2000") == 0;
        one += l.size() > 2 && l.compare(l.size() - 2, 2, " 1") == 0;
    }
    EXPECT_EQ(twoThousand, 2);
    EXPECT_EQ(one, 2);
    // In a dropped frame nothing is batched.
    system_->Faults().lost = true;
    // Makes the manager notice the loss before BeginFrame, so the frame that follows is dropped.
    manager->CheckDeviceLost();
    system_->Log().Clear();
    device->BeginFrame(0.0f);
    device->BeginScene(view, nullptr, nullptr, nullptr);
    device->DrawLines(shift, points.data(), 3, 0);
    EXPECT_TRUE(device->CurrentScene()->m_lists[0].Empty());
    EXPECT_TRUE(device->CurrentScene()->m_lists[2].Empty());
    device->EndScene();
    device->EndFrame();
}

TEST_F(SceneTest, FogWithTheFarPlaneBeyondItsEndClearsToTheFogColour) {
    device->BeginFrame(0.0f);
    device->SetFogParams(10.0f, 50.0f, 1.0f, 0.5f, 0.0f, true);
    view.clearColor[0] = view.clearColor[1] = view.clearColor[2] = 0.0f;
    view.clearColor[3] = 0.0f;
    device->BeginScene(view, nullptr, nullptr, nullptr);
    // The far plane, 101, lies beyond the fog end, 50, so the background takes the fog colour (1,
    // 0.5, 0) in place of black. 0.5 truncates to 0x7F, and alpha is full although the clear
    // colour has 0.
    EXPECT_EQ(device->CurrentScene()->m_clearColor, 0xFFFF7F00u);
    const float* fog = device->CurrentScene()->m_fogVector;
    // Fog at distance d is d / 40 - 10 / 40: 0 at the start, 10, and 1 at the end, 50. The last
    // component holds the end itself.
    EXPECT_FLOAT_EQ(fog[0], -10.0f / 40.0f);
    EXPECT_FLOAT_EQ(fog[1], 1.0f / 40.0f);
    EXPECT_FLOAT_EQ(fog[3], 50.0f);
    device->EndScene();
    device->EndFrame();
}

TEST_F(SceneTest, ViewConstantsMatchTheirGoldenValues) {
    device->BeginFrame(0.0f);
    device->SetSceneFloats(1.0f, 2.0f, 3.0f);
    device->BeginScene(view, nullptr, nullptr, nullptr);
    device->EndScene();
    device->EndFrame();
    // No fog, no environment: only the light-texture row coordinate.
    EXPECT_EQ(Last("SetPixelShaderConstantF 54"), (std::vector<float>{0, 0, 0.75390625f, 0}));
    // Depth range 0 to 0.98 of a projection with near 1 and far 101.
    const std::vector<float> c77 = Last("SetPixelShaderConstantF 77");
    ASSERT_EQ(c77.size(), 4u);
    // The first two values turn a stored depth d into 1 / z = c77[0] * d + c77[1]. Depth 0 gives
    // 1, the near plane; depth 0.98 gives 1 - 1 / 1.01 = 1 / 101, the far plane. The third scales
    // 0 to 0.98 back to 0 to 1.
    EXPECT_NEAR(c77[0], 1.0f / (0.98f * -1.01f), 1e-5);
    EXPECT_NEAR(c77[1], 1.0f, 1e-5);
    EXPECT_NEAR(c77[2], 1.0f / 0.98f, 1e-5);
    EXPECT_EQ(c77[3], 0.0f);
    EXPECT_EQ(Last("SetPixelShaderConstantF 15"), (std::vector<float>{1, 2, 3, 0}));
    const std::vector<float> c58 = Last("SetPixelShaderConstantF 58");
    // Scale and offset from screen coordinates to view rays: x is 2u - 1 and y is -2v + 1. At 90
    // degrees the corner u = v = 0 gives (-1, 1).
    const std::vector<float> rays = {2, -2, -1, 1};
    ASSERT_EQ(c58.size(), rays.size());
    for (size_t i = 0; i < rays.size(); ++i) EXPECT_NEAR(c58[i], rays[i], 1e-5) << i;
}

TEST_F(SceneTest, FogRangesShorterThanOneAreWidenedAndAnEmptySecondRangeGivesNoSlope) {
    device->BeginFrame(0.0f);
    device->SetFogParams(10.0f, 10.5f, 0.0f, 0.0f, 0.0f, true);
    device->BeginScene(view, nullptr, nullptr, nullptr);
    device->EndScene();
    device->EndFrame();
    EXPECT_EQ(Last("SetPixelShaderConstantF 54"), (std::vector<float>{0, 0, 0.75390625f, 0}));
    const std::vector<float> vs22 = Last("SetVertexShaderConstantF 22");
    ASSERT_EQ(vs22.size(), 4u);
    // The range of 0.5 is widened to 1, so the slope is 1 instead of 2 and the offset is -10 / 1.
    // The end is kept as it was given, 10.5.
    EXPECT_FLOAT_EQ(vs22[0], -10.0f);
    EXPECT_FLOAT_EQ(vs22[1], 1.0f);
    EXPECT_FLOAT_EQ(vs22[3], 10.5f);
}

TEST_F(SceneTest, ProjectPointGivesScreenCoordinatesAndDepth) {
    device->BeginFrame(0.0f);
    float untouched[4] = {1, 2, 3, 1};
    // No scene is open, so there is no view to project with and the point stays as it is.
    device->ProjectPoint(untouched);
    EXPECT_EQ(untouched[0], 1.0f);
    device->BeginScene(view, nullptr, nullptr, nullptr);
    float ahead[4] = {10.0f, 5.0f, 20.0f, 1.0f};  // 90 degrees: x / z = 0.5
    device->ProjectPoint(ahead);
    // x: (1 + 10 / 20) / 2 = 0.75. y runs downwards: (1 - 5 / 20) / 2 = 0.375. The third value
    // stays the distance from the eye, 20.
    EXPECT_FLOAT_EQ(ahead[0], 0.75f);
    EXPECT_FLOAT_EQ(ahead[1], 0.375f);
    EXPECT_FLOAT_EQ(ahead[2], 20.0f);
    device->EndScene();
    RenderViewDesc ortho;
    ortho.parallelWidth = 4.0f;
    ortho.parallelHeight = 2.0f;
    ortho.nearPlane = 0.0f;
    ortho.farPlane = 10.0f;
    EXPECT_TRUE(device->BeginScene(ortho, nullptr, nullptr, nullptr));
    float p[4] = {1.0f, 1.0f, 5.0f, 1.0f};
    device->ProjectPoint(p);
    // A parallel view does not divide by the distance: x is (1 + 1 / 2) / 2 = 0.75, and y = 1 is
    // the upper edge, 0. The third value is the depth within the range here, 5 / 10 = 0.5, not a
    // distance.
    EXPECT_FLOAT_EQ(p[0], 0.75f);
    EXPECT_FLOAT_EQ(p[1], 0.0f);
    EXPECT_FLOAT_EQ(p[2], 0.5f);
    device->EndScene();
    device->EndFrame();
}

// Scenes drawing into render targets and copying targets in.
class SceneTargetTest : public SceneTest {
protected:
    qel::PCRenderTarget* Target(uint32_t flags) {
        auto* t = static_cast<qel::PCRenderTarget*>(device->CreateRenderTarget(64, 32, flags));
        // Kept so that TearDown can release the targets before the device that made them.
        targets.push_back(t);
        return t;
    }
    void TearDown() override {
        for (qel::PCRenderTarget* t : targets) t->Release();
        SceneTest::TearDown();
    }
    qel::PCColorSurface* ContextColor() const { return device->GetDefaultContext()->ColorSurface(); }
    // The render device again, over a new device manager on `adapter`.
    bool Restart(const qel::gfx::NullAdapter& adapter) {
        device->Release();
        // Set to null at once, so that TearDown does not release the old device again if the
        // restart fails below. The references to the manager are then released until none is left,
        // since the new adapter needs a new manager.
        device = nullptr;
        while (qel::GetDeviceManager()) qel::GetDeviceManager()->Release();
        Use({adapter});
        if (!Acquire() || !manager->Init(nullptr, ValidSettings(*manager))) return false;
        device = qel::CreateRenderDevice(nullptr, 640, 480, true);
        return device != nullptr;
    }
    std::vector<qel::PCRenderTarget*> targets;
};

TEST_F(SceneTargetTest, ATargetSceneDrawsIntoTheTargetAndGivesTheContextItsSurfacesBack) {
    qel::PCRenderTarget* target = Target(qel::kRenderTargetColor | qel::kRenderTargetDepth);
    qel::PCColorSurface* inTarget = nullptr;
    qel::PCColorSurface* after = nullptr;
    bool heldWhileDrawn = false;
    // Runs inside EndFrame, so it can see surfaces that are bound only while the scene is drawn.
    // It captures locals by reference, and these have to live until EndFrame returns.
    Probe intoTarget([&] {
        inTarget = manager->CurrentColorSurface();
        heldWhileDrawn = target->HoldsTextures();
        EXPECT_EQ(manager->CurrentDepthSurface(), target->TargetDepthSurface());
    });
    Probe intoBackBuffer([&] { after = manager->CurrentColorSurface(); });
    device->BeginFrame(0.0f);
    device->BeginScene(view, target, nullptr, nullptr);
    device->CurrentScene()->m_lists[1].Add(&intoTarget);
    device->EndScene();
    device->BeginScene(view, nullptr, nullptr, nullptr);
    device->CurrentScene()->m_lists[1].Add(&intoBackBuffer);
    device->EndScene();
    device->EndFrame();
    EXPECT_TRUE(heldWhileDrawn);
    ASSERT_NE(inTarget, nullptr);
    // The first scene drew somewhere other than the context's surface, and the second, without a
    // target, drew into that surface again. An empty colour stack shows that each push was undone.
    EXPECT_NE(inTarget, ContextColor());
    EXPECT_EQ(after, ContextColor());
    EXPECT_EQ(manager->ColorStackDepth(), 0u);
    // The job gave the target's textures back once it had drawn with them.
    EXPECT_FALSE(target->HoldsTextures());
    EXPECT_EQ(device->FrameTargetCount(), 0u);
}

TEST_F(SceneTargetTest, SourcesAreCopiedInInsteadOfClearedExceptInTheMainScene) {
    qel::PCRenderTarget* source =
        Target(qel::kRenderTargetColor | qel::kRenderTargetDepth | qel::kRenderTargetPersistent);
    // A persistent target has its textures outside a frame too, which lets the test read their
    // serials before any scene uses them.
    ASSERT_TRUE(source->HoldsTextures());
    // A copy shows up in the log as the source's texture being bound to stage 0, so counting this
    // line counts the copies.
    const std::string sourceColor =
        "SetTexture 0 " + std::to_string(qel::gfx::SerialOf(source->ColorBuffer()->GetD3DTexture()));
    const std::string sourceDepth =
        "SetTexture 0 " + std::to_string(qel::gfx::SerialOf(source->DepthBuffer()->GetD3DTexture()));
    // A copied part is not cleared: a colour source leaves depth and stencil (6), a depth source
    // leaves colour (1), and both leave nothing. The main scene ignores its sources and clears
    // everything (7).
    struct Case {
        const char* name;
        bool main;  // the first scene of the frame without a target
        bool color, depth;
        uint32_t clearFlags;  // 0: no clear
        bool intoSource = false;  // the scene draws into its own source
    } cases[] = {
        {"both sources", false, true, true, 0},
        {"colour source", false, true, false, 6},
        {"depth source", false, false, true, 1},
        {"main scene", true, true, true, 7},
        {"own target as both sources: kept, not copied onto itself", false, true, true, 0, true},
    };
    RenderViewDesc cleared = view;
    cleared.clearMode = 3;
    RenderViewDesc uncleared = view;
    uncleared.clearMode = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        device->BeginFrame(0.0f);
        if (!c.main) {
            // Takes the place of the main scene, so that the scene under test is not the first. It
            // must not clear, because its calls are logged in EndFrame, after the log is emptied
            // below, and would be counted.
            device->BeginScene(uncleared, nullptr, nullptr, nullptr);  // the main scene
            device->EndScene();
        }
        system_->Log().Clear();
        device->BeginScene(cleared, c.intoSource ? source : nullptr, c.color ? source : nullptr,
                           c.depth ? source : nullptr);
        device->EndScene();
        device->EndFrame();
        const bool copies = !c.main && !c.intoSource;
        EXPECT_EQ(Count(sourceColor), c.color && copies ? 1 : 0);
        EXPECT_EQ(Count(sourceDepth), c.depth && copies ? 1 : 0);
        EXPECT_EQ(CountPrefix("Clear "), c.clearFlags ? 1 : 0);
        if (c.clearFlags) {
            // Together with the count above, this shows that the single clear has exactly the
            // expected flags.
            EXPECT_EQ(CountPrefix("Clear " + std::to_string(c.clearFlags) + " "), 1);
        }
    }
}

TEST_F(SceneTargetTest, DepthThatCannotBeSampledIsWrittenIntoAColourCopyByTheDepthPass) {
    qel::PCRenderContext* context = device->GetDefaultContext();
    struct Case {
        const char* name;
        bool readableDepth;
    } cases[] = {{"readable depth texture", true}, {"depth encoded as colour", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The context keeps depth in a texture only when the adapter can sample depth.
        if (!c.readableDepth) {
            qel::gfx::NullAdapter adapter = DefaultNullAdapter();
            // Without a format for depth textures the context cannot keep its depth in one and has
            // to write it as colour.
            adapter.depthTextureFormats.clear();
            ASSERT_TRUE(Restart(adapter));
            // The old context went away with the old device, so the pointer is fetched again. This
            // case comes last because the restart stays in effect for the rest of the test.
            context = device->GetDefaultContext();
        }
        ASSERT_EQ(context->DepthIsTexture(), c.readableDepth);
        qel::PCColorSurface* drawnInto = nullptr;
        bool depthCopy = false;
        // Filled in after BeginScene; the probe captures the variable by reference and reads it
        // when the scene is drawn.
        PCScene* scene = nullptr;
        Probe depthPass([&] {
            drawnInto = manager->CurrentColorSurface();
            depthCopy = scene->m_depthCopy;
        });
        // The copy is bound for the depth pass only, so in both cases the opaque pass draws into
        // the context's own colour surface.
        Probe opaque([&] { EXPECT_EQ(manager->CurrentColorSurface(), context->ColorSurface()); });
        RenderViewDesc cleared = view;
        cleared.clearMode = 3;
        system_->Log().Clear();
        device->BeginFrame(0.0f);
        device->BeginScene(cleared, nullptr, nullptr, nullptr);
        scene = device->CurrentScene();
        scene->m_lists[0].Add(&depthPass);
        scene->m_lists[1].Add(&opaque);
        device->EndScene();
        device->EndFrame();
        EXPECT_EQ(depthCopy, !c.readableDepth);
        EXPECT_EQ(drawnInto, c.readableDepth ? context->ColorSurface() : context->GetDepthCopySurface());
        // The copy starts white (the farthest depth); colour writes are off without it.
        EXPECT_EQ(Count("Clear 1 4294967295 1 0"), c.readableDepth ? 0 : 1);
        EXPECT_EQ(manager->ColorStackDepth(), 0u);
    }
}

TEST_F(SceneTargetTest, RefractionAndLateDrawablesSeeACopyOfTheColourOnlyWhileTheyDraw) {
    qel::PCRenderContext* context = device->GetDefaultContext();
    // Refraction, list 5, gets the copy without asking, but is left out altogether in a scene with
    // a target. The late list, 7, is drawn either way and gets the copy only if the scene asks for
    // it.
    struct Case {
        const char* name;
        int list;
        bool needsCopy;
        bool intoTarget;
        bool drawn, copied;
    } cases[] = {
        {"refraction", 5, false, false, true, true},
        {"refraction into a target", 5, false, true, false, false},
        {"late list asking for the copy", 7, true, false, true, true},
        {"late list without it", 7, false, false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bool drawn = false, copied = false;
        Probe probe([&] {
            drawn = true;
            // The wrapper has a device texture only while a copy exists, so the probe has to look
            // during its own draw; after EndFrame it would find null in each case.
            copied = context->ColorTextureWrapper()->GetDeviceTexture() != nullptr;
        });
        device->BeginFrame(0.0f);
        device->BeginScene(view, c.intoTarget ? Target(qel::kRenderTargetColor) : nullptr, nullptr, nullptr);
        device->CurrentScene()->m_lists[c.list].Add(&probe);
        // Set on the scene, not on the drawable, and before EndScene, so that it is known when the
        // scene is submitted.
        device->CurrentScene()->m_needsSceneCopy = c.needsCopy;
        device->EndScene();
        device->EndFrame();
        EXPECT_EQ(drawn, c.drawn);
        EXPECT_EQ(copied, c.copied);
        EXPECT_EQ(context->ColorTextureWrapper()->GetDeviceTexture(), nullptr) << "the copy is given back";
    }
}

}  // namespace
