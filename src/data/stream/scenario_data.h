// The stored layouts of the scenario database ("scenario_database.res"): its
// first section is a data-table item listing the data-table items of the
// scenarios; each scenario item names its script class and the overlay units
// it loads. Little-endian, 32-bit words; Ref32 words are fixed up by the
// loader to point inside the same item. Shared by the reader and datagen.
#pragma once
#include <cstddef>
#include <cstdint>

#include "core/memory/ref32.h"

// {u32 count; u32 ids[count]}: the data-table ids of the scenario items.
struct ScenarioDatabaseHeader {
    uint32_t count;
};
static_assert(sizeof(ScenarioDatabaseHeader) == 4);

// Entry flag bits.
constexpr uint8_t kScenarioEntryActive = 0x1;
constexpr uint8_t kScenarioEntryRequested = 0x2;

// One overlay unit of a scenario. `unit` is 0 in stored data (the slot index
// + 1 once loaded, kept by the streaming side); bytes 1-3 are reserved.
struct ScenarioUnitEntry {
    uint8_t flags;
    uint8_t reserved[3];
    uint32_t unit;
    qel::Ref32<char> name;  // the unit's name, terminated inside the item
};
static_assert(sizeof(ScenarioUnitEntry) == 12 && offsetof(ScenarioUnitEntry, unit) == 4 &&
              offsetof(ScenarioUnitEntry, name) == 8);

// A scenario item: the resource id of its script class, then its entries.
struct ScenarioDataRecord {
    uint32_t classId;
    uint32_t count;
    qel::Ref32<ScenarioUnitEntry> entries;
};
static_assert(sizeof(ScenarioDataRecord) == 12 && offsetof(ScenarioDataRecord, count) == 4 &&
              offsetof(ScenarioDataRecord, entries) == 8);

constexpr const char* kScenarioDatabaseName = "scenario_database";
