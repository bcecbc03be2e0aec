/*
 * Gives scripts two widget value types, a render image that picks a picture to suit the screen
 * shape and a 3D model. ConstructValue builds the widget from a fixed-size record, or leaves the
 * handle empty so that the first native needing a widget makes one through Widget. StartMember
 * then hangs a parentless widget under the screen's root, and destruct and copy use the external
 * byte to decide who deletes it. Both types share one class and the template natives; m_kind
 * selects the record layout and the native table. Property getters hand out references into the
 * widget, not copies of values.
 */
#include "ui/screens/ui_image_natives.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>

#include "core/debug/debug_channels.h"
#include "core/memory/arena.h"
#include "core/util/routines.h"
#include "data/objects/image_file.h"
#include "render/backend/pc_render_device.h"
#include "render/backend/pc_render_image.h"
#include "render/backend/pc_render_model.h"
#include "render/backend/pc_render_model_instance.h"
#include "render/layer/instance_drawable.h"
#include "render/layer/overlay_pass.h"
#include "script/native_args.h"
#include "script/native_classes.h"
#include "script/script_values.h"
#include "ui/screens/script_screen.h"
#include "ui/screens/ui_property_natives.h"
#include "ui/widgets/ui_model.h"
#include "ui/widgets/ui_render_img.h"
#include "ui/widgets/ui_space.h"

