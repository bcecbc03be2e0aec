#include "objects/family/projectile_birth.h"

#include "core/math/matrix.h"
#include "instance/record/instance.h"
#include "instance/messages/instance_attach.h"
#include "instance/birth/instance_birth.h"

Instance* PROJECTILE_BirthFromObject(Instance* instance, int32_t objectId, int32_t bone) {
    if (instance == nullptr || objectId <= 0) return nullptr;
    const ObjectTrackerEntry* object = INSTANCE_GetLoadedObject(objectId);
    if (object == nullptr) return nullptr;
    qel::Vector3 at = instance->position;
    qel::Matrix4 m;
    if (INSTANCE_GetBoneOrMarkerMatrix(m, instance, bone)) at = qel::Vector3(m.m[3][0], m.m[3][1], m.m[3][2]);
    return INSTANCE_BirthObject(instance->streamUnitID, at, instance->rotation, nullptr, object, 0, true, 0, 0);
}
