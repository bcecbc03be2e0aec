// Model drawables on the submission job: matrices, the pass set-up of the
// group's material (or the legacy path's fixed set-up), and the indexed draw
// of one primitive group or a batched run of them.
#include <algorithm>
#include <cstring>

#include "core/math/matrix.h"
#include "core/memory/arena.h"
#include "render/backend/pc_color_surface.h"
#include "render/backend/pc_device_manager.h"
#include "render/backend/pc_light_manager.h"
#include "render/backend/pc_material.h"
#include "render/backend/pc_matrix_state.h"
#include "render/backend/pc_render_device.h"
#include "render/backend/pc_render_model_instance.h"
#include "render/backend/pc_state_manager.h"
#include "render/backend/pc_stream_decl.h"

namespace qel {

namespace {

// Registers 85 to 255 leave 171 for bones, which is 42 whole bones of four registers, the last one
// ending at 252.
constexpr uint32_t kBoneRegister = 85;
constexpr uint32_t kVertexRegisters = 256;
const float kSolidColor[4] = {0.0f, 1.0f, 1.0f, 1.0f};
const float kRetryColor[4] = {1.0f, 0.0f, 0.0f, 1.0f};

const PCMaterial* MaterialOf(const PrimGroupState* state) {
    return state ? static_cast<const PCMaterial*>(state->material) : nullptr;
}
const MaterialRecord* RecordOf(const PrimGroupState* state) {
    const PCMaterial* m = MaterialOf(state);
    return m ? m->Record() : nullptr;
}
// A missing state, material or record reads as blend mode 0, so such a group sorts with the mode 0
// ones.
int32_t BlendModeOf(const PrimGroupState* state) {
    const MaterialRecord* r = RecordOf(state);
    return r ? r->blendMode : 0;
}

gfx::IGfxDevice* UsableDevice(PCDeviceManager* dm) {
    return dm && dm->State() == PCDeviceManager::kStateRunning ? dm->Device() : nullptr;
}

// The pool block a buffer lives in stands for its pool id.
uintptr_t VertexPoolId(const PCDeferredPrimGroup* d) {
    // Without a row or a vertex buffer the id is 0, which sorts ahead of real addresses.
    const MeshVertexRow* row = d->Row();
    const PCStaticVertexBuffer* vb = row ? d->model->RowVertexBuffer(*row) : nullptr;
    return vb ? reinterpret_cast<uintptr_t>(vb->Allocation().vertexBuffer) : 0;
}

}  // namespace

// Sends the bone palette and the world matrices, leaving out what the previous drawable already
// put there. The two parts are skipped on separate terms: bones need the same vertex row and
// matrix state, the world matrix the same matrix state and depth scale.
void PCDeferredPrimGroup::UploadMatrices(const PCDeferredPrimGroup* previous, float depthScale) const {
    PCDeviceManager* dm = GetDeviceManager();
    PCStateManager* sm = dm ? dm->StateManager() : nullptr;
    if (!sm) return;
    const float* matrixData = matrices ? matrices->Matrices() : nullptr;
    const uint32_t matrixCount = matrices ? matrices->Count() : 0;
    const MeshHeader* mesh = model->GetMesh();
    const MeshVertexRow* row = Row();
    // The palette belongs to the vertex row, so the same matrices with another row still have to
    // be sent again.
    if ((mesh->flags & kMeshSkinned) && row && row->paletteSize && matrixData &&
        !(previous && previous->Row() == row && previous->matrices == matrices)) {
        const auto* palette = static_cast<const uint32_t*>(ArenaPointer(row->palette));
        // Four registers a bone, as many as the vertex constants hold.
        const uint32_t bones = std::min<uint32_t>(row->paletteSize, (kVertexRegisters - kBoneRegister) / 4);
        // Palette entry p fills the four registers from 85 + 4p, so entry 2 goes to 93 to 96. An
        // entry at or past the matrix count is passed over, and its registers keep what they held.
        for (uint32_t p = 0; palette && p < bones; ++p)
            if (palette[p] < matrixCount)
                sm->SetVertexConstants(kBoneRegister + 4 * p, matrixData + 16 * static_cast<size_t>(palette[p]), 4);
    }
    if (previous && previous->matrices == matrices && sm->DepthScale() == depthScale) return;
    Matrix4 world;
    // The first matrix of the state doubles as the world matrix. Without one, world stays as
    // Matrix4 initialises it.
    if (matrixData && matrixCount) std::memcpy(world.m, matrixData, sizeof world.m);
    sm->SetWorldMatrix(world.m[0], depthScale);
    sm->UploadMatrices();
    // The shaders take world x view-projection with m4x4, one register per
    // output coordinate: the rows of its transpose.
    Matrix4 viewProjection, product, columns;
    // Read after UploadMatrices, which brings the view-projection up to date.
    std::memcpy(viewProjection.m, sm->ViewProjection(), sizeof viewProjection.m);
    Matrix4Multiply(product, viewProjection, world);
    Matrix4CopyTransposed(columns, product);
    sm->SetVertexConstants(0, columns.m[0], 4);
}

// Binds the declaration and buffers of the group and draws its index range. The caller has to set
// shaders and render states first, as both Draw methods do. Solid-colour shaders take over here
// when the material has no usable record, slot block or vertex library, and again for the retry of
// a failed draw.
void PCDeferredPrimGroup::DrawGroup(bool depthPass, bool twoSided) const {
    PCDeviceManager* dm = GetDeviceManager();
    gfx::IGfxDevice* device = UsableDevice(dm);
    PCStateManager* sm = dm ? dm->StateManager() : nullptr;
    PCRenderDevice* rd = model->Device();
    const MeshHeader* mesh = model->GetMesh();
    if (!device || !sm || !rd || !mesh) return;
    const uint32_t kind = static_cast<uint32_t>(mesh->kind);

    // The surface remembers which viewport mode is in force, so it is applied again only when this
    // model's flag differs.
    const bool foreground = (mesh->flags & kMeshForeground) != 0;
    if (PCColorSurface* surface = dm->CurrentColorSurface(); surface && surface->Viewport().foreground != foreground) {
        surface->SetForeground(foreground);
        surface->ApplyViewport();
    }

    const PCMaterial* material = MaterialOf(state);
    const MaterialRecord* record = material ? material->Record() : nullptr;
    const MeshVertexRow* row = Row();
    const MeshGroupRow* group = Group();
    if (!row || !group) return;
    const VertexLayout* format = model->RowLayout(*row);
    if (!format) return;
    PCStreamDeclCache* decls = rd->StreamDecls();
    const MaterialSlotBlock* signature = material ? material->SlotBlock(kind) : nullptr;
    PCStreamDecl* decl = nullptr;
    if (record && signature && material->VertexLibrary()) {
        // Cached on the group state (the game thread may be copying it).
        CachedStreamDecl& cached = const_cast<PrimGroupState*>(state)->layouts[depthPass ? 0 : 1];
        // There are two slots because a depth pass with blend mode 0 asks for a different
        // declaration from the other passes. Sharing one slot would hand one pass the declaration
        // of the other.
        decl = cached.Get();
        if (!decl && decls) {
            decl = decls->GetStreamDeclForSignature(format, signature, signature->count,
                                                    depthPass && record->blendMode == 0, true);
            cached.Set(decl);
        }
    } else {
        // With no signature to match, the vertex layout alone decides the declaration, and the
        // solid colour replaces whatever shaders the pass had bound.
        decl = decls ? decls->GetStreamDecl(format) : nullptr;
        rd->BindSolidColorShaders(kind, kSolidColor);
    }
    PCStaticIndexBuffer* ib = model->IndexBuffer();
    PCStaticVertexBuffer* vb = model->RowVertexBuffer(*row);
    if (!decl || !ib || !vb || !ib->GetD3DBuffer() || !vb->GetD3DBuffer()) return;
    sm->SetIndices(ib->GetD3DBuffer());
    sm->SetVertexBuffer(vb->GetD3DBuffer(), vb->GetStride());
    decl->Apply(sm);
    // A run of groups is drawn as one range: it may not reach past the indices.
    const uint64_t firstIndex = group->firstIndex;
    uint64_t triangles = TriangleCount();
    if (firstIndex > ib->GetIndexCount()) return;
    // With 300 indices and a first index of 240, a run of 30 triangles is cut to (300 - 240) / 3 =
    // 20. The check above keeps the subtraction from wrapping.
    triangles = std::min<uint64_t>(triangles, (ib->GetIndexCount() - firstIndex) / 3);
    if (triangles == 0) return;
    auto draw = [&] {
        // The range was checked relative to this index buffer's own indices; adding FirstIndex
        // turns the start into a position in the device buffer.
        return device->DrawIndexedPrimitive(gfx::kPrimTriangleList, static_cast<int32_t>(vb->GetBaseVertex()), 0,
                                            row->vertexCount, ib->FirstIndex() + static_cast<uint32_t>(firstIndex),
                                            static_cast<uint32_t>(triangles));
    };
    if (twoSided) sm->SetCullPreset(2);
    // A failed first draw gets one retry with cull preset 1, and the result of that retry is not
    // looked at. A two-sided group that succeeds is drawn a second time instead. Either way the
    // cull state ends on preset 1.
    if (!gfx::Succeeded(draw())) {
        // Shown in red rather than lost.
        sm->SetCullPreset(1);
        rd->BindSolidColorShaders(kind, kRetryColor);
        draw();
    } else if (twoSided) {
        sm->SetCullPreset(1);
        draw();
    }
}

// Runs one pass for one group: matrices first, then the material set-up chosen by the mask, then
// the draw. The previous drawable of the list is used only to leave out state that carries over
// from it.
void PCModelDrawable::Draw(uint32_t passMask, RenderDrawable* previous) {
    if (!Row() || !Group() || !state || !model->GetMesh()) return;
    const PCMaterial* material = MaterialOf(state);
    PCRenderDevice* rd = model->Device();
    PCDeviceManager* dm = GetDeviceManager();
    PCStateManager* sm = dm ? dm->StateManager() : nullptr;
    if (!material || !rd || !sm || !UsableDevice(dm)) return;
    // The first drawable of a list cannot trust what the set-up cache
    // remembers: other drawables may have changed the device since.
    if (!previous) ResetMaterialSetupCache();
    // A previous drawable of another type gives null here, so matrices, light set and environment
    // are all sent again, although the set-up cache is kept.
    const auto* before = dynamic_cast<const PCModelDrawable*>(previous);
    const uint32_t kind = static_cast<uint32_t>(model->GetMesh()->kind);
    // The shadow pass, and a group without params, use a depth scale of 0.
    const float depthScale = passMask == 2 || !params ? 0.0f : params->depthScale;
    UploadMatrices(before, depthScale);
    switch (passMask) {
        case 1:
            material->SetupDepthPass(*state, params, kind, false, 0);
            break;
        case 2:
            material->SetupShadowPass(*state, params, kind);
            // A warm-up of the shadow view binds everything but draws nothing.
            if (!rd->LightManager().ShadowPass().drawing) return;
            break;
        case 128:
        case 512:
        case 1024: {
            PCLightManager& lights = rd->LightManager();
            // The light set and the environment constants stay on the device between drawables, so
            // they are sent only when they differ from those of the previous one.
            if (!before || before->lightSet != lightSet) lights.SelectLightSet(lightSet);
            if (environment && (!before || before->environment != environment))
                sm->SetPixelConstants(70, environment[0], 7);
            material->SetupColorPass(*state, params, lightSet, kind, FarVariant() ? 4u : 0u, passMask != 512);
            break;
        }
        case 2048:
            // The material can turn this pass down, and then nothing is drawn.
            if (!material->SetupExtraPass(*state, params, kind)) return;
            break;
        default:
            return;
    }
    const MaterialRecord* record = material->Record();
    // Two-sided drawing needs record flag 0x800 and a mask of 128 or more, so the depth and shadow
    // passes never use it.
    DrawGroup(passMask < 2, passMask >= 128 && record && (record->flags & 0x800u));
}

bool PCModelDrawable::Compare(uint32_t passMask, const RenderDrawable* other) const {
    // The cast is unchecked: other has to be a PCModelDrawable too.
    const auto* o = static_cast<const PCModelDrawable*>(other);
    // The signed cast also catches masks with the top bit set, such as 0x80000000. These are not
    // ordered at all.
    if (static_cast<int32_t>(passMask) <= 0) return true;
    if (passMask == 1 || passMask == 2) {
        // Lower blend modes come first. Groups that share a non-zero mode are not ordered further,
        // while mode 0 groups go on to be sorted by vertex buffer and then by group row.
        const int32_t a = BlendModeOf(state), b = BlendModeOf(o->state);
        if (a != b) return a < b;
        if (a != 0) return true;
        const uintptr_t pa = VertexPoolId(this), pb = VertexPoolId(o);
        if (pa != pb) return pa < pb;
    } else if (passMask == 512) {
        // Sorting by pixel library offset and then by material address puts groups that share them
        // next to each other. A group without a record counts as offset 0.
        const MaterialRecord* ra = RecordOf(state);
        const MaterialRecord* rb = RecordOf(o->state);
        const uint32_t la = ra ? ra->colorPixelLib.Offset() : 0, lb = rb ? rb->colorPixelLib.Offset() : 0;
        if (la != lb) return la < lb;
        if (state->material != o->state->material) return state->material < o->state->material;
    } else {
        return true;
    }
    // For rows of the same table, address order is table order. A tie answers true.
    return Group() <= o->Group();
}

// Draws with a fixed set-up in place of the material's pass set-ups. The material still supplies
// the blend mode and, in DrawGroup, the slot block for the declaration.
void PCDeferredLegacyPrimGroup::Draw(uint32_t passMask, RenderDrawable* previous) {
    if (!Row() || !Group() || !state || !model->GetMesh()) return;
    PCRenderDevice* rd = model->Device();
    PCDeviceManager* dm = GetDeviceManager();
    PCStateManager* sm = dm ? dm->StateManager() : nullptr;
    if (!rd || !sm || !UsableDevice(dm)) return;
    ResetMaterialSetupCache();
    const bool skinned = (model->GetMesh()->flags & kMeshSkinned) != 0;
    const PCShaderTable* legacy = rd->GetBuiltinShaderTable(kModulateVertexTable);
    // Variant 1 is for skinned meshes and 0 for rigid ones. When the table or the variant is
    // missing, the vertex shader stays as it was.
    if (PCVertexShader* shader = legacy ? legacy->GetVertexShaderVariant(skinned ? 1u : 0u) : nullptr)
        sm->SetVertexShader(shader);
    const PCTexture* white = rd->GetBuiltinTexture(PCRenderDevice::kWhite);
    const PCTexture* black = rd->GetBuiltinTexture(PCRenderDevice::kTransparentBlack);
    // Mask 1 binds neither texture, mask 2 only the white one, and the other masks both.
    if (passMask != 1) sm->SetTexture(0, white, 256, 0.0f);
    if (passMask != 1 && passMask != 2) sm->SetTexture(1, black, 256, 0.0f);
    UploadMatrices(dynamic_cast<const PCDeferredLegacyPrimGroup*>(previous),
                   passMask == 2 || !params ? 0.0f : params->depthScale);
    if (params) sm->SetVertexConstants(25, params->params[0], 3);
    const int32_t blend = BlendModeOf(state);
    sm->SetBlendMode(blend, 128);
    sm->SetCullPreset(1);
    // Blend modes below 4 write depth; from 4 up, depth is tested but not written.
    sm->SetDepthState(gfx::kCmpLessEqual, blend < 4);
    sm->SetColorWrite((state->renderFlags & 0x100u) ? 0u : 0xFu);
    sm->SetTextureStagePreset(7);
    sm->SetRenderState(gfx::kRsDepthBias, 0);
    DrawGroup(passMask == 1 || passMask == 2, false);
}

bool PCDeferredLegacyPrimGroup::Compare(uint32_t, const RenderDrawable* other) const {
    const auto* o = static_cast<const PCDeferredLegacyPrimGroup*>(other);
    const MeshVertexRow* rowA = Row();
    const MeshVertexRow* rowB = o->Row();
    const PCStaticVertexBuffer* va = rowA ? model->RowVertexBuffer(*rowA) : nullptr;
    const PCStaticVertexBuffer* vb = rowB ? o->model->RowVertexBuffer(*rowB) : nullptr;
    const uint32_t strideA = va ? va->GetStride() : 0, strideB = vb ? vb->GetStride() : 0;
    const PCStaticIndexBuffer* ia = model->IndexBuffer();
    const PCStaticIndexBuffer* ib = o->model->IndexBuffer();
    const auto indexPool = [](const PCStaticIndexBuffer* b) {
        return b ? reinterpret_cast<uintptr_t>(b->GetD3DBuffer()) : 0;
    };
    // Answers true only when all four keys of the other group are at least as large as this one's.
    // Missing buffers count as 0, both for the address and for the stride.
    return VertexPoolId(o) >= VertexPoolId(this) && strideB >= strideA &&
           (o->state->renderFlags & 0xFu) >= (state->renderFlags & 0xFu) && indexPool(ib) >= indexPool(ia);
}

}  // namespace qel
