#include "render/backend/pc_render_model_instance.h"

#include <algorithm>
#include <cmath>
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
    return r ? r->passWord : 0;
}

void* AllocAligned16(size_t size) {
    Allocator* heap = GetDefaultAllocator();
    if (auto* game = dynamic_cast<GameHeapAllocator*>(heap)) return game->AllocAligned(16, size, kMemTagMisc);
    return heap->Alloc(size, kMemTagMisc);
}

// The x, y and z columns of a 4 x 4 matrix product: all a point needs.
struct PointMatrix {
    float m[4][3];
};

// world (16 floats, row-major) then view: each element summed as
// Matrix4Multiply sums it.
void WorldThenView(PointMatrix& out, const float* world, const Matrix4& view) {
    for (int i = 0; i < 4; ++i) {
        const float* w = world + 4 * i;
        for (int c = 0; c < 3; ++c)
            out.m[i][c] = w[0] * view.m[0][c] + w[1] * view.m[1][c] + w[2] * view.m[2][c] + w[3] * view.m[3][c];
    }
}

// out = v x m for a row vector with w = 1.
void TransformPoint(float out[3], const float v[3], const PointMatrix& m) {
    for (int c = 0; c < 3; ++c) out[c] = v[0] * m.m[0][c] + v[1] * m.m[1][c] + v[2] * m.m[2][c] + m.m[3][c];
}

}  // namespace

void* PCRenderModelInstance::operator new(size_t size) { return GetDefaultAllocator()->Alloc(size, kMemTagMisc); }
void PCRenderModelInstance::operator delete(void* block) { GetDefaultAllocator()->Free(block); }

PCRenderModelInstance::PCRenderModelInstance(PCRenderModel* model, PCRenderDevice* device)
    : PCExternalResource(device ? device->ExternalResourceList() : nullptr), m_model(model), m_device(device) {
    m_activeStates = m_model ? m_model->GetPrimGroupDefaults() : nullptr;
    ComputePassMask();
}

PCRenderModelInstance::~PCRenderModelInstance() {
    if (m_device && m_onFrameCopyList) m_device->RemoveFrameCopy(this);
    GetDefaultAllocator()->Free(m_ownParams);
    FreeOwnStencils();
    GetDefaultAllocator()->Free(m_ownStates);
}

void PCRenderModelInstance::Release() {
    if (m_device) {
        m_device->DeferRelease(this);
    } else {
        delete this;
    }
}

void PCRenderModelInstance::FreeOwnStencils() {
    if (!m_ownStates) return;
    for (uint16_t g = 0; g < m_model->GroupCount(); ++g) {
        GetDefaultAllocator()->Free(m_ownStates[g].stencil);
        m_ownStates[g].stencil = nullptr;
    }
}

bool PCRenderModelInstance::Matches(uint32_t group, uint32_t materialId) const {
    if (materialId == kMaterialIdAll) return true;
    const uint32_t rowId = m_model->GroupRows()[group].materialId;
    if (rowId == materialId) return true;
    const IMaterial* material = m_activeStates[group].material;
    return rowId == 0 && material && material->GetId() == materialId;
}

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
    return m_drawn && m_device && m_device->GetFrameNumber() < m_lastDrawnFrame + 2;
}

bool PCRenderModelInstance::MakeFrameCopy() {
    const uint16_t groups = m_model->GroupCount();
    auto* states = static_cast<PrimGroupState*>(m_device->AllocFrame(sizeof(PrimGroupState) * groups, 16));
    auto* params = static_cast<ModelInstanceParams*>(m_device->AllocFrame(sizeof(ModelInstanceParams), 16));
    if ((groups && !states) || !params) {
        QEL_DPRINTF(g_dcRender, "PCRenderModelInstance: the frame memory is full; a change is dropped\n");
        return false;
    }
    for (uint16_t g = 0; g < groups; ++g) {
        PrimGroupState* s = ::new (&states[g]) PrimGroupState(m_activeStates[g]);
        if (s->stencil) {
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
    if (!m_ownStates) {
        m_ownStates = static_cast<PrimGroupState*>(AllocAligned16(sizeof(PrimGroupState) * std::max<uint16_t>(groups, 1)));
        for (uint16_t g = 0; g < groups; ++g) ::new (&m_ownStates[g]) PrimGroupState(m_model->GetPrimGroupDefaults()[g]);
        if (!m_frameCopyThisFrame) m_activeStates = m_ownStates;
    }
    if (RecentlyDrawn()) {
        if ((!m_frameCopyThisFrame || m_frameCopyFrame != m_device->GetFrameNumber()) && !MakeFrameCopy()) return nullptr;
        return const_cast<PrimGroupState*>(m_activeStates);
    }
    if (m_frameCopyThisFrame) CopyBack();
    m_activeStates = m_ownStates;
    return m_ownStates;
}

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
        FreeOwnStencils();
        for (uint16_t g = 0; g < groups; ++g) {
            const uint32_t* stencil = m_activeStates[g].stencil;
            m_ownStates[g] = m_activeStates[g];
            m_ownStates[g].stencil = nullptr;
            if (stencil) {
                auto* copy = static_cast<uint32_t*>(GetDefaultAllocator()->Alloc(kStencilRecordWords * 4, kMemTagMisc));
                std::memcpy(copy, stencil, kStencilRecordWords * 4);
                m_ownStates[g].stencil = copy;
            }
        }
    }
    if (m_ownParams && m_activeParams && m_activeParams != m_ownParams) *m_ownParams = *m_activeParams;
    m_activeStates = m_ownStates ? m_ownStates : m_model->GetPrimGroupDefaults();
    m_activeParams = m_ownParams;
    m_frameCopyThisFrame = false;
}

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

