/*
 * Builds the demo weapons and the round they fire as object definitions. Each definition starts
 * from the turntable's, loses its drawn primitives and animation programs, and receives family
 * bytes assembled here. Those bytes are a zeroed fixed record with structures copied in at set
 * offsets; for the player's weapon an ammunition entry and its shots follow the record, reached
 * through offsets from its start.
 */
#include "datagen/weapon_objects.h"

#include <cstring>

#include "data/objects/object_definition.h"
#include "data/objects/weapon_object_data.h"
#include "datagen/animation_writer.h"
#include "datagen/object_list_writer.h"

namespace datagen {
namespace {

// Where a shot object's descriptor block starts and how far the round's
// data reaches (the block's fire type word).
constexpr uint32_t kShotDescriptorAt = 0x24;
constexpr uint32_t kShotDescriptorBytesEnd = kShotDescriptorAt + 4;
constexpr uint16_t kDemoRoundFamily = 44;   // inert: no state of its own

// Writes sizeof(T) bytes, so the argument's type decides the width; that is why literals are
// passed as int32_t{...}. The buffer must already reach at + sizeof value, as nothing here grows
// it.
template <class T>
void Put(std::vector<uint8_t>& bytes, uint32_t at, const T& value) {
    std::memcpy(bytes.data() + at, &value, sizeof value);
}

// The second number of an entry indexes the weapon's animation list: idle plays 0 and collect
// plays 1, matching the two ids set in DemoWeaponDefinition.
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
    // The flag is added after the alternate descriptor was copied, so only the main one fires from
    // the muzzle. The ammunition entry comes last because it is appended at the current end of the
    // bytes, just past the fixed record.
    if (family == kObjectFamilyWeapon) {
        descriptor.flags |= kWeaponFireFromMuzzle;
        Put(bytes, weapon_data::kDescriptor, descriptor);
        AppendAmmoEntry(bytes, {DemoShot(kDemoBoltObjectId, 3, 1, kDemoBoltSpread), DemoShot(kDemoRoundObjectId, 1, 0, 0.0f)});
    }
    return bytes;
}

WeaponShotDefinition DemoShot(uint16_t objectId, int8_t pellets, int32_t spreadMode, float halfAngle) {
    WeaponShotDefinition shot{};
    WeaponShotExtras extras{};
    extras.nearDamage = extras.farDamage = kDemoRoundDamage;
    extras.launchBone = 0;
    // The extras overlay the start of the shot definition. They are copied before the named fields
    // are set, so that the copy cannot overwrite those fields.
    std::memcpy(&shot, &extras, sizeof extras);
    shot.objectId = objectId;
    shot.pelletCount = pellets;
    shot.speedA = kDemoBoltSpeed;
    shot.spreadMode = spreadMode;
    shot.spreadHalfAngle = halfAngle;
    return shot;
}

// The table in the fixed record always describes one entry, so a second call would replace the
// first entry rather than add to it.
void AppendAmmoEntry(std::vector<uint8_t>& bytes, const std::vector<WeaponShotDefinition>& shots) {
    const auto entryAt = static_cast<uint32_t>(bytes.size());
    const uint32_t shotsAt = entryAt + sizeof(WeaponAmmoEntry);
    // All the space is made before anything is written. Resizing may move the storage, which is
    // harmless because positions are held as offsets and Put looks up the data pointer on each
    // call.
    bytes.resize(shotsAt + shots.size() * sizeof(WeaponShotDefinition), 0);
    const WeaponAmmoTable table{1, 0, entryAt, 0};
    Put(bytes, weapon_data::kAmmoEntries, table);
    Put(bytes, entryAt, WeaponAmmoEntry{static_cast<int32_t>(shots.size()), shotsAt});
    for (size_t i = 0; i < shots.size(); ++i)
        Put(bytes, shotsAt + static_cast<uint32_t>(i * sizeof(WeaponShotDefinition)), shots[i]);
}

ObjectDefinitionSpec DemoRoundDefinition() {
    ObjectDefinitionSpec spec = DemoTurntableDefinition();
    // Leaves the model record and its skeleton in place but with nothing to draw.
    spec.modelRecords[0].primitives.clear();
    spec.flags = kObjectClassPhysical;
    spec.animRequests.clear();
    spec.animPrograms.clear();
    spec.birthProgram = 0;
    spec.animFlags = 0;
    spec.defaultAnim = -1;
    // The record is 0x28 bytes long: the descriptor starts at 0x24 and its four-byte fire type is
    // the last thing stored.
    std::vector<uint8_t> bytes(kShotDescriptorBytesEnd, 0);
    ObjectFamilyHeader header{};
    header.familyId = kDemoRoundFamily;
    header.tag = kObjectFamilyTag;
    Put(bytes, 0, header);
    Put(bytes, kShotDescriptorAt, int32_t{kShotFireHitscan});
    ObjectDefinitionSpec::FamilyBytes family;
    family.record = bytes;
    spec.familyBytes = family;
    return spec;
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
    // The count must match the id list. Both slots name the same turn animation, so idle and
    // collect differ by index only.
    spec.animCount = 2;
    spec.animIds = {kDemoTurnAnimationId, kDemoTurnAnimationId};
    ObjectDefinitionSpec::FamilyBytes bytes;
    bytes.record = DemoWeaponData(family);
    spec.familyBytes = bytes;
    return spec;
}

}  // namespace datagen
