// The leaf widgets that put pictures on screen: meters, the slider, bitmaps,
// the material polygon, the button and the map placeholder; what each
// submits and how its values are held.
#include <gtest/gtest.h>

#include <vector>

#include "input/mouse_state.h"
#include "ui/widgets/super_widget.h"
#include "ui/widgets/ui_bitmap.h"
#include "ui/widgets/ui_button.h"
#include "ui/widgets/ui_meter.h"
#include "ui/widgets/ui_quad.h"
#include "ui/widgets/ui_slider.h"
#include "ui/widgets/widget_tree.h"

namespace {

using namespace qel;

// One call to a sink, with four vertices for each quad. The material flag tells which of the two
// sinks received it.
struct Submitted {
    int32_t id;
    std::vector<PrimitiveVertex> v;
    uint32_t flags;
    bool material;
};
std::vector<Submitted> g_draws;
// The count is in quads, so 4 * count vertices are read. They are copied, which lets a test look
// at them after the draw call has returned.
void TakeQuads(int32_t id, const PrimitiveVertex* v, int32_t count, uint32_t flags) {
    g_draws.push_back(Submitted{id, std::vector<PrimitiveVertex>(v, v + 4 * count), flags, false});
}
// Turns the material vertices into the plain kind so that tests read both sorts the same way. The
// normal has no place there, so it is checked here: each corner must face -z.
void TakeMaterial(int32_t id, const UIMaterialVertex* m, uint32_t flags) {
    Submitted s{id, {}, flags, true};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(m[i].nz, -1.0f);
        s.v.push_back(PrimitiveVertex{m[i].x, m[i].y, m[i].z, m[i].color, m[i].u, m[i].v, 0.0f, 0.0f});
    }
    g_draws.push_back(s);
}

class LeafWidgetTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_draws.clear();
        UI_SetScreenAspect(false);
        UI_SetQuadSink(TakeQuads);
        UI_SetMaterialQuadSink(TakeMaterial);
    }
    void TearDown() override {
        // The sinks, the focus stack and the mouse state are shared by the whole process, so each
        // is put back and the next test starts without this one's.
        UI_SetQuadSink(nullptr);
        UI_SetMaterialQuadSink(nullptr);
        GetWidgetTree().focusStack.Clear();
        INPUT_ResetMouseState();
    }
    // The distance from vertex 0 to vertex 1 along x. Quad n starts at vertex 4 * n, so the quad
    // must exist in the submission.
    static float Width(const Submitted& s, int quad = 0) { return s.v[4 * quad + 1].x - s.v[4 * quad].x; }
};

// ---- Meters ----

TEST_F(LeafWidgetTest, AMeterHoldsItsValueInsideItsRange) {
    UIMeter meter;
    // A new meter runs from 0 to 100, so 150 and -5 are cut to the ends.
    meter.SetValue(150.0f);
    EXPECT_EQ(meter.Value(), 100.0f);
    meter.SetValue(-5.0f);
    EXPECT_EQ(meter.Value(), 0.0f);
    meter.SetValue(80.0f);
    // Moving a limit also moves the value: 80 drops to the new maximum of 50, and a minimum of 60
    // then lifts it to 60 although the maximum is still 50.
    meter.SetMaximum(50.0f);
    EXPECT_EQ(meter.Value(), 50.0f);
    meter.SetMinimum(60.0f);
    EXPECT_EQ(meter.Value(), 60.0f);
    meter.SetMaximum(60.0f);
    EXPECT_EQ(meter.FillFraction(), 0.0f) << "an empty range fills nothing rather than dividing by zero";
}

