// The binding of an instance to its script object: the intro's script type,
// else the object's, else the default instance type, created through the
// script manager, told its instance and started. Game thread only.
#pragma once
#include <cstdint>

struct Instance;
namespace qel {
class ScriptObject;
class ScriptType;
}  // namespace qel

// The default instance script's resource id (the general bank's class entry
// 130), set when the global banks load; 0 = none.
void INSTANCE_SetDefaultScriptId(uint32_t resourceId);
uint32_t INSTANCE_GetDefaultScriptId();

// True when the type is, or derives from, a type bound to the native
// "instance" class.
bool INSTANCE_IsInstanceScriptType(const qel::ScriptType* type);

// Uber-object composites bind their script object themselves (query 371);
// everything else goes through INSTANCE_CreateScriptObject.
void INSTANCE_BindScriptObject(Instance* instance, uint32_t scriptID, void* scriptData);
// The composite's own binding (installed by the uber object code): it births
// the sections and shares its script object with them. None installed: a
// composite gets no script object.
using InstanceCompositeBindHook = void (*)(Instance* instance, uint32_t scriptID, void* scriptData);
void INSTANCE_SetCompositeBindHook(InstanceCompositeBindHook hook);
void INSTANCE_CreateScriptObject(Instance* instance, uint32_t scriptID, void* scriptData);
// Stores the instance in an instance script object (null unbinds); other
// objects are left alone.
void INSTANCE_BindScriptInstance(qel::ScriptObject* object, Instance* instance);
// The bound instance of an instance script object, or null.
Instance* INSTANCE_GetScriptInstance(const qel::ScriptObject* object);
