/*
 * Lets scripts drive the picture widgets: bitmaps, meters, sliders, scrollbars, polygons and the
 * map placeholder. A native that needs a widget gets it from the script value through
 * UIWrapper_Acquire, which makes one when the value holds none, and where it needs a certain class
 * it casts the widget and does nothing if the cast fails. Properties are handed out as references,
 * separate from the natives that return plain values. A second path fills widgets from records:
 * UIPictureFamilyRecordLayout describes the record of a kind, and UIPictureFamily_ApplyRecord
 * reads the fields particular to that kind.
 */
#include "ui/screens/ui_picture_natives.h"

#include <cstring>

#include "core/memory/arena.h"
#include "core/util/routines.h"
#include "render/backend/pc_texture.h"
#include "script/native_args.h"
#include "script/script_values.h"
#include "ui/screens/script_screen.h"
#include "ui/screens/ui_property_natives.h"
#include "ui/widgets/ui_bitmap.h"
#include "ui/widgets/ui_button.h"
#include "ui/widgets/ui_meter.h"
#include "ui/widgets/ui_scrollbar.h"
#include "ui/widgets/ui_slider.h"

namespace qel {
namespace picture_family {
namespace {

using W = UIWrapperKind;
using Rows = std::vector<std::pair<uint32_t, uint32_t>>;
using K = UIPropertyValueKind;

// The object pointer of a call is the address of the script's wrapper value itself, so no lookup
// is needed.
NtUIWrapper* Self(ScriptObject* self) { return reinterpret_cast<NtUIWrapper*>(self); }

// The value's widget as the class a native needs, made when the value holds
// none; null when the value refers to a widget of another class (nothing
// checked it when the reference was taken).
template <class T>
T* Widget(ScriptObject* self) {
    // The natives test this result for null and then return, leaving the script's result
    // unwritten.
    return dynamic_cast<T*>(UIWrapper_Acquire(Self(self)));
}

// {property, external 1}, tagged with the property's type.
void Property(Ref32<void> result, void* property, K kind) {
    NtUIHandle h;
    h.object = Ref32<void>(property);
    // The property belongs to a widget, so the handle must not own it, and it is of use just as
    // long as that widget exists.
    h.external = 1;
    // The pointer carries no type, so the tag has to match the property passed in, or it would be
    // taken for another type.
    h.pad[0] = static_cast<uint8_t>(kind);
    ResultWords(result, &h, sizeof h);
}

// ---- Bitmap ----

namespace bitmap {

// The argument is taken as a reference: its widget is never deleted here.
void CloneFrom(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void>) {
    const auto* source = ArgRef<const NtUIWrapper>(argc, args, 0);
    // A missing source leaves the value as it was; no widget is made for it either.
    if (self == nullptr || source == nullptr) return;
    NtUIWrapper reference;
    reference.kind = source->kind;
    reference.widget = source->widget;
    reference.external = 1;
    UIWrapper_CloneFrom(Self(self), &reference);
}

// One body serves three natives, with C fixed at compile time: 0 reads x, 1 reads y and 2 reads z.
// It needs no particular widget class, as the position belongs to the widget base.
template <int C>
void GetPositionOf(ScriptObject* self, int32_t, const uint32_t*, Ref32<void> result) {
    UIWidgetBase* w = UIWrapper_Acquire(Self(self));
    if (w == nullptr) return;
    const Vector3& p = w->Position().Value();
    ResultF(result, C == 0 ? p.x : C == 1 ? p.y : p.z);
}

// One component replaced; the property's Set tells its owner only of a change.
template <int C>
void SetPositionOf(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void>) {
    UIWidgetBase* w = UIWrapper_Acquire(Self(self));
    if (w == nullptr) return;
    // Works on a copy, because changing the stored vector in place would leave Set comparing the
    // new value with itself and finding no change. Setting y to 35 on (10, 20, 0) passes (10, 35,
    // 0) to Set, so the other two components survive.
    Vector3 p = w->Position().Value();
    const float v = ArgF(argc, args, 0);
    if (C == 0) p.x = v;
    else if (C == 1) p.y = v;
    else p.z = v;
    w->Position().Set(p);
}

// Named function pointers let the row table list the template's instances like ordinary natives.
constexpr ImmediateNative GetPositionX = GetPositionOf<0>, GetPositionY = GetPositionOf<1>,
                          GetPositionZ = GetPositionOf<2>;
constexpr ImmediateNative SetPositionX = SetPositionOf<0>, SetPositionY = SetPositionOf<1>,
                          SetPositionZ = SetPositionOf<2>;

// Returns a reference to the texture property, which follows later changes, whereas GetTexture
// returns the id as it is now.
void GetTextureProperty(ScriptObject* self, int32_t, const uint32_t*, Ref32<void> result) {
    if (auto* w = Widget<UIBitmap>(self)) Property(result, &w->TextureId(), K::Texture);
}
void GetTexture(ScriptObject* self, int32_t, const uint32_t*, Ref32<void> result) {
    if (auto* w = Widget<UIBitmap>(self)) ResultI(result, w->TextureId().Value());
}
void SetTexture(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void>) {
    if (auto* w = Widget<UIBitmap>(self)) w->TextureId().Set(ArgI(argc, args, 0));
}

// The number before a function is the row it is bound to; placed at another number, the function
// would answer a different script call. The gaps are rows this table does not fill.
Rows Natives() {
    return MakeNativeRows({
        {3, CloneFrom},
        {8, GetPositionX}, {9, GetPositionY}, {10, GetPositionZ},
        {11, SetPositionX}, {12, SetPositionY}, {13, SetPositionZ},
        {26, GetTextureProperty}, {27, GetTexture}, {28, SetTexture},
    });
}

}  // namespace bitmap

// ---- Dynamic bitmap ----

namespace dynamic_bitmap {

// Removes the texture but keeps the widget; afterwards width and height read as 0 and HasNoImage
// answers true.
void ReleaseImage(ScriptObject* self, int32_t, const uint32_t*, Ref32<void>) {
    if (auto* w = Widget<UIDynamicBitmap>(self)) w->SetTexture(nullptr);
}
// A widget without a texture reports 0, so the result is written in that case too and a script
// need not ask HasNoImage first.
void GetImageWidth(ScriptObject* self, int32_t, const uint32_t*, Ref32<void> result) {
    if (auto* w = Widget<UIDynamicBitmap>(self))
        ResultI(result, w->Texture() != nullptr ? static_cast<int32_t>(w->Texture()->GetWidth()) : 0);
}
void GetImageHeight(ScriptObject* self, int32_t, const uint32_t*, Ref32<void> result) {
    if (auto* w = Widget<UIDynamicBitmap>(self))
        ResultI(result, w->Texture() != nullptr ? static_cast<int32_t>(w->Texture()->GetHeight()) : 0);
}
// Asking makes the widget if the value had none, so even this query can change the value.
void HasNoImage(ScriptObject* self, int32_t, const uint32_t*, Ref32<void> result) {
    if (auto* w = Widget<UIDynamicBitmap>(self)) ResultB(result, w->Texture() == nullptr);
}

Rows Natives() {
    return MakeNativeRows({
        {1, ReleaseImage}, {2, GetImageWidth}, {3, GetImageHeight}, {4, HasNoImage},
    });
}

}  // namespace dynamic_bitmap

// ---- Meter and liquid meter ----

namespace meter {

// Hands out the property object of the fill texture; GetFillTexture below returns its current id
// instead.
void GetFillTextureProperty(ScriptObject* self, int32_t, const uint32_t*, Ref32<void> result) {
    if (auto* w = Widget<UIMeter>(self)) Property(result, &w->FillTexture(), K::Texture);
}
void GetEmptyTextureProperty(ScriptObject* self, int32_t, const uint32_t*, Ref32<void> result) {
    if (auto* w = Widget<UIMeter>(self)) Property(result, &w->EmptyTexture(), K::Texture);
}
void GetFillTexture(ScriptObject* self, int32_t, const uint32_t*, Ref32<void> result) {
    if (auto* w = Widget<UIMeter>(self)) ResultI(result, w->FillTexture().Value());
}
void GetEmptyTexture(ScriptObject* self, int32_t, const uint32_t*, Ref32<void> result) {
    if (auto* w = Widget<UIMeter>(self)) ResultI(result, w->EmptyTexture().Value());
}
void SetFillTexture(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void>) {
    if (auto* w = Widget<UIMeter>(self)) w->FillTexture().Set(ArgI(argc, args, 0));
}
void SetEmptyTexture(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void>) {
    if (auto* w = Widget<UIMeter>(self)) w->EmptyTexture().Set(ArgI(argc, args, 0));
}
// The four floats are the colour's components and go through the meter's own method;
// GetFillColorProperty gives access to the colour as a property.
void SetFillColor(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void>) {
    if (auto* w = Widget<UIMeter>(self)) w->SetFillColor(ArgF(argc, args, 0), ArgF(argc, args, 1), ArgF(argc, args, 2), ArgF(argc, args, 3));
}
// The limits should be set before the value, as UIPictureFamily_ApplyRecord does, because the
// value is clamped to the range in force when it is set.
void SetMinimum(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void>) {
    if (auto* w = Widget<UIMeter>(self)) w->SetMinimum(ArgF(argc, args, 0));
}
void SetMaximum(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void>) {
    if (auto* w = Widget<UIMeter>(self)) w->SetMaximum(ArgF(argc, args, 0));
}
void SetValue(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void>) {
    if (auto* w = Widget<UIMeter>(self)) w->SetValue(ArgF(argc, args, 0));
}
// Returns what the meter holds after clamping, which can differ from the number last passed to
// SetValue: 80 in a range of 0 to 50 reads back as 50.
void GetValue(ScriptObject* self, int32_t, const uint32_t*, Ref32<void> result) {
    if (auto* w = Widget<UIMeter>(self)) ResultF(result, w->Value());
}
void GetMinimum(ScriptObject* self, int32_t, const uint32_t*, Ref32<void> result) {
    if (auto* w = Widget<UIMeter>(self)) ResultF(result, w->GetMinimum());
}
void GetMaximum(ScriptObject* self, int32_t, const uint32_t*, Ref32<void> result) {
    if (auto* w = Widget<UIMeter>(self)) ResultF(result, w->GetMaximum());
}
void GetFillColorProperty(ScriptObject* self, int32_t, const uint32_t*, Ref32<void> result) {
    if (auto* w = Widget<UIMeter>(self)) Property(result, &w->FillColour(), K::Colour);
}
// The widget has two accessors for a limit: GetMinimum gives the number and Minimum the property
// object needed here.
void GetMinimumProperty(ScriptObject* self, int32_t, const uint32_t*, Ref32<void> result) {
    if (auto* w = Widget<UIMeter>(self)) Property(result, &w->Minimum(), K::Float);
}
void GetMaximumProperty(ScriptObject* self, int32_t, const uint32_t*, Ref32<void> result) {
    if (auto* w = Widget<UIMeter>(self)) Property(result, &w->Maximum(), K::Float);
}

Rows Natives() {
    return MakeNativeRows({
        {10, GetFillTextureProperty}, {11, GetEmptyTextureProperty}, {12, GetFillTexture},
        {13, GetEmptyTexture}, {14, SetFillTexture}, {15, SetEmptyTexture},
        {25, SetFillColor}, {26, SetMinimum}, {27, SetMaximum}, {28, SetValue},
        {29, GetValue}, {30, GetMinimum}, {31, GetMaximum},
        {50, GetFillColorProperty}, {51, GetMinimumProperty}, {52, GetMaximumProperty},
    });
}

// The liquid meter's value natives are the meter's: each makes the value's
// own class when it holds no widget.
Rows LiquidNatives() {
    // These are the meter's functions eleven rows lower: SetFillColor is 25 there and 14 here,
    // GetMaximum 31 there and 20 here. They work on a liquid meter as long as its class derives
    // from UIMeter, since Widget<UIMeter> casts to that. The texture natives are left out; a
    // record gives this meter materials instead.
    return MakeNativeRows({
        {14, SetFillColor}, {15, SetMinimum}, {16, SetMaximum}, {17, SetValue},
        {18, GetValue}, {19, GetMinimum}, {20, GetMaximum},
    });
}

}  // namespace meter

// ---- Slider ----

namespace slider {

// True when the knob's height and width are in pixels; otherwise they are fractions of the widget.
void IsKnobSizeFixed(ScriptObject* self, int32_t, const uint32_t*, Ref32<void> result) {
    if (auto* w = Widget<UISlider>(self)) ResultB(result, w->KnobInPixels());
}
// Passes on the unit alone. A script that changes it should look at the knob's height and width
// too, as the same numbers mean something else in the other unit.
void SetKnobSizeFixed(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void>) {
    if (auto* w = Widget<UISlider>(self)) w->SetKnobInPixels(ArgB(argc, args, 0));
}
void GetTrackTextureProperty(ScriptObject* self, int32_t, const uint32_t*, Ref32<void> result) {
    if (auto* w = Widget<UISlider>(self)) Property(result, &w->TrackTexture(), K::Texture);
}
void GetKnobTextureProperty(ScriptObject* self, int32_t, const uint32_t*, Ref32<void> result) {
    if (auto* w = Widget<UISlider>(self)) Property(result, &w->KnobTexture(), K::Texture);
}
// The two textures are set through the slider's own methods, while the getters read the property
// objects directly.
void SetTrackTexture(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void>) {
    if (auto* w = Widget<UISlider>(self)) w->SetTrackTexture(ArgI(argc, args, 0));
}
void SetKnobTexture(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void>) {
    if (auto* w = Widget<UISlider>(self)) w->SetKnobTexture(ArgI(argc, args, 0));
}
void GetTrackTexture(ScriptObject* self, int32_t, const uint32_t*, Ref32<void> result) {
    if (auto* w = Widget<UISlider>(self)) ResultI(result, w->TrackTexture().Value());
}
void GetKnobTexture(ScriptObject* self, int32_t, const uint32_t*, Ref32<void> result) {
    if (auto* w = Widget<UISlider>(self)) ResultI(result, w->KnobTexture().Value());
}
// Sets the slider's TrackColour property, the one GetKnobColorProperty returns and the word at
// 0x68 of a slider record fills.
void SetKnobColor(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void>) {
    if (auto* w = Widget<UISlider>(self))
        w->TrackColour().Set(Vector4(ArgF(argc, args, 0), ArgF(argc, args, 1), ArgF(argc, args, 2), ArgF(argc, args, 3)));
}
void SetMinimum(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void>) {
    if (auto* w = Widget<UISlider>(self)) w->SetMinimum(ArgF(argc, args, 0));
}
void SetMaximum(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void>) {
    if (auto* w = Widget<UISlider>(self)) w->SetMaximum(ArgF(argc, args, 0));
}
// The number is passed on as given, unlike in a record: a knob a quarter of the widget high is
// 0.25 here but 25 in the record, where UIPictureFamily_ApplyRecord scales it by 0.01. For a fixed
// knob both are pixels.
void SetKnobHeight(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void>) {
    if (auto* w = Widget<UISlider>(self)) w->SetKnobHeight(ArgF(argc, args, 0));
}
void SetKnobWidth(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void>) {
    if (auto* w = Widget<UISlider>(self)) w->SetKnobWidth(ArgF(argc, args, 0));
}
// The limits belong in place before the value; the record reader keeps the same order.
void SetValue(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void>) {
    if (auto* w = Widget<UISlider>(self)) w->SetValue(ArgF(argc, args, 0));
}
void GetValue(ScriptObject* self, int32_t, const uint32_t*, Ref32<void> result) {
    if (auto* w = Widget<UISlider>(self)) ResultF(result, w->Value());
}
// Reads the number out of the same property object that GetMinimumProperty hands out, so both show
// one state.
void GetMinimum(ScriptObject* self, int32_t, const uint32_t*, Ref32<void> result) {
    if (auto* w = Widget<UISlider>(self)) ResultF(result, w->Minimum().Value());
}
void GetMaximum(ScriptObject* self, int32_t, const uint32_t*, Ref32<void> result) {
    if (auto* w = Widget<UISlider>(self)) ResultF(result, w->Maximum().Value());
}
void GetKnobColorProperty(ScriptObject* self, int32_t, const uint32_t*, Ref32<void> result) {
    if (auto* w = Widget<UISlider>(self)) Property(result, &w->TrackColour(), K::Colour);
}
void GetMinimumProperty(ScriptObject* self, int32_t, const uint32_t*, Ref32<void> result) {
    if (auto* w = Widget<UISlider>(self)) Property(result, &w->Minimum(), K::Float);
}
void GetMaximumProperty(ScriptObject* self, int32_t, const uint32_t*, Ref32<void> result) {
    if (auto* w = Widget<UISlider>(self)) Property(result, &w->Maximum(), K::Float);
}
void GetKnobHeightProperty(ScriptObject* self, int32_t, const uint32_t*, Ref32<void> result) {
    if (auto* w = Widget<UISlider>(self)) Property(result, &w->KnobHeight(), K::Float);
}
void GetKnobWidthProperty(ScriptObject* self, int32_t, const uint32_t*, Ref32<void> result) {
    if (auto* w = Widget<UISlider>(self)) Property(result, &w->KnobWidth(), K::Float);
}

// Rows 18 to 26 and 36 to 53 are not bound from this table, so the numbers do not run on from one
// line to the next.
Rows Natives() {
    return MakeNativeRows({
        {10, IsKnobSizeFixed}, {11, SetKnobSizeFixed}, {12, GetTrackTextureProperty},
        {13, GetKnobTextureProperty}, {14, SetTrackTexture}, {15, SetKnobTexture},
        {16, GetTrackTexture}, {17, GetKnobTexture}, {27, SetKnobColor},
        {28, SetMinimum}, {29, SetMaximum}, {30, SetKnobHeight}, {31, SetKnobWidth},
        {32, SetValue}, {33, GetValue}, {34, GetMinimum}, {35, GetMaximum},
        {54, GetKnobColorProperty}, {55, GetMinimumProperty}, {56, GetMaximumProperty},
        {57, GetKnobHeightProperty}, {58, GetKnobWidthProperty},
    });
}

}  // namespace slider

// ---- Scrollbar ----

namespace scrollbar {

// The scrollbar natives hand out property objects and no plain values, so a script reads and
// writes through the returned handles.
void GetThumbTextureProperty(ScriptObject* self, int32_t, const uint32_t*, Ref32<void> result) {
    if (auto* w = Widget<UIScrollbar>(self)) Property(result, &w->ThumbTexture(), K::Texture);
}
// The top end is the widget's first end texture and the bottom its second, the order in which the
// record stores them at 0x60 and 0x64.
void GetTopTextureProperty(ScriptObject* self, int32_t, const uint32_t*, Ref32<void> result) {
    if (auto* w = Widget<UIScrollbar>(self)) Property(result, &w->FirstEndTexture(), K::Texture);
}
void GetBottomTextureProperty(ScriptObject* self, int32_t, const uint32_t*, Ref32<void> result) {
    if (auto* w = Widget<UIScrollbar>(self)) Property(result, &w->SecondEndTexture(), K::Texture);
}
// The end size can be reached from here but is not among the fields that
// UIPictureFamily_ApplyRecord reads, so a scrollbar's record does not set it there.
void GetEndSizeProperty(ScriptObject* self, int32_t, const uint32_t*, Ref32<void> result) {
    if (auto* w = Widget<UIScrollbar>(self)) Property(result, &w->EndSize(), K::Float);
}

Rows Natives() {
    return MakeNativeRows({
        {15, GetThumbTextureProperty}, {16, GetTopTextureProperty},
        {17, GetBottomTextureProperty}, {18, GetEndSizeProperty},
    });
}

}  // namespace scrollbar

// ---- Polygon ----

namespace polygon {

// A polygon carries a material id where the bitmap has a texture id; the two numbers are not
// interchangeable.
void GetMaterial(ScriptObject* self, int32_t, const uint32_t*, Ref32<void> result) {
    if (auto* w = Widget<UINGAPoly>(self)) ResultI(result, w->MaterialId().Value());
}
void SetMaterial(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void>) {
    if (auto* w = Widget<UINGAPoly>(self)) w->MaterialId().Set(ArgI(argc, args, 0));
}
// The constants below fix N at 0 to 3, so Corner is not given an index beyond the four corners.
template <int N>
void GetCornerPropertyOf(ScriptObject* self, int32_t, const uint32_t*, Ref32<void> result) {
    if (auto* w = Widget<UINGAPoly>(self)) Property(result, &w->Corner(N), K::Vec2);
}
// (x, y, 0, 0).
template <int N>
void SetCornerOf(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void>) {
    auto* w = Widget<UINGAPoly>(self);
    if (w == nullptr) return;
    // Both coordinates are put together first and written in one Set, so a corner with a new x and
    // an old y is not stored in between.
    UIVector2 corner;
    corner.x = ArgF(argc, args, 0);
    corner.y = ArgF(argc, args, 1);
    w->Corner(N).Set(corner);
}

constexpr ImmediateNative GetCorner0Property = GetCornerPropertyOf<0>, GetCorner1Property = GetCornerPropertyOf<1>,
                          GetCorner2Property = GetCornerPropertyOf<2>, GetCorner3Property = GetCornerPropertyOf<3>;
constexpr ImmediateNative SetCorner0 = SetCornerOf<0>, SetCorner1 = SetCornerOf<1>, SetCorner2 = SetCornerOf<2>,
                          SetCorner3 = SetCornerOf<3>;

Rows Natives() {
    return MakeNativeRows({
        {19, GetMaterial}, {20, SetMaterial},
        {21, GetCorner0Property}, {22, GetCorner1Property}, {23, GetCorner2Property}, {24, GetCorner3Property},
        {25, SetCorner0}, {26, SetCorner1}, {27, SetCorner2}, {28, SetCorner3},
    });
}

}  // namespace polygon

// ---- Map placeholder: most answers are fixed ----

namespace map_widget {

// Answers without touching the value, so unlike the other natives of this group it makes no
// widget.
void GetFalse(ScriptObject*, int32_t, const uint32_t*, Ref32<void> result) { ResultB(result, false); }
// Stores exactly 1 or 0 for the script's boolean; RaiseStateFlag goes through a separate method of
// the widget.
void SetStateFlag(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void>) {
    if (auto* w = Widget<UIPDAMapWidget>(self)) w->SetFlag(ArgB(argc, args, 0) ? 1 : 0);
}
void RaiseStateFlag(ScriptObject* self, int32_t, const uint32_t*, Ref32<void>) {
    if (auto* w = Widget<UIPDAMapWidget>(self)) w->RaiseFlag();
}
// The acquire is called for its side effect and its return value is ignored: the value holds a
// widget from then on, although the answer is fixed.
void EnsureWidgetFalse(ScriptObject* self, int32_t, const uint32_t*, Ref32<void> result) {
    UIWrapper_Acquire(Self(self));
    ResultB(result, false);
}
// Makes the widget if there is none and reports nothing to the script.
void TouchWidget(ScriptObject* self, int32_t, const uint32_t*, Ref32<void>) { UIWrapper_Acquire(Self(self)); }
// Bound at rows 31 and 32, so a change here affects both.
void GetZeroFloat(ScriptObject* self, int32_t, const uint32_t*, Ref32<void> result) {
    UIWrapper_Acquire(Self(self));
    ResultF(result, 0.0f);
}

Rows Natives() {
    // Row 31 has to remain the last in this list, since row 32 takes its registry index from
    // rows.back().
    Rows rows = MakeNativeRows({
        {26, GetFalse}, {27, SetStateFlag}, {28, RaiseStateFlag}, {29, EnsureWidgetFalse},
        {30, TouchWidget}, {31, GetZeroFloat},
    });
    // One function at both indices.
    rows.emplace_back(32, rows.back().second);
    return rows;
}

}  // namespace map_widget

// ---- Records ----

uint32_t Word(const uint8_t* b, uint32_t at) {
    // Copies four bytes so that a field can lie at any address. There is no length check, so the
    // record must be at least as long as UIPictureFamilyRecordLayout says for its kind.
    uint32_t w = 0;
    std::memcpy(&w, b + at, 4);
    return w;
}
// The cast keeps the bits, so a word of 0xFFFFFFFF reads as -1.
int32_t Int(const uint8_t* b, uint32_t at) { return static_cast<int32_t>(Word(b, at)); }
float Real(const uint8_t* b, uint32_t at) {
    float f = 0.0f;
    std::memcpy(&f, b + at, 4);
    return f;
}
// Unpacks one 32-bit colour word into the four components the colour properties take.
Vector4 Argb(const uint8_t* b, uint32_t at) {
    Vector4 c;
    ColorFromARGB(c, Word(b, at));
    return c;
}

// The knob's size in a slider record: a percentage of the widget unless it
// is fixed.
constexpr float kKnobPercent = 0.01f;

}  // namespace
}  // namespace picture_family

// Returns a copy of the table, so a caller may change its list freely. A table is built once, on
// the first request for its kind.
std::vector<std::pair<uint32_t, uint32_t>> UIPictureFamilyNatives(UIWrapperKind kind) {
    using namespace picture_family;
    switch (kind) {
        case W::Bitmap: {
            static const Rows kRows = bitmap::Natives();
            return kRows;
        }
        case W::DynamicBitmap: {
            static const Rows kRows = dynamic_bitmap::Natives();
            return kRows;
        }
        case W::Meter: {
            static const Rows kRows = meter::Natives();
            return kRows;
        }
        case W::MeterLiquid: {
            static const Rows kRows = meter::LiquidNatives();
            return kRows;
        }
        case W::Slider: {
            static const Rows kRows = slider::Natives();
            return kRows;
        }
        case W::Scrollbar: {
            static const Rows kRows = scrollbar::Natives();
            return kRows;
        }
        case W::NGAPoly: {
            static const Rows kRows = polygon::Natives();
            return kRows;
        }
        case W::PDAMap: {
            static const Rows kRows = map_widget::Natives();
            return kRows;
        }
        // A kind outside this family gets an empty list, not an error.
        default: return {};
    }
}

// The second number, where it is not zero, is the offset just after the last field
// UIPictureFamily_ApplyRecord reads for that kind: the bitmap's texture id at 0x5c ends at 0x60,
// and the scrollbar's last word at 0x64 ends at 0x68. A new field in one function therefore needs
// a change in the other.
bool UIPictureFamilyRecordLayout(UIWrapperKind kind, UIPictureRecordLayout* layout) {
    // The path comes last in the records that have one, so their length is its offset plus these 8
    // bytes: 0xe4 + 8 = 0xec for a bitmap.
    constexpr uint32_t kPath = 8;  // {count, pointer}
    // Filled locally first, so an unknown kind leaves the caller's layout untouched.
    UIPictureRecordLayout l;
    switch (kind) {
        case UIWrapperKind::Bitmap: l = {0xe4 + kPath, 0x60, 0xe0, 0xe4, true, false}; break;
        // The widget-base part only: no style source and no record kept.
        case UIWrapperKind::DynamicBitmap: l = {0x5c, 0, 0, 0, false, true}; break;
        case UIWrapperKind::Meter: l = {0xf8 + kPath, 0x74, 0xf4, 0xf8, true, false}; break;
        // Its style source is kept but its simple start uses none of it.
        case UIWrapperKind::MeterLiquid: l = {0xfc + kPath, 0, 0xf8, 0xfc, false, true}; break;
        // One layout serves both because their own fields end at the same place: the slider's last
        // word is at 0x7c, and the polygon's four 8-byte corners run from 0x60 up to 0x80.
        case UIWrapperKind::Slider:
        case UIWrapperKind::NGAPoly: l = {0x104 + kPath, 0x80, 0x100, 0x104, true, false}; break;
        // No style-source flag is read: the path is kept, never followed.
        case UIWrapperKind::Scrollbar: l = {0xec + kPath, 0x68, 0, 0xec, true, false}; break;
        // The map widget reads no record.
        case UIWrapperKind::PDAMap: l = {0, 0, 0, 0, false, true}; break;
        default: return false;
    }
    // A null layout is allowed and turns the call into a question whether the kind belongs to this
    // family.
    if (layout != nullptr) *layout = l;
    return true;
}

// Reads just the fields particular to the kind, from 0x5c on; the widget-base part before them is
// not applied here. Because of the casts, a widget whose class does not fit the kind is left
// unchanged.
void UIPictureFamily_ApplyRecord(UIWrapperKind kind, UIWidgetBase* widget, const uint8_t* b) {
    using namespace picture_family;
    switch (kind) {
        case W::Bitmap:
            if (auto* w = dynamic_cast<UIBitmap*>(widget)) w->TextureId().Set(Int(b, 0x5c));
            break;
        case W::Meter:
            // The range first, so that the value is clamped against it.
            if (auto* w = dynamic_cast<UIMeter*>(widget)) {
                w->FillColour().Set(Argb(b, 0x5c));
                w->Minimum().Set(Real(b, 0x60));
                w->Maximum().Set(Real(b, 0x64));
                w->EmptyTexture().Set(Int(b, 0x6c));
                w->FillTexture().Set(Int(b, 0x70));
                // Comes after both limits: a value of 250 in a record with a range of 0 to 300
                // would otherwise be clamped to whatever range the meter had before.
                w->SetValue(Real(b, 0x68));
            }
            break;
        case W::MeterLiquid:
            // No range in the record: the value is clamped to the start 0-100.
            if (auto* w = dynamic_cast<UIMeterLiquid*>(widget)) {
                // The fill comes first here, at 0x5c, while the meter's record has its empty
                // texture at 0x6c ahead of the fill texture at 0x70, so the two cases cannot share
                // offsets.
                w->FillMaterial().Set(Int(b, 0x5c));
                w->EmptyMaterial().Set(Int(b, 0x60));
                w->FillColour().Set(Argb(b, 0x64));
                // With no limits in the record, a value of 120 is held at 100.
                w->SetValue(Real(b, 0x74));
            }
            break;
        case W::Slider:
            if (auto* w = dynamic_cast<UISlider*>(widget)) {
                w->TrackColour().Set(Argb(b, 0x68));
                // Both limits go in ahead of the value, as for the meter.
                w->SetMinimum(Real(b, 0x5c));
                w->SetMaximum(Real(b, 0x60));
                w->SetValue(Real(b, 0x64));
                // The whole word is tested, so any nonzero number means a fixed size.
                const bool fixed = Word(b, 0x6c) != 0;
                w->SetKnobInPixels(fixed);
                // A record value of 25 becomes 25 pixels when the knob is fixed and 25 * 0.01 =
                // 0.25 of the widget when it is not.
                const float scale = fixed ? 1.0f : kKnobPercent;
                w->SetKnobHeight(Real(b, 0x70) * scale);
                w->SetKnobWidth(Real(b, 0x74) * scale);
                // The knob's texture lies behind the track's in the record, at 0x7c against 0x78;
                // exchanging the offsets would swap the two images.
                w->SetKnobTexture(Int(b, 0x7c));
                w->SetTrackTexture(Int(b, 0x78));
            }
            break;
        case W::Scrollbar:
            if (auto* w = dynamic_cast<UIScrollbar*>(widget)) {
                w->ThumbTexture().Set(Int(b, 0x5c));
                w->FirstEndTexture().Set(Int(b, 0x60));
                w->SecondEndTexture().Set(Int(b, 0x64));
            }
            break;
        case W::NGAPoly:
            if (auto* w = dynamic_cast<UINGAPoly*>(widget)) {
                w->MaterialId().Set(Int(b, 0x5c));
                // The corners are pairs of floats 8 bytes apart: corner 2 has x at 0x60 + 16 =
                // 0x70 and y at 0x74, and corner 3 ends at 0x80.
                for (int32_t n = 0; n < 4; ++n) {
                    UIVector2 corner;
                    corner.x = Real(b, 0x60 + 8 * static_cast<uint32_t>(n));
                    corner.y = Real(b, 0x64 + 8 * static_cast<uint32_t>(n));
                    w->Corner(n).Set(corner);
                }
            }
            break;
        // The dynamic bitmap and the map widget arrive here, as no fields of their own are read;
        // the bitmap's image comes from SetImage instead.
        default: break;
    }
}

// Gives a script's dynamic bitmap its picture from engine code. A null texture is accepted and has
// the same effect as ReleaseImage, so true means that the widget was updated, not that it now has
// an image.
bool NtUIDynamicBitmap::SetImage(NtUIWrapper* value, PCTexture* texture) {
    // The kind is tested before the acquire, so a value of another kind is not given a widget by a
    // call that is going to fail.
    if (value == nullptr || value->kind != static_cast<uint32_t>(UIWrapperKind::DynamicBitmap)) return false;
    auto* w = dynamic_cast<UIDynamicBitmap*>(UIWrapper_Acquire(value));
    // A value of the right kind can still refer to a widget of another class, since nothing checks
    // that when the reference is taken.
    if (w == nullptr) return false;
    w->SetTexture(texture);
    return true;
}

}  // namespace qel
