// The picture and gauge value types of the UI package that the demo's first
// menu screen holds ("uibitmap", "uimeter", "uislider" of
// "game/script/ui/ui"), and its members of them: a bitmap showing the
// shader library's unit-object texture in a square at the screen's centre,
// a meter built from a record of range 0-100 and value 150, and a slider
// without data. Its menu-enter event prints "demo: meter <GetValue>", sets
// the slider to 150 and prints "demo: slider <GetValue>", then "demo: bitmap
// <GetTexture>".
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "datagen/script_writer.h"

namespace datagen {

constexpr uint32_t kDemoUiBitmapId = 12020;
constexpr uint32_t kDemoUiMeterId = 12021;
constexpr uint32_t kDemoUiSliderId = 12022;

// The bitmap's rectangle in the root square (fractions of its side, y down
// from the top) and its texture.
constexpr float kDemoBitmapCentre[2] = {0.5f, 0.5f};
constexpr float kDemoBitmapSide = 0.25f;
uint32_t DemoBitmapTexture();

// The value types, with the rows the demo's scripts call.
std::vector<ScriptTypeBuilder> DemoPictureValueTypes();

// Adds menu0's picture members and their texts from data offset `at` on
// (`*end` takes the first offset after them) and returns the menu-enter code
// that prints them, which uses the enter function's int local at 12 and
// float local at 16.
std::string DemoMenu0Pictures(ScriptTypeBuilder& screen, uint16_t at, const std::string& coreN, uint16_t* end);

// Adds the same bitmap to the main menu's screen (menu2), which the front
// end shows once the intro has played, at data offset `at` (`*end` takes
// the first offset after it).
void DemoMenu2Picture(ScriptTypeBuilder& screen, uint16_t at, uint16_t* end);

}  // namespace datagen
