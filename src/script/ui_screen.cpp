#include "script/ui_screen.h"

#include "script/gc_handle.h"
#include "script/native_args.h"
#include "script/script_image.h"
#include "script/script_manager.h"
#include "script/script_object.h"
#include "script/script_type.h"

namespace qel {

namespace {

ScriptEventCache s_screenEvents;
// The native of each recorded row as the last bound screen class has it.
uint32_t s_rowNatives[3] = {};
constexpr uint32_t kRows[3] = {6, 7, 94};

GCRoot& GlobalScreenRoot() {
    static GCRoot root;
    return root;
}

void NoOperation(ScriptObject*, int32_t, const uint32_t*, Ref32<void>) {}
void ReturnFalse(ScriptObject*, int32_t, const uint32_t*, Ref32<void> result) { ResultB(result, false); }

int32_t RowSlot(uint32_t row) {
    for (int32_t k = 0; k < 3; ++k)
        if (kRows[k] == row) return k;
    return -1;
}

}  // namespace

bool NsUIScreenType::Bind(ScriptType* type) {
    // Its own rows only: the core rows and events stay the core type's.
    NativeScriptType::Bind(type);
    static const uint32_t noOperation = RegisterNativeFunction(NoOperation);
    static const uint32_t returnFalse = RegisterNativeFunction(ReturnFalse);
    const ScriptTypeImage* image = type != nullptr ? type->GetImage() : nullptr;
    const uint32_t count = image != nullptr ? CountedLength(image->functions) : 0;
    for (int32_t k = 0; k < 3; ++k) {
        const uint32_t row = kRows[k];
        if (row >= count) {
            s_rowNatives[k] = 0;
            continue;
        }
        ScriptFunctionEntry& entry = image->functions.Get()[row];
        if ((entry.flags & kFunctionNative) != 0 && entry.nativeFunction == 0)
            SetNative(row, row == 94 ? returnFalse : noOperation);
        s_rowNatives[k] = entry.nativeFunction;
    }
    s_screenEvents.Cache(type, {114, 115, 116, 117, 118, 119, 120, 121, 138, kHudElementEvent, kHudReticleEvent});
    return true;
}

const ScriptEventCache& NsUIScreenType::Events() { return s_screenEvents; }

bool UISCREEN_CallFunction(ScriptObject* screen, uint32_t row, Ref32<void> result) {
    const int32_t k = RowSlot(row);
    if (screen == nullptr || k < 0 || dynamic_cast<NsUIScreen*>(screen) == nullptr) return false;
    const NativeFunction native = GetNativeFunction(s_rowNatives[k]);
    if (native.immediate == nullptr) return false;
    native.immediate(screen, 0, nullptr, result);
    return true;
}

void UISCREEN_RaiseHudEvent(uint32_t event, int32_t argc, const uint32_t* args) {
    ScriptManager* m = GetScriptManager();
    ScriptObject* screen = m != nullptr ? m->GetHudScreenObject() : nullptr;
    if (screen == nullptr) return;
    // A screen of the UI screen class has its events cached at bind; another
    // object (tests, stand-ins) is looked up by its own type.
    if (dynamic_cast<NsUIScreen*>(screen) != nullptr) {
        RaiseScriptEvent(screen, NsUIScreenType::Events(), event, argc, args);
        return;
    }
    ScriptEventCache cache;
    cache.Cache(screen->GetType(), {event});
    RaiseScriptEvent(screen, cache, event, argc, args);
}

ScriptObject* UISCREEN_GetGlobalScreenObject() { return GlobalScreenRoot().Get<ScriptObject>(); }

void UISCREEN_SetGlobalScreenObject(ScriptObject* object) {
    if (object != nullptr) GlobalScreenRoot().Assign(object);
    else GlobalScreenRoot().Release();
}

}  // namespace qel
