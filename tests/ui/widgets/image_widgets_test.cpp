// The render-image widget's placement and shared images, and the model
// widget's fit transform.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "render/backend/pc_render_image.h"
#include "render/backend/pc_render_model.h"
#include "ui/widgets/ui_model.h"
#include "ui/widgets/ui_render_img.h"
#include "ui/widgets/widget_tree.h"

namespace {

using namespace qel;

// The counts are kept outside the fake because an image deletes itself on release and could not be
// asked afterwards.
int g_released = 0;
int g_drawn = 0;

class FakeImage final : public IRenderImage {
public:
    // The object frees itself, so it must come from new, as MakeImage does, and must not be used
    // after this call.
    void Release() override {
        ++g_released;
        delete this;
    }
    // The size gives an aspect of 2, different from the 1.5 used when acquiring, so an aspect
    // taken from the pixels would show up.
    void GetSize(uint32_t* w, uint32_t* h) const override {
        *w = 256;
        *h = 128;
    }
    void Draw(float, float, float, float, float, float, float, float, float, bool) override { ++g_drawn; }
};
IRenderImage* MakeImage(const char*) { return new FakeImage(); }

// A mesh with no bones or groups that answers only for its bounds. The box is 2 by 4 by 8 about
// the origin, and its corners are public so that a test can flatten it.
class FakeMesh final : public RenderMesh {
public:
    float lo[3] = {-1.0f, -2.0f, -4.0f}, hi[3] = {1.0f, 2.0f, 4.0f}, centre[3] = {0.0f, 0.0f, 0.0f};
    bool GetBoundingSphere(float c[4], float* r) const override {
        for (int i = 0; i < 3; ++i) c[i] = centre[i];
        c[3] = 0.0f;
        *r = 1.0f;
        return true;
    }
    bool GetBoundingBox(float mn[4], float mx[4]) const override {
        for (int i = 0; i < 3; ++i) {
            mn[i] = lo[i];
            mx[i] = hi[i];
        }
        mn[3] = mx[3] = 0.0f;
        return true;
    }
    uint32_t GetBoneCount() const override { return 0; }
    uint32_t GetBoneId(uint32_t) const override { return 0; }
    const PrimGroupState* GetPrimGroupDefaults() const override { return nullptr; }
    MeshHeader* GetMesh() const override { return nullptr; }
    uint32_t GetMatrixCount() const override { return 1; }
    uint32_t GetResourceWord() const override { return 0; }
};

class ImageWidgetTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The screen aspect is a shared setting that placement may depend on, so each test starts
        // from the same one.
        UI_SetScreenAspect(false);
        g_released = g_drawn = 0;
    }
};

TEST_F(ImageWidgetTest, AspectCorrectionWidensAboutTheCentreAndTheFlagsAnchorTheImage) {
    UIRenderImg img;
    img.SetPosition(0.6f, 0.5f, 21.0f);
    img.SetSize(0.2f, 0.1f, 0.0f);
    img.SetAspectCorrection(true);
    // k is the image aspect over 4:3. The width becomes 0.2 * 2 = 0.4 and the position 0.5 + (0.6
    // - 0.5) * 2 = 0.7, so the centred image starts at 0.7 - 0.2 = 0.5. The height is unchanged,
    // and y is 0.5 - 0.05 = 0.45.
    img.SetImageAspect(2.0f * 1.3333334f);  // k = 2
    float x, y, w, h;
    img.Placement(&x, &y, &w, &h);
    EXPECT_FLOAT_EQ(w, 0.4f) << "twice as wide";
    EXPECT_FLOAT_EQ(h, 0.1f);
    EXPECT_FLOAT_EQ(x, 0.7f - 0.2f) << "x scaled about 0.5, then centred";
    EXPECT_FLOAT_EQ(y, 0.45f);
    img.Flags().Set(kUIFlagAnchorLeft);
    img.Placement(&x, &y, &w, &h);
    EXPECT_FLOAT_EQ(x, 0.7f) << "bit 0x8 anchors the left edge";
    img.SetImageAspect(0.5f * 1.3333334f);  // k = 1/2: the height shrinks
    // The height is now 0.1 * 0.5 = 0.05, and with this flag the position marks the bottom edge,
    // so the top lies a full height above 0.5.
    img.Flags().Set(kUIFlagAnchorBottom);
    img.Placement(&x, &y, &w, &h);
    EXPECT_FLOAT_EQ(h, 0.05f);
    EXPECT_FLOAT_EQ(y, 0.5f - 0.05f);
}

