// The scenario reference value ("scenarioref", 4 bytes: the scenario id):
// equality and the scenario's script object. Main thread only.
#pragma once

#include "script/native_script_type.h"

namespace qel {

class NtScenarioRefScriptType : public NativeScriptType {
public:
    NtScenarioRefScriptType(const char* package, const char* name) : NativeScriptType(package, name, 4, 4, false) {}
    const char* GetName() const override { return m_name; }
    bool Bind(ScriptType* type) override;
    void ConstructValue(void* address, const void* source) override;
    void CopyValue(void* destination, const void* source) override;
};

}  // namespace qel
