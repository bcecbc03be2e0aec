// Script clocks: a value that measures time while running and raises
// NsCoreBase event 26 on its owner when its period has elapsed, once or
// repeatedly. The value is one word, a counted Ref32 to a shared instance;
// each instance has a thread of its own in the script manager, so a clock
// advances with the manager's frame time and pauses with the game. Main thread
// only.
#pragma once
#include <cstdint>

#include "core/containers/rc_object.h"
#include "core/memory/ref32.h"
#include "script/gc_handle.h"
#include "script/native_script_type.h"
#include "script/script_sequence.h"

namespace qel {

class NtClockThread;

class NtClockInst : public RCObject {
public:
    enum State : int32_t { kStopped = 0, kPaused = 1, kRunning = 2 };

    // Zero fields; a new thread that follows this instance is added to the
    // script manager (when one exists).
    NtClockInst();
    ~NtClockInst() override;

    int32_t m_state = kStopped;
    NtClockThread* m_thread = nullptr;  // counted
    float m_elapsed = 0.0f;             // seconds
    float m_period = 0.0f;              // seconds
    uint8_t m_fired = 0;
    uint8_t m_repeat = 0;
    GCHandle m_owner;
};

class NtClockThread : public ScriptThread {
public:
    explicit NtClockThread(NtClockInst* instance) : m_instance(instance) {}
    bool IsAlive() const override;
    void Finish() override {}
    // dt: the scaled frame time in seconds.
    void Update(float dt) override;
    // False once the instance is gone, or while the owner is a screen object
    // whose screen keeps running through a pause.
    bool CanPause() const override;
    void Pause() override;
    void Resume() override;
    NtClockInst* GetInstance() const;

private:
    mutable WeakRef m_instance;
};

// The script value: one word.
struct NtClock {
    Ref32<NtClockInst> instance;
};
static_assert(sizeof(NtClock) == 4);

// Initial value data of a clock member: {int running; float period; byte repeat}.
struct NtClockInit {
    int32_t running;
    float period;
    uint8_t repeat;
};

class NtClockScriptType : public NativeScriptType {
public:
    NtClockScriptType(const char* package, const char* name) : NativeScriptType(package, name, 4, 4, true) {}
    const char* GetName() const override { return m_name; }
    bool Bind(ScriptType* type) override;
    // A new instance: running and period/repeat from the data, else all zero.
    void ConstructValue(void* address, const void* source) override;
    void DestructValue(void* address) override;
    // Shares the instance.
    void CopyValue(void* destination, const void* source) override;
    // The owner is the object that holds the clock.
    void StartMember(void* address, ScriptObject* owner, ScriptFunctionEntry* function) override;
};

// What the clock's CanPause asks of the screen code: whether the screen of a
// screen object keeps running while the game is paused. None installed: no
// screen keeps running.
void SetScreenKeepRunningQuery(bool (*query)(const ScriptObject* screenObject));

}  // namespace qel
