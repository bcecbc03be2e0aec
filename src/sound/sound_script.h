// Scripts' sounds: the value type "sound" (`NtSoundInstRef`, a counted
// reference to an `NtSoundInst`), the watcher thread that times a sound and
// tells its owning script object when it ends (game-base events 8 started,
// 9 ending, 10 finished, each with the sound value), and the two sequences a
// script waits on: while the sound lives, and while its root still prepares.
// Main thread only.
#pragma once
#include <cstdint>

#include "core/memory/ref32.h"
#include "script/gc_handle.h"
#include "script/script_sequence.h"
#include "script/script_values.h"
#include "sound/sound_owner.h"

class AnchorRef;
class NtSoundThread;

struct NtSoundInst {
    int32_t refs = 0;
    NtSoundThread* thread = nullptr;     // while it runs
    SoundHandle handle;                  // the playing owner
    int32_t definition = -1;
    const void* cueOwner = nullptr;      // the value that counted the cue use
    float timeLeft = 0.0f;
    bool timed = false;
    bool watching = false;
    bool endingReported = false;
    AnchorRef* anchor = nullptr;         // a clone, followed every update
    qel::GCHandle owner;                 // the script object the value belongs to

    // Starts the definition unless the sound still plays; the watcher runs.
    void Play();
    void PlayAtAnchor(const AnchorRef* anchor);
    // Command 6, the handle dropped, untimed.
    void Stop();
};

NtSoundInst* NtSound_Create(int32_t definition);
void NtSound_AddRef(NtSoundInst* inst);
void NtSound_Release(NtSoundInst* inst);
// The uses of a definition's cue by the values made from data.
int32_t NtSound_CueUses(int32_t definition);

struct NtSoundInstRef {
    qel::Ref32<NtSoundInst> inst;
};
static_assert(sizeof(NtSoundInstRef) == 4);

// Running while the sound lives.
class SoundSequenceOfSound : public qel::ScriptSequence {
public:
    explicit SoundSequenceOfSound(NtSoundInst* inst);
    ~SoundSequenceOfSound() override;
    const char* GetTypeName() const override { return "SoundSequence"; }
    bool IsRunning() const override;
    void Stop() override;
    void Update(float) override {}

protected:
    NtSoundInst* m_inst;
};

// Running while the sound's root is starting and busy (a stream still buffering).
class NtCueingSoundSequence : public SoundSequenceOfSound {
public:
    using SoundSequenceOfSound::SoundSequenceOfSound;
    const char* GetTypeName() const override { return "NtCueingSoundSequence"; }
    bool IsRunning() const override;
};

class NtSoundThread : public qel::ScriptThread {
public:
    explicit NtSoundThread(NtSoundInst* inst) : m_inst(inst) {}
    void Update(float dt) override;
    bool IsAlive() const override { return m_inst != nullptr; }
    void Finish() override;
    void Forget() { m_inst = nullptr; }

private:
    NtSoundInst* m_inst;
};

void SOUND_RegisterSoundScriptClass();
const qel::NativeRows& SOUND_SoundScriptRows();
