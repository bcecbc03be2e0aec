#include "script/script_exec.h"

#include <vector>

#include "script/script_object.h"

namespace qel {

namespace {
std::vector<ScriptExec*> s_executions;
}  // namespace

ScriptExec::ScriptExec(ScriptObject* self, ScriptFunctionEntry* entry, int32_t, const uint32_t*, Ref32<void>)
    : m_self(self), m_running(false) {
    (void)entry;
    if (GCNode* node = GC_GetNode(GetGCNode())) node->flags |= kGCNodeTraced;
    ShadeGCObject(self);
}

void ScriptExec::Update(float) {
    // No code runs yet: an execution ends in its first update.
    m_running = false;
}

void ScriptExec::Trace() { ShadeGCObject(m_self); }

int32_t ScriptExec_GetDepth() { return static_cast<int32_t>(s_executions.size()); }
void ScriptExec_EnterExecution(ScriptExec* exec) { s_executions.push_back(exec); }
void ScriptExec_LeaveExecution() {
    if (!s_executions.empty()) s_executions.pop_back();
}
void ScriptExec_AbortFramesOf(ScriptObject*) {}

}  // namespace qel
