/*
 * Shifts a unit's linked terrain groups by the distance their carrier instance moved since its
 * previous position. Each call clears a group's moved mark first, then sets it again only if the
 * carrier exists and has a non-zero delta. The same delta goes to the group's bounds and to the
 * instances standing on it, so they stay in step.
 */
#include "data/stream/moving_terrain.h"

#include "core/math/vector.h"
#include "data/stream/level_record.h"
#include "data/stream/stream_unit.h"
#include "instance/record/instance.h"
#include "instance/messages/instance_message.h"
#include "instance/record/instance_pool.h"

void STREAM_UpdateMovingTerrain(int32_t slot) {
    StreamUnit* unit = STREAM_GetUnitSlot(slot);
    if (unit == nullptr || unit->level == nullptr || unit->IsOverlay()) return;
    // The level was checked when it loaded (LevelRecord_Check): its groups and
    // their collision records lie inside it.
    LevelRecord* level = unit->level;
    LevelTerrainGroup* groups = level->terrainGroups.first.Get();
    for (uint32_t g = 0; g < level->terrainGroups.count; ++g) {
        LevelTerrainGroup& group = groups[g];
        LevelTerrainCollision* collision = group.collision.Get();
        if (collision != nullptr) collision->flags &= static_cast<uint8_t>(~kTerrainCollisionMoved);
        if (group.linkIndex < 0 || group.introUniqueId == 0) continue;
        const Instance* carrier = INSTANCE_FindByIntroUniqueID(static_cast<uint32_t>(group.introUniqueId));
        if (carrier == nullptr) continue;
        const qel::Vector3 delta(carrier->position.x - carrier->prevPosition.x, carrier->position.y - carrier->prevPosition.y,
                                 carrier->position.z - carrier->prevPosition.z);
        if (qel::Vector3IsZero(delta)) continue;
        const float d[3] = {delta.x, delta.y, delta.z};
        // Both corners get the same shift, so the box keeps its size: a carrier going from x 10 to
        // 12 turns bounds 0..5 into 2..7.
        for (int k = 0; k < 3; ++k) {
            group.boundMin[k] += d[k];
            group.boundMax[k] += d[k];
        }
        // The collision code learns which groups moved this frame.
        if (collision != nullptr) collision->flags |= kTerrainCollisionMoved;
        unit->terrainFlags |= kUnitTerrainMoved;
        for (Instance* i = INSTANCE_FirstActive(); i != nullptr; i = i->next) {
            // Held instances are left out, and the unit must match as well as the group. A shifted
            // rider that carries a later group passes this movement on, since that group's delta
            // is read afterwards.
            if (i->holdLink != nullptr || i->standing == 0 || i->standOnGroup != &group || i->streamUnitID != unit->unitId) continue;
            i->position.x += delta.x;
            i->position.y += delta.y;
            i->position.z += delta.z;
            INSTANCE_OffsetBoneMatrices(i, delta);
        }
    }
}
