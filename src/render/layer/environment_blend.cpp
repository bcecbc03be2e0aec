/*
 * Keeps one blend record and its companion at file scope and hands out references to them, so what
 * a caller writes there stays until the next reset. EnvironmentBlend_Reset refills both from the
 * instance and from the level of its stream unit.
 */
#include "render/layer/environment_blend.h"

#include "data/stream/level_record.h"
#include "data/stream/stream_unit.h"
#include "instance/record/instance.h"

namespace {
EnvironmentBlendRecord s_record;
EnvironmentBlendCompanion s_companion;

// The unit's own environment block, or none.
EnvironmentBlendTarget UnitEnvironment(int32_t unitId) {
    EnvironmentBlendTarget target;
    const LevelRecord* level = STREAM_GetLevelWithID(unitId);
    const LevelAreaBlend* blend = level != nullptr ? level->settings.areaBlend.Get() : nullptr;
    const LevelEnvironmentBlock* block = blend != nullptr && blend->count != 0 ? blend->block.Get() : nullptr;
    if (block != nullptr) {
        target.key = block->key;
        target.mode = block->mode;
    }
    return target;
}
}  // namespace

EnvironmentBlendRecord& EnvironmentBlend_GetRecord() { return s_record; }
EnvironmentBlendCompanion& EnvironmentBlend_GetCompanion() { return s_companion; }

void EnvironmentBlend_Reset(const Instance* instance) {
    if (instance == nullptr) return;
    // Taken before the record is cleared on the next line, which would otherwise reduce the old
    // target to key 0 and start the new blend from no environment.
    const EnvironmentBlendTarget previous = s_record.target;
    s_record = EnvironmentBlendRecord{};
    s_record.instance = instance;
    s_record.height = instance->position.z;
    s_record.source = previous;
    s_record.target = UnitEnvironment(instance->streamUnitID);
    s_record.progress = 0.0f;
    s_companion = EnvironmentBlendCompanion{};
}
