/*
 * Gives scripts their menu, menu-item, widget-reference and style values by binding numbered
 * native functions to UI widgets. ConstructValue turns a record from the script image into a
 * widget held by a small handle, StartMember later attaches a menu to its screen and adds the
 * entries the record names, and DestructValue deletes the widget if the handle owns it. A script
 * call reaches a menu native, which finds the widget through the handle and makes one if there is
 * none. The record has to stay in place between construction and start, because the menu keeps
 * pointers into it.
 */
#include "ui/screens/ui_menu_natives.h"

#include <algorithm>
#include <cstring>

#include "core/debug/debug_channels.h"
#include "core/memory/arena.h"
#include "core/util/routines.h"
#include "script/native_args.h"
#include "script/native_classes.h"
#include "script/script_type.h"
#include "script/script_values.h"
#include "ui/screens/script_screen.h"
#include "ui/screens/ui_property_natives.h"
#include "ui/text/menu_items.h"
#include "ui/widgets/ui_menu.h"
#include "ui/widgets/ui_menu_entry.h"
#include "ui/widgets/widget_base.h"

namespace qel {
namespace menu_family {
namespace {

using K = UIMenuValueKind;
using Rows = std::vector<std::pair<uint32_t, uint32_t>>;

// {widget, external}: the menu family's values (the reference is its first
// word alone).
struct Handle {
    // The widget word comes first so that code which reads just the first word of an argument, as
    // ArgWidget and RefEquals do, accepts a handle and a bare reference alike.
    Ref32<UIWidgetBase> widget;
    // Zero means this value owns the widget and DestructValue deletes it; one means the widget
    // belongs to something else and is left alone.
    uint8_t external = 0;
    uint8_t pad[3] = {0, 0, 0};
};
// The type's constructor declares eight bytes for these values and ResultHandle copies sizeof h
// into a result, so a change of size here would disagree with both.
static_assert(sizeof(Handle) == 8);

// The script object pointer of a native call is the address of the value itself, so the cast needs
// no lookup; a null object stays null.
Handle* Self(ScriptObject* self) { return reinterpret_cast<Handle*>(self); }

// Finds the menu behind a value and makes an empty one on first use, so a value constructed
// without a record still works. Null comes back for a null object or when the handle refers to a
// widget of another class, and the natives then return without writing a result.
UIMenuWdgt* Menu(ScriptObject* self) {
    Handle* h = Self(self);
    if (h == nullptr) return nullptr;
    if (h->widget.IsNull()) {
        // The new widget is owned whatever the flag said before: a copy of an empty handle carries
        // external 1, and leaving it so would keep DestructValue from deleting the widget made
        // here.
        h->widget = Ref32<UIWidgetBase>(new UIMenuWdgt());
        h->external = 0;
    }
    return dynamic_cast<UIMenuWdgt*>(h->widget.Get());
}

// The widget the first word of a widget argument names; false for a
// missing argument.
bool ArgWidget(int32_t argc, const uint32_t* args, int32_t i, UIWidgetBase** widget) {
    // A true result says no more than that the argument was there. The pointer stored in *widget
    // can still be null, so callers that must have a widget test both.
    const auto* value = ArgRef<const uint32_t>(argc, args, i);
    if (value == nullptr) return false;
    uint32_t word = 0;
    // The argument starts with a widget's 32-bit arena reference, which ArenaPointer turns into a
    // pointer.
    std::memcpy(&word, value, 4);
    *widget = static_cast<UIWidgetBase*>(ArenaPointer(word));
    return true;
}
// *present keeps apart two cases that both return null: no argument at all, and an argument that
// is null or names a widget that is not an entry. IndexOfEntry and GetEntryRow answer in the
// second case and stay silent in the first.
UIMenuEntry* ArgEntry(int32_t argc, const uint32_t* args, int32_t i, bool* present) {
    UIWidgetBase* w = nullptr;
    *present = ArgWidget(argc, args, i, &w);
    return dynamic_cast<UIMenuEntry*>(w);
}

// External 1 makes the script's value a mere reference, so its destruction leaves the menu's
// widget in place. A null widget, such as a failed lookup, still writes a result: an empty handle.
void ResultHandle(Ref32<void> result, UIWidgetBase* widget) {
    Handle h;
    h.widget = Ref32<UIWidgetBase>(widget);
    h.external = 1;
    ResultWords(result, &h, sizeof h);
}
// Hands out a reference to one of the menu's property objects, not its value. The kind goes in the
// first padding byte because the bare pointer does not say which type of property it names, so the
// kind given at a call has to match the property.
void ResultProperty(Ref32<void> result, void* property, UIPropertyValueKind kind) {
    NtUIHandle h;
    h.object = Ref32<void>(property);
    h.external = 1;
    h.pad[0] = static_cast<uint8_t>(kind);
    ResultWords(result, &h, sizeof h);
}


// ---- Menu natives ----

#define VEMRA_MENU_NATIVE(Name, ...)                                                       \
    void Name(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void> result) { \
        (void)argc;                                                                         \
        (void)args;                                                                         \
        (void)result;                                                                       \
        UIMenuWdgt* m = Menu(self);                                                         \
        if (m == nullptr) return;                                                           \
        __VA_ARGS__;                                                                        \
    }

// The macro fetches the menu before the body runs, so even a native that finds its arguments
// missing has made the widget, and EnsureWidget needs no work beyond its answer. Natives that add,
// insert, select or remove skip a null widget or entry. IndexOfEntry, GetEntryRow and GetWidgetKey
// instead pass a null on and return the menu's answer, as long as the argument was given.
// ReplaceEntry needs both entries. SelectEntry passes false where SelectEntryForced passes the
// script's second argument.
VEMRA_MENU_NATIVE(SetParent, {
    UIWidgetBase* parent = nullptr;
    if (ArgWidget(argc, args, 0, &parent) && parent != nullptr) m->SetParent(parent);
})
VEMRA_MENU_NATIVE(Show, m->Show())
VEMRA_MENU_NATIVE(Hide, m->Hide())
VEMRA_MENU_NATIVE(Enable, m->Enable())
VEMRA_MENU_NATIVE(Disable, m->Disable())
VEMRA_MENU_NATIVE(SetSelectable, m->SetSelectable(ArgB(argc, args, 0)))
VEMRA_MENU_NATIVE(IsInLayer1, ResultB(result, m->IsInLayer1()))
VEMRA_MENU_NATIVE(IsInLayer0, ResultB(result, m->IsInLayer0()))
VEMRA_MENU_NATIVE(IsSelected, ResultB(result, m->IsSelected()))
VEMRA_MENU_NATIVE(SetWrapAround, m->SetWrapAround(ArgB(argc, args, 0)))
VEMRA_MENU_NATIVE(GetWrapAround, ResultB(result, m->WrapAround()))
VEMRA_MENU_NATIVE(DestroyKeyedWidgets, m->DestroyKeyedWidgets())
VEMRA_MENU_NATIVE(AddClonedWidget, {
    UIWidgetBase* w = nullptr;
    if (!ArgWidget(argc, args, 0, &w) || w == nullptr) return;
    ResultHandle(result, m->AddClonedWidget(w, ArgI(argc, args, 1)));
})
VEMRA_MENU_NATIVE(AddClonedWidgetNoResult, {
    UIWidgetBase* w = nullptr;
    if (ArgWidget(argc, args, 0, &w) && w != nullptr) m->AddClonedWidget(w, ArgI(argc, args, 1));
})
VEMRA_MENU_NATIVE(GetKeyedWidgetCount, ResultI(result, m->GetKeyedWidgetCount()))
VEMRA_MENU_NATIVE(FindWidgetByKey, ResultHandle(result, m->FindWidgetByKey(ArgI(argc, args, 0))))
VEMRA_MENU_NATIVE(GetEntry, ResultHandle(result, m->GetEntry(ArgI(argc, args, 0))))
VEMRA_MENU_NATIVE(HasWidgetForKey, ResultB(result, m->HasWidgetForKey(ArgI(argc, args, 0))))
VEMRA_MENU_NATIVE(DestroyKeyedWidget, m->DestroyKeyedWidget(ArgI(argc, args, 0)))
VEMRA_MENU_NATIVE(InsertEntry, {
    bool present = false;
    UIMenuEntry* e = ArgEntry(argc, args, 0, &present);
    if (e != nullptr) m->InsertEntry(e, ArgI(argc, args, 1));
})
VEMRA_MENU_NATIVE(ReplaceEntry, {
    bool a = false, b = false;
    UIMenuEntry* fresh = ArgEntry(argc, args, 0, &a);
    UIMenuEntry* old = ArgEntry(argc, args, 1, &b);
    if (fresh != nullptr && old != nullptr) m->ReplaceEntry(fresh, old);
})
VEMRA_MENU_NATIVE(GetWidgetKey, {
    UIWidgetBase* w = nullptr;
    if (ArgWidget(argc, args, 0, &w)) ResultI(result, m->GetWidgetKey(w));
})
VEMRA_MENU_NATIVE(IsKeyedWidget, {
    UIWidgetBase* w = nullptr;
    if (ArgWidget(argc, args, 0, &w)) ResultB(result, w != nullptr && m->IsKeyedWidget(w));
})
VEMRA_MENU_NATIVE(AppendEntry, {
    bool present = false;
    if (UIMenuEntry* e = ArgEntry(argc, args, 0, &present)) m->AddEntry(e);
})
VEMRA_MENU_NATIVE(IndexOfEntry, {
    bool present = false;
    UIMenuEntry* e = ArgEntry(argc, args, 0, &present);
    if (present) ResultI(result, m->IndexOfEntry(e));
})
VEMRA_MENU_NATIVE(GetEntryRow, {
    bool present = false;
    UIMenuEntry* e = ArgEntry(argc, args, 0, &present);
    if (present) ResultI(result, static_cast<int32_t>(UIMenuWdgt::Truncate(m->GetEntryRow(e))));
})
VEMRA_MENU_NATIVE(GetSelectedEntryOffset,
                  ResultI(result, static_cast<int32_t>(UIMenuWdgt::Truncate(m->GetSelectedEntryOffset()))))
VEMRA_MENU_NATIVE(GetSelectedEntry, ResultHandle(result, m->GetSelectedEntry()))
VEMRA_MENU_NATIVE(RemoveEntry, {
    bool present = false;
    if (UIMenuEntry* e = ArgEntry(argc, args, 0, &present)) m->RemoveEntry(e);
})
VEMRA_MENU_NATIVE(GetEntryCount, ResultI(result, m->EntryCount()))
VEMRA_MENU_NATIVE(Clear, m->Clear())
VEMRA_MENU_NATIVE(Reset, m->Reset())
VEMRA_MENU_NATIVE(DeselectEntryWidgets, m->DeselectEntryWidgets())
VEMRA_MENU_NATIVE(ClearEntries, m->ClearEntries())
VEMRA_MENU_NATIVE(SelectNext, m->SelectNext())
VEMRA_MENU_NATIVE(SelectPrevious, m->SelectPrevious())
VEMRA_MENU_NATIVE(SelectEntry, {
    bool present = false;
    if (UIMenuEntry* e = ArgEntry(argc, args, 0, &present)) m->SelectEntry(e, false);
})
VEMRA_MENU_NATIVE(SelectEntryForced, {
    bool present = false;
    if (UIMenuEntry* e = ArgEntry(argc, args, 0, &present)) m->SelectEntry(e, ArgB(argc, args, 1));
})
VEMRA_MENU_NATIVE(SelectIndex, m->SelectIndex(ArgI(argc, args, 0)))
VEMRA_MENU_NATIVE(GetScrollOffset, ResultI(result, m->GetScrollOffset()))
VEMRA_MENU_NATIVE(SetFirstVisibleRow, m->SetFirstVisibleRow(ArgI(argc, args, 0)))
VEMRA_MENU_NATIVE(SetSize, m->SetSize(ArgF(argc, args, 0), ArgF(argc, args, 1), ArgF(argc, args, 2)))
VEMRA_MENU_NATIVE(SetPosition, m->SetPosition(ArgF(argc, args, 0), ArgF(argc, args, 1), ArgF(argc, args, 2)))
VEMRA_MENU_NATIVE(SetPivot, m->SetPivot(ArgF(argc, args, 0), ArgF(argc, args, 1), ArgF(argc, args, 2)))
VEMRA_MENU_NATIVE(SetRotation, m->SetRotation(ArgF(argc, args, 0), ArgF(argc, args, 1), ArgF(argc, args, 2)))
VEMRA_MENU_NATIVE(SetColor,
                  m->SetColor(ArgF(argc, args, 0), ArgF(argc, args, 1), ArgF(argc, args, 2), ArgF(argc, args, 3)))
VEMRA_MENU_NATIVE(SetSelectedColor, m->SetSelectedColor(ArgF(argc, args, 0), ArgF(argc, args, 1),
                                                        ArgF(argc, args, 2), ArgF(argc, args, 3)))
VEMRA_MENU_NATIVE(SetDisabledColor, m->SetDisabledColor(ArgF(argc, args, 0), ArgF(argc, args, 1),
                                                        ArgF(argc, args, 2), ArgF(argc, args, 3)))
VEMRA_MENU_NATIVE(EnsureWidget, ResultB(result, true))
VEMRA_MENU_NATIVE(GetSelectionTextureProperty,
                  ResultProperty(result, &m->SelectionBarTexture(), UIPropertyValueKind::Int))
VEMRA_MENU_NATIVE(GetSelectionTexture, ResultI(result, m->SelectionBarTexture().Value()))
VEMRA_MENU_NATIVE(SetSelectionTexture, m->SelectionBarTexture().Set(ArgI(argc, args, 0)))
VEMRA_MENU_NATIVE(GetVisibleRowCount, ResultI(result, m->VisibleRowCount()))
VEMRA_MENU_NATIVE(SetVisibleRowCount, m->VisibleRows().Set(ArgI(argc, args, 0)))
VEMRA_MENU_NATIVE(GetMultiRow, ResultB(result, m->Vertical().Value()))
VEMRA_MENU_NATIVE(SetMultiRow, m->SetVertical(ArgB(argc, args, 0)))
VEMRA_MENU_NATIVE(GetHiddenProperty, ResultProperty(result, &m->Hidden(), UIPropertyValueKind::Bool))
VEMRA_MENU_NATIVE(GetDisabledProperty, ResultProperty(result, &m->Disabled(), UIPropertyValueKind::Bool))
VEMRA_MENU_NATIVE(GetFlagsProperty, ResultProperty(result, &m->Flags(), UIPropertyValueKind::Int))
VEMRA_MENU_NATIVE(GetPivotProperty, ResultProperty(result, &m->Pivot(), UIPropertyValueKind::Vec3))
VEMRA_MENU_NATIVE(GetSizeProperty, ResultProperty(result, &m->Size(), UIPropertyValueKind::Vec3))
VEMRA_MENU_NATIVE(GetPositionProperty, ResultProperty(result, &m->Position(), UIPropertyValueKind::Vec3))
VEMRA_MENU_NATIVE(GetRotationProperty, ResultProperty(result, &m->Rotation(), UIPropertyValueKind::Vec3))
VEMRA_MENU_NATIVE(GetColorProperty, ResultProperty(result, &m->Colour(), UIPropertyValueKind::Colour))
VEMRA_MENU_NATIVE(GetSelectedColorProperty,
                  ResultProperty(result, &m->SelectedColour(), UIPropertyValueKind::Colour))
VEMRA_MENU_NATIVE(GetDisabledColorProperty,
                  ResultProperty(result, &m->DisabledColour(), UIPropertyValueKind::Colour))
VEMRA_MENU_NATIVE(GetVisibleRowCountProperty, ResultProperty(result, &m->VisibleRows(), UIPropertyValueKind::Int))
VEMRA_MENU_NATIVE(GetMultiRowProperty, ResultProperty(result, &m->Vertical(), UIPropertyValueKind::Bool))
VEMRA_MENU_NATIVE(HitTest, ResultB(result, m->HitTest(ArgF(argc, args, 0), ArgF(argc, args, 1))))

#undef VEMRA_MENU_NATIVE

Rows MenuRows() {
    // The number is the row a native is bound to, so moving a function to another number changes
    // what that row runs. Rows 1, 2 and 51 are absent from this list; the natives shared with
    // other handle widgets are appended below.
    Rows rows = MakeNativeRows({
        {0, SetParent},
        {3, Show},
        {4, Hide},
        {5, Enable},
        {6, Disable},
        {7, SetSelectable},
        {8, IsInLayer1},
        {9, IsInLayer0},
        {10, IsSelected},
        {11, SetWrapAround},
        {12, GetWrapAround},
        {13, DestroyKeyedWidgets},
        {14, AddClonedWidget},
        {15, AddClonedWidgetNoResult},
        {16, GetKeyedWidgetCount},
        {17, FindWidgetByKey},
        {18, GetEntry},
        {19, HasWidgetForKey},
        {20, DestroyKeyedWidget},
        {21, InsertEntry},
        {22, ReplaceEntry},
        {23, GetWidgetKey},
        {24, IsKeyedWidget},
        {25, AppendEntry},
        {26, IndexOfEntry},
        {27, GetEntryRow},
        {28, GetSelectedEntryOffset},
        {29, GetSelectedEntry},
        {30, RemoveEntry},
        {31, GetEntryCount},
        {32, Clear},
        {33, Reset},
        {34, DeselectEntryWidgets},
        {35, ClearEntries},
        {36, SelectNext},
        {37, SelectPrevious},
        {38, SelectEntry},
        {39, SelectEntryForced},
        {40, SelectIndex},
        {41, GetScrollOffset},
        {42, SetFirstVisibleRow},
        {43, SetSize},
        {44, SetPosition},
        {45, SetPivot},
        {46, SetRotation},
        {47, SetColor},
        {48, SetSelectedColor},
        {49, SetDisabledColor},
        {50, EnsureWidget},
        {52, GetSelectionTextureProperty},
        {53, GetSelectionTexture},
        {54, SetSelectionTexture},
        {55, GetVisibleRowCount},
        {56, SetVisibleRowCount},
        {57, GetMultiRow},
        {58, SetMultiRow},
        {59, GetHiddenProperty},
        {60, GetDisabledProperty},
        {61, GetFlagsProperty},
        {62, GetPivotProperty},
        {63, GetSizeProperty},
        {64, GetPositionProperty},
        {65, GetRotationProperty},
        {66, GetColorProperty},
        {67, GetSelectedColorProperty},
        {68, GetDisabledColorProperty},
        {69, GetVisibleRowCountProperty},
        {70, GetMultiRowProperty},
        {71, HitTest},
    });
    for (const auto& shared : UIHandleWidgetNatives(51)) rows.push_back(shared);
    // Appending the shared rows can break the ascending order the table promises; pairs sort by
    // row first, so this restores it.
    std::sort(rows.begin(), rows.end());
    return rows;
}

// ---- Widget references and styles ----

void RefEquals(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void> result) {
    // Two references are equal when they hold the same arena offset, so this compares identity and
    // not the widgets' contents. Without an object or an argument the result is left unwritten.
    const auto* other = ArgRef<const uint32_t>(argc, args, 0);
    if (self == nullptr || other == nullptr) return;
    uint32_t word = 0;
    std::memcpy(&word, other, 4);
    ResultB(result, Self(self)->widget.Offset() == word);
}
// Looks at the word without making a widget, unlike the menu natives, so asking does not change
// the answer.
void RefIsNull(ScriptObject* self, int32_t, const uint32_t*, Ref32<void> result) {
    if (self != nullptr) ResultB(result, Self(self)->widget.IsNull());
}

namespace widget_style {

// The style's look onto any widget: the widget-base properties and the two
// byte settings.
void ApplyTo(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void>) {
    UIWidgetBase* target = nullptr;
    // A style with no widget is not given one here: it would hold just default settings, and
    // copying those would overwrite the target's look.
    if (self == nullptr || Self(self)->widget.IsNull() || !ArgWidget(argc, args, 0, &target) || target == nullptr)
        return;
    UIWidgetBase* style = Self(self)->widget.Get();
    UIWidget_CopyStyle(style, target);
    target->SetPixelPosition(style->IsPixelPosition());
    target->SetPixelSize(style->IsPixelSize());
}

}  // namespace widget_style

// The widget a handle argument holds, as an item of class T.
template <class T>
T* ArgItem(int32_t argc, const uint32_t* args) {
    // A missing argument, a null widget and a widget of another class all come back as null, so
    // the callers need one test.
    UIWidgetBase* w = nullptr;
    return ArgWidget(argc, args, 0, &w) ? dynamic_cast<T*>(w) : nullptr;
}

namespace special_item_style {

// The style value holds an on/off item whose three texts serve as patterns. Both casts have to
// succeed before anything is copied, so a mismatched pair leaves the item untouched.
void ApplyToBoolItem(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void>) {
    if (self == nullptr) return;
    auto* style = dynamic_cast<UIMenuBoolItem*>(Self(self)->widget.Get());
    auto* item = ArgItem<UIMenuBoolItem>(argc, args);
    if (style == nullptr || item == nullptr) return;
    UIText_CopyLook(style->Label(), item->Label());
    UIText_CopyLook(style->OnText(), item->OnText());
    UIText_CopyLook(style->OffText(), item->OffText());
    // The item also takes over the style's on/off state, not just its look, so a value set on the
    // item before this call is replaced.
    item->SetValue(style->Value().Value());
}

// The pattern is still an on/off item even though the target is a multiple-choice one: its label
// styles the label and its on text styles the options. The off text and the value play no part.
void ApplyToEnumItem(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void>) {
    if (self == nullptr) return;
    auto* style = dynamic_cast<UIMenuBoolItem*>(Self(self)->widget.Get());
    auto* item = ArgItem<UIMenuEnumItem>(argc, args);
    if (style == nullptr || item == nullptr) return;
    UIText_CopyLook(style->Label(), item->Label());
    // The loop covers the options present now; with three options the look goes to texts 0, 1 and
    // 2, and with none just the label changes.
    for (int32_t i = 0; i < item->OptionCount(); ++i) UIText_CopyLook(style->OnText(), item->GetOptionText(i));
}

}  // namespace special_item_style

// ---- Records ----

uint32_t Word(const uint8_t* b, uint32_t at) {
    // Reads four bytes at a byte offset from the start of a record, with memcpy because a byte
    // pointer promises no alignment. It has no bounds check, so the caller must know the record is
    // long enough; ConstructValue tests that with UIRecordFits.
    uint32_t w = 0;
    std::memcpy(&w, b + at, 4);
    return w;
}
float Real(const uint8_t* b, uint32_t at) {
    float f = 0.0f;
    std::memcpy(&f, b + at, 4);
    return f;
}
// Takes 12 bytes, which is why the vectors at 0x18 and 0x24 of a record follow each other
// directly. The fourth component is not in the record and is set to zero.
Vector3 Vec(const uint8_t* b, uint32_t at) { return Vector3(Real(b, at), Real(b, at + 4), Real(b, at + 8), 0.0f); }
// A colour is one packed 32-bit word in the record, so neighbouring colours lie 4 bytes apart and
// not 16.
Vector4 Argb(const uint8_t* b, uint32_t at) {
    Vector4 c;
    ColorFromARGB(c, Word(b, at));
    return c;
}

// This is 124 bytes: the furthest field BuildMenu uses starts at 0x74 and the record ends 8 bytes
// after that. A field added behind it needs a larger number here, or UIRecordFits would accept a
// record too short to hold it.
constexpr uint32_t kMenuRecordBytes = 0x7c;
// The widget-base part of a menu record, ordered as the menu family orders it.
void ApplyMenuBase(UIWidgetBase* w, const uint8_t* b) {
    // The record spreads the flags over five words that are combined with OR: words of 1, 0, 4, 0
    // and 0 give 5.
    w->Flags().Set(static_cast<int32_t>(Word(b, 0) | Word(b, 4) | Word(b, 8) | Word(b, 12) | Word(b, 16)));
    w->SetPixelPosition(b[0x14] != 0);
    w->Position().Set(Vec(b, 0x18));
    w->Pivot().Set(Vec(b, 0x24));
    w->SetPixelSize(b[0x30] != 0);
    w->Size().Set(Vec(b, 0x34));
    w->Rotation().Set(Vec(b, 0x40));
    w->Colour().Set(Argb(b, 0x4c));
    w->SelectedColour().Set(Argb(b, 0x50));
    w->DisabledColour().Set(Argb(b, 0x54));
    w->Selectable().Set(b[0x58] != 0);
    // Neither state is taken from the record, so a menu begins visible and enabled.
    w->Hidden().Set(false);
    w->Disabled().Set(false);
}

// The widget-base part of the text family (+0x00 to +0x5b) for a style
// widget: the third-bool byte is not used.
constexpr uint32_t kWidgetStyleBytes = 0x5c;
// Close to the menu's layout but not equal to it: the pixel-position byte is at 0x15 rather than
// 0x14, selectable is at 0x50 rather than 0x58, and the selected and disabled colours are at 0x54
// and 0x58 rather than 0x50 and 0x54. Merging this with ApplyMenuBase would read those fields from
// the wrong places.
void ApplyWidgetStyle(UIWidgetBase* w, const uint8_t* b) {
    w->Flags().Set(static_cast<int32_t>(Word(b, 0) | Word(b, 4) | Word(b, 8) | Word(b, 12) | Word(b, 16)));
    w->SetPixelPosition(b[0x15] != 0);
    w->SetPixelSize(b[0x30] != 0);
    w->Position().Set(Vec(b, 0x18));
    w->Pivot().Set(Vec(b, 0x24));
    w->Size().Set(Vec(b, 0x34));
    w->Rotation().Set(Vec(b, 0x40));
    w->Selectable().Set(b[0x50] != 0);
    w->Hidden().Set(false);
    w->Disabled().Set(false);
    w->Colour().Set(Argb(b, 0x4c));
    w->SelectedColour().Set(Argb(b, 0x54));
    // The last word read ends at 0x58 + 4 = 0x5c, exactly the size ConstructValue asks for.
    w->DisabledColour().Set(Argb(b, 0x58));
}

// The menu keeps its record: its start step reads the initial entries.
UIMenuWdgt* BuildMenu(const uint8_t* b) {
    // The caller takes ownership of the new menu, and has to have tested the record's size before
    // the call.
    auto* m = new UIMenuWdgt();
    ApplyMenuBase(m, b);
    m->VisibleRows().Set(static_cast<int32_t>(Word(b, 0x5c)));
    m->SetVertical(b[0x60] != 0);
    m->SelectionBarTexture().Set(static_cast<int32_t>(Word(b, 0x64)));
    m->styleFlag = b[0x70];
    // This and styleRecord are pointers into the record, not copies. StartMenu follows styleRecord
    // after construction, so the record must stay loaded until then.
    m->styleEntry = b + 0x74;
    m->styleRecord = b;
    m->SetWrapAround(b[0x61] != 0);
    return m;
}

// The flag belongs to the caller, which so decides what counts as the same message.
// UIReadMemberPaths uses one flag for both of its failures and logs whichever comes first.
void ReportOnce(bool* reported, const char* message) {
    if (*reported) return;
    *reported = true;
    QEL_DPRINTF(g_dcUILog, "%s", message);
}

// Two separate steps: attach the menu to the owner's screen, then add the entries its record
// lists. A menu that already has a parent, or whose owner is not a screen, skips the first step
// and still gets its entries.
void StartMenu(Handle* h, ScriptObject* owner) {
    // The cast also gives null for an empty handle, so a menu value constructed without a record
    // stays without a widget until a native asks for one.
    auto* m = dynamic_cast<UIMenuWdgt*>(h->widget.Get());
    if (m == nullptr) return;
    auto* screen = dynamic_cast<NsUIScreen*>(owner);
    if (m->Parent() == nullptr && screen != nullptr && screen->Root() != nullptr) {
        screen->Root()->AddChild(m);
        screen->Root()->SetFocusedChild(m);
        // This copy belongs to the attaching step, so a menu that already had a parent does not
        // receive the resolved style here.
        UIWidget_CopyStyle(UIWidget_ResolveStyle(m, owner), m);
    }
    const auto* b = static_cast<const uint8_t*>(m->styleRecord);
    if (b == nullptr) return;
    // The entry list is a count at 0x68 and the arena reference of the first path at 0x6c; a count
    // of zero leaves that reference unread.
    const uint32_t count = Word(b, 0x68);
    if (count == 0) return;
    std::vector<UIMemberPath> paths;
    // Header 8 is the form without a key. The read is all or nothing, so one bad path leaves the
    // menu with none of its initial entries.
    if (!UIReadMemberPaths(b, static_cast<const uint8_t*>(ArenaPointer(Word(b, 0x6c))), count, 8, &paths)) return;
    for (const UIMemberPath& path : paths) {
        // The path is resolved from the owner. One that leads to nothing, or to a widget that is
        // not an entry, is skipped without a message here, so the menu can end up with fewer
        // entries than the record's count; the rest are added in the record's order.
        auto* entry = dynamic_cast<UIMenuEntry*>(
            UIWidgetNatives_ResolvePath(owner, static_cast<uint32_t>(path.symbols.size()), path.symbols.data()));
        if (entry != nullptr) m->AddEntry(entry);
    }
}

}  // namespace
}  // namespace menu_family

// Collects the paths in a local list and hands them over at the end, so a failure midway leaves
// *out empty rather than half filled.
bool UIReadMemberPaths(const void* record, const uint8_t* first, uint32_t count, uint32_t header,
                       std::vector<UIMemberPath>* out) {
    static bool s_reported = false;
    out->clear();
    // Zero paths is a success, even with a null first pointer.
    if (count == 0) return true;
    // The answer decides about the range tests below. For a record that is not in a loaded script
    // image, the walk goes by the counts, with the two fixed limits still in force.
    const bool checked = ScriptType::LiveImageHolds(record, 1);
    // A count no image could hold is corrupt, checked or not.
    constexpr uint32_t kMostPaths = 0x10000;
    // The largest count accepted is 65536. A null first pointer fails here because the count is
    // known to be above zero.
    if (first == nullptr || count > kMostPaths) {
        menu_family::ReportOnce(&s_reported, "A widget record's member paths leave its script image: none resolve\n");
        return false;
    }
    std::vector<UIMemberPath> paths;
    const uint8_t* at = first;
    for (uint32_t i = 0; i < count; ++i) {
        // The header has to be inside the image before the symbol count in it is read.
        if (checked && !ScriptType::LiveImageHolds(at, header)) break;
        // The symbol count is the second word from the header's end: at offset 0 for header 8, and
        // at offset 4, behind the key, for header 12.
        const uint32_t symbols = menu_family::Word(at, header - 8);
        // Limiting the count to 65535 keeps 2 * symbols at 131070 or less, so the size sums stay
        // small. The symbols then get a range test of their own, since the header's test did not
        // cover them.
        if (symbols > 0xFFFF || (checked && !ScriptType::LiveImageHolds(at + header, 2 * symbols))) break;
        UIMemberPath path;
        if (header >= 12) path.key = static_cast<int32_t>(menu_family::Word(at, 0));
        path.symbols.resize(symbols);
        // An empty vector's data may be null, which memcpy must not be given even for zero bytes.
        if (symbols != 0) std::memcpy(path.symbols.data(), at + header, 2 * symbols);
        paths.push_back(std::move(path));
        // Steps over header and symbols and rounds up to a multiple of 4. With header 8 and three
        // symbols, 6 + 8 + 3 = 17 becomes 16; with two symbols, 15 becomes 12.
        at += (2 * symbols + header + 3) & ~3u;
    }
    // The loop breaks out on a bad path, so a short list is the sign of failure; the paths read
    // before it are dropped.
    if (paths.size() != count) {
        menu_family::ReportOnce(&s_reported, "A widget record's member paths leave its script image: none resolve\n");
        return false;
    }
    *out = std::move(paths);
    return true;
}

// A bare reference is one 4-byte word; the other kinds are an 8-byte Handle. ConstructValue,
// DestructValue and CopyValue make the same distinction and have to agree with it.
NtUIMenuFamilyScriptType::NtUIMenuFamilyScriptType(const NativeTypeRow& row, UIMenuValueKind kind)
    : UIHandleWidgetScriptType(row.package, row.name, kind == UIMenuValueKind::WidgetRef ? 4u : 8u, 4,
                               row.startFlag != 0),
      m_kind(kind) {}

const std::vector<std::pair<uint32_t, uint32_t>>& UIMenuFamilyNatives(UIMenuValueKind kind) {
    using namespace menu_family;
    // All the tables are built on the first call, whatever kind is asked for, and live until the
    // program ends, so the returned reference stays valid.
    static const Rows kMenu = MenuRows();
    static const Rows kItem = UIMenuItemNativeRows(K::Item);
    static const Rows kBool = UIMenuItemNativeRows(K::BoolItem);
    static const Rows kEnum = UIMenuItemNativeRows(K::EnumItem);
    static const Rows kRef = MakeNativeRows({{0, RefEquals}, {1, RefIsNull}});
    static const Rows kStyle = MakeNativeRows({{0, widget_style::ApplyTo}});
    static const Rows kSpecial =
        MakeNativeRows({{0, special_item_style::ApplyToBoolItem}, {1, special_item_style::ApplyToEnumItem}});
    switch (kind) {
        case K::Menu: return kMenu;
        case K::Item: return kItem;
        case K::BoolItem: return kBool;
        case K::EnumItem: return kEnum;
        case K::WidgetRef: return kRef;
        case K::WidgetStyle: return kStyle;
        case K::SpecialItemStyle: return kSpecial;
    }
    // Reached just by a number outside the enumeration, as the switch covers all seven kinds.
    return kRef;
}

bool NtUIMenuFamilyScriptType::Bind(ScriptType* type) {
    // Names NativeScriptType directly and so passes over any Bind of the class in between; the
    // rows for this kind then come from one table.
    NativeScriptType::Bind(type);
    BindNativeRows(this, UIMenuFamilyNatives(m_kind));
    return true;
}

// Treats the address as raw memory and overwrites what is there without releasing it, so a live
// value has to go through DestructValue first.
void NtUIMenuFamilyScriptType::ConstructValue(void* address, const void* source) {
    using namespace menu_family;
    if (m_kind == K::WidgetRef) {
        std::memset(address, 0, 4);
        return;
    }
    auto* h = static_cast<Handle*>(address);
    *h = Handle{};
    // The handle is already empty and owning at this point, so this return and the ones after a
    // failed size test leave a value that the natives and DestructValue can work with.
    if (source == nullptr) return;
    const auto* b = static_cast<const uint8_t*>(source);
    switch (m_kind) {
        case K::Menu: {
            if (!UIRecordFits(source, kMenuRecordBytes, "menu")) return;
            h->widget = Ref32<UIWidgetBase>(BuildMenu(b));
            return;
        }
        case K::WidgetStyle: {
            if (!UIRecordFits(source, kWidgetStyleBytes, "widget style")) return;
            auto* w = new UIWidgetBase();
            ApplyWidgetStyle(w, b);
            h->widget = Ref32<UIWidgetBase>(w);
            return;
        }
        // The three item kinds and the special item style are built by the item side; WidgetRef
        // has already returned above.
        default: UIMenuItem_Construct(m_kind, h, source); return;
    }
}

void NtUIMenuFamilyScriptType::DestructValue(void* address) {
    using namespace menu_family;
    if (m_kind == K::WidgetRef) {
        // A bare reference has no ownership flag, so it is cleared and nothing is deleted.
        std::memset(address, 0, 4);
        return;
    }
    auto* h = static_cast<Handle*>(address);
    if (h->external == 0 && !h->widget.IsNull()) {
        UIWidgetBase* w = h->widget.Get();
        // Unlinking comes before the delete, so the parent is not left with a child that no longer
        // exists.
        if (w->Parent() != nullptr) w->SetParent(nullptr);
        delete w;
    }
    // Clearing the word makes a second call do nothing, and leaves the destination empty for
    // CopyValue to fill.
    h->widget = nullptr;
}

void NtUIMenuFamilyScriptType::CopyValue(void* destination, const void* source) {
    using namespace menu_family;
    // Copying a value onto itself has to stop here, before the flag below is set to 1, or an owned
    // widget would lose its owner.
    if (source == nullptr || destination == source) return;
    if (m_kind == K::WidgetRef) {
        std::memcpy(destination, source, 4);
        return;
    }
    auto* to = static_cast<Handle*>(destination);
    const auto* from = static_cast<const Handle*>(source);
    // A widget the destination owned would be lost otherwise.
    if (to->widget.Offset() != from->widget.Offset()) DestructValue(destination);
    to->widget = from->widget;
    // The copy refers even where the source owns, so two values do not delete one widget. The
    // owner has to outlive its copies.
    to->external = 1;
}

void NtUIMenuFamilyScriptType::StartMember(void* address, ScriptObject* owner, ScriptFunctionEntry*) {
    using namespace menu_family;
    switch (m_kind) {
        case K::Menu: StartMenu(static_cast<Handle*>(address), owner); return;
        case K::Item:
        case K::BoolItem:
        case K::EnumItem: UIMenuItem_Start(m_kind, address, owner); return;
        // References and the two style kinds have nothing to start.
        default: return;
    }
}

}  // namespace qel

