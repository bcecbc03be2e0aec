// The demo's options screen: the value types of the UI package it calls
// ("stdscreenmgr", "uiwindisplaymode", "uiwinsave" of "game/script/ui/ui")
// and "demooptions", the options screen class the general bank names. The
// first menu (menu0) creates and opens it once it has opened the load menu;
// its open event sets the aspect option to 2 (16:10), which the display
// mode takes as its first choice, steps it on (NextAspect), applies the mode
// and prints "demo: aspect <option 18>", then "demo: default save
// <GetDefaultSaveName>".
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "datagen/script_writer.h"

namespace datagen {

constexpr uint32_t kDemoStdScreenMgrId = 12200;
constexpr uint32_t kDemoUiDisplayModeId = 12201;
constexpr uint32_t kDemoUiWinSaveId = 12202;
constexpr uint32_t kDemoOptionsScreenId = 12203;

// The texts the general bank names for the option screens.
constexpr uint16_t kDemoCountdownTextId = 5340;
constexpr uint16_t kDemoAntialiasingOffTextId = 5341;
constexpr uint16_t kDemoQualityTextIds[8] = {5342, 5343, 5344, 5345, 5346, 5347, 5348, 5349};
constexpr uint16_t kDemoDefaultControllerTextId = 5350;
constexpr uint16_t kDemoDefaultSaveNameTextId = 5351;
constexpr const char* kDemoDefaultSaveName = "Saved game";

// The value types and the screen class; `coreId`, `uiScreenId` and
// `gameDataId` are the demo's core, UI screen and game-data types.
std::vector<ScriptTypeBuilder> DemoOptionTypes(uint32_t coreId, uint32_t uiScreenId, uint32_t gameDataId,
                                               const char* demoPath);

// Adds menu0's standard-screen manager at data offset `at` (`*end` takes
// the first offset after it) and returns the menu-enter code that creates
// and opens the options screen.
std::string DemoMenu0Options(ScriptTypeBuilder& screen, uint16_t at, uint16_t* end);

}  // namespace datagen
