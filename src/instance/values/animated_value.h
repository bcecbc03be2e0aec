// The "animated" and "animation" script values: an instance script plays
// animations on its instance's animation processor through an animated value,
// each `animation` value naming one animation request of the compiled data.
// Every play starts a thread that reports the end to the owner and to every
// dispatcher; scripts wait on NtAnimatedSequence. Main thread only.
#pragma once
#include <cstdint>

#include "anim/anim_component.h"
#include "core/memory/ref32.h"
#include "script/gc_handle.h"
#include "script/native_script_type.h"
#include "script/script_sequence.h"

// What an animation names in the compiled data: the object that holds the
// animation, then the request record the processor plays.
struct AnimationDescriptor {
    uint16_t objectId;
    AnimRequestRecord request;
};
static_assert(sizeof(AnimationDescriptor) == 6 && alignof(AnimationDescriptor) == 2);

// Twelve bytes: the owning script object (collector handle), its instance's id
// (instance/value_owner.h) and the rate last set, 1.0 at construction.
struct NtAnimated {
    qel::GCHandle owner;
    uint32_t instanceId;
    float rate;
};
static_assert(sizeof(NtAnimated) == 12 && alignof(NtAnimated) == 4);

// Eight bytes: the owner's instance id and the descriptor in a loaded script
// image (0: none).
struct NtAnimation {
    uint32_t instanceId;
    qel::Ref32<const AnimationDescriptor> descriptor;
};
static_assert(sizeof(NtAnimation) == 8 && alignof(NtAnimation) == 4);

// Plays `animation` on the value's instance and starts the thread that reports
// its end; nothing without an instance.
void NtAnimated_PlayAnimation(NtAnimated* value, const NtAnimation* animation);

// Reports the end of one play to the owner (its AnimationFinished function)
// and to every dispatcher. The animation goes to scripts as the thread's own
// copy of the value, so a value that dies before the end is never read.
class NtAnimatedThread : public qel::ScriptThread {
public:
    NtAnimatedThread(qel::ScriptObject* owner, const NtAnimation& animation);
    ~NtAnimatedThread() override;
    // Running, the owner lives and has an instance.
    bool IsAlive() const override;
    void Update(float dt) override;
    void Finish() override { m_running = false; }

private:
    qel::GCHandle m_owner;
    NtAnimation* m_animation = nullptr;   // in the engine arena
    bool m_running = true;
};

// Running while not stopped, the instance lives and its animation plays.
class NtAnimatedSequence : public qel::ScriptSequence {
public:
    explicit NtAnimatedSequence(uint32_t instanceId) : m_instanceId(instanceId) {}
    const char* GetTypeName() const override { return "NtAnimatedSequence"; }
    bool IsRunning() const override;
    void Stop() override { m_running = false; }
    void Update(float) override {}

private:
    uint32_t m_instanceId;
    bool m_running = true;
};

// The native types of the registry rows "animated" and "animation".
qel::NativeScriptType* INSTANCE_CreateAnimatedValueType(const qel::NativeTypeRow& row);
qel::NativeScriptType* INSTANCE_CreateAnimationValueType(const qel::NativeTypeRow& row);
