// The widget base: rectangles in the UI space, the transform, projected
// bounds and the hit test, the state colours and the property copy.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "ui/widgets/ui_space.h"
#include "ui/widgets/widget_base.h"
#include "ui/widgets/widget_tree.h"

namespace {

using namespace qel;

// A parent as a container would be: it decides selection and focus for its
// children and covers the root square (absolute, 20 x 20 at the root depth).
class TestParent : public UIWidgetBase {
public:
    // With the absolute flag, size and position are in UI units instead of fractions of a parent.
    // The pivot is moved to the position, so a rotation of this parent turns about (0, 0).
    TestParent() {
        m_flags.Set(kUIFlagAbsolute);
        m_selectable.Set(true);
        m_size.Set(Vector3(20.0f, 20.0f, 0.0f));
        m_position.Set(Vector3(0.0f, 0.0f, kUIRootDepth));
        m_pivot.Set(Vector3(0.0f, 0.0f, kUIRootDepth));
    }
    // The tests set these fields to choose what the parent answers; focused is also written by
    // SetFocusedChild when a child obtains the selection.
    bool selected = true;
    bool share = false;
    UIWidgetBase* focused = nullptr;
    std::vector<int> layerReports;
    bool IsSelected() override { return selected; }
    bool ChildrenShareSelection() override { return share; }
    UIWidgetBase* GetFocusedChild() override { return focused; }
    void SetFocusedChild(UIWidgetBase* child) override { focused = child; }
    void OnChildLayersChanged(bool l0, bool l1, bool l2) override {
        // One number for each report, with bit 0 for l0, bit 1 for l1 and bit 2 for l2: a child in
        // layer 1 alone gives 2.
        layerReports.push_back((l0 ? 1 : 0) | (l1 ? 2 : 0) | (l2 ? 4 : 0));
    }
};

// The aspect is global state on which the pixel sizes and projected x values depend, so it is put
// back to 4:3 before each test of the fixture.
class WidgetBaseTest : public ::testing::Test {
protected:
    void SetUp() override {
        // 4:3, as at start.
        UI_SetScreenAspect(false);
    }
    // Flat projection of the UI space at 4:3: x / 13.333, y / 10.
    static float NdcX(float x) { return x * 2.0f / 26.666668f; }
    static float NdcY(float y) { return y / 10.0f; }
};

// Callers that test only x and y pass the rectangle's own z values back in, which makes the two
// depth checks pass trivially.
void ExpectRect(const UIRect& r, float x0, float y0, float z0, float x1, float y1, float z1, const char* what) {
    EXPECT_NEAR(r.min.x, x0, 1e-4f) << what;
    EXPECT_NEAR(r.min.y, y0, 1e-4f) << what;
    EXPECT_NEAR(r.min.z, z0, 1e-4f) << what;
    EXPECT_NEAR(r.max.x, x1, 1e-4f) << what;
    EXPECT_NEAR(r.max.y, y1, 1e-4f) << what;
    EXPECT_NEAR(r.max.z, z1, 1e-4f) << what;
}

TEST_F(WidgetBaseTest, ANewWidgetWithoutAParentCollapsesOnTheRootSquaresCentre) {
    // Position defaults to half of each axis. Without a parent that is taken from the root square,
    // -10 to 10, which gives 0, and the default size 0 leaves a single point.
    UIWidgetBase w;
    UIRect r;
    EXPECT_EQ(w.ComputeScreenRect(r, false), 1);
    ExpectRect(r, 0, 0, kUIRootDepth, 0, 0, kUIRootDepth, "size 0 at (0.5, 0.5, 0.5)");
    TestParent top;
    EXPECT_EQ(top.ComputeScreenRect(r, false), 1);
    ExpectRect(r, -10, -10, kUIRootDepth, 10, 10, kUIRootDepth, "absolute, 20 x 20 at the root depth");
}

TEST_F(WidgetBaseTest, AnchorFlagsPlaceAChildInItsParentsRectangle) {
    // The parent spans -10 to 10, so a size of 0.5 is 10 units and the anchor at 0.5 is 0.
    // Centring gives -5 to 5, while a side flag starts or ends the extent at the anchor, giving 0
    // to 10 or -10 to 0.
    const struct {
        int32_t flags;
        bool flipY;
        float x0, y0, x1, y1;
        const char* what;
    } cases[] = {
        {0, false, -5, -5, 5, 5, "centred"},
        {0x8, false, 0, -5, 10, 5, "from the anchor right"},
        {0x10, false, -10, -5, 0, 5, "from the anchor left"},
        {0x18, false, 0, -5, 10, 5, "0x8 wins over 0x10"},
        {0x4, false, -5, -10, 5, 0, "0x4: down by the extent"},
        {0x4, true, -5, 0, 5, 10, "0x4 flipped: up in the flipped y"},
        {0x2, false, -5, 0, 5, 10, "0x2: up"},
        {0x2, true, -5, -10, 5, 0, "0x2 flipped: down"},
        {0x6, false, -5, 0, 5, 10, "0x2 wins over 0x4"},
    };
    for (const auto& c : cases) {
        TestParent parent;
        UIWidgetBase child;
        child.SetParent(&parent);
        child.SetSize(0.5f, 0.5f, 0.0f);
        child.Flags().Set(c.flags);
        UIRect r;
        EXPECT_EQ(child.ComputeScreenRect(r, c.flipY), 1) << c.what;
        ExpectRect(r, c.x0, c.y0, kUIRootDepth, c.x1, c.y1, kUIRootDepth, c.what);
    }
}

TEST_F(WidgetBaseTest, DepthAnchorsTakeTheFirstBitAndANegativeSizeStillOrdersTheCorners) {
    TestParent parent;
    parent.SetSize(20.0f, 20.0f, 10.0f);
    UIWidgetBase child;
    child.SetParent(&parent);
    // The y extent is -0.5 * 20 = -10, which would put the minimum at 5 and the maximum at -5
    // unless the corners are sorted. The depth extent is 0.5 * 10 = 5, laid from the anchor at
    // 20.01 up to 25.01.
    child.SetSize(0.5f, -0.5f, 0.5f);
    child.Flags().Set(0x60);
    UIRect r;
    child.ComputeScreenRect(r, false);
    // Parent depth 20.01 - 5 .. 20.01 + 5; the child's anchor at its middle.
    ExpectRect(r, -5, -5, kUIRootDepth, 5, 5, kUIRootDepth + 5.0f, "0x60 as 0x20, the y extent negative");
}

TEST_F(WidgetBaseTest, RotatingTurnsTheProjectedCornersAQuarterTurnAboutThePivot) {
    TestParent parent;
    UIWidgetBase child;
    child.SetParent(&parent);
    child.SetSize(0.5f, 0.25f, 0.0f);  // x -5..5, y -2.5..2.5
    child.SetPivot(0.25f, 0.5f, 0.5f);  // (-5, 0)
    UIRect b;
    child.ComputeProjectedBounds(b);
    ExpectRect(b, NdcX(-5), NdcY(-2.5f), b.min.z, NdcX(5), NdcY(2.5f), b.max.z, "unturned");
    // Rotation is in degrees. The y range -2.5 to 2.5 becomes x from -7.5 to -2.5, and the x range
    // -5 to 5 becomes y from 0 to 10.
    child.SetRotation(0.0f, 0.0f, 90.0f);
    child.ComputeProjectedBounds(b);
    // (x, y) -> (-5 - y, x + 5).
    ExpectRect(b, NdcX(-7.5f), NdcY(0.0f), b.min.z, NdcX(-2.5f), NdcY(10.0f), b.max.z, "turned about (-5, 0)");
}

TEST_F(WidgetBaseTest, ARotatedParentCarriesTheChildBeforeItsOwnTurn) {
    TestParent parent;
    parent.SetRotation(0.0f, 0.0f, 90.0f);  // about (0, 0)
    UIWidgetBase child;
    child.SetParent(&parent);
    child.SetPosition(0.75f, 0.5f, 0.5f);
    child.SetSize(0.25f, 0.1f, 0.0f);  // x 2.5..7.5, y -1..1
    child.SetPivot(0.75f, 0.5f, 0.5f); // (5, 0)
    UIRect b;
    // The parent's turn maps (x, y) to (-y, x), so x 2.5 to 7.5 and y -1 to 1 become x -1 to 1 and
    // y 2.5 to 7.5.
    child.ComputeProjectedBounds(b);
    ExpectRect(b, NdcX(-1), NdcY(2.5f), b.min.z, NdcX(1), NdcY(7.5f), b.max.z, "the parent's turn alone");
    // The order shows in the result, because the child's pivot stays at (5, 0) and is not carried
    // along by the parent. Turning the child first and the parent second would leave the box
    // centred on (0, 5), with y from 4 to 6 instead of -6 to -4.
    child.SetRotation(0.0f, 0.0f, 90.0f);
    child.ComputeProjectedBounds(b);
    // After the parent: x -1..1, y 2.5..7.5; then about (5, 0): (5 - y, x - 5).
    ExpectRect(b, NdcX(-2.5f), NdcY(-6), b.min.z, NdcX(2.5f), NdcY(-4), b.max.z, "then the child's own");
}

// Each condition is undone before the next one is tried, so a miss can be put down to that
// condition alone.
TEST_F(WidgetBaseTest, HiddenDisabledAndTransparentWidgetsAreNeverHit) {
    TestParent parent;
    UIWidgetBase child;
    child.SetParent(&parent);
    child.SetSize(0.5f, 0.5f, 0.0f);
    child.SetSelectable(true);
    EXPECT_TRUE(child.HitTest(0.0f, 0.0f));
    UIRect b;
    child.ComputeProjectedBounds(b);
    // The computed corners are passed back unchanged, so the comparison must include equality on
    // both sides.
    EXPECT_TRUE(child.HitTest(b.max.x, b.max.y)) << "edges included";
    EXPECT_TRUE(child.HitTest(b.min.x, b.min.y));
    EXPECT_FALSE(child.HitTest(NdcX(5.1f), 0.0f));
    child.Hide();
    EXPECT_FALSE(child.HitTest(0.0f, 0.0f));
    child.Show();
    child.Disable();
    EXPECT_FALSE(child.HitTest(0.0f, 0.0f));
    child.Enable();
    // The child's own colour is untouched here. The near-zero alpha of the parent has to be
    // combined with it for the child to count as transparent.
    parent.SetColor(1.0f, 1.0f, 1.0f, 0.0009f);
    EXPECT_FALSE(child.HitTest(0.0f, 0.0f)) << "the parent's alpha counts";
    parent.SetColor(1.0f, 1.0f, 1.0f, 1.0f);
    child.SetSelectable(false);
    EXPECT_FALSE(child.HitTest(0.0f, 0.0f));
    parent.share = true;
    EXPECT_TRUE(child.HitTest(0.0f, 0.0f)) << "a parent that shares its selection lets it be hit";
}

TEST_F(WidgetBaseTest, ACircularHitMissesTheCornersAndUsesTheSmallerSide) {
    TestParent parent;
    UIWidgetBase child;
    child.SetParent(&parent);
    child.SetSelectable(true);
    child.SetSize(0.5f, 0.5f, 0.0f);
    child.CircularHit().Set(true);
    EXPECT_TRUE(child.HitTest(0.0f, 0.0f));
    EXPECT_FALSE(child.HitTest(NdcX(4.9f), NdcY(4.9f))) << "a corner of the box";
    // NDC width 0.75, height 1: the radius is half the width.
    EXPECT_TRUE(child.HitTest(0.0f, 0.37f));
    // The rectangle reaches to y = 0.5, so the plain test would hit here. The circle's radius is
    // 0.75 / 2 = 0.375, which puts 0.37 inside and 0.39 outside.
    EXPECT_FALSE(child.HitTest(0.0f, 0.39f));
}

TEST_F(WidgetBaseTest, AProjectionThroughWZeroGivesTheEmptyRectangleThatNothingHits) {
    TestParent parent;
    parent.SetPosition(0.0f, 0.0f, 0.0f);  // depth 0
    UIWidgetBase child;
    child.SetParent(&parent);
    child.SetSelectable(true);
    child.Flags().Set(kUIFlagLayer1);
    child.SetPixelSize(true);
    child.SetSize(32.0f, 32.0f, 0.0f);
    UIRect r;
    // The pixel size is measured at the widget's depth, and at depth 0 the perspective divide has
    // w = 0. The call returns 0 where the other cases return 1 and hands back the empty rectangle,
    // which the projected bounds and both kinds of hit test must then respect.
    EXPECT_EQ(child.ComputeScreenRect(r, false), 0);
    EXPECT_TRUE(UIRectEqual(r, UIEmptyRect()));
    UIRect b;
    child.ComputeProjectedBounds(b);
    EXPECT_TRUE(UIRectEqual(b, UIEmptyRect()));
    EXPECT_FALSE(child.HitTest(0.5f, 0.5f));
    child.CircularHit().Set(true);
    EXPECT_FALSE(child.HitTest(0.5f, 0.5f));
    // A layer-1 widget placed at depth 0 projects through w = 0 as well.
    UIWidgetBase flatChild;
    flatChild.SetParent(&parent);
    flatChild.SetSelectable(true);
    flatChild.Flags().Set(kUIFlagLayer1);
    // A size given as a fraction needs no projection to be laid out, so here the failure comes up
    // in the projected bounds.
    flatChild.SetSize(0.5f, 0.5f, 0.0f);
    flatChild.ComputeProjectedBounds(b);
    EXPECT_TRUE(UIRectEqual(b, UIEmptyRect()));
    EXPECT_FALSE(flatChild.HitTest(0.0f, 0.0f));
}

TEST_F(WidgetBaseTest, PixelSizesFollowTheVirtualScreen) {
    TestParent parent;
    UIWidgetBase child;
    child.SetParent(&parent);
    child.SetPixelSize(true);
    // The parent's 20 units play no part in a pixel size; read as a fraction, 96 would come out
    // 1920 units wide.
    child.SetSize(96.0f, 72.0f, 0.0f);  // a tenth of the 960 x 720 screen
    UIRect r;
    EXPECT_EQ(child.ComputeScreenRect(r, false), 1);
    // The flat layer is 26.67 x 20 units: a tenth is 2.667 x 2.
    ExpectRect(r, -1.3333334f, -1.0f, kUIRootDepth, 1.3333334f, 1.0f, kUIRootDepth, "centred on the anchor");
}

TEST_F(WidgetBaseTest, TheFlagsPropertyReportsTheLayersToTheParent) {
    TestParent parent;
    UIWidgetBase child;
    child.SetParent(&parent);
    child.Flags().Set(kUIFlagLayer1);
    // Setting both layer bits at once selects no layer, so the parent hears 0. The list holds
    // exactly two entries, which also means that SetParent made no report of its own.
    child.Flags().Set(kUIFlagLayerMask);
    EXPECT_EQ(parent.layerReports, (std::vector<int>{2, 0}));
    EXPECT_FALSE(child.IsInLayer0() || child.IsInLayer1() || child.IsInLayer2()) << "0x180 is no layer";
}

TEST_F(WidgetBaseTest, ColoursFollowTheSelectionAndTheDisabledState) {
    TestParent parent;
    UIWidgetBase w;
    w.SetParent(&parent);
    w.SetSelectable(true);
    parent.focused = &w;
    EXPECT_TRUE(w.IsSelected());
    w.Select();
    // CurrentColour returns the address of one of the widget's colour properties. The checks
    // therefore tell which role is in force, whatever values the colours hold.
    EXPECT_EQ(w.CurrentColour(), &w.SelectedColour());
    w.Disable();
    EXPECT_EQ(w.CurrentColour(), &w.DisabledColour());
    w.SetColor(0.1f, 0.2f, 0.3f, 1.0f);
    EXPECT_EQ(w.CurrentColour(), &w.DisabledColour()) << "SetColor keeps a disabled widget's colour";
    w.SetSelectedColor(0.4f, 0.5f, 0.6f, 1.0f);
    EXPECT_EQ(w.CurrentColour(), &w.SelectedColour()) << "SetSelectedColor does not consult the disabled state";
    w.Enable();
    EXPECT_EQ(w.CurrentColour(), &w.Colour()) << "enabled: the normal colour until the next Select";
    w.Select();
    EXPECT_EQ(w.CurrentColour(), &w.SelectedColour());
    // The parent's focused child is what makes the widget selected, so it is cleared before
    // Deselect chooses the colour again.
    parent.focused = nullptr;
    w.Deselect();
    EXPECT_EQ(w.CurrentColour(), &w.Colour());
    w.SetDisabledColor(0.0f, 0.0f, 0.0f, 1.0f);
    EXPECT_EQ(w.CurrentColour(), &w.Colour());
}

TEST_F(WidgetBaseTest, SelectionIsAskedOfASelectedParent) {
    TestParent parent;
    UIWidgetBase w;
    w.SetParent(&parent);
    // Three things must hold before the parent's focus moves: the widget is selectable, its parent
    // is selected, and the request is made. The steps below add them one at a time.
    w.RequestSelection();
    EXPECT_EQ(parent.focused, nullptr) << "not selectable";
    w.SetSelectable(true);
    parent.selected = false;
    w.RequestSelection();
    EXPECT_EQ(parent.focused, nullptr) << "the parent is not selected";
    parent.selected = true;
    w.RequestSelection();
    EXPECT_EQ(parent.focused, &w);
    // With no focused child, the shared selection alone must make the widget count as selected.
    parent.focused = nullptr;
    parent.share = true;
    EXPECT_TRUE(w.IsSelected()) << "a parent that shares its selection";
}

TEST_F(WidgetBaseTest, CopyPropertiesLeavesTheCircularHitAndThePixelFlags) {
    UIWidgetBase from, to;
    from.Hide();
    from.Flags().Set(0x88);
    from.SetSize(1.0f, 2.0f, 3.0f);
    from.SetPosition(4.0f, 5.0f, 6.0f);
    from.SetRotation(0.0f, 0.0f, 45.0f);
    from.SetColor(0.1f, 0.2f, 0.3f, 0.4f);
    from.SetSelectable(true);
    from.CircularHit().Set(true);
    from.SetPixelPosition(true);
    from.SetPixelSize(true);
    // The size and position numbers are copied but not the flags that make them pixels, so the
    // target reads the same numbers in its own units. A caller that wants pixels must set both
    // flags on the target as well.
    from.CopyPropertiesTo(&to);
    EXPECT_TRUE(to.Hidden().Value());
    EXPECT_EQ(to.Flags().Value(), 0x88);
    EXPECT_EQ(to.Size().Value().y, 2.0f);
    EXPECT_EQ(to.Position().Value().z, 6.0f);
    EXPECT_EQ(to.Rotation().Value().z, 45.0f);
    EXPECT_EQ(to.Colour().Value().w, 0.4f);
    EXPECT_TRUE(to.Selectable().Value());
    EXPECT_FALSE(to.CircularHit().Value());
    EXPECT_FALSE(to.IsPixelPosition());
    EXPECT_FALSE(to.IsPixelSize());
}

TEST_F(WidgetBaseTest, TheLookupsFindThePropertyOfTheSameRole) {
    // The argument is matched by address against the properties of a, and the property in the same
    // role of b is returned. A property of another widget, or null, matches no role and gives
    // null.
    UIWidgetBase a, b;
    EXPECT_EQ(a.FindColorProperty(&a.SelectedColour(), &b), &b.SelectedColour());
    EXPECT_EQ(a.FindVector3Property(&a.Rotation(), &b), &b.Rotation());
    EXPECT_EQ(a.FindIntProperty(&a.Flags(), &b), &b.Flags());
    EXPECT_EQ(a.FindVector3Property(&b.Rotation(), &b), nullptr) << "not one of a's";
    EXPECT_EQ(a.FindFloatProperty(nullptr, &b), nullptr);
}

TEST(UISpace, ProjectionsAndTheScreenMapping) {
    Matrix4 p;
    // The vertical scale is 2: height 10 at depth 20 gives 2 * 10 / 20 = 1, the top edge. Depth 20
    // itself maps to z = 0.
    BuildPerspectiveProjection(p, UIPerspectiveCamera{});
    // A rectangle 20 high at depth 20 fills the view's height.
    EXPECT_NEAR(ProjectPoint(p, Vector4(0.0f, 10.0f, 20.0f, 1.0f)).y, 1.0f, 1e-5f);
    EXPECT_NEAR(ProjectPoint(p, Vector4(0.0f, 0.0f, 20.0f, 1.0f)).z, 0.0f, 1e-5f);
    Matrix4 f;
    BuildFlatProjection(f, UIFlatCamera{});
    EXPECT_FLOAT_EQ(f.m[3][2], 30.0f / 70.0f) << "the plus sign";
    EXPECT_NEAR(ProjectPoint(f, Vector4(13.333334f, 10.0f, kUIRootDepth, 1.0f)).x, 1.0f, 1e-5f);
    const UIViewport v;
    // Pixel y grows upwards from the bottom: the top left corner (-1, 1) becomes (0, 720). Going
    // back, y = 180 gives 2 * 180 / 720 - 1 = -0.5.
    const Vector4 px = NdcToPixels(v, Vector4(-1.0f, 1.0f, 0.0f, 0.0f));
    EXPECT_FLOAT_EQ(px.x, 0.0f);
    EXPECT_FLOAT_EQ(px.y, 720.0f);
    const Vector4 back = PixelsToNdc(v, Vector4(640.0f, 180.0f, 0.0f, 0.0f));
    EXPECT_FLOAT_EQ(back.x, 0.0f);
    EXPECT_FLOAT_EQ(back.y, -0.5f);
    // A size is scaled without the offset a position gets. 128 of 1280 pixels is a tenth of the
    // flat width 26.67, and 72 of 720 is a tenth of the height 20.
    const Vector4 size = PixelsToFlatSize(v, kUIAspect4x3, Vector4(128.0f, 72.0f, 0.0f, 0.0f));
    EXPECT_NEAR(size.x, 2.0f * 0.1f * 10.0f * kUIAspect4x3, 1e-4f);
    EXPECT_NEAR(size.y, 2.0f, 1e-4f);
    UIRect r;
    r.min = r.max = Vector4(1.0f, 1.0f, 1.0f, 0.0f);
    r.Extend(Vector4(-1.0f, 2.0f, 1.0f, 0.0f));
    EXPECT_EQ(r.min.x, -1.0f);
    EXPECT_EQ(r.max.y, 2.0f);
}

TEST(UIScreenAspect, TheDrawPassSetsBothCamerasTheViewportAndTheViews) {
    UI_SetScreenAspect(true);
    // The reference stays valid over the second aspect change, so the later checks read the
    // updated tree. The height is fixed at 720 and the width follows the aspect: 720 * 16 / 9 =
    // 1280 and 720 * 4 / 3 = 960.
    WidgetTree& tree = GetWidgetTree();
    EXPECT_FLOAT_EQ(tree.perspective.aspect, kUIAspect16x9);
    EXPECT_FLOAT_EQ(tree.flat.width, 20.0f * kUIAspect16x9);
    EXPECT_EQ(tree.viewport.width, 1280);
    EXPECT_FLOAT_EQ(tree.views[0].aspect, kUIAspect16x9);
    EXPECT_FLOAT_EQ(tree.views[1].parallelWidth, 20.0f * kUIAspect16x9);
    UI_SetScreenAspect(false);
    EXPECT_EQ(tree.viewport.width, 960);
    EXPECT_FLOAT_EQ(tree.flat.width, 26.666668f);
    EXPECT_FLOAT_EQ(tree.scale.virtualWidth, 960.0f);
}

}  // namespace
