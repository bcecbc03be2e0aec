// Script sequences (things a script can wait on: executions, native latent
// operations) and script threads (what the script manager updates each frame).
// Main thread only.
#pragma once
#include <cstdint>

#include "core/containers/rc_object.h"
#include "script/gc_handle.h"

namespace qel {

class ScriptSequence : public GCObject {
public:
    const char* GetTypeName() const override { return "ScriptSequence"; }
    virtual bool IsRunning() const = 0;
    virtual void Stop() = 0;
    virtual void Update(float dt) = 0;
};

// Stops the sequence, then destroys it now, or at the next deferred-destruction
// pass when a script execution is running.
void DestroySequence(ScriptSequence* sequence);

class ScriptThread : public RCObject {
public:
    virtual void Update(float dt) = 0;
    virtual bool IsAlive() const = 0;
    virtual void Finish() = 0;
    virtual bool CanPause() const { return true; }
    virtual void Pause() {}
    virtual void Resume() {}
};

}  // namespace qel
