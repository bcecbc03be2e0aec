/*
 * Finds a bone's descendants by recursion, scanning the parent table for direct children at each
 * level.
 */
#include "anim/skeleton_helpers.h"

#include "render/backend/model.h"

namespace {

void MarkBelow(const ModelSegment* bones, int32_t count, int32_t k, uint8_t* marks, int32_t depth) {
    if (depth >= count) return;
    for (int32_t i = 0; i < count; ++i) {
        if (bones[i].parent != k) continue;
        marks[i] = 1;
        MarkBelow(bones, count, i, marks, depth + 1);
    }
}

}  // namespace

// Marks are only set, never cleared, so the caller must zero them beforehand.
void MarkBoneDescendants(const ModelSegment* bones, int32_t count, int32_t k, uint8_t* marks) {
    if (bones == nullptr || marks == nullptr) return;
    MarkBelow(bones, count, k, marks, 0);
}
