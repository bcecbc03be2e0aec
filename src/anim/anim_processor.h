// The per-frame animation services the frame passes call: the update of one
// processor of an instance's animation component and the bone-matrix update.
// Least forms: both count their calls until the animation graph takes them over.
#pragma once
#include <cstdint>

struct Instance;

#include "anim/anim_component.h"
#include "core/math/quat.h"
#include "core/math/vector.h"

// Advances one processor (track time and blend weights).
void AnimProcessor_Update(AnimProcessor* processor);

// Updates the bone matrices of an instance and of its attached children, with
// the matrix scratch area its caller marks.
void INSTANCE_UpdateMatrices(Instance* instance);
// Marks the matrix scratch area; returns the one marked before.
void* ANIM_SetMatrixScratch(void* area);
void* ANIM_GetMatrixScratch();

struct AnimMatrixCalls {
    int32_t processorUpdates = 0;
    int32_t updateMatrices = 0;
    const Instance* last = nullptr;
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
