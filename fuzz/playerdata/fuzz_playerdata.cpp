// Arbitrary player object data through the load check; for data the check
// accepts, every record of the body block is read the way the player's
// construction and set-up read it (the health block, the variant sets and
// their pairs, the move-input tuning record its index names, each hit volume
// and stimulus definition), the pool unit table, the edge rules, and every
// move row, step and action index the way the move-sequence matcher reads
// them, and the point lists' definitions with their tests, so a count or
// reference the check lets past the section is found.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "core/memory/allocator.h"
#include "game/player/player_object_check.h"
#include "game/player/player_object_data.h"
#include "../objectdef/objectdef_input.h"

namespace {
// Touches every byte of a record (a sum the optimiser cannot drop).
volatile uint32_t g_sink = 0;
template <class T>
void Touch(const T* record) {
    uint8_t bytes[sizeof(T)];
    std::memcpy(bytes, record, sizeof(T));
    for (uint8_t b : bytes) g_sink = g_sink + b;
}

void ReadBody(const PlayerBodyData& body) {
    if (const PlayerHealthBlock* health = body.health.Get()) Touch(health);
    if (const PlayerVariantTable* table = body.deathEffect.Get()) {
        Touch(table);
        for (uint32_t i = 0; i < table->setCount; ++i) {
            const PlayerVariantSet& set = table->sets.Get()[i];
            Touch(&set);
            for (uint32_t k = 0; k < set.pairCount; ++k) Touch(&set.pairs.Get()[k]);
        }
    }
    if (body.moveInputTuningCount != 0) Touch(&body.moveInputTuning.Get()[body.moveInputTuningIndex]);
    for (uint32_t i = 0; i < body.hitVolumeCount; ++i) Touch(&body.hitVolumes.Get()[i]);
    for (uint32_t i = 0; i < body.stimulusCount; ++i) Touch(&body.stimuli.Get()[i]);
}
void ReadMovement(const PlayerMovementData& movement) {
    for (uint32_t i = 0; i < movement.poolUnitCount; ++i) Touch(&movement.poolUnits.Get()[i]);
}
void ReadEdgeRules(const PlayerEdgeProbeData& edge) {
    for (int32_t i = 0; i < edge.ruleCount; ++i) Touch(&edge.rules.Get()[i]);
}
void ReadMoveRows(const PlayerObjectData& data) {
    for (uint32_t r = 0; r < data.moveRowCount; ++r) {
        const PlayerMoveRow& row = data.moveRows.Get()[r];
        for (uint32_t i = 0; i < row.stepCount; ++i) {
            const PlayerMoveStep& step = row.steps.Get()[i];
            Touch(&step);
            for (uint32_t k = 0; k < step.actionCount; ++k) g_sink = g_sink + static_cast<uint16_t>(step.actions.Get()[k]);
        }
    }
}
void ReadPointTests(const qel::Ref32<PointGroupTest>& tests, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i) {
        const PointGroupTest& test = tests.Get()[i];
        Touch(&test);
        for (uint32_t k = 0; k < test.ruleCount; ++k) Touch(&test.rules.Get()[k]);
        if (const PointRule* ranking = test.ranking.Get()) Touch(ranking);
    }
}
void ReadPointLists(const PlayerObjectData& data) {
    for (const qel::Ref32<PointListDefinition>& ref : data.pointLists) {
        const PointListDefinition* def = ref.Get();
        if (def == nullptr) continue;
        Touch(def);
        ReadPointTests(def->groups, def->groupCount);
        ReadPointTests(def->keeps, def->keepCount);
    }
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    objectdef_fuzz::Input input;
    if (!objectdef_fuzz::Split(data, size, input) || input.sectionSize < sizeof(PlayerObjectData)) return 0;
    const uint32_t length = input.sectionSize;
    auto* block = static_cast<uint8_t*>(qel::GetDefaultAllocator()->Alloc(length, qel::kMemTagMisc));
    std::memcpy(block, input.section, length);
    objectdef_fuzz::ApplyFixups(input, block);
    const auto* record = reinterpret_cast<const PlayerObjectData*>(block);
    std::string why;
    if (PLAYER_CheckObjectData(record, block, length, &why)) {
        ReadBody(record->body);
        ReadMoveRows(*record);
        ReadMovement(record->movement);
        ReadEdgeRules(record->edgeProbe);
        ReadPointLists(*record);
    }
    qel::GetDefaultAllocator()->Free(block);
    return 0;
}
