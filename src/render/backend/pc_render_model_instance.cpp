/*
 * Gives a shared model its per-instance material state and parameters, and turns each Draw into
 * drawables filed in the scene's lists. An instance starts on the model's defaults; a setter
 * reaches its arrays through MutableStates or MutableParams, which choose between memory the
 * instance owns and a copy in frame memory, because drawables keep pointers to the arrays they
 * were made with. Draw works in three stages: a plan per group, a list of steps for the rows in
 * range, then the drawables themselves. The plan and the steps are kept between calls and rebuilt
 * only when what decided them changes.
 */
#include "render/backend/pc_render_model_instance.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <cstring>
#include <new>

#include "core/debug/debug_channels.h"
#include "core/memory/allocator.h"
#include "core/memory/arena.h"
#include "core/memory/heap_allocator.h"
#include "render/backend/pc_material.h"
#include "render/backend/pc_matrix_state.h"
#include "render/backend/pc_render_device.h"
#include "render/backend/pc_render_terrain.h"
#include "render/scene/pc_scene.h"

namespace qel {

namespace {

// Every material a model names comes from the material section: a PCMaterial.
const MaterialRecord* RecordOf(const IMaterial* material) {
    return material ? static_cast<const PCMaterial*>(material)->Record() : nullptr;
}
uint32_t PassWordOf(const IMaterial* m) {
    const MaterialRecord* r = RecordOf(m);
    // No material or no record gives a word of 0, which takes part in no pass.
    return r ? r->passWord : 0;
}

// Only the game heap is asked for the alignment; another allocator is given the size alone.
void* AllocAligned16(size_t size) {
    Allocator* heap = GetDefaultAllocator();
    if (auto* game = dynamic_cast<GameHeapAllocator*>(heap)) return game->AllocAligned(16, size, kMemTagMisc);
    return heap->Alloc(size, kMemTagMisc);
}

// Four floats side by side: one matrix row per operation. Each lane is
// summed in the same order as the scalar product, and with contraction off
// nothing is fused, so the results are those of Matrix4Multiply.
using Float4 = float __attribute__((vector_size(16)));

Float4 LoadRow(const float* row) {
    Float4 v;
    // memcpy lets the row sit at any address; a direct vector load would need it 16-byte aligned.
    std::memcpy(&v, row, sizeof v);
    return v;
}

// The rows of world x view: all a point needs (the fourth column rides along).
struct PointMatrix {
    Float4 rows[4];
};

// world (16 floats, row-major) then view.
void WorldThenView(PointMatrix& out, const float* world, const Matrix4& view) {
    const Float4 v0 = LoadRow(view.m[0]), v1 = LoadRow(view.m[1]), v2 = LoadRow(view.m[2]), v3 = LoadRow(view.m[3]);
    for (int i = 0; i < 4; ++i) {
        const float* w = world + 4 * i;
        // Row i of the product is the view's rows weighted by row i of world. A world row of (0,
        // 0, 0, 1) therefore yields the view's translation row unchanged.
        out.rows[i] = w[0] * v0 + w[1] * v1 + w[2] * v2 + w[3] * v3;
    }
}

// out = v x m for a row vector with w = 1.
void TransformPoint(float out[3], const float v[3], const PointMatrix& m) {
    // With w = 1 the last row is added whole. A point (1, 2, 3) under an identity matrix whose
    // last row is (10, 0, 0, 1) comes out as (11, 2, 3).
    const Float4 p = v[0] * m.rows[0] + v[1] * m.rows[1] + v[2] * m.rows[2] + m.rows[3];
    out[0] = p[0];
    out[1] = p[1];
    out[2] = p[2];
}

// A point through the world matrix, then the view: two row products instead of
// the 4x4 product, for a draw whose groups take the mesh's depth.
void TransformThroughWorldAndView(float out[3], const float v[3], const float* world, const Matrix4& view) {
    const Float4 w = v[0] * LoadRow(world) + v[1] * LoadRow(world + 4) + v[2] * LoadRow(world + 8) + LoadRow(world + 12);
    // w[3] is kept from the first product, so the view's translation row is scaled by whatever the
    // world's fourth column produced; for an affine world matrix that is 1.
    const Float4 p = w[0] * LoadRow(view.m[0]) + w[1] * LoadRow(view.m[1]) + w[2] * LoadRow(view.m[2]) +
                     w[3] * LoadRow(view.m[3]);
    out[0] = p[0];
    out[1] = p[1];
    out[2] = p[2];
}

}  // namespace

void* PCRenderModelInstance::operator new(size_t size) { return GetDefaultAllocator()->Alloc(size, kMemTagMisc); }
void PCRenderModelInstance::operator delete(void* block) { GetDefaultAllocator()->Free(block); }

PCRenderModelInstance::PCRenderModelInstance(PCRenderModel* model, PCRenderDevice* device)
    : PCExternalResource(device ? device->ExternalResourceList() : nullptr), m_model(model), m_device(device) {
    // The model has to be resolved by now: its defaults pointer is null before that and is read
    // once, here. Nothing is allocated for the instance until a setter needs it.
    m_activeStates = m_model ? m_model->GetPrimGroupDefaults() : nullptr;
    ComputePassMask();
}

PCRenderModelInstance::~PCRenderModelInstance() {
    // The device holds a link to this object while the flag is set, so the link goes before any
    // memory does.
    if (m_device && m_onFrameCopyList) m_device->RemoveFrameCopy(this);
    GetDefaultAllocator()->Free(m_ownParams);
    FreeOwnStencils();
    GetDefaultAllocator()->Free(m_ownStates);
    // A small plan lives inside the object and must not be handed to the heap.
    if (m_plan != m_inlinePlan) GetDefaultAllocator()->Free(m_plan);
    GetDefaultAllocator()->Free(m_steps);
}

void PCRenderModelInstance::Release() {
    if (m_device) {
        m_device->DeferRelease(this);
    } else {
        delete this;
    }
}

// The group count comes from the model, so the model has to be alive whenever an instance with its
// own states is destroyed or copied back.
void PCRenderModelInstance::FreeOwnStencils() {
    if (!m_ownStates) return;
    for (uint16_t g = 0; g < m_model->GroupCount(); ++g) {
        GetDefaultAllocator()->Free(m_ownStates[g].stencil);
        m_ownStates[g].stencil = nullptr;
    }
}

// The id stored on the group row comes first, and the material's own id counts only where the row
// has 0. A row with id 5 does not answer to 7 even if its material's id is 7; a row with id 0 and
// that material does. The current material is asked, so after ReplaceMaterial such a row answers
// to the new id.
bool PCRenderModelInstance::Matches(uint32_t group, uint32_t materialId) const {
    if (materialId == kMaterialIdAll) return true;
    const uint32_t rowId = m_model->GroupRows()[group].materialId;
    if (rowId == materialId) return true;
    const IMaterial* material = m_activeStates[group].material;
    return rowId == 0 && material && material->GetId() == materialId;
}

// Gathers the pass words of the current materials, less the passes that the group and then the
// mesh switch off. Bit 30 is dropped for shadows, bits 31 and 0 for colour: a word of 0xC0000001
// becomes 0x80000001 under the shadow mask and 0x40000000 under the colour mask. It has to run
// again whenever a material changes.
void PCRenderModelInstance::ComputePassMask() {
    m_passMask = 0;
    if (!Usable()) return;
    for (uint16_t g = 0; g < m_model->GroupCount(); ++g) {
        uint32_t word = PassWordOf(m_activeStates[g].material);
        const uint32_t flags = m_model->GroupRows()[g].flags;
        if (flags & kGroupMaskShadow) word &= ~(1u << 30);
        if (flags & kGroupMaskColor) word &= ~((1u << 31) | 1u);
        m_passMask |= word;
    }
    const uint32_t meshFlags = m_model->GetMesh()->flags;
    if (meshFlags & kMeshNoShadow) m_passMask &= ~(1u << 30);
    if (meshFlags & kMeshNoColor) m_passMask &= ~((1u << 31) | 1u);
}

bool PCRenderModelInstance::RecentlyDrawn() const {
    // An instance drawn in frame 10 counts as recent in frames 10 and 11 and is free again from
    // 12, which leaves time for the job still submitting the frame before.
    return m_drawn && m_device && m_device->GetFrameNumber() < m_lastDrawnFrame + 2;
}

// Copies the active states, their stencil records and the parameters into this frame's memory and
// makes the copies active. Both arrays are copied together whichever one is about to change, so a
// single flag describes them both. On failure it returns before any member is touched, and the
// former arrays stay active.
bool PCRenderModelInstance::MakeFrameCopy() {
    const uint16_t groups = m_model->GroupCount();
    auto* states = static_cast<PrimGroupState*>(m_device->AllocFrame(sizeof(PrimGroupState) * groups, 16));
    auto* params = static_cast<ModelInstanceParams*>(m_device->AllocFrame(sizeof(ModelInstanceParams), 16));
    // With no groups a null state array is acceptable; the parameters are needed regardless.
    if ((groups && !states) || !params) {
        QEL_DPRINTF(g_dcRender, "PCRenderModelInstance: the frame memory is full; a change is dropped\n");
        return false;
    }
    for (uint16_t g = 0; g < groups; ++g) {
        PrimGroupState* s = ::new (&states[g]) PrimGroupState(m_activeStates[g]);
        if (s->stencil) {
            // The record is copied too, since the one it came from may be freed or rewritten while
            // a drawable still reads it. If this allocation fails the group falls back to a null
            // stencil, meaning its material's default.
            auto* copy = static_cast<uint32_t*>(m_device->AllocFrame(kStencilRecordWords * 4, 16));
            if (copy) std::memcpy(copy, s->stencil, kStencilRecordWords * 4);
            s->stencil = copy;
        }
    }
    ::new (params) ModelInstanceParams(m_activeParams ? *m_activeParams : ModelInstanceParams{});
    m_activeStates = states;
    m_activeParams = params;
    m_frameCopyThisFrame = true;
    m_frameCopyFrame = m_device->GetFrameNumber();
    // Linked once only: a later copy, made while the instance is still on the device's list,
    // leaves the link alone.
    if (!m_onFrameCopyList) {
        m_onFrameCopyList = true;
        m_device->LinkCapturedModel(this);
    }
    return true;
}

// Writes go to the active arrays: the instance's own ones when no frame can
// still draw them, else copies in this frame's memory.
PrimGroupState* PCRenderModelInstance::MutableStates() {
    const uint16_t groups = m_model->GroupCount();
    // Every caller changes the states it gets.
    m_planDirty = true;
    // The owned array is made even when the change will land in a frame copy, because CopyBack
    // needs somewhere to put the result. It starts from the defaults, which are still current: an
    // earlier state change would already have made it.
    if (!m_ownStates) {
        m_ownStates = static_cast<PrimGroupState*>(AllocAligned16(sizeof(PrimGroupState) * std::max<uint16_t>(groups, 1)));
        for (uint16_t g = 0; g < groups; ++g) ::new (&m_ownStates[g]) PrimGroupState(m_model->GetPrimGroupDefaults()[g]);
        // While a frame copy is active it stays so; the new array takes over in CopyBack.
        if (!m_frameCopyThisFrame) m_activeStates = m_ownStates;
    }
    if (RecentlyDrawn()) {
        // One copy serves all the changes of a frame. A copy from an earlier frame may still be
        // read by that frame's drawables, so a new one is made from it. Null tells the setter to
        // drop its change.
        if ((!m_frameCopyThisFrame || m_frameCopyFrame != m_device->GetFrameNumber()) && !MakeFrameCopy()) return nullptr;
        return const_cast<PrimGroupState*>(m_activeStates);
    }
    // Drawing has moved on, so the latest values are brought home before the owned array is handed
    // out for writing.
    if (m_frameCopyThisFrame) CopyBack();
    m_activeStates = m_ownStates;
    return m_ownStates;
}

// Follows the same rules as MutableStates but leaves the plan alone, since nothing in the plan
// depends on the parameters.
ModelInstanceParams* PCRenderModelInstance::MutableParams() {
    if (!m_ownParams) {
        m_ownParams = ::new (AllocAligned16(sizeof(ModelInstanceParams))) ModelInstanceParams();
        if (!m_frameCopyThisFrame) m_activeParams = m_ownParams;
    }
    if (RecentlyDrawn()) {
        if ((!m_frameCopyThisFrame || m_frameCopyFrame != m_device->GetFrameNumber()) && !MakeFrameCopy()) return nullptr;
        return m_activeParams;
    }
    if (m_frameCopyThisFrame) CopyBack();
    m_activeParams = m_ownParams;
    return m_ownParams;
}

// Returns true when a new copy was made in the current frame's memory and the instance stays
// listed. Otherwise the values go back to the owned arrays and the list flag is cleared. With
// flushAll the copy-back happens even for an instance drawn recently.
bool PCRenderModelInstance::RefreshFrameCopy(bool flushAll) {
    if (!flushAll && m_frameCopyThisFrame && RecentlyDrawn() && MakeFrameCopy()) return true;
    if (m_frameCopyThisFrame) CopyBack();
    m_onFrameCopyList = false;
    return false;
}

// Nothing can draw the own arrays any more: the frame copy's data goes back.
void PCRenderModelInstance::CopyBack() {
    const uint16_t groups = m_model->GroupCount();
    if (m_ownStates && m_activeStates != m_ownStates) {
        // The old records are freed first, because the assignments below overwrite the only
        // pointers to them.
        FreeOwnStencils();
        for (uint16_t g = 0; g < groups; ++g) {
            const uint32_t* stencil = m_activeStates[g].stencil;
            m_ownStates[g] = m_activeStates[g];
            // The assignment brought over a pointer into frame memory. It is cleared and replaced
            // by a heap copy, so the owned states hold only records they may free.
            m_ownStates[g].stencil = nullptr;
            if (stencil) {
                auto* copy = static_cast<uint32_t*>(GetDefaultAllocator()->Alloc(kStencilRecordWords * 4, kMemTagMisc));
                std::memcpy(copy, stencil, kStencilRecordWords * 4);
                m_ownStates[g].stencil = copy;
            }
        }
    }
    if (m_ownParams && m_activeParams && m_activeParams != m_ownParams) *m_ownParams = *m_activeParams;
    // Without an owned array no setter changed the states, and the frame copy merely mirrored the
    // defaults, so the defaults serve again. A null parameter pointer likewise means that none
    // were set.
    m_activeStates = m_ownStates ? m_ownStates : m_model->GetPrimGroupDefaults();
    m_activeParams = m_ownParams;
    m_frameCopyThisFrame = false;
}

// Addresses one state word by number: 0 to 3 are texture slots, 4 is the fade as raw float bits
// and 5 the render flags. The value 0x3F000000 at index 4 sets a fade of 0.5. Unlike
// SetMaterialFade, this path does not clamp.
void PCRenderModelInstance::SetMaterialWord(uint32_t materialId, uint32_t index, uint32_t value) {
    if (!Usable() || index > 5) return;
    PrimGroupState* states = MutableStates();
    if (!states) return;
    for (uint16_t g = 0; g < m_model->GroupCount(); ++g) {
        if (!Matches(g, materialId)) continue;
        if (index < 4) {
            // A texture slot holds an arena offset; one past the arena names nothing.
            states[g].textures[index] = value < ArenaSize() ? static_cast<TextureMap*>(ArenaPointer(value)) : nullptr;
        } else if (index == 4) {
            std::memcpy(&states[g].fade, &value, 4);
        } else {
            states[g].renderFlags = value;
        }
    }
}

void PCRenderModelInstance::SetMaterialTexture(uint32_t materialId, uint32_t slot, TextureMap* texture) {
    if (!Usable() || slot > 3) return;
    PrimGroupState* states = MutableStates();
    if (!states) return;
    for (uint16_t g = 0; g < m_model->GroupCount(); ++g)
        if (Matches(g, materialId)) states[g].textures[slot] = texture;
}

void PCRenderModelInstance::SetMaterialFade(uint32_t materialId, float fade) {
    if (!Usable()) return;
    // NaN is handled on its own because std::clamp would pass it through; it hides the group as 0
    // does.
    fade = std::isnan(fade) ? 0.0f : std::clamp(fade, 0.0f, 1.0f);
    PrimGroupState* states = MutableStates();
    if (!states) return;
    for (uint16_t g = 0; g < m_model->GroupCount(); ++g)
        if (Matches(g, materialId)) states[g].fade = fade;
}

// Resets each matching group instead of just swapping the pointer: fade, flags, stencil,
// visibility, sort bias and cached layouts return to their starting values, and the textures to
// the model's. A null material restores the one the model came with.
void PCRenderModelInstance::ReplaceMaterial(uint32_t materialId, IMaterial* material) {
    if (!Usable()) return;
    PrimGroupState* states = MutableStates();
    if (!states) return;
    const bool own = states == m_ownStates;
    for (uint16_t g = 0; g < m_model->GroupCount(); ++g) {
        if (!Matches(g, materialId)) continue;
        // Only owned states hold heap records. A record in a frame copy belongs to the frame
        // memory and must not be freed here.
        if (own) GetDefaultAllocator()->Free(states[g].stencil);
        const PrimGroupState& row = m_model->GetPrimGroupDefaults()[g];
        PrimGroupState fresh;
        fresh.material = material ? material : row.material;
        std::copy(std::begin(row.textures), std::end(row.textures), fresh.textures);
        states[g] = fresh;
    }
    // The pass words have changed with the materials, so the mask is gathered again.
    ComputePassMask();
}

// With several matching groups the first one answers, even when the others have been given
// different materials.
IMaterial* PCRenderModelInstance::FindMaterial(uint32_t materialId) const {
    if (!Usable()) return nullptr;
    for (uint16_t g = 0; g < m_model->GroupCount(); ++g)
        if (Matches(g, materialId)) return m_activeStates[g].material;
    return nullptr;
}

void PCRenderModelInstance::SetMaterialHidden(uint32_t materialId, bool hidden) {
    if (!Usable()) return;
    PrimGroupState* states = MutableStates();
    if (!states) return;
    for (uint16_t g = 0; g < m_model->GroupCount(); ++g) {
        if (!Matches(g, materialId)) continue;
        // Bit 1 follows bit 0 only on materials whose pass word has bit 28. Hiding such a group
        // turns visibility 0 into 3, and showing it clears both bits again.
        const uint32_t bits = (PassWordOf(states[g].material) & (1u << 28)) ? 3u : 1u;
        states[g].visibility = hidden ? (states[g].visibility | bits) : (states[g].visibility & ~bits);
    }
}

void PCRenderModelInstance::SetFade(float fade) {
    // With no parameter block, setting 1 would change nothing, so no block is allocated for it.
    if (fade == 1.0f && !m_ownParams && !m_activeParams) return;
    if (ModelInstanceParams* p = MutableParams()) p->fade = fade;
}

// A null record removes the group's own stencil and brings back the material's default. An
// existing record is overwritten in place, which is allowed because MutableStates has returned
// either arrays no frame still draws or this frame's copy with records of its own.
void PCRenderModelInstance::SetMaterialStencil(uint32_t materialId, const uint32_t* record) {
    if (!Usable()) return;
    PrimGroupState* states = MutableStates();
    if (!states) return;
    const bool own = states == m_ownStates;
    for (uint16_t g = 0; g < m_model->GroupCount(); ++g) {
        if (!Matches(g, materialId)) continue;
        if (!record) {
            if (own) GetDefaultAllocator()->Free(states[g].stencil);
            states[g].stencil = nullptr;
            continue;
        }
        if (!states[g].stencil) {
            // The record comes from the same kind of memory as the states, so the code that frees
            // owned records never meets a frame pointer. States that are not owned imply a recent
            // draw, which in turn implies a device.
            void* block = own ? GetDefaultAllocator()->Alloc(kStencilRecordWords * 4, kMemTagMisc)
                              : m_device->AllocFrame(kStencilRecordWords * 4, 16);
            if (!block) continue;
            auto* words = static_cast<uint32_t*>(block);
            std::fill(words, words + kStencilRecordWords, 0u);
            words[0] = words[5] = 7;  // compare always
            states[g].stencil = words;
        }
        std::memcpy(states[g].stencil, record, kStencilRecordWords * 4);
    }
}

void PCRenderModelInstance::SetForeground(bool on) {
    if (!Usable()) return;
    MeshHeader* mesh = m_model->GetMesh();
    // The flag sits in the shared mesh header, so the change reaches every instance of the model.
    // It bypasses MutableStates and also needs no new plan, since Draw reads the mesh flags
    // afresh.
    mesh->flags = on ? (mesh->flags | kMeshForeground) : (mesh->flags & ~kMeshForeground);
}

void PCRenderModelInstance::SetDepthScale(float value) {
    if (value == 0.0f && !m_ownParams && !m_activeParams) return;
    if (ModelInstanceParams* p = MutableParams()) p->depthScale = value;
}

// The bias is added to the mesh's own when the plan is rebuilt. On the legacy path a value other
// than 0 also moves an otherwise opaque group to the blended list.
void PCRenderModelInstance::SetMaterialSortBias(uint32_t materialId, float bias) {
    if (!Usable()) return;
    PrimGroupState* states = MutableStates();
    if (!states) return;
    for (uint16_t g = 0; g < m_model->GroupCount(); ++g)
        if (Matches(g, materialId)) states[g].sortBias = bias;
}

void PCRenderModelInstance::SetParam(uint32_t index, const float value[4]) {
    if (index > 7) return;
    if (ModelInstanceParams* p = MutableParams()) std::copy(value, value + 4, p->params[index]);
}

void PCRenderModelInstance::SetInstanceValue(float value) {
    if (value == 0.0f && !m_ownParams && !m_activeParams) return;
    if (ModelInstanceParams* p = MutableParams()) p->instanceValue = value;
}

// Reads the active block, so a value set earlier in the frame is seen even while it lives in a
// frame copy. An index above 7, or an instance without parameters, gives zeros.
void PCRenderModelInstance::GetParam(uint32_t index, float value[4]) const {
    if (index > 7 || !m_activeParams) {
        std::fill(value, value + 4, 0.0f);
        return;
    }
    std::copy(m_activeParams->params[index], m_activeParams->params[index] + 4, value);
}

namespace {

// Bit i set when `bits` names list i of kModelListBits.
constexpr uint32_t ModelListMask(uint32_t bits) {
    // Each shift moves one list bit to its list's index. For example 0xC00 has bits 10 and 11,
    // which land on bits 5 and 4 and give 0x30; 0x201 gives 0x3.
    return (bits & 0x1u) | (bits >> 8 & 0x2u) | (bits >> 6 & 0x4u) | (bits >> 4 & 0x8u) | (bits >> 7 & 0x10u) |
           (bits >> 5 & 0x20u);
}
// The shifts are written out by hand, so these checks stop the build if the table's order or
// values move away from them.
static_assert(ModelListMask(kModelListBits[0]) == 1 && ModelListMask(kModelListBits[1]) == 2 &&
              ModelListMask(kModelListBits[2]) == 4 && ModelListMask(kModelListBits[3]) == 8 &&
              ModelListMask(kModelListBits[4]) == 16 && ModelListMask(kModelListBits[5]) == 32);

}  // namespace

// The check alone, small enough for Draw to take inline.
const ModelGroupPlan* PCRenderModelInstance::DrawPlan() {
    // Two things make a plan stale: a change to this instance's states, and a change to material
    // data anywhere, which the generation number reports.
    if (!m_planDirty && m_planGeneration == g_materialDataGeneration) return m_plan;
    return RebuildDrawPlan();
}

const ModelGroupPlan* PCRenderModelInstance::RebuildDrawPlan() {
    const uint16_t groups = m_model->GroupCount();
    if (!m_plan) {
        // Allocated once and reused by later rebuilds, which relies on the group count staying
        // fixed once the model is resolved.
        m_plan = groups <= kInlinePlanGroups
                     ? m_inlinePlan
                     : static_cast<ModelGroupPlan*>(GetDefaultAllocator()->Alloc(sizeof(ModelGroupPlan) * groups, kMemTagMisc));
        if (!m_plan) return nullptr;
    }
    const MeshGroupRow* const groupRows = m_model->GroupRows();
    const PrimGroupState* const defaults = m_model->GetPrimGroupDefaults();
    const float meshSortBias = m_model->GetMesh()->sortBias;
    for (uint16_t g = 0; g < groups; ++g) {
        const MeshGroupRow& grp = groupRows[g];
        const PrimGroupState& state = m_activeStates[g];
        // The pass choice follows the material the row names; the drawables
        // are set up with the group's current one.
        const MaterialRecord* rowRecord = RecordOf(defaults[g].material);
        const uint32_t pass = rowRecord ? rowRecord->passWord : 0;
        const uint32_t flagWord = rowRecord ? rowRecord->flags : 0;
        const int32_t blend = rowRecord ? rowRecord->blendMode : 0;
        const MaterialRecord* record = state.material == defaults[g].material ? rowRecord : RecordOf(state.material);
        ModelGroupPlan plan;
        plan.sortBias = meshSortBias + state.sortBias;
        // A NaN fade fails this test, so such a group is not drawn.
        if (state.fade > 0.0f && !(state.visibility & 1u)) {
            plan.flags |= kGroupPlanDrawn;
            if (!(grp.flags & kGroupNoColor)) {
                // A fade below 1 makes even an opaque material blend, so it leaves the opaque
                // list.
                const bool blended = state.fade < 1.0f || blend >= 4;
                if (m_materialPath) {
                    // On the material path a group with pass bit 1 goes to list 5, and also to 4
                    // when flag 2 is set. A blended one goes to list 3, with list 0 and list 4
                    // added by flags 0x400 and 2. The rest take 0x201, which is lists 0 and 1.
                    if (pass & 2u) plan.colourBits = (flagWord & 2u) ? 0xC00 : 0x400;
                    else if (blended) plan.colourBits = ((flagWord & 0x400u) ? 0x81 : 0x80) | ((flagWord & 2u) ? 0x800 : 0);
                    else plan.colourBits = 0x201;
                } else {
                    plan.colourBits = (blended || state.sortBias != 0.0f) ? 0x80 : 0x100;
                }
            }
            // Fading does not stop a group from casting a shadow; a blend mode of 4 or more does.
            if (!(grp.flags & kGroupNoShadow) && (pass & (1u << 30)) && blend < 4) plan.flags |= kGroupPlanShadow;
        }
        const uint32_t* stencil = state.stencil;
        // The group's own stencil wins over the one in its current material. Any low bit set in
        // word 10 then keeps the group out of batches.
        if (!stencil && record) stencil = record->stencil;
        const uint32_t switches = stencil ? (stencil[10] & 0xFFFFu) : 0;
        if (!(flagWord & 0x88u) && !(pass & 2u) && !(state.renderFlags & 0x40u) && switches == 0 && blend == 0)
            plan.flags |= kGroupPlanBatchable;
        // A batchable group's depth pass goes with its run's drawable.
        plan.singleLists = static_cast<uint8_t>(
            ModelListMask((plan.flags & kGroupPlanBatchable) ? (plan.colourBits & ~1u) : plan.colourBits));
        if (blend != 0) plan.flags |= kGroupPlanBlended;
        if (record && (record->passWord & 1u)) plan.flags |= kGroupPlanEnvironment;
        if (record && (record->passWord & 0x80000000u)) plan.flags |= kGroupPlanLights;
        if (record && record->detailMode == 1) plan.flags |= kGroupPlanFarDetail;
        m_plan[g] = plan;
    }
    m_planDirty = false;
    m_planGeneration = g_materialDataGeneration;
    // The new serial makes the kept steps stale, since they were decided from the former plan.
    ++m_planSerial;
    return m_plan;
}

namespace {

// What a kept sequence of drawables was decided for, beside the plan and the
// rows in range.
enum : uint8_t {
    kStepPassKept = 0x1,
    kStepPassColour = 0x2,
    kStepPassShadow = 0x4,
    kStepPassGroupDepth = 0x8,
    kStepPassMaterialPath = 0x10,
};

}  // namespace

// Decides which drawables a Draw needs, as steps that hold indices and flags but no pointers to
// states. That lets the steps be reused after the active arrays have moved to another frame copy.
// The range of distances over which the answer holds is stored beside them. Returns false only
// when the step array cannot be allocated.
bool PCRenderModelInstance::BuildDrawSteps(const ModelGroupPlan* plan, float distance, uint8_t passes,
                                           uint8_t shadowFlag) {
    const uint16_t rowCount = m_model->VertexRowCount();
    const MeshVertexRow* const rows = m_model->VertexRows();
    // Marks the kept steps invalid until the end. The passes given by Draw contain kStepPassKept,
    // so 0 cannot match them.
    m_stepPasses = 0;
    if (!m_steps) {
        // At most a drawable of its own and one of its run per group.
        const size_t bytes = sizeof(ModelDrawStep) * 2u * m_model->GroupCount();
        m_steps = static_cast<ModelDrawStep*>(GetDefaultAllocator()->Alloc(bytes ? bytes : 4, kMemTagMisc));
        if (!m_steps) return false;
    }
    const bool colour = (passes & kStepPassColour) != 0;
    const bool depthPerGroup = (passes & kStepPassGroupDepth) != 0;
    // The distances around `distance` at which no row comes into or leaves
    // range: each row in range bounds them by its own ends, each row out of
    // range by the float just short of the end it lies beyond.
    constexpr float kInfinity = std::numeric_limits<float>::infinity();
    float keptNear = -kInfinity, keptFar = kInfinity;
    // The decisions, in the order the drawables are made and filed: per row
    // in range, each group's own drawable, and after each run of batchable
    // groups of one kind the run's drawable.
    const uint32_t colourMask = colour ? 0xFFFFu : 0u;
    const MeshGroupRow* const groupRows = m_model->GroupRows();
    uint32_t n = 0;
    auto emit = [&](uint32_t g, uint16_t r, uint32_t triangles, uint32_t lists, uint8_t flags) {
        const ModelGroupPlan& p = plan[g];
        ModelDrawStep& step = m_steps[n++];
        step.sortBias = p.sortBias;
        step.sortOrder = static_cast<int32_t>(groupRows[g].sortKey);
        // Shifted up by one to leave bit 0 for the far flag that Place adds: 12 triangles are
        // stored as 24 and become 25 when far.
        step.triangles = (triangles & 0x3FFFFFFFu) << 1;
        step.group = static_cast<uint16_t>(g);
        step.row = r;
        step.lists = static_cast<uint8_t>(lists);
        step.flags = static_cast<uint8_t>(flags | ((p.flags & kGroupPlanEnvironment) ? kDrawStepEnvironment : 0) |
                                          ((p.flags & kGroupPlanLights) ? kDrawStepLights : 0) |
                                          ((p.flags & kGroupPlanFarDetail) ? kDrawStepFarDetail : 0));
    };
    uint32_t first = 0;
    for (uint16_t r = 0; r < rowCount; ++r) {
        const uint32_t groups = rows[r].groupCount;
        const float nearEnd = rows[r].nearDistance, farEnd = rows[r].farDistance;
        if (!(distance >= nearEnd && distance <= farEnd)) {
            // Take rows covering 0 to 20 and 60 to 100. At distance 30 neither is in range, and
            // the empty answer holds from just above 20 to just below 60.
            if (distance < nearEnd) keptFar = std::min(keptFar, std::nextafter(nearEnd, -kInfinity));
            else if (distance > farEnd) keptNear = std::max(keptNear, std::nextafter(farEnd, kInfinity));
            // Rows own consecutive groups, so a skipped row still moves the index past its own;
            // otherwise the next row would draw the wrong groups.
            first += groups;
            continue;
        }
        keptNear = std::max(keptNear, nearEnd);
        keptFar = std::min(keptFar, farEnd);
        // The open run of groups with one batch kind.
        uint32_t runKind = 0, runFirst = 0, runLength = 0, runTriangles = 0;
        bool runSingle = false;  // the run's first group has a drawable of its own
        // Ends the open run and emits one drawable covering all its triangles, for list 0 and the
        // shadow casters. A run of one group that already has its own drawable is marked for
        // reuse, as that drawable covers the same triangles. A run of kind 0 emits nothing.
        auto closeRun = [&] {
            if (runLength == 0 || runKind == 0) return;
            emit(runFirst, r, runTriangles, ModelListMask(runKind & 1u),
                 ((runLength == 1 && runSingle) ? kDrawStepReuse : 0) |
                     ((runKind & 2u) ? kDrawStepCaster | kDrawStepCasterBlended : 0));
        };
        for (uint32_t k = 0; k < groups; ++k) {
            const uint32_t g = first + k;
            const ModelGroupPlan& p = plan[g];
            const uint32_t triangles = groupRows[g].triangleCount;
            const uint32_t bits = (p.colourBits & colourMask) | ((p.flags & shadowFlag) ? 2u : 0u);
            // Bit 0 stands for list 0 and bit 1 for casting a shadow; these two may be shared by a
            // run. A group that cannot be batched has kind 0 and keeps everything on its own
            // drawable.
            const uint32_t kind = (p.flags & kGroupPlanBatchable) ? (bits & 3u) : 0;
            // Only neighbours of the same kind are joined, so the triangle total describes one
            // unbroken stretch of groups.
            if (runLength == 0 || kind != runKind) {
                closeRun();
                runKind = kind;
                runFirst = g;
                runLength = 0;
                runTriangles = 0;
                runSingle = false;
            }
            ++runLength;
            runTriangles += triangles;
            // Three batchable groups with bits 0x203 and 10, 20 and 30 triangles each have kind 3
            // and single 0x200. That makes three drawables for list 1 and, when the run closes,
            // one of 60 triangles for list 0 and the shadows. A group alone in its run makes two
            // steps but only one drawable.
            const uint32_t single = bits & ~kind;
            if (single == 0) continue;
            emit(g, r, triangles, colour ? p.singleLists : 0u,
                 (depthPerGroup ? kDrawStepGroupDepth : 0) |
                     ((single & 2u) ? kDrawStepCaster | ((p.flags & kGroupPlanBlended) ? kDrawStepCasterBlended : 0)
                                    : 0));
            // Noted only for the first group: a longer run has a different triangle count and
            // cannot reuse its drawable.
            if (runLength == 1) runSingle = true;
        }
        // The run must not cross into the next row, whose groups use other vertices.
        closeRun();
        first += groups;
    }
    uint32_t drawables = 0, nodes = 0;
    for (uint32_t i = 0; i < n; ++i) {
        // Counted by the rule Draw applies, so the block it allocates holds exactly what it
        // places. The first step has no earlier drawable to reuse and counts even if marked.
        if (!(m_steps[i].flags & kDrawStepReuse) || i == 0) ++drawables;
        nodes += static_cast<uint32_t>(__builtin_popcount(m_steps[i].lists));
    }
    m_stepCount = n;
    m_stepDrawables = drawables;
    m_stepNodes = nodes;
    m_stepPlanSerial = m_planSerial;
    m_stepNear = keptNear;
    m_stepFar = keptFar;
    // A distance that is not a number is in no row's range, nor in any
    // range of distances: the next Draw decides again.
    if (!std::isnan(distance)) m_stepPasses = passes;
    return true;
}

namespace {

// Thousands are made each frame: each takes five 16-byte units of frame memory.
static_assert(sizeof(PCModelDrawable) <= 80 && sizeof(PCDeferredLegacyPrimGroup) <= 80);
// A Draw's drawables and list nodes share one block of frame memory, each
// in whole 16-byte units as if it had been allocated alone.
constexpr size_t kFrameUnit = FrameHeap::kAlignment;
// Rounds up to whole units: with a unit of 16, 65 bytes take 80 and 80 stay 80.
constexpr size_t FrameUnits(size_t bytes) { return (bytes + kFrameUnit - 1) & ~(kFrameUnit - 1); }
constexpr size_t kModelDrawableBytes = FrameUnits(sizeof(PCModelDrawable));
constexpr size_t kLegacyDrawableBytes = FrameUnits(sizeof(PCDeferredLegacyPrimGroup));
static_assert(sizeof(DrawListNode) == kFrameUnit && alignof(PCModelDrawable) <= kFrameUnit);

// Everything a drawable of one Draw shares, read once: the stores into the
// drawables would otherwise make the compiler read it again for each.
struct DrawableFiller {
    FrameHeap* heap;
    PCScene* target;
    PCRenderModel* model;
    const ModelInstanceParams* params;
    const PrimGroupState* states;
    PCMatrixState* matrices;
    const float (*environment)[4];
    PCLightManager* lights;
    const LightSet* lightSet;  // read when a drawable first wants it
    bool lightSetRead;
    bool materialPath;
    bool far;

