// Small questions about an instance's object and family record that several
// gameplay subsystems ask.
#pragma once
#include <cstdint>

struct Instance;

// The object data header carries the family tag 0xB00B and this family.
bool OBJECT_HasFamily(const void* objectData, uint16_t family);
// Families 6, 47 and 79, or object data flag bit 2.
bool OBJECT_IsSpecialFamily(const Instance* instance);
// The same test on an object's data block (ObjectData), before any instance
// of it exists; false for null.
bool OBJECT_IsSpecialFamilyData(const void* objectData);

// The family record's time stamp, in game-time milliseconds (the tracker's
// gameTimeMs), that INSTANCE_FamilyDelayElapsed measures from.
struct FamilyStampRecord {
    uint32_t stamp = 0;
};
// True when more than 0.9 of the object's delay (ObjectData::delay, in 1/30 s
// units) has passed since the family record's stamp, or when no time at all
// has passed. False without a family record or object data.
bool INSTANCE_FamilyDelayElapsed(const Instance* instance);
// The same rule measured from `stamp` (for records whose first word is not a
// stamp); false without object data.
bool INSTANCE_DelayElapsedSince(const Instance* instance, uint32_t stamp);

// Stores the byte in the object data's setting field; null does nothing.
void OBJECT_SetSettingByte(void* objectData, uint8_t value);

// The tests OBJECT_GetTestMask combines, and the bit that marks its result.
constexpr uint32_t kObjectTestLoaded = 0x1;       // the object's definition is loaded
constexpr uint32_t kObjectTestFamilyData = 0x2;   // its data carries the family tag
constexpr uint32_t kObjectTestFlagBit2 = 0x4;     // its object data flag bit 2 is set
constexpr uint32_t kObjectTestMarked = 0x80000000;
// The tests the object with this id passes, kept to `filter`; when any of
// `triggers` is among them, the `excluded` bits are dropped. The result always
// carries kObjectTestMarked; a non-positive id gives just that bit.
uint32_t OBJECT_GetTestMask(int32_t objectId, uint32_t filter, uint32_t excluded, uint32_t triggers);
