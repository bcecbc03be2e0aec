#include "datagen/weapon_objects.h"

#include <cstring>

#include "data/objects/object_definition.h"
#include "data/objects/weapon_object_data.h"
#include "datagen/animation_writer.h"

namespace datagen {
namespace {

template <class T>
void Put(std::vector<uint8_t>& bytes, uint32_t at, const T& value) {
    std::memcpy(bytes.data() + at, &value, sizeof value);
}

WeaponAnimSet DemoAnimSet() {
    const WeaponAnimEntry none{0, kWeaponNoAnim};
    WeaponAnimSet set{};
    set.idle = WeaponAnimEntry{0, 0};
    set.variantIdle = none;
    set.looseIdle = none;
    set.throwAnim = none;
    set.second = none;
    set.collect = WeaponAnimEntry{0, 1};
    return set;
}

}  // namespace

std::vector<uint8_t> DemoWeaponData(uint16_t family) {
    std::vector<uint8_t> bytes(weapon_data::kSize, 0);
    ObjectFamilyHeader header{};
    header.familyId = family;
    header.tag = kObjectFamilyTag;
    Put(bytes, 0, header);
    Put(bytes, weapon_data::kAnimSet, DemoAnimSet());
    Put(bytes, weapon_data::kAnimSetAlternate, DemoAnimSet());
    WeaponDescriptor descriptor{};
    descriptor.cap = 1;
    descriptor.initialAmmo = 1;
    descriptor.perTake = 1;
    descriptor.pickupDelay = kDemoWeaponPickupDelay;
    Put(bytes, weapon_data::kDescriptor, descriptor);
    // The alternate descriptor ends where the ammunition entries begin.
    std::memcpy(bytes.data() + weapon_data::kDescriptorAlternate, &descriptor,
                weapon_data::kAmmoEntries - weapon_data::kDescriptorAlternate);
    Put(bytes, weapon_data::kKind, int32_t{1});
    return bytes;
}

ObjectDefinitionSpec DemoWeaponDefinition(uint16_t family) {
    ObjectDefinitionSpec spec = DemoTurntableDefinition();
    spec.modelRecords[0].primitives.clear();   // the skeleton only
    spec.flags = kObjectClassPhysical;
    spec.animRequests.clear();
    spec.animPrograms.clear();
    spec.birthProgram = 0;
    spec.animFlags = 0;
    spec.defaultAnim = -1;
    spec.animCount = 2;
    spec.animIds = {kDemoTurnAnimationId, kDemoTurnAnimationId};
    ObjectDefinitionSpec::FamilyBytes bytes;
    bytes.record = DemoWeaponData(family);
    spec.familyBytes = bytes;
    return spec;
}

}  // namespace datagen
