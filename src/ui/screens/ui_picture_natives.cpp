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

NtUIWrapper* Self(ScriptObject* self) { return reinterpret_cast<NtUIWrapper*>(self); }

// The value's widget as the class a native needs, made when the value holds
// none; null when the value refers to a widget of another class (nothing
// checked it when the reference was taken).
template <class T>
T* Widget(ScriptObject* self) {
    return dynamic_cast<T*>(UIWrapper_Acquire(Self(self)));
}

// {property, external 1}, tagged with the property's type.
void Property(Ref32<void> result, void* property, K kind) {
    NtUIHandle h;
    h.object = Ref32<void>(property);
    h.external = 1;
    h.pad[0] = static_cast<uint8_t>(kind);
    ResultWords(result, &h, sizeof h);
}

// ---- Bitmap ----

// The argument is taken as a reference: its widget is never deleted here.
void BitmapCloneFrom(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void>) {
    const auto* source = ArgRef<const NtUIWrapper>(argc, args, 0);
    if (self == nullptr || source == nullptr) return;
    NtUIWrapper reference;
    reference.kind = source->kind;
    reference.widget = source->widget;
    reference.external = 1;
    UIWrapper_CloneFrom(Self(self), &reference);
}

template <int C>
void BitmapGetPosition(ScriptObject* self, int32_t, const uint32_t*, Ref32<void> result) {
    UIWidgetBase* w = UIWrapper_Acquire(Self(self));
    if (w == nullptr) return;
    const Vector3& p = w->Position().Value();
    ResultF(result, C == 0 ? p.x : C == 1 ? p.y : p.z);
}

// One component replaced; the property's Set tells its owner only of a change.
template <int C>
void BitmapSetPosition(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void>) {
    UIWidgetBase* w = UIWrapper_Acquire(Self(self));
    if (w == nullptr) return;
    Vector3 p = w->Position().Value();
    const float v = ArgF(argc, args, 0);
    if (C == 0) p.x = v;
    else if (C == 1) p.y = v;
    else p.z = v;
    w->Position().Set(p);
}

void BitmapGetTextureProperty(ScriptObject* self, int32_t, const uint32_t*, Ref32<void> result) {
    if (auto* w = Widget<UIBitmap>(self)) Property(result, &w->TextureId(), K::Texture);
}
void BitmapGetTexture(ScriptObject* self, int32_t, const uint32_t*, Ref32<void> result) {
    if (auto* w = Widget<UIBitmap>(self)) ResultI(result, w->TextureId().Value());
}
void BitmapSetTexture(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void>) {
    if (auto* w = Widget<UIBitmap>(self)) w->TextureId().Set(ArgI(argc, args, 0));
}

Rows BitmapRows() {
    return MakeNativeRows({
        {3, BitmapCloneFrom},
        {8, BitmapGetPosition<0>}, {9, BitmapGetPosition<1>}, {10, BitmapGetPosition<2>},
        {11, BitmapSetPosition<0>}, {12, BitmapSetPosition<1>}, {13, BitmapSetPosition<2>},
        {26, BitmapGetTextureProperty}, {27, BitmapGetTexture}, {28, BitmapSetTexture},
    });
}

// ---- Dynamic bitmap ----

void DynamicReleaseImage(ScriptObject* self, int32_t, const uint32_t*, Ref32<void>) {
    if (auto* w = Widget<UIDynamicBitmap>(self)) w->SetTexture(nullptr);
}
void DynamicGetImageWidth(ScriptObject* self, int32_t, const uint32_t*, Ref32<void> result) {
    if (auto* w = Widget<UIDynamicBitmap>(self))
        ResultI(result, w->Texture() != nullptr ? static_cast<int32_t>(w->Texture()->GetWidth()) : 0);
}
void DynamicGetImageHeight(ScriptObject* self, int32_t, const uint32_t*, Ref32<void> result) {
    if (auto* w = Widget<UIDynamicBitmap>(self))
        ResultI(result, w->Texture() != nullptr ? static_cast<int32_t>(w->Texture()->GetHeight()) : 0);
}
void DynamicHasNoImage(ScriptObject* self, int32_t, const uint32_t*, Ref32<void> result) {
    if (auto* w = Widget<UIDynamicBitmap>(self)) ResultB(result, w->Texture() == nullptr);
}

