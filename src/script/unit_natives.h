// The unit side of the script system: the natives of a stream unit's script
// object (NsUnit), the unit reference value ("unitref", 12 bytes: the
// stream-side UnitRef), the scenario reference value ("scenarioref") and the
// sequence a script waits on until file loading has finished
// (NtLoadingSequence). Main thread only.
#pragma once
#include <cstdint>
#include <utility>
#include <vector>

#include "script/native_script_type.h"
#include "script/script_sequence.h"

namespace qel {

// NsUnit natives by row (0-3, 10-15, 19, 20).
const std::vector<std::pair<uint32_t, uint32_t>>& UnitObjectNatives();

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

class NtScenarioRefScriptType : public NativeScriptType {
public:
    NtScenarioRefScriptType(const char* package, const char* name) : NativeScriptType(package, name, 4, 4, false) {}
    const char* GetName() const override { return m_name; }
    bool Bind(ScriptType* type) override;
    void ConstructValue(void* address, const void* source) override;
    void CopyValue(void* destination, const void* source) override;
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
