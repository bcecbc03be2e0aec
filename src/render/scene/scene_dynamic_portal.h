// A portal added to a cell at run time: a convex polygon of the owner cell
// that leads into a target cell and can be opened and closed. The walks see
// it as one of the cell's portals; every change that can let light through
// it or stop light at it makes the owner re-evaluate the lights that reach
// it. Made only by SceneCell::AddDynamicPortal. Main thread only.
#pragma once
#include <cstdint>

#include "core/containers/dyn_array.h"
#include "render/scene/scene_cell.h"

namespace qel {

class IScenePortal {
public:
    virtual void Release() = 0;
    virtual bool IsOpen() const = 0;
    virtual void SetOpen(bool open) = 0;
    virtual SceneCell* GetCell() const = 0;
    virtual SceneCell* GetTargetCell() const = 0;
    virtual void SetTargetCell(SceneCell* cell) = 0;

protected:
    // Portals go through Release.
    virtual ~IScenePortal() = default;
};

class SceneDynamicPortal final : public IScenePortal {
public:
    // Copies the points; open when it is made for a target, which the owner
    // then sets (SetTargetCell). The plane comes from the first three points
    // (the owner checked they make a triangle).
    SceneDynamicPortal(SceneCell* owner, SceneCell* target, const Vector4* points, uint32_t count);
    SceneDynamicPortal(const SceneDynamicPortal&) = delete;
    SceneDynamicPortal& operator=(const SceneDynamicPortal&) = delete;

    // Destroys the portal and gives its memory back to the default allocator.
    void Release() override;
    bool IsOpen() const override { return m_record.open != 0; }
    void SetOpen(bool open) override;
    SceneCell* GetCell() const override { return m_record.owner; }
    SceneCell* GetTargetCell() const override { return m_record.target; }
    void SetTargetCell(SceneCell* cell) override;

    // The record the walks read, as a static portal's.
    CellPortal m_record;
    DynArray<CellVector> m_points;

private:
    // Leaves the target (re-evaluating as a retarget does) and the owner.
    // Only through Release: the owner cell made it in default-allocator memory.
    ~SceneDynamicPortal() override;
    // Open, with a target, and both cells enabled.
    bool PassesLight() const;
};

}  // namespace qel
