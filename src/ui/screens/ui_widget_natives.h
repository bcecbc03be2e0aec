// Scripts hold the widgets of their screens as values of native types, one
// type per widget class. The wrapper family (bitmaps, meters, sliders, the
// scrollbar, polygons, the map, buttons and the text widgets) keeps
// {class, widget, external} in 12 bytes; the handle family (menus, models,
// render images) keeps {widget, external} in 8. A value makes its class's
// widget on the first operation that needs it and then owns it; a value made
// by a copy, SetWidget or FromWidgetRef only refers to one. When the screen
// object starts, its widget members are hung under the screen's root widget.
// The natives that many types share are registered from one table of
// indices per type. Main thread only.
#pragma once
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

#include "core/memory/ref32.h"
#include "script/native_script_type.h"

namespace qel {

class ScriptObject;
class UIWidgetBase;

// The widget classes of the wrapper family, in column order of the shared
// native table.
enum class UIWrapperKind : uint32_t {
    Bitmap = 1, DynamicBitmap, Meter, MeterLiquid, Slider, Scrollbar, NGAPoly, PDAMap, Button, Text, TextEntry, DebugText
};
inline constexpr uint32_t kUIWrapperKindCount = 12;

// The word a C++ vtable would take holds the class instead: values live in
// the 32-bit script arena.
struct NtUIWrapper {
    uint32_t kind = 0;
    Ref32<UIWidgetBase> widget;
    uint8_t external = 0;
    uint8_t pad[3] = {0, 0, 0};
};
static_assert(sizeof(NtUIWrapper) == 12);

// The widget of a value, made (owned) when it holds none; null when the
// value is of no known class or the widget cannot be made.
UIWidgetBase* UIWrapper_Acquire(NtUIWrapper* value);

// The clone step of the clone natives: an owned widget goes (leaving its
// parent first), then the value owns a clone of `source`'s widget, added to
// that widget's parent when it has one. Nothing happens without a source
// widget or when the class cannot clone.
void UIWrapper_CloneFrom(NtUIWrapper* value, const NtUIWrapper* source);
// The same for a handle-family value {widget, external}: no parents touched.
void UIHandle_CloneWidgetFrom(void* handle, const void* source);

class NtUIWrapperScriptType : public NativeScriptType {
public:
    NtUIWrapperScriptType(const NativeTypeRow& row, UIWrapperKind kind);
    const char* GetName() const override { return m_name; }
    bool Bind(ScriptType* type) override;
    // Without a record: no widget yet, owned. With one: the widget built
    // from its widget-base part (the map widget ignores it).
    void ConstructValue(void* address, const void* source) override;
    // An owned widget is deleted; a referred one is left alone.
    void DestructValue(void* address) override;
    // The copy refers to the source's widget.
    void CopyValue(void* destination, const void* source) override;
    // Binds the record's animation blocks and hangs the widget under the
    // root of a screen owner unless it has a parent; it then takes the
    // properties of its style source. The dynamic bitmap and the liquid
    // meter only hang; the map widget also takes the root's focus.
    void StartMember(void* address, ScriptObject* owner, ScriptFunctionEntry* function) override;
    UIWrapperKind Kind() const { return m_kind; }

private:
    UIWrapperKind m_kind;
};

// The script-type object of each wrapper type, named after the type.
template <UIWrapperKind K>
class NtUIWrapperTypeOf final : public NtUIWrapperScriptType {
public:
    explicit NtUIWrapperTypeOf(const NativeTypeRow& row) : NtUIWrapperScriptType(row, K) {}
};
using NtUIBitmap_ScriptType = NtUIWrapperTypeOf<UIWrapperKind::Bitmap>;
using NtUIDynamicBitmap_ScriptType = NtUIWrapperTypeOf<UIWrapperKind::DynamicBitmap>;
using NtUIMeter_ScriptType = NtUIWrapperTypeOf<UIWrapperKind::Meter>;
using NtUIMeterLiquid_ScriptType = NtUIWrapperTypeOf<UIWrapperKind::MeterLiquid>;
using NtUISlider_ScriptType = NtUIWrapperTypeOf<UIWrapperKind::Slider>;
using NtUIScrollbar_ScriptType = NtUIWrapperTypeOf<UIWrapperKind::Scrollbar>;
using NtUINGAPoly_ScriptType = NtUIWrapperTypeOf<UIWrapperKind::NGAPoly>;
using NtUIPDAMapWidget_ScriptType = NtUIWrapperTypeOf<UIWrapperKind::PDAMap>;
using NtUIButton_ScriptType = NtUIWrapperTypeOf<UIWrapperKind::Button>;
using NtUIText_ScriptType = NtUIWrapperTypeOf<UIWrapperKind::Text>;
using NtUITextEntry_ScriptType = NtUIWrapperTypeOf<UIWrapperKind::TextEntry>;
using NtUIDebugText_ScriptType = NtUIWrapperTypeOf<UIWrapperKind::DebugText>;

// The (row, registry index) natives of a wrapper class, ascending by row.
const std::vector<std::pair<uint32_t, uint32_t>>& UIWrapperNatives(UIWrapperKind kind);
// SetWidget, FromWidgetRef and GetWidgetRef of the handle family at the rows
// its types give them.
std::vector<std::pair<uint32_t, uint32_t>> UIHandleWidgetNatives(uint32_t getWidgetRefRow);

// The handle-family value types whose first word is their widget (menus,
// menu items, widget references): a member path may end on one of them.
class UIHandleWidgetScriptType : public NativeScriptType {
public:
    using NativeScriptType::NativeScriptType;
};

// The widget-base properties a style source gives a widget.
void UIWidget_CopyStyle(UIWidgetBase* from, UIWidgetBase* to);
// The widget a widget's style-source path names from its owner (null when
// it has no flag or path, or the path leaves its script image).
UIWidgetBase* UIWidget_ResolveStyle(const UIWidgetBase* widget, ScriptObject* owner);
// The widget a member path names through the installed resolver.
UIWidgetBase* UIWidgetNatives_ResolvePath(ScriptObject* owner, uint32_t count, const uint16_t* symbols);

// Hands `visit` the native value a member path of an owner ends on (its
// type, its bytes, and whether they lie in a script object's data rather
// than in a getter's passing answer); false when the path names none. Always
// the walk over data members and native getters, whatever resolver is
// installed for widgets.
using UIMemberValueVisitor = std::function<void(NativeScriptType* type, uint8_t* value, bool inObjectData)>;
bool UIWidgetNatives_VisitPath(ScriptObject* owner, uint32_t count, const uint16_t* symbols,
                               const UIMemberValueVisitor& visit);

// Finds the widget a member path of an owner names. The default walks the
// owner's data members by symbol (object members lead on, the last names a
// widget value); tests install their own. Without one no path resolves.
using UIMemberPathResolver = UIWidgetBase* (*)(ScriptObject* owner, uint32_t count, const uint16_t* symbols);
// Installs a resolver and answers the one it replaces.
UIMemberPathResolver UIWidgetNatives_SetPathResolver(UIMemberPathResolver resolver);

}  // namespace qel

// Adds the twelve wrapper types to the native class registry.
void UI_RegisterWidgetClasses();