TEST_F(LeafWidgetTest, AMeterDrawsItsFilledAndEmptyPartsWithTexturesRevealed) {
    UIMeter meter;
    meter.SetSize(0.6f, 0.05f, 0.0f);
    meter.FillTexture().Set(3);
    meter.EmptyTexture().Set(4);
    meter.SetValue(25.0f);
    meter.Draw();
    ASSERT_EQ(g_draws.size(), 2u);
    EXPECT_EQ(g_draws[0].id, 3);
    EXPECT_EQ(g_draws[1].id, 4);
    // At 25 of 100 the filled part takes a quarter and the empty part three quarters, so one is
    // three times as wide as the other.
    EXPECT_FLOAT_EQ(Width(g_draws[0]) * 3.0f, Width(g_draws[1]));
    // Packed with alpha in the top byte: 0.8 * 255 = 204 is CC, 0.6 gives 99 and 0.4 gives 66.
    EXPECT_EQ(g_draws[0].v[0].color, 0xFFCC9966u) << "the fill colour (0.8, 0.6, 0.4)";
    EXPECT_EQ(g_draws[1].v[0].color, 0xFFFFFFFFu);
    // The filled part ends at u = 0.25, where the empty part begins. Each texture is uncovered by
    // the value and not squeezed into its part.
    EXPECT_FLOAT_EQ(g_draws[0].v[1].u, 0.25f);
    EXPECT_FLOAT_EQ(g_draws[1].v[0].u, 0.25f);
    // At either end both quads are still submitted, one of them with no width: the filled one at 0
    // and the empty one at 100.
    for (float value : {0.0f, 100.0f}) {
        g_draws.clear();
        meter.SetValue(value);
        meter.Draw();
        ASSERT_EQ(g_draws.size(), 2u);
        EXPECT_FLOAT_EQ(Width(g_draws[value == 0.0f ? 0 : 1]), 0.0f) << value;
    }
}

TEST_F(LeafWidgetTest, DraggingASelectedMeterOutThroughAnEdgeSetsThatEnd) {
    auto* root = new UISuperWidget();
    auto* meter = new UIMeter();
    meter->SetSize(0.5f, 0.1f, 0.0f);
    meter->SetSelectable(true);
    root->AddChild(meter);
    // A meter answers a drag only while it is selected, which here takes a root on the focus stack
    // with the meter as its focused child.
    GetWidgetTree().focusStack.FindOrAdd(root);
    root->SetFocusedChild(meter);
    UIRect d;
    meter->ComputeProjectedBounds(d);
    // Maps a projected x from -1..1 to a cursor position in 0..1, so 0 becomes 0.5. The mouse
    // update takes a movement, so the present cursor position is subtracted first.
    auto pointerAt = [](float x) {
        const MouseState& m = INPUT_GetMouseState();
        INPUT_UpdateMouseStateFrom((x + 1.0f) * 0.5f - m.cursorX, 0.5f - m.cursorY, 0, true);
    };
    meter->SetValue(50.0f);
    // The pointer is now 0.05 left of the meter. A drag of -0.1 means it came from 0.05 inside the
    // left edge, so it crossed that edge.
    pointerAt(d.min.x - 0.05f);
    meter->OnMouseDrag(-0.1f, 0.0f);
    EXPECT_EQ(meter->Value(), 0.0f) << "from inside out to the left";
    meter->SetValue(50.0f);
    // Moving by 0.01 to the same place means it came from 0.06 outside, so no edge was crossed.
    meter->OnMouseDrag(0.01f, 0.0f);
    EXPECT_EQ(meter->Value(), 50.0f) << "a drag outside the meter does nothing";
    pointerAt((d.min.x + d.max.x) * 0.5f);
    meter->OnMouseDrag(0.0f, 0.0f);
    EXPECT_NEAR(meter->Value(), 50.0f, 0.01f);
    // Without focus, a pointer just inside the right edge must leave the value at 50 and not take
    // it close to 100.
    root->ReleaseFocus(meter);
    pointerAt(d.max.x - 0.001f);
    meter->OnMouseDrag(0.0f, 0.0f);
    EXPECT_NEAR(meter->Value(), 50.0f, 0.01f) << "only while selected";
    root->DestroyChildren();
    delete root;
}

TEST_F(LeafWidgetTest, ALiquidMeterDrawsThroughItsMaterialsAndItsCloneKeepsThem) {
    UIMeterLiquid meter;
    meter.SetSize(0.5f, 0.1f, 0.0f);
    meter.FillMaterial().Set(11);
    meter.EmptyMaterial().Set(12);
    // A minimum other than the default shows that the clone copies the range, while the maximum
    // stays at the default 100.
    meter.SetMinimum(10.0f);
    meter.SetValue(40.0f);
    meter.SetFillColor(0.0f, 1.0f, 0.0f, 1.0f);
    meter.Draw();
    ASSERT_EQ(g_draws.size(), 2u);
    EXPECT_TRUE(g_draws[0].material);
    EXPECT_EQ(g_draws[0].id, 11);
    EXPECT_EQ(g_draws[1].id, 12);
    EXPECT_EQ(g_draws[0].flags, 0x10044u);
    auto* copy = static_cast<UIMeterLiquid*>(meter.Clone());
    EXPECT_EQ(copy->GetMinimum(), 10.0f);
    EXPECT_EQ(copy->GetMaximum(), 100.0f);
    EXPECT_EQ(copy->Value(), 40.0f);
    EXPECT_EQ(copy->FillColour().Value().y, 1.0f);
    EXPECT_EQ(copy->FillMaterial().Value(), 11);
    EXPECT_EQ(copy->EmptyMaterial().Value(), 12);
    delete copy;
}