Rows DynamicRows() {
    return MakeNativeRows({
        {1, DynamicReleaseImage}, {2, DynamicGetImageWidth}, {3, DynamicGetImageHeight}, {4, DynamicHasNoImage},
    });
}

// ---- Meter and liquid meter ----

void MeterGetFillTextureProperty(ScriptObject* self, int32_t, const uint32_t*, Ref32<void> result) {
    if (auto* w = Widget<UIMeter>(self)) Property(result, &w->FillTexture(), K::Texture);
}
void MeterGetEmptyTextureProperty(ScriptObject* self, int32_t, const uint32_t*, Ref32<void> result) {
    if (auto* w = Widget<UIMeter>(self)) Property(result, &w->EmptyTexture(), K::Texture);
}
void MeterGetFillTexture(ScriptObject* self, int32_t, const uint32_t*, Ref32<void> result) {
    if (auto* w = Widget<UIMeter>(self)) ResultI(result, w->FillTexture().Value());
}
void MeterGetEmptyTexture(ScriptObject* self, int32_t, const uint32_t*, Ref32<void> result) {
    if (auto* w = Widget<UIMeter>(self)) ResultI(result, w->EmptyTexture().Value());
}
void MeterSetFillTexture(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void>) {
    if (auto* w = Widget<UIMeter>(self)) w->FillTexture().Set(ArgI(argc, args, 0));
}
void MeterSetEmptyTexture(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void>) {
    if (auto* w = Widget<UIMeter>(self)) w->EmptyTexture().Set(ArgI(argc, args, 0));
}
void MeterSetFillColor(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void>) {
    if (auto* w = Widget<UIMeter>(self)) w->SetFillColor(ArgF(argc, args, 0), ArgF(argc, args, 1), ArgF(argc, args, 2), ArgF(argc, args, 3));
}
void MeterSetMinimum(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void>) {
    if (auto* w = Widget<UIMeter>(self)) w->SetMinimum(ArgF(argc, args, 0));
}
void MeterSetMaximum(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void>) {
    if (auto* w = Widget<UIMeter>(self)) w->SetMaximum(ArgF(argc, args, 0));
}
void MeterSetValue(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void>) {
    if (auto* w = Widget<UIMeter>(self)) w->SetValue(ArgF(argc, args, 0));
}
void MeterGetValue(ScriptObject* self, int32_t, const uint32_t*, Ref32<void> result) {
    if (auto* w = Widget<UIMeter>(self)) ResultF(result, w->Value());
}
void MeterGetMinimum(ScriptObject* self, int32_t, const uint32_t*, Ref32<void> result) {
    if (auto* w = Widget<UIMeter>(self)) ResultF(result, w->GetMinimum());
}
void MeterGetMaximum(ScriptObject* self, int32_t, const uint32_t*, Ref32<void> result) {
    if (auto* w = Widget<UIMeter>(self)) ResultF(result, w->GetMaximum());
}
void MeterGetFillColorProperty(ScriptObject* self, int32_t, const uint32_t*, Ref32<void> result) {
    if (auto* w = Widget<UIMeter>(self)) Property(result, &w->FillColour(), K::Colour);
}
void MeterGetMinimumProperty(ScriptObject* self, int32_t, const uint32_t*, Ref32<void> result) {
    if (auto* w = Widget<UIMeter>(self)) Property(result, &w->Minimum(), K::Float);
}
void MeterGetMaximumProperty(ScriptObject* self, int32_t, const uint32_t*, Ref32<void> result) {
    if (auto* w = Widget<UIMeter>(self)) Property(result, &w->Maximum(), K::Float);
}

