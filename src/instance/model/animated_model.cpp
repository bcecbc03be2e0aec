/*
 * Gives an animated model record its zeroed block of bone matrices and takes it back, using the
 * initialised bit to tell whether the record is live, so a repeated init or release changes
 * nothing.
 */
#include "instance/model/animated_model.h"

#include <cstring>

#include "core/math/matrix.h"
#include "core/memory/allocator.h"
#include "render/backend/model.h"

bool InitModelPoseBuffers(AnimatedModel* record) {
    if (record == nullptr || record->model == nullptr || (record->flags & kAnimatedModelInitialised) != 0) return true;
    // A model without segments still gets one matrix, so the request is never zero bytes.
    const int32_t bones = record->model->segmentCount > 0 ? record->model->segmentCount : 1;
    const size_t bytes = sizeof(qel::Matrix4) * static_cast<size_t>(bones);
    void* block = qel::GetDefaultAllocator()->Alloc(bytes, qel::kMemTagMisc);
    if (block == nullptr) return false;
    std::memset(block, 0, bytes);
    record->poseBuffers.allocation = block;
    record->poseBuffers.counters[0] = bones;
    record->flags |= kAnimatedModelInitialised;
    return true;
}

void AnimatedModel_FreePoseBuffers(AnimatedModelPoseBuffers* block) {
    if (block == nullptr || block->allocation == nullptr) return;
    qel::GetDefaultAllocator()->Free(block->allocation);
    block->allocation = nullptr;
    for (int32_t& c : block->counters) c = 0;
}

void AnimatedModel_Release(AnimatedModel* record, int32_t) {
    if (record == nullptr || record->model == nullptr || (record->flags & kAnimatedModelInitialised) == 0) return;
    AnimatedModel_FreePoseBuffers(&record->poseBuffers);
    // With the bit cleared, a later init can build the buffers again.
    record->flags &= static_cast<uint8_t>(~kAnimatedModelInitialised);
}
