/*
 * Drives script sequences through threads that the script manager updates. One kind of thread
 * forwards updates to an object and lives while that object has sequences; the other holds a
 * single sequence and lives while it runs. Starting the second kind finds a function by id, turns
 * the call into a sequence, wraps it in a thread and hands that to the manager.
 */
#include "script/script_thread.h"

#include "core/debug/debug_channels.h"
#include "script/native_script_type.h"
#include "script/script_exec.h"
#include "script/script_manager.h"
#include "script/script_object.h"
#include "script/script_type.h"

namespace qel {

ObjectThread::ObjectThread(ScriptObject* owner) { m_owner.Assign(owner); }
ObjectThread::~ObjectThread() { m_owner.Release(); }

bool ObjectThread::IsAlive() const {
    ScriptObject* owner = GetOwner();
    return owner && owner->HasSequences();
}

void ObjectThread::Finish() {
    // The owner is told while the root still holds it; releasing first would lose the pointer this
    // call needs.
    if (ScriptObject* owner = GetOwner()) owner->ThreadFinished(this);
    m_owner.Release();
}

void ObjectThread::Update(float dt) {
    if (ScriptObject* owner = GetOwner()) owner->Update(dt);
}

ScriptSequenceThread::ScriptSequenceThread(ScriptSequence* sequence) { m_sequence.Assign(sequence); }
ScriptSequenceThread::~ScriptSequenceThread() { m_sequence.Release(); }

bool ScriptSequenceThread::IsAlive() const {
    auto* s = m_sequence.Get<ScriptSequence>();
    return s && s->IsRunning();
}

void ScriptSequenceThread::Finish() {
    // Only stops the sequence; the root keeps it until the destructor.
    if (auto* s = m_sequence.Get<ScriptSequence>()) s->Stop();
}

void ScriptSequenceThread::Update(float dt) {
    if (auto* s = m_sequence.Get<ScriptSequence>()) s->Update(dt);
}

ScriptSequence* CallFunctionAsSequence(ScriptObject* object, ScriptFunctionEntry* entry, int32_t argc,
                                       const uint32_t* args) {
    if (!object || !entry || !object->GetData()) return nullptr;
    if (entry->flags & kFunctionNative) {
        NativeFunction f = GetNativeFunction(entry->nativeFunction);
        // Without a latent form there is no sequence to wait on, so the native is not called.
        if (!f.latent) {
            QEL_DPRINTF(g_dcScriptCritical, "Script %d: a start-up native that is not latent\n",
                        object->GetType()->GetScriptId());
            return nullptr;
        }
        return f.latent(object, argc, args);
    }
    auto* exec = new ScriptExec(object, entry, argc, args, Ref32<void>());
    // Keeps the new execution from being collected during its first update. The hold ends on
    // return, so the caller must root the result, as ScriptSequenceThread does.
    GCRoot hold(exec);
    exec->Update(0.0f);
    return exec;
}

ScriptSequenceThread* StartScriptSequenceThread(ScriptObject* object, uint16_t startupId) {
    if (!object) return nullptr;
    const ScriptTypeImage* image = object->GetType()->GetImage();
    const uint32_t rows = CountedLength(image->functions);
    ScriptFunctionEntry* entry = nullptr;
    for (uint32_t i = 0; i < rows && !entry; ++i) {
        ScriptFunctionEntry& e = image->functions.Get()[i];
        // Rows without info are skipped and the first match wins: for ids 5, 9, 9 and startupId 9,
        // row 1 is taken.
        if (e.info && e.info->functionId == startupId) entry = &e;
    }
    if (!entry) {
        QEL_DPRINTF(g_dcScriptCritical, "Script %d has no start-up function %d\n", object->GetType()->GetScriptId(),
                    startupId);
        return nullptr;
    }
    ScriptManager* manager = GetScriptManager();
    if (!manager) return nullptr;
    // A null sequence still gets a thread, whose IsAlive is false from the start.
    auto* thread = new ScriptSequenceThread(CallFunctionAsSequence(object, entry, 0, nullptr));
    manager->AddThread(thread);  // the manager's reference keeps it
    return thread;
}

}  // namespace qel
