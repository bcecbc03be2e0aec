#include "anim/bone_controllers.h"

#include "anim/anim_component.h"

namespace {

BoneControllerNode s_pool[kBoneControllerPoolSize];
BoneControllerKind s_kinds[kBoneControllerKindCount];

void ScaleColumns(qel::Matrix4& m, const qel::Vector3& scale) {
    for (int r = 0; r < 3; ++r) {
        m.m[r][0] *= scale.x;
        m.m[r][1] *= scale.y;
        m.m[r][2] *= scale.z;
    }
}

}  // namespace

BoneControllerNode* BoneController_Get(uint16_t index) {
    return index < kBoneControllerPoolSize ? &s_pool[index] : nullptr;
}

uint16_t BoneController_Add(AnimProcessor& processor, int16_t bone, uint8_t kind, uint16_t flags) {
    uint16_t index = kBoneControllerNone;
    for (int32_t i = 0; i < kBoneControllerPoolSize; ++i) {
        if (!s_pool[i].inUse) {
            index = static_cast<uint16_t>(i);
            break;
        }
    }
    if (index == kBoneControllerNone) return index;
    BoneControllerNode& node = s_pool[index];
    node = BoneControllerNode{};
    node.inUse = 1;
    node.bone = bone;
    node.kind = kind;
    node.flags = flags;
    // After the last node whose bone is not greater; the walk is bounded by the
    // pool so a damaged list cannot loop.
    uint16_t after = kBoneControllerNone;
    uint16_t at = processor.controllerHead;
    for (int32_t steps = 0; steps < kBoneControllerPoolSize; ++steps) {
        const BoneControllerNode* n = BoneController_Get(at);
        if (n == nullptr || n->bone > bone) break;
        after = at;
        at = n->next;
    }
    node.prev = after;
    node.next = after == kBoneControllerNone ? processor.controllerHead : s_pool[after].next;
    if (after == kBoneControllerNone)
        processor.controllerHead = index;
    else
        s_pool[after].next = index;
    if (BoneControllerNode* n = BoneController_Get(node.next))
        n->prev = index;
    else
        processor.controllerTail = index;
    return index;
}

void BoneController_Release(AnimProcessor& processor, uint16_t index) {
    BoneControllerNode* node = BoneController_Get(index);
    if (node == nullptr || !node->inUse) return;
    if (BoneControllerNode* p = BoneController_Get(node->prev))
        p->next = node->next;
    else if (processor.controllerHead == index)
        processor.controllerHead = node->next;
    if (BoneControllerNode* n = BoneController_Get(node->next))
        n->prev = node->prev;
    else if (processor.controllerTail == index)
        processor.controllerTail = node->prev;
    *node = BoneControllerNode{};
}

void BoneController_ResetPool() {
    for (BoneControllerNode& n : s_pool) n = BoneControllerNode{};
}

int32_t BoneController_UsedCount() {
    int32_t used = 0;
    for (const BoneControllerNode& n : s_pool) used += n.inUse ? 1 : 0;
    return used;
}

void BoneController_SetKind(uint8_t kind, const BoneControllerKind& entry) {
    if (kind < kBoneControllerKindCount) s_kinds[kind] = entry;
}

const BoneControllerKind* BoneController_GetKind(uint8_t kind) {
    return kind < kBoneControllerKindCount ? &s_kinds[kind] : nullptr;
}

// The controllers start from the local rotation; what they answer decides how
// much of the usual build still applies. With kBoneControllerKeepMatrix left in
// the mask the matrix is theirs and only the root copy is made.
void ApplyBoneControllers(qel::Matrix4& world, qel::Matrix4& parent, uint16_t first, bool rootTranslationExtracted,
                          uint32_t word, int32_t bone, const AnimLocalPose& pose) {
    qel::Matrix4FromRotationVector(pose.rotation, world);
    uint32_t mask = kBoneControllerAll;
    uint16_t at = first;
    for (int32_t steps = 0; steps < kBoneControllerPoolSize; ++steps) {
        BoneControllerNode* node = BoneController_Get(at);
        if (node == nullptr || node->bone != bone) break;
        at = node->next;
        if (!(node->flags & kBoneControllerEnabled)) continue;
        const BoneControllerKind* kind = BoneController_GetKind(node->kind);
        if (kind == nullptr || kind->apply == nullptr) continue;
        mask &= kind->apply(*node, world, parent, pose, word);
    }
    if (mask & kBoneControllerKeepMatrix) {
        if (rootTranslationExtracted) qel::Matrix4SetTranslation(parent, qel::Vector3(world.m[3][0], world.m[3][1], world.m[3][2]));
        return;
    }
    ScaleColumns(world, pose.scale);
    // The translation is turned before the rotation is combined, so bone 0 is
    // turned by its own rotation.
    qel::Vector3 offset = pose.translation;
    if (mask & kBoneControllerTransformOffset) {
        qel::Vector3 turned;
        qel::Matrix4TransformVector(turned, bone == 0 ? world : parent, offset);
        offset = turned;
    }
    if (mask & kBoneControllerCombineParent) qel::Matrix4Multiply3x3(world, parent, world);
    const qel::Vector3 translation(offset.x + parent.m[3][0], offset.y + parent.m[3][1], offset.z + parent.m[3][2]);
    world.m[3][0] = translation.x;
    world.m[3][1] = translation.y;
    world.m[3][2] = translation.z;
    world.m[3][3] = 1.0f;
    if (rootTranslationExtracted) qel::Matrix4SetTranslation(parent, translation);
}

void AnimProcessor::UpdateBoneControllers(float frameTime) {
    const float step = frameTime * 100.0f;
    uint16_t at = controllerTail;
    for (int32_t steps = 0; steps < kBoneControllerPoolSize; ++steps) {
        BoneControllerNode* node = BoneController_Get(at);
        if (node == nullptr) break;
        const uint16_t index = at;
        at = node->prev;
        if (!(node->flags & kBoneControllerTimed)) continue;
        if (node->weight < node->target) {
            node->weight = node->weight + step >= node->target ? node->target : node->weight + step;
        } else if (node->weight > node->target) {
            node->weight = node->weight - step <= node->target ? node->target : node->weight - step;
        }
        if (node->weight != node->target) continue;
        if (node->flags & kBoneControllerRelease) {
            BoneController_Release(*this, index);
            continue;
        }
        if (node->flags & kBoneControllerDone) continue;
        node->flags |= kBoneControllerDone;
        const BoneControllerKind* kind = BoneController_GetKind(node->kind);
        if (kind != nullptr && kind->completed != nullptr) {
            kind->completed(BoneControllerCompletion{this, callbackContext, 0, kind->value, 4, node->byte2,
                                                     node->byte3, node->word1});
        }
    }
}
