/*
 * Places each effect group of a level around its points and starts its effect on a carrier
 * instance that has one bone per point. A reset computes centre and radius first and then starts
 * the effect; starting finds the unit by the id the reset stored and reuses the group's carrier or
 * births one. No carrier can be made until a carrier object id has been set and that object is
 * loaded.
 */
#include "data/stream/unit_effect_groups.h"

#include <cmath>
#include <cstdint>

#include "data/stream/level_record.h"
#include "data/stream/stream_unit.h"
#include "core/math/matrix.h"
#include "core/math/vector.h"
#include "instance/record/instance.h"
#include "instance/birth/instance_birth.h"
#include "instance/record/instance_pool.h"
#include "render/layer/fx_instance.h"
#include "render/scene/scene_cell_group.h"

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
    // Points are four floats apart and only the first three are read: point 2 starts at points[8].
    for (int32_t k = 0; k < group.pointCount; ++k)
        for (int c = 0; c < 3; ++c) centre[c] += points[4 * k + c];
    for (float& c : centre) c /= static_cast<float>(group.pointCount);
    float farthest = 0.0f;
    // A second pass is needed because distances are measured from the finished centre. Points
    // (0,0,0) and (4,0,0) with margin 1 give centre (2,0,0), farthest 2 and radius 3.
    for (int32_t k = 0; k < group.pointCount; ++k) {
        const float dx = points[4 * k] - centre[0], dy = points[4 * k + 1] - centre[1], dz = points[4 * k + 2] - centre[2];
        farthest = std::fmax(farthest, std::sqrt(dx * dx + dy * dy + dz * dz));
    }
    for (int c = 0; c < 3; ++c) group.position[c] = centre[c];
    group.radius = farthest + group.margin;
}

int32_t s_carrierObject = 0;

Instance* MakeCarrier(LevelPointGroup& group, const qel::Vector3& offset) {
    const ObjectTrackerEntry* object = s_carrierObject != 0 ? INSTANCE_GetLoadedObject(s_carrierObject) : nullptr;
    if (object == nullptr) return nullptr;
    const qel::Vector3 at(group.position[0] + offset.x, group.position[1] + offset.y, group.position[2] + offset.z);
    Instance* carrier = INSTANCE_BirthObject(group.unitId, at, qel::Vector3{}, nullptr, object, 0, true, 0, 0);
    if (carrier == nullptr) return nullptr;
    const float* points = group.points.Get();
    // A group without points still gets one bone, which sits at its centre.
    const int32_t count = points != nullptr && group.pointCount > 0 ? group.pointCount : 1;
    INSTANCE_SetBoneCount(carrier, count);
    carrier->flags |= kInstanceFlagKeepDisplay;
    // Takes the smaller of the bones obtained and the bones asked for, so the loop below stays
    // within both the matrix arrays and the point list.
    const int32_t bones = INSTANCE_GetBoneCount(carrier) < count ? INSTANCE_GetBoneCount(carrier) : count;
    for (qel::Matrix4* set : {carrier->boneMatrices, carrier->prevBoneMatrices}) {
        if (set == nullptr) continue;
        // Both sets get the same positions, so current and previous bones agree from the start.
        qel::Matrix4SetTranslation(set[0], at);
        for (int32_t k = 1; k < bones; ++k)
            qel::Matrix4SetTranslation(set[k], qel::Vector3(points[4 * k] + offset.x, points[4 * k + 1] + offset.y,
                                                            points[4 * k + 2] + offset.z));
    }
    const int32_t slot = INSTANCE_GetSlot(carrier);
    group.carrier = slot >= 0 ? static_cast<uint32_t>(slot) + 1 : 0;
    group.carrierSerial = carrier->serial;
    return carrier;
}

}  // namespace

void UNIT_ResetEffectGroups(StreamUnit* unit) {
    if (unit == nullptr || unit->level == nullptr) return;
    LevelRecord* level = unit->level;
    LevelPointGroup* groups = level->pointGroups.first.Get();
    for (uint32_t i = 0; groups != nullptr && i < level->pointGroups.count; ++i) {
        // The id and position must be set before the start, which finds the unit by group.unitId
        // and places a new carrier at group.position.
        ResetGroup(groups[i], unit->unitId);
        if (groups[i].effectId != 0) UNIT_StartEffectGroup(&groups[i], groups[i].effectId);
    }
}

void UNIT_SetEffectCarrierObject(int32_t objectId) { s_carrierObject = objectId > 0 ? objectId : 0; }
int32_t UNIT_GetEffectCarrierObject() { return s_carrierObject; }

void UNIT_StartEffectGroup(LevelPointGroup* group, int32_t effectId) {
    if (group == nullptr || effectId == 0) return;
    const StreamUnit* unit = STREAM_GetStreamUnitWithID(group->unitId);
    if (unit == nullptr || unit->loadState != kStreamUnitLoaded) return;
    qel::Vector3 offset;
    if (unit->cellGroup != nullptr)
        offset = qel::Vector3(unit->cellGroup->GetOffset()->x, unit->cellGroup->GetOffset()->y,
                              unit->cellGroup->GetOffset()->z);
    // The group keeps its carrier by pool slot (+1, 0 = none) and serial: a
    // recycled record has another serial.
    Instance* carrier = group->carrier != 0 && group->carrier <= static_cast<uint32_t>(INT32_MAX)
                            ? INSTANCE_GetPoolRecord(static_cast<int32_t>(group->carrier - 1))
                            : nullptr;
    // A live carrier is reused with the bones it already has; only a new one reads the points and
    // the offset.
    if (carrier == nullptr || carrier->serial != group->carrierSerial) {
        carrier = MakeCarrier(*group, offset);
        if (carrier == nullptr) return;
    }
    FXInstance::CreateFromDtp(carrier, carrier->object, nullptr, static_cast<uint32_t>(effectId));
}
