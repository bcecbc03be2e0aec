// The hit volumes of an attack and where they sit in the world.
#pragma once
#include <cstdint>

#include "core/math/vector.h"
#include "instance/record/instance_handle.h"
#include "objects/family/reference_matrix.h"

// Flags of a hit volume.
inline constexpr uint8_t kHitVolumeSkipPlayers = 1;       // targets with instance flag 0x8
inline constexpr uint8_t kHitVolumeSkipFlaggedData = 2;   // targets whose object data has flag bit 2
inline constexpr uint8_t kHitVolumeAreaKind1 = 4;         // area effect of kind 1 instead of 9

struct AttackHitVolume {
    int32_t amount = 0;
    float extent = 0.0f;             // the further value handed to the area effect
    int32_t damageType = 0;
    qel::Vector3 offset;             // push of the hit; zero for none
    float radius = 0.0f;
    uint8_t flags = 0;
    InstanceReference reference;     // bone or marker the volume rides on
    qel::Vector3 localOffset;        // in the frame of the reference
    qel::Vector3 worldOffset;        // added in world space
};

// World centre of a volume on the handle's instance: the instance position, or
// the local offset carried by the reference's matrix when it resolves, plus the
// world offset. The position of a gone instance is taken as the origin.
void AttackVolumeCenter(qel::Vector3& out, const qel::InstanceHandle& handle, const AttackHitVolume& volume);
