// The input script value ("input", one word: a collector handle on its owner)
// and the per-frame pass that raises game-base event 16 for every newly
// pressed action on the owners of the registered values. Main thread only.
#pragma once
#include "script/native_script_type.h"

namespace qel {

class NtInputScriptType : public NativeScriptType {
public:
    NtInputScriptType(const char* package, const char* name) : NativeScriptType(package, name, 4, 4, true) {}
    const char* GetName() const override { return m_name; }
    void ConstructValue(void* address, const void* source) override;
    void DestructValue(void* address) override;
    void CopyValue(void* destination, const void* source) override;
    // Takes the owner; a member of a game-base object (not a function local)
    // joins the registry of input values.
    void StartMember(void* address, ScriptObject* owner, ScriptFunctionEntry* function) override;
};

// For player 0 then 1 when its registry flag is set, for each action 1..146
// newly pressed, event 16 (action value by address, player) on the owner of
// every registered value in order; owners that no longer resolve are skipped.
void SCRIPT_RaiseInputActionEvents();

}  // namespace qel