Rows MeterRows() {
    return MakeNativeRows({
        {10, MeterGetFillTextureProperty}, {11, MeterGetEmptyTextureProperty}, {12, MeterGetFillTexture},
        {13, MeterGetEmptyTexture}, {14, MeterSetFillTexture}, {15, MeterSetEmptyTexture},
        {25, MeterSetFillColor}, {26, MeterSetMinimum}, {27, MeterSetMaximum}, {28, MeterSetValue},
        {29, MeterGetValue}, {30, MeterGetMinimum}, {31, MeterGetMaximum},
        {50, MeterGetFillColorProperty}, {51, MeterGetMinimumProperty}, {52, MeterGetMaximumProperty},
    });
}

// The liquid meter's value natives are the meter's: each makes the value's
// own class when it holds no widget.
Rows LiquidRows() {
    return MakeNativeRows({
        {14, MeterSetFillColor}, {15, MeterSetMinimum}, {16, MeterSetMaximum}, {17, MeterSetValue},
        {18, MeterGetValue}, {19, MeterGetMinimum}, {20, MeterGetMaximum},
    });
}

// ---- Slider ----

void SliderIsKnobSizeFixed(ScriptObject* self, int32_t, const uint32_t*, Ref32<void> result) {
    if (auto* w = Widget<UISlider>(self)) ResultB(result, w->KnobInPixels());
}
void SliderSetKnobSizeFixed(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void>) {
    if (auto* w = Widget<UISlider>(self)) w->SetKnobInPixels(ArgB(argc, args, 0));
}
void SliderGetTrackTextureProperty(ScriptObject* self, int32_t, const uint32_t*, Ref32<void> result) {
    if (auto* w = Widget<UISlider>(self)) Property(result, &w->TrackTexture(), K::Texture);
}
void SliderGetKnobTextureProperty(ScriptObject* self, int32_t, const uint32_t*, Ref32<void> result) {
    if (auto* w = Widget<UISlider>(self)) Property(result, &w->KnobTexture(), K::Texture);
}
void SliderSetTrackTexture(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void>) {
    if (auto* w = Widget<UISlider>(self)) w->SetTrackTexture(ArgI(argc, args, 0));
}
void SliderSetKnobTexture(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void>) {
    if (auto* w = Widget<UISlider>(self)) w->SetKnobTexture(ArgI(argc, args, 0));
}
void SliderGetTrackTexture(ScriptObject* self, int32_t, const uint32_t*, Ref32<void> result) {
    if (auto* w = Widget<UISlider>(self)) ResultI(result, w->TrackTexture().Value());
}
void SliderGetKnobTexture(ScriptObject* self, int32_t, const uint32_t*, Ref32<void> result) {
    if (auto* w = Widget<UISlider>(self)) ResultI(result, w->KnobTexture().Value());
}
void SliderSetKnobColor(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void>) {
    if (auto* w = Widget<UISlider>(self))
        w->TrackColour().Set(Vector4(ArgF(argc, args, 0), ArgF(argc, args, 1), ArgF(argc, args, 2), ArgF(argc, args, 3)));
}
void SliderSetMinimum(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void>) {
    if (auto* w = Widget<UISlider>(self)) w->SetMinimum(ArgF(argc, args, 0));
}
void SliderSetMaximum(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void>) {
    if (auto* w = Widget<UISlider>(self)) w->SetMaximum(ArgF(argc, args, 0));
}
void SliderSetKnobHeight(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void>) {
    if (auto* w = Widget<UISlider>(self)) w->SetKnobHeight(ArgF(argc, args, 0));
}
void SliderSetKnobWidth(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void>) {
    if (auto* w = Widget<UISlider>(self)) w->SetKnobWidth(ArgF(argc, args, 0));
}
void SliderSetValue(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void>) {
    if (auto* w = Widget<UISlider>(self)) w->SetValue(ArgF(argc, args, 0));
}
void SliderGetValue(ScriptObject* self, int32_t, const uint32_t*, Ref32<void> result) {
    if (auto* w = Widget<UISlider>(self)) ResultF(result, w->Value());
}
void SliderGetMinimum(ScriptObject* self, int32_t, const uint32_t*, Ref32<void> result) {
    if (auto* w = Widget<UISlider>(self)) ResultF(result, w->Minimum().Value());
}
void SliderGetMaximum(ScriptObject* self, int32_t, const uint32_t*, Ref32<void> result) {
    if (auto* w = Widget<UISlider>(self)) ResultF(result, w->Maximum().Value());
}
void SliderGetKnobColorProperty(ScriptObject* self, int32_t, const uint32_t*, Ref32<void> result) {
    if (auto* w = Widget<UISlider>(self)) Property(result, &w->TrackColour(), K::Colour);
}
void SliderGetMinimumProperty(ScriptObject* self, int32_t, const uint32_t*, Ref32<void> result) {
    if (auto* w = Widget<UISlider>(self)) Property(result, &w->Minimum(), K::Float);
}
void SliderGetMaximumProperty(ScriptObject* self, int32_t, const uint32_t*, Ref32<void> result) {
    if (auto* w = Widget<UISlider>(self)) Property(result, &w->Maximum(), K::Float);
}
void SliderGetKnobHeightProperty(ScriptObject* self, int32_t, const uint32_t*, Ref32<void> result) {
    if (auto* w = Widget<UISlider>(self)) Property(result, &w->KnobHeight(), K::Float);
}
void SliderGetKnobWidthProperty(ScriptObject* self, int32_t, const uint32_t*, Ref32<void> result) {
    if (auto* w = Widget<UISlider>(self)) Property(result, &w->KnobWidth(), K::Float);
}