    // The set is fetched when the first step with lights asks for it, then shared by the rest of
    // the Draw.
    const LightSet* LightSetOnce() {
        if (!lightSetRead) {
            lightSet = lights->GetLightSet();
            lightSetRead = true;
        }
        return lightSet;
    }
    // The drawable of a step at `depth` in `memory` (DrawableBytes() of it).
    // Inline: it runs for nearly every group.
    [[gnu::always_inline]] PCDeferredPrimGroup* Place(const ModelDrawStep& s, float depth, void* memory) {
        const uint32_t packed = ((far && (s.flags & kDrawStepFarDetail)) ? 1u : 0u) | s.triangles;
        // The bias shifts the group in the sorting only; its vertices keep their true depth.
        const float sortDepth = s.sortBias + depth;
        if (materialPath) {
            const LightSet* set = (s.flags & kDrawStepLights) ? LightSetOnce() : nullptr;
            return ::new (memory) PCModelDrawable(model, params, s.row, s.group, &states[s.group], matrices, packed,
                                                  sortDepth, s.sortOrder,
                                                  (s.flags & kDrawStepEnvironment) ? environment : nullptr, set);
        }
        return ::new (memory) PCDeferredLegacyPrimGroup(model, params, s.row, s.group, &states[s.group], matrices,
                                                        packed, sortDepth, s.sortOrder);
    }
    size_t DrawableBytes() const { return materialPath ? kModelDrawableBytes : kLegacyDrawableBytes; }
    // The same in memory of its own, or null when the frame memory is full.
    PCDeferredPrimGroup* Make(const ModelDrawStep& s, float depth) {
        void* memory = heap->Alloc(DrawableBytes());
        return memory ? Place(s, depth, memory) : nullptr;
    }
    // Into the draw lists of `lists` (bit i: list i of kModelListBits), in list order.
    void File(PCDeferredPrimGroup* d, uint32_t lists) const {
        // Takes the lowest set bit and clears it each time round: 0x5 files into list 0, then list
        // 2.
        for (; lists != 0; lists &= lists - 1) target->m_lists[__builtin_ctz(lists)].Add(d);
    }
};

}  // namespace

void PCRenderModelInstance::Draw(const ModelDrawContext& context) {
    PCRenderDevice* device = m_device;
    if (!device || device->skipModels || !Usable() || !context.matrices) return;
    PCScene* scene = device->CurrentScene();
    if (!scene) return;
    const MeshHeader* mesh = m_model->GetMesh();
    const uint32_t meshFlags = mesh->flags;
    const bool colour = !(meshFlags & kMeshNoColor) && device->ColorPass();
    const bool shadows = !(meshFlags & kMeshNoShadow) && device->LightManager().ShadowCount() > 0 && m_materialPath;
    if (!colour && !shadows) return;
    // While sub-scene lights are on and a sub-scene exists, the drawables go to the first
    // sub-scene; the view matrix and ranges used below still come from the current scene.
    PCScene* target = (device->SubSceneLights() && scene->m_firstSubScene) ? scene->m_firstSubScene : scene;
    // Recorded before any drawable takes a pointer to the active arrays. A setter called later in
    // this frame sees it and writes to a copy instead.
    m_lastDrawnFrame = device->GetFrameNumber();
    m_drawn = true;

    PCMatrixState* matrices = context.matrices;
    const float* world = matrices->Matrices();
    if (!world || matrices->Count() == 0) return;
    const ModelGroupPlan* plan = DrawPlan();
    if (!plan) return;
    // world x view is made only when a group takes its own depth.
    PointMatrix toView;
    bool toViewMade = false;
    float centre[3];
    // Only the first matrix places the sphere, for a skinned mesh too.
    TransformThroughWorldAndView(centre, mesh->sphereCentre, world, scene->m_viewMatrix);
    const float meshDepth = centre[2];
    // The distance from the viewer chooses the rows, whereas the depth alone is used for sorting
    // and for the far test.
    const float distance = std::sqrt(centre[0] * centre[0] + centre[1] * centre[1] + centre[2] * centre[2]);

    DrawableFiller filler;
    filler.heap = device->CurrentFrameHeap();
    filler.target = target;
    filler.model = m_model;
    filler.params = m_activeParams;
    filler.states = m_activeStates;
    filler.matrices = matrices;
    filler.environment = device->EnvironmentConstants();
    filler.lights = &device->LightManager();
    filler.lightSet = nullptr;
    filler.lightSetRead = false;
    filler.materialPath = m_materialPath;
    // Far means that even the nearest point of the bounding sphere lies beyond the range: depth
    // 100 with radius 10 passes a limit of 80 but not one of 95.
    filler.far = meshDepth - mesh->sphereRadius > scene->m_rangeDistances[3];
    if (!filler.heap) return;
    // A foreground mesh is kept out of the shadow casters even when shadows are on.
    const uint8_t shadowFlag = (shadows && !(meshFlags & kMeshForeground)) ? kGroupPlanShadow : 0;
    // The drawables decided at an earlier Draw, unless what decided them changed.
    const uint8_t passes = static_cast<uint8_t>(kStepPassKept | (colour ? kStepPassColour : 0) |
                                                (shadowFlag ? kStepPassShadow : 0) |
                                                ((meshFlags & kMeshSortPerGroup) ? kStepPassGroupDepth : 0) |
                                                (m_materialPath ? kStepPassMaterialPath : 0));
    // A NaN distance fails both comparisons, so it leads to a rebuild.
    const bool kept = passes == m_stepPasses && m_planSerial == m_stepPlanSerial && distance >= m_stepNear &&
                      distance <= m_stepFar;
    if (!kept && !BuildDrawSteps(plan, distance, passes, shadowFlag)) return;
    const ModelDrawStep* const steps = m_steps;
    PCLightManager& lights = *filler.lights;
    const MeshGroupRow* const groupRows = m_model->GroupRows();
    const uint32_t stepCount = m_stepCount;
    // Each step's own depth: the mesh's, or its group's own centre.
    auto depthOf = [&](const ModelDrawStep& step) {
        if (!(step.flags & kDrawStepGroupDepth)) return meshDepth;
        // The matrix product is made by the first step that needs it and used again by the others.
        if (!toViewMade) {
            WorldThenView(toView, world, scene->m_viewMatrix);
            toViewMade = true;
        }
        float c[3];
        TransformPoint(c, groupRows[step.group].centre, toView);
        return c[2];
    };
    const size_t drawableBytes = filler.DrawableBytes();
    // With 80-byte drawables, 4 of them and 5 nodes of 16 bytes take 320 + 80 = 400 bytes. No
    // steps give 0, and then neither loop below has anything to do.
    const size_t blockBytes = drawableBytes * m_stepDrawables + sizeof(DrawListNode) * m_stepNodes;
    auto* block = blockBytes ? static_cast<uint8_t*>(filler.heap->Alloc(blockBytes)) : nullptr;
    if (block) {
        // The usual case: every drawable and node fits, carved from the block
        // in the order they would have been allocated one by one.
        uint8_t* next = block;
        PCDeferredPrimGroup* made = nullptr;
        for (uint32_t i = 0; i < stepCount; ++i) {
            const ModelDrawStep& step = steps[i];
            PCDeferredPrimGroup* d = made;
            // A reuse step takes the drawable just placed, so only its list nodes advance the
            // pointer.
            if (!(step.flags & kDrawStepReuse) || !made) {
                d = filler.Place(step, depthOf(step), next);
                next += drawableBytes;
            }
            made = d;
            for (uint32_t lists = step.lists; lists != 0; lists &= lists - 1) {
                target->m_lists[__builtin_ctz(lists)].AddNode(reinterpret_cast<DrawListNode*>(next), d);
                // Moves on by one node, which is exactly one frame unit, so the next drawable
                // starts on a unit boundary again.
                next += sizeof(DrawListNode);
            }
            if (step.flags & kDrawStepCaster) lights.AddShadowCaster(d, (step.flags & kDrawStepCasterBlended) != 0);
        }
        return;
    }
    // Frame memory too full for the block: each drawable and node on its
    // own, as many as still fit.
    PCDeferredPrimGroup* made = nullptr;  // the previous step's drawable
    for (uint32_t i = 0; i < stepCount; ++i) {
        const ModelDrawStep& step = steps[i];
        // If the drawable to reuse could not be made, the step tries for one of its own. The order
        // of steps therefore matters here as well.
        PCDeferredPrimGroup* d = ((step.flags & kDrawStepReuse) && made) ? made : filler.Make(step, depthOf(step));
        made = d;
        if (!d) continue;
        filler.File(d, step.lists);
        if (step.flags & kDrawStepCaster) lights.AddShadowCaster(d, (step.flags & kDrawStepCasterBlended) != 0);
    }
}

// The caller supplies as many matrices as GetMatrixCount reports: one for a rigid mesh, one per
// bone for a skinned one.
void PCRenderModelInstance::DrawWithMatrices(const float* matrices) {
    if (!m_device || !matrices || !Usable()) return;
    // A matrix state of its own in frame memory: drawables of an earlier call
    // this frame still point at theirs.
    void* memory = m_device->AllocFrame(sizeof(PCMatrixState), 16);
    if (!memory) return;
    auto* state = ::new (memory) PCMatrixState(m_device);
    // A skinned mesh without bones reports 0, but Draw still needs a world matrix, so at least one
    // is read.
    const uint32_t count = std::max<uint32_t>(m_model->GetMatrixCount(), 1);
    state->Allocate(count);
    // A count still at 0 after Allocate means there is no room for the matrices, and the draw is
    // dropped.
    if (state->Count() == 0) return;
    state->SetMatrices(matrices, 0, count);
    ModelDrawContext context;
    context.matrices = state;
    Draw(context);
}

// Hands the triangles of each visible group to the capture object. Rows are not chosen by
// distance, so all levels of detail are passed on, and a skinned mesh is described by its first
// matrix only.
void PCRenderModelInstance::CaptureTriangles(ITriangleCapture* capture, const ModelDrawContext& context) const {
    if (!capture || !Usable() || !m_activeStates) return;
    const Matrix4* world = nullptr;
    Matrix4 worldMatrix;
    if (context.matrices && context.matrices->Matrices() && context.matrices->Count()) {
        std::memcpy(worldMatrix.m, context.matrices->Matrices(), sizeof worldMatrix.m);
        // This points at a local copy, so the matrix is valid only while this call runs; a capture
        // that wants it later has to copy it.
        world = &worldMatrix;
    }
    const uint16_t* indices = m_model->IndexData();
    const uint32_t indexCount = m_model->GetMesh()->indexCount;
    if (!indices) return;
    uint32_t first = 0;
    for (uint16_t r = 0; r < m_model->VertexRowCount(); ++r) {
        const MeshVertexRow& row = m_model->VertexRows()[r];
        const auto* layout = static_cast<const uint8_t*>(ArenaPointer(row.layout));
        const auto* vertices = static_cast<const uint8_t*>(ArenaPointer(row.vertexData));
        for (uint32_t k = 0; k < row.groupCount; ++k) {
            const uint32_t g = first + k;
            const MeshGroupRow& grp = m_model->GroupRows()[g];
            // Hidden groups and those without a colour pass are left out; a fade of 0 is not
            // looked at.
            if ((m_activeStates[g].visibility & 1u) || (grp.flags & kGroupNoColor)) continue;
            // Resolve checked each group's indices against the index data.
            if (uint64_t{grp.firstIndex} + uint64_t{grp.triangleCount} * 3 > indexCount) continue;
            TerrainCaptureList list;
            list.triangleCount = grp.triangleCount;
            // Indices start at the group's first one, while the vertices start at the row's, so
            // the index values count from the beginning of the row's vertex data.
            list.indices = indices + grp.firstIndex;
            list.vertices = vertices;
            list.vertexCount = row.vertexCount;
            list.stride = layout ? layout[kMeshLayoutStrideByte] : 0;
            list.world = world;
            capture->CaptureTriangleList(list);
        }
        // Moves past all the row's groups, including those skipped above, to keep the group index
        // matched to the next row.
        first += row.groupCount;
    }
}

}  // namespace qel
