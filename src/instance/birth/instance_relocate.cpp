/*
 * Shifts world positions stored in an instance by an offset when its unit moves. INSTANCE_Relocate
 * covers a whole instance: positions first, then the current matrices, the previous ones, the
 * model parts and the model record. INSTANCE_RelocateSecondaryUnit does a shorter form for
 * instances registered in a separate list, chosen by the unit they live in. Every step adds the
 * offset to what is there, so running one twice moves the instance twice.
 */
#include "instance/birth/instance_relocate.h"

#include "instance/messages/instance_attach.h"

#include <algorithm>
#include <vector>

#include "instance/record/instance_pool.h"

namespace {
// Holds plain pointers it doesn't own; an instance must be taken out before its record goes away.
std::vector<Instance*> s_secondary;

void Move(qel::Vector3& v, const float offset[3]) {
    v.x += offset[0];
    v.y += offset[1];
    v.z += offset[2];
}

qel::Vector3 AsVector(const float offset[3]) { return qel::Vector3(offset[0], offset[1], offset[2]); }

// The translation sits in the fourth row; the rotation and scale rows are unaffected by a shift.
void MoveTranslation(qel::Matrix4& m, const float offset[3]) {
    m.m[3][0] += offset[0];
    m.m[3][1] += offset[1];
    m.m[3][2] += offset[2];
}
}  // namespace

void INSTANCE_ShiftPreviousMatrices(Instance* instance, const float offset[3]) {
    // Either matrix pointer may be null, and then there is nothing to move.
    if (instance == nullptr || instance->boneMatrices == nullptr || instance->prevBoneMatrices == nullptr) return;
    const int32_t bones = INSTANCE_GetBoneCount(instance);
    if ((instance->flags & kInstanceFlagFixedPreviousMatrices) != 0) {
        // A fixed count of zero falls back to the bone count. With 20 bones and a fixed count of
        // 5, matrices 0 to 4 move; without the flag, -1 to 19 do, 21 in all.
        const int32_t count = instance->matricesFixedCount != 0 ? instance->matricesFixedCount : bones;
        for (int32_t i = 0; i < count; ++i) MoveTranslation(instance->prevBoneMatrices[i], offset);
        return;
    }
    // The buffer keeps one matrix before the first (the skinning's root copy).
    for (int32_t i = -1; i < bones; ++i) MoveTranslation(instance->prevBoneMatrices[i], offset);
}

void INSTANCE_ShiftModelRecord(Instance* instance, const float offset[3]) {
    if (instance == nullptr || instance->boneMatrices == nullptr) return;
    InstanceModelState* record = INSTANCE_GetModelRecord(instance);
    if (record == nullptr) return;
    // A slot on a bone follows the bone matrices; one on no bone holds a world
    // position of its own.
    for (int32_t i = 0; i < record->slotCount; ++i) {
        InstanceKeyedSlot& slot = record->slots[i];
        // Shifting a slot that hangs on a bone would move it twice, once with the matrices and
        // once here.
        if (slot.segment != -1) continue;
        for (int k = 0; k < 3; ++k) slot.offset[k] += offset[k];
    }
}

void INSTANCE_Relocate(Instance* instance, const float offset[3]) {
    if (instance == nullptr) return;
    Move(instance->position, offset);
    // Current and previous position move alike, so their difference, the motion of the frame,
    // stays the same.
    Move(instance->previousPosition, offset);
    Move(instance->attachReferencePosition, offset);
    Move(instance->storedPosition, offset);
    // Set before the bone matrices move, so handlers of the message sent there already see the
    // byte and the new positions.
    instance->relocated = 1;
    INSTANCE_OffsetBoneMatrices(instance, AsVector(offset));
    INSTANCE_ShiftPreviousMatrices(instance, offset);
    INSTANCE_MoveModelParts(instance, qel::Vector3(offset[0], offset[1], offset[2]));
    // The animation graph's nodes keep no world positions yet: nothing to move.
    INSTANCE_ShiftModelRecord(instance, offset);
}

void INSTANCE_RelocateSecondaryUnit(const float offset[3], int32_t unitId) {
    for (Instance* instance : s_secondary) {
        // Matches the unit the instance lives in now, not the one it was born in.
        if (instance->streamUnitID != unitId) continue;
        Move(instance->position, offset);
        INSTANCE_OffsetBoneMatrices(instance, AsVector(offset));
        INSTANCE_ShiftPreviousMatrices(instance, offset);
    }
}

void INSTANCE_AddSecondary(Instance* instance) {
    // An instance listed twice would be shifted twice by INSTANCE_RelocateSecondaryUnit. The
    // search is linear.
    if (instance != nullptr && std::find(s_secondary.begin(), s_secondary.end(), instance) == s_secondary.end())
        s_secondary.push_back(instance);
}

void INSTANCE_RemoveSecondary(Instance* instance) {
    // Keeps the order of the others and does nothing for an instance that isn't listed.
    s_secondary.erase(std::remove(s_secondary.begin(), s_secondary.end(), instance), s_secondary.end());
}
