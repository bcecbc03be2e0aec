#include "instance/values/value_owner.h"

#include "core/debug/debug_channels.h"
#include "instance/record/instance.h"
#include "instance/record/instance_pool.h"
#include "script/script_dispatcher.h"
#include "script/script_object.h"
#include "script/script_type.h"

namespace {

constexpr uint32_t kSlotBits = 11;
constexpr uint32_t kSlotMask = (1u << kSlotBits) - 1u;
constexpr uint32_t kSerialMask = 0xFFFFFFFFu >> kSlotBits;
static_assert(kInstancePoolSize < static_cast<int32_t>(kSlotMask), "the slot field holds slot + 1");

}  // namespace

uint32_t VALUE_InstanceId(const Instance* instance) {
    const int32_t slot = INSTANCE_GetSlot(instance);
    if (slot < 0 || instance->serial == 0) return 0;
    return ((instance->serial & kSerialMask) << kSlotBits) | static_cast<uint32_t>(slot + 1);
}

Instance* VALUE_InstanceFromId(uint32_t id) {
    const uint32_t slotField = id & kSlotMask;
    if (slotField == 0) return nullptr;
    Instance* instance = INSTANCE_GetPoolRecord(static_cast<int32_t>(slotField - 1));
    if (instance == nullptr || instance->serial == 0) return nullptr;
    return (instance->serial & kSerialMask) == (id >> kSlotBits) ? instance : nullptr;
}

void VALUE_ReportOwner(qel::ScriptObject* owner, const char* dataName, const char* baseName) {
    const qel::ScriptType* type = owner != nullptr ? owner->GetType() : nullptr;
    QEL_DPRINTF(g_dcScriptCritical,
                "This %s data was defined in a script of type %d, which does not derive from script type %s, and so "
                "will not work (try defining this data in a script of type %s instead)\n",
                dataName, type != nullptr ? static_cast<int>(type->GetScriptId()) : 0, baseName, baseName);
}

Instance* VALUE_StartOwnerInstance(qel::ScriptObject* owner, const char* dataName, bool* bound) {
    auto* instanceObject = dynamic_cast<qel::NsInstance*>(owner);
    if (bound != nullptr) *bound = instanceObject != nullptr;
    if (instanceObject == nullptr) {
        VALUE_ReportOwner(owner, dataName, "Instance");
        return nullptr;
    }
    return instanceObject->m_instance;
}