// ---- Slider ----

TEST_F(LeafWidgetTest, TheSliderTrackLiesBesideTheKnobWithTextureCoordinatesMeetingIt) {
    UISlider slider;
    slider.SetSize(0.5f, 0.1f, 0.0f);
    // At the minimum the knob stands at the left end, so the track is a single piece to its right.
    // The knob is submitted first and the track second.
    slider.SetValue(0.0f);
    slider.Draw();
    ASSERT_EQ(g_draws.size(), 2u);
    const Submitted& knob = g_draws[0];
    EXPECT_EQ(g_draws[1].v.size(), 4u) << "at the minimum one piece";
    EXPECT_FLOAT_EQ(g_draws[1].v[0].x, knob.v[1].x) << "right of the knob";
    g_draws.clear();
    slider.SetValue(100.0f);
    slider.Draw();
    ASSERT_EQ(g_draws[1].v.size(), 4u);
    EXPECT_FLOAT_EQ(g_draws[1].v[1].x, g_draws[0].v[0].x) << "at the maximum left of the knob";
    g_draws.clear();
    slider.SetValue(50.0f);
    slider.Draw();
    // Vertices 0 to 3 are the left piece and 4 to 7 the right one, so vertices 1 and 4 touch the
    // knob and vertex 5 is the far end of the track.
    ASSERT_EQ(g_draws[1].v.size(), 8u) << "between, two pieces";
    const std::vector<PrimitiveVertex>& pieces = g_draws[1].v;
    EXPECT_EQ(pieces[0].u, 0.0f);
    EXPECT_EQ(pieces[5].u, 1.0f);
    const float trackStart = pieces[0].x, trackEnd = pieces[5].x;
    // u is the share of the whole track covered so far, so the texture runs on as if behind the
    // knob and does not start again on the right.
    EXPECT_FLOAT_EQ(pieces[1].u, (g_draws[0].v[0].x - trackStart) / (trackEnd - trackStart));
    EXPECT_FLOAT_EQ(pieces[4].u, (g_draws[0].v[1].x - trackStart) / (trackEnd - trackStart));
    EXPECT_EQ(pieces[0].color, 0xFFCCCCCCu) << "the track colour";
    // Both limits become 0. The range is then empty, and the knob fraction must be 0 and not a
    // division by zero.
    slider.SetMaximum(0.0f);
    slider.SetMinimum(0.0f);
    EXPECT_EQ(slider.KnobFraction(), 0.0f);
}

TEST_F(LeafWidgetTest, APixelSizedKnobKeepsItsSizeWhenTheSliderIsResized) {
    UISlider slider;
    slider.SetKnobInPixels(true);
    slider.SetKnobWidth(20.0f);
    slider.SetKnobHeight(10.0f);
    slider.SetSize(0.5f, 0.1f, 0.0f);
    slider.Draw();
    const float before = Width(g_draws[0]);
    g_draws.clear();
    // The slider grows in both directions, but a knob measured in pixels must not be scaled with
    // it.
    slider.SetSize(0.8f, 0.2f, 0.0f);
    slider.Draw();
    EXPECT_FLOAT_EQ(Width(g_draws[0]), before);
    // Guards against both widths being 0, which would make the comparison above pass without
    // meaning.
    EXPECT_GT(before, 0.0f);
}

// ---- Pictures ----

