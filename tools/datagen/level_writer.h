// Writes unit resource files: the level record of data/stream/level_record.h
// as the file's first section (type 0).
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "data/stream/level_record.h"
#include "datagen/section_layout.h"

namespace datagen {

struct LevelIntroSpec {
    uint16_t objectId = 0;
    int32_t uniqueId = 0;
    std::string name;
    uint8_t options = 0;
    uint8_t state = 0;
};

struct LevelSpec {
    uint32_t version = kLevelRecordVersion;
    int32_t unitId = 1;
    uint32_t flags = 0;
    float heightPlane = 0.0f;
    std::vector<LevelIntroSpec> intros;
    uint16_t ambienceObjectId = 0;
    std::optional<LevelWeather> weather;
};

// The level section alone (records laid out in `layout`, returned as a section).
ResSectionSpec BuildLevelSection(const LevelSpec& spec);
// A whole unit file holding that section.
Bytes BuildLevelResFile(const LevelSpec& spec);

// The demo's start unit, archived as "obn_1_aa_beginning.res" in the data root.
inline constexpr const char* kDemoStartUnitPath = "obn_1_aa_beginning.res";
LevelSpec DemoStartLevel();

}  // namespace datagen
