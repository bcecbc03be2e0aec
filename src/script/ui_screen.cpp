/*
 * Passes calls from the script system up to the user interface through installed hooks, and keeps
 * the global screen object in one collector root. A HUD event is offered to the hook first; if
 * there is no hook or it declines, the event is raised through the object's own class chain.
 */
#include "script/ui_screen.h"

#include "script/gc_handle.h"
#include "script/script_manager.h"
#include "script/script_image.h"
#include "script/script_object.h"
#include "script/script_type.h"

namespace qel {

namespace {

UIScreenHooks s_hooks;

GCRoot& GlobalScreenRoot() {
    static GCRoot root;
    return root;
}

}  // namespace

void UISCREEN_SetHooks(const UIScreenHooks& hooks) { s_hooks = hooks; }

bool UISCREEN_CallFunction(ScriptObject* screen, uint32_t row, Ref32<void> result) {
    if (screen == nullptr || (row != 6 && row != 7 && row != 94) || s_hooks.callFunction == nullptr) return false;
    return s_hooks.callFunction(screen, row, result);
}

void UISCREEN_RaiseHudEvent(uint32_t event, int32_t argc, const uint32_t* args) {
    ScriptManager* m = GetScriptManager();
    ScriptObject* screen = m != nullptr ? m->GetHudScreenObject() : nullptr;
    if (screen == nullptr) return;
    if (s_hooks.raiseEvent != nullptr && s_hooks.raiseEvent(screen, event, argc, args)) return;
    // Another object (a stand-in without the UI) hears the event by the event
    // table of the nearest class of its chain that has the event.
    for (const ScriptType* type = screen->GetType(); type != nullptr; type = type->GetBaseType()) {
        const ScriptTypeImage* image = type->GetImage();
        // A class whose event table is too short is passed over, so event 120 goes to the nearest
        // class with more than 120 events. If the chain has none, the event is dropped.
        if (image == nullptr || event >= CountedLength(image->events)) continue;
        ScriptEventCache cache;
        cache.Cache(type, {event});
        RaiseScriptEvent(screen, cache, event, argc, args);
        return;
    }
}

ScriptObject* UISCREEN_GetGlobalScreenObject() { return GlobalScreenRoot().Get<ScriptObject>(); }

void UISCREEN_SetGlobalScreenObject(ScriptObject* object) {
    if (object != nullptr) GlobalScreenRoot().Assign(object);
    else GlobalScreenRoot().Release();
}

}  // namespace qel
