/*
 * Converts a rigid body's orientation and position into a matrix and reads the instance's origin
 * and Euler angles back out of it.
 */
#include "instance/record/body_transform.h"

#include "core/math/euler.h"
#include "core/math/matrix.h"
#include "instance/record/instance.h"
#include "physics/body.h"

void SetInstanceTransformFromBody(Instance* instance, const Body* body) {
    if (instance == nullptr || body == nullptr) return;
    if (instance->flags & kInstanceFlagBonesMoveFreely) return;
    qel::Matrix4 m;
    qel::Matrix4FromQuatAndPosition(m, body->orientation, body->position);
    qel::Vector3 origin;
    // Negating the offset leads from the centre of mass back to the origin.
    qel::Matrix4TransformPoint(origin, m, qel::Vector3() - instance->bodyOffset);
    origin.w = 0.0f;
    instance->position = origin;
    qel::Vector3 angles;
    qel::EulerFromMatrix4Order21(angles, m);
    angles.w = 0.0f;
    instance->rotation = angles;
}
