// Environment records blended into the post effects and the scene, the
// effects' submission with the neutral remainder, the post-effect set's
// lifetime with the device, and the blur's chain of passes on the null device.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "datagen/environment_writer.h"
#include "null_system_fixture.h"
#include "render/backend/buffer_texture_pool.h"
#include "render/backend/pc_render_device.h"
#include "render/backend/post_effect_set.h"
#include "render/scene/pc_scene.h"

namespace {

using namespace qel;

// Owns a render device on top of the base fixture's manager, plus one record that the tests fill
// in and submit between Begin and End. Tests that need other settings release the device, run the
// base TearDown and call Start again.
class PostEffectsTest : public testing_gfx::NullSystemTest {
protected:
    void SetUp() override { Start(true, true); }
    void Start(bool effects, bool depthOfField) {
        Use({gfx::DefaultNullAdapter()});
        ASSERT_NE(Acquire(), nullptr);
        // The mode id comes from the manager's adapter list, so the manager has to be acquired
        // before the settings can be built.
        PCDeviceManager::Settings s = testing_gfx::ValidSettings(*manager);
        s.enableFullscreenEffects = effects ? 1 : 0;
        s.enableDepthOfField = depthOfField ? 1 : 0;
        ASSERT_TRUE(manager->Init(nullptr, s));
        device = CreateRenderDevice(nullptr, 64, 64, true);
        ASSERT_NE(device, nullptr);
        record = datagen::EmptyEnvironmentRecord();
    }
    void TearDown() override {
        // Null when Start stopped at a failed assertion before making the device.
        if (device) {
            // Queued frames are finished before the device goes, and the device goes before the
            // base class releases the manager under it.
            device->FlushFrames();
            device->Release();
        }
        NullSystemTest::TearDown();
    }
    void Begin() {
        ASSERT_TRUE(device->BeginFrame(0.0f));
        RenderViewDesc view;
        // These planes are the neutral focus distances that the submission test expects back: 2
        // for near, 1000 for far.
        view.nearPlane = 2.0f;
        view.farPlane = 1000.0f;
        device->BeginScene(view, nullptr, nullptr, nullptr);
        // Valid for this scene; a test that begins another one has to ask the device for the
        // current scene again.
        scene = device->CurrentScene();
    }
    // Tests that inspect the effect list spell these three calls out, because the list is read
    // after EndScene has filed the effects and before EndFrame.
    void End() {
        device->EndScene();
        device->EndFrame();
        device->FlushFrames();
    }
    PostEffectSet& Set() { return *device->PostEffects(); }
    // The effect drawables the scene's effect list holds, by sort depth.
    std::vector<float> EffectList() const {
        std::vector<float> depths;
        // Follows the list's own links, so the depths come in filing order, not sorted.
        for (DrawListNode* n = scene->m_lists[6].First(); n; n = n->next) depths.push_back(n->drawable->sortDepth);
        return depths;
    }

