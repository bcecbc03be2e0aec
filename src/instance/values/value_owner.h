// What the script values that act on their owner's instance share: holding the
// instance by a 32-bit id (pool slot and serial) instead of a pointer, so a
// value that outlives its instance reads as unbound rather than dangling, and
// the owner test of their start operation with its diagnostic. Main thread only.
#pragma once
#include <cstdint>

struct Instance;

namespace qel {
class ScriptObject;
}

// The id of a live pooled instance: slot + 1 in the low 11 bits, the low 21
// bits of its serial above them. 0 for null, a free record or a record outside
// the main pool.
uint32_t VALUE_InstanceId(const Instance* instance);
// The instance an id names while that same instance is live; null for 0, an
// id of a destroyed instance or of a recycled record.
Instance* VALUE_InstanceFromId(uint32_t id);

// The start operation's owner test: when the owner is an instance script
// object, its instance (null while the object is not bound to one). Otherwise
// null after "This <dataName> data was defined in a script of type %d, which
// does not derive from script type Instance, ..." on "ScriptCritical". `bound`
// tells the two nulls apart.
Instance* VALUE_StartOwnerInstance(qel::ScriptObject* owner, const char* dataName, bool* bound = nullptr);
// The diagnostic alone, for values whose owners must derive from `baseName`.
void VALUE_ReportOwner(qel::ScriptObject* owner, const char* dataName, const char* baseName);
