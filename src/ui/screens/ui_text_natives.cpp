/*
 * Gives scripts the natives of four widget classes (localised text, debug text, text entry and
 * button) and sets such widgets up from their initial-data records. UITextFamilyNatives hands out
 * one table of rows per class. A native finds its widget through Widget<T> and then reads or
 * changes it, and when the widget is of another class it does nothing and leaves the result
 * unwritten. Layout natives are templates shared by the text classes, with a compile-time branch
 * where the text entry's interface differs. UITextFamily_ApplyRecord works from the other side: it
 * takes a raw record and fills the widget's fields at fixed byte offsets. The two offset functions
 * must agree with the layout that it reads.
 */
#include "ui/screens/ui_text_natives.h"

#include <algorithm>
#include <cstring>
#include <type_traits>

#include "core/debug/debug_channels.h"
#include "core/memory/arena.h"
#include "core/util/routines.h"
#include "script/native_args.h"
#include "script/script_type.h"
#include "script/script_values.h"
#include "ui/screens/script_screen.h"
#include "ui/screens/ui_property_natives.h"
#include "ui/text/text_entry.h"
#include "ui/text/text_widget.h"
#include "ui/widgets/ui_button.h"
#include "ui/widgets/widget_base.h"

namespace qel {
namespace text_family {
namespace {

using W = UIWrapperKind;
using Rows = std::vector<std::pair<uint32_t, uint32_t>>;

// The value's widget as the class a native needs, made when the value holds
// none; null when the value refers to a widget of another class (nothing
// checked it when the reference was taken).
template <class T>
T* Widget(ScriptObject* self) {
    // The cast yields null both for a null widget and for one of another class, so a single null
    // test in each caller covers both cases.
    return dynamic_cast<T*>(UIWrapper_Acquire(reinterpret_cast<NtUIWrapper*>(self)));
}

// Writes a handle to a property that belongs to the widget. The external mark of 1 makes it a
// reference, so destroying the script's value leaves the property alone. The kind byte has to
// match the property's real class, because the pointer is stored as void and later natives have
// just this byte to tell them what it points to.
void Property(Ref32<void> result, void* property, UIPropertyValueKind kind) {
    NtUIHandle h;
    h.object = Ref32<void>(property);
    h.external = 1;
    h.pad[0] = static_cast<uint8_t>(kind);
    ResultWords(result, &h, sizeof h);
}

// ---- Layout natives of the three text classes ----

template <class T>
void SetFitHeight(ScriptObject* self, int32_t, const uint32_t*, Ref32<void>) {
    if (T* w = Widget<T>(self)) w->SetFitHeight();
}
template <class T>
void SetFitWidth(ScriptObject* self, int32_t, const uint32_t*, Ref32<void>) {
    if (T* w = Widget<T>(self)) w->SetFitWidth();
}
template <class T>
void SetFitInside(ScriptObject* self, int32_t, const uint32_t*, Ref32<void>) {
    if (T* w = Widget<T>(self)) w->SetFitInside();
}
template <class T>
void SetNoFit(ScriptObject* self, int32_t, const uint32_t*, Ref32<void>) {
    if (T* w = Widget<T>(self)) w->SetNoFit();
}

// The text entry takes the two flags through SetFixedSize, the other two classes through SetClip.
// With if constexpr the branch not taken is never instantiated for T, so neither class needs to
// have the other's method; a plain if would demand both.
template <class T>
void SetFixedSize(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void>) {
    T* w = Widget<T>(self);
    if (w == nullptr) return;
    if constexpr (std::is_same_v<T, UITextEntry>)
        w->SetFixedSize(ArgB(argc, args, 0), ArgB(argc, args, 1));
    else
        w->SetClip(ArgB(argc, args, 0), ArgB(argc, args, 1));
}
// Reads back the first of the two flags that SetFixedSize stores: the fixed width of a text entry,
// the horizontal clip of the other classes.
template <class T>
void GetFixedWidth(ScriptObject* self, int32_t, const uint32_t*, Ref32<void> result) {
    T* w = Widget<T>(self);
    if (w == nullptr) return;
    if constexpr (std::is_same_v<T, UITextEntry>)
        ResultB(result, w->FixedWidth());
    else
        ResultB(result, w->ClipX());
}
// The second flag of the pair, read in the same way as the first.
template <class T>
void GetFixedHeight(ScriptObject* self, int32_t, const uint32_t*, Ref32<void> result) {
    T* w = Widget<T>(self);
    if (w == nullptr) return;
    if constexpr (std::is_same_v<T, UITextEntry>)
        ResultB(result, w->FixedHeight());
    else
        ResultB(result, w->ClipY());
}

// The maximum character count is the widget's text size: while above 0 it
// lays the text out and the fit flags wait.
template <class T>
void SetMaxChars(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void>) {
    if (T* w = Widget<T>(self)) w->SetTextSize(ArgI(argc, args, 0));
}
template <class T>
void GetMaxChars(ScriptObject* self, int32_t, const uint32_t*, Ref32<void> result) {
    if (T* w = Widget<T>(self)) ResultI(result, w->TextSize());
}
// Text and debug text keep the wrap setting as a plain field, which is written here as exactly 1
// or 0. The text entry goes through its setter.
template <class T>
void SetWordWrap(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void>) {
    T* w = Widget<T>(self);
    if (w == nullptr) return;
    if constexpr (std::is_same_v<T, UITextEntry>)
        w->SetWordWrap(ArgB(argc, args, 0));
    else
        w->wrap = ArgB(argc, args, 0) ? 1 : 0;
}
template <class T>
void GetWordWrap(ScriptObject* self, int32_t, const uint32_t*, Ref32<void> result) {
    T* w = Widget<T>(self);
    if (w == nullptr) return;
    // The field is tested against 0 and not against 1, since a record's byte is stored in it as it
    // stands: a byte of 2 still reads as true.
    if constexpr (std::is_same_v<T, UITextEntry>)
        ResultB(result, w->WordWrap());
    else
        ResultB(result, w->wrap != 0);
}
template <class T>
void SetAlignment(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void>) {
    if (T* w = Widget<T>(self)) w->Alignment().Set(ArgI(argc, args, 0));
}
template <class T>
void GetAlignment(ScriptObject* self, int32_t, const uint32_t*, Ref32<void> result) {
    if (T* w = Widget<T>(self)) ResultI(result, w->Alignment().Value());
}
// Hands out the property and not its value, so a script can bind it or keep it. Setting it through
// the handle changes the same alignment that GetAlignment reads.
template <class T>
void GetAlignmentProperty(ScriptObject* self, int32_t, const uint32_t*, Ref32<void> result) {
    if (T* w = Widget<T>(self)) Property(result, &w->Alignment(), UIPropertyValueKind::Int);
}

// The scale of the text block is the widget's reveal count: -1 (or any
// value not above 0) leaves it to the text renderer.
template <class T>
void GetScale(ScriptObject* self, int32_t, const uint32_t*, Ref32<void> result) {
    if (T* w = Widget<T>(self)) ResultF(result, w->RevealCount().Value());
}
template <class T>
void SetScale(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void>) {
    if (T* w = Widget<T>(self)) w->RevealCount().Set(ArgF(argc, args, 0));
}
template <class T>
void GetScaleProperty(ScriptObject* self, int32_t, const uint32_t*, Ref32<void> result) {
    if (T* w = Widget<T>(self)) Property(result, &w->RevealCount(), UIPropertyValueKind::Float);
}

template <class T>
void UpdateExtent(ScriptObject* self, int32_t, const uint32_t*, Ref32<void>) {
    if (T* w = Widget<T>(self)) w->UpdateExtent();
}
// Shared body of the three extent getters. Axis is a compile-time constant: 0 gives x, 1 gives y
// and any other value z. It does not call UpdateExtent, which scripts have as a native of its own.
template <class T, int Axis>
void GetExtent(ScriptObject* self, int32_t, const uint32_t*, Ref32<void> result) {
    T* w = Widget<T>(self);
    if (w == nullptr) return;
    const Vector3& e = w->Extent().Value();
    ResultF(result, Axis == 0 ? e.x : Axis == 1 ? e.y : e.z);
}

// The getters for width, height and depth are thin wrappers, so that each table row can name a
// function with the common native signature and one template argument.
template <class T>
void GetExtentWidth(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void> result) {
    GetExtent<T, 0>(self, argc, args, result);
}
template <class T>
void GetExtentHeight(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void> result) {
    GetExtent<T, 1>(self, argc, args, result);
}
template <class T>
void GetExtentDepth(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void> result) {
    GetExtent<T, 2>(self, argc, args, result);
}

// Writes the same field that a record fills from offset 0x68. Just the text and debug text tables
// list this native.
template <class T>
void SetIconPlayer(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void>) {
    if (T* w = Widget<T>(self)) w->player = ArgI(argc, args, 0);
}

// The localised-text property a handle argument names (made when the
// handle holds none); null for a missing argument or a handle of another
// property class.
const UIPropertyLocalStr* LocalTextArg(int32_t argc, const uint32_t* args) {
    auto* h = ArgRef<NtUIHandle>(argc, args, 0);
    if (h == nullptr) return nullptr;
    // The kind passed here is what justifies the static cast: Acquire returns null for a handle of
    // another kind, so a non-null pointer is a localised-text property.
    return static_cast<const UIPropertyLocalStr*>(UIProperty_Acquire(h, UIPropertyValueKind::LocalStr));
}

// ---- Localised text ----

namespace localised_text {

void GetText(ScriptObject* self, int32_t, const uint32_t*, Ref32<void> result) {
    if (UIText* w = Widget<UIText>(self)) ResultStr(result, w->GetText());
}
void SetTextFromProperty(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void>) {
    UIText* w = Widget<UIText>(self);
    if (w == nullptr) return;
    // Without a usable property argument the widget keeps the text it has.
    if (const UIPropertyLocalStr* p = LocalTextArg(argc, args)) w->SetTextFromProperty(p);
}
void GetTextIdProperty(ScriptObject* self, int32_t, const uint32_t*, Ref32<void> result) {
    // The kind is LocalStr here, whereas the debug text's counterpart hands out a String property:
    // the two classes hold their text in different property types.
    if (UIText* w = Widget<UIText>(self)) Property(result, &w->Text(), UIPropertyValueKind::LocalStr);
}

}  // namespace localised_text

// ---- Debug text ----

namespace debug_text {

void SetText(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void>) {
    UIDebugText* w = Widget<UIDebugText>(self);
    const char* text = ArgStr(argc, args, 0);
    // A null text is ignored and does not clear the widget; an empty string is passed on like any
    // other text.
    if (w != nullptr && text != nullptr) w->SetText(text);
}
void GetText(ScriptObject* self, int32_t, const uint32_t*, Ref32<void> result) {
    if (UIDebugText* w = Widget<UIDebugText>(self)) ResultStr(result, w->GetTextValue());
}
void SetTextFromProperty(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void>) {
    UIDebugText* w = Widget<UIDebugText>(self);
    if (w == nullptr) return;
    if (const UIPropertyLocalStr* p = LocalTextArg(argc, args)) w->SetTextFromProperty(p);
}
void GetTextProperty(ScriptObject* self, int32_t, const uint32_t*, Ref32<void> result) {
    if (UIDebugText* w = Widget<UIDebugText>(self))
        Property(result, &w->Text(), UIPropertyValueKind::String);
}
// The value owns a clone of the argument's widget; the argument keeps its
// own, and the clone has no parent.
void CloneFrom(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void>) {
    // The value is used directly and not through Widget<T>, which would first make a widget for an
    // empty value only for it to be replaced below.
    auto* v = reinterpret_cast<NtUIWrapper*>(self);
    const auto* source = ArgRef<const NtUIWrapper>(argc, args, 0);
    if (v == nullptr || source == nullptr || source->widget.IsNull()) return;
    // The clone is made before the old widget is deleted. The order matters when the argument is
    // the value itself or refers to the same widget: deleting first would leave nothing to clone.
    // If no clone comes back, the value stays unchanged.
    UIWidgetBase* copy = source->widget->Clone();
    if (copy == nullptr) return;
    // Only a widget that this value owns is destroyed. One it merely refers to is left to its
    // owner, and the value just stops pointing to it.
    if (v->external == 0 && !v->widget.IsNull()) {
        UIWidgetBase* old = v->widget.Get();
        // Detached before the delete, so that the parent is not left with a deleted child.
        if (old->Parent() != nullptr) old->SetParent(nullptr);
        delete old;
    }
    v->widget = Ref32<UIWidgetBase>(copy);
    // Marks the clone as owned, so from now on this value is responsible for it. Leaving an
    // earlier mark of 1 in place would make the value treat the clone as someone else's.
    v->external = 0;
}

}  // namespace debug_text

// ---- Text entry ----

namespace text_entry {

void GetText(ScriptObject* self, int32_t, const uint32_t*, Ref32<void> result) {
    if (UITextEntry* w = Widget<UITextEntry>(self)) ResultStr(result, w->Text());
}
void SetText(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void>) {
    UITextEntry* w = Widget<UITextEntry>(self);
    const char* text = ArgStr(argc, args, 0);
    if (w != nullptr && text != nullptr) w->SetText(text);
}
void GetAllowedChars(ScriptObject* self, int32_t, const uint32_t*, Ref32<void> result) {
    if (UITextEntry* w = Widget<UITextEntry>(self)) ResultStr(result, w->AllowedCharacters());
}
void SetAllowedChars(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void>) {
    UITextEntry* w = Widget<UITextEntry>(self);
    const char* text = ArgStr(argc, args, 0);
    // As with the text, a null argument leaves the present set of characters in place.
    if (w != nullptr && text != nullptr) w->CopyAllowedCharacters(text);
}
void GetBackgroundTexture(ScriptObject* self, int32_t, const uint32_t*, Ref32<void> result) {
    if (UITextEntry* w = Widget<UITextEntry>(self)) ResultI(result, w->BackgroundTexture().Value());
}
void SetBackgroundTexture(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void>) {
    if (UITextEntry* w = Widget<UITextEntry>(self)) w->BackgroundTexture().Set(ArgI(argc, args, 0));
}
void GetBackgroundTextureProperty(ScriptObject* self, int32_t, const uint32_t*, Ref32<void> result) {
    if (UITextEntry* w = Widget<UITextEntry>(self))
        Property(result, &w->BackgroundTexture(), UIPropertyValueKind::Int);
}

}  // namespace text_entry

// ---- Button ----

namespace button {

void SetPressedColor(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void>) {
    // The four floats go into the colour in argument order. A record gives the same colour as one
    // packed word instead, which Argb unpacks.
    if (UIButton* w = Widget<UIButton>(self))
        w->PressColour().Set(Vector4(ArgF(argc, args, 0), ArgF(argc, args, 1), ArgF(argc, args, 2), ArgF(argc, args, 3)));
}
void GetPressedColorProperty(ScriptObject* self, int32_t, const uint32_t*, Ref32<void> result) {
    if (UIButton* w = Widget<UIButton>(self))
        Property(result, &w->PressColour(), UIPropertyValueKind::Colour);
}

}  // namespace button

// ---- Tables ----

Rows TextRows() {
    using T = UIText;
    // The first number of each pair is the native's row in the script class, and it must stay tied
    // to that class. The numbering is not shared between the tables: row 14 is SetFixedSize here
    // and in the text entry's table but SetAlignment for debug text, and row 60 is the scale
    // property here but the alignment property there. Rows must therefore never be copied from one
    // table to another by number.
    return MakeNativeRows({
        {10, SetFitHeight<T>}, {11, SetFitWidth<T>}, {12, SetFitInside<T>}, {13, SetNoFit<T>},
        {14, SetFixedSize<T>}, {15, GetFixedWidth<T>}, {16, GetFixedHeight<T>}, {17, SetMaxChars<T>},
        {18, GetMaxChars<T>}, {19, SetWordWrap<T>}, {20, GetWordWrap<T>}, {21, SetAlignment<T>},
        {22, GetAlignment<T>}, {23, GetScale<T>}, {24, SetScale<T>}, {34, UpdateExtent<T>},
        {35, GetExtentWidth<T>}, {36, GetExtentHeight<T>}, {37, GetExtentDepth<T>},
        {38, localised_text::GetText}, {39, localised_text::SetTextFromProperty},
        {57, localised_text::GetTextIdProperty}, {59, GetAlignmentProperty<T>}, {60, GetScaleProperty<T>},
        {61, SetIconPlayer<T>},
    });
}

Rows DebugRows() {
    using T = UIDebugText;
    // The alignment and scale natives come before the fixed-size ones in this table, the reverse
    // of the text table. CloneFrom is found in this table alone.
    return MakeNativeRows({
        {10, SetFitHeight<T>}, {11, SetFitWidth<T>}, {12, SetFitInside<T>}, {13, SetNoFit<T>},
        {14, SetAlignment<T>}, {15, GetAlignment<T>}, {16, GetScale<T>}, {17, SetScale<T>},
        {18, SetFixedSize<T>}, {19, GetFixedWidth<T>}, {20, GetFixedHeight<T>}, {21, SetMaxChars<T>},
        {22, GetMaxChars<T>}, {23, SetWordWrap<T>}, {24, GetWordWrap<T>}, {34, UpdateExtent<T>},
        {35, GetExtentWidth<T>}, {36, GetExtentHeight<T>}, {37, GetExtentDepth<T>}, {38, debug_text::SetText},
        {39, debug_text::GetText}, {40, debug_text::SetTextFromProperty}, {58, debug_text::GetTextProperty},
        {60, GetAlignmentProperty<T>}, {61, GetScaleProperty<T>}, {62, SetIconPlayer<T>}, {63, debug_text::CloneFrom},
    });
}

Rows EntryRows() {
    using T = UITextEntry;
    // The text entry has no scale or icon player rows; rows 23 and 24 serve its background
    // texture, and the extent natives start at 38 instead of 34.
    return MakeNativeRows({
        {10, SetFitHeight<T>}, {11, SetFitWidth<T>}, {12, SetFitInside<T>}, {13, SetNoFit<T>},
        {14, SetFixedSize<T>}, {15, GetFixedWidth<T>}, {16, GetFixedHeight<T>}, {17, SetMaxChars<T>},
        {18, GetMaxChars<T>}, {19, SetWordWrap<T>}, {20, GetWordWrap<T>}, {21, SetAlignment<T>},
        {22, GetAlignment<T>}, {23, text_entry::GetBackgroundTexture}, {24, text_entry::SetBackgroundTexture},
        {34, text_entry::GetText}, {35, text_entry::SetText}, {36, text_entry::GetAllowedChars},
        {37, text_entry::SetAllowedChars},
        {38, UpdateExtent<T>}, {39, GetExtentWidth<T>}, {40, GetExtentHeight<T>}, {41, GetExtentDepth<T>},
        {54, GetAlignmentProperty<T>}, {55, text_entry::GetBackgroundTextureProperty},
    });
}

Rows ButtonRows() { return MakeNativeRows({{19, button::SetPressedColor}, {38, button::GetPressedColorProperty}}); }

// ---- Records ----

uint32_t Word(const uint8_t* b, uint32_t at) {
    // Copied byte by byte, because a record is a plain byte buffer: reading it through a uint32_t
    // pointer would break the aliasing rules and could be misaligned. The bytes are taken in the
    // machine's own order.
    uint32_t w = 0;
    std::memcpy(&w, b + at, 4);
    return w;
}
// The same four bytes seen as signed, so 0xFFFFFFFF reads as -1.
int32_t Int(const uint8_t* b, uint32_t at) { return static_cast<int32_t>(Word(b, at)); }
float Real(const uint8_t* b, uint32_t at) {
    float f = 0.0f;
    // The bits are taken over as a float and not converted from an integer: the word 0x3F800000
    // gives 1.0.
    std::memcpy(&f, b + at, 4);
    return f;
}
Vector4 Argb(const uint8_t* b, uint32_t at) {
    Vector4 c;
    ColorFromARGB(c, Word(b, at));
    return c;
}

// The text a record's word names. In a record of a loaded script image the
// word must name a text that lies in an image and ends there; any other
// (and a null word) is taken as empty, so nothing reads past the image.
const char* RecordText(const uint8_t* record, uint32_t word) {
    const char* text = static_cast<const char*>(ArenaPointer(word));
    if (text == nullptr) return "";
    // Asking whether one byte at the record's start lies in an image tells script data from a
    // record built in memory by native code. The latter's text is returned without a scan.
    if (!ScriptType::LiveImageHolds(record, 1)) return text;
    // The length grows one byte at a time, so a byte is read only once the image is known to hold
    // it. For "OK" the scan ends at n = 3, where text[2] is the terminator. The limit is 0x10000
    // bytes with the terminator included; a longer text counts as not ending and is taken as
    // empty.
    for (uint32_t n = 1; n <= 0x10000 && ScriptType::LiveImageHolds(text, n); ++n)
        if (text[n - 1] == '\0') return text;
    // Shared by all calls, so only the first bad text is logged, however many records have one.
    static bool s_reported = false;
    if (!s_reported) {
        s_reported = true;
        QEL_DPRINTF(g_dcUILog, "A text widget's record names a text outside its script image: it is taken as empty\n");
    }
    return "";
}

// The fit mode, applied last: 4 gives the maximum character count (a
// negative count counts as none) and leaves the fit flags alone.
template <class T>
void ApplyFitMode(T& w, uint32_t mode, int32_t maxChars) {
    // The character count matters in mode 4 alone: a count of 20 sets the text size to 20, and -3
    // sets it to 0. Mode 0 and any value above 4 fall to the default, which fits the height.
    switch (mode) {
        case 1: w.SetFitWidth(); break;
        case 2: w.SetFitInside(); break;
        case 3: w.SetNoFit(); break;
        case 4: w.SetTextSize(std::max(maxChars, 0)); break;
        default: w.SetFitHeight(); break;
    }
}

// Reads the part that text and debug text records have in common, offsets 0x60 to 0x7f; the text
// at 0x5c differs and is set by the caller. No size is checked here, so the record must hold at
// least 0x80 bytes.
template <class T>
void ApplyTextFields(T& w, const uint8_t* b) {
    w.SetClip(b[0x64] != 0, b[0x65] != 0);
    w.buttonIcons = b[0x66];
    w.player = Int(b, 0x68);
    w.secondFont = b[0x70];
    // Stored as the raw byte, like buttonIcons and secondFont, without being reduced to 0 or 1.
    w.wrap = b[0x71];
    // The record keeps the alignment in two words that are merged into one set of bits: 0x1 and
    // 0x8 give 0x9.
    w.Alignment().Set(static_cast<int32_t>(Word(b, 0x74) | Word(b, 0x78)));
    w.RevealCount().Set(Real(b, 0x7c));
    ApplyFitMode(w, Word(b, 0x60), Int(b, 0x6c));
}

// The text entry's own layout, offsets 0x5c to 0x83. It starts with the fit mode, since this
// record supplies no text, and so its fields do not line up with those of ApplyTextFields. The
// record must hold at least 0x84 bytes.
void ApplyEntryFields(UITextEntry& w, const uint8_t* b) {
    w.SetFixedSize(b[0x60] != 0, b[0x61] != 0);
    w.SetWordWrap(b[0x68] != 0);
    w.Alignment().Set(static_cast<int32_t>(Word(b, 0x6c) | Word(b, 0x70)));
    ApplyFitMode(w, Word(b, 0x5c), Int(b, 0x64));
    // A null word gives an empty string and not a null pointer, so this call is made for every
    // record and replaces whatever set the widget had.
    w.CopyAllowedCharacters(RecordText(b, Word(b, 0x74)));
    w.BackgroundTexture().Set(Int(b, 0x78));
    w.BackgroundColour().Set(Argb(b, 0x7c));
    // A separate setting from the character count at 0x64, which goes to SetTextSize and then only
    // in fit mode 4.
    w.SetMaximumLength(Int(b, 0x80));
}

}  // namespace
}  // namespace text_family

// Each table is built on the first request for its kind and kept. Callers get a copy of it, so
// later requests return the same rows and changing a returned list does not affect the kept one. A
// kind outside the family gives an empty list.
std::vector<std::pair<uint32_t, uint32_t>> UITextFamilyNatives(UIWrapperKind kind) {
    using namespace text_family;
    switch (kind) {
        case W::Text: {
            static const Rows kRows = TextRows();
            return kRows;
        }
        case W::DebugText: {
            static const Rows kRows = DebugRows();
            return kRows;
        }
        case W::TextEntry: {
            static const Rows kRows = EntryRows();
            return kRows;
        }
        case W::Button: {
            static const Rows kRows = ButtonRows();
            return kRows;
        }
        default: return {};
    }
}

// Each offset is where the fields read by UITextFamily_ApplyRecord end: the last text field is the
// float at 0x7c, so 0x80 follows; the text entry ends with the word at 0x80, giving 0x84; the
// button's single colour at 0x5c gives 0x60. A field added to one of those layouts moves this
// offset too. 0 means that the kind is not in this family.
uint32_t UITextFamilyAnimationOffset(UIWrapperKind kind) {
    switch (kind) {
        case UIWrapperKind::Text:
        case UIWrapperKind::DebugText: return 0x80;
        case UIWrapperKind::TextEntry: return 0x84;
        case UIWrapperKind::Button: return 0x60;
        default: return 0;
    }
}

// Lies 0x80 bytes after the animation offset for every kind handled here, for example 0x104 - 0x84
// for the text entry, so the two functions have to be changed together.
uint32_t UITextFamilyStyleOffset(UIWrapperKind kind) {
    switch (kind) {
        case UIWrapperKind::Text:
        case UIWrapperKind::DebugText: return 0x100;
        case UIWrapperKind::TextEntry: return 0x104;
        case UIWrapperKind::Button: return 0xe0;
        default: return 0;
    }
}

// Applies the class's own part of a record to a widget that already exists. The kind selects the
// layout and the cast confirms that the widget fits it; a null widget or one of another class is
// left untouched. The record's size must have been checked beforehand, as nothing here knows its
// length.
void UITextFamily_ApplyRecord(UIWrapperKind kind, UIWidgetBase* widget, const uint8_t* b) {
    using namespace text_family;
    switch (kind) {
        case W::Text:
            if (auto* w = dynamic_cast<UIText*>(widget)) {
                // Only the low 16 bits of the word are used, as a signed number: 0x00000123 gives
                // 291 and 0x0001FFFF gives -1.
                w->SetText(static_cast<int16_t>(Word(b, 0x5c) & 0xFFFF));
                ApplyTextFields(*w, b);
            }
            break;
        case W::DebugText:
            if (auto* w = dynamic_cast<UIDebugText*>(widget)) {
                // The same offset holds a reference to a string for debug text, not a number,
                // hence the detour through RecordText.
                w->SetText(RecordText(b, Word(b, 0x5c)));
                ApplyTextFields(*w, b);
            }
            break;
        case W::TextEntry:
            if (auto* w = dynamic_cast<UITextEntry*>(widget)) ApplyEntryFields(*w, b);
            break;
        case W::Button:
            if (auto* w = dynamic_cast<UIButton*>(widget)) w->PressColour().Set(Argb(b, 0x5c));
            break;
        default: break;
    }
}

}  // namespace qel