    PCRenderDevice* device = nullptr;
    PCScene* scene = nullptr;
    EnvironmentRecord record{};
};

TEST_F(PostEffectsTest, SetFollowsTheDeviceAndTheSettings) {
    ASSERT_NE(device->PostEffects(), nullptr);
    EXPECT_TRUE(Set().Enabled());
    EXPECT_NE(Set().EffectA(), nullptr);
    EXPECT_NE(Set().Feedback(), nullptr);
    EXPECT_NE(Set().ColorTransformShader(), nullptr);
    // Level k is the set's width halved k times, at least 1. Levels run from 1 to 4, and the ones
    // just outside give null, as checked below.
    for (int32_t k = 1; k <= 4; ++k) {
        ASSERT_NE(Set().DownsampleTexture(k), nullptr);
        EXPECT_EQ(Set().DownsampleTexture(k)->GetWidth(), std::max(1u, Set().Width() >> k));
    }
    EXPECT_EQ(Set().DownsampleTexture(0), nullptr);
    EXPECT_EQ(Set().DownsampleTexture(5), nullptr);
    // Resizing keeps at least 1 x 1 at every level.
    Set().SetSize(3, 0);
    // The height of 0 is raised to 1 in the set itself, not just in its textures.
    EXPECT_EQ(Set().Height(), 1u);
    EXPECT_EQ(Set().DownsampleTexture(4)->GetWidth(), 1u);
    EXPECT_EQ(Set().DownsampleTexture(4)->GetHeight(), 1u);
}

TEST_F(PostEffectsTest, WithoutFullScreenEffectsOnlyNoiseExists) {
    device->Release();
    // Cleared so that TearDown does not release the device a second time if Start fails before it
    // makes a new one.
    device = nullptr;
    NullSystemTest::TearDown();
    Start(false, true);
    ASSERT_NE(device->PostEffects(), nullptr);
    EXPECT_FALSE(Set().Enabled());
    EXPECT_EQ(Set().EffectA(), nullptr);
    EXPECT_EQ(Set().Feedback(), nullptr);
    EXPECT_EQ(Set().DownsampleTexture(1), nullptr);
    ASSERT_NE(Set().Noise(), nullptr);
    record.noise.enabled = 1;
    // The record still asks for a colour effect that does not exist here; submitting it has to
    // pass over the null effect and file the noise alone.
    record.colorDof[0].enabled = 1;
    Begin();
    device->SubmitLight(record, 1.0f);
    device->EndScene();
    EXPECT_EQ(EffectList(), std::vector<float>{PCNoiseEffect::kSortDepth});
    device->EndFrame();
    device->FlushFrames();
}

// One row per case of how records add up.
TEST_F(PostEffectsTest, AccumulationRules) {
    Begin();
    PCColorDOFEffect& a = *Set().EffectA();
    EnvColorDofBlock& block = record.colorDof[0];
    block.enabled = 1;
    block.color[2] = 200;  // red
    device->SubmitLight(record, 0.5f);
    device->SubmitLight(record, 0.5f);
    // Two halves of 200 add up to 200 again, with a total weight of 1.
    EXPECT_EQ(a.tint[2], 200);
    EXPECT_FLOAT_EQ(a.weight, 1.0f);
    device->SubmitLight(record, 1.0f);
    device->SubmitLight(record, 1.0f);
    // Two more full records would bring the sum to 600; the channel stops at 255 instead of
    // wrapping.
    EXPECT_EQ(a.tint[2], 255);

    // Limits: floats clamp at each addition; rotations also from below.
    record.feedback.enabled = 1;
    record.feedback.uRotation = -3.0f;
    record.feedback.zoomX = 20.0f;
    device->SubmitLight(record, 1.0f);
    // The rotation of -3 stops at -1 and the zoom of 20 stops at 4.
    EXPECT_FLOAT_EQ(Set().Feedback()->uRotation, -1.0f);
    EXPECT_FLOAT_EQ(Set().Feedback()->zoomX, 4.0f);

    // Weights that add nothing, and values that are not finite.
    const float before = a.weight;
    // Such a weight drops the whole record. A single NaN let through would stick, since adding to
    // NaN gives NaN again.
    device->SubmitLight(record, -1.0f);
    device->SubmitLight(record, std::numeric_limits<float>::quiet_NaN());
    device->SubmitLight(record, std::numeric_limits<float>::infinity());
    EXPECT_FLOAT_EQ(a.weight, before);
    // With a valid weight the check is made per value: the NaN radius is skipped, while the
    // opacity from the same block still adds its 0.25.
    block.blurRadius = std::numeric_limits<float>::quiet_NaN();
    block.opacity = 0.25f;
    const float radius = a.blurRadius;
    device->SubmitLight(record, 1.0f);
    EXPECT_FLOAT_EQ(a.blurRadius, radius);
    EXPECT_FLOAT_EQ(a.opacity, 0.25f);

    // Unsigned values saturate at both ends, conversions too.
    record.noise.enabled = 1;
    record.noise.tileSize = 0xFFFFFFFFu;
    record.noise.alpha = 200;
    // The products are far beyond the range of an unsigned integer, where a plain C++ conversion
    // from float is undefined, so the limit has to apply before converting.
    device->SubmitLight(record, 1e30f);
    EXPECT_EQ(Set().Noise()->tileSize, 16384u);
    EXPECT_EQ(Set().Noise()->alpha, 255u);
    End();
}

// With the setting off both colour effects still exist but take nothing from records, and A has no
// ramp texture. The list stays empty even though both blocks are enabled at full weight.
TEST_F(PostEffectsTest, DepthOfFieldSettingOffKeepsTheColourEffectsAtTheirResetValues) {
    device->Release();
    device = nullptr;
    NullSystemTest::TearDown();
    Start(true, false);
    record.colorDof[0].enabled = record.colorDof[1].enabled = 1;
    record.colorDof[0].opacity = 1.0f;
    record.colorDof[0].color[0] = 9;
    Begin();
    device->SubmitLight(record, 1.0f);
    EXPECT_FALSE(Set().EffectA()->active);
    EXPECT_EQ(Set().EffectA()->opacity, 0.0f);
    EXPECT_EQ(Set().EffectA()->tint[0], 0);
    EXPECT_FALSE(Set().EffectB()->active);
    EXPECT_EQ(Set().EffectA()->RampTexture(), nullptr);
    device->EndScene();
    EXPECT_TRUE(EffectList().empty());
    device->EndFrame();
    device->FlushFrames();
}

TEST_F(PostEffectsTest, SceneBlockFeedsTheSceneOnlyWhenEnabled) {
    Begin();
    record.colorDof[0].enabled = 1;
    record.scene.color[0] = 10;
    record.scene.fogRange[1] = 100.0f;
    device->SubmitLight(record, 1.0f);
    // A disabled scene block is ignored, values included, while the colour block of the same
    // record still counts.
    EXPECT_FALSE(scene->m_environment.used);
    EXPECT_EQ(scene->m_environment.color, 0u);
    EXPECT_TRUE(Set().EffectA()->active);

    record.scene.enabled = 1;
    record.scene.firstTable[7] = 200;
    device->SubmitLight(record, 0.5f);
    device->SubmitLight(record, 0.5f);
    EXPECT_TRUE(scene->m_environment.used);
    // Two halves make 1, which also shows that the earlier full-weight submission left nothing
    // behind in the scene.
    EXPECT_FLOAT_EQ(scene->m_environment.weight, 1.0f);
    // Each half adds 5, and the first colour channel sits in the low byte of the packed value.
    EXPECT_EQ(scene->m_environment.color, 10u);
    EXPECT_FLOAT_EQ(scene->m_environment.fogRange[1], 100.0f);
    EXPECT_EQ(scene->m_environment.first[7], 200);
    End();
}

TEST_F(PostEffectsTest, EachSceneStartsFromResetAccumulators) {
    Begin();
    record.colorDof[0].enabled = 1;
    record.noise.enabled = 1;
    record.scene.enabled = 1;
    device->SubmitLight(record, 1.0f);
    device->EndScene();
    RenderViewDesc view;
    // A second scene inside the same frame: the reset belongs to BeginScene, not to BeginFrame.
    device->BeginScene(view, nullptr, nullptr, nullptr);
    EXPECT_FALSE(Set().EffectA()->active);
    EXPECT_FALSE(Set().Noise()->active);
    EXPECT_FALSE(device->CurrentScene()->m_environment.used);
    End();
}

TEST_F(PostEffectsTest, NoRecordsNoEffects) {
    Begin();
    device->EndScene();
    EXPECT_TRUE(EffectList().empty());
    device->EndFrame();
    device->FlushFrames();
}

// When the weights sum to less than 1, ending the scene fills the rest with values that change
// nothing. Here one record of weight 0.25 leaves 0.75 to fill, and integer results round down:
// 0.75 * 255 = 191.25 becomes 191.
TEST_F(PostEffectsTest, SubmissionAddsTheNeutralRemainder) {
    Begin();
    PCColorDOFEffect& a = *Set().EffectA();
    EnvColorDofBlock& block = record.colorDof[0];
    block.enabled = 1;
    block.hasDepthOfField = 1;
    block.ownFocus = 1;
    block.nearFocus = 10.0f;
    block.farFocus = 30.0f;
    record.noise.enabled = 1;
    record.finish.enabled = 1;
    record.finish.hasColorPart = 1;
    device->SubmitLight(record, 0.25f);
    device->EndScene();
    // 0.75 of white, of the identity ramp, of the ramp of 255s and of the view's planes.
    EXPECT_EQ(a.tint[0], 191);
    // Entry 100 of the identity ramp gives 0.75 * 100 = 75 on the diagonal; off the diagonal the
    // neutral value is 0.
    EXPECT_EQ(a.secondTransform[0][0][100], 75);
    EXPECT_EQ(a.secondTransform[0][1][100], 0);
    // No record had a first transform: its whole weight is neutral.
    EXPECT_EQ(a.firstTransform[2][2][200], 200);
    EXPECT_EQ(a.ramp[0], 191);
    // 2.5 + 1.5 = 4 for near, and 7.5 + 750 = 757.5 for far.
    EXPECT_FLOAT_EQ(a.nearFocus, 0.25f * 10.0f + 0.75f * 2.0f);
    EXPECT_FLOAT_EQ(a.farFocus, 0.25f * 30.0f + 0.75f * 1000.0f);
    EXPECT_EQ(Set().Noise()->tileSize, 48u);
    // A quarter and three quarters of 255 are each rounded down before they are added, so the sum
    // is 254, not 255.
    EXPECT_EQ(Set().Finish()->transform[1][1][255], 63 + 191);
    // B, feedback (no kept image yet) and the disabled blocks file nothing.
    std::vector<float> depths = EffectList();
    std::sort(depths.begin(), depths.end());
    // The list was sorted above, so this vector has to be in ascending order.
    EXPECT_EQ(depths, (std::vector<float>{-5000000.0f, PCFinishEffect::kSortDepth, PCNoiseEffect::kSortDepth}));
    device->EndFrame();
    device->FlushFrames();
}

TEST_F(PostEffectsTest, FocusDistancesAreDividedByWeightsAboveOneAndKeptApart) {
    Begin();
    PCColorDOFEffect& a = *Set().EffectA();
    EnvColorDofBlock& block = record.colorDof[0];
    block.enabled = block.hasDepthOfField = block.ownFocus = 1;
    block.nearFocus = 100.0f;
    block.farFocus = 400.0f;
    device->SubmitLight(record, 1.0f);
    device->SubmitLight(record, 1.0f);
    device->EndScene();
    // The sums are 200 and 800 at a total weight of 2, which gives back 100 and 400; without the
    // division, overlapping records would push the focus away.
    EXPECT_FLOAT_EQ(a.nearFocus, 100.0f);
    EXPECT_FLOAT_EQ(a.farFocus, 400.0f);
    device->EndFrame();
    device->FlushFrames();

    // Far not beyond near: far = near + 1; near never below 0.
    block.nearFocus = -50.0f;
    block.farFocus = -60.0f;
    Begin();
    device->SubmitLight(record, 1.0f);
    device->EndScene();
    // Near is raised from -50 to 0 first, and far is then set from the raised value: 0 + 1 = 1,
    // not -49.
    EXPECT_FLOAT_EQ(a.nearFocus, 0.0f);
    EXPECT_FLOAT_EQ(a.farFocus, 1.0f);
    device->EndFrame();
    device->FlushFrames();
}

// Feedback draws the image kept from the previous frame. Frame 0 has none and only keeps its own,
// so drawing starts at frame 1.
TEST_F(PostEffectsTest, FeedbackDrawsFromItsSecondFrameInUse) {
    record.feedback.enabled = 1;
    record.feedback.amount = 0.5f;
    for (int frame = 0; frame < 3; ++frame) {
        Begin();
        device->SubmitLight(record, 1.0f);
        device->EndScene();
        const std::vector<float> list = EffectList();
        const bool drawn = std::find(list.begin(), list.end(), PCFeedbackEffect::kSortDepth) != list.end();
        EXPECT_EQ(drawn, frame > 0) << "frame " << frame;
        device->EndFrame();
        device->FlushFrames();
    }
    EXPECT_NE(Set().Feedback()->KeptImage(), nullptr);
    // A frame without it: the next frame has no valid image.
    Begin();
    // Ends without a submission, so the effect goes unused for one frame and has to start over as
    // if it were new.
    End();
    Begin();
    device->SubmitLight(record, 1.0f);
    device->EndScene();
    EXPECT_TRUE(EffectList().empty());
    device->EndFrame();
    device->FlushFrames();
}

TEST_F(PostEffectsTest, NoiseDrawsEightyTilesInOneCall) {
    record.noise.enabled = 1;
    record.noise.alpha = 128;
    Begin();
    device->SubmitLight(record, 1.0f);
    // Cleared just before the scene ends, so the count covers what End draws.
    system_->Log().Clear();
    End();
    // 160 primitives are two triangles for each of the 80 tiles.
    EXPECT_EQ(Count("DrawPrimitiveUP 4 160 28"), 1);
}

// The passes a blur draws: each draw's target and whether it blends.
class BlurTest : public PostEffectsTest {
protected:
    struct Pass {
        uint32_t target;
        bool blends;
        // Needed for comparing whole vectors of passes.
        bool operator==(const Pass&) const = default;
    };
    // Replays the log as a small state machine: target and blend lines update the current state,
    // and a draw line records it. The replay starts at target 0 with blending off, so state set
    // before the log was cleared is not seen.
    std::vector<Pass> Passes() const {
        std::vector<Pass> passes;
        uint32_t target = 0;
        bool blending = false;
        for (const std::string& l : Log()) {
            std::istringstream in(l);
            std::string name;
            in >> name;
            uint32_t a = 0, b = 0;
            // Only target index 0 counts. The name is tested first, so the numbers are still
            // unread for the next check when this line does not match.
            if (name == "SetRenderTarget" && in >> a >> b && a == 0) target = b;
            if (name == "SetRenderState" && in >> a >> b && a == gfx::kRsAlphaBlendEnable) blending = b != 0;
            if (name == "DrawPrimitiveUP") passes.push_back({target, blending});
        }
        return passes;
    }
    // The log names surfaces by serial number, so levels are compared the same way.
    uint32_t Level(int32_t k) const { return Set().DownsampleTexture(k)->Level0Surface()->Serial(); }
    PostEffectSet& Set() const { return *device->PostEffects(); }
};

TEST_F(BlurTest, RadiiMapToPasses) {
    PCBufferTexture* image = Set().AcquireHalf();
    ASSERT_NE(image, nullptr);
    // Radius 0 hands back the input itself.
    PCBufferTexture* same = Set().Blur(image, 0.0f);
    EXPECT_EQ(same, image);
    // Blur added a reference for the caller, who can destroy the result in the same way whether or
    // not it is the input.
    EXPECT_EQ(image->RefCount(), 2);
    same->Destroy();

    struct Case {
        float radius;
        std::vector<std::pair<int32_t, bool>> passes;  // level (0: the result), blends
    };
    // The first pass goes to the radius rounded up, at most level 4, and the rest climb back to
    // the result; 7 therefore draws the same as 4. A fraction adds a blended pass at the radius
    // rounded down: 2.5 starts at level 3 and blends on level 2, and 0.5 starts at level 1 and
    // blends on the result itself.
    const Case cases[] = {
        {2.5f, {{3, false}, {2, false}, {2, true}, {1, false}, {0, false}}},
        {3.0f, {{3, false}, {2, false}, {1, false}, {0, false}}},
        {4.0f, {{4, false}, {3, false}, {2, false}, {1, false}, {0, false}}},
        {7.0f, {{4, false}, {3, false}, {2, false}, {1, false}, {0, false}}},
        {0.5f, {{1, false}, {0, false}, {0, true}}},
    };
    for (const Case& c : cases) {
        system_->Log().Clear();
        PCBufferTexture* result = Set().Blur(image, c.radius);
        ASSERT_NE(result, nullptr);
        // Built after the blur, because the result's surface serial is not known earlier.
        std::vector<Pass> expected;
        for (auto [level, blends] : c.passes)
            expected.push_back({level == 0 ? result->Level0Surface()->Serial() : Level(level), blends});
        EXPECT_EQ(Passes(), expected) << "radius " << c.radius;
        result->Destroy();
    }
    image->Destroy();
}

TEST(FeedbackCorners, RotationsTurnAndZoomsScaleTheTextureCoordinates) {
    // Corners (W, 0), (0, 0), (W, H), (0, H).
    const float sx[4] = {1, -1, 1, -1}, sy[4] = {-1, -1, 1, 1};
    struct Case {
        const char* name;
        float uRotation, vRotation, zoomX, zoomY;
        float expected[4][2];
    };
    // A rotation of 1 is half a turn, which mirrors its own axis and leaves the other alone. Zoom
    // divides the distance from the centre: at 2 the corners lie at 0.5 + 0.25 and 0.5 - 0.25. A
    // zoom of 0 is floored at 1/256 to avoid dividing by zero, giving 0.5 + 128 = 128.5.
    const Case cases[] = {
        {"still", 0, 0, 1, 1, {{1, 0}, {0, 0}, {1, 1}, {0, 1}}},
        {"u half turn", 1, 0, 1, 1, {{0, 0}, {1, 0}, {0, 1}, {1, 1}}},
        {"v half turn", 0, -1, 1, 1, {{1, 1}, {0, 1}, {1, 0}, {0, 0}}},
        {"zoom 2", 0, 0, 2, 2, {{0.75f, 0.25f}, {0.25f, 0.25f}, {0.75f, 0.75f}, {0.25f, 0.75f}}},
        {"zoom 0 floored", 0, 0, 0, 1, {{128.5f, 0}, {-127.5f, 0}, {128.5f, 1}, {-127.5f, 1}}},
    };
    for (const Case& c : cases) {
        float uv[4][2];
        PCFeedbackEffect::CornerCoordinates(c.uRotation, c.vRotation, c.zoomX, c.zoomY, 0.0f, 0.0f, sx, sy, uv);
        for (int i = 0; i < 4; ++i) {
            EXPECT_NEAR(uv[i][0], c.expected[i][0], 1e-5f) << c.name << " corner " << i;
            EXPECT_NEAR(uv[i][1], c.expected[i][1], 1e-5f) << c.name << " corner " << i;
        }
    }
    // The half-texel shift is added to every corner.
    float uv[4][2];
    PCFeedbackEffect::CornerCoordinates(0, 0, 1, 1, 0.25f, 0.125f, sx, sy, uv);
    // Corner 1 is the origin, so its coordinates are the shift itself.
    EXPECT_FLOAT_EQ(uv[1][0], 0.25f);
    EXPECT_FLOAT_EQ(uv[1][1], 0.125f);
}

TEST_F(PostEffectsTest, PackArgbTakesTheLowByteOfEach) {
    // The arguments go red, green, blue, alpha. 0x112 keeps 0x12 and 0x1FF keeps 0xFF, so high
    // bits cannot spill into the neighbouring channel.
    EXPECT_EQ(PostEffectSet::PackArgb(0x112, 0x34, 0x56, 0x1FF), 0xFF123456u);
}

}  // namespace
