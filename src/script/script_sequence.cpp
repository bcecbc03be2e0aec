/*
 * Stops a sequence, then picks immediate or deferred destruction by script execution depth.
 */
#include "script/script_sequence.h"

#include "script/garbage_collector.h"
#include "script/script_exec.h"

namespace qel {

void DestroySequence(ScriptSequence* sequence) {
    if (!sequence) return;
    sequence->Stop();
    if (ScriptExec_GetDepth() == 0) {
        if (GarbageCollector* gc = GetGarbageCollector()) gc->Destroy(sequence);
        return;
    }
    // Executions still on the stack may be using it.
    DeferDestruction(sequence);
}

}  // namespace qel