void PCRenderModelInstance::SetMaterialFade(uint32_t materialId, float fade) {
    if (!Usable()) return;
    fade = std::isnan(fade) ? 0.0f : std::clamp(fade, 0.0f, 1.0f);
    PrimGroupState* states = MutableStates();
    if (!states) return;
    for (uint16_t g = 0; g < m_model->GroupCount(); ++g)
        if (Matches(g, materialId)) states[g].fade = fade;
}

void PCRenderModelInstance::ReplaceMaterial(uint32_t materialId, IMaterial* material) {
    if (!Usable()) return;
    PrimGroupState* states = MutableStates();
    if (!states) return;
    const bool own = states == m_ownStates;
    for (uint16_t g = 0; g < m_model->GroupCount(); ++g) {
        if (!Matches(g, materialId)) continue;
        if (own) GetDefaultAllocator()->Free(states[g].stencil);
        const PrimGroupState& row = m_model->GetPrimGroupDefaults()[g];
        PrimGroupState fresh;
        fresh.material = material ? material : row.material;
        std::copy(std::begin(row.textures), std::end(row.textures), fresh.textures);
        states[g] = fresh;
    }
    ComputePassMask();
}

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
        const uint32_t bits = (PassWordOf(states[g].material) & (1u << 28)) ? 3u : 1u;
        states[g].visibility = hidden ? (states[g].visibility | bits) : (states[g].visibility & ~bits);
    }
}

void PCRenderModelInstance::SetFade(float fade) {
    if (fade == 1.0f && !m_ownParams && !m_activeParams) return;
    if (ModelInstanceParams* p = MutableParams()) p->fade = fade;
}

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
    mesh->flags = on ? (mesh->flags | kMeshForeground) : (mesh->flags & ~kMeshForeground);
}

void PCRenderModelInstance::SetDepthScale(float value) {
    if (value == 0.0f && !m_ownParams && !m_activeParams) return;
    if (ModelInstanceParams* p = MutableParams()) p->depthScale = value;
}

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
    return (bits & 0x1u) | (bits >> 8 & 0x2u) | (bits >> 6 & 0x4u) | (bits >> 4 & 0x8u) | (bits >> 7 & 0x10u) |
           (bits >> 5 & 0x20u);
}
static_assert(ModelListMask(kModelListBits[0]) == 1 && ModelListMask(kModelListBits[1]) == 2 &&
              ModelListMask(kModelListBits[2]) == 4 && ModelListMask(kModelListBits[3]) == 8 &&
              ModelListMask(kModelListBits[4]) == 16 && ModelListMask(kModelListBits[5]) == 32);
}  // namespace

