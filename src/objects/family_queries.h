// Small questions about an instance's object and family record that several
// gameplay subsystems ask.
#pragma once
#include <cstdint>

struct Instance;

// The object data header carries the family tag 0xB00B and this family.
bool OBJECT_HasFamily(const void* objectData, uint16_t family);
// Families 6, 47 and 79, or object data flag bit 2.
bool OBJECT_IsSpecialFamily(const Instance* instance);

// The family record's time stamp, in game-time milliseconds (the tracker's
// gameTimeMs), that INSTANCE_FamilyDelayElapsed measures from.
struct FamilyStampRecord {
    uint32_t stamp = 0;
};
// True when more than 0.9 of the object's delay (ObjectData::delay, in 1/30 s
// units) has passed since the family record's stamp, or when no time at all
// has passed. False without a family record or object data.
bool INSTANCE_FamilyDelayElapsed(const Instance* instance);
