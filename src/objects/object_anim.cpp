/*
 * Starts object animations through the instance's first animation processor and, separately, gives
 * matrix helpers that work on rows, with the translation in row 3.
 */
#include "objects/object_anim.h"

#include "anim/anim_component.h"
#include "instance/instance.h"

bool INSTANCE_PlayObjectAnim(Instance* instance, int32_t animation) {
    AnimProcessor* processor =
        (instance != nullptr && instance->anim != nullptr) ? instance->anim->GetProcessor(0) : nullptr;
    if (processor == nullptr) return false;
    processor->StartAnimRequest(0, animation, 0, 0);
    return true;
}

void Matrix4ScaleRows(qel::Matrix4& matrix, const qel::Vector3& scale) {
    const float s[3] = {scale.x, scale.y, scale.z};
    for (int32_t r = 0; r < 3; ++r)
        for (float& e : matrix.m[r]) e *= s[r];
}

void Matrix4Lerp(const qel::Matrix4& a, const qel::Matrix4& b, qel::Matrix4& out, float t) {
    for (int32_t r = 0; r < 4; ++r) {
        // The rows are blended plainly and not made unit length again: halfway between no turn and
        // a quarter turn about z, row 0 is about 0.71 long.
        for (int32_t c = 0; c < 3; ++c) out.m[r][c] = (1.0f - t) * a.m[r][c] + t * b.m[r][c];
        out.m[r][3] = r == 3 ? 1.0f : 0.0f;
    }
}

void Matrix4AddWeightedOffset(qel::Matrix4& out, const qel::Matrix4& m, const qel::Vector3& v, float w) {
    for (int32_t c = 0; c < 3; ++c) out.m[3][c] += w * (v.x * m.m[0][c] + v.y * m.m[1][c] + v.z * m.m[2][c]);
}