void PCRenderModelInstance::Draw(const ModelDrawContext& context) {
    PCRenderDevice* device = m_device;
    if (!device || device->skipModels || !Usable() || !context.matrices) return;
    PCScene* scene = device->CurrentScene();
    if (!scene) return;
    const MeshHeader* mesh = m_model->GetMesh();
    const bool colour = !(mesh->flags & kMeshNoColor) && device->ColorPass();
    const bool shadows = !(mesh->flags & kMeshNoShadow) && device->LightManager().ShadowCount() > 0 && m_materialPath;
    if (!colour && !shadows) return;
    PCScene* target = (device->SubSceneLights() && scene->m_firstSubScene) ? scene->m_firstSubScene : scene;
    m_lastDrawnFrame = device->GetFrameNumber();
    m_drawn = true;

    PCMatrixState* matrices = context.matrices;
    const float* world = matrices->Matrices();
    if (!world || matrices->Count() == 0) return;
    PointMatrix toView;
    WorldThenView(toView, world, scene->m_viewMatrix);
    float centre[3];
    TransformPoint(centre, mesh->sphereCentre, toView);
    const float meshDepth = centre[2];
    const float distance = std::sqrt(centre[0] * centre[0] + centre[1] * centre[1] + centre[2] * centre[2]);
    const bool far = meshDepth - mesh->sphereRadius > scene->m_rangeDistances[3];

    auto file = [&](PCDeferredPrimGroup* d, uint32_t bits, bool blended) {
        (void)blended;
        // The lists the bits name, in list order, one set bit at a time.
        uint32_t lists = ModelListMask(bits);
        while (lists != 0) {
            target->m_lists[__builtin_ctz(lists)].Add(d);
            lists &= lists - 1;
        }
    };
    // The light set and the environment block are the same for every
    // drawable of one Draw: read once, when a material first wants them.
    const LightSet* lightSet = nullptr;
    bool lightSetRead = false;
    const float(*environment)[4] = device->EnvironmentConstants();
    // Read once: the compiler cannot keep them across the stores into the
    // drawables.
    PCRenderModel* const model = m_model;
    const MeshGroupRow* const groupRows = model->GroupRows();
    const PrimGroupState* const defaults = model->GetPrimGroupDefaults();
    const PrimGroupState* const states = m_activeStates;
    const ModelInstanceParams* const params = m_activeParams;
    const bool materialPath = m_materialPath;
    const float meshSortBias = mesh->sortBias;
    auto make = [&](uint32_t group, const MeshVertexRow& row, float depth, uint32_t triangles) -> PCDeferredPrimGroup* {
        const PrimGroupState& state = states[group];
        const MaterialRecord* record = RecordOf(state.material);
        PCDeferredPrimGroup* d = nullptr;
        if (materialPath) {
            void* memory = device->AllocFrame(sizeof(PCModelDrawable), 16);
            if (!memory) return nullptr;
            // Default-initialised: every member has its initialiser, and the
            // padding need not be cleared.
            auto* m = ::new (memory) PCModelDrawable;
            m->environment = (record && (record->passWord & 1u)) ? environment : nullptr;
            if (record && (record->passWord & 0x80000000u)) {
                if (!lightSetRead) {
                    lightSet = device->LightManager().GetLightSet();
                    lightSetRead = true;
                }
                m->lightSet = lightSet;
            }
            d = m;
        } else {
            void* memory = device->AllocFrame(sizeof(PCDeferredLegacyPrimGroup), 16);
            if (!memory) return nullptr;
            d = ::new (memory) PCDeferredLegacyPrimGroup;
        }
        d->model = model;
        d->params = params;
        d->row = &row;
        d->group = &groupRows[group];
        d->state = &state;
        d->matrices = matrices;
        d->packed = ((far && record && record->detailMode == 1) ? 1u : 0u) | ((triangles & 0x3FFFFFFFu) << 1);
        d->sortDepth = meshSortBias + state.sortBias + depth;
        d->sortWord = groupRows[group].sortKey;
        return d;
    };

    uint32_t first = 0;
    const uint16_t rowCount = model->VertexRowCount();
    const MeshVertexRow* const rows = model->VertexRows();
    const uint32_t meshFlags = mesh->flags;
    for (uint16_t r = 0; r < rowCount; ++r) {
        const MeshVertexRow& row = rows[r];
        const uint32_t groups = row.groupCount;
        if (!(distance >= row.nearDistance && distance <= row.farDistance)) {
            first += groups;
            continue;
        }
        // The open run of batchable groups with one batch kind.
        uint32_t runKind = 0, runFirst = 0, runLength = 0, runTriangles = 0;
        PCDeferredPrimGroup* runSingle = nullptr;  // the first group's own drawable
        auto closeRun = [&] {
            if (runLength != 0 && runKind != 0) {
                PCDeferredPrimGroup* d = (runLength == 1 && runSingle) ? runSingle : make(runFirst, row, meshDepth, runTriangles);
                if (d) file(d, runKind & 1u, true);
                if (d && (runKind & 2u)) device->LightManager().AddShadowCaster(d, true);
            }
            runLength = 0;
        };
        for (uint32_t k = 0; k < groups; ++k) {
            const uint32_t g = first + k;
            const MeshGroupRow& grp = groupRows[g];
            const PrimGroupState& state = states[g];
            // The pass choice follows the material the row names.
            const MaterialRecord* rowRecord = RecordOf(defaults[g].material);
            const uint32_t pass = rowRecord ? rowRecord->passWord : 0;
            const uint32_t flagWord = rowRecord ? rowRecord->flags : 0;
            const int32_t blend = rowRecord ? rowRecord->blendMode : 0;
            uint32_t bits = 0;
            float depth = meshDepth;
            if (state.fade > 0.0f && !(state.visibility & 1u)) {
                if (colour && !(grp.flags & kGroupNoColor)) {
                    const bool blended = state.fade < 1.0f || blend >= 4;
                    if (materialPath) {
                        if (pass & 2u) bits = (flagWord & 2u) ? 0xC00 : 0x400;
                        else if (blended) bits = ((flagWord & 0x400u) ? 0x81 : 0x80) | ((flagWord & 2u) ? 0x800 : 0);
                        else bits = 0x201;
                    } else {
                        bits = (blended || state.sortBias != 0.0f) ? 0x80 : 0x100;
                    }
                }
                if (shadows && !(grp.flags & kGroupNoShadow) && (pass & (1u << 30)) && blend < 4) bits |= 2;
                if (meshFlags & kMeshForeground) bits &= ~2u;
                if (meshFlags & kMeshSortPerGroup) {
                    float c[3];
                    TransformPoint(c, grp.centre, toView);
                    depth = c[2];
                }
            }
            const uint32_t* stencil = state.stencil;
            const MaterialRecord* record = state.material == defaults[g].material
                                               ? rowRecord
                                               : RecordOf(state.material);
            if (!stencil && record) stencil = record->stencil;
            const uint32_t switches = stencil ? (stencil[10] & 0xFFFFu) : 0;
            const bool batchable = !(flagWord & 0x88u) && !(pass & 2u) && !(state.renderFlags & 0x40u) &&
                                   switches == 0 && blend == 0;
            const uint32_t kind = batchable ? (bits & 3u) : 0;
            if (runLength == 0 || kind != runKind) {
                closeRun();
                runKind = kind;
                runFirst = g;
                runTriangles = 0;
                runSingle = nullptr;
            }
            ++runLength;
            runTriangles += grp.triangleCount;
            const uint32_t single = bits & ~kind;
            if (single != 0) {
                PCDeferredPrimGroup* d = make(g, row, depth, grp.triangleCount);
                if (d) file(d, single & ~2u, blend != 0);
                if (d && (single & 2u)) device->LightManager().AddShadowCaster(d, blend != 0);
                if (runLength == 1) runSingle = d;
            }
        }
        closeRun();
        first += groups;
    }
}