Rows SliderRows() {
    return MakeNativeRows({
        {10, SliderIsKnobSizeFixed}, {11, SliderSetKnobSizeFixed}, {12, SliderGetTrackTextureProperty},
        {13, SliderGetKnobTextureProperty}, {14, SliderSetTrackTexture}, {15, SliderSetKnobTexture},
        {16, SliderGetTrackTexture}, {17, SliderGetKnobTexture}, {27, SliderSetKnobColor},
        {28, SliderSetMinimum}, {29, SliderSetMaximum}, {30, SliderSetKnobHeight}, {31, SliderSetKnobWidth},
        {32, SliderSetValue}, {33, SliderGetValue}, {34, SliderGetMinimum}, {35, SliderGetMaximum},
        {54, SliderGetKnobColorProperty}, {55, SliderGetMinimumProperty}, {56, SliderGetMaximumProperty},
        {57, SliderGetKnobHeightProperty}, {58, SliderGetKnobWidthProperty},
    });
}

// ---- Scrollbar ----

void ScrollbarGetThumbTextureProperty(ScriptObject* self, int32_t, const uint32_t*, Ref32<void> result) {
    if (auto* w = Widget<UIScrollbar>(self)) Property(result, &w->ThumbTexture(), K::Texture);
}
void ScrollbarGetTopTextureProperty(ScriptObject* self, int32_t, const uint32_t*, Ref32<void> result) {
    if (auto* w = Widget<UIScrollbar>(self)) Property(result, &w->FirstEndTexture(), K::Texture);
}
void ScrollbarGetBottomTextureProperty(ScriptObject* self, int32_t, const uint32_t*, Ref32<void> result) {
    if (auto* w = Widget<UIScrollbar>(self)) Property(result, &w->SecondEndTexture(), K::Texture);
}
void ScrollbarGetEndSizeProperty(ScriptObject* self, int32_t, const uint32_t*, Ref32<void> result) {
    if (auto* w = Widget<UIScrollbar>(self)) Property(result, &w->EndSize(), K::Float);
}

Rows ScrollbarRows() {
    return MakeNativeRows({
        {15, ScrollbarGetThumbTextureProperty}, {16, ScrollbarGetTopTextureProperty},
        {17, ScrollbarGetBottomTextureProperty}, {18, ScrollbarGetEndSizeProperty},
    });
}

