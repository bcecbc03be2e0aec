// What the script values that act on their owner's instance share: the owner
// held as a 32-bit id (pool slot and serial), so that a value whose instance
// was destroyed or whose record was reused reads as unbound instead of holding
// a dangling pointer, and the start-time binding with its diagnostic for owners
// whose script type does not derive from Instance. Game thread only.
#pragma once
#include <cstdint>

struct Instance;
namespace qel {
class ScriptObject;
}

// One 32-bit word inside a script value: bits 0-10 the pool slot + 1, bits
// 11-31 the low 21 bits of the instance's serial; 0 = none.
struct ValueOwner {
    uint32_t id;

    // Records the instance (a record outside the pool, or one not live, records
    // none).
    void Set(const Instance* instance);
    void Clear() { id = 0; }
    // The instance while its slot still holds the same live record; else null.
    Instance* Get() const;
    bool IsSet() const { return id != 0; }

    // The start of a value member: binds to the owner's instance when the
    // owner's script type is, or derives from, the script type Instance, and
    // answers true; otherwise logs `diagnostic` (a whole line, printed as is)
    // on "ScriptCritical", leaves the value unbound and answers false.
    bool Start(qel::ScriptObject* owner, const char* diagnostic);
};
static_assert(sizeof(ValueOwner) == 4 && alignof(ValueOwner) == 4);

// The id ValueOwner keeps for an instance (0 for none).
uint32_t INSTANCE_GetValueOwnerId(const Instance* instance);
// The instance of an id while it is still that instance, else null.
Instance* INSTANCE_FromValueOwnerId(uint32_t id);
