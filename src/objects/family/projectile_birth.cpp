/*
 * Births a loaded object as the child of another instance, attached and placed at a bone or
 * marker, and readies it for flight when it is a projectile. The projectile path checks the id and
 * the family named in the object's data first, so that nothing is born for an object of another
 * family. It then uses the general child birth, clears the motion and records the launcher.
 */
#include "objects/family/projectile_birth.h"

#include "core/math/matrix.h"
#include "data/objects/object_definition.h"
#include "data/objects/object_tracker.h"
#include "instance/birth/instance_birth.h"
#include "instance/messages/instance_attach.h"
#include "instance/messages/instance_message.h"
#include "instance/record/instance.h"
#include "instance/record/instance_motion.h"
#include "instance/record/instance_pool.h"
#include "objects/family/projectile_family.h"

namespace {

constexpr int32_t kQueryGrappleLauncher = 381;
constexpr uint8_t kAttachAtSegment = 1;

// The family id the object's data names (-1 when it names none).
int32_t FamilyOf(const ObjectTrackerEntry* object) {
    const auto* definition = object != nullptr ? static_cast<const ObjectDefinition*>(object->objectData) : nullptr;
    if (definition == nullptr || object->dataSize < sizeof(ObjectDefinition)) return -1;
    const auto* header = static_cast<const ObjectFamilyHeader*>(static_cast<const void*>(definition->familyData.Get()));
    if (header == nullptr) return -1;
    // The header must lie inside the object's data.
    const auto* base = static_cast<const uint8_t*>(object->objectData);
    const auto* at = reinterpret_cast<const uint8_t*>(header);
    // The `at < base` test comes first, so the difference is not negative when it is cast to an
    // unsigned size.
    if (at < base || static_cast<size_t>(at - base) + sizeof(ObjectFamilyHeader) > object->dataSize) return -1;
    return header->tag == kObjectFamilyTag ? header->familyId : -1;
}

}  // namespace

Instance* INSTANCE_BirthChildAtBone(Instance* parent, int32_t boneOrMarker, uint16_t objectId, int32_t a, int32_t b) {
    if (parent == nullptr) return nullptr;
    const ObjectTrackerEntry* object = INSTANCE_GetLoadedObject(objectId);
    if (object == nullptr) return nullptr;
    Instance* child = INSTANCE_BirthChildObject(parent, object, a, true, b, 0);
    if (child == nullptr) return nullptr;
    qel::Matrix4 m;
    qel::Vector3 at = parent->position;
    const bool found = INSTANCE_GetBoneOrMarkerMatrix(m, parent, boneOrMarker);
    // The fourth matrix row holds the translation.
    if (found) at = qel::Vector3(m.m[3][0], m.m[3][1], m.m[3][2], 0.0f);
    // Only a bone that was found is kept as the segment. Marker -3 still gives the position, but
    // the link goes to segment 0.
    INSTANCE_AttachTo(&child->attachment, parent, kAttachAtSegment,
                      static_cast<int16_t>(found && boneOrMarker >= 0 ? boneOrMarker : 0), 0, 0);
    INSTANCE_SetPosition(child, &at);
    return child;
}

Instance* PROJECTILE_BirthFromObject(Instance* instance, int32_t objectId, int32_t bone) {
    // The upper bound guards the narrowing to 16 bits below, where 65537 would become object 1.
    if (instance == nullptr || objectId <= 0 || objectId > 0xFFFF) return nullptr;
    const ObjectTrackerEntry* object = INSTANCE_GetLoadedObject(objectId);
    if (object == nullptr || FamilyOf(object) != kFamilyProjectile) return nullptr;
    Instance* p = INSTANCE_BirthChildAtBone(instance, bone, static_cast<uint16_t>(objectId), 0, 0);
    if (p == nullptr) return nullptr;
    // Only the turn about z from the birth is kept.
    qel::Vector3 rotation = p->rotation;
    rotation.x = rotation.y = 0.0f;
    INSTANCE_SetRotation(p, &rotation);
    INSTANCE_SetVelocity(p, qel::Vector3());
    INSTANCE_SetAcceleration(p, qel::Vector3());
    // The projectile is returned even when it has no record; its launcher is then not noted.
    if (ProjectileRecord* record = PROJECTILE_GetRecord(p)) {
        record->launcher.Set(instance);
        if (INSTANCE_Query(instance, kQueryGrappleLauncher) != 0) record->flags |= kProjFromSupport;
    }
    return p;
}