// ---- Polygon ----

void PolyGetMaterial(ScriptObject* self, int32_t, const uint32_t*, Ref32<void> result) {
    if (auto* w = Widget<UINGAPoly>(self)) ResultI(result, w->MaterialId().Value());
}
void PolySetMaterial(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void>) {
    if (auto* w = Widget<UINGAPoly>(self)) w->MaterialId().Set(ArgI(argc, args, 0));
}
template <int N>
void PolyGetCornerProperty(ScriptObject* self, int32_t, const uint32_t*, Ref32<void> result) {
    if (auto* w = Widget<UINGAPoly>(self)) Property(result, &w->Corner(N), K::Vec2);
}
template <int N>
void PolySetCorner(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void>) {
    auto* w = Widget<UINGAPoly>(self);
    if (w == nullptr) return;
    UIVector2 corner;
    corner.x = ArgF(argc, args, 0);
    corner.y = ArgF(argc, args, 1);
    w->Corner(N).Set(corner);
}

Rows PolyRows() {
    return MakeNativeRows({
        {19, PolyGetMaterial}, {20, PolySetMaterial},
        {21, PolyGetCornerProperty<0>}, {22, PolyGetCornerProperty<1>},
        {23, PolyGetCornerProperty<2>}, {24, PolyGetCornerProperty<3>},
        {25, PolySetCorner<0>}, {26, PolySetCorner<1>}, {27, PolySetCorner<2>}, {28, PolySetCorner<3>},
    });
}

// ---- Map placeholder: most answers are fixed ----

void MapGetFalse(ScriptObject*, int32_t, const uint32_t*, Ref32<void> result) { ResultB(result, false); }
void MapSetStateFlag(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void>) {
    if (auto* w = Widget<UIPDAMapWidget>(self)) w->SetFlag(ArgB(argc, args, 0) ? 1 : 0);
}
void MapRaiseStateFlag(ScriptObject* self, int32_t, const uint32_t*, Ref32<void>) {
    if (auto* w = Widget<UIPDAMapWidget>(self)) w->RaiseFlag();
}
void MapEnsureWidgetFalse(ScriptObject* self, int32_t, const uint32_t*, Ref32<void> result) {
    UIWrapper_Acquire(Self(self));
    ResultB(result, false);
}
void MapTouchWidget(ScriptObject* self, int32_t, const uint32_t*, Ref32<void>) { UIWrapper_Acquire(Self(self)); }
void MapGetZeroFloat(ScriptObject* self, int32_t, const uint32_t*, Ref32<void> result) {
    UIWrapper_Acquire(Self(self));
    ResultF(result, 0.0f);
}

Rows MapRows() {
    Rows rows = MakeNativeRows({
        {26, MapGetFalse}, {27, MapSetStateFlag}, {28, MapRaiseStateFlag}, {29, MapEnsureWidgetFalse},
        {30, MapTouchWidget}, {31, MapGetZeroFloat},
    });
    // One function at both indices.
    rows.emplace_back(32, rows.back().second);
    return rows;
}

// ---- Records ----

uint32_t Word(const uint8_t* b, uint32_t at) {
    uint32_t w = 0;
    std::memcpy(&w, b + at, 4);
    return w;
}
int32_t Int(const uint8_t* b, uint32_t at) { return static_cast<int32_t>(Word(b, at)); }
float Real(const uint8_t* b, uint32_t at) {
    float f = 0.0f;
    std::memcpy(&f, b + at, 4);
    return f;
}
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

