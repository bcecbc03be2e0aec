// The render layer's water reflection planes (which plane wins, how many
// cells may own it, cells leaving) and the reflection pass on the null
// device: nothing on the first frame, the fixed matrix with the setting off,
// the mirrored scene and its texture otherwise, the view given back as it was.
#include <gtest/gtest.h>

#include <cmath>

#include "render/backend/null_system_fixture.h"
#include "render/backend/pc_device_manager.h"
#include "render/backend/pc_render_device.h"
#include "render/backend/pc_render_target.h"
#include "render/layer/render_layer.h"
#include "render/scene/render_view_desc.h"

namespace {

// Registers water planes with the render layer and runs its reflection pass, checking which plane
// is held, who owns it and what the pass leaves behind. This helper makes up cell addresses 16
// bytes apart; they serve as identities to compare and point at no real cell. The plane tests need
// no device, while the pass tests run whole frames on the null device, with a plane registered
// before the frame that should reflect it. The layer is one shared instance, so both fixtures
// clear its owners before and after each test.
qel::SceneCell* Cell(int i) { return reinterpret_cast<qel::SceneCell*>(static_cast<uintptr_t>(0x1000 + i * 16)); }

class ReflectionPlanes : public ::testing::Test {
protected:
    void SetUp() override { layer->RemoveAllReflectionOwners(); }
    void TearDown() override { layer->RemoveAllReflectionOwners(); }
    qelRenderLayer* layer = qelRenderLayer::GetInstance();
};

TEST_F(ReflectionPlanes, AnEqualPlaneReplacesTheFirstAndADifferentOneIsIgnored) {
    // Makes the tilted normal one unit long (about 0.02 in x with 0.9998 in z), so that case
    // differs from the first plane by its angle and not by its length.
    const float tilt = std::sqrt(1.0f - 0.9998f * 0.9998f);
    struct Case {
        const char* what;
        float second[4];
        bool joins;
    } const cases[] = {
        {"2.5 apart: the same plane, the latest wins", {0, 0, 1, -12.5f}, true},
        {"3.5 apart: ignored", {0, 0, 1, -13.5f}, false},
        {"normals 0.9998 alike: ignored", {tilt, 0, 0.9998f, -10.0f}, false},
        {"facing down: ignored", {0, 0, -1, 10.0f}, false},
    };
    // The first plane is z = 10. Offsets 2.5 and 3.5 further down lie on either side of the limit
    // for the same plane, and the last case is the same surface with its normal turned over.
    for (const Case& c : cases) {
        // Without this the plane and owners of the case before would still be held, and the first
        // plane here would not be the first.
        layer->RemoveAllReflectionOwners();
        const float first[4] = {0, 0, 1, -10.0f};
        layer->AddReflectionPlane(first, Cell(0));
        layer->AddReflectionPlane(c.second, Cell(1));
        EXPECT_EQ(layer->ReflectionOwnerCount(), c.joins ? 2u : 1u) << c.what;
        // The fourth number tells which plane is held: -12.5 after the joining case, -10 where the
        // second plane was ignored.
        EXPECT_FLOAT_EQ(layer->ReflectionPlane()[3], c.joins ? c.second[3] : -10.0f) << c.what;
    }
}

TEST_F(ReflectionPlanes, The33rdOwnerIsDroppedAndACellLeavesEveryPlaceItHeld) {
    const float plane[4] = {0, 0, 1, -10.0f};
    // A cell takes a new place with each call, even when it already has one, so three cells can
    // fill the list.
    for (int i = 0; i < 33; ++i) layer->AddReflectionPlane(plane, Cell(i % 3));
    EXPECT_EQ(layer->ReflectionOwnerCount(), qelRenderLayer::kMaxReflectionOwners);
    // Cells 0, 1, 2, 0, 1, 2 ... : 11 of cell 0, 11 of 1, 10 of 2.
    layer->RemoveReflectionOwner(Cell(1));
    // All 11 places of cell 1 go at once: 32 - 11 = 21.
    EXPECT_EQ(layer->ReflectionOwnerCount(), 21u);
    for (uint32_t i = 0; i < layer->ReflectionOwnerCount(); ++i) EXPECT_NE(layer->ReflectionOwners()[i], Cell(1));
    layer->RemoveReflectionOwner(Cell(0));
    // Cell 7 was not registered, so removing it changes nothing; cell 0's 11 places leave 21 - 11
    // = 10.
    layer->RemoveReflectionOwner(Cell(7));
    EXPECT_EQ(layer->ReflectionOwnerCount(), 10u);
}

TEST(ReflectionMatrices, MirroringAboutAPlaneFlipsTheAxesAndMovesThePositionAcrossIt) {
    qel::Matrix4 camera;
    camera.m[2][1] = 0.6f;  // forward looking down a little
    camera.m[2][2] = -0.8f;
    camera.m[2][0] = 0.0f;
    camera.m[3][0] = 4.0f;
    camera.m[3][2] = 15.0f;
    const float plane[4] = {0, 0, 1, -10.0f};  // z = 10
    qel::Matrix4 mirrored;
    // The camera is at z = 15, 5 above the plane at 10, and goes to 2 x 10 - 15 = 5. The forward
    // row is a direction, so the plane's offset does not move it: its z changes sign and its y,
    // which lies along the plane, stays.
    MirrorMatrixAboutPlane(mirrored, camera, plane);
    EXPECT_FLOAT_EQ(mirrored.m[3][2], 5.0f) << "5 above the water becomes 5 below";
    EXPECT_FLOAT_EQ(mirrored.m[3][0], 4.0f);
    EXPECT_FLOAT_EQ(mirrored.m[2][2], 0.8f) << "looking up";
    EXPECT_FLOAT_EQ(mirrored.m[2][1], 0.6f);
    EXPECT_FLOAT_EQ(mirrored.m[0][0], 1.0f);
    EXPECT_FLOAT_EQ(mirrored.m[3][3], 1.0f);

    // Each value names its place, so a swap of rows and columns would show: m[1][2] would read 10
    // instead of 7, and m[3][0] would read 4 instead of 13.
    const float r0[4] = {1, 2, 3, 4}, r1[4] = {5, 6, 7, 8}, r2[4] = {9, 10, 11, 12}, r3[4] = {13, 14, 15, 16};
    qel::Matrix4 rows;
    Matrix4FromRows(rows, r0, r1, r2, r3);
    EXPECT_EQ(rows.m[1][2], 7.0f);
    EXPECT_EQ(rows.m[3][0], 13.0f);
}

// The layer on the null device, with its reflection target.
class ReflectionPass : public testing_gfx::NullSystemTest {
protected:
    // The order matters: the manager is acquired and given its settings first, then the layer
    // makes its target on that device. The ASSERTs stop a test that would otherwise go on with a
    // null manager or target.
    void SetUp() override {
        Use({qel::gfx::DefaultNullAdapter()});
        ASSERT_NE(Acquire(), nullptr);
        ASSERT_TRUE(manager->Init(nullptr, testing_gfx::ValidSettings(*manager)));
        layer = qelRenderLayer::GetInstance();
        ASSERT_TRUE(layer->Init(nullptr));
        ASSERT_NE(layer->ReflectionTarget(), nullptr);
        device = qel::GetPCRenderDevice();
        layer->RemoveAllReflectionOwners();
        view.fieldOfView = 1.0f;
        // The camera is 5 above the plane z = 10 that the tests register.
        view.camera.m[3][2] = 15.0f;
    }
    void TearDown() override {
        layer->RemoveAllReflectionOwners();
        ShutdownRenderDevice();
        NullSystemTest::TearDown();
    }
    // One frame: the view's scene begun, its reflection pass; answers
    // whether a reflection scene was begun.
    bool Frame() {
        device->BeginFrame(0.0f);
        // The word is cleared before the pass, so a value other than 0 afterwards was put there by
        // the pass.
        device->SetConstantWord(0, 0);
        device->BeginScene(view, nullptr, nullptr, nullptr);
        // The layer's count runs on from frame to frame, so a begun reflection shows as a
        // difference and not as a fixed number.
        const uint64_t before = layer->ReflectionsBegun();
        layer->DrawWaterReflection(view);
        constantWord = device->StateBlock().constantWords[0];
        device->EndScene();
        device->EndFrame();
        return layer->ReflectionsBegun() != before;
    }
    qelRenderLayer* layer = nullptr;
    qel::PCRenderDevice* device = nullptr;
    qel::RenderViewDesc view;
    uint32_t constantWord = 0;
    const float plane[4] = {0, 0, 1, -10.0f};
};

TEST_F(ReflectionPass, TheFirstFrameHasNoPlaneSoNoReflectionAndTheConstantWordStaysClear) {
    EXPECT_FALSE(Frame());
    EXPECT_EQ(constantWord, 0u);
}

TEST_F(ReflectionPass, AViewMirroredAboutThePlaneDrawsIntoTheTargetWhoseTextureTheWaterReads) {
    // A plane may come without a cell: the null owner still takes a place, as the count of 1 at
    // the end of this test shows.
    layer->AddReflectionPlane(plane, nullptr);
    // A copy, since the pass gets the view by reference and could leave the mirrored camera in it.
    const qel::Matrix4 camera = view.camera;
    EXPECT_TRUE(Frame());
    EXPECT_NE(constantWord, 0u);
    // The word is a code that the layer turns back into a texture; 0 stands for no texture.
    EXPECT_EQ(layer->ConstantWordTexture(constantWord), layer->ReflectionTarget()->GetColorTexture());
    EXPECT_NE(layer->ConstantWordTexture(constantWord), nullptr);
    EXPECT_EQ(layer->ConstantWordTexture(0), nullptr);
    EXPECT_EQ(layer->ReflectionOwnerCount(), 0u) << "a plane is reflected once";
    EXPECT_FLOAT_EQ(view.camera.m[3][2], camera.m[3][2]) << "the view is given back";
    EXPECT_EQ(view.clipPlaneEnabled, 0);
    EXPECT_FALSE(Frame()) << "the next frame needs a new plane";
    // While the reflection was drawn no plane could be registered; after it
    // the layer takes planes again.
    layer->AddReflectionPlane(plane, nullptr);
    EXPECT_EQ(layer->ReflectionOwnerCount(), 1u);
}

TEST_F(ReflectionPass, WithReflectionsOffTheTextureMatrixIsTheFixedOneAndNoSceneIsBegun) {
    manager->CurrentSettings().enableReflection = 0;
    layer->AddReflectionPlane(plane, nullptr);
    EXPECT_FALSE(Frame());
    EXPECT_EQ(constantWord, 0u);
    // No owner is left after the frame although nothing was reflected, so planes do not pile up
    // while the setting is off.
    EXPECT_EQ(layer->ReflectionOwnerCount(), 0u);
    const qel::Matrix4& m = layer->ReflectionTextureMatrix();
    // The fixed matrix scales x and y by 0.01 and moves nothing: x = 100 becomes 1.
    EXPECT_FLOAT_EQ(m.m[0][0], 0.01f);
    EXPECT_FLOAT_EQ(m.m[1][1], 0.01f);
    EXPECT_FLOAT_EQ(m.m[2][2], 1.0f);
    EXPECT_FLOAT_EQ(m.m[3][3], 1.0f);
    EXPECT_FLOAT_EQ(m.m[3][0], 0.0f);
}

}  // namespace
