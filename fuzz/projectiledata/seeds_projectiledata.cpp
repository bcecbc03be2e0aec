// Seeds of the projectile family data: the demo bolt, a section cut short,
// the long header form, and an attack record whose volumes run past the data.
#include <cstdint>
#include <cstring>

#include "data/objects/object_definition.h"
#include "objects/family/projectile_data.h"
#include "seeds/seed_registry.h"

namespace {

// Copies the whole object first and then resizes, so a smaller size cuts the tail off and a larger
// one pads it with zeros.
fuzzseeds::Bytes ProjectileBytes(const ProjectileObjectData& data, size_t size) {
    const auto* p = reinterpret_cast<const uint8_t*>(&data);
    fuzzseeds::Bytes out(p, p + sizeof data);
    out.resize(size, 0);
    return out;
}

// Value-initialised, so every field not set here is zero; the target's rebasing leaves a zero
// reference word as zero.
ProjectileObjectData Bolt() {
    ProjectileObjectData data{};
    data.header.familyId = kFamilyProjectile;
    data.header.tag = kObjectFamilyTag;
    data.projectile.lifetime = 2.0f;
    data.projectile.endOfLife = kProjectileEndFade;
    data.projectile.leashRange = -1.0f;
    return data;
}

}  // namespace

VEMRA_FUZZ_SEEDS(projectiledata) {
    seeds.Input("bolt", ProjectileBytes(Bolt(), sizeof(ProjectileObjectData)));
    seeds.Input("short", ProjectileBytes(Bolt(), sizeof(ProjectileFamilyHeader) + 60));
    ProjectileObjectData longForm = Bolt();
    longForm.header.flags = kProjectileHeaderLongSection;
    longForm.header.headingMode = kProjectileHeadingAlign;
    // The size ends exactly where a section starting at kProjectileSectionLong would end; the
    // bytes themselves are not moved to that offset.
    seeds.Input("long", ProjectileBytes(longForm, kProjectileSectionLong + sizeof(ProjectileData)));
    ProjectileObjectData attack = Bolt();
    // The reference counts from the start of the data: the target adds the data's arena offset to
    // the word at attack + 4, so 16 becomes the address of byte 16.
    const uint32_t count = 1000, at = 16;
    std::memcpy(attack.projectile.attack, &count, 4);
    std::memcpy(attack.projectile.attack + 4, &at, 4);
    attack.header.physicsDescriptor = 160;
    seeds.Input("attack-past", ProjectileBytes(attack, sizeof(ProjectileObjectData)));
}
