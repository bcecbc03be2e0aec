// A projectile's family data comes from its object's data: any bytes are
// read as the family header and projectile section (the family id forced to
// the projectile family). The section is handed out only when it lies whole
// inside the data, the body record (query 217) only when it does, and the
// embed frame's header byte and the explosion's attack volumes are read
// only inside it.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>

#include "core/memory/allocator.h"
#include "core/memory/arena.h"
#include "data/objects/object_definition.h"
#include "data/objects/object_tracker.h"
#include "instance/messages/instance_message.h"
#include "instance/record/instance.h"
#include "instance/record/instance_pool.h"
#include "objects/family/object_physics.h"
#include "objects/family/projectile_family.h"

namespace {

bool Inside(const void* p, size_t bytes, const uint8_t* data, size_t size) {
    const auto* at = static_cast<const uint8_t*>(p);
    return at >= data && static_cast<size_t>(at - data) <= size && size - static_cast<size_t>(at - data) >= bytes;
}

// A reference word of the input (relative to the data) made an arena offset.
void Rebase(uint8_t* data, size_t size, size_t at) {
    if (at + 4 > size) return;
    uint32_t v = 0;
    std::memcpy(&v, data + at, 4);
    if (v != 0) v += qel::ArenaOffsetOf(data);
    std::memcpy(data + at, &v, 4);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    if (size < sizeof(ObjectFamilyHeader) || size > (1u << 16)) return 0;
    static const bool pool = (INSTANCE_InitPool(), true);
    (void)pool;
    // Exactly the input bytes in the arena, so a read past them is caught.
    auto* data = static_cast<uint8_t*>(qel::GetDefaultAllocator()->Alloc(size, qel::kMemTagMisc));
    if (data == nullptr) return 0;
    std::memcpy(data, bytes, size);
    const uint16_t family = kFamilyProjectile, tag = kObjectFamilyTag;
    std::memcpy(data + 2, &family, 2);
    std::memcpy(data + 4, &tag, 2);
    Rebase(data, size, offsetof(ProjectileFamilyHeader, physicsDescriptor));
    // The attack record's volume reference, in either section.
    Rebase(data, size, kProjectileSectionShort + offsetof(ProjectileData, attack) + 4);
    Rebase(data, size, kProjectileSectionLong + offsetof(ProjectileData, attack) + 4);
    ObjectTrackerEntry object;
    object.objectData = data;
    object.dataSize = static_cast<uint32_t>(size);
    Instance* instance = INSTANCE_Alloc();
    if (instance == nullptr) return 0;
    instance->object = &object;
    instance->objectData = data;
    ProjectileRecord record;
    instance->familyData = &record;
    instance->familyMarks = kFamilyMarkLaunched;
    instance->queryHandler = &PROJECTILE_HandleQuery;

    const ProjectileData* section = PROJECTILE_GetData(instance);
    if (section != nullptr && !Inside(section, sizeof(ProjectileData), data, size)) __builtin_trap();
    if (INSTANCE_Query(instance, 59) != reinterpret_cast<uintptr_t>(section)) __builtin_trap();
    if (const auto* body = reinterpret_cast<const PhysicsBodyRecord*>(PROJECTILE_HandleQuery(instance, 217)))
        if (!Inside(body, sizeof(PhysicsBodyRecord), data, size)) __builtin_trap();
    (void)PROJECTILE_HandleQuery(instance, 58);
    ContactPoint contact;
    contact.position = qel::Vector3(1.0f, 2.0f, 3.0f, 0.0f);
    contact.normal = qel::Vector3(0.0f, 0.0f, 1.0f, 0.0f);
    (void)PROJECTILE_ComputeEmbedFrame(&contact, instance, nullptr);
    PROJECTILE_DeliverExplosion(instance);
    instance->familyData = nullptr;
    instance->familyMarks = 0;
    instance->object = nullptr;
    instance->objectData = nullptr;
    INSTANCE_ReturnToPool(instance);
    qel::GetDefaultAllocator()->Free(data);
    return 0;
}
