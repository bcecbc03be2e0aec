// Script executions: a script function running on behalf of an object. This
// form runs no code yet: an execution is created for a call and is finished at
// once (the interpreter replaces it). The execution depth is what the
// collector consults to defer destruction.
#pragma once
#include <cstdint>

#include "core/memory/ref32.h"
#include "script/script_sequence.h"

namespace qel {

class ScriptObject;
struct ScriptFunctionEntry;

class ScriptExec : public ScriptSequence {
public:
    ScriptExec(ScriptObject* self, ScriptFunctionEntry* entry, int32_t argc, const uint32_t* args,
               Ref32<void> result);
    const char* GetTypeName() const override { return "ScriptExec"; }
    bool IsRunning() const override { return m_running; }
    void Stop() override { m_running = false; }
    void Update(float dt) override;
    void Trace() override;

private:
    ScriptObject* m_self;
    bool m_running = false;
};

// Executions running now (nested); 0 outside script code.
int32_t ScriptExec_GetDepth();
void ScriptExec_EnterExecution(ScriptExec* exec);
void ScriptExec_LeaveExecution();

}  // namespace qel

namespace qel {
// Marks aborted every frame of a running execution whose self is the object.
void ScriptExec_AbortFramesOf(ScriptObject* object);
}  // namespace qel
