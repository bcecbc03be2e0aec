// The "spline" script value: a member of an instance script that drives its
// instance's spline player (start, stop, clip, loop, reverse, seek, frame
// markers), and the sequence a script waits on until the spline stops or
// reaches a frame. Main thread only.
#pragma once
#include <cstdint>

#include "script/native_script_type.h"
#include "script/script_sequence.h"

class SplineAnimPlayer;

// Eight bytes, the size compiled member offsets expect: the bound instance's
// id (instance/value_owner.h; 0 until the owner starts) and a reserved word.
struct NtSpline {
    uint32_t instanceId;
    uint32_t reserved;
};
static_assert(sizeof(NtSpline) == 8 && alignof(NtSpline) == 4);

// The player the value drives: its bound instance's, while that instance is
// live and has one; else null.
SplineAnimPlayer* NtSpline_GetPlayer(const NtSpline* value);

// Waits until the spline stops (target -1) or shows the target frame.
class NtSplineSequence : public qel::ScriptSequence {
public:
    NtSplineSequence(uint32_t instanceId, int32_t targetFrame) : m_instanceId(instanceId), m_target(targetFrame) {}
    const char* GetTypeName() const override { return "NtSplineSequence"; }
    bool IsRunning() const override { return m_running; }
    void Stop() override { m_running = false; }
    void Update(float dt) override;

private:
    uint32_t m_instanceId;
    int32_t m_target;
    bool m_running = true;
};

// The native type of the registry row "spline" (class NtSpline).
qel::NativeScriptType* INSTANCE_CreateSplineValueType(const qel::NativeTypeRow& row);
