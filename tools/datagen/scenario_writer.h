// Writer of the scenario database file ("scenario_database.res"): its first
// section is the database item, then one item per scenario (layouts in
// script/scenario_data.h).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "datagen/res_writer.h"

namespace datagen {

// Data-table sub-type of the scenario items (no sound or light sub-type).
inline constexpr uint8_t kScenarioItemSubType = 62;

struct ScenarioSpec {
    uint32_t itemId = 0;
    uint32_t classId = 0;
    std::vector<std::string> units;  // the overlay units' names
    std::vector<uint8_t> flags;      // per unit; missing entries are 0
};

ResSectionSpec BuildScenarioDatabaseSection(uint32_t itemId, const std::vector<uint32_t>& scenarioIds);
ResSectionSpec BuildScenarioSection(const ScenarioSpec& spec);
// The whole file: the database item (itemId) listing every scenario, then the
// scenarios.
ResFileSpec BuildScenarioDatabaseFile(uint32_t itemId, const std::vector<ScenarioSpec>& scenarios);

}  // namespace datagen
