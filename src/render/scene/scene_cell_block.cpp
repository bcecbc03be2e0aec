/*
 * Files entities into a grid box and takes them out again without shifting the list. The two
 * lighting ranges share one array divided by the split index, so adding or removing moves at most
 * two entries and order within a range is not kept. Each removal leaves its position as the hint
 * for the next search.
 */
#include "render/scene/scene_cell_block.h"

#include "render/scene/scene_cell.h"
#include "render/scene/scene_entity.h"

namespace qel {

int32_t FindWithHint(const DynArray<SceneEntity*>& list, int32_t hint, const SceneEntity* item) {
    const int32_t count = list.Count();
    if (hint < 0 || hint >= count) hint = 0;
    if (count == 0) return -1;
    if (list[hint] == item) return hint;
    if (hint > 0 && list[hint - 1] == item) return hint - 1;
    for (int32_t i = hint + 1; i < count; ++i)
        if (list[i] == item) return i;
    // Stops before hint - 1, already tested above: with hint 5 of 8 the order is 5, 4, 6, 7, then
    // 0 to 3.
    for (int32_t i = 0; i + 1 < hint; ++i)
        if (list[i] == item) return i;
    return -1;
}

void SceneCellBlock::AddEntity(SceneEntity* entity) {
    if (entity->m_lightingMode == kEntityDynamicLighting) {
        m_entities.Append(entity);
    } else {
        // [A, B | D, E] plus C becomes [A, B, C | E, D].
        if (m_splitIndex < m_entities.Count()) {
            SceneEntity* moved = m_entities[m_splitIndex];
            m_entities.Append(moved);
            m_entities[m_splitIndex] = entity;
        } else {
            m_entities.Append(entity);
        }
        ++m_splitIndex;
        if (m_owner != nullptr) m_owner->LinkStaticLights(entity, this);
    }
    m_slots.Append(SceneCellBlockSlot{});
}

void SceneCellBlock::RemoveEntity(SceneEntity* entity) {
    int32_t freed = FindWithHint(m_entities, m_lookupHint, entity);
    if (freed < 0) return;
    m_lookupHint = freed;
    if (freed < m_splitIndex) {
        --m_splitIndex;
        // Keep the first range whole: its last entity fills the hole, and
        // the hole moves to where that entity was.
        if (freed < m_splitIndex) {
            m_entities[freed] = m_entities[m_splitIndex];
            freed = m_splitIndex;
        }
    }
    const int32_t last = m_entities.Count() - 1;
    // [A, B, C | D, E] without A: C fills position 0, E fills position 2, giving [C, B | E, D].
    m_entities[freed] = m_entities[last];
    m_entities.Resize(last);
    if (m_slots.Count() != 0) m_slots.Resize(m_slots.Count() - 1);
}

}  // namespace qel
