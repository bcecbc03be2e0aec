// An instance with bone matrices for the secondary-motion tests: `count` bones
// (plus the slot before the first that the skinning reads), current and
// previous buffers, a model whose segments chain from the root.
#pragma once
#include <cstdint>
#include <vector>

#include "core/math/matrix.h"
#include "instance/record/instance.h"
#include "render/backend/model.h"

namespace testsupport {

struct BoneFixture {
    Instance instance;
    std::vector<qel::Matrix4> current;
    std::vector<qel::Matrix4> previous;
    std::vector<ModelSegment> segments;
    Model model;

    explicit BoneFixture(int32_t count) : current(count + 1), previous(count + 1), segments(count) {
        for (int32_t i = 0; i < count; ++i) segments[i].parent = i - 1;
        model.segmentCount = count;
        model.segments = segments.data();
        instance.serial = 1;
        instance.boneMatrices = current.data() + 1;
        instance.prevBoneMatrices = previous.data() + 1;
        instance.model = &model;
        instance.matrixFlags = kMatrixFlagDoubleBuffered | kMatrixFlagFlippedWhileDoubleBuffered;
    }
    void SetBone(int32_t bone, const qel::Vector3& at) {
        qel::Matrix4SetIdentity(current[bone + 1]);
        qel::Matrix4SetTranslation(current[bone + 1], at);
    }
    void SetOldBone(int32_t bone, const qel::Vector3& at) {
        qel::Matrix4SetIdentity(previous[bone + 1]);
        qel::Matrix4SetTranslation(previous[bone + 1], at);
    }
};

}  // namespace testsupport
