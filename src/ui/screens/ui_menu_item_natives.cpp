/*
 * Gives scripts the natives of the plain, on/off and choice menu items, and builds those items and
 * the item style from their records. UIMenuItem_Construct turns a record into a widget held by an
 * 8-byte handle, and UIMenuItem_Start later ties that widget to its owner: a plain item gathers
 * the members its record names, the others go under the screen's root. Start therefore has to come
 * after Construct. In between or afterwards the natives listed by UIMenuItemNativeRows work on the
 * same handle, and most of them make a default item when it is empty. Built items can keep
 * pointers into their records, so a record has to outlive its item.
 */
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
#include "ui/screens/ui_menu_natives.h"
#include "ui/screens/ui_property_natives.h"
#include "ui/text/menu_items.h"
#include "ui/text/text_widget.h"
#include "ui/widgets/ui_menu.h"
#include "ui/widgets/ui_menu_entry.h"

namespace qel {
namespace menu_items {
namespace {

using K = UIMenuValueKind;
using Rows = std::vector<std::pair<uint32_t, uint32_t>>;

// Laid directly over the script value's memory by Self. The flag external is 0 when the handle
// owns its widget and 1 when it only refers to it. The padding is zeroed because AsMenuItem hands
// all eight bytes to the script.
struct Handle {
    Ref32<UIWidgetBase> widget;
    uint8_t external = 0;
    uint8_t pad[3] = {0, 0, 0};
};
// Self casts script memory to this struct, so a larger one would read and write past the value.
static_assert(sizeof(Handle) == 8);

Handle* Self(ScriptObject* self) { return reinterpret_cast<Handle*>(self); }

// The item of class T a handle holds, made (owned) when it holds none.
template <class T>
T* Item(ScriptObject* self) {
    Handle* h = Self(self);
    if (h == nullptr) return nullptr;
    // Making the item here lets a script call natives on a value that had no record. The flag is
    // cleared along with it, since the handle may have been a referring one with no widget and now
    // owns what it holds.
    if (h->widget.IsNull()) {
        h->widget = Ref32<UIWidgetBase>(new T());
        h->external = 0;
    }
    // Null when the handle holds a widget of another class, which is why the callers test the
    // result even though an item has just been made if there was none.
    return dynamic_cast<T*>(h->widget.Get());
}

// False means the argument itself could not be reached. True can still leave a null widget, so
// callers that need one test for it separately.
bool ArgWidget(int32_t argc, const uint32_t* args, int32_t i, UIWidgetBase** widget) {
    const auto* value = ArgRef<const uint32_t>(argc, args, i);
    if (value == nullptr) return false;
    uint32_t word = 0;
    // A cast from void* adjusts nothing, so the word has to be the offset of the UIWidgetBase
    // part. ResultRef writes exactly that, because its parameter converts the pointer before the
    // offset is taken.
    std::memcpy(&word, value, 4);
    *widget = static_cast<UIWidgetBase*>(ArenaPointer(word));
    return true;
}
void ResultRef(Ref32<void> result, const UIWidgetBase* widget) {
    ResultI(result, static_cast<int32_t>(ArenaOffsetOf(widget)));
}
const UIPropertyLocalStr* LocalTextArg(int32_t argc, const uint32_t* args, int32_t i) {
    auto* h = ArgRef<NtUIHandle>(argc, args, i);
    if (h == nullptr) return nullptr;
    // The static cast relies on the kind passed to UIProperty_Acquire: asking for another kind
    // here would make the cast wrong.
    return static_cast<const UIPropertyLocalStr*>(UIProperty_Acquire(h, UIPropertyValueKind::LocalStr));
}

// ---- Shared by the three item tables ----

void CloneFrom(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void>) {
    const void* source = ArgRef<const void>(argc, args, 0);
    if (self != nullptr && source != nullptr) UIHandle_CloneWidgetFrom(self, source);
}
void GetMarkerWidget(ScriptObject* self, int32_t, const uint32_t*, Ref32<void> result) {
    if (self == nullptr) return;
    // Reads the handle directly and not through Item, so asking for the marker never creates an
    // item. An empty handle, or a widget that is no menu entry, answers null.
    auto* entry = dynamic_cast<UIMenuEntry*>(Self(self)->widget.Get());
    ResultRef(result, entry != nullptr ? entry->Marker() : nullptr);
}
void SetMarkerWidget(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void>) {
    UIWidgetBase* marker = nullptr;
    // A null marker is ignored, so a script cannot clear the marker with this native. An empty
    // handle stays empty too, as no item is made for it.
    if (self == nullptr || !ArgWidget(argc, args, 0, &marker) || marker == nullptr) return;
    if (auto* entry = dynamic_cast<UIMenuEntry*>(Self(self)->widget.Get())) entry->SetMarker(marker);
}
void AsMenuItem(ScriptObject* self, int32_t, const uint32_t*, Ref32<void> result) {
    if (self == nullptr) return;
    // The result is a second handle to the same widget, marked external so that destroying it
    // leaves the widget to its owner. An empty source gives an empty result.
    Handle h;
    h.widget = Self(self)->widget;
    h.external = 1;
    ResultWords(result, &h, sizeof h);
}

template <class T>
void SetMenu(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void>) {
    // The item is made before the argument is looked at, so a call with a bad argument still
    // leaves the handle filled. An argument that is null or no UIMenuWdgt changes nothing else.
    T* item = Item<T>(self);
    UIWidgetBase* menu = nullptr;
    if (item == nullptr || !ArgWidget(argc, args, 0, &menu)) return;
    if (auto* m = dynamic_cast<UIMenuWdgt*>(menu)) item->SetMenu(m);
}
template <class T>
void Enable(ScriptObject* self, int32_t, const uint32_t*, Ref32<void>) {
    if (T* item = Item<T>(self)) item->Enable();
}
template <class T>
void Disable(ScriptObject* self, int32_t, const uint32_t*, Ref32<void>) {
    if (T* item = Item<T>(self)) item->Disable();
}
template <class T>
void IsInLayer1(ScriptObject* self, int32_t, const uint32_t*, Ref32<void> result) {
    if (T* item = Item<T>(self)) ResultB(result, item->IsInLayer1());
}
template <class T>
void IsInLayer0(ScriptObject* self, int32_t, const uint32_t*, Ref32<void> result) {
    if (T* item = Item<T>(self)) ResultB(result, item->IsInLayer0());
}
template <class T>
void IsSelectable(ScriptObject* self, int32_t, const uint32_t*, Ref32<void> result) {
    if (T* item = Item<T>(self)) ResultB(result, item->IsSelectable());
}

// ---- Plain item ----

void AddWidget(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void>) {
    auto* entry = Item<UIMenuEntry>(self);
    UIWidgetBase* w = nullptr;
    // Widgets added without a key go in under -1. AddWidgetWithKey differs only in taking the key
    // from its second argument.
    if (entry != nullptr && ArgWidget(argc, args, 0, &w) && w != nullptr) entry->AddWidget(w, -1);
}
void AddWidgetWithKey(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void>) {
    auto* entry = Item<UIMenuEntry>(self);
    UIWidgetBase* w = nullptr;
    if (entry != nullptr && ArgWidget(argc, args, 0, &w) && w != nullptr) entry->AddWidget(w, ArgI(argc, args, 1));
}
void RemoveAllWidgets(ScriptObject* self, int32_t, const uint32_t*, Ref32<void>) {
    if (auto* entry = Item<UIMenuEntry>(self)) entry->RemoveAllWidgets();
}
void FindWidgetByKey(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void> result) {
    if (auto* entry = Item<UIMenuEntry>(self)) ResultRef(result, entry->FindWidgetByKey(ArgI(argc, args, 0)));
}
void GetWidgetKey(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void> result) {
    auto* entry = Item<UIMenuEntry>(self);
    UIWidgetBase* w = nullptr;
    // Unlike in the two adders, a null widget is passed on and the entry decides the answer. The
    // result stays unwritten only when there is no entry or no argument.
    if (entry != nullptr && ArgWidget(argc, args, 0, &w)) ResultI(result, entry->GetWidgetKey(w));
}

// ---- On/off and multiple-choice items ----

template <class T>
void GetLabelWidget(ScriptObject* self, int32_t, const uint32_t*, Ref32<void> result) {
    if (T* item = Item<T>(self)) ResultRef(result, item->Label());
}
template <class T>
void SetLabelTextId(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void>) {
    if (T* item = Item<T>(self)) item->Label()->SetText(ArgI(argc, args, 0));
}
template <class T>
void SetLabelTextFromProperty(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void>) {
    T* item = Item<T>(self);
    if (item == nullptr) return;
    // The label is given the property itself, whereas the option natives below pass on only the
    // text id the property has at the time of the call.
    if (const UIPropertyLocalStr* p = LocalTextArg(argc, args, 0)) item->Label()->SetTextFromProperty(p);
}
template <class T>
void GetValueProperty(ScriptObject* self, int32_t, const uint32_t*, Ref32<void> result) {
    T* item = Item<T>(self);
    if (item == nullptr) return;
    NtUIHandle h;
    // Points at the item's own value property and not at a copy, so a script that writes through
    // the handle changes the item. The handle is external because the property belongs to the item
    // and must not be deleted through it.
    h.object = Ref32<void>(&item->Value());
    h.external = 1;
    // The first padding byte carries the property's kind: Bool for the on/off item and Int for the
    // choice item. A further item type using this template would be tagged Int unless a case is
    // added.
    h.pad[0] = static_cast<uint8_t>(std::is_same_v<T, UIMenuBoolItem> ? UIPropertyValueKind::Bool
                                                                      : UIPropertyValueKind::Int);
    ResultWords(result, &h, sizeof h);
}

// The member pointer chooses which text of the item is meant, so one body serves both states. The
// constants below bind it to OnText or OffText, and the row tables use only those names.
template <UIText* (UIMenuBoolItem::*Text)() const>
void GetBoolText(ScriptObject* self, int32_t, const uint32_t*, Ref32<void> result) {
    if (auto* item = Item<UIMenuBoolItem>(self)) ResultRef(result, (item->*Text)());
}
template <UIText* (UIMenuBoolItem::*Text)() const>
void SetBoolTextId(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void>) {
    if (auto* item = Item<UIMenuBoolItem>(self)) (item->*Text)()->SetText(ArgI(argc, args, 0));
}
template <UIText* (UIMenuBoolItem::*Text)() const>
void SetBoolTextFromProperty(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void>) {
    auto* item = Item<UIMenuBoolItem>(self);
    if (item == nullptr) return;
    if (const UIPropertyLocalStr* p = LocalTextArg(argc, args, 0)) (item->*Text)()->SetTextFromProperty(p);
}
constexpr auto GetOnTextWidget = GetBoolText<&UIMenuBoolItem::OnText>;
constexpr auto GetOffTextWidget = GetBoolText<&UIMenuBoolItem::OffText>;
constexpr auto SetOnTextId = SetBoolTextId<&UIMenuBoolItem::OnText>;
constexpr auto SetOffTextId = SetBoolTextId<&UIMenuBoolItem::OffText>;
constexpr auto SetOnTextFromProperty = SetBoolTextFromProperty<&UIMenuBoolItem::OnText>;
constexpr auto SetOffTextFromProperty = SetBoolTextFromProperty<&UIMenuBoolItem::OffText>;

namespace bool_item {

void GetValue(ScriptObject* self, int32_t, const uint32_t*, Ref32<void> result) {
    if (auto* item = Item<UIMenuBoolItem>(self)) ResultB(result, item->Value().Value());
}
void SetValue(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void>) {
    if (auto* item = Item<UIMenuBoolItem>(self)) item->SetValue(ArgB(argc, args, 0));
}

}  // namespace bool_item

namespace enum_item {

void GetOptionWidget(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void> result) {
    if (auto* item = Item<UIMenuEnumItem>(self)) ResultRef(result, item->GetOptionText(ArgI(argc, args, 0)));
}
void SetOptionTextId(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void>) {
    if (auto* item = Item<UIMenuEnumItem>(self)) item->SetOptionTextId(ArgI(argc, args, 0), ArgI(argc, args, 1));
}
void AddOption(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void>) {
    if (auto* item = Item<UIMenuEnumItem>(self)) item->AddOption(ArgI(argc, args, 0));
}
void SetOptionTextFromProperty(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void>) {
    auto* item = Item<UIMenuEnumItem>(self);
    if (item == nullptr) return;
    // The option index is argument 0 and the property argument 1. The id is read once, so a later
    // change of the property does not reach the option.
    if (const UIPropertyLocalStr* p = LocalTextArg(argc, args, 1)) item->SetOptionTextId(ArgI(argc, args, 0), p->Value());
}
void AddOptionFromProperty(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void>) {
    auto* item = Item<UIMenuEnumItem>(self);
    if (item == nullptr) return;
    if (const UIPropertyLocalStr* p = LocalTextArg(argc, args, 0)) item->AddOption(p->Value());
}
void GetOptionTextId(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void> result) {
    if (auto* item = Item<UIMenuEnumItem>(self)) ResultI(result, item->GetOptionTextId(ArgI(argc, args, 0)));
}
void FindOption(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void> result) {
    if (auto* item = Item<UIMenuEnumItem>(self)) ResultI(result, item->FindOptionByTextId(ArgI(argc, args, 0)));
}
void FindOptionFromProperty(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void> result) {
    auto* item = Item<UIMenuEnumItem>(self);
    if (item == nullptr) return;
    if (const UIPropertyLocalStr* p = LocalTextArg(argc, args, 0)) ResultI(result, item->FindOptionByTextId(p->Value()));
}
void GetValue(ScriptObject* self, int32_t, const uint32_t*, Ref32<void> result) {
    if (auto* item = Item<UIMenuEnumItem>(self)) ResultI(result, item->Value().Value());
}
void SetValue(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void>) {
    if (auto* item = Item<UIMenuEnumItem>(self)) item->SetValue(ArgI(argc, args, 0));
}

}  // namespace enum_item

// Registry indices of the natives that do not depend on the item's class. The templated ones are
// separate functions for each class and are registered by the table that uses them.
struct Shared {
    uint32_t clone, marker, setMarker, asItem, widgetRef;
};
const Shared& SharedNatives() {
    // The static registers each function once, on first use, and lets the three tables refer to
    // the same indices. The last index is taken by position, the third pair of
    // UIHandleWidgetNatives(0), so reordering that table would silently put another native here.
    static const Shared kShared = {RegisterNativeFunction(CloneFrom), RegisterNativeFunction(GetMarkerWidget),
                                   RegisterNativeFunction(SetMarkerWidget), RegisterNativeFunction(AsMenuItem),
                                   UIHandleWidgetNatives(0)[2].second};
    return kShared;
}

Rows ItemRows() {
    using T = UIMenuEntry;
    const Shared& s = SharedNatives();
    Rows rows = MakeNativeRows({{1, AddWidget}, {2, SetMenu<T>}, {3, AddWidgetWithKey}, {4, RemoveAllWidgets},
                                {5, FindWidgetByKey}, {6, GetWidgetKey}, {9, Enable<T>}, {10, Disable<T>},
                                {11, IsInLayer1<T>}, {12, IsInLayer0<T>}, {13, IsSelectable<T>}});
    // The shared natives already have indices and so bypass MakeNativeRows. They fill the gaps 0,
    // 7, 8 and 14, which completes rows 0 to 14 but leaves them out of order until
    // UIMenuItemNativeRows sorts them.
    rows.insert(rows.end(), {{0, s.clone}, {7, s.marker}, {8, s.setMarker}, {14, s.widgetRef}});
    return rows;
}

Rows BoolRows() {
    using T = UIMenuBoolItem;
    const Shared& s = SharedNatives();
    Rows rows = MakeNativeRows({{0, SetMenu<T>},
                                {4, Enable<T>},
                                {5, Disable<T>},
                                {6, IsInLayer1<T>},
                                {7, IsInLayer0<T>},
                                {8, IsSelectable<T>},
                                {10, GetLabelWidget<T>},
                                {11, GetOnTextWidget},
                                {12, GetOffTextWidget},
                                {13, GetValueProperty<T>},
                                {14, SetLabelTextId<T>},
                                {15, SetOnTextId},
                                {16, SetOffTextId},
                                {17, SetLabelTextFromProperty<T>},
                                {18, SetOnTextFromProperty},
                                {19, SetOffTextFromProperty},
                                {20, bool_item::GetValue},
                                {21, bool_item::SetValue}});
    // Fills the gaps 1, 2, 3 and 9, so that rows 0 to 21 each appear once. CloneFrom has no row
    // here; only the plain item's table lists it.
    rows.insert(rows.end(), {{1, s.asItem}, {2, s.marker}, {3, s.setMarker}, {9, s.widgetRef}});
    return rows;
}

Rows EnumRows() {
    using T = UIMenuEnumItem;
    const Shared& s = SharedNatives();
    Rows rows = MakeNativeRows({{0, SetMenu<T>},
                                {4, Enable<T>},
                                {5, Disable<T>},
                                {6, IsInLayer1<T>},
                                {7, IsInLayer0<T>},
                                {8, IsSelectable<T>},
                                {10, GetLabelWidget<T>},
                                {11, enum_item::GetOptionWidget},
                                {12, GetValueProperty<T>},
                                {13, SetLabelTextId<T>},
                                {14, enum_item::SetOptionTextId},
                                {15, enum_item::AddOption},
                                {16, SetLabelTextFromProperty<T>},
                                {17, enum_item::SetOptionTextFromProperty},
                                {18, enum_item::AddOptionFromProperty},
                                {19, enum_item::GetOptionTextId},
                                {20, enum_item::FindOption},
                                {21, enum_item::FindOptionFromProperty},
                                {22, enum_item::GetValue},
                                {23, enum_item::SetValue}});
    // The same four gaps as in BoolRows, completing rows 0 to 23.
    rows.insert(rows.end(), {{1, s.asItem}, {2, s.marker}, {3, s.setMarker}, {9, s.widgetRef}});
    return rows;
}

// ---- Records ----

uint32_t Word(const uint8_t* b, uint32_t at) {
    uint32_t w = 0;
    // Copying the bytes avoids any demand on the record's alignment, and the same holds for Short
    // and Real. None of them checks a bound: UIRecordFits has to have accepted the record first.
    std::memcpy(&w, b + at, 4);
    return w;
}
int16_t Short(const uint8_t* b, uint32_t at) {
    // Signed, so a text id stored as 0xFFFF comes out as -1 and not 65535.
    int16_t v = 0;
    std::memcpy(&v, b + at, 2);
    return v;
}
float Real(const uint8_t* b, uint32_t at) {
    float f = 0.0f;
    std::memcpy(&f, b + at, 4);
    return f;
}
Vector3 Vec(const uint8_t* b, uint32_t at) { return Vector3(Real(b, at), Real(b, at + 4), Real(b, at + 8), 0.0f); }
Vector4 Argb(const uint8_t* b, uint32_t at) {
    Vector4 c;
    ColorFromARGB(c, Word(b, at));
    return c;
}

// Where a record keeps the label's and the inner menu's looks.
struct LookLayout {
    // Byte offsets into a record. The field flags stands for three words in a row and alignment
    // for two; vectors take 12 bytes, and colours and the remaining fields one word each.
    uint32_t position, pivot, flags, alignment, size, colour, selected, fit, maxChars;
    uint32_t innerPosition, innerSize, stateColour, innerSelected, innerTexture;
};
// Marks a field the record does not have. ApplyLook tests for it only at alignment, so no other
// offset may be set to it.
constexpr uint32_t kNone = 0xFFFFFFFF;
constexpr LookLayout kItemLook = {0x00, 0x0c, 0x18, 0x24, 0x2c, 0x38, 0x3c, 0x40, 0x44, 0x48, 0x54, 0x60, 0x68, 0x6c};
// The style record lacks the two alignment words, so each later offset is 8 less than in
// kItemLook: size is 0x24 and not 0x2c, and the texture is 0x64 and not 0x6c. That last word ends
// at 0x68, which is kStyleRecordBytes.
constexpr LookLayout kStyleLook = {0x00, 0x0c, 0x18, kNone, 0x24, 0x30, 0x34, 0x38, 0x3c, 0x40, 0x4c, 0x58, 0x60, 0x64};
// An item record reaches to the choice item's option address at 0x7c, hence 0x80. A plain record
// is a count, a list address and an 8-byte marker path, hence 16. Reading a further field means
// raising these sizes, since they are what the fit check goes by.
constexpr uint32_t kItemRecordBytes = 0x80, kStyleRecordBytes = 0x68, kPlainRecordBytes = 16;

void ApplyFit(UIText* t, uint32_t mode, int32_t maxChars) {
    switch (mode) {
        case 1: t->SetFitWidth(); break;
        case 2: t->SetFitInside(); break;
        case 3: t->SetNoFit(); break;
        // The character limit matters in this mode alone, and a negative one counts as 0. Mode 0
        // and unknown modes fall to the default, fitting the height.
        case 4: t->SetTextSize(std::max(maxChars, 0)); break;
        default: t->SetFitHeight(); break;
    }
}

void ApplyLook(UIText* label, UIMenuWdgt* inner, const uint8_t* b, const LookLayout& at) {
    label->Position().Set(Vec(b, at.position));
    label->Pivot().Set(Vec(b, at.pivot));
    // The record spreads the flags over three words that are merged here: words of 1, 4 and 0 give
    // 5. The alignment is merged the same way from two.
    label->Flags().Set(static_cast<int32_t>(Word(b, at.flags) | Word(b, at.flags + 4) | Word(b, at.flags + 8)));
    // With a style record the label keeps the alignment its constructor gave it.
    if (at.alignment != kNone) label->Alignment().Set(static_cast<int32_t>(Word(b, at.alignment) | Word(b, at.alignment + 4)));
    label->Size().Set(Vec(b, at.size));
    label->Colour().Set(Argb(b, at.colour));
    label->SelectedColour().Set(Argb(b, at.selected));
    ApplyFit(label, Word(b, at.fit), static_cast<int32_t>(Word(b, at.maxChars)));
    inner->Position().Set(Vec(b, at.innerPosition));
    inner->Size().Set(Vec(b, at.innerSize));
    inner->SelectedColour().Set(Argb(b, at.innerSelected));
    inner->SelectionBarTexture().Set(static_cast<int32_t>(Word(b, at.innerTexture)));
}

void ColourStateTexts(UIMenuBoolItem* item, const Vector4& colour) {
    for (UIText* t : {item->OnText(), item->OffText()}) {
        t->Colour().Set(colour);
        // Both colours are the same, so the state texts look alike whether or not the item is
        // selected.
        t->SelectedColour().Set(colour);
    }
}

UIMenuBoolItem* BuildBoolItem(const uint8_t* b) {
    auto* item = new UIMenuBoolItem();
    ApplyLook(item->Label(), item->InnerMenu(), b, kItemLook);
    ColourStateTexts(item, Argb(b, kItemLook.stateColour));
    item->Label()->SetText(Short(b, 0x70));
    item->OnText()->SetText(Short(b, 0x72));
    item->OffText()->SetText(Short(b, 0x74));
    // Any nonzero byte means on.
    item->SetValue(b[0x76] != 0);
    item->styleFlag = b[0x77];
    // Both this and styleRecord point into the record and copy nothing, so the record's memory has
    // to stay in place as long as the item lives.
    item->styleEntry = b + 0x78;
    item->styleRecord = b;
    return item;
}

// The option ids a choice record names: in a record of a script image
// they must lie in one too; otherwise the item gets no options.
bool OptionIds(const uint8_t* b, std::vector<int16_t>* ids) {
    const uint32_t count = Word(b, 0x78);
    // No options is a valid record, so the address is not looked at and nothing is reported.
    if (count == 0) return true;
    const void* first = ArenaPointer(Word(b, 0x7c));
    // Only a record that lies in a live script image has its list checked against the images. For
    // a record from elsewhere the null test and the count limit are the only checks.
    const bool checked = ScriptType::LiveImageHolds(b, 1);
    // The count limit has to come before the size is computed. A count of 0x80000000 would double
    // to 0 in 32 bits and pass the range test, while the largest count allowed, 0x10000, gives
    // 0x20000 bytes.
    if (first == nullptr || count > 0x10000 || (checked && !ScriptType::LiveImageHolds(first, 2 * count))) {
        static bool s_reported = false;
        // Reported once per run, not once per item.
        if (!s_reported) {
            s_reported = true;
            QEL_DPRINTF(g_dcUILog, "A choice item's options leave its script image: it has none\n");
        }
        return false;
    }
    ids->resize(count);
    std::memcpy(ids->data(), first, 2 * count);
    return true;
}

UIMenuEnumItem* BuildEnumItem(const uint8_t* b) {
    auto* item = new UIMenuEnumItem();
    ApplyLook(item->Label(), item->InnerMenu(), b, kItemLook);
    std::vector<int16_t> ids;
    // The result can be ignored because a refused list leaves ids empty, and the loop then adds
    // nothing.
    OptionIds(b, &ids);
    for (int16_t id : ids) {
        item->AddOption(id);
        // The option just added is taken to be the last one. Its two colours come from separate
        // words, 0x60 and 0x64, unlike the on/off texts, which share the one at 0x60.
        UIText* option = item->GetOptionText(item->OptionCount() - 1);
        option->Colour().Set(Argb(b, 0x60));
        option->SelectedColour().Set(Argb(b, 0x64));
    }
    item->Label()->SetText(Short(b, 0x70));
    // Set after the options are in, so that the item already has its full list when it receives
    // the value.
    item->SetValue(static_cast<int32_t>(Word(b, 0x74)));
    item->styleRecord = b;
    return item;
}

// A style is itself an on/off item, the class UIMenuItem_Start expects when it copies a look. Its
// record has no text ids or value, so those stay as constructed.
UIMenuBoolItem* BuildStyleItem(const uint8_t* b) {
    auto* item = new UIMenuBoolItem();
    ApplyLook(item->Label(), item->InnerMenu(), b, kStyleLook);
    ColourStateTexts(item, Argb(b, kStyleLook.stateColour));
    return item;
}

// The widget one member-path record names from the owner.
UIWidgetBase* ResolveOne(const void* record, const uint8_t* path, ScriptObject* owner) {
    std::vector<UIMemberPath> paths;
    // Reads a single path from an 8-byte record, where the entries of a plain item's widget list
    // are 12 bytes and carry a key as well.
    if (!UIReadMemberPaths(record, path, 1, 8, &paths) || paths.empty()) return nullptr;
    return UIWidgetNatives_ResolvePath(owner, static_cast<uint32_t>(paths[0].symbols.size()), paths[0].symbols.data());
}

void StartPlainItem(UIMenuEntry* entry, ScriptObject* owner) {
    const auto* b = static_cast<const uint8_t*>(entry->styleRecord);
    // An item made by a native instead of a record has no members to gather.
    if (b == nullptr) return;
    auto* screen = dynamic_cast<NsUIScreen*>(owner);
    std::vector<UIMemberPath> paths;
    // Word 0 is the number of paths and word 1 the address of the first. If the list cannot be
    // read, the marker below is still tried.
    if (UIReadMemberPaths(b, static_cast<const uint8_t*>(ArenaPointer(Word(b, 4))), Word(b, 0), 12, &paths)) {
        for (const UIMemberPath& path : paths) {
            UIWidgetBase* w =
                UIWidgetNatives_ResolvePath(owner, static_cast<uint32_t>(path.symbols.size()), path.symbols.data());
            // A path that leads nowhere is skipped without stopping the others. One that leads
            // back to this entry is skipped too, as the entry would otherwise contain itself.
            if (w == nullptr || w == entry) continue;
            // The widget now lives in the entry, not under the screen's root.
            if (screen != nullptr && screen->Root() != nullptr && w->Parent() == screen->Root())
                screen->Root()->RemoveChild(w);
            entry->AddWidget(w, path.key);
        }
    }
    if (UIWidgetBase* source = ResolveOne(b, b + 8, owner)) {
        // The marker is a copy, so the member it was made from stays where it is and can serve
        // several items.
        if (UIWidgetBase* marker = source->Clone()) {
            entry->SetMarker(marker);
            marker->SetParent(entry);
        }
    }
}

}  // namespace
}  // namespace menu_items

void UIText_CopyLook(UIText* from, UIText* to) {
    if (from == nullptr || to == nullptr || from == to) return;
    // The id is read before the copy and put back after it, whatever CopyPropertiesTo carries
    // over. A target showing text 120 that takes the look of one showing 45 still shows 120.
    const int32_t id = to->GetTextValue();
    from->CopyPropertiesTo(to);
    to->SetText(id);
}

std::vector<std::pair<uint32_t, uint32_t>> UIMenuItemNativeRows(UIMenuValueKind kind) {
    using namespace menu_items;
    // Kinds without a table here, the item style among them, get an empty list.
    Rows rows = kind == K::Item ? ItemRows() : kind == K::BoolItem ? BoolRows() : kind == K::EnumItem ? EnumRows() : Rows{};
    // Pairs compare by their first member, so this orders by row and moves the shared natives,
    // appended last, into their places.
    std::sort(rows.begin(), rows.end());
    return rows;
}

// Writes only the handle's widget, and nothing at all when the record does not fit. The caller
// therefore has to pass a handle that is already cleared, with external 0, for the new widget to
// count as owned.
void UIMenuItem_Construct(UIMenuValueKind kind, void* handle, const void* record) {
    using namespace menu_items;
    auto* h = static_cast<Handle*>(handle);
    const auto* b = static_cast<const uint8_t*>(record);
    switch (kind) {
        case K::Item:
            if (!UIRecordFits(record, kPlainRecordBytes, "menu item")) return;
            h->widget = Ref32<UIWidgetBase>(new UIMenuEntry());
            // Only the record is noted at this point. The member paths in it are resolved against
            // the owner, which StartPlainItem receives.
            h->widget->styleRecord = record;
            return;
        case K::BoolItem:
            if (UIRecordFits(record, kItemRecordBytes, "on/off item")) h->widget = Ref32<UIWidgetBase>(BuildBoolItem(b));
            return;
        case K::EnumItem:
            if (UIRecordFits(record, kItemRecordBytes, "choice item")) h->widget = Ref32<UIWidgetBase>(BuildEnumItem(b));
            return;
        case K::SpecialItemStyle:
            if (UIRecordFits(record, kStyleRecordBytes, "item style")) h->widget = Ref32<UIWidgetBase>(BuildStyleItem(b));
            return;
        default: return;
    }
}

void UIMenuItem_Start(UIMenuValueKind kind, void* handle, ScriptObject* owner) {
    using namespace menu_items;
    UIWidgetBase* w = static_cast<Handle*>(handle)->widget.Get();
    if (w == nullptr) return;
    if (kind == K::Item) {
        if (auto* entry = dynamic_cast<UIMenuEntry*>(w)) StartPlainItem(entry, owner);
        return;
    }
    auto* screen = dynamic_cast<NsUIScreen*>(owner);
    // An item that already has a parent is left alone entirely, so it takes no style here either.
    // The same goes for an owner that is no screen or has no root.
    if (w->Parent() != nullptr || screen == nullptr || screen->Root() == nullptr) return;
    screen->Root()->AddChild(w);
    auto* item = dynamic_cast<UIMenuBoolItem*>(w);
    // Other items are done once they hang under the root; only on/off items take over a style.
    if (item == nullptr) return;
    auto* source = dynamic_cast<UIMenuBoolItem*>(UIWidget_ResolveStyle(item, owner));
    // A style that resolves to the item itself has nothing to give.
    if (source == nullptr || source == item) return;
    UIText_CopyLook(source->Label(), item->Label());
    UIText_CopyLook(source->OnText(), item->OnText());
    UIText_CopyLook(source->OffText(), item->OffText());
    // The texts keep their own ids, but the value does not stay: the source's state replaces the
    // one read from the item's record.
    item->SetValue(source->Value().Value());
}

}  // namespace qel
