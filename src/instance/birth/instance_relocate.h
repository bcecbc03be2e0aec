// Moving instances when the unit they stand in is relocated, and the secondary
// instance pool's least form (the instances the pool keeps apart from the
// active list). Offsets are {x, y, z}. Main thread only.
#pragma once
#include <cstdint>

#include "instance/record/instance.h"

// Instance flag bits read here.
constexpr uint32_t kInstanceFlagFixedPreviousMatrices = 0x80000;

// Position, previous position, attach reference and stored position move; the
// relocated byte is set; bone matrices (current through
// INSTANCE_OffsetBoneMatrices, which also sends message 37, and previous) and
// the model record move with them.
void INSTANCE_Relocate(Instance* instance, const float offset[3]);
// Every secondary-pool instance of the unit: position and matrices.
void INSTANCE_RelocateSecondaryUnit(const float offset[3], int32_t unitId);
// The previous matrices: the fixed count (or the bone count) for fixed ones,
// else bone count + 1 starting one before the first.
void INSTANCE_ShiftPreviousMatrices(Instance* instance, const float offset[3]);
// The current model record's keyed slots that hang on no bone (segment -1):
// their offsets are world positions. Only with bone matrices.
void INSTANCE_ShiftModelRecord(Instance* instance, const float offset[3]);

// The secondary pool (least form): instances registered apart from the active list.
void INSTANCE_AddSecondary(Instance* instance);
void INSTANCE_RemoveSecondary(Instance* instance);
