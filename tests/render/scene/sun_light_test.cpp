/*
 * Feeds BlendSunLight hand-made sun light units and checks which scene light comes back and what
 * it was given. The orientation is read from the scene light's own matrix, while colour and level
 * are read from a recording render light hung on it. The fixture makes three such pairs before a
 * test and takes them apart afterwards. The last test goes through the global interpolation
 * callback instead, with a view function that reports a viewer on demand.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "core/math/matrix.h"
#include "core/math/quat.h"
#include "render/backend/pc_light.h"
#include "render/scene/scene.h"
#include "render/scene/scene_block_fixture.h"
#include "render/scene/scene_light.h"
#include "render/scene/sun_light.h"
#include "render/scene/world_scene.h"

using qel::Matrix4;
using qel::SceneLight;
using qel::SunLightUnitView;

namespace {

// Keeps what the blend gives a render light.
class RecordingRenderLight final : public qel::IRenderLight {
public:
    qel::ILightResource* GetLightResource() const override { return nullptr; }
    void SetIntensity(float value) override { intensity = value; }
    // Counts its calls, so a test can tell a light that was never touched from one set to the
    // values it already had.
    void SetColor(const float c[4]) override {
        for (int k = 0; k < 4; ++k) colour[k] = c[k];
        ++colourSets;
    }
    void SetMatrix(const Matrix4&) override {}
    void SetSecondMatrix(const Matrix4&) override {}
    void SetRange(float) override {}
    void SetSpotAngles(float, float) override {}
    void ApplyResource(uint32_t) override {}
    void SetShadowParams(bool, float, float, float) override {}
    void SetShadowCasting(bool) override {}
    bool CastsShadows() const override { return false; }
    bool SetEnabled(bool) override { return true; }
    bool IsEnabled() const override { return true; }
    bool IsShadowReady() const override { return false; }
    void SetSecondaryFlag(bool, float, float, float) override {}
    void Release() override {}
    // The -1 start values lie outside what the tests feed in, so a value that was never set fails
    // its comparison.
    float colour[4] = {-1, -1, -1, -1};
    float intensity = -1.0f;
    int colourSets = 0;
};

Matrix4 TurnAboutY(float angle) {
    Matrix4 m;
    qel::Matrix4FromAxisAngle(m, qel::Vector3(0, 1, 0, 0), angle);
    return m;
}

class SunLight : public WorldSceneTest {
protected:
    // The base set-up comes first because the lights are created through world. The render lights
    // are fixture members, lent to the scene lights by address.
    void SetUp() override {
        WorldSceneTest::SetUp();
        for (int i = 0; i < 3; ++i) {
            lights[i] = world->CreateSceneLight(nullptr);
            lights[i]->m_renderLightObject = &renders[i];
        }
    }
    void TearDown() override {
        for (SceneLight* light : lights) {
            // The borrowed render light is detached before the release, and the lights go before
            // the base tears down.
            light->m_renderLightObject = nullptr;
            light->Release();
        }
        WorldSceneTest::TearDown();
    }
    // A negative index makes a unit without a light. The colour's fourth value is 0.25 so that an
    // alpha of 1 in the result must come from the blend. The caller's matrix has to outlive the
    // unit.
    SunLightUnitView Unit(int light, const Matrix4* orientation, float r, float g, float b, float level, float weight) {
        SunLightUnitView unit;
        unit.record.light = light >= 0 ? lights[light] : nullptr;
        unit.record.orientation = orientation;
        unit.record.colour[0] = r;
        unit.record.colour[1] = g;
        unit.record.colour[2] = b;
        unit.record.colour[3] = 0.25f;
        unit.record.level = level;
        unit.weight = weight;
        return unit;
    }
    // Holds for pure turns about y, where these two elements are the sine, up to sign, and the
    // cosine. A turn by 0.5 gives 0.479 and 0.878, hence 0.5 again. The sign depends on the matrix
    // convention, so the tests compare absolute values.
    float YawOf(const SceneLight* light) const {
        const Matrix4& m = *light->GetMatrix();
        return std::atan2(m.m[0][2], m.m[0][0]);
    }
    SceneLight* lights[3] = {};
    RecordingRenderLight renders[3];
};

TEST_F(SunLight, TheViewersOwnLightComesBackUnchangedWithAlphaOne) {
    const Matrix4 turn = TurnAboutY(0.5f);
    const SunLightUnitView viewer = Unit(0, &turn, 0.2f, 0.4f, 0.6f, 0.7f, 1.0f);
    EXPECT_EQ(qel::BlendSunLight(viewer, nullptr, 0), lights[0]);
    EXPECT_NEAR(std::fabs(YawOf(lights[0])), 0.5f, 1e-4f);
    EXPECT_FLOAT_EQ(renders[0].colour[0], 0.2f);
    EXPECT_FLOAT_EQ(renders[0].colour[1], 0.4f);
    EXPECT_FLOAT_EQ(renders[0].colour[2], 0.6f);
    EXPECT_FLOAT_EQ(renders[0].colour[3], 1.0f);
    EXPECT_FLOAT_EQ(renders[0].intensity, 0.7f);
    EXPECT_EQ((*lights[0]->GetMatrix()).m[3][0], 0.0f) << "a rotation without translation";
}

TEST_F(SunLight, TheHeavierPortalUnitBlendsInAndIsReturned) {
    const Matrix4 a = TurnAboutY(0.0f), b = TurnAboutY(0.9f);
    // Without a light, the viewer's weight of 1 counts for the level but not for orientation or
    // colour. That is why t below divides by 0.9 and not by 1.9.
    const SunLightUnitView viewer = Unit(-1, nullptr, 0, 0, 0, 0, 1.0f);
    const SunLightUnitView beyond[2] = {Unit(0, &a, 1.0f, 0.0f, 0.0f, 0.3f, 0.3f),
                                        Unit(1, &b, 0.0f, 1.0f, 0.0f, 0.9f, 0.6f)};
    EXPECT_EQ(qel::BlendSunLight(viewer, beyond, 2), lights[1]);
    const float t = 0.6f / 0.9f;
    EXPECT_NEAR(std::fabs(YawOf(lights[1])), 0.9f * t, 1e-3f) << "slerped by t = 0.6 / 0.9";
    EXPECT_NEAR(renders[1].colour[0], 1.0f - t, 1e-5f);
    EXPECT_NEAR(renders[1].colour[1], t, 1e-5f);
    EXPECT_FLOAT_EQ(renders[1].colour[3], 1.0f);
    // The level: 0 (viewer, weight 1) -> 0.3 by 0.3 / 1.3 -> 0.9 by 0.6 / 1.9.
    float level = 0.3f * (0.3f / 1.3f);
    // The running blend equals the weighted mean: (0.3 * 0.3 + 0.6 * 0.9) / 1.9 = 0.3316.
    level += (0.9f - level) * (0.6f / 1.9f);
    EXPECT_NEAR(renders[1].intensity, level, 1e-5f);
    EXPECT_EQ(renders[0].colourSets, 0) << "the lighter light is not touched";
}

TEST_F(SunLight, UnweightedUnitsChangeNothingAndNoLightGivesNull) {
    const Matrix4 a = TurnAboutY(0.4f), b = TurnAboutY(1.2f);
    const SunLightUnitView viewer = Unit(0, &a, 0.5f, 0.5f, 0.5f, 0.8f, 1.0f);
    const float nan = std::nanf("");
    // Both units carry a light, another yaw and level 0, so counting either one would move the
    // yaw, colour or level checked below.
    const SunLightUnitView beyond[2] = {Unit(1, &b, 1, 0, 0, 0.0f, 0.0f), Unit(2, &b, 1, 0, 0, 0.0f, nan)};
    EXPECT_EQ(qel::BlendSunLight(viewer, beyond, 2), lights[0]);
    EXPECT_NEAR(std::fabs(YawOf(lights[0])), 0.4f, 1e-4f);
    EXPECT_FLOAT_EQ(renders[0].colour[0], 0.5f);
    EXPECT_FLOAT_EQ(renders[0].intensity, 0.8f);

    // A unit without a light pulls only the level.
    const SunLightUnitView dark = Unit(-1, nullptr, 0, 0, 0, 0, 1.0f);
    EXPECT_EQ(qel::BlendSunLight(viewer, &dark, 1), lights[0]);
    EXPECT_FLOAT_EQ(renders[0].colour[0], 0.5f);
    // Equal weights of 1 halve the level, from 0.8 to 0.4.
    EXPECT_FLOAT_EQ(renders[0].intensity, 0.4f);

    const SunLightUnitView none = Unit(-1, nullptr, 0, 0, 0, 0, 1.0f);
    EXPECT_EQ(qel::BlendSunLight(none, &dark, 1), nullptr);
}

// FixedView takes no user data, so the test steers it through this flag.
bool s_haveViewer = false;
bool FixedView(SunLightUnitView& viewer, qel::DynArray<SunLightUnitView>&) {
    if (!s_haveViewer) return false;
    viewer = SunLightUnitView{};
    return true;
}

TEST_F(SunLight, TheCallbackAnswersNullWithoutAViewer) {
    qel::DefaultSunLightInterpolationCallback& callback = qel::DefaultSunLightInterpolationCallback::Instance();
    // The view function is set on this instance, so the global pointer must lead to the same
    // object.
    ASSERT_EQ(g_sunLightInterpolationCallback, &callback);
    callback.view = &FixedView;
    s_haveViewer = false;
    EXPECT_EQ(g_sunLightInterpolationCallback->InterpolateSunLight(), nullptr);
    s_haveViewer = true;
    EXPECT_EQ(g_sunLightInterpolationCallback->InterpolateSunLight(), nullptr) << "a viewer without any sun light";
    // The instance outlives the test, so the view function is taken out again.
    callback.view = nullptr;
}

}  // namespace
