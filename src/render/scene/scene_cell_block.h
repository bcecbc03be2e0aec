// One box of a cell's grid (a cell without a grid has one): the entities
// filed in it, per-entity slot records, and the cell's lights that reach the
// whole box or part of it. Entities added with a lighting mode other than 2
// come first, up to the split index; mode-2 entities follow. A later change of
// an entity's mode does not move it across the split. Main thread only.
#pragma once
#include <cstdint>

#include "core/containers/dyn_array.h"
#include "core/math/vector.h"

namespace qel {

class SceneCell;
class SceneEntity;

// One per entity of the block; the cell code fills what follows the vector.
struct SceneCellBlockSlot {
    Vector4 vector{0.0f, 0.0f, 0.0f, 1.0f};
    uint32_t state = 0;
};

// The position of item in list, searched from hint outwards: the hint, the
// one before it, every one after it, then the rest from the start. A hint at
// or past the count counts as 0. -1 when the item is not listed.
int32_t FindWithHint(const DynArray<SceneEntity*>& list, int32_t hint, const SceneEntity* item);

class SceneCellBlock {
public:
    explicit SceneCellBlock(SceneCell* owner = nullptr) : m_owner(owner) {}

    // Files the entity: a mode-2 entity goes to the end; any other goes to
    // the split index (the entity there moves to the end) and is linked to the
    // owner cell's static lights. One slot record is appended either way.
    void AddEntity(SceneEntity* entity);
    // Takes the entity out, keeping the two ranges apart; an entity the block
    // does not list leaves it unchanged.
    void RemoveEntity(SceneEntity* entity);

    SceneCell* m_owner;
    // The box of the owner's grid this block stands for.
    Vector4 m_centre{0.0f, 0.0f, 0.0f, 0.0f};
    Vector4 m_halfExtents{1.0f, 1.0f, 1.0f, 0.0f};
    DynArray<SceneEntity*> m_entities;
    int32_t m_splitIndex = 0;
    int32_t m_lookupHint = 0;
    DynArray<SceneCellBlockSlot> m_slots;
    // Bit i stands for entry i of the owner cell's light table.
    uint64_t m_fullLightMask = 0;
    uint64_t m_partialLightMask = 0;
    // Set while the block sits in a query's results.
    uint8_t m_mark = 0;
};

}  // namespace qel