namespace {

// Turns a type's constructor into a plain function whose address the class registry can hold; the
// caller receives a new object.
template <class T>
qel::NativeScriptType* MakeMenuType(const qel::NativeTypeRow& row) {
    return new T(row);
}

}  // namespace

// The types behind these names differ just in their kind argument, which selects the value size,
// the native table and the way a record is read.
void UI_RegisterMenuClasses() {
    using namespace qel;
    RegisterNativeClassFactory("NtUIMenu", &MakeMenuType<NtUIMenu_ScriptType>);
    RegisterNativeClassFactory("NtUIMenuItem", &MakeMenuType<NtUIMenuItem_ScriptType>);
    RegisterNativeClassFactory("NtUIMenuBoolItem", &MakeMenuType<NtUIMenuBoolItem_ScriptType>);
    RegisterNativeClassFactory("NtUIMenuEnumItem", &MakeMenuType<NtUIMenuEnumItem_ScriptType>);
    RegisterNativeClassFactory("NtUIWidgetRef", &MakeMenuType<NtUIWidgetRef_ScriptType>);
    RegisterNativeClassFactory("NtUIWidgetStyle", &MakeMenuType<NtUIWidgetStyle_ScriptType>);
    RegisterNativeClassFactory("NtUISpecialItemStyle", &MakeMenuType<NtUISpecialItemStyle_ScriptType>);
}
