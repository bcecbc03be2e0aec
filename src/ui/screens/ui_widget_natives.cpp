/*
 * Gives scripts native values that hold UI widgets, and supplies the functions scripts call on
 * them. A wrapper value carries a class word, a widget reference and an external flag; its natives
 * mostly go through UIWrapper_Acquire, which makes the widget on first use and marks it as owned.
 * Index tables map the shared and per-class functions to row numbers, and the resulting rows are
 * built once and bound to the script type in Bind. ConstructValue fills a widget from an
 * initial-data record and keeps pointers into it, which StartMember later uses to bind animations,
 * attach the widget to the screen's root and copy a style. Style sources are found by walking
 * member paths through a resolver that can be replaced.
 */
#include "ui/screens/ui_widget_natives.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "core/debug/debug_channels.h"
#include "core/memory/allocator.h"
#include "core/memory/arena.h"
#include "core/util/routines.h"
#include "script/native_args.h"
#include "script/native_classes.h"
#include "script/script_data.h"
#include "script/script_image.h"
#include "script/script_object.h"
#include "script/script_type.h"
#include "script/script_values.h"
#include "ui/screens/script_screen.h"
#include "ui/screens/ui_picture_natives.h"
#include "ui/screens/ui_property_natives.h"
#include "ui/screens/ui_text_natives.h"
#include "ui/screens/ui_timeline_natives.h"
#include "ui/text/text_entry.h"
#include "ui/text/text_widget.h"
#include "ui/widgets/ui_animation.h"
#include "ui/widgets/ui_bitmap.h"
#include "ui/widgets/ui_button.h"
#include "ui/widgets/ui_meter.h"
#include "ui/widgets/ui_scrollbar.h"
#include "ui/widgets/ui_slider.h"
#include "ui/widgets/ui_timeline.h"
#include "ui/widgets/widget_base.h"

