// The per-frame animation services the frame passes call: the update of one
// processor of an instance's animation component (counted) and the scratch
// area of the matrix pass.
#pragma once
#include <cstdint>

struct Instance;

#include "anim/anim_component.h"
#include "core/math/quat.h"
#include "core/math/vector.h"

// Advances one processor (track time and blend weights).
void AnimProcessor_Update(AnimProcessor* processor);

// Marks the matrix scratch area; returns the one marked before.
void* ANIM_SetMatrixScratch(void* area);
void* ANIM_GetMatrixScratch();

struct AnimMatrixCalls {
    int32_t processorUpdates = 0;
};
const AnimMatrixCalls& GetAnimMatrixCalls();
void ClearAnimMatrixCalls();

// The alignment the next track started with an aligned transition takes on: a
// rotation and a translation, identity and zero until set. Taking them puts
// them back to identity and zero, so one setting aligns one track.
void ANIM_SetNextTrackAlignment(const qel::Quat& rotation, const qel::Vector3& translation);
void ANIM_TakeNextTrackAlignment(qel::Quat& rotation, qel::Vector3& translation);

// The direction root mode 1 of a cross-fade moves the root along (the player
// code sets it; zero until set).
void ANIM_SetSpeedBlendAxis(const qel::Vector3& direction);
const qel::Vector3& ANIM_GetSpeedBlendAxis();
