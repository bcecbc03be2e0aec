// The widget value types of the UI package that the demo's screens hold
// ("uitext", "uidebugtext", "uitextentry" of "game/script/ui/ui"), and the
// widget members of the first menu's screen (menu0): a text (fit mode 4,
// 12 characters at most, alignment words 1 and 8), a debug text and an
// entry without data, and a button; a menu ("uimenu") whose two initial
// entries name the screen's choice item and a member it does not have, and
// that choice item ("uimenuenumitem", options 101, 102 and 103). Its
// menu-enter event prints "demo: text <GetMaxChars> <GetAlignment>", "demo:
// debug <GetText>", "demo: entry <length of GetAllowedChars>", "demo: menu
// entries <GetEntryCount>", sets the choice to 2 and prints "demo: choice
// <GetValue>" and "demo: option <FindOption(103)>".
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "datagen/script_writer.h"

namespace datagen {

constexpr uint32_t kDemoUiTextId = 11920;
constexpr uint32_t kDemoUiDebugTextId = 11921;
constexpr uint32_t kDemoUiTextEntryId = 11922;
constexpr uint32_t kDemoUiMenuId = 11923;
constexpr uint32_t kDemoUiEnumItemId = 11924;
// The member symbol of menu0's choice item, which its menu's first initial
// entry names.
constexpr uint16_t kDemoChoiceSymbol = 0x6E01;

// The value types, with the rows the demo's scripts call.
std::vector<ScriptTypeBuilder> DemoWidgetValueTypes();

// Adds menu0's widget members and their texts from data offset `at` on
// (`*end` takes the first offset after them; the button's type is
// `buttonTypeId`) and returns the menu-enter code that prints them, which
// uses the enter function's int local at 12 and string local at 20.
std::string DemoMenu0Widgets(ScriptTypeBuilder& screen, uint16_t at, uint32_t buttonTypeId, const std::string& coreN,
                             uint16_t* end);

}  // namespace datagen
