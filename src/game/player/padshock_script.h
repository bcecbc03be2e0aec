// Scripts' rumble: the value type "padshock" (`NtPadshock`, a counted
// reference to an `NtPadshockInst`), the sequence scripts wait on while an
// effect plays and the thread that tells the owning script object when it
// ended (game-base event 11). Playing asks the player manager for the
// player, so this lives beside the players; the rumble itself is the input
// layer's. Main thread only.
#pragma once
#include <cstdint>
#include <string>

#include "core/memory/ref32.h"
#include "script/gc_handle.h"
#include "script/native_script_type.h"
#include "script/script_sequence.h"

class NtPadshockThread;

// One rumble a script holds: an effect name or one of the shock names
// ("shock", "shock0", "shock1"), the player, rate and four parameters. For
// the shocks the parameters are shock 0 on, shock 0 frames, shock 1 strength
// (0-255) and shock 1 frames; for an effect p1 is its scale. Lives in the
// engine arena so a value can name it in one word.
struct NtPadshockInst {
    int32_t refs = 0;
    NtPadshockThread* thread = nullptr;  // held until the instance goes
    uint32_t handle = 0;                 // of the playing effect
    std::string name;
    int32_t player = 0;
    float rate = 1.0f;
    float p[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    bool playing = false;
    qel::GCHandle owner;  // the script object the value belongs to

    // The gates (a player, not held by flag 8, not driven from the partner's
    // machine, with a pad), then the shocks or the named effect.
    void Play();
};

// A new instance (one reference) and its thread, handed to the script
// manager; Release frees it at the last reference.
NtPadshockInst* NtPadshock_Create(const char* name, int32_t player, float rate, const float (&p)[4]);
void NtPadshock_AddRef(NtPadshockInst* inst);
void NtPadshock_Release(NtPadshockInst* inst);

// The value: one word.
struct NtPadshock {
    qel::Ref32<NtPadshockInst> inst;
};
static_assert(sizeof(NtPadshock) == 4);

// Running while its instance plays and the effect is active.
class NtPadshockSequence : public qel::ScriptSequence {
public:
    explicit NtPadshockSequence(NtPadshockInst* inst);
    ~NtPadshockSequence() override;
    const char* GetTypeName() const override { return "NtPadshockSequence"; }
    bool IsRunning() const override;
    void Stop() override;
    void Update(float) override {}

private:
    NtPadshockInst* m_inst;
};

// Each script frame: once its instance is gone it ends; when a playing effect
// has stopped, playing is cleared and the owner hears event 11 once.
class NtPadshockThread : public qel::ScriptThread {
public:
    explicit NtPadshockThread(NtPadshockInst* inst) : m_inst(inst) {}
    void Update(float dt) override;
    bool IsAlive() const override { return m_inst != nullptr; }
    void Finish() override { m_inst = nullptr; }
    // The instance is going: the thread forgets it (a weak reference).
    void Forget() { m_inst = nullptr; }

private:
    NtPadshockInst* m_inst;
};

// Registers the "padshock" type's class before the native types are made.
void PLAYER_RegisterPadshockClass();
