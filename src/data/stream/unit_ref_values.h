// The unit reference value ("unitref", 12 bytes: the stream-side UnitRef):
// equality, the unit's load, dump and script object, its stickies, and the
// sequence a script waits on until file loading has finished
// (NtLoadingSequence). Main thread only.
#pragma once
#include <cstdint>

#include "core/memory/ref32.h"
#include "script/native_script_type.h"
#include "script/script_sequence.h"

namespace qel {

// Writes a reference to unit `id` into a unit reference result slot (an
// already constructed value): the id and a copy of the loaded unit's name.
void StoreUnitRefResult(Ref32<void> result, int32_t id);

class UnitRef;
// True when the first id is not 0 and equals the second.
bool UnitRefEquals(const UnitRef& a, const UnitRef& b);

class NtUnitRefScriptType : public NativeScriptType {
public:
    NtUnitRefScriptType(const char* package, const char* name) : NativeScriptType(package, name, 12, 4, true) {}
    const char* GetName() const override { return m_name; }
    bool Bind(ScriptType* type) override;
    // Source: {u16 unit id}.
    void ConstructValue(void* address, const void* source) override;
    void DestructValue(void* address) override;
    void CopyValue(void* destination, const void* source) override;
    // Takes the owner; a member of a game-base object (not a function local)
    // joins the script unit listeners.
    void StartMember(void* address, ScriptObject* owner, ScriptFunctionEntry* function) override;
};

// Running while not stopped and the multi file system is reading.
class NtLoadingSequence : public ScriptSequence {
public:
    const char* GetTypeName() const override { return "NtLoadingSequence"; }
    bool IsRunning() const override;
    void Stop() override { m_running = 0; }
    void Update(float) override {}

private:
    uint8_t m_running = 1;
};

}  // namespace qel

// Adds the unit reference value type to the native class registry; call before
// the script manager is made.
void STREAM_RegisterUnitRefClass();
