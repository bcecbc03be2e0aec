// The list widgets of the scripts' screens: the menu value (NtUIMenu), the
// three menu-item values (plain, on/off, multiple choice), the bare widget
// reference and the two style values. Menus and items are handles {widget,
// external} whose widget is made on first need and owned; a copy, SetWidget
// or FromWidgetRef only refers. Their records are read from the script
// image: member paths (initial entries, widget paths, marker and style
// sources) that leave it resolve to nothing. Main thread only.
#pragma once
#include <cstdint>
#include <utility>
#include <vector>

#include "script/native_script_type.h"
#include "ui/screens/ui_widget_natives.h"

namespace qel {

class UIMenuEntry;

enum class UIMenuValueKind : uint32_t { Menu, Item, BoolItem, EnumItem, WidgetRef, WidgetStyle, SpecialItemStyle };

class NtUIMenuFamilyScriptType : public UIHandleWidgetScriptType {
public:
    NtUIMenuFamilyScriptType(const NativeTypeRow& row, UIMenuValueKind kind);
    const char* GetName() const override { return m_name; }
    bool Bind(ScriptType* type) override;
    // Without a record: nothing held (owned); with one: built from it.
    void ConstructValue(void* address, const void* source) override;
    // An owned widget is deleted; a referred one is left alone.
    void DestructValue(void* address) override;
    // The copy refers to the source's widget.
    void CopyValue(void* destination, const void* source) override;
    // Menus hang under a screen owner's root, take its focus and style
    // source and append their initial entries; items resolve their paths.
    void StartMember(void* address, ScriptObject* owner, ScriptFunctionEntry* function) override;
    UIMenuValueKind Kind() const { return m_kind; }

private:
    UIMenuValueKind m_kind;
};

template <UIMenuValueKind K>
class NtUIMenuTypeOf final : public NtUIMenuFamilyScriptType {
public:
    explicit NtUIMenuTypeOf(const NativeTypeRow& row) : NtUIMenuFamilyScriptType(row, K) {}
};
using NtUIMenu_ScriptType = NtUIMenuTypeOf<UIMenuValueKind::Menu>;
using NtUIMenuItem_ScriptType = NtUIMenuTypeOf<UIMenuValueKind::Item>;
using NtUIMenuBoolItem_ScriptType = NtUIMenuTypeOf<UIMenuValueKind::BoolItem>;
using NtUIMenuEnumItem_ScriptType = NtUIMenuTypeOf<UIMenuValueKind::EnumItem>;
using NtUIWidgetRef_ScriptType = NtUIMenuTypeOf<UIMenuValueKind::WidgetRef>;
using NtUIWidgetStyle_ScriptType = NtUIMenuTypeOf<UIMenuValueKind::WidgetStyle>;
using NtUISpecialItemStyle_ScriptType = NtUIMenuTypeOf<UIMenuValueKind::SpecialItemStyle>;

// The (row, registry index) natives of each type, ascending by row.
const std::vector<std::pair<uint32_t, uint32_t>>& UIMenuFamilyNatives(UIMenuValueKind kind);

// One member path of a record: its key (widget paths; -1 otherwise) and its
// symbols.
struct UIMemberPath {
    int32_t key = -1;
    std::vector<uint16_t> symbols;
};
// Reads `count` consecutive path records from `first`, each `header` bytes
// (8 for member paths, 12 for keyed widget paths: the key first) before its
// 16-bit symbols, padded to 4 bytes. When `record` lies in a loaded script
// image every path must lie in one too; false (and nothing read) otherwise,
// reported once.
bool UIReadMemberPaths(const void* record, const uint8_t* first, uint32_t count, uint32_t header,
                       std::vector<UIMemberPath>* out);

}  // namespace qel

// Adds the seven types to the native class registry.
void UI_RegisterMenuClasses();

namespace qel {

// The item types' side (ui_menu_item_natives.cpp): their rows, their
// records and their start step.
std::vector<std::pair<uint32_t, uint32_t>> UIMenuItemNativeRows(UIMenuValueKind kind);
void UIMenuItem_Construct(UIMenuValueKind kind, void* handle, const void* record);
void UIMenuItem_Start(UIMenuValueKind kind, void* handle, ScriptObject* owner);
// A text's look (its property values) from another, its own text id kept.
class UIText;
void UIText_CopyLook(UIText* from, UIText* to);

}  // namespace qel
