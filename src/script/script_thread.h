// The virtual machine's two threads: ObjectThread updates an object's running
// sequences each frame while it has any; ScriptSequenceThread drives one
// sequence to its end. Also the two ways native code starts script work as a
// sequence. Main thread only.
#pragma once
#include <cstdint>

#include "script/gc_handle.h"
#include "script/script_sequence.h"

namespace qel {

class ScriptObject;
struct ScriptFunctionEntry;

class ObjectThread : public ScriptThread {
public:
    // Holds the owner as a root; the owner keeps a pointer back (its EnsureThread
    // made the thread and adds it to the script manager).
    explicit ObjectThread(ScriptObject* owner);
    ~ObjectThread() override;
    bool IsAlive() const override;
    void Finish() override;
    void Update(float dt) override;
    bool CanPause() const override { return false; }
    ScriptObject* GetOwner() const { return m_owner.Get<ScriptObject>(); }

private:
    GCRoot m_owner;
};

class ScriptSequenceThread : public ScriptThread {
public:
    explicit ScriptSequenceThread(ScriptSequence* sequence);
    ~ScriptSequenceThread() override;
    bool IsAlive() const override;
    void Finish() override;
    void Update(float dt) override;
    bool CanPause() const override { return false; }

private:
    GCRoot m_sequence;
};

// Null without an entry or without the object's data block; a native entry is
// called as a latent native and its sequence returned; a script entry becomes
// an execution updated once with dt 0 and returned, finished or not.
ScriptSequence* CallFunctionAsSequence(ScriptObject* object, ScriptFunctionEntry* entry, int32_t argc,
                                       const uint32_t* args);

// Runs the function of the object's type whose function id is `startupId` as a
// sequence driven by a new ScriptSequenceThread added to the script manager;
// returns the thread. Without such a function no thread starts (logged on
// "ScriptCritical") and the result is null.
ScriptSequenceThread* StartScriptSequenceThread(ScriptObject* object, uint16_t startupId);

}  // namespace qel
