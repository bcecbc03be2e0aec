/*
 * Picks a script type for an instance, creates the script object through the script manager, ties
 * the two together and starts the object. INSTANCE_BindScriptObject is the entry: composites go to
 * an installed hook, everything else to INSTANCE_CreateScriptObject. That function tries the
 * passed id, then the id in the object's definition block, then the default id, and gives up with
 * a debug print when none yields a type. The natives are installed by a static initialiser here,
 * ahead of any manager.
 */
#include "instance/values/instance_script.h"

#include "core/debug/debug_channels.h"
#include "data/objects/object_definition.h"
#include "instance/record/instance.h"
#include "instance/birth/instance_birth.h"
#include "instance/messages/instance_message.h"
#include "instance/values/instance_natives.h"
#include "script/native_script_type.h"
#include "script/script_image.h"
#include "script/script_dispatcher.h"
#include "script/script_manager.h"
#include "script/script_object.h"
#include "script/script_section.h"
#include "script/script_type.h"

namespace {

constexpr const char* kInstanceNativeName = "instance";
constexpr const char* kInstanceNativePackage = "game/script/game/game";

// Zero means no default, and the last fallback of INSTANCE_CreateScriptObject is then skipped.
uint32_t s_defaultScriptId = 0;

// The loaded type of the id when it derives from the instance class; the
// failures are reported with the context ("intro", "object").
qel::ScriptType* FindInstanceType(qel::ScriptManager* manager, uint32_t id, const char* context) {
    // Id 0 stands for no script and is not reported, so the caller moves quietly to its next
    // candidate.
    if (id == 0) return nullptr;
    qel::ScriptType* type = manager->FindScriptTypeByRuntimeId(id, context, nullptr);
    if (type == nullptr) return nullptr;
    // A type outside the instance class counts as missing after the report, so a wrong script on
    // the intro still lets the object's own script be used.
    if (!INSTANCE_IsInstanceScriptType(type)) {
        QEL_DPRINTF(g_dcScriptCritical, "Script %d/%d must inherit from %s\n", type->GetPackageId(),
                    type->GetScriptId(), "Instance");
        return nullptr;
    }
    return type;
}

// Any program that binds instances to scripts links this file: the natives and
// value types join the script library's registry before a manager exists.
const bool s_nativesInstalled = (INSTANCE_InstallScriptNatives(), true);

InstanceCompositeBindHook s_compositeBind = nullptr;

}  // namespace

void INSTANCE_SetDefaultScriptId(uint32_t resourceId) { s_defaultScriptId = resourceId; }
uint32_t INSTANCE_GetDefaultScriptId() { return s_defaultScriptId; }

bool INSTANCE_IsInstanceScriptType(const qel::ScriptType* type) {
    qel::ScriptManager* manager = GetScriptManager();
    if (manager == nullptr || type == nullptr) return false;
    const qel::NativeScriptType* native = manager->FindNativeType(kInstanceNativeName, kInstanceNativePackage);
    if (native == nullptr) return false;
    // The walk starts at the type itself, so a type bound directly to the native class passes as
    // well as one several bases below it. Native types are compared by pointer.
    for (const qel::ScriptType* t = type; t != nullptr; t = t->GetBaseType()) {
        if (t->GetNativeType() == native) return true;
    }
    return false;
}

void INSTANCE_BindScriptObject(Instance* instance, uint32_t scriptID, void* scriptData) {
    if (instance == nullptr) return;
    // An uber-object composite binds its script object itself and shares it
    // with its sections; it answers 371.
    if (INSTANCE_Query(instance, kQueryUberComposite) != 0) {
        if (s_compositeBind != nullptr) s_compositeBind(instance, scriptID, scriptData);
        return;
    }
    INSTANCE_CreateScriptObject(instance, scriptID, scriptData);
}

void INSTANCE_SetCompositeBindHook(InstanceCompositeBindHook hook) { s_compositeBind = hook; }

void INSTANCE_CreateScriptObject(Instance* instance, uint32_t scriptID, void* /*scriptData*/) {
    qel::ScriptManager* manager = GetScriptManager();
    if (instance == nullptr || manager == nullptr) return;
    qel::ScriptType* type = FindInstanceType(manager, scriptID, "intro");
    if (type == nullptr) {
        const ObjectDefinitionBlock* block = INSTANCE_GetDefinitionBlock(instance);
        if (block != nullptr) type = FindInstanceType(manager, block->scriptId, "object");
    }
    if (type == nullptr && s_defaultScriptId != 0) type = ScriptSection::FindScriptType(s_defaultScriptId);
    if (type == nullptr) {
        QEL_DPRINTF(g_dcInstance, "Could not find script game/script/game/instance\n");
        return;
    }
    qel::ScriptObject* object = manager->CreateObject(type->GetPackageId(), type->GetImage()->instantiatedId);
    if (object == nullptr) {
        QEL_DPRINTF(g_dcInstance, "Could not create script object %d/%d\n", type->GetPackageId(), type->GetScriptId());
        return;
    }
    // The links in both directions are set before StartObject, because script code run by the
    // start may call natives that need m_instance or code that reads instance->scriptObject.
    instance->scriptHold.Assign(object);
    instance->scriptObject = object;
    INSTANCE_BindScriptInstance(object, instance);
    object->StartObject();
}

void INSTANCE_BindScriptInstance(qel::ScriptObject* object, Instance* instance) {
    // The cast gives null for a null object or one of another class, so both are ignored here.
    if (auto* bound = dynamic_cast<qel::NsInstance*>(object)) bound->BindInstance(instance);
}

Instance* INSTANCE_GetScriptInstance(const qel::ScriptObject* object) {
    const auto* bound = dynamic_cast<const qel::NsInstance*>(object);
    return bound != nullptr ? bound->m_instance : nullptr;
}
