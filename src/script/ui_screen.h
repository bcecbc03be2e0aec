// What the script system reaches of the user-interface screens, which sit
// above it (ui/screens): the screen functions that core natives 31-33 call on
// the global screen object an object family keeps (6, 7 and 94), and the
// HUD's events on the script manager's HUD screen object (114-121 and 138,
// the HUD elements and the reticle 139 and 140). The UI installs the hooks;
// until then nothing is called and the HUD's events go to the HUD object by
// its own class's event table. Main thread only.
#pragma once
#include "script/core_base.h"

namespace qel {

// The HUD screen's two events that follow the game's HUD elements: an
// element shown or hidden {element 1..31, 1 shown / 0 hidden} and the aim
// reticle moved {x, y as float words, fractions of the virtual screen}.
// Functions 139 and 140 of the screen class, numbers no other event or
// native of the class takes.
inline constexpr uint32_t kHudElementEvent = 139;
inline constexpr uint32_t kHudReticleEvent = 140;

struct UIScreenHooks {
    // Screen function `row` of a screen object; false when it is none or the
    // row is not one of its natives.
    bool (*callFunction)(ScriptObject* screen, uint32_t row, Ref32<void> result) = nullptr;
    // An event of a screen object; false when the object is no screen.
    bool (*raiseEvent)(ScriptObject* screen, uint32_t event, int32_t argc, const uint32_t* args) = nullptr;
};
void UISCREEN_SetHooks(const UIScreenHooks& hooks);

// Calls screen function `row` (6, 7 or 94) of a screen object; false (nothing
// called) for another row, an object that is not a screen or without the UI.
bool UISCREEN_CallFunction(ScriptObject* screen, uint32_t row, Ref32<void> result);

// Raises `event` with the argument words on the script manager's HUD screen
// object; nothing without one.
void UISCREEN_RaiseHudEvent(uint32_t event, int32_t argc, const uint32_t* args);

// The global screen object an object family keeps (one root); null while
// none is set. Setting null releases it.
ScriptObject* UISCREEN_GetGlobalScreenObject();
void UISCREEN_SetGlobalScreenObject(ScriptObject* object);

}  // namespace qel
