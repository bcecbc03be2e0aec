/*
 * Builds the sections of a scenario database: one item listing scenario identifiers, then an item
 * for each scenario with its class, unit entries and unit names. The file builder gathers the
 * identifiers first, so the list and the sections after it follow the same order.
 */
#include "datagen/scenario_writer.h"

#include "datagen/section_layout.h"
#include "data/stream/scenario_data.h"

namespace datagen {

ResSectionSpec BuildScenarioDatabaseSection(uint32_t itemId, const std::vector<uint32_t>& scenarioIds) {
    SectionLayout layout;
    layout.Reserve(4 + 4 * scenarioIds.size());
    layout.Put(0, static_cast<uint32_t>(scenarioIds.size()));
    // The count fills the first word, so identifier i sits at 4 + 4 * i; the third one is at byte
    // 12.
    for (size_t i = 0; i < scenarioIds.size(); ++i) layout.Put(static_cast<uint32_t>(4 + 4 * i), scenarioIds[i]);
    ResSectionSpec section = layout.Section(7, itemId);
    section.subType = kScenarioItemSubType;
    return section;
}

ResSectionSpec BuildScenarioSection(const ScenarioSpec& spec) {
    SectionLayout layout;
    layout.Reserve(sizeof(ScenarioDataRecord));
    layout.Put(0, spec.classId);
    layout.Put(4, static_cast<uint32_t>(spec.units.size()));
    const uint32_t entries = layout.Reserve(spec.units.size() * sizeof(ScenarioUnitEntry));
    // A scenario without units keeps its count of 0 and gets no reference to an entry array.
    if (!spec.units.empty()) layout.Ref(8, entries);
    for (size_t i = 0; i < spec.units.size(); ++i) {
        const uint32_t at = entries + static_cast<uint32_t>(i * sizeof(ScenarioUnitEntry));
        layout.Put(at, static_cast<uint32_t>(i < spec.flags.size() ? spec.flags[i] : 0));
        // The name is stored with its terminating zero at byte alignment, and the entry refers to
        // it from its byte 8.
        layout.Ref(at + 8, layout.Add(spec.units[i].c_str(), spec.units[i].size() + 1, 1));
    }
    ResSectionSpec section = layout.Section(7, spec.itemId);
    section.subType = kScenarioItemSubType;
    return section;
}

ResFileSpec BuildScenarioDatabaseFile(uint32_t itemId, const std::vector<ScenarioSpec>& scenarios) {
    std::vector<uint32_t> ids;
    for (const ScenarioSpec& s : scenarios) ids.push_back(s.itemId);
    ResFileSpec file;
    file.sections.push_back(BuildScenarioDatabaseSection(itemId, ids));
    for (const ScenarioSpec& s : scenarios) file.sections.push_back(BuildScenarioSection(s));
    return file;
}

}  // namespace datagen
