// The native base of the game's user-interface screens (NsUIScreen). The HUD
// screen object (the script manager's HUD screen) is one: the level-info and
// objective code tells the HUD through its events 114-121 and 138, the HUD
// elements and the reticle through 139 and 140. Another is
// the global screen object an object family keeps, which the core natives
// 31-33 call through the screen's functions 6, 7 and 94. Main thread only.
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

class NsUIScreen : public NsCoreBase {
public:
    using NsCoreBase::NsCoreBase;
};

class NsUIScreenType : public NsCoreBaseType {
public:
    using NsCoreBaseType::NsCoreBaseType;
    // Binds functions 6 and 7 (nothing yet) and 94 (false) where the class
    // has no native of its own there, records those three entries and caches
    // the events.
    bool Bind(ScriptType* type) override;
    // Events 114-121 and 138 (the HUD's hint, message, item, part, progress and
    // refresh events), 139 and 140 (its elements and reticle).
    static const ScriptEventCache& Events();

protected:
    ScriptObject* MakeObject(ScriptType* type) override { return new NsUIScreen(type); }
};

// Calls screen function `row` (6, 7 or 94) of a screen object through the
// entry recorded when the class bound; false (nothing called) for another row,
// an object that is not a screen or a row without a native.
bool UISCREEN_CallFunction(ScriptObject* screen, uint32_t row, Ref32<void> result);

// Raises `event` with the argument words on the script manager's HUD screen
// object; nothing without one.
void UISCREEN_RaiseHudEvent(uint32_t event, int32_t argc, const uint32_t* args);

// The global screen object an object family keeps (one root); null while
// none is set. Setting null releases it.
ScriptObject* UISCREEN_GetGlobalScreenObject();
void UISCREEN_SetGlobalScreenObject(ScriptObject* object);

}  // namespace qel