namespace qel {
namespace image_family {
namespace {

using K = UIImageValueKind;
using P = UIPropertyValueKind;
using Rows = std::vector<std::pair<uint32_t, uint32_t>>;

// {widget, external}.
struct Handle {
    // Kept first because ArgWidget reads a widget argument by its first word alone.
    Ref32<UIWidgetBase> widget;
    // 0 when this value owns the widget and must delete it, 1 when it only refers to one owned
    // elsewhere.
    uint8_t external = 0;
    uint8_t pad[3] = {0, 0, 0};
};
// The script type is declared with a value size of 8 bytes, and scripts reserve just that much; a
// larger handle would write over the neighbouring member.
static_assert(sizeof(Handle) == 8);

Handle* Self(ScriptObject* self) { return reinterpret_cast<Handle*>(self); }

IRenderImage* LoadFromDataFolder(const char* name) { return LoadImageFile(name, 0); }
// The loader AcquireImage passes on. It is one setting for all render images, changed through
// UIRenderImage_SetLoader.
UIRenderImageLoader s_loader = &LoadFromDataFolder;

// The value's widget as the class a native needs, made (owned) when the value
// holds none; null when it refers to a widget of another class.
template <class T>
T* Widget(ScriptObject* self) {
    Handle* h = Self(self);
    if (h == nullptr) return nullptr;
    // Copying an empty value leaves external at 1, so ownership is set again along with the new
    // widget. Without that the widget made here would never be deleted.
    if (h->widget.IsNull()) {
        h->widget = Ref32<UIWidgetBase>(new T());
        h->external = 0;
    }
    // A checked cast, since a handle can be made to refer to any widget class. The natives treat
    // null as nothing to do, and leave their result unwritten.
    return dynamic_cast<T*>(h->widget.Get());
}

// The widget the first word of a widget argument names; false for a missing
// argument.
bool ArgWidget(int32_t argc, const uint32_t* args, int32_t i, UIWidgetBase** widget) {
    // True means the argument was there, not that it named a widget: an empty value gives true
    // with a null widget, which the caller has to test.
    const auto* value = ArgRef<const uint32_t>(argc, args, i);
    if (value == nullptr) return false;
    uint32_t word = 0;
    std::memcpy(&word, value, 4);
    *widget = static_cast<UIWidgetBase*>(ArenaPointer(word));
    return true;
}

Vector3 ArgVec3(int32_t argc, const uint32_t* args) {
    return Vector3(ArgF(argc, args, 0), ArgF(argc, args, 1), ArgF(argc, args, 2), 0.0f);
}

void Property(Ref32<void> result, void* property, P kind) {
    NtUIHandle h;
    // Refers to the property inside the widget, and external = 1 keeps the script value from
    // deleting it. The reference is good only while that widget lives. The kind goes into the
    // first pad byte, as the reference itself carries no type.
    h.object = Ref32<void>(property);
    h.external = 1;
    h.pad[0] = static_cast<uint8_t>(kind);
    ResultWords(result, &h, sizeof h);
}

// ---- The natives both types have ----

template <class T>
void SetParent(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void>) {
    T* w = Widget<T>(self);
    UIWidgetBase* parent = nullptr;
    // A null parent is ignored, so this native can move a widget to another parent but not detach
    // it.
    if (w != nullptr && ArgWidget(argc, args, 0, &parent) && parent != nullptr) w->SetParent(parent);
}
template <class T>
void Show(ScriptObject* self, int32_t, const uint32_t*, Ref32<void>) {
    if (T* w = Widget<T>(self)) w->Show();
}
template <class T>
void Hide(ScriptObject* self, int32_t, const uint32_t*, Ref32<void>) {
    if (T* w = Widget<T>(self)) w->Hide();
}
template <class T>
void IsInLayer1(ScriptObject* self, int32_t, const uint32_t*, Ref32<void> result) {
    if (T* w = Widget<T>(self)) ResultB(result, w->IsInLayer1());
}
template <class T>
void IsInLayer0(ScriptObject* self, int32_t, const uint32_t*, Ref32<void> result) {
    if (T* w = Widget<T>(self)) ResultB(result, w->IsInLayer0());
}
template <class T>
void GetHiddenProperty(ScriptObject* self, int32_t, const uint32_t*, Ref32<void> result) {
    // On an empty value the widget is made first, so the script gets a property of a real widget.
    // The kind given here must match the property's type, as Property takes an untyped pointer.
    if (T* w = Widget<T>(self)) Property(result, &w->Hidden(), P::Bool);
}
template <class T>
void GetFlagsProperty(ScriptObject* self, int32_t, const uint32_t*, Ref32<void> result) {
    if (T* w = Widget<T>(self)) Property(result, &w->Flags(), P::Int);
}
template <class T>
void GetSizeProperty(ScriptObject* self, int32_t, const uint32_t*, Ref32<void> result) {
    if (T* w = Widget<T>(self)) Property(result, &w->Size(), P::Vec3);
}
template <class T>
void GetPositionProperty(ScriptObject* self, int32_t, const uint32_t*, Ref32<void> result) {
    if (T* w = Widget<T>(self)) Property(result, &w->Position(), P::Vec3);
}

// ---- Render image ----

namespace render_image {

using T = UIRenderImg;

// The value owns a clone of the argument's widget; the argument keeps its
// own, and the clone has no parent.
void CloneFrom(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void>) {
    const auto* source = ArgRef<const Handle>(argc, args, 0);
    // The call to Widget also makes sure that this value holds a render image, or refuses if it
    // refers to a widget of another class. It runs before cloning starts.
    if (source == nullptr || Widget<T>(self) == nullptr) return;
    // A local handle marked external stands in for the argument, so the clone call sees a widget
    // that is merely referred to and the script's own handle is left alone.
    Handle reference;
    reference.widget = source->widget;
    reference.external = 1;
    UIHandle_CloneWidgetFrom(Self(self), &reference);
}
void SetPosition(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void>) {
    // Moves the position only and leaves the pivot, unlike the model's SetPosition, which sets
    // both.
    if (T* w = Widget<T>(self)) w->Position().Set(ArgVec3(argc, args));
}
void SetPivot(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void>) {
    if (T* w = Widget<T>(self)) w->Pivot().Set(ArgVec3(argc, args));
}
void SetColor(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void>) {
    if (T* w = Widget<T>(self))
        w->Colour().Set(Vector4(ArgF(argc, args, 0), ArgF(argc, args, 1), ArgF(argc, args, 2), ArgF(argc, args, 3)));
}
void SetWidth(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void>) {
    if (T* w = Widget<T>(self)) w->SetWidth(ArgF(argc, args, 0));
}
void SetHeight(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void>) {
    if (T* w = Widget<T>(self)) w->SetHeight(ArgF(argc, args, 0));
}
void SetImageName1(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void>) {
    if (T* w = Widget<T>(self)) w->SetFirstName(ArgStr(argc, args, 0));
}
void SetImageName2(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void>) {
    if (T* w = Widget<T>(self)) w->SetSecondName(ArgStr(argc, args, 0));
}
void SetImageName3(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void>) {
    if (T* w = Widget<T>(self)) w->SetThirdName(ArgStr(argc, args, 0));
}
void GetWidth(ScriptObject* self, int32_t, const uint32_t*, Ref32<void> result) {
    // Width and height are the x and y of the size property, so a change made through the property
    // handle shows up here too.
    if (T* w = Widget<T>(self)) ResultF(result, w->Size().Value().x);
}
void GetHeight(ScriptObject* self, int32_t, const uint32_t*, Ref32<void> result) {
    if (T* w = Widget<T>(self)) ResultF(result, w->Size().Value().y);
}
void SetKeepAspect(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void>) {
    if (T* w = Widget<T>(self)) w->SetAspectCorrection(ArgB(argc, args, 0));
}
void GetKeepAspect(ScriptObject* self, int32_t, const uint32_t*, Ref32<void> result) {
    if (T* w = Widget<T>(self)) ResultB(result, w->AspectCorrection());
}
void Enable(ScriptObject* self, int32_t, const uint32_t*, Ref32<void>) {
    if (T* w = Widget<T>(self)) w->Enable();
}
void Disable(ScriptObject* self, int32_t, const uint32_t*, Ref32<void>) {
    if (T* w = Widget<T>(self)) w->Disable();
}

void AcquireImage(ScriptObject* self, int32_t, const uint32_t*, Ref32<void>) {
    T* w = Widget<T>(self);
    if (w == nullptr) return;
    // Stays 1.0 when no variant has a name, because ChooseVariant writes it only on a match. The
    // variant is then -1, and a null name goes to the acquire call.
    float aspect = 1.0f;
    const int32_t variant = UIRenderImage_ChooseVariant(w, UIRenderImage_ScreenAspect(), &aspect);
    const char* name = variant >= 0 ? w->VariantName(variant) : nullptr;
    // Logged only when the call returns true. The loader is read at this moment, so one set after
    // the widget was made still applies.
    if (UI_AcquireRenderImage(w, name, aspect, s_loader))
        QEL_DPRINTF(g_dcUILog, "Render image %s acquired\n", w->Name());
}
void ReleaseImage(ScriptObject* self, int32_t, const uint32_t*, Ref32<void>) {
    if (T* w = Widget<T>(self)) w->ReleaseRenderTarget();
}

void GetDisabledProperty(ScriptObject* self, int32_t, const uint32_t*, Ref32<void> result) {
    if (T* w = Widget<T>(self)) Property(result, &w->Disabled(), P::Bool);
}
void GetPivotProperty(ScriptObject* self, int32_t, const uint32_t*, Ref32<void> result) {
    if (T* w = Widget<T>(self)) Property(result, &w->Pivot(), P::Vec3);
}
void GetColorProperty(ScriptObject* self, int32_t, const uint32_t*, Ref32<void> result) {
    if (T* w = Widget<T>(self)) Property(result, &w->Colour(), P::Colour);
}

Rows Natives() {
    // Row numbers are written out because the list has gaps: 1, 2 and 24 are absent. A number is
    // what a script call is bound to, so existing ones must not shift when a native is added.
    Rows rows = MakeNativeRows({
        {0, SetParent<T>},       {3, CloneFrom},          {4, SetPosition},
        {5, SetPivot},           {6, SetColor},           {7, SetWidth},
        {8, SetHeight},          {9, SetImageName1},      {10, SetImageName2},
        {11, SetImageName3},     {12, GetWidth},          {13, GetHeight},
        {14, SetKeepAspect},     {15, GetKeepAspect},     {16, Show<T>},
        {17, Hide<T>},           {18, Enable},            {19, Disable},
        {20, IsInLayer1<T>},     {21, IsInLayer0<T>},     {22, AcquireImage},
        {23, ReleaseImage},      {25, GetHiddenProperty<T>}, {26, GetDisabledProperty},
        {27, GetFlagsProperty<T>}, {28, GetPivotProperty}, {29, GetSizeProperty<T>},
        {30, GetPositionProperty<T>}, {31, GetColorProperty},
    });
    // The natives shared by handle widgets are appended after the list, hence the sort that brings
    // the rows back into number order. The row passed is 24, free in the list above; the model
    // table passes 17.
    for (const auto& shared : UIHandleWidgetNatives(24)) rows.push_back(shared);
    std::sort(rows.begin(), rows.end());
    return rows;
}

}  // namespace render_image

// ---- Model ----

namespace model {

using T = UIModel;

void SetFitAxes(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void>) {
    if (T* w = Widget<T>(self)) w->SetFitAxes(ArgB(argc, args, 0), ArgB(argc, args, 1), ArgB(argc, args, 2));
}
void GetFitX(ScriptObject* self, int32_t, const uint32_t*, Ref32<void> result) {
    if (T* w = Widget<T>(self)) ResultB(result, w->FitX());
}
void GetFitY(ScriptObject* self, int32_t, const uint32_t*, Ref32<void> result) {
    if (T* w = Widget<T>(self)) ResultB(result, w->FitY());
}
void GetFitZ(ScriptObject* self, int32_t, const uint32_t*, Ref32<void> result) {
    if (T* w = Widget<T>(self)) ResultB(result, w->FitZ());
}
void SetSize(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void>) {
    if (T* w = Widget<T>(self)) w->Size().Set(ArgVec3(argc, args));
}
// The model turns about its position: the pivot follows it.
void SetPosition(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void>) {
    T* w = Widget<T>(self);
    if (w == nullptr) return;
    // Read once and given to both properties, so position and pivot cannot differ after this call.
    // BuildModel starts them out equal in the same way.
    const Vector3 p = ArgVec3(argc, args);
    w->Position().Set(p);
    w->Pivot().Set(p);
}
void SetRotation(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void>) {
    if (T* w = Widget<T>(self)) w->Rotation().Set(ArgVec3(argc, args));
}
void SetSelectable(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void>) {
    if (T* w = Widget<T>(self)) w->SetSelectable(ArgB(argc, args, 0));
}
void IsSelectable(ScriptObject* self, int32_t, const uint32_t*, Ref32<void> result) {
    if (T* w = Widget<T>(self)) ResultB(result, w->IsSelectable());
}
void IsSelected(ScriptObject* self, int32_t, const uint32_t*, Ref32<void> result) {
    if (T* w = Widget<T>(self)) ResultB(result, w->IsSelected());
}
void GetRotationProperty(ScriptObject* self, int32_t, const uint32_t*, Ref32<void> result) {
    if (T* w = Widget<T>(self)) Property(result, &w->Rotation(), P::Vec3);
}
void GetSelectableProperty(ScriptObject* self, int32_t, const uint32_t*, Ref32<void> result) {
    if (T* w = Widget<T>(self)) Property(result, &w->Selectable(), P::Bool);
}

Rows Natives() {
    // Here rows 1, 2 and 17 are left out. The same native may sit at another row than in the
    // render image table: Show is 7 here and 16 there, so rows cannot be carried over between the
    // two.
    Rows rows = MakeNativeRows({
        {0, SetParent<T>},       {3, SetFitAxes},          {4, GetFitX},
        {5, GetFitY},            {6, GetFitZ},             {7, Show<T>},
        {8, Hide<T>},            {9, SetSize},             {10, SetPosition},
        {11, SetRotation},       {12, SetSelectable},      {13, IsSelectable},
        {14, IsInLayer1<T>},     {15, IsInLayer0<T>},      {16, IsSelected},
        {18, GetHiddenProperty<T>}, {19, GetFlagsProperty<T>}, {20, GetSizeProperty<T>},
        {21, GetPositionProperty<T>}, {22, GetRotationProperty}, {23, GetSelectableProperty},
    });
    for (const auto& shared : UIHandleWidgetNatives(17)) rows.push_back(shared);
    std::sort(rows.begin(), rows.end());
    return rows;
}

}  // namespace model

// ---- Records ----

uint32_t Word(const uint8_t* b, uint32_t at) {
    // Copies the bytes, so a field may lie at any alignment. There is no bounds check: the caller
    // must have passed the record through UIRecordFits first.
    uint32_t w = 0;
    std::memcpy(&w, b + at, 4);
    return w;
}
float Real(const uint8_t* b, uint32_t at) {
    float f = 0.0f;
    std::memcpy(&f, b + at, 4);
    return f;
}
Vector3 Vec(const uint8_t* b, uint32_t at) { return Vector3(Real(b, at), Real(b, at + 4), Real(b, at + 8), 0.0f); }

// These sizes must cover the furthest read of the builders: the third name at 0x2c ends at 0x30,
// and the model id at 0x3c ends at 0x40. A field added to a builder needs its size raised too.
constexpr uint32_t kRenderImageRecordBytes = 0x30;
constexpr uint32_t kModelRecordBytes = 0x40;

// A name the record points at; one that leaves the script image, or runs to
// its end without a terminator, is empty.
const char* RecordName(const void* record, uint32_t word) {
    const char* text = nullptr;
    // Never null, which ChooseVariant needs, as it looks at the first character of each name; an
    // empty name marks a variant as absent.
    return UIRecordString(record, word, &text) && text != nullptr ? text : "";
}

UIRenderImg* BuildRenderImage(const uint8_t* b) {
    auto* w = new UIRenderImg();
    // Two flag words are merged and bit 0 is always set: 0x10 and 0x04 give 0x15.
    w->Flags().Set(static_cast<int32_t>(Word(b, 0) | Word(b, 4) | 1u));
    // One vector serves as position and pivot, so the record has no pivot of its own. It fills
    // 0x08 to 0x13, and width and height follow at 0x14 and 0x18.
    const Vector3 p = Vec(b, 0x08);
    w->Position().Set(p);
    w->Pivot().Set(p);
    w->Size().Set(Vector3(Real(b, 0x14), Real(b, 0x18), 0.0f, 0.0f));
    w->Hidden().Set(false);
    w->Disabled().Set(false);
    Vector4 colour;
    // The colour is one packed ARGB word, expanded into the four floats that the property holds.
    w->Colour().Set(ColorFromARGB(colour, Word(b, 0x20)));
    w->SetFirstName(RecordName(b, Word(b, 0x24)));
    w->SetSecondName(RecordName(b, Word(b, 0x28)));
    w->SetThirdName(RecordName(b, Word(b, 0x2c)));
    w->SetAspectCorrection(b[0x1c] != 0);
    return w;
}

// A model of the loaded data and an instance of it from the render device;
// an id that names no render model gives a widget that draws nothing.
void GiveModel(UIModel* w, uint32_t id) {
    PCRenderModel* model = FindRenderModel(id);
    PCRenderDevice* device = GetPCRenderDevice();
    // Both are needed before anything is set, so a widget gets its model and instance together or
    // neither. With no render device, even a known id leaves the widget without a model.
    if (model == nullptr || device == nullptr) return;
    w->SetModel(model, device->CreateModelInstance(model));
}

UIModel* BuildModel(const uint8_t* b) {
    auto* w = new UIModel();
    // Five flag words are merged here, against two for a render image, and no bit is forced on: if
    // all five are 0, the flags are 0.
    w->Flags().Set(static_cast<int32_t>(Word(b, 0) | Word(b, 4) | Word(b, 8) | Word(b, 12) | Word(b, 16)));
    w->SetPixelPosition(false);
    w->SetPixelSize(false);
    // Three vectors of 12 bytes lie back to back: position at 0x14, size at 0x20 and rotation at
    // 0x2c. Three separate bytes for the fit axes follow at 0x38.
    const Vector3 p = Vec(b, 0x14);
    w->Position().Set(p);
    w->Pivot().Set(p);
    w->Size().Set(Vec(b, 0x20));
    w->Rotation().Set(Vec(b, 0x2c));
    w->SetFitAxes(b[0x38] != 0, b[0x39] != 0, b[0x3a] != 0);
    // An id of 0 means that the record names no model, so no lookup is made.
    if (const uint32_t id = Word(b, 0x3c); id != 0) GiveModel(w, id);
    return w;
}

}  // namespace
}  // namespace image_family

float UIRenderImage_ScreenAspect() { return IsWideScreen() ? kUIAspect16x9 : kUIAspect4x3; }

int32_t UIRenderImage_ChooseVariant(const UIRenderImg* widget, float screen, float* aspect) {
    // In the order of the widget's variant names, so index i stands for both the shape and the
    // name: 4:3, 16:9, then 16:10 as 1.6.
    static constexpr float kAspects[3] = {4.0f / 3.0f, 16.0f / 9.0f, 1.6f};
    float best = FLT_MAX;
    int32_t chosen = -1;
    for (int32_t i = 0; i < 3; ++i) {
        const float distance = std::fabs(kAspects[i] - screen);
        // The nearest named variant wins, and the strict compare keeps the earlier one on a tie.
        // For a 4:3 screen with no first name, 16:9 is taken at distance 0.444, then 1.6 replaces
        // it at 0.267, giving index 2. With a first name, distance 0 settles it at once.
        if (distance < best && widget->VariantName(i)[0] != '\0') {
            chosen = i;
            best = distance;
            if (aspect != nullptr) *aspect = kAspects[i];
        }
    }
    // Still -1 when all three names are empty, in which case the caller's aspect is unchanged.
    return chosen;
}

UIRenderImageLoader UIRenderImage_SetLoader(UIRenderImageLoader loader) {
    // Returned so that a caller can put the earlier loader back when it is done.
    UIRenderImageLoader previous = image_family::s_loader;
    image_family::s_loader = loader;
    return previous;
}

NtUIImageFamilyScriptType::NtUIImageFamilyScriptType(const NativeTypeRow& row, UIImageValueKind kind)
    : UIHandleWidgetScriptType(row.package, row.name, 8, 4, row.startFlag != 0), m_kind(kind) {}

const std::vector<std::pair<uint32_t, uint32_t>>& UIImageFamilyNatives(UIImageValueKind kind) {
    // Both tables are built on the first call, whichever kind is asked for, and live on after it,
    // so the returned reference stays valid. A kind other than Model gets the render image table.
    static const std::vector<std::pair<uint32_t, uint32_t>> kRenderImage = image_family::render_image::Natives();
    static const std::vector<std::pair<uint32_t, uint32_t>> kModel = image_family::model::Natives();
    return kind == UIImageValueKind::Model ? kModel : kRenderImage;
}

bool NtUIImageFamilyScriptType::Bind(ScriptType* type) {
    NativeScriptType::Bind(type);
    BindNativeRows(this, UIImageFamilyNatives(m_kind));
    return true;
}

void NtUIImageFamilyScriptType::ConstructValue(void* address, const void* source) {
    using namespace image_family;
    // Raw memory is assumed, so an earlier widget here would be overwritten, not deleted. The
    // fresh handle has external = 0, which makes the value the owner of what is built below.
    auto* h = static_cast<Handle*>(address);
    *h = Handle{};
    if (source == nullptr) return;
    const auto* b = static_cast<const uint8_t*>(source);
    if (m_kind == UIImageValueKind::Model) {
        // A record that does not fit leaves the handle empty instead of half filled; the first
        // native that needs a widget then makes a default one.
        if (UIRecordFits(source, kModelRecordBytes, "model")) h->widget = Ref32<UIWidgetBase>(BuildModel(b));
        return;
    }
    if (UIRecordFits(source, kRenderImageRecordBytes, "render image"))
        h->widget = Ref32<UIWidgetBase>(BuildRenderImage(b));
}

void NtUIImageFamilyScriptType::DestructValue(void* address) {
    using namespace image_family;
    auto* h = static_cast<Handle*>(address);
    if (h->external == 0 && !h->widget.IsNull()) {
        UIWidgetBase* w = h->widget.Get();
        // Detached before it is deleted, so the parent is not left holding a child that no longer
        // exists.
        if (w->Parent() != nullptr) w->SetParent(nullptr);
        delete w;
    }
    // Cleared for a mere reference as well, which makes a second call do nothing. The external
    // byte is not touched; CopyValue sets it straight after.
    h->widget = nullptr;
}

void NtUIImageFamilyScriptType::CopyValue(void* destination, const void* source) {
    using namespace image_family;
    if (source == nullptr || destination == source) return;
    auto* to = static_cast<Handle*>(destination);
    const auto* from = static_cast<const Handle*>(source);
    // A widget the destination owned would be lost otherwise.
    if (to->widget.Offset() != from->widget.Offset()) DestructValue(destination);
    to->widget = from->widget;
    // The copy refers to the source's widget and never deletes it, so the source has to outlive
    // it. Copying a value onto itself returned above, so an owner does not lose its ownership that
    // way.
    to->external = 1;
}

void NtUIImageFamilyScriptType::StartMember(void* address, ScriptObject* owner, ScriptFunctionEntry*) {
    UIWidgetBase* w = static_cast<image_family::Handle*>(address)->widget.Get();
    auto* screen = dynamic_cast<NsUIScreen*>(owner);
    // A widget that already has a parent stays there. An empty value is passed over too, so a
    // widget that a native makes after this point is not put under the root by this step.
    if (w == nullptr || w->Parent() != nullptr || screen == nullptr || screen->Root() == nullptr) return;
    screen->Root()->AddChild(w);
}

}  // namespace qel

namespace {

// One factory body for both classes; T only has to be constructible from a row, which is how each
// class settles its kind.
template <class T>
qel::NativeScriptType* MakeImageType(const qel::NativeTypeRow& row) {
    return new T(row);
}

}  // namespace

void UI_RegisterImageClasses() {
    using namespace qel;
    RegisterNativeClassFactory("NtUIRenderImage", &MakeImageType<NtUIRenderImage_ScriptType>);
    RegisterNativeClassFactory("NtUIModel", &MakeImageType<NtUIModel_ScriptType>);
}
