// The script values of visual effects: "effect", a member of an instance script
// that plays one effect of the compiled script data on its owner's instance
// and tags each play with a fresh serial so that it can later find, stop or
// wait for what it started, and "globaleffect", a stateless handle on the
// screen-wide state (fades, the environment blend and its override, the
// ambience levels, the ambient flash and the overlay). Game thread only.
#pragma once
#include <cstdint>

#include "core/memory/ref32.h"
#include "instance/values/value_owner.h"
#include "script/native_script_type.h"
#include "script/script_sequence.h"

class FXInstance;

// "effect": 16 bytes, the contract with compiled member offsets.
struct NtEffect {
    uint32_t instance;                       // the owner's VALUE_InstanceId, bound at start; 0 before
    qel::Ref32<const uint8_t> descriptor;    // the effect's instructions in the compiled data; 0 none
    uint32_t idle;                           // 1: nothing this value started can still run
    uint32_t serial;                         // the tag of the latest play; 0 matches nothing
};
static_assert(sizeof(NtEffect) == 16 && alignof(NtEffect) == 4);

// Plays the value's effect on its instance unless an effect it started still
// runs: a new serial, then the instructions run tagged with it.
void NtEffect_Play(NtEffect* value);
// Whether an effect this value started still runs; when none does, the value
// becomes idle.
bool NtEffect_IsPlaying(NtEffect* value);
// Ends the first running effect of the value's latest play: gently (by its
// kind), or at once when `kill` is set. The value becomes idle.
void NtEffect_Stop(NtEffect* value, bool kill);
// The gentle end of one effect instance, by its kind.
void FX_EndGently(FXInstance* effect);
// The next serial of the process-wide counter (never 0).
uint32_t NtEffect_NextSerial();

// What a script waits on until an effect has ended: it keeps its own copy of
// the value as it was when the wait began.
class NtEffectSequence : public qel::ScriptSequence {
public:
    explicit NtEffectSequence(const NtEffect& value) : m_value(value) {}
    // Allocation failure gives a null sequence instead of constructing on null.
    static void* operator new(size_t size) noexcept { return qel::GCObject::operator new(size); }
    static void operator delete(void* block) { qel::GCObject::operator delete(block); }
    const char* GetTypeName() const override { return "NtEffectSequence"; }
    bool IsRunning() const override { return m_running != 0 && NtEffect_IsPlaying(&m_value); }
    void Stop() override { m_running = 0; }
    void Update(float) override {}

private:
    uint8_t m_running = 1;
    mutable NtEffect m_value;
};

namespace qel {

class NtEffect_ScriptType : public NativeScriptType {
public:
    explicit NtEffect_ScriptType(const NativeTypeRow& row)
        : NativeScriptType(row.package, row.name, sizeof(NtEffect), alignof(NtEffect), row.startFlag != 0) {}
    const char* GetName() const override { return m_name; }
    bool Bind(ScriptType* type) override;
    // Idle, unbound, serial 0; with a source, the descriptor is the pointer
    // its first word holds, advanced by 12 bytes, when that lies in a loaded
    // script image.
    void ConstructValue(void* address, const void* source) override;
    void CopyValue(void* destination, const void* source) override;
    void StartMember(void* address, ScriptObject* owner, ScriptFunctionEntry* function) override;
};

class NtGlobalEffect_ScriptType : public NativeScriptType {
public:
    explicit NtGlobalEffect_ScriptType(const NativeTypeRow& row)
        : NativeScriptType(row.package, row.name, row.size, row.alignment, row.startFlag != 0) {}
    const char* GetName() const override { return m_name; }
    bool Bind(ScriptType* type) override;
};

}  // namespace qel

// Makers for the native class registry (rows "NtEffect" and "NtGlobalEffect").
qel::NativeScriptType* INSTANCE_MakeEffectType(const qel::NativeTypeRow& row);
qel::NativeScriptType* INSTANCE_MakeGlobalEffectType(const qel::NativeTypeRow& row);

// The override SetEnvironmentOverride installs: colour and distances.
struct GlobalEnvironmentOverride {
    float colour[3];
    float nearDistance;
    float farDistance;
};
const GlobalEnvironmentOverride& GLOBALEFFECT_GetEnvironmentOverride();

// The ambience state the "globaleffect" natives set and read lives with the
// gameplay frame, which installs these at start-up; an entry left null does
// nothing and reads 0.
struct GlobalEffectAmbienceHooks {
    void (*setModeA)(int32_t percent) = nullptr;
    void (*setModeB)(int32_t percent) = nullptr;
    void (*setFlashInterval)(int32_t minSeconds, int32_t maxSeconds) = nullptr;
    int32_t (*flashIntervalMin)() = nullptr;   // in frames
    int32_t (*flashIntervalMax)() = nullptr;
    // The weather-B event countdown to 0: the next flash fires at once.
    void (*restartFlash)() = nullptr;
};
void GLOBALEFFECT_SetAmbienceHooks(const GlobalEffectAmbienceHooks& hooks);
// The hooks installed (entries null before).
const GlobalEffectAmbienceHooks& GLOBALEFFECT_GetAmbienceHooks();
