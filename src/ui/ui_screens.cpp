#include "ui/ui_screens.h"

#include "script/native_args.h"
#include "script/native_classes.h"
#include "ui/online_menu.h"

namespace qel {

namespace {

ScriptEventCache s_onlineEvents;
ScriptEventCache s_profileEvents;

void ReturnFalse(ScriptObject*, int32_t, const uint32_t*, Ref32<void> result) { ResultB(result, false); }
void NoOperation(ScriptObject*, int32_t, const uint32_t*, Ref32<void>) {}
void ScriptNativeNoOpInt(ScriptObject*, int32_t, const uint32_t*, Ref32<void>) {}

}  // namespace

bool NsOnlineScreenType::Bind(ScriptType* type) {
    NativeScriptType::Bind(type);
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
    static const std::vector<std::pair<uint32_t, uint32_t>> rows = {
        {0, RegisterNativeFunction(ReturnFalse)},         {1, RegisterNativeFunction(NoOperation)},
        {2, RegisterNativeFunction(ScriptNativeNoOpInt)}, {3, RegisterNativeFunction(NoOperation)},
        {4, RegisterNativeFunction(ReturnFalse)}};
    NativeScriptType::Bind(type);
    BindNatives(rows);
    return true;
}

void RaiseOnlineScreenEvent(void* screen, int32_t event, int32_t argc, const uint32_t* args) {
    auto* object = dynamic_cast<NsOnlineScreen*>(static_cast<ScriptObject*>(screen));
    if (object == nullptr || event < 0 || event > 11) return;
    RaiseScriptEvent(object, s_onlineEvents, static_cast<uint32_t>(event), argc, args);
}

}  // namespace qel

namespace {
template <class T>
qel::NativeScriptType* Make(const qel::NativeTypeRow& row) {
    return new T(row.package, row.name);
}
}  // namespace

void UI_RegisterScriptScreenClasses() {
    qel::RegisterNativeClassFactory("NsOnlineScreen", &Make<qel::NsOnlineScreenType>);
    qel::RegisterNativeClassFactory("NsProfileScreen", &Make<qel::NsProfileScreenType>);
    qel::RegisterNativeClassFactory("NsCommunityInfoScreen", &Make<qel::NsCommunityInfoScreenType>);
}