namespace qel {

namespace {

using W = UIWrapperKind;
using Rows = std::vector<std::pair<uint32_t, uint32_t>>;

// The member of `object`'s type (or its bases) with that symbol.
const ScriptMemberDesc* MemberBySymbol(const ScriptObject* object, uint16_t symbol) {
    // Symbol 0 names nothing, and an object without a type has no members to search.
    if (symbol == 0 || object->GetType() == nullptr) return nullptr;
    // The first match in the cursor's order wins, so a symbol met twice resolves to the one the
    // cursor reaches first.
    for (ScriptUniqueDataCursor c(object->GetType()); !c.AtEnd(); c.Next())
        if (c.Get()->type.id == symbol) return c.Get();
    return nullptr;
}

// The widget a value of that native type holds: a wrapper keeps it after
// its class word, the handle family in its first word.
UIWidgetBase* ValueWidget(NativeScriptType* native, const uint8_t* at) {
    // The size is tested before the cast because the widget word is read from behind the class
    // word; a value smaller than NtUIWrapper would be read past its end.
    if (dynamic_cast<NtUIWrapperScriptType*>(native) != nullptr && native->GetValueSize() >= sizeof(NtUIWrapper))
        return reinterpret_cast<const NtUIWrapper*>(at)->widget.Get();
    // A handle value has no class word, so its widget reference is read at offset 0. Values of
    // other native types hold no widget and give null.
    if (dynamic_cast<UIHandleWidgetScriptType*>(native) != nullptr)
        return reinterpret_cast<const Ref32<UIWidgetBase>*>(at)->Get();
    return nullptr;
}

// The native getter a symbol names in a type or its bases: a bound native
// without parameters that answers an object or a native value.
const ScriptFunctionEntry* GetterBySymbol(const ScriptType* type, uint16_t symbol) {
    // Bounds the climb through base types, so a chain of bases that loops back on itself ends
    // after 64 steps instead of hanging.
    constexpr int kDeepestBase = 64;
    for (int depth = 0; type != nullptr && depth < kDeepestBase; type = type->GetBaseType(), ++depth) {
        // An image below the minimum size cannot be trusted to contain the function table field,
        // so the search ends here and bases further up are not tried.
        if (type->GetImageSize() < kScriptImageMinSize) return nullptr;
        const ScriptTypeImage* image = type->GetImage();
        const uint32_t rows = CountedLength(image->functions);
        for (uint32_t i = 0; i < rows; ++i) {
            const ScriptFunctionEntry& entry = image->functions.Get()[i];
            const ScriptFunctionInfo* info = entry.info.Get();
            // Entries without info, with another symbol or not bound to a native are passed over,
            // and the scan goes on to later rows and then to the base type.
            if (info == nullptr || info->functionId != symbol || entry.nativeFunction == 0) continue;
            const uint32_t kind = info->returnType.kindWord & kKindMask;
            // A member path has no way to pass arguments, so a function of the right name that
            // takes parameters is not a match. Answers such as plain numbers are refused too,
            // since neither a further step nor the visitor could use them.
            if (CountedLength(info->params) == 0 && (kind == kKindObject || kind == kKindNativeValue)) return &entry;
        }
    }
    return nullptr;
}

// Scratch words in the arena for the getters' answers, two in turn (a
// getter of a value reads the one the step before wrote).
class GetterScratch {
public:
    // Size of one answer slot. VisitMemberPath refuses a getter whose native value is larger
    // before calling it, so an answer fits its slot.
    static constexpr uint32_t kBytes = 64;
    // One allocation holds both slots, 128 bytes. It comes from the arena allocator because
    // answers are passed to natives as 32-bit references, which a stack buffer could not be named
    // by.
    GetterScratch() : m_block(static_cast<uint8_t*>(GetDefaultAllocator()->Alloc(2 * kBytes, kMemTagMisc))) {}
    ~GetterScratch() {
        if (m_block != nullptr) GetDefaultAllocator()->Free(m_block);
    }
    // The destructor frees the block, so a copy would free it twice.
    GetterScratch(const GetterScratch&) = delete;
    GetterScratch& operator=(const GetterScratch&) = delete;
    uint8_t* Next() {
        if (m_block == nullptr) return nullptr;
        // The low bit of the turn counter picks the slot: calls 0, 1, 2 give offsets 0, 64, 0. The
        // previous answer therefore stays intact while the next getter reads it as its own value,
        // but the answer before that is overwritten.
        uint8_t* at = m_block + kBytes * (m_turn++ & 1);
        // Clearing the slot means a getter that writes no answer leaves zero words instead of an
        // older step's value.
        std::memset(at, 0, kBytes);
        return at;
    }

private:
    uint8_t* m_block;
    uint32_t m_turn = 0;
};

// A member path names, symbol by symbol, a data member of the current
// object or, failing that, a native getter of the current value's type or
// a base, called on it (the owner first) and whose answer becomes the
// current value. The final native value is handed to `visit` while it
// lives. A path that fails at any step names nothing.
bool VisitMemberPath(ScriptObject* owner, uint32_t count, const uint16_t* symbols, const UIMemberValueVisitor& visit) {
    // Either `object` is the current value, or `value` with `valueType` is; a step that sets one
    // clears or replaces the other. For a path of three symbols the first two may end in an object
    // or a native value, while the last must give a native value.
    ScriptObject* object = owner;
    const ScriptType* valueType = nullptr;  // the current value's, when it is no object
    uint8_t* value = nullptr;
    GetterScratch scratch;
    for (uint32_t i = 0; i < count; ++i) {
        const bool last = i + 1 == count;
        // A previous step may have reached a null object reference, which has no members and no
        // getters.
        if (object == nullptr && value == nullptr) return false;
        // Data members are looked up first, so a member hides a getter of the same symbol. When
        // the current value is a native value there are no members to search, and the step goes
        // straight to the getters.
        const ScriptMemberDesc* member =
            object != nullptr && object->GetData() != nullptr ? MemberBySymbol(object, symbols[i]) : nullptr;
        if (member != nullptr) {
            const uint32_t kind = member->type.kindWord & kKindMask;
            const ScriptType* memberType = kind == kKindNativeValue ? ScriptSpecType(member->type) : nullptr;
            NativeScriptType* native = memberType != nullptr ? memberType->GetNativeType() : nullptr;
            // The value must lie in the object's data block.
            const uint32_t bytes = native != nullptr ? std::max<uint32_t>(native->GetValueSize(), 4) : 4;
            // The check covers the whole value, with at least 4 bytes for an object reference.
            // With a data size of 0x40, a 12-byte value at offset 0x38 would end at 0x44 and the
            // path fails.
            if (uint32_t{member->offset} + bytes > object->GetType()->GetImage()->dataSize) return false;
            uint8_t* at = object->GetData() + member->offset;
            if (last) {
                if (native == nullptr) return false;
                // The `true` tells the visitor that the address is the member's own storage, so
                // what it writes there stays in the object.
                visit(native, at, true);
                return true;
            }
            if (kind == kKindObject) {
                // A null reference or an object that is not a ScriptObject leaves `object` null;
                // `value` is null here as well, because members are looked up only on objects and
                // the branches that set an object clear it, so the next step fails.
                object = dynamic_cast<ScriptObject*>(reinterpret_cast<Ref32<GCObject>*>(at)->Get());
            } else if (native != nullptr) {
                object = nullptr;
                valueType = memberType;
                value = at;
            } else {
                // Plain members such as numbers have neither members nor getters to go on with.
                return false;
            }
            continue;
        }
        const ScriptFunctionEntry* getter =
            GetterBySymbol(object != nullptr ? object->GetType() : valueType, symbols[i]);
        const NativeFunction f = getter != nullptr ? GetNativeFunction(getter->nativeFunction) : NativeFunction{};
        uint8_t* answer = scratch.Next();
        // A symbol without a registered immediate function fails the path, as does a failed
        // scratch allocation.
        if (f.immediate == nullptr || answer == nullptr) return false;
        const ScriptTypeSpec& returns = getter->info->returnType;
        const ScriptType* answerType = (returns.kindWord & kKindMask) == kKindNativeValue ? ScriptSpecType(returns) : nullptr;
        NativeScriptType* native = answerType != nullptr ? answerType->GetNativeType() : nullptr;
        // This must come before the call: the getter writes its answer straight into the 64-byte
        // slot.
        if (answerType != nullptr && (native == nullptr || native->GetValueSize() > GetterScratch::kBytes)) return false;
        // Natives of a value receive the value's address in the `self` parameter, hence the cast.
        // `value` may lie in the other scratch slot, written by the step before.
        f.immediate(object != nullptr ? object : reinterpret_cast<ScriptObject*>(value), 0, nullptr, Ref32<void>(answer));
        if (answerType == nullptr) {
            // A path has to end in a native value, so one whose last getter answers an object
            // names nothing.
            if (last) return false;
            Ref32<GCObject> ref;
            std::memcpy(&ref, answer, sizeof ref);
            object = dynamic_cast<ScriptObject*>(ref.Get());
            value = nullptr;
            continue;
        }
        if (last) {
            // The `false` marks an answer in scratch memory. It is freed when this function
            // returns, so the visitor must not keep the address.
            visit(native, answer, false);
            return true;
        }
        object = nullptr;
        valueType = answerType;
        value = answer;
    }
    return false;
}

// The widget of the value a member path names (see ValueWidget).
UIWidgetBase* ResolveMemberPath(ScriptObject* owner, uint32_t count, const uint16_t* symbols) {
    // Stays null when the path fails, and also when it succeeds but ends in a value that holds no
    // widget.
    UIWidgetBase* widget = nullptr;
    VisitMemberPath(owner, count, symbols, [&](NativeScriptType* native, uint8_t* at, bool) {
        widget = ValueWidget(native, at);
    });
    return widget;
}

// The resolver used by ResolveStyleSource and UIWidgetNatives_ResolvePath.
// UIWidgetNatives_VisitPath does not go through it.
UIMemberPathResolver s_resolver = &ResolveMemberPath;

// The caller owns the new widget. A kind outside the switch gives null.
UIWidgetBase* MakeWidget(W kind) {
    switch (kind) {
        case W::Bitmap: return new UIBitmap();
        case W::DynamicBitmap: return new UIDynamicBitmap();
        case W::Meter: return new UIMeter();
        case W::MeterLiquid: return new UIMeterLiquid();
        case W::Slider: return new UISlider();
        case W::Scrollbar: return new UIScrollbar();
        case W::NGAPoly: return new UINGAPoly();
        case W::PDAMap: return new UIPDAMapWidget();
        case W::Button: return new UIButton();
        case W::Text: return new UIText();
        case W::TextEntry: return new UITextEntry();
        case W::DebugText: return new UIDebugText();
    }
    return nullptr;
}

// Kinds start at 1, so a zeroed class word is not a known kind. The natives tables are indexed
// with kind - 1 and depend on this range.
bool KnownKind(uint32_t kind) { return kind >= 1 && kind <= kUIWrapperKindCount; }

// For natives of a value type, `self` is the address of the value in script data and not an
// object. It must never be used as a ScriptObject here.
NtUIWrapper* Self(ScriptObject* self) { return reinterpret_cast<NtUIWrapper*>(self); }

// The widget the first word of a widget-reference argument names; null for
// a missing argument.
bool ArgWidget(int32_t argc, const uint32_t* args, UIWidgetBase*& widget) {
    // The result tells whether the argument was there, not whether it names a widget. Callers that
    // cannot work with a null widget test both, as SetParent does.
    const auto* value = ArgRef<const uint32_t>(argc, args, 0);
    if (value == nullptr) return false;
    uint32_t word = 0;
    std::memcpy(&word, value, 4);
    widget = static_cast<UIWidgetBase*>(ArenaPointer(word));
    return true;
}

// An owned widget leaves its parent before it goes: the parent's lists must
// not name it afterwards.
void DeleteOwned(NtUIWrapper* v) {
    // The external flag and the class word are left as they were; callers that store a new widget
    // set the flag themselves. A value that only refers to its widget just forgets it.
    if (v->external == 0 && !v->widget.IsNull()) {
        UIWidgetBase* w = v->widget.Get();
        if (w->Parent() != nullptr) w->SetParent(nullptr);
        delete w;
    }
    v->widget = nullptr;
}

// ---- Shared natives: one function in every table that lists it ----

void SetWidget(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void>) {
    UIWidgetBase* widget = nullptr;
    if (self == nullptr || !ArgWidget(argc, args, widget)) return;
    // A widget this value owned would be lost otherwise.
    if (Self(self)->widget.Get() != widget) DeleteOwned(Self(self));
    // Setting the widget the value already holds skips the delete above, since the pointer stored
    // here would otherwise dangle. Either way the value only refers to the widget afterwards and
    // will not delete it.
    Self(self)->widget = Ref32<UIWidgetBase>(widget);
    Self(self)->external = 1;
}

// Turns a widget operation into a native function at compile time, one function per Op. Because it
// acquires the widget, even a call such as Hide on an empty wrapper makes one; when no widget can
// be had the call does nothing.
template <void (*Op)(UIWidgetBase*, int32_t, const uint32_t*)>
void Slot(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void>) {
    if (UIWidgetBase* w = UIWrapper_Acquire(Self(self))) Op(w, argc, args);
}

void OpShow(UIWidgetBase* w, int32_t, const uint32_t*) { w->Show(); }
void OpHide(UIWidgetBase* w, int32_t, const uint32_t*) { w->Hide(); }
void OpEnable(UIWidgetBase* w, int32_t, const uint32_t*) { w->Enable(); }
void OpDisable(UIWidgetBase* w, int32_t, const uint32_t*) { w->Disable(); }
// The operation and the widget method share the name: VEMRA_VEC3_OP(SetSize) defines OpSetSize,
// which calls w->SetSize with script arguments 0, 1 and 2.
#define VEMRA_VEC3_OP(Name) \
    void Op##Name(UIWidgetBase* w, int32_t c, const uint32_t* a) { w->Name(ArgF(c, a, 0), ArgF(c, a, 1), ArgF(c, a, 2)); }
#define VEMRA_VEC4_OP(Name)                                                                                   \
    void Op##Name(UIWidgetBase* w, int32_t c, const uint32_t* a) {                                           \
        w->Name(ArgF(c, a, 0), ArgF(c, a, 1), ArgF(c, a, 2), ArgF(c, a, 3));                                  \
    }
VEMRA_VEC3_OP(SetSize)
VEMRA_VEC3_OP(SetPosition)
VEMRA_VEC3_OP(SetPivot)
VEMRA_VEC3_OP(SetRotation)
VEMRA_VEC4_OP(SetColor)
VEMRA_VEC4_OP(SetSelectedColor)
VEMRA_VEC4_OP(SetDisabledColor)
#undef VEMRA_VEC3_OP
#undef VEMRA_VEC4_OP

void OpSetSelectable(UIWidgetBase* w, int32_t c, const uint32_t* a) { w->SetSelectable(ArgB(c, a, 0)); }

// In the map widget this slot is EnsureWidget, which made the widget above.
void IsSelectable(ScriptObject* self, int32_t, const uint32_t*, Ref32<void> result) {
    // The widget is acquired before the class is looked at, so the map class gets its widget made
    // even though its answer does not depend on it. When none can be had, the result is left
    // unwritten.
    UIWidgetBase* w = UIWrapper_Acquire(Self(self));
    if (w == nullptr) return;
    ResultB(result, Self(self)->kind == static_cast<uint32_t>(W::PDAMap) ? true : w->IsSelectable());
}

// Asks for the stored reference without acquiring, so an empty wrapper stays empty and reports the
// offset of its null reference.
void GetWidgetRef(ScriptObject* self, int32_t, const uint32_t*, Ref32<void> result) {
    if (self == nullptr) return;
    ResultI(result, static_cast<int32_t>(Self(self)->widget.Offset()));
}

// The text and button types ask without making a widget.
void IsSelectedShared(ScriptObject* self, int32_t, const uint32_t*, Ref32<void> result) {
    // Reading the reference directly matters: a mere question must not leave a new widget behind.
    // An empty wrapper answers false.
    if (self == nullptr) return;
    UIWidgetBase* w = Self(self)->widget.Get();
    ResultB(result, w != nullptr && w->IsSelected());
}

// ---- Per-type natives: one function per table ----

template <uint32_t K>
void SetParent(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void>) {
    UIWidgetBase* parent = nullptr;
    // The parent is checked before the wrapper's own widget is acquired, so a call without a
    // usable parent does not make a widget as a side effect.
    if (!ArgWidget(argc, args, parent) || parent == nullptr) return;
    if (UIWidgetBase* w = UIWrapper_Acquire(Self(self))) w->SetParent(parent);
}

// K becomes the class word of the answer, which is why this native differs per class. It needs no
// `self`: the value is built from the argument alone.
template <uint32_t K>
void FromWidgetRef(ScriptObject*, int32_t argc, const uint32_t* args, Ref32<void> result) {
    UIWidgetBase* widget = nullptr;
    if (!ArgWidget(argc, args, widget)) return;
    NtUIWrapper v;
    v.kind = K;
    v.widget = Ref32<UIWidgetBase>(widget);
    // The new value refers to a widget that someone else owns, so destroying the value leaves the
    // widget alone.
    v.external = 1;
    ResultWords(result, &v, sizeof v);
}

// The layer is a template argument, so the two tests are separate functions that can take separate
// table rows. Values other than 1 ask for layer 0.
template <uint32_t K, int Layer>
void IsInLayer(ScriptObject* self, int32_t, const uint32_t*, Ref32<void> result) {
    if (UIWidgetBase* w = UIWrapper_Acquire(Self(self))) ResultB(result, Layer == 1 ? w->IsInLayer1() : w->IsInLayer0());
}

// Unlike IsSelectedShared this acquires, so asking an empty wrapper makes its widget. The index
// tables give a class one of the two or, for the map, neither.
template <uint32_t K>
void IsSelected(ScriptObject* self, int32_t, const uint32_t*, Ref32<void> result) {
    if (UIWidgetBase* w = UIWrapper_Acquire(Self(self))) ResultB(result, w->IsSelected());
}

// The order only links kPerType to PerTypeFunction: both compute the number as kRoleFirst plus the
// role, so Pivot, role 3, becomes 8 in both.
enum class Role { Hidden, Disabled, Flags, Pivot, Size, Position, Rotation, Colour, SelColour, Selectable, DisColour };

// {the widget's property, external 1}, tagged with the property's type.
template <class P>
void WidgetProperty(ScriptObject* self, Ref32<void> result, P& (UIWidgetBase::*get)(), UIPropertyValueKind kind) {
    // Acquiring first lets a script fetch a property from a wrapper that has no widget yet; the
    // property has to live in a real widget.
    UIWidgetBase* w = UIWrapper_Acquire(Self(self));
    if (w == nullptr) return;
    NtUIHandle h;
    // The handle holds the address of the property inside the widget, not its value. It is usable
    // only as long as that widget exists, and the external flag keeps the handle from owning it.
    h.object = Ref32<void>(&(w->*get)());
    h.external = 1;
    // The handle has no other sign of what it points at, so this byte must agree with the type P
    // that `get` returns. The callers below pair the two by hand.
    h.pad[0] = static_cast<uint8_t>(kind);
    ResultWords(result, &h, sizeof h);
}
// The class number is not used in the body here or in the getters that follow. It makes a separate
// instance per class, which BuildRows registers under its own index.
template <uint32_t K>
void GetHiddenProperty(ScriptObject* self, int32_t, const uint32_t*, Ref32<void> result) {
    WidgetProperty(self, result, &UIWidgetBase::Hidden, UIPropertyValueKind::Bool);
}
template <uint32_t K>
void GetDisabledProperty(ScriptObject* self, int32_t, const uint32_t*, Ref32<void> result) {
    WidgetProperty(self, result, &UIWidgetBase::Disabled, UIPropertyValueKind::Bool);
}
template <uint32_t K>
void GetFlagsProperty(ScriptObject* self, int32_t, const uint32_t*, Ref32<void> result) {
    WidgetProperty(self, result, &UIWidgetBase::Flags, UIPropertyValueKind::Int);
}
template <uint32_t K>
void GetPivotProperty(ScriptObject* self, int32_t, const uint32_t*, Ref32<void> result) {
    WidgetProperty(self, result, &UIWidgetBase::Pivot, UIPropertyValueKind::Vec3);
}
template <uint32_t K>
void GetSizeProperty(ScriptObject* self, int32_t, const uint32_t*, Ref32<void> result) {
    WidgetProperty(self, result, &UIWidgetBase::Size, UIPropertyValueKind::Vec3);
}
template <uint32_t K>
void GetPositionProperty(ScriptObject* self, int32_t, const uint32_t*, Ref32<void> result) {
    WidgetProperty(self, result, &UIWidgetBase::Position, UIPropertyValueKind::Vec3);
}
template <uint32_t K>
void GetRotationProperty(ScriptObject* self, int32_t, const uint32_t*, Ref32<void> result) {
    WidgetProperty(self, result, &UIWidgetBase::Rotation, UIPropertyValueKind::Vec3);
}
template <uint32_t K>
void GetColorProperty(ScriptObject* self, int32_t, const uint32_t*, Ref32<void> result) {
    WidgetProperty(self, result, &UIWidgetBase::Colour, UIPropertyValueKind::Colour);
}
// Selected and disabled colours are properties apart from the plain colour, with rows of their
// own.
template <uint32_t K>
void GetSelectedColorProperty(ScriptObject* self, int32_t, const uint32_t*, Ref32<void> result) {
    WidgetProperty(self, result, &UIWidgetBase::SelectedColour, UIPropertyValueKind::Colour);
}
template <uint32_t K>
void GetSelectableProperty(ScriptObject* self, int32_t, const uint32_t*, Ref32<void> result) {
    WidgetProperty(self, result, &UIWidgetBase::Selectable, UIPropertyValueKind::Bool);
}
template <uint32_t K>
void GetDisabledColorProperty(ScriptObject* self, int32_t, const uint32_t*, Ref32<void> result) {
    WidgetProperty(self, result, &UIWidgetBase::DisabledColour, UIPropertyValueKind::Colour);
}

// ---- Index tables: one column per class, -1 where the class lacks it ----

constexpr int kNo = -1;
using Column = int[kUIWrapperKindCount];

// `index` holds the row number of the function in each class's native table, in the column order
// of the class kinds. The column for kind k is k - 1.
struct SharedRow {
    ImmediateNative function;
    Column index;  // Bm DB Me ML Sl Sb NG PD Bu Tx TE DT
};

// Reading an entry: Show is row 4 for the bitmap (column 0) and row 5 for the dynamic bitmap
// (column 1), while Enable is missing from the scrollbar (column 5). A row number must not occur
// twice in a class's column across both tables and the family natives, since BuildRows merges them
// without checking.
const SharedRow kShared[] = {
    {SetWidget, {1, kNo, 1, kNo, 1, 1, 1, kNo, 1, 1, 1, 1}},
    {Slot<OpShow>, {4, 5, 3, 1, 3, 3, 3, 1, 3, 3, 3, 3}},
    {Slot<OpHide>, {5, 6, 4, 2, 4, 4, 4, 2, 4, 4, 4, 4}},
    {Slot<OpEnable>, {6, 7, 5, 3, 5, kNo, 5, 3, 5, 5, 5, 5}},
    {Slot<OpDisable>, {7, 8, 6, 4, 6, kNo, 6, 4, 6, 6, 6, 6}},
    {Slot<OpSetSize>, {14, 9, 16, 5, 18, 5, 7, 7, 10, 25, 25, 25}},
    {Slot<OpSetPosition>, {15, 10, 17, 6, 19, 6, 8, 8, 11, 26, 26, 26}},
    {Slot<OpSetPivot>, {16, 11, 18, 7, 20, 7, 9, 9, 12, 27, 27, 27}},
    {Slot<OpSetRotation>, {17, 12, 19, 8, 21, 8, 10, 10, 13, 28, 28, 28}},
    {Slot<OpSetColor>, {18, 13, 20, 9, 22, 9, 11, 11, 14, 29, 29, 29}},
    {Slot<OpSetSelectedColor>, {19, 14, 21, 10, 23, 10, 12, 12, 15, 30, 30, 30}},
    {Slot<OpSetSelectable>, {20, 15, 22, 11, 24, kNo, 13, kNo, 16, 31, 31, 31}},
    {IsSelectable, {21, 16, 23, 12, 25, kNo, 14, 14, 17, 32, 32, 32}},
    {Slot<OpSetDisabledColor>, {22, 17, 24, 13, 26, 11, 15, 13, 18, 33, 33, 33}},
    {GetWidgetRef, {35, 27, 38, 30, 42, 19, 29, 15, 26, 46, 42, 47}},
    {IsSelectedShared, {kNo, kNo, kNo, kNo, kNo, kNo, kNo, kNo, 9, 9, 9, 9}},
};

// Per-type rows.
struct PerTypeRow {
    // A plain number, because it holds either one of the first five enumerators below or
    // kRoleFirst plus a Role.
    int which;
    Column index;  // Bm DB Me ML Sl Sb NG PD Bu Tx TE DT
};

// kRoleFirst is 5 and must stay last: the values from it on belong to Role, and PerTypeFunction
// subtracts it to get the role back.
enum { kSetParent, kFromRef, kLayer1, kLayer0, kSelected, kRoleFirst };

// Same layout as kShared, but the function is picked per class by PerTypeFunction. The Size
// getter, for example, is row 40 for the bitmap and row 51 for the text class, with a different
// instance behind each.
const PerTypeRow kPerType[] = {
    {kSetParent, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
    {kFromRef, {2, kNo, 2, kNo, 2, 2, 2, kNo, 2, 2, 2, 2}},
    {kLayer1, {23, 18, 7, 21, 7, 12, 16, 5, 7, 7, 7, 7}},
    {kLayer0, {24, 19, 8, 22, 8, 13, 17, 6, 8, 8, 8, 8}},
    {kSelected, {25, 20, 9, 23, 9, 14, 18, kNo, kNo, kNo, kNo, kNo}},
    {kRoleFirst + static_cast<int>(Role::Hidden), {36, 28, 39, 31, 43, 20, 30, 16, 27, 47, 43, 48}},
    {kRoleFirst + static_cast<int>(Role::Disabled), {37, 29, 40, 32, 44, kNo, 31, 17, 28, 48, 44, 49}},
    {kRoleFirst + static_cast<int>(Role::Flags), {38, 30, 41, 33, 45, 21, 32, 18, 29, 49, 45, 50}},
    {kRoleFirst + static_cast<int>(Role::Pivot), {39, 31, 42, 34, 46, 22, 33, 19, 30, 50, 46, 51}},
    {kRoleFirst + static_cast<int>(Role::Size), {40, 32, 43, 35, 47, 23, 34, 20, 31, 51, 47, 52}},
    {kRoleFirst + static_cast<int>(Role::Position), {41, 33, 44, 36, 48, 24, 35, 21, 32, 52, 48, 53}},
    {kRoleFirst + static_cast<int>(Role::Rotation), {42, 34, 45, 37, 49, 25, 36, 22, 33, 53, 49, 54}},
    {kRoleFirst + static_cast<int>(Role::Colour), {43, 35, 46, 38, 50, 26, 37, 23, 34, 54, 50, 55}},
    {kRoleFirst + static_cast<int>(Role::SelColour), {44, 36, 47, 39, 51, 27, 38, 24, 35, 55, 51, 56}},
    {kRoleFirst + static_cast<int>(Role::Selectable), {45, 37, 48, 40, 52, kNo, 39, kNo, 36, 56, 52, 57}},
    {kRoleFirst + static_cast<int>(Role::DisColour), {46, 38, 49, 41, 53, 28, 40, 25, 37, 58, 53, 59}},
};

// Turns a table number into the instance for class K. Numbers below kRoleFirst are answered by the
// first switch; the rest fall through to the role switch, so 8 gives role 3, the Pivot getter.
template <uint32_t K>
ImmediateNative PerTypeFunction(int which) {
    switch (which) {
        case kSetParent: return SetParent<K>;
        case kFromRef: return FromWidgetRef<K>;
        case kLayer1: return IsInLayer<K, 1>;
        case kLayer0: return IsInLayer<K, 0>;
        case kSelected: return IsSelected<K>;
        default: break;
    }
    switch (static_cast<Role>(which - kRoleFirst)) {
        case Role::Hidden: return GetHiddenProperty<K>;
        case Role::Disabled: return GetDisabledProperty<K>;
        case Role::Flags: return GetFlagsProperty<K>;
        case Role::Pivot: return GetPivotProperty<K>;
        case Role::Size: return GetSizeProperty<K>;
        case Role::Position: return GetPositionProperty<K>;
        case Role::Rotation: return GetRotationProperty<K>;
        case Role::Colour: return GetColorProperty<K>;
        case Role::SelColour: return GetSelectedColorProperty<K>;
        case Role::Selectable: return GetSelectableProperty<K>;
        case Role::DisColour: return GetDisabledColorProperty<K>;
    }
    // Reached when a number matches no role. A new enumerator needs a case above, or BuildRows
    // would register a null function for it.
    return nullptr;
}

// `shared` must run parallel to kShared: entry i is the registry index of kShared[i].function, as
// AllRows fills it.
template <uint32_t K>
Rows BuildRows(const std::vector<uint32_t>& shared) {
    Rows rows;
    for (size_t i = 0; i < std::size(kShared); ++i)
        if (kShared[i].index[K - 1] != kNo) rows.emplace_back(kShared[i].index[K - 1], shared[i]);
    // Registration happens while the rows are built, so building them twice would register the
    // functions twice. The static in UIWrapperNatives prevents that.
    for (const PerTypeRow& r : kPerType)
        if (r.index[K - 1] != kNo) rows.emplace_back(r.index[K - 1], RegisterNativeFunction(PerTypeFunction<K>(r.which)));
    for (const auto& own : UITextFamilyNatives(static_cast<W>(K))) rows.push_back(own);
    for (const auto& own : UIPictureFamilyNatives(static_cast<W>(K))) rows.push_back(own);
    // The four sources are appended one after the other; sorting pairs puts them in order of row
    // number.
    std::sort(rows.begin(), rows.end());
    return rows;
}

// The shared functions are registered first and once, so the tables of all classes carry the same
// registry index for them. The sequence counts from 0 and kinds from 1, hence K + 1.
template <uint32_t... K>
std::vector<Rows> AllRows(std::integer_sequence<uint32_t, K...>) {
    std::vector<uint32_t> shared;
    for (const SharedRow& r : kShared) shared.push_back(RegisterNativeFunction(r.function));
    return {BuildRows<K + 1>(shared)...};
}

// ---- Records ----

uint32_t Word(const uint8_t* b, uint32_t at) {
    uint32_t w = 0;
    std::memcpy(&w, b + at, 4);
    return w;
}
float Real(const uint8_t* b, uint32_t at) {
    float f = 0.0f;
    std::memcpy(&f, b + at, 4);
    return f;
}
// A vector takes three floats, 12 bytes, in a record; the fourth component is not stored and is
// set to 0.
Vector3 Vec(const uint8_t* b, uint32_t at) { return Vector3(Real(b, at), Real(b, at + 4), Real(b, at + 8), 0.0f); }
Vector4 Argb(const uint8_t* b, uint32_t at) {
    Vector4 c;
    ColorFromARGB(c, Word(b, at));
    return c;
}

// The widget-base part of a wrapper record, +0x00 to +0x5b.
constexpr uint32_t kWidgetBaseRecordSize = 0x5c;

// How a class's record is laid out: the text family keeps its style-source
// path at the word after the flag and always keeps the record.
UIPictureRecordLayout RecordLayout(W kind) {
    // The picture family is asked first and brings its whole layout. What it does not know is
    // treated as text family, where a style flag at 0x60 would put the path at 0x64 and make the
    // record 0x68 bytes; without a flag the record is just the widget base.
    UIPictureRecordLayout layout;
    if (UIPictureFamilyRecordLayout(kind, &layout)) return layout;
    layout.styleFlag = UITextFamilyStyleOffset(kind);
    layout.stylePath = layout.styleFlag != 0 ? layout.styleFlag + 4 : 0;
    layout.bytes = layout.stylePath != 0 ? layout.stylePath + 4 : 0x5c;
    layout.animations = UITextFamilyAnimationOffset(kind);
    layout.keepsRecord = true;
    return layout;
}

// Where a class's four animation blocks lie in its record (0: none). A
// block is four lists {u32 count, u32 pointer to 16-byte entries}, one per
// timeline kind, in the order select, deselect, enable, disable.
uint32_t AnimationOffset(W kind) { return RecordLayout(kind).animations; }
// Four lists of 8 bytes each. The colour list (3) of the enable block (2) thus starts 2 * 32 + 3 *
// 8 = 88 bytes after the animation offset.
constexpr uint32_t kAnimationBlockSize = 32;
constexpr uint32_t kAnimationEntrySize = 16;
// Besides refusing absurd lists, the limit keeps count * 16 in the size check far from overflowing
// 32 bits: at most 65536 bytes.
constexpr uint32_t kMaxAnimationEntries = 0x1000;

// An entry's timeline, cloned for the animation (the member keeps its own),
// with the entry's binding paths bound; null when the entry's member path
// names no timeline of the list's kind.
template <class T>
T* EntryTimeline(const uint8_t* entry, ScriptObject* owner, UITimelineKind kind, bool checked) {
    // An entry is four words: symbol count, pointer to the symbols, binding-path count, pointer to
    // the binding paths.
    const uint32_t symbolCount = Word(entry, 0);
    const void* symbols = UIRecordPointer(Word(entry, 4));
    // The count limit comes before the size is computed, so 2 * symbolCount stays within 131070.
    // The image test applies only when the caller found the record itself in a live image.
    if (symbolCount == 0 || symbolCount > 0xFFFF || symbols == nullptr ||
        (checked && !ScriptType::LiveImageHolds(symbols, 2 * symbolCount)))
        return nullptr;
    std::vector<uint16_t> path(symbolCount);
    std::memcpy(path.data(), symbols, 2 * symbolCount);
    // The resolver answers an untyped pointer, so `kind` and T must name the same timeline class;
    // the pairs are fixed in BindAnimations.
    auto* member = static_cast<T*>(UITimeline_ResolveMember(owner, symbolCount, path.data(), kind));
    if (member == nullptr) return nullptr;
    // Binding to a clone keeps this animation's properties off the member's timeline, and lets
    // several widgets use one member.
    auto* clone = static_cast<T*>(member->Clone());
    const uint32_t pathCount = Word(entry, 8);
    const void* paths = UIRecordPointer(Word(entry, 12));
    // An entry without binding paths still yields a timeline, one to which this function has bound
    // nothing.
    if (pathCount != 0 && paths != nullptr && (!checked || ScriptType::LiveImageHolds(paths, 1)))
        UITimeline_BindPathList(clone, owner, pathCount, paths);
    return clone;
}

// Binds the record's animation blocks: each block with entries gets an
// animation in the widget's slot, owned by the screen's root and telling it
// when it finishes. Lists that leave the script image bind nothing.
void BindAnimations(UIWidgetBase* w, W kind, ScriptObject* owner, UISuperWidget* root) {
    const uint32_t at = AnimationOffset(kind);
    // Classes without animation blocks stop here, as do widgets whose record was not kept or that
    // were not built from one.
    if (at == 0 || w->styleRecord == nullptr) return;
    const auto* blocks = static_cast<const uint8_t*>(w->styleRecord) + at;
    // Decides how strictly the lists are tested: if the blocks lie in a live script image, their
    // lists and entries must lie in one too; otherwise only the count limit and the null tests
    // apply.
    const bool checked = ScriptType::LiveImageHolds(blocks, 1);
    static constexpr UIStateAnimation kSlots[4] = {UIStateAnimation::kSelect, UIStateAnimation::kDeselect,
                                                  UIStateAnimation::kEnable, UIStateAnimation::kDisable};
    for (uint32_t b = 0; b < 4; ++b) {
        const uint8_t* block = blocks + b * kAnimationBlockSize;
        // A 64-bit sum, because the counts are raw script words. Two counts of 0x80000000 would
        // add up to 0 in 32 bits and the block would pass for an empty one.
        uint64_t total = 0;
        bool fits = true;
        for (uint32_t list = 0; list < 4; ++list) {
            const uint32_t count = Word(block, list * 8);
            const void* entries = UIRecordPointer(Word(block, list * 8 + 4));
            total += count;
            // All four lists are tested before anything is made, so a bad list drops its whole
            // block instead of leaving an animation with part of its timelines. An empty list may
            // have any pointer.
            if (count != 0 && (count > kMaxAnimationEntries || entries == nullptr ||
                               (checked && !ScriptType::LiveImageHolds(entries, count * kAnimationEntrySize))))
                fits = false;
        }
        // A block without entries leaves the widget's slot for that state untouched.
        if (total == 0) continue;
        if (!fits) {
            static bool s_reported = false;
            if (!s_reported) {
                s_reported = true;
                QEL_DPRINTF(g_dcUILog, "A widget's animation list leaves its script image: its block binds nothing\n");
            }
            // Only this block is skipped; the remaining states are still bound.
            continue;
        }
        auto* animation = new UIAnimation();
        // The slot index follows the block order, so block 1 becomes the deselect animation. The
        // slot is set even if none of the entries later yields a timeline.
        w->SetStateAnimation(kSlots[b], animation);
        // The lists hold float, int, Vector3 and colour timelines; entries
        // whose member names none are skipped.
        for (uint32_t list = 0; list < 4; ++list) {
            const uint32_t count = Word(block, list * 8);
            const auto* entries = static_cast<const uint8_t*>(UIRecordPointer(Word(block, list * 8 + 4)));
            // Without an owner there is nothing to resolve member paths from, so the animation
            // stays without timelines.
            for (uint32_t i = 0; i < count && owner != nullptr; ++i) {
                const uint8_t* entry = entries + i * kAnimationEntrySize;
                if (list == 0) {
                    if (auto* t = EntryTimeline<UIFloatTimeLine>(entry, owner, UITimelineKind::Float, checked))
                        animation->AddFloatTimeline(t);
                } else if (list == 1) {
                    if (auto* t = EntryTimeline<UIIntTimeLine>(entry, owner, UITimelineKind::Int, checked))
                        animation->AddIntTimeline(t);
                } else if (list == 2) {
                    if (auto* t = EntryTimeline<UIVec3TimeLine>(entry, owner, UITimelineKind::Vec3, checked))
                        animation->AddVector3Timeline(t);
                } else if (auto* t = EntryTimeline<UIColorTimeLine>(entry, owner, UITimelineKind::Colour, checked)) {
                    animation->AddColorTimeline(t);
                }
            }
        }
        // `root` is null when the owning object is not a screen; the animation then has no owner
        // to tell.
        animation->owner = root;
        animation->SetFinishNotify(true);
    }
}

// Copies eleven property values, position and size included. The widgets stay independent: a later
// change of the source does not reach the copy, and parent, circular hit test and pixel modes are
// not taken over.
void CopyStyleFields(UIWidgetBase* from, UIWidgetBase* to) {
    to->Hidden().Set(from->Hidden().Value());
    to->Disabled().Set(from->Disabled().Value());
    to->Flags().Set(from->Flags().Value());
    to->Pivot().Set(from->Pivot().Value());
    to->Size().Set(from->Size().Value());
    to->Position().Set(from->Position().Value());
    to->Rotation().Set(from->Rotation().Value());
    to->Colour().Set(from->Colour().Value());
    to->Selectable().Set(from->Selectable().Value());
    to->SelectedColour().Set(from->SelectedColour().Value());
    to->DisabledColour().Set(from->DisabledColour().Value());
}

// The style source a widget's path names: the path must lie in a loaded
// script image, its symbols too.
UIWidgetBase* ResolveStyleSource(const UIWidgetBase* w, ScriptObject* owner) {
    // The flag says whether the class record names a style source at all; the entry points at the
    // path inside that record.
    if (w->styleFlag == 0 || w->styleEntry == nullptr || s_resolver == nullptr) return nullptr;
    const auto* path = static_cast<const uint8_t*>(w->styleEntry);
    // The path pointer was stored when the value was constructed, so it is tested again before it
    // is read. The 8 bytes are the symbol count and the pointer to the symbols.
    if (!ScriptType::LiveImageHolds(path, 8)) return nullptr;
    const uint32_t count = Word(path, 0);
    const void* symbols = ArenaPointer(Word(path, 4));
    if (count == 0 || count > 0xFFFF || symbols == nullptr || !ScriptType::LiveImageHolds(symbols, 2 * count))
        return nullptr;
    // The symbols are copied out so that the resolver gets an aligned array, wherever they lie in
    // the image.
    std::vector<uint16_t> copy(count);
    std::memcpy(copy.data(), symbols, 2 * count);
    return s_resolver(owner, count, copy.data());
}

}  // namespace

// The point where wrappers get their widgets: an existing one is returned as it is, owned or not,
// and an empty wrapper makes one of its class and owns it. Callers must handle null, which comes
// from a null or unknown wrapper or from the debug text case below.
UIWidgetBase* UIWrapper_Acquire(NtUIWrapper* v) {
    if (v == nullptr) return nullptr;
    if (v->widget.IsNull()) {
        if (!KnownKind(v->kind)) return nullptr;
        // A debug text that only refers (to nothing) makes none of its own.
        if (v->kind == static_cast<uint32_t>(W::DebugText) && v->external != 0) return nullptr;
        UIWidgetBase* w = MakeWidget(static_cast<W>(v->kind));
        if (w == nullptr) return nullptr;
        v->widget = Ref32<UIWidgetBase>(w);
        // Clears a flag that an earlier SetWidget or copy may have left set; otherwise DeleteOwned
        // would never delete the new widget.
        v->external = 0;
    }
    return v->widget.Get();
}

// Gives the value a widget of its own, cloned from the source's. Nothing changes when the source
// is empty or both already hold the same widget.
void UIWrapper_CloneFrom(NtUIWrapper* v, const NtUIWrapper* source) {
    if (v == nullptr || source == nullptr || source->widget.IsNull()) return;
    UIWidgetBase* original = source->widget.Get();
    if (original == v->widget.Get()) return;
    UIWidgetBase* copy = original->Clone();
    if (copy == nullptr) return;
    // The old widget goes only after the clone has succeeded, so a failed clone leaves the value
    // as it was.
    DeleteOwned(v);
    v->widget = Ref32<UIWidgetBase>(copy);
    v->external = 0;
    // The copy becomes a sibling of the original. An original without a parent leaves the copy
    // unattached here.
    if (UIWidgetBase* parent = original->Parent()) parent->AddChild(copy);
}

const std::vector<std::pair<uint32_t, uint32_t>>& UIWrapperNatives(UIWrapperKind kind) {
    // Built on the first call, for all classes together; registration of their functions happens
    // then too. Later calls return references into this table, which stay valid for the rest of
    // the run.
    static const std::vector<Rows> kRows = AllRows(std::make_integer_sequence<uint32_t, kUIWrapperKindCount>());
    static const Rows kNone;
    const auto k = static_cast<uint32_t>(kind);
    return KnownKind(k) ? kRows[k - 1] : kNone;
}

namespace {

// The handle family's value: a widget reference without a class word. Lacking a class, it cannot
// make a widget on demand, so its natives work on the stored reference and never acquire. By
// default it refers to a widget without owning it.
struct NtUIHandleWidget {
    Ref32<UIWidgetBase> widget;
    uint8_t external = 1;
    uint8_t pad[3] = {0, 0, 0};
};
// Results are written with sizeof, so growth of the struct would write past the 8 bytes of a
// script's value.
static_assert(sizeof(NtUIHandleWidget) == 8);

void HandleSetWidget(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void>) {
    UIWidgetBase* widget = nullptr;
    if (self == nullptr || !ArgWidget(argc, args, widget)) return;
    // The address of the value arrives as `self`, as with the wrappers, but the layout behind it
    // is the handle's.
    auto* h = reinterpret_cast<NtUIHandleWidget*>(self);
    h->widget = Ref32<UIWidgetBase>(widget);
    h->external = 1;
}

void HandleFromWidgetRef(ScriptObject*, int32_t argc, const uint32_t* args, Ref32<void> result) {
    UIWidgetBase* widget = nullptr;
    if (!ArgWidget(argc, args, widget)) return;
    NtUIHandleWidget h;
    h.widget = Ref32<UIWidgetBase>(widget);
    // The external flag is already 1 by default, so the answer refers to the widget without owning
    // it.
    ResultWords(result, &h, sizeof h);
}

void HandleGetWidgetRef(ScriptObject* self, int32_t, const uint32_t*, Ref32<void> result) {
    if (self != nullptr) ResultI(result, static_cast<int32_t>(reinterpret_cast<NtUIHandleWidget*>(self)->widget.Offset()));
}

}  // namespace

// The handle counterpart of UIWrapper_CloneFrom, with one difference: the copy is not added to the
// original's parent, so the caller has to place it.
void UIHandle_CloneWidgetFrom(void* handle, const void* source) {
    auto* h = static_cast<NtUIHandleWidget*>(handle);
    const auto* from = static_cast<const NtUIHandleWidget*>(source);
    if (h == nullptr || from == nullptr || from->widget.IsNull() || from->widget.Offset() == h->widget.Offset()) return;
    // Cloned before the old widget is deleted, so that a failed clone leaves the handle unchanged.
    UIWidgetBase* copy = from->widget->Clone();
    if (copy == nullptr) return;
    if (h->external == 0 && !h->widget.IsNull()) {
        // A parent must not go on listing the widget that goes.
        UIWidgetBase* old = h->widget.Get();
        if (old->Parent() != nullptr) old->SetParent(nullptr);
        delete old;
    }
    h->widget = Ref32<UIWidgetBase>(copy);
    h->external = 0;
}

// The statics register the three functions once, however many handle types ask for them. Setting
// and making a handle are rows 1 and 2 in all these types, while the row of the reference getter
// varies: a call with 12 gives rows 1, 2 and 12.
std::vector<std::pair<uint32_t, uint32_t>> UIHandleWidgetNatives(uint32_t getWidgetRefRow) {
    static const uint32_t kSet = RegisterNativeFunction(HandleSetWidget);
    static const uint32_t kFrom = RegisterNativeFunction(HandleFromWidgetRef);
    static const uint32_t kGet = RegisterNativeFunction(HandleGetWidgetRef);
    return {{1, kSet}, {2, kFrom}, {getWidgetRefRow, kGet}};
}

// Returns the resolver it replaces so that a caller can put it back. With null, style sources and
// ResolvePath find nothing, while VisitPath works as before.
UIMemberPathResolver UIWidgetNatives_SetPathResolver(UIMemberPathResolver resolver) {
    UIMemberPathResolver previous = s_resolver;
    s_resolver = resolver;
    return previous;
}

// Copying a widget onto itself is skipped, so its properties are not set again for nothing.
void UIWidget_CopyStyle(UIWidgetBase* from, UIWidgetBase* to) {
    if (from != nullptr && to != nullptr && from != to) CopyStyleFields(from, to);
}

UIWidgetBase* UIWidget_ResolveStyle(const UIWidgetBase* widget, ScriptObject* owner) {
    return widget != nullptr ? ResolveStyleSource(widget, owner) : nullptr;
}

bool UIWidgetNatives_VisitPath(ScriptObject* owner, uint32_t count, const uint16_t* symbols,
                               const UIMemberValueVisitor& visit) {
    // The visitor is called at most once, before this returns, and not at all when the result is
    // false.
    return owner != nullptr && VisitMemberPath(owner, count, symbols, visit);
}

UIWidgetBase* UIWidgetNatives_ResolvePath(ScriptObject* owner, uint32_t count, const uint16_t* symbols) {
    // `owner` is passed on unchecked; the built-in resolver answers null for a null owner, and a
    // replacement has to deal with one as well.
    return s_resolver != nullptr ? s_resolver(owner, count, symbols) : nullptr;
}

NtUIWrapperScriptType::NtUIWrapperScriptType(const NativeTypeRow& row, UIWrapperKind kind)
    : NativeScriptType(row.package, row.name, sizeof(NtUIWrapper), 4, row.startFlag != 0), m_kind(kind) {}

bool NtUIWrapperScriptType::Bind(ScriptType* type) {
    NativeScriptType::Bind(type);
    // Binds the rows of this class only; the type's kind selects them.
    BindNativeRows(this, UIWrapperNatives(m_kind));
    return true;
}

void NtUIWrapperScriptType::ConstructValue(void* address, const void* source) {
    auto* v = static_cast<NtUIWrapper*>(address);
    *v = NtUIWrapper{};
    // Must be set before the first acquire, which picks the widget class from it.
    v->kind = static_cast<uint32_t>(m_kind);
    // The map widget takes nothing from a record and exists from the start, so that StartMember
    // finds it and can attach it.
    if (m_kind == W::PDAMap) {
        UIWrapper_Acquire(v);
        return;
    }
    // Without a record the value stays empty. StartMember then has no widget to attach, and the
    // first native that acquires one makes it.
    if (source == nullptr) return;
    // The widget base, the class's own fields and, for a class with a style
    // source, its flag and path.
    const UIPictureRecordLayout layout = RecordLayout(m_kind);
    // At least the widget base is read below, so a class whose own layout is smaller is still
    // checked for 0x5c bytes. A record that does not fit leaves the value empty.
    if (!UIRecordFits(source, std::max(layout.bytes, kWidgetBaseRecordSize), "widget")) return;
    UIWidgetBase* w = UIWrapper_Acquire(v);
    if (w == nullptr) return;
    const auto* b = static_cast<const uint8_t*>(source);
    // The first five words each contribute flag bits and are merged: words 1, 0, 4, 0, 0 give
    // flags 5.
    w->Flags().Set(static_cast<int32_t>(Word(b, 0) | Word(b, 4) | Word(b, 8) | Word(b, 12) | Word(b, 16)));
    w->CircularHit().Set(b[0x14] != 0);
    w->SetPixelPosition(b[0x15] != 0);
    w->SetPixelSize(b[0x30] != 0);
    // Offsets from here on are fixed by the record: position fills 0x18 to 0x23, pivot 0x24 to
    // 0x2f, then comes the pixel-size byte at 0x30 and the size at 0x34.
    w->Position().Set(Vec(b, 0x18));
    w->Pivot().Set(Vec(b, 0x24));
    w->Size().Set(Vec(b, 0x34));
    w->Rotation().Set(Vec(b, 0x40));
    w->Selectable().Set(b[0x50] != 0);
    // The record's base part has no field for hidden or disabled, so both start out false.
    w->Hidden().Set(false);
    w->Disabled().Set(false);
    w->Colour().Set(Argb(b, 0x4c));
    w->SelectedColour().Set(Argb(b, 0x54));
    w->DisabledColour().Set(Argb(b, 0x58));
    UITextFamily_ApplyRecord(m_kind, w, b);
    UIPictureFamily_ApplyRecord(m_kind, w, b);
    if (layout.styleFlag != 0) w->styleFlag = b[layout.styleFlag];
    // Points into the record instead of copying the path, so the record has to stay loaded until
    // StartMember resolves the style.
    if (layout.stylePath != 0) w->styleEntry = b + layout.stylePath;
    // BindAnimations reads its blocks through this pointer; without it the widget gets no state
    // animations from its record.
    if (layout.keepsRecord) w->styleRecord = source;
}

void NtUIWrapperScriptType::DestructValue(void* address) { DeleteOwned(static_cast<NtUIWrapper*>(address)); }

void NtUIWrapperScriptType::CopyValue(void* destination, const void* source) {
    auto* to = static_cast<NtUIWrapper*>(destination);
    const auto* from = static_cast<const NtUIWrapper*>(source);
    if (from == nullptr || to == from) return;
    // If both values name the same widget it must survive, as the source still refers to it.
    if (to->widget.Offset() != from->widget.Offset()) DeleteOwned(to);
    // A source that was only zeroed has class word 0; the type's own kind is used so that the copy
    // can still make a widget later.
    to->kind = from->kind != 0 ? from->kind : static_cast<uint32_t>(m_kind);
    to->widget = from->widget;
    // The copy never owns, so several values can name one widget while at most the original
    // deletes it.
    to->external = 1;
}

void NtUIWrapperScriptType::StartMember(void* address, ScriptObject* owner, ScriptFunctionEntry*) {
    auto* v = static_cast<NtUIWrapper*>(address);
    UIWidgetBase* w = v->widget.Get();
    auto* screen = dynamic_cast<NsUIScreen*>(owner);
    // Animations are bound before the early return below, so a widget that already has a parent,
    // or whose owner is not a screen, still gets them.
    if (w != nullptr) BindAnimations(w, m_kind, owner, screen != nullptr ? screen->Root() : nullptr);
    // A widget a script or a clone has already placed keeps its parent; it is neither moved to the
    // root nor given a style here.
    if (w == nullptr || w->Parent() != nullptr || screen == nullptr || screen->Root() == nullptr) return;
    ScriptUIScreen* root = screen->Root();
    root->AddChild(w);
    if (m_kind == W::PDAMap) {
        // The map takes the root's focus as soon as it is attached, and it has no style source to
        // copy.
        root->SetFocusedChild(w);
        return;
    }
    // Classes with this mark in their layout are attached but take over no style.
    if (RecordLayout(m_kind).startsSimply) return;
    // Copied last, so the source's values replace those set from the record. A path that leads
    // back to the widget itself is ignored.
    if (UIWidgetBase* source = ResolveStyleSource(w, owner); source != nullptr && source != w) CopyStyleFields(source, w);
}

}  // namespace qel

