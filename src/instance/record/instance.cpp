#include "instance/record/instance.h"

#include "data/objects/object_definition.h"
#include "instance/birth/instance_birth.h"
#include "instance/record/instance_pool.h"

#include "core/fields/vector_field.h"

void* INSTANCE_GetComponentFromMap(const Instance* instance, int32_t type) {
    if (!instance || !instance->components) return nullptr;
    void* const* component = instance->components->Find(type);
    return component ? *component : nullptr;
}

void INSTANCE_GetRegionVector(qel::Vector3& out, Instance* instance, const qel::Vector3* point, int32_t) {
    out = qel::Vector3();
    if (!instance || qel::gVectorFieldSet.regionCount <= 0) return;
    const qel::Vector3 at = point ? *point : instance->position;
    // The regions of the instance's place are kept until it moves; a mask
    // without its computed bit (a new or torn-down record) is made now.
    const bool moved = instance->prevPosition.x != instance->position.x ||
                       instance->prevPosition.y != instance->position.y ||
                       instance->prevPosition.z != instance->position.z;
    if (!(instance->regionMask & qel::kVectorFieldMaskComputed) || moved)
        instance->regionMask = qel::gVectorFieldSet.GetMask(instance->streamUnitID, at);
    qel::gVectorFieldSet.SumRegions(out, instance->regionMask, at);
}

namespace {
InstanceEventLog s_eventLog;
}  // namespace

void INSTANCE_RecordEventCall(const Instance* instance, int32_t eventId, int32_t subId, const qel::Vector3* position) {
    InstanceEventCall& call = s_eventLog.calls[s_eventLog.count % InstanceEventLog::kKept];
    call.instance = instance;
    call.eventId = eventId;
    call.subId = subId;
    call.position = position ? *position : qel::Vector3();
    ++s_eventLog.count;
}

const InstanceEventLog& INSTANCE_GetEventLog() { return s_eventLog; }

void INSTANCE_ClearEventLog() { s_eventLog = InstanceEventLog{}; }


void INSTANCE_SetAttachedBoneMatrices(Instance* instance, const Model* model, const qel::Matrix4& attach) {
    if (!instance || instance->matricesFixed) return;
    // Records made without their two buffers (tests, stand-ins) are written in
    // place: swapping would leave them without matrices. Each buffer keeps its
    // front matrix before bone 0, so the swapped-in one starts one further on.
    if (instance->boneBufferA && instance->boneBufferB) INSTANCE_FlipBoneBuffers(instance, 1);
    if (!instance->boneMatrices) return;
    // The buffer holds INSTANCE_GetBoneCount matrices: never more than that.
    int32_t count = INSTANCE_GetBoneCount(instance);
    if (model && model->segmentCount < count) count = model->segmentCount;
    for (int32_t i = 0; i < count; ++i) {
        qel::Matrix4 bone;
        if (model && model->segments && i < model->segmentCount) qel::Matrix4SetTranslation(bone, model->segments[i].localTranslation);
        bone.m[3][3] = 1.0f;
        // The pivot goes into the attach frame: the pivot first, then the attach.
        qel::Matrix4Multiply(instance->boneMatrices[i], attach, bone);
    }
}

void INSTANCE_SetPoseBoneMatrices(Instance* instance, const Model* model) {
    if (!instance) return;
    qel::Matrix4 pose;
    qel::Matrix4BuildRotationZYX(pose, instance->rotation);
    qel::Matrix4SetTranslation(pose, instance->position);
    pose.m[3][3] = 1.0f;
    INSTANCE_SetAttachedBoneMatrices(instance, model, pose);
}

uint32_t INSTANCE_GetObjectClassFlags(const Instance* instance) {
    const ObjectDefinitionBlock* block = INSTANCE_GetDefinitionBlock(instance);
    return block != nullptr ? block->flags : 0;
}
