/*
 * Packs an instance's pool slot and serial into one id and turns it back into a pointer only while
 * the slot's record still has that serial. ValueOwner wraps the pair, and Start binds it for
 * script owners of the right type.
 */
#include "instance/value_owner.h"

#include "core/debug/debug_channels.h"
#include "instance/instance.h"
#include "instance/instance_pool.h"
#include "instance/instance_script.h"
#include "script/script_object.h"

namespace {
constexpr uint32_t kSlotBits = 11;
constexpr uint32_t kSlotMask = (1u << kSlotBits) - 1;
static_assert(kInstancePoolSize < static_cast<int32_t>(kSlotMask), "slot + 1 must fit the slot bits");
constexpr uint32_t kSerialMask = (1u << (32 - kSlotBits)) - 1;
}  // namespace

uint32_t INSTANCE_GetValueOwnerId(const Instance* instance) {
    if (instance == nullptr || instance->serial == 0) return 0;
    const int32_t slot = INSTANCE_GetSlot(instance);
    if (slot < 0) return 0;
    // Slot 5 with serial 3 gives 3 << 11 | 6 = 6150. The added 1 keeps the slot bits from being
    // zero for a real instance.
    return ((instance->serial & kSerialMask) << kSlotBits) | static_cast<uint32_t>(slot + 1);
}

Instance* INSTANCE_FromValueOwnerId(uint32_t id) {
    if (id == 0 || (id & kSlotMask) == 0) return nullptr;
    Instance* record = INSTANCE_GetPoolRecord(static_cast<int32_t>((id & kSlotMask) - 1));
    if (record == nullptr || record->serial == 0) return nullptr;
    // Both sides are cut to 21 bits, as the id holds no more of the serial.
    return (record->serial & kSerialMask) == (id >> kSlotBits) ? record : nullptr;
}

void ValueOwner::Set(const Instance* instance) { id = INSTANCE_GetValueOwnerId(instance); }

Instance* ValueOwner::Get() const { return INSTANCE_FromValueOwnerId(id); }

bool ValueOwner::Start(qel::ScriptObject* owner, const char* diagnostic) {
    if (owner != nullptr && INSTANCE_IsInstanceScriptType(owner->GetType())) {
        Set(INSTANCE_GetScriptInstance(owner));
        // True tells that the owner's type fits; the id may still be 0 when it has no live
        // instance.
        return true;
    }
    id = 0;
    QEL_DPRINTF(g_dcScriptCritical, "%s\n", diagnostic);
    return false;
}