TEST_F(LeafWidgetTest, ABitmapSubmitsItsQuadEvenWithoutATexture) {
    UIBitmap bitmap;
    bitmap.SetSize(0.5f, 0.5f, 0.0f);
    bitmap.Draw();
    ASSERT_EQ(g_draws.size(), 1u);
    EXPECT_EQ(g_draws[0].id, 0);
    EXPECT_EQ(g_draws[0].flags, 0x10044u);
    // A hidden bitmap submits nothing, so the count stays at 1.
    bitmap.Hide();
    bitmap.Draw();
    EXPECT_EQ(g_draws.size(), 1u);
    UIBitmap flat;  // size 0: still a rectangle, of zero area
    flat.Draw();
    EXPECT_EQ(g_draws.size(), 2u);
}

TEST_F(LeafWidgetTest, PolygonCornersCarryTheirTextureCoordinatesAndCanMirror) {
    UINGAPoly poly;
    poly.SetSize(0.5f, 0.5f, 0.0f);
    poly.MaterialId().Set(9);
    poly.Draw();
    ASSERT_EQ(g_draws.size(), 1u);
    const Submitted& d = g_draws[0];
    EXPECT_EQ(d.flags, 0x10040u);
    EXPECT_EQ(d.id, 9);
    EXPECT_LT(d.v[0].y, d.v[2].y);
    EXPECT_EQ(d.v[0].v, 1.0f) << "v = 1 at the min-y edge";
    EXPECT_EQ(d.v[2].v, 0.0f);
    // These corners swap u between left and right and leave v as it was, so the picture is
    // mirrored across but not turned upside down.
    poly.SetCorner0(1, 1);
    poly.SetCorner1(0, 1);
    poly.SetCorner2(0, 0);
    poly.SetCorner3(1, 0);
    g_draws.clear();
    poly.Draw();
    EXPECT_EQ(g_draws[0].v[0].u, 1.0f);
    EXPECT_EQ(g_draws[0].v[1].u, 0.0f) << "mirrored across";
    auto* copy = static_cast<UINGAPoly*>(poly.Clone());
    EXPECT_EQ(copy->MaterialId().Value(), 9);
    // The original's corner 0 now has u = 1, so a 0 here shows that the clone went back to the
    // default corners, although it kept the material.
    EXPECT_EQ(copy->Corner(0).Value().x, 0.0f) << "corners are not copied";
    delete copy;
}

TEST_F(LeafWidgetTest, AClonedDynamicBitmapStartsWithoutATexture) {
    UIDynamicBitmap bitmap;
    bitmap.SetSize(0.2f, 0.2f, 0.0f);
    bitmap.Draw();
    ASSERT_EQ(g_draws.size(), 1u) << "drawn without a texture";
    // Without a texture the dynamic bitmap submits the id -1, where the plain bitmap submits 0.
    EXPECT_EQ(g_draws[0].id, -1);
    auto* copy = static_cast<UIDynamicBitmap*>(bitmap.Clone());
    EXPECT_EQ(copy->Texture(), nullptr);
    EXPECT_EQ(copy->Size().Value().x, 0.2f);
    delete copy;
}

// ---- Button and map ----

TEST_F(LeafWidgetTest, AButtonShowsItsPressColourForOneDrawnFrame) {
    UIButton button;
    button.SetSize(0.2f, 0.1f, 0.0f);
    // Neither expected colour is this blue: the press colour and the selected colour both take its
    // place.
    button.SetColor(0.0f, 0.0f, 1.0f, 1.0f);
    // Two activations before a draw count as one press. The first Draw uses it up, so the second
    // already shows the selected colour.
    button.Activate();
    button.Activate();
    button.Draw();
    button.Draw();
    ASSERT_EQ(g_draws.size(), 2u);
    EXPECT_EQ(g_draws[0].v[0].color, 0xFFFFFFCCu) << "the press colour";
    EXPECT_EQ(g_draws[1].v[0].color, 0xFFFFFFFFu) << "then the selected colour";
    EXPECT_FALSE(button.Pressed());
}

TEST_F(LeafWidgetTest, TheMapWidgetIsNeverDrawn) {
    UIPDAMapWidget map;
    map.Show();
    map.Flags().Set(0);
    // Tries each layer as well as Draw itself after Show, so no path may submit a quad.
    map.DrawLayer0();
    map.DrawLayer1();
    map.DrawLayer2();
    map.Draw();
    EXPECT_TRUE(g_draws.empty());
    EXPECT_EQ(map.SetFlag(3), 3);
    EXPECT_TRUE(map.RaiseFlag());
    EXPECT_EQ(map.MapState(), 1);
}

}  // namespace
