// Keys of the body-pair list: a pair of bodies, or a joint, packed into one
// 32-bit word from pool indexes (never addresses), so records of one pair sort
// together and survive a save of nothing but numbers.
#pragma once
#include <cstdint>

class Body;
class Joint;

inline constexpr uint32_t kPairKeyIndexMask = 0x3FFF;   // 14 bits per index
inline constexpr uint32_t kPairKeyNoBody = 0x3FFF;
inline constexpr uint32_t kJointKeyBit = 0x80000000u;

// Bits 0-13 the first body's pool index (0x3FFF without one), bits 14-27 the
// second's.
uint32_t MakePairKey(const Body* first, const Body* second);
// Bits 0-13 the joint's pool index, bits 14-27 its second body's, bit 31 set.
uint32_t MakeJointKey(const Joint* joint);

struct KeyPair {
    uint32_t key;
    uint32_t value;
};
inline void MakeKeyPair(KeyPair* out, uint32_t key, uint32_t value) {
    out->key = key;
    out->value = value;
}
