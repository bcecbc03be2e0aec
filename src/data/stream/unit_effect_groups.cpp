#include "data/stream/unit_effect_groups.h"

#include <cmath>

#include "data/stream/level_record.h"
#include "data/stream/stream_unit.h"

namespace {

void ResetGroup(LevelPointGroup& group, int32_t unitId) {
    group.unitId = unitId;
    const float* points = group.points.Get();
    if (points == nullptr || group.pointCount <= 0) {
        // The mean of no points is undefined: the group stays where it is.
        group.radius = group.margin;
        return;
    }
    float centre[3] = {0.0f, 0.0f, 0.0f};
    for (int32_t k = 0; k < group.pointCount; ++k)
        for (int c = 0; c < 3; ++c) centre[c] += points[4 * k + c];
    for (float& c : centre) c /= static_cast<float>(group.pointCount);
    float farthest = 0.0f;
    for (int32_t k = 0; k < group.pointCount; ++k) {
        const float dx = points[4 * k] - centre[0], dy = points[4 * k + 1] - centre[1], dz = points[4 * k + 2] - centre[2];
        farthest = std::fmax(farthest, std::sqrt(dx * dx + dy * dy + dz * dz));
    }
    for (int c = 0; c < 3; ++c) group.position[c] = centre[c];
    group.radius = farthest + group.margin;
}

}  // namespace

void UNIT_ResetEffectGroups(StreamUnit* unit) {
    if (unit == nullptr || unit->level == nullptr) return;
    LevelRecord* level = unit->level;
    LevelPointGroup* groups = level->pointGroups.first.Get();
    for (uint32_t i = 0; groups != nullptr && i < level->pointGroups.count; ++i) {
        ResetGroup(groups[i], unit->unitId);
        if (groups[i].effectId != 0) UNIT_StartEffectGroup(&groups[i], groups[i].effectId);
    }
}

void UNIT_StartEffectGroup(LevelPointGroup* group, int32_t effectId) {
    if (group == nullptr || effectId == 0) return;
    const StreamUnit* unit = STREAM_GetStreamUnitWithID(group->unitId);
    if (unit == nullptr || unit->loadState != kStreamUnitLoaded) return;
    // The carrier is an instance of the game's effect-carrier object with one
    // bone per point; that object is not named anywhere the game can read, so
    // the group keeps no carrier and its effect does not start.
}
