/*
 * Connects the script system and the UI screens in both directions: script calls reach a screen's
 * natives, and events from native code reach script functions. Registration gives the class
 * registry a factory for each screen class; the factory makes a type object, and its Bind then
 * caches the events or binds the natives. The event caches belong to the classes, not to the
 * screens, so a class has to bind before its events can be raised through them. The two hooks set
 * at the end of registration receive plain script objects and check by cast that they are screens.
 */
#include "ui/ui_screens.h"

#include "script/native_args.h"
#include "script/native_classes.h"
#include "script/ui_screen.h"
#include "ui/dialogs.h"
#include "ui/flow/menu_states.h"
#include "ui/flow/online_menu_states.h"
#include "ui/game_data_natives.h"
#include "ui/game_values_natives.h"
#include "ui/save_menu_natives.h"
#include "ui/hud_screen_natives.h"
#include "ui/screens/ui_image_natives.h"
#include "ui/screens/ui_menu_natives.h"
#include "ui/screens/ui_property_natives.h"
#include "ui/screens/ui_animation_natives.h"
#include "ui/screens/ui_timeline_natives.h"
#include "ui/screens/ui_widget_natives.h"
#include "ui/ui_native_types.h"
#include "ui/button_config.h"
#include "ui/display_mode_natives.h"
#include "ui/gamepad_natives.h"
#include "ui/save_name_natives.h"
#include "ui/flow/leaderboards_menu.h"
#include "ui/ui_networking_natives.h"

namespace qel {

namespace {

// Shared by all screens of a class; each Bind of that class writes its cache anew.
ScriptEventCache s_hudEvents;
ScriptEventCache s_onlineEvents;
ScriptEventCache s_profileEvents;

void ReturnFalse(ScriptObject*, int32_t, const uint32_t*, Ref32<void> result) { ResultB(result, false); }
void NoOperation(ScriptObject*, int32_t, const uint32_t*, Ref32<void>) {}
void ScriptNativeNoOpInt(ScriptObject*, int32_t, const uint32_t*, Ref32<void>) {}

// What the script system asks of the screens: the screen natives 6, 7 and 94
// on the global screen object, and the HUD's events on its screen.
bool CallScreenFunction(ScriptObject* object, uint32_t row, Ref32<void> result) {
    auto* screen = dynamic_cast<NsUIScreen*>(object);
    const uint32_t native = UISCREEN_NativeFor(row);
    // Index 0 stands for "no native for this row"; the caller then gets false and `result` stays
    // untouched.
    if (screen == nullptr || native == 0) return false;
    const NativeFunction f = GetNativeFunction(native);
    if (f.immediate == nullptr) return false;
    // The native runs with argc 0 and null arguments, so a row reached this way must not need any.
    f.immediate(screen, 0, nullptr, result);
    return true;
}

bool RaiseScreenEvent(ScriptObject* object, uint32_t event, int32_t argc, const uint32_t* args) {
    // A null object or one of another class casts to null. True means only that the event was
    // passed on, not that a script function handled it.
    auto* screen = dynamic_cast<NsUIScreen*>(object);
    if (screen == nullptr) return false;
    screen->RaiseEvent(event, argc, args);
    return true;
}

}  // namespace

bool NsHUDBaseType::Bind(ScriptType* type) {
    // Goes to NativeScriptType directly, past the immediate base NsUIScreen_ScriptType, whose
    // natives and events stay with its own type.
    NativeScriptType::Bind(type);
    s_hudEvents.Cache(type, {0, 1, 2, 3, 4});
    return true;
}

const ScriptEventCache& NsHUDBaseType::Events() { return s_hudEvents; }

bool NsOnlineScreenType::Bind(ScriptType* type) {
    NativeScriptType::Bind(type);
    // These twelve ids and the 0 to 11 check in RaiseOnlineScreenEvent must change together.
    s_onlineEvents.Cache(type, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11});
    // From here on the online menu states reach the screen's events.
    UI_SetOnlineScreenEventHook(RaiseOnlineScreenEvent);
    return true;
}

const ScriptEventCache& NsOnlineScreenType::Events() { return s_onlineEvents; }

bool NsProfileScreenType::Bind(ScriptType* type) {
    NativeScriptType::Bind(type);
    s_profileEvents.Cache(type, {0, 1, 2});
    return true;
}

const ScriptEventCache& NsProfileScreenType::Events() { return s_profileEvents; }

bool NsCommunityInfoScreenType::Bind(ScriptType* type) {
    // A local static, so the five functions are registered once however often the class binds.
    static const std::vector<std::pair<uint32_t, uint32_t>> rows = {
        {0, RegisterNativeFunction(ReturnFalse)},         {1, RegisterNativeFunction(NoOperation)},
        {2, RegisterNativeFunction(ScriptNativeNoOpInt)}, {3, RegisterNativeFunction(NoOperation)},
        {4, RegisterNativeFunction(ReturnFalse)}};
    NativeScriptType::Bind(type);
    BindNatives(rows);
    return true;
}

void RaiseOnlineScreenEvent(void* screen, int32_t event, int32_t argc, const uint32_t* args) {
    // `screen` must have been a ScriptObject pointer when it became void*; the static_cast takes
    // the address as it is, and only the dynamic_cast after it checks the class.
    auto* object = dynamic_cast<NsOnlineScreen*>(static_cast<ScriptObject*>(screen));
    // A negative event has to stop here, as the unsigned cast below would turn it into a huge
    // index.
    if (object == nullptr || event < 0 || event > 11) return;
    RaiseScriptEvent(object, s_onlineEvents, static_cast<uint32_t>(event), argc, args);
}

}  // namespace qel

namespace {
// Gives each class a plain function of the same signature, which the registry can hold as a
// pointer; each call makes a new type object.
template <class T>
qel::NativeScriptType* Make(const qel::NativeTypeRow& row) {
    return new T(row.package, row.name);
}
}  // namespace

void UI_RegisterScriptScreenClasses() {
    qel::RegisterNativeClassFactory("NsUIScreen", &Make<qel::NsUIScreen_ScriptType>);
    qel::RegisterNativeClassFactory("NsHUDBase", &Make<qel::NsHUDBaseType>);
    qel::RegisterNativeClassFactory("NsOnlineScreen", &Make<qel::NsOnlineScreenType>);
    qel::RegisterNativeClassFactory("NsProfileScreen", &Make<qel::NsProfileScreenType>);
    qel::RegisterNativeClassFactory("NsCommunityInfoScreen", &Make<qel::NsCommunityInfoScreenType>);
    UI_RegisterPropertyClasses();
    UI_RegisterWidgetClasses();
    UI_RegisterMenuClasses();
    UI_RegisterImageClasses();
    UI_RegisterGameDataClass();
    UI_RegisterLeaderboardsClass();
    UI_RegisterGameValuesClass();
    UI_RegisterSaveMenuClasses();
    UI_RegisterDialogClasses();
    UI_RegisterHudScreenClasses();
    UI_RegisterPopupClass();
    UI_RegisterMenuStateClass();
    UI_RegisterTimelineClasses();
    UI_RegisterAnimationClasses();
    UI_RegisterStringFactoryClasses();
    UI_RegisterDisplayOptionClasses();
    UI_RegisterGamepadClass();
    UI_RegisterButtonConfigClass();
    UI_RegisterSaveNameClasses();
    UI_RegisterNetworkingClass();
    qel::UIScreenHooks hooks;
    hooks.callFunction = &qel::CallScreenFunction;
    hooks.raiseEvent = &qel::RaiseScreenEvent;
    qel::UISCREEN_SetHooks(hooks);
}
