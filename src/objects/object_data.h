// Least form of an object's data block as the gameplay helpers read it; the
// object families and the object loader replace it with the full block.
#pragma once
#include <cstdint>

inline constexpr uint16_t kObjectDataTag = 0xB00B;

struct ObjectData {
    uint16_t familyId = 0;
    uint16_t tag = kObjectDataTag;
    uint8_t flags = 0;                // bit 0 and bit 2 are read by the damage code
    float attackHeightLimit = 0.0f;   // how far above its slot an attacker may stand
};
