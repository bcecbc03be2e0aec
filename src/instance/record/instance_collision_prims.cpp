/*
 * Carries an instance's current pose over to the collision primitives of its proxy. The rotation
 * from the Euler angles and one fallback position are worked out once for the whole list, then
 * each primitive may replace either with its own bone's value. Bone matrices are only read here,
 * so they must be up to date before the call.
 */
#include "instance/record/instance_collision_prims.h"

#include "core/math/matrix.h"
#include "instance/record/instance.h"
#include "instance/birth/instance_birth.h"
#include "instance/record/instance_matrices.h"
#include "instance/record/instance_pool.h"
#include "physics/physics_proxy.h"
#include "data/objects/object_definition.h"

using qel::Matrix4;
using qel::Quat;
using qel::Vector3;

namespace {

const Matrix4* BoneMatrix(const Instance* instance, int32_t bone) {
    // The range check keeps a segment of -1, or one past the current model's last bone, from
    // indexing outside the array.
    if (instance->boneMatrices == nullptr || bone < 0 || bone >= INSTANCE_GetBoneCount(instance)) return nullptr;
    return &instance->boneMatrices[bone];
}

Vector3 Translation(const Matrix4& m) { return Vector3(m.m[3][0], m.m[3][1], m.m[3][2]); }

}  // namespace

void INSTANCE_SyncCollisionPrims(Instance* instance, PhysicsProxy* proxy) {
    if (instance == nullptr || proxy == nullptr) return;
    const ObjectDefinitionBlock* block = INSTANCE_GetDefinitionBlock(instance);
    // The same first-word bit that keeps placement with the instance.
    const bool atInstance = block != nullptr && (block->flags & kObjectFlagStorePlacement) != 0;
    Matrix4 frame;
    qel::Matrix4BuildRotationXYZ(frame, instance->rotation);
    Quat frameRotation;
    qel::QuatFromMatrix4(frameRotation, frame);
    Vector3 position;
    INSTANCE_GetPosition(instance, &position);
    const Matrix4* bone1 = BoneMatrix(instance, 1);
    // Either condition selects the instance's position, so bone1 is dereferenced only when it is
    // non-null.
    const Vector3 fallback = atInstance || bone1 == nullptr ? position : Translation(*bone1);

    for (CollisionPrim* prim = proxy->prims; prim != nullptr; prim = prim->next) {
        const Matrix4* bone = BoneMatrix(instance, prim->segment);
        Quat orientation = frameRotation;
        if (bone != nullptr && prim->orientationFromSegment) qel::QuatFromMatrix4(orientation, *bone);
        prim->SetBaseOrientation(orientation);
        // Tested apart from the orientation flag: a primitive with only positionFromSegment set
        // sits on its bone but keeps the instance's rotation.
        prim->SetPosition(bone != nullptr && prim->positionFromSegment ? Translation(*bone) : fallback);
        prim->Update();
    }
}