std::vector<std::pair<uint32_t, uint32_t>> UIPictureFamilyNatives(UIWrapperKind kind) {
    using namespace picture_family;
    switch (kind) {
        case W::Bitmap: {
            static const Rows kRows = BitmapRows();
            return kRows;
        }
        case W::DynamicBitmap: {
            static const Rows kRows = DynamicRows();
            return kRows;
        }
        case W::Meter: {
            static const Rows kRows = MeterRows();
            return kRows;
        }
        case W::MeterLiquid: {
            static const Rows kRows = LiquidRows();
            return kRows;
        }
        case W::Slider: {
            static const Rows kRows = SliderRows();
            return kRows;
        }
        case W::Scrollbar: {
            static const Rows kRows = ScrollbarRows();
            return kRows;
        }
        case W::NGAPoly: {
            static const Rows kRows = PolyRows();
            return kRows;
        }
        case W::PDAMap: {
            static const Rows kRows = MapRows();
            return kRows;
        }
        default: return {};
    }
}

bool UIPictureFamilyRecordLayout(UIWrapperKind kind, UIPictureRecordLayout* layout) {
    constexpr uint32_t kPath = 8;  // {count, pointer}
    UIPictureRecordLayout l;
    switch (kind) {
        case UIWrapperKind::Bitmap: l = {0xe4 + kPath, 0x60, 0xe0, 0xe4, true, false}; break;
        // The widget-base part only: no style source and no record kept.
        case UIWrapperKind::DynamicBitmap: l = {0x5c, 0, 0, 0, false, true}; break;
        case UIWrapperKind::Meter: l = {0xf8 + kPath, 0x74, 0xf4, 0xf8, true, false}; break;
        // Its style source is kept but its simple start uses none of it.
        case UIWrapperKind::MeterLiquid: l = {0xfc + kPath, 0, 0xf8, 0xfc, false, true}; break;
        case UIWrapperKind::Slider:
        case UIWrapperKind::NGAPoly: l = {0x104 + kPath, 0x80, 0x100, 0x104, true, false}; break;
        // No style-source flag is read: the path is kept, never followed.
        case UIWrapperKind::Scrollbar: l = {0xec + kPath, 0x68, 0, 0xec, true, false}; break;
        // The map widget reads no record.
        case UIWrapperKind::PDAMap: l = {0, 0, 0, 0, false, true}; break;
        default: return false;
    }
    if (layout != nullptr) *layout = l;
    return true;
}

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
                w->SetValue(Real(b, 0x68));
            }
            break;
        case W::MeterLiquid:
            // No range in the record: the value is clamped to the start 0-100.
            if (auto* w = dynamic_cast<UIMeterLiquid*>(widget)) {
                w->FillMaterial().Set(Int(b, 0x5c));
                w->EmptyMaterial().Set(Int(b, 0x60));
                w->FillColour().Set(Argb(b, 0x64));
                w->SetValue(Real(b, 0x74));
            }
            break;
        case W::Slider:
            if (auto* w = dynamic_cast<UISlider*>(widget)) {
                w->TrackColour().Set(Argb(b, 0x68));
                w->SetMinimum(Real(b, 0x5c));
                w->SetMaximum(Real(b, 0x60));
                w->SetValue(Real(b, 0x64));
                const bool fixed = Word(b, 0x6c) != 0;
                w->SetKnobInPixels(fixed);
                const float scale = fixed ? 1.0f : kKnobPercent;
                w->SetKnobHeight(Real(b, 0x70) * scale);
                w->SetKnobWidth(Real(b, 0x74) * scale);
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
                for (int32_t n = 0; n < 4; ++n) {
                    UIVector2 corner;
                    corner.x = Real(b, 0x60 + 8 * static_cast<uint32_t>(n));
                    corner.y = Real(b, 0x64 + 8 * static_cast<uint32_t>(n));
                    w->Corner(n).Set(corner);
                }
            }
            break;
        default: break;
    }
}

bool NtUIDynamicBitmap_SetImage(NtUIWrapper* value, PCTexture* texture) {
    if (value == nullptr || value->kind != static_cast<uint32_t>(UIWrapperKind::DynamicBitmap)) return false;
    auto* w = dynamic_cast<UIDynamicBitmap*>(UIWrapper_Acquire(value));
    if (w == nullptr) return false;
    w->SetTexture(texture);
    return true;
}

}  // namespace qel