namespace {

// Wraps a constructor call in a plain function, since the table below needs function pointers and
// a constructor has no address.
template <class T>
qel::NativeScriptType* Make(const qel::NativeTypeRow& row) {
    return new T(row);
}

// Pairs the native class name with the function that makes its type object. A class has to be
// listed here for UI_RegisterWidgetClasses to register it.
const struct {
    const char* className;
    qel::NativeScriptType* (*make)(const qel::NativeTypeRow&);
} kWrapperTypes[] = {
    {"NtUIBitmap", &Make<qel::NtUIBitmap_ScriptType>},
    {"NtUIDynamicBitmap", &Make<qel::NtUIDynamicBitmap_ScriptType>},
    {"NtUIMeter", &Make<qel::NtUIMeter_ScriptType>},
    {"NtUIMeterLiquid", &Make<qel::NtUIMeterLiquid_ScriptType>},
    {"NtUISlider", &Make<qel::NtUISlider_ScriptType>},
    {"NtUIScrollbar", &Make<qel::NtUIScrollbar_ScriptType>},
    {"NtUINGAPoly", &Make<qel::NtUINGAPoly_ScriptType>},
    {"NtUIPDAMapWidget", &Make<qel::NtUIPDAMapWidget_ScriptType>},
    {"NtUIButton", &Make<qel::NtUIButton_ScriptType>},
    {"NtUIText", &Make<qel::NtUIText_ScriptType>},
    {"NtUITextEntry", &Make<qel::NtUITextEntry_ScriptType>},
    {"NtUIDebugText", &Make<qel::NtUIDebugText_ScriptType>},
};

}  // namespace

// Registers the factories only; no type object is made by this loop, and the native function rows
// wait until a type is bound.
void UI_RegisterWidgetClasses() {
    for (const auto& t : kWrapperTypes) qel::RegisterNativeClassFactory(t.className, t.make);
}
