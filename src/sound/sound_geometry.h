// The sound system's registry of per-unit sound geometry: one record per unit
// key with the unit's two item arrays (48-byte and 64-byte items in the level
// data) and the offset by which the unit has been moved, a map from each item to
// its unit key, and the total of the records' item counts. Main thread only.
#pragma once
#include <cstdint>
#include <cstring>

#include "core/containers/sorted_record_map.h"
#include "core/containers/vector_map.h"
#include "core/memory/ref32.h"

// The value part of a registry record (the 48 bytes after the key's 16).
struct SoundGeometryRecord {
    int32_t firstCount;                 // -1 until the unit's items are entered
    int32_t secondCount;
    qel::Ref32<uint8_t> firstItems;     // firstCount x 48 bytes
    qel::Ref32<uint8_t> secondItems;    // secondCount x 64 bytes
    float offset[4];
    uint8_t pad[16];
};
static_assert(sizeof(SoundGeometryRecord) == 48);

struct SoundGeometryRecordTraits : qel::UnsignedKeyOrder {
    static constexpr size_t kRecordSize = 64;
    static constexpr size_t kValueOffset = 16;
    static void FillDefault(uint8_t* record, uint32_t key) {
        std::memset(record, 0, kRecordSize);
        std::memcpy(record, &key, 4);
        const int32_t none = -1;
        std::memcpy(record + kValueOffset, &none, 4);
    }
};
using SoundGeometryRecordMap = qel::SortedRecordMap<SoundGeometryRecordTraits>;

inline constexpr uint32_t kSoundGeometryFirstItemSize = 48;
inline constexpr uint32_t kSoundGeometrySecondItemSize = 64;

struct SoundGeometryRegistry {
    SoundGeometryRecordMap records;
    qel::VectorMap<int32_t> itemUnits;   // item (arena offset) -> unit key
    int32_t totalItems = 0;
};

// What a unit's level holds of sound geometry.
struct SoundUnitGeometry {
    uint16_t unitKey;
    int32_t counts[2];
    uint8_t* items[2];            // in the engine arena
    float baseOffset[3];
};

SoundGeometryRegistry& SOUND_GetGeometryRegistry();
// Finds (or enters) the unit's record, adds offset to its stored offset and
// recounts the registry's items. A unit without items changes nothing.
void SOUND_RelocateUnitGeometry(SoundGeometryRegistry& registry, const SoundUnitGeometry& unit, const float offset[3]);
// The unit's level goes: its record is emptied (its items, counts and offset
// forgotten) so that the next load enters it afresh.
void SOUND_ForgetUnitGeometry(SoundGeometryRegistry& registry, uint16_t unitKey);

// Enters the unit's region graph (its sound geometry, at the registry
// record's offset) into the propagation manager; a graph that does not hold
// together is refused and logged, and the unit has no propagation regions.
struct StreamUnit;
void SOUND_EnterRegionGraph(const StreamUnit& unit, const SoundGeometryRegistry& registry);

// Installs the sound code's entries of the streaming's unit hooks: a loaded
// unit's region graph enters propagation, a relocated unit's markers take
// their live sounds along and its sound geometry moves, a dumped unit's graph
// leaves.
void SOUND_InstallStreamUnitHooks();