TEST_F(ImageWidgetTest, ASharedImageLivesUntilItsLastWidgetReleasesIt) {
    auto* a = new UIRenderImg();
    auto* b = new UIRenderImg();
    ASSERT_TRUE(UI_AcquireRenderImage(a, "map", 1.5f, MakeImage));
    // The second request for the same name shares the first image and adds a reference, which is
    // why there are two references but one image.
    ASSERT_TRUE(UI_AcquireRenderImage(b, "map", 1.5f, MakeImage));
    EXPECT_FLOAT_EQ(a->ImageAspect(), 1.5f) << "the aspect of the chosen variant, not of the pixels";
    EXPECT_EQ(a->Image(), b->Image());
    EXPECT_EQ(UI_SharedRenderImageRefs("map"), 2);
    EXPECT_EQ(UI_SharedRenderImageCount(), 1);
    a->DrawLayer0();
    a->DrawLayer1();
    EXPECT_EQ(g_drawn, 1) << "flat layer only";
    // The clone takes no reference, so deleting it must leave the count at 2.
    auto* copy = static_cast<UIRenderImg*>(a->Clone());
    EXPECT_EQ(copy->Image(), nullptr) << "a clone holds no image";
    delete copy;
    // Destroying a widget gives up its reference.
    delete a;
    EXPECT_EQ(g_released, 0) << "one of two released: the image stays";
    EXPECT_EQ(UI_SharedRenderImageRefs("map"), 1);
    // Gives up the last reference while the widget lives on, which releases the image. The widget
    // must then forget it, or the delete below would release it a second time.
    b->ReleaseRenderTarget();
    EXPECT_EQ(g_released, 1);
    EXPECT_EQ(UI_SharedRenderImageCount(), 0);
    delete b;
    EXPECT_EQ(g_released, 1);
}

TEST_F(ImageWidgetTest, AModelFitsItsBoxOnTheFlaggedAxesAndAFlatOneStaysFinite) {
    FakeMesh mesh;
    UIModel model;
    EXPECT_TRUE(model.IsInLayer1());
    model.SetSize(0.5f, 0.5f, 0.5f);
    model.SetModel(&mesh, nullptr);
    UIRect w;
    model.ComputeScreenRect(w, true);
    const float width = w.max.x - w.min.x;
    model.SetFitAxes(true, false, false);
    // The mesh is 2 units wide, from -1 to 1, so filling the box takes a scale of width / 2.
    EXPECT_FLOAT_EQ(model.FitScale(), width / 2.0f) << "the x flag alone: by width";
    model.SetFitAxes(false, false, false);
    EXPECT_EQ(model.FitScale(), 1.0f);
    Matrix4 m;
    model.ComputeTransform(m);
    // Row 3 of the matrix holds the translation. The mesh is centred on the origin, so it equals
    // the middle of the widget's rectangle.
    EXPECT_FLOAT_EQ(m.m[3][0], (w.min.x + w.max.x) * 0.5f) << "no flags: its own size, centred";
    EXPECT_FLOAT_EQ(m.m[0][0], 1.0f);
    // With no extent in y, a fit by height would divide by zero, and a single infinity or NaN
    // would spoil the whole matrix.
    mesh.lo[1] = mesh.hi[1] = 0.0f;  // flat in y
    model.SetFitAxes(true, true, true);
    model.ComputeTransform(m);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) EXPECT_TRUE(std::isfinite(m.m[r][c])) << r << " " << c;
    // The mesh belongs to this test and lives on its stack, so the model lets go of it first.
    model.SetModel(nullptr, nullptr);
}

}  // namespace
