/*
 * Keeps an entity filed in cell blocks and linked to static lights as its drawable, matrix, home
 * group and lighting mode change. Most changes store the new value and go through Refresh, which
 * rebuilds the world bounds and then files the entity either in the first block of a built-in home
 * group or through the scene's FileEntity. Blocks and lights are linked from both sides, so they
 * are told to remove the entity before its own lists are cleared. Update gathers several changes
 * into at most one Refresh.
 */
#include "render/scene/scene_entity.h"

#include "core/memory/allocator.h"
#include "render/scene/drawable.h"
#include "render/scene/scene.h"
#include "render/scene/scene_cell_block.h"
#include "render/scene/scene_cell.h"
#include "render/scene/scene_cell_group.h"
#include "render/scene/scene_light.h"

namespace qel {

namespace {

// Bounds never shrink below this, so a flat or point-like drawable still has
// a volume the tests can meet.
constexpr float kMinimumExtent = 6.103515625e-05f;  // 2^-14

// A NaN fails the comparison and comes out as the minimum too.
float AtLeastMinimum(float value) { return value > kMinimumExtent ? value : kMinimumExtent; }

bool SameMatrix(const Matrix4& a, const Matrix4& b) {
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            if (!(a.m[r][c] == b.m[r][c])) return false;
    return true;
}

// The drawable's bounds in local space: its sphere, else its box, else none.
CullingVolume LocalBounds(IDrawable& drawable) {
    CullingVolume bounds;
    Vector4 centre;
    float radius = 0.0f;
    if (drawable.GetBoundingSphere(centre, radius)) {
        bounds.kind = kCullingVolumeSphere;
        // The radius travels in the fourth component of the centre's row.
        bounds.rows[0] = Vector3(centre.x, centre.y, centre.z, AtLeastMinimum(radius));
        return bounds;
    }
    Vector4 minimum;
    Vector4 maximum;
    if (drawable.GetBoundingBox(minimum, maximum)) {
        bounds.kind = kCullingVolumeOrientedBox;
        // The first three rows are the half axes and the fourth is the centre. An x range of 2 to
        // 6 gives half axis 2 and centre 4; a flat range of 3 to 3 gives 2^-14 instead of 0.
        bounds.rows[0] = Vector3(AtLeastMinimum((maximum.x - minimum.x) * 0.5f), 0.0f, 0.0f);
        bounds.rows[1] = Vector3(0.0f, AtLeastMinimum((maximum.y - minimum.y) * 0.5f), 0.0f);
        bounds.rows[2] = Vector3(0.0f, 0.0f, AtLeastMinimum((maximum.z - minimum.z) * 0.5f));
        bounds.rows[3] = Vector3((minimum.x + maximum.x) * 0.5f, (minimum.y + maximum.y) * 0.5f,
                                 (minimum.z + maximum.z) * 0.5f);
        return bounds;
    }
    bounds.kind = kCullingVolumeUnbounded;
    return bounds;
}

bool IsBuiltIn(const SceneCellGroup* group) { return group != nullptr && (group->IsGlobal() || group->IsExterior()); }

}  // namespace

// Paired with the delete below: both must use the default allocator.
void* SceneEntity::operator new(size_t size) { return GetDefaultAllocator()->Alloc(size, kMemTagMisc); }
void SceneEntity::operator delete(void* block) { GetDefaultAllocator()->Free(block); }

SceneEntity::SceneEntity(Scene* scene, uint8_t isLight) : m_scene(scene), m_isLight(isLight) {
    // A unit sphere at the origin stands in until a refresh with a drawable replaces it.
    m_bounds.kind = kCullingVolumeSphere;
    m_bounds.rows[0] = Vector3(0.0f, 0.0f, 0.0f, 1.0f);
    m_scene->m_entities.Append(this);
    m_index = m_scene->m_entities.Count() - 1;
    Matrix4SetIdentity(m_matrix);
    Refresh(true);
}

SceneEntity::~SceneEntity() { Destroy(); }

void SceneEntity::Destroy() {
    if (m_attachment != nullptr) GetDefaultAllocator()->Free(m_attachment);
    m_attachment = nullptr;
    // Blocks and static lights are told first, while the entity is still whole; clearing the lists
    // alone would leave them listing a destroyed entity.
    for (SceneCellBlock* block : m_blocks) block->RemoveEntity(this);
    m_blocks.Clear();
    for (SceneLight* light : m_staticLights) light->RemoveEntity(this);
    m_staticLights.Clear();
    Scene::RemoveFromArray(m_scene->m_entities, this, &SceneEntity::m_index);
    if (m_drawable != nullptr) m_drawable->Release();
    m_drawable = nullptr;
    m_frameLights.Forget();
    m_frameShadowLights.Forget();
    m_staticLights = DynArray<SceneLight*>();
    m_blocks = DynArray<SceneCellBlock*>();
}

void SceneEntity::Refresh(bool force) {
    IDrawable* drawable = GetDrawable();
    if (!m_enabled || drawable == nullptr) {
        // Only the visible bit goes here. Leaving the blocks is the work of Unfile.
        m_frameBits &= static_cast<uint8_t>(~kEntityFrameVisible);
        return;
    }
    m_lightMask = drawable->GetLightMask();
    m_drawFlags = drawable->GetDrawFlags();
    m_viewMask = drawable->GetViewMask();
    m_bounds = LocalBounds(*drawable);
    // Transforms in place, which is why the local bounds are fetched anew on every refresh:
    // reusing the old ones would apply the matrix twice.
    TransformCullingVolume(m_bounds, m_matrix);
    // Filing links the static lights again.
    if (m_lightingMode != kEntityDynamicLighting) UnlinkStaticLights();

    if (IsBuiltIn(m_homeCellGroup)) {
        SceneCellBlock* home = m_homeCellGroup->FirstBlock();
        if (home == nullptr) return;
        // In a built-in group the block does not depend on position, so an unforced refresh, such
        // as after a move, keeps the filing and only restores the static lights unlinked above.
        // Force is for when the blocks themselves may be wrong: a new home group, or an entity
        // just enabled.
        if (!force) {
            if (m_lightingMode != kEntityDynamicLighting && home->m_owner != nullptr)
                home->m_owner->LinkStaticLights(this, home);
            return;
        }
        // Remembers whether the home block already has the entity, so it is not added twice. From
        // blocks {A, home}, A drops the entity and home is left alone; from {A, B}, both drop it
        // and home gets it.
        bool listed = false;
        for (SceneCellBlock* block : m_blocks) {
            if (block == home)
                listed = true;
            else
                block->RemoveEntity(this);
        }
        m_blocks.Clear();
        m_blocks.Append(home);
        if (!listed) home->AddEntity(this);
        return;
    }
    m_scene->FileEntity(this);
}

void SceneEntity::LinkStaticLightsOfBlocks() {
    for (SceneCellBlock* block : m_blocks)
        if (block->m_owner != nullptr) block->m_owner->LinkStaticLights(this, block);
}

void SceneEntity::UnlinkStaticLights() {
    for (SceneLight* light : m_staticLights) light->RemoveEntity(this);
    m_staticLights.Clear();
}

void SceneEntity::Unfile() {
    for (SceneCellBlock* block : m_blocks) block->RemoveEntity(this);
    m_blocks.Clear();
    UnlinkStaticLights();
}

// Changes the entity's side only, and the first match only; unlike in Unfile, the block is not
// told.
void SceneEntity::DropBlock(SceneCellBlock* block) {
    for (int32_t i = 0; i < m_blocks.Count(); ++i) {
        if (m_blocks[i] != block) continue;
        m_blocks.Erase(m_blocks.begin() + i);
        return;
    }
}

// Returns true only when a refresh ran. Disabling therefore returns false although the entity is
// unfiled, and values given to a disabled entity are stored and take effect when it is enabled.
bool SceneEntity::Update(const SceneEntityUpdate& update) {
    const uint32_t mask = update.changeMask;
    bool changed = false;
    bool force = false;
    if (mask & kEntityUpdateEnabled) {
        const bool wasOn = m_enabled != 0;
        m_enabled = update.enabled;
        if (!wasOn && m_enabled) {
            changed = true;
            // Unfile emptied the block list when the entity was switched off, so it has to be
            // filed from scratch.
            force = true;
        } else if (wasOn && !m_enabled) {
            Unfile();
        }
    }
    if ((mask & kEntityUpdateDrawable) && update.drawable != m_drawable) {
        m_drawable = update.drawable;
        changed = true;
    }
    if ((mask & kEntityUpdateHomeCellGroup) && update.homeCellGroup != m_homeCellGroup) {
        m_homeCellGroup = update.homeCellGroup;
        changed = true;
        force = true;
    }
    if ((mask & kEntityUpdateMatrix) && !SameMatrix(update.matrix, m_matrix)) {
        m_matrix = update.matrix;
        changed = true;
    }
    if (mask & kEntityUpdateLightingMode) {
        const int32_t from = m_lightingMode;
        const int32_t to = update.lightingMode;
        // Going dynamic must unlink here, because Refresh skips the unlinking once the mode is
        // dynamic. Going the other way links here only if no refresh follows, since that would
        // link the lights itself.
        if (m_enabled && m_drawable != nullptr) {
            if (from != kEntityDynamicLighting && to == kEntityDynamicLighting)
                UnlinkStaticLights();
            else if (to != kEntityDynamicLighting && !changed && !(mask & kEntityUpdateForce))
                LinkStaticLightsOfBlocks();
        }
        // Stored before the Refresh below, which reads it.
        m_lightingMode = to;
    }
    if (m_enabled && (changed || (mask & kEntityUpdateForce))) {
        Refresh(force);
        return true;
    }
    return false;
}

void SceneEntity::SetMatrix(const Matrix4& matrix) {
    if (SameMatrix(matrix, m_matrix)) return;
    m_matrix = matrix;
    Refresh(false);
}

void SceneEntity::SetDrawable(IDrawable* drawable) {
    m_drawable = drawable;
    Refresh(false);
}

void SceneEntity::SetLightingMode(int32_t mode) {
    const int32_t from = m_lightingMode;
    m_lightingMode = mode;
    // The mode is kept even while disabled; the refresh on enabling picks it up.
    if (!m_enabled) return;
    if (from == kEntityDynamicLighting && mode != kEntityDynamicLighting)
        LinkStaticLightsOfBlocks();
    else if (from != kEntityDynamicLighting && mode == kEntityDynamicLighting)
        UnlinkStaticLights();
}

void SceneEntity::SetEnabled(bool on) {
    const bool wasOn = m_enabled != 0;
    if (wasOn == on) return;
    m_enabled = on ? 1 : 0;
    if (on)
        Refresh(true);
    else
        Unfile();
}

void SceneEntity::SetHomeCellGroup(SceneCellGroup* group) {
    if (group == m_homeCellGroup) return;
    m_homeCellGroup = group;
    // Forced, because the present blocks were chosen under the old home group.
    Refresh(true);
}

int32_t SceneEntity::CollectCells(DynArray<SceneCell*>& out) {
    if (!m_enabled) return 0;
    const int32_t first = out.Count();
    for (SceneCellBlock* block : m_blocks) {
        SceneCell* cell = block->m_owner;
        // The mark keeps a cell with several blocks from being listed twice: blocks owned by A, A
        // and B give two cells. Marks must be zero on entry, as a marked cell is skipped.
        if (cell == nullptr || cell->m_mark != 0) continue;
        cell->m_mark = 1;
        out.Append(cell);
    }
    // Clears just the marks set above; entries already in out are untouched, so a cell from an
    // earlier call can appear again.
    for (int32_t i = first; i < out.Count(); ++i) out[i]->m_mark = 0;
    return out.Count() - first;
}

// Shifts matrix and bounds together without a refresh. Blocks and static links stay as they were,
// so it does not suit a move that takes the entity into other cells.
void SceneEntity::Translate(const Vector3& offset) {
    m_matrix.m[3][0] += offset.x;
    m_matrix.m[3][1] += offset.y;
    m_matrix.m[3][2] += offset.z;
    TranslateCullingVolume(m_bounds, offset);
}

}  // namespace qel