void PCRenderModelInstance::DrawWithMatrices(const float* matrices) {
    if (!m_device || !matrices || !Usable()) return;
    // A matrix state of its own in frame memory: drawables of an earlier call
    // this frame still point at theirs.
    void* memory = m_device->AllocFrame(sizeof(PCMatrixState), 16);
    if (!memory) return;
    auto* state = ::new (memory) PCMatrixState(m_device);
    const uint32_t count = std::max<uint32_t>(m_model->GetMatrixCount(), 1);
    state->Allocate(count);
    if (state->Count() == 0) return;
    state->SetMatrices(matrices, 0, count);
    ModelDrawContext context;
    context.matrices = state;
    Draw(context);
}

void PCRenderModelInstance::CaptureTriangles(ITriangleCapture* capture, const ModelDrawContext& context) const {
    if (!capture || !Usable() || !m_activeStates) return;
    const Matrix4* world = nullptr;
    Matrix4 worldMatrix;
    if (context.matrices && context.matrices->Matrices() && context.matrices->Count()) {
        std::memcpy(worldMatrix.m, context.matrices->Matrices(), sizeof worldMatrix.m);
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
            if ((m_activeStates[g].visibility & 1u) || (grp.flags & kGroupNoColor)) continue;
            // Resolve checked each group's indices against the index data.
            if (uint64_t{grp.firstIndex} + uint64_t{grp.triangleCount} * 3 > indexCount) continue;
            TerrainCaptureList list;
            list.triangleCount = grp.triangleCount;
            list.indices = indices + grp.firstIndex;
            list.vertices = vertices;
            list.vertexCount = row.vertexCount;
            list.stride = layout ? layout[kMeshLayoutStrideByte] : 0;
            list.world = world;
            capture->CaptureTriangleList(list);
        }
        first += row.groupCount;
    }
}

}  // namespace qel
