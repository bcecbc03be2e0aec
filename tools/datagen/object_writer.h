// Writes object definitions (sections of type 11), the general data bank and
// the other global banks, in the layouts of data/objects/object_definition.h and
// data/objects/general_bank.h.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "data/objects/general_bank.h"
#include "data/objects/object_definition.h"
#include "datagen/section_layout.h"

namespace datagen {

struct ObjectModelSpec {
    uint32_t version = kObjectModelVersion;
    uint32_t flags = 0;
    int32_t segmentCount = 1;
    int32_t animCount = 0;
};

struct ObjectIdTableSpec {
    uint16_t stride = 4;
    uint16_t idOffset = 0;
    std::vector<uint16_t> ids;  // one record each
};

struct ObjectDefinitionSpec {
    bool withBlock = true;
    uint32_t flags = 0;
    uint32_t flags2 = 0;
    std::optional<uint16_t> family;
    // Ambience settings: written as the family data (family kObjectFamilyAmbience).
    std::optional<AmbienceRecord> ambience;
    // Model records, and the definition's slots as indices into them (-1: an
    // empty slot; two slots may name one record).
    std::vector<ObjectModelSpec> modelRecords;
    std::vector<int32_t> modelSlots;
    int16_t animCount = 0;
    std::vector<std::vector<ObjectAnimRemapEntry>> remaps;
    std::vector<int16_t> sharedRefs;
    // Event instruction words; kObjectEventEnd is appended unless endEvents is false.
    std::vector<uint16_t> events;
    bool endEvents = true;
    bool withEvents = false;
    // Object ids; the ending 0 is appended unless endDependencies is false.
    std::vector<uint16_t> dependencies;
    bool endDependencies = true;
    float scaleValues[2] = {1.0f, 1.0f};
    uint8_t options[3] = {};
    int16_t value16 = 0;
    int32_t value32 = 0;
    int32_t slot = -1;
    std::vector<uint32_t> secondResources;
    std::vector<ObjectPairEntry> pairs;
    std::vector<PointConstraintSet> pointSets;  // tables not written; counts 0 unless set
    // Points of the sets, by set index (their counts are set to match).
    std::vector<std::vector<PointConstraintPoint>> pointSetPoints;
    std::vector<ObjectIdTableSpec> idTables;    // at most four
    std::vector<uint16_t> idRecords46;          // one 46-word record each, the id in word 0
    std::vector<std::vector<uint16_t>> idLists;
    std::vector<uint16_t> spawnIds;             // the ending 0 is appended
};

// Lays the definition out at offset 0 of `layout` (which must be empty).
void LayoutObjectDefinition(SectionLayout& layout, const ObjectDefinitionSpec& spec);
ResSectionSpec BuildObjectSection(uint32_t id, const ObjectDefinitionSpec& spec);

// The demo's ambience: a light item id of 0 (no light), falling streaks with a
// short flash pattern.
AmbienceRecord DemoAmbience();

struct GeneralBankSpec {
    ObjectDefinitionSpec definition;
    std::vector<uint32_t> fontIds;
    uint32_t bindingEntryCount = 1;
    uint32_t bindingConditionCount = 1;
    int32_t gameGlobalsClassId = 0;
    uint16_t unitClassId = 0;
    uint16_t instanceClassId = 0;
    uint16_t gameBaseClassId = 0;
    uint16_t uiScreenClassId = 0;
    int32_t rewardTableDataId = 0;
    int32_t frontEndScreenClassId = 0;
    int32_t defaultUnitClassId = 0;
    uint16_t startupFunctionId = 0;
};
ResSectionSpec BuildGeneralBankSection(uint32_t id, const GeneralBankSpec& spec);

}  // namespace datagen
