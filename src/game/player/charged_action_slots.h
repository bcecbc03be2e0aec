// The charged-action table: five global slots, each remembering what a
// released charged action (a throw or shot held and let go) aimed at, the
// aim point on it and how long its two effects last. Main thread only.
#pragma once
#include <cstdint>

#include "core/math/vector.h"
#include "instance/record/instance_handle.h"

struct ChargedActionSlot {
    static constexpr uint32_t kInUse = 0x1;
    static constexpr uint32_t kOption2 = 0x2;
    static constexpr uint32_t kOption4 = 0x4;
    static constexpr uint32_t kOption8 = 0x8;
    int32_t leading = 0;
    qel::InstanceHandle target;
    qel::Vector4 aimPoint;
    uint32_t flags = 0;
    float firstDuration = 0.0f;
    float secondDuration = 0.0f;
};

inline constexpr int32_t kChargedActionSlotCount = 5;

// The table (kChargedActionSlotCount slots).
ChargedActionSlot* ChargedActionSlots_Get();
// Every slot's target dropped, flags, durations and aim point zeroed.
void ChargedActionSlots_Clear();
// Fills a slot for `owner`'s released action aimed at `target` (its point
// value `bone`); `target` null is no target record and does nothing. The slot
// is the first free one, else the in-use one with the smallest second
// duration strictly below the owner's second charge frame count n (ties: the
// lower index; none: nothing). Its durations are d x n for 0 <= d < 1, else
// n. The aim point is written only for a live target that does not stand in
// for another instance. Returns the slot index, -1 when none was written.
int32_t ChargedActionSlots_Aim(Instance* owner, const qel::InstanceHandle* target, int32_t bone, bool f8, bool f2,
                               bool f4, float d1, float d2);
