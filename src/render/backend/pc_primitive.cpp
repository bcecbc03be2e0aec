/*
 * Turns vertices handed over by a caller into drawables that last for the frame. The constructors
 * copy the vertices into the dynamic pool, work out a sort depth, choose scene lists from flags
 * and blend mode, and add the drawable to those lists. Draw runs later with the mask of one pass
 * and sets up the device, by hand for plain primitives and through the material for NGA ones. The
 * primitive count is set only once the vertices are copied, and a drawable with a count of 0 draws
 * nothing.
 */
#include "render/backend/pc_primitive.h"

#include <cstring>
#include <limits>

#include "render/backend/pc_color_surface.h"
#include "render/backend/pc_device_manager.h"
#include "render/backend/pc_light_manager.h"
#include "render/backend/pc_material.h"
#include "render/backend/pc_render_device.h"
#include "render/backend/pc_shader_lib.h"
#include "render/backend/pc_state_manager.h"
#include "render/backend/pc_stream_decl.h"
#include "render/backend/pc_texture.h"
#include "render/backend/vertex_layout.h"
#include "render/scene/pc_scene.h"

namespace qel {

namespace {

constexpr uint32_t kQuadBatch = 1000;
// One pattern covers 1,000 quads of six indices, so the second starts at index 6,000. A batch
// above 1,000 quads would run from the first pattern into the second.
constexpr uint32_t kSecondQuadPattern = 6000;
constexpr float kMaterialDepthBias = -7.6295e-6f;
// NGA vertices are rigid: the material's shaders and slot block of mesh kind 0.
constexpr uint32_t kNgaMeshKind = 0;

// Render states are passed as 32-bit integers, so a float goes in by its bit pattern rather than
// by conversion, which would turn a tiny bias into 0.
uint32_t FloatBits(float f) {
    uint32_t u;
    std::memcpy(&u, &f, sizeof u);
    return u;
}

// Quads fall under the default, since their indices split each one into two triangles.
uint32_t TypeOfKind(uint32_t kind) {
    switch (kind) {
        case kPrimKindStrip: return gfx::kPrimTriangleStrip;
        case kPrimKindLines: return gfx::kPrimLineList;
        default: return gfx::kPrimTriangleList;
    }
}

// Copies the vertices into the frame's dynamic pool; false when they do not fit.
bool CopyToPool(PCRenderDevice* device, const void* vertices, uint64_t count, uint32_t stride, FrameVertices& out) {
    // The 64-bit product lets the check below see a size that does not fit in 32 bits, before it
    // is narrowed for Alloc.
    const uint64_t bytes = count * stride;
    PCVertexBufferMemPool* pool = device->VertexPool();
    if (!vertices || count == 0 || stride == 0 || bytes > std::numeric_limits<uint32_t>::max() || !pool) return false;
    gfx::IGfxVertexBuffer* buffer = nullptr;
    uint32_t offset = 0;
    void* target = pool->Alloc(static_cast<uint32_t>(bytes), stride, &buffer, &offset);
    if (!target || !buffer) return false;
    std::memcpy(target, vertices, static_cast<size_t>(bytes));
    out.buffer = buffer;
    // The draw calls count in vertices, not bytes: offset 640 with stride 32 is vertex 20. The
    // offset has to be a multiple of the stride, or the draw would start in the middle of a
    // vertex.
    out.firstVertex = offset / stride;
    out.stride = stride;
    return true;
}

// One drawable can go into several lists. Bits 0x101, for example, match both the list with bit
// 0x1 and the one with bit 0x100.
void File(PCScene* scene, RenderDrawable* drawable, uint32_t bits) {
    for (int32_t i = 0; i < PCScene::kListCount; ++i)
        if (bits & PCScene::kListBit[i]) scene->m_lists[i].Add(drawable);
}

// Gives the view-space z of the first vertex plus the depth offset; the other vertices play no
// part. With kPrimGivenDepth, or without vertices, the given depth is returned as it is.
float SortDepth(const PCScene* scene, const Matrix4& world, const void* vertices, bool transform, uint32_t flags,
                float depth) {
    if ((flags & kPrimGivenDepth) || !vertices) return depth;
    // The vertex format has to begin with the position as three floats, because this reads them
    // without looking at the layout.
    float p[3];
    std::memcpy(p, vertices, sizeof p);
    if (!transform) return p[2] + depth;
    float w[3], v[3];
    // Points are row vectors, with the translation in row 3: the point (1, 2, 3) under a pure
    // translation by (10, 0, 0) becomes (11, 2, 3).
    for (int c = 0; c < 3; ++c) w[c] = p[0] * world.m[0][c] + p[1] * world.m[1][c] + p[2] * world.m[2][c] + world.m[3][c];
    const Matrix4& view = scene->m_viewMatrix;
    for (int c = 0; c < 3; ++c) v[c] = w[0] * view.m[0][c] + w[1] * view.m[1][c] + w[2] * view.m[2][c] + view.m[3][c];
    return v[2] + depth;
}

// Quads from the shared quad index buffer in batches of at most 1,000;
// other kinds in one draw.
void DrawVertices(gfx::IGfxDevice* device, PCStateManager* sm, PCRenderDevice* rd, const FrameVertices& v,
                  uint32_t kind, uint32_t type, uint32_t count, uint32_t flags) {
    if (kind != kPrimKindQuads) {
        device->DrawPrimitive(type, v.firstVertex, count);
        return;
    }
    PCStaticIndexBuffer* quads = rd->QuadIndexBuffer();
    if (!quads || !quads->GetD3DBuffer()) return;
    sm->SetIndices(quads->GetD3DBuffer());
    const uint32_t base = quads->FirstIndex() + ((flags & kPrimSecondQuadPattern) ? kSecondQuadPattern : 0);
    // Every batch uses the same indices and moves the base vertex instead. 2,500 quads become
    // draws of 1,000, 1,000 and 500, with base vertices 0, 4,000 and 8,000 past the first vertex.
    for (uint32_t done = 0; done < count; done += kQuadBatch) {
        const uint32_t n = std::min(kQuadBatch, count - done);
        device->DrawIndexedPrimitive(gfx::kPrimTriangleList, static_cast<int32_t>(v.firstVertex + done * 4), 0, n * 4,
                                     base, n * 2);
    }
}

gfx::IGfxDevice* UsableDevice(PCDeviceManager* dm) {
    return dm && dm->State() == PCDeviceManager::kStateRunning ? dm->Device() : nullptr;
}

}  // namespace

// Returns how many vertices to copy and sets how many primitives to draw. Ten quads give 40
// vertices and a draw count of 10; a strip of 10 gives 10 vertices and 8 triangles. A count of
// zero or less, or an unknown kind, gives 0 for both.
uint64_t PrimitiveVertexCount(uint32_t kind, int64_t primitiveCount, int64_t* drawCount) {
    *drawCount = 0;
    if (primitiveCount <= 0) return 0;
    const uint64_t n = static_cast<uint64_t>(primitiveCount);
    switch (kind) {
        case kPrimKindTriangles: *drawCount = primitiveCount; return 3 * n;
        case kPrimKindQuads: *drawCount = primitiveCount; return 4 * n;
        case kPrimKindStrip:
            // A strip names its vertex count; fewer than three draw nothing.
            if (primitiveCount < 3) return 0;
            *drawCount = primitiveCount - 2;
            return n;
        case kPrimKindLines: *drawCount = primitiveCount; return 2 * n;
        default: return 0;
    }
}

// 3D primitives.

PCPrimitive::PCPrimitive(PCRenderDevice* device, PCScene* scene, const Matrix4& world, const PCTexture* texture,
                         const void* vertices, int32_t primitiveCount, uint32_t flags, float depth,
                         PCVertexShader* shader, PCStreamDecl* layout, uint32_t stride)
    : m_scene(scene),
      m_texture(texture),
      m_layout(layout),
      m_shader(shader),
      m_environment(device->EnvironmentConstants()),
      m_flags(flags & ~kPrimBlendMask),
      m_blendMode(static_cast<int32_t>(flags & kPrimBlendMask)),
      m_kind((flags & kPrimKindMask) >> kPrimKindShift),
      m_world(world),
      m_device(device) {
    // From here on mode 10 is treated as mode 1, so it does not count as blended below and can
    // write depth in Draw.
    if (m_blendMode == 10) m_blendMode = 1;
    m_type = TypeOfKind(m_kind);
    sortOrder = 0;
    int64_t draws = 0;
    const uint64_t count = PrimitiveVertexCount(m_kind, primitiveCount, &draws);
    if (count && CopyToPool(device, vertices, count, stride, m_vertices)) m_primitiveCount = static_cast<uint32_t>(draws);
    // Passing null for an empty primitive keeps SortDepth from reading a first vertex that is not
    // there.
    sortDepth = SortDepth(scene, world, count ? vertices : nullptr, !(flags & kPrimNoMatrix), flags, depth);
    // A non-zero depth offset or kPrimAlwaysOnTop sends even an unblended primitive to the blended
    // lists. Mode 0 with neither goes to 0x101, or to 0x100 alone when kPrimNoDepthPass drops the
    // depth pass. The late-list flag counts only for blended ones.
    const bool blended = m_blendMode > 3 || depth != 0.0f || (flags & kPrimAlwaysOnTop);
    if (blended) m_lists = (flags & kPrimLateList) ? 0x2000u : 0x80u;
    else m_lists = (flags & kPrimNoDepthPass) ? 0x100u : 0x101u;
    File(scene, this, m_lists);
}

void PCPrimitive::Draw(uint32_t passMask, RenderDrawable*) {
    if (m_primitiveCount == 0) return;
    PCDeviceManager* dm = GetDeviceManager();
    gfx::IGfxDevice* device = UsableDevice(dm);
    PCStateManager* sm = dm ? dm->StateManager() : nullptr;
    if (!device || !sm) return;
    // The primitive returns before this point when it has no vertices, so the buffer bound here
    // has been filled.
    sm->SetVertexBuffer(m_vertices.buffer, m_vertices.stride);
    // Primitives set the device up themselves: the next material set-up may
    // not skip its work.
    ResetMaterialSetupCache();
    if (m_layout) m_layout->Apply(sm);
    sm->SetVertexShader(m_shader);
    sm->SetCullPreset((m_flags & kPrimNoCull) ? 0 : 1);
    sm->SetRenderState(gfx::kRsStencilEnable, 0);
    // In the depth pass, the blend, depth and colour-write states stay as they are.
    if (passMask != 1) {
        sm->SetBlendMode(m_blendMode, 128);
        // Mode 1 writes depth, and modes from 5 up do so only with kPrimDepthWriteBlended.
        // kPrimNoDepthPass turns writing off in both cases.
        const bool write = (m_blendMode == 1 || (m_blendMode >= 5 && (m_flags & kPrimDepthWriteBlended))) &&
                           !(m_flags & kPrimNoDepthPass);
        sm->SetDepthState((m_flags & kPrimAlwaysOnTop) ? gfx::kCmpAlways : gfx::kCmpLessEqual, write);
        sm->SetColorWrite((m_flags & kPrimNoColorWrite) ? 0u : 0xFu);
    }
    const PCTexture* texture = m_texture ? m_texture : m_device->GetBuiltinTexture(PCRenderDevice::kWhite);
    sm->SetTexture(0, texture, 256, 0.0f);
    sm->SetTextureStagePreset((m_flags & kPrimStagePreset0) ? 0 : 7);
    // The stage presets are fixed-function; the graphics layer draws the
    // same texture x vertex colour with this pixel shader behind a vertex shader.
    sm->SetPixelShader(m_device->PrimitivePixelShader());
    // The 0 is set explicitly so that the bias of an earlier draw does not carry over.
    sm->SetRenderState(gfx::kRsDepthBias, (m_flags & kPrimDepthBias) ? FloatBits(kMaterialDepthBias) : 0u);
    // The primitive shaders take their matrix with m4x4 (one register per
    // output coordinate): the rows of the transposed world x view-projection.
    sm->SetWorldMatrix(m_world.m[0], 0.0f);
    sm->UploadMatrices();  // brings the view-projection up to date
    Matrix4 viewProjection;
    std::memcpy(viewProjection.m, sm->ViewProjection(), sizeof viewProjection.m);
    Matrix4 m;
    Matrix4Multiply(m, viewProjection, m_world);
    Matrix4 columns;
    Matrix4CopyTransposed(columns, m);
    // kPrimNoMatrix does not leave the matrix out; it moves the same four rows from registers 0 to
    // 3 to registers 16 to 19.
    sm->SetVertexConstants((m_flags & kPrimNoMatrix) ? 16 : 0, columns.m[0], 4);
    if ((m_flags & kPrimEnvironment) && m_environment) sm->SetVertexConstants(26, m_environment[0], 7);
    sm->SetPixelShaderBoolMask(0);
    DrawVertices(device, sm, m_device, m_vertices, m_kind, m_type, m_primitiveCount, m_flags);
}

bool PCPrimitive::Compare(uint32_t, const RenderDrawable* other) const {
    const auto* o = static_cast<const PCPrimitive*>(other);
    const auto a = [](const void* p) { return reinterpret_cast<uintptr_t>(p); };
    // Addresses are compared as integers because the language leaves the order of pointers to
    // unrelated objects unspecified.
    return a(o->m_shader) >= a(m_shader) && a(o->m_vertices.buffer) >= a(m_vertices.buffer) &&
           a(o->m_texture) >= a(m_texture);
}

// NGA primitives.

PCNGAPrimitive::PCNGAPrimitive(PCRenderDevice* device, PCScene* scene, const Matrix4& world, const void* vertices,
                               const VertexLayout* format, int32_t primitiveCount, uint32_t flags,
                               PCMaterial* material, const NGAPrimitiveParams* params, float depth, float depthScale)
    : m_depthScale(depthScale),
      m_scene(scene),
      m_device(device),
      m_material(material),
      m_format(format),
      m_environment(device->EnvironmentConstants()),
      m_world(world),
      m_flags(flags & ~kPrimBlendMask),
      m_kind((flags & kPrimKindMask) >> kPrimKindShift) {
    m_type = TypeOfKind(m_kind);
    sortOrder = 0;
    const MaterialRecord* record = material ? material->Record() : nullptr;
    const uint32_t pass = record ? record->passWord : 0;
    const uint32_t materialFlags = record ? record->flags : 0;
    const int32_t blend = record ? record->blendMode : 0;
    // A record with bit 0 set is already in frame memory; others are copied
    // there, with their stencil record.
    const uintptr_t raw = reinterpret_cast<uintptr_t>(params);
    // Bit 0 is a tag and not part of the address, so it has to be masked off before the pointer is
    // used.
    if (raw & 1u) {
        m_params = reinterpret_cast<const NGAPrimitiveParams*>(raw & ~uintptr_t{1});
    } else if (params) {
        auto* copy = static_cast<NGAPrimitiveParams*>(device->AllocFrame(sizeof(NGAPrimitiveParams)));
        if (copy) {
            *copy = *params;
            if (params->stencil) {
                auto* stencil = static_cast<uint32_t*>(device->AllocFrame(11 * sizeof(uint32_t)));
                if (stencil) std::memcpy(stencil, params->stencil, 11 * sizeof(uint32_t));
                // The copied record still points at the caller's stencil data, so the pointer is
                // replaced. If the allocation fails it becomes null, which means no stencil.
                copy->stencil = stencil;
            }
        }
        m_params = copy;
    }
    // What the material set-up reads of a group, built once: the set-up cache
    // tells drawables apart by this state's address.
    m_group.material = material;
    m_group.renderFlags = flags & (kPrimNoCull | kPrimAlwaysOnTop | kPrimDepthBias);
    if (m_params) {
        for (int i = 0; i < 4; ++i) m_group.textures[i] = m_params->textures[i];
        m_group.stencil = const_cast<uint32_t*>(m_params->stencil);
        std::memcpy(m_materialParams.params, m_params->materialParams, sizeof m_materialParams.params);
        m_materialParams.depthScale = depthScale;
    }
    int64_t draws = 0;
    const uint64_t count = PrimitiveVertexCount(m_kind, primitiveCount, &draws);
    const uint32_t stride = format ? format->stride0 : 0;
    if (count && CopyToPool(device, vertices, count, stride, m_vertices)) m_primitiveCount = static_cast<uint32_t>(draws);
    // Material flag 0x200 means the vertices are not put through the world and view matrices for
    // sorting; their own z is used.
    sortDepth = SortDepth(scene, world, count ? vertices : nullptr, !(materialFlags & 0x200u), flags, depth);
    // The first match wins, so the order of the tests matters: a blended material with pass bit 2
    // goes to 0x400 and not to 0x80, unless one of the first two flags claims it earlier.
    if (flags & kPrimEnvironment) {
        m_lists = 0x1000;
    } else if (flags & kPrimLateList) {
        m_lists = 0x2000;
        if (pass & 2u) scene->m_needsSceneCopy = true;
    } else if (pass & 2u) {
        m_lists = 0x400;
    } else if (blend > 3 || depth != 0.0f || (flags & kPrimAlwaysOnTop)) {
        m_lists = 0x80;
    } else {
        m_lists = 0x201;
    }
    // 0x800 is the mask 2048 that Draw handles as the extra pass. It is added to the list chosen
    // above and does not replace it.
    if ((materialFlags & 2u) && !(flags & kPrimEnvironment)) m_lists |= 0x800;
    // Taken now because Draw runs later, when another light set may be current; Draw then selects
    // this one again.
    m_lightSet = device->LightManager().GetLightSet();
    File(scene, this, m_lists);
    // Shadow casters are handed to the light manager as well as to the scene lists, along with
    // whether their blend mode is non-zero.
    if (pass & (1u << 30)) {
        m_castsShadow = true;
        device->LightManager().AddShadowCaster(this, blend != 0);
    }
}

void PCNGAPrimitive::Draw(uint32_t passMask, RenderDrawable* previous) {
    if (m_primitiveCount == 0 || !m_material) return;
    PCDeviceManager* dm = GetDeviceManager();
    gfx::IGfxDevice* device = UsableDevice(dm);
    PCStateManager* sm = dm ? dm->StateManager() : nullptr;
    const MaterialRecord* record = m_material->Record();
    if (!device || !sm || !record) return;
    // The first drawable of a list cannot trust what the set-up cache
    // remembers: other drawables may have changed the device since.
    if (!previous) ResetMaterialSetupCache();
    const auto* before = dynamic_cast<const PCNGAPrimitive*>(previous);
    // Lets the depth and shadow cases skip their set-up. The colour and extra passes call theirs
    // for every primitive. A previous drawable of another type never counts as the same material.
    const bool sameMaterial = before && before->m_material == m_material;

    sm->SetVertexBuffer(m_vertices.buffer, m_vertices.stride);
    PCStreamDeclCache* decls = m_device->StreamDecls();
    const MaterialSlotBlock* signature = m_material->SlotBlock(kNgaMeshKind);
    PCStreamDecl* decl = nullptr;
    // With a slot block and a vertex library, the declaration is matched to the material's inputs;
    // otherwise the vertex layout alone decides.
    if (decls && signature && m_material->VertexLibrary())
        decl = decls->GetStreamDeclForSignature(m_format, signature, signature->count,
                                                (passMask == 1 || passMask == 2) && record->blendMode == 0, true);
    else if (decls)
        decl = decls->GetStreamDecl(m_format);
    if (!decl) return;
    decl->Apply(sm);

    if (record->flags & 0x200u) sm->SetVertexConstants(16, sm->ViewProjection(), 4);
    // The order matters: UploadMatrices works from the world matrix set here, and the
    // view-projection is read back only after it.
    sm->SetWorldMatrix(m_world.m[0], m_depthScale);
    sm->UploadMatrices();
    // The material shaders take world x view-projection with m4x4, one
    // register per output coordinate: the rows of its transpose.
    Matrix4 viewProjection, product, columns;
    std::memcpy(viewProjection.m, sm->ViewProjection(), sizeof viewProjection.m);
    Matrix4Multiply(product, viewProjection, m_world);
    Matrix4CopyTransposed(columns, product);
    sm->SetVertexConstants(0, columns.m[0], 4);

    // Null when no params were given or their frame copy failed, so the material set-ups have to
    // cope with a null pointer.
    const ModelInstanceParams* params = m_params ? &m_materialParams : nullptr;
    switch (passMask) {
        case 2048:
            if (!m_material->SetupExtraPass(m_group, params, kNgaMeshKind)) return;
            break;
        case 1:
            if (!sameMaterial) m_material->SetupDepthPass(m_group, params, kNgaMeshKind, false, 0);
            break;
        case 2:
            if (!sameMaterial) m_material->SetupShadowPass(m_group, params, kNgaMeshKind);
            // A warm-up of the shadow view binds everything but draws nothing.
            if (!m_device->LightManager().ShadowPass().drawing) return;
            break;
        case 128:
        case 512:
        case 1024: {
            m_material->SetupColorPass(m_group, params, m_lightSet, kNgaMeshKind, 0, passMask != 512);
            // Light set and environment constants remain from the previous primitive when it used
            // the same ones.
            if (!before || before->m_lightSet != m_lightSet) m_device->LightManager().SelectLightSet(m_lightSet);
            if (m_environment && (!before || before->m_environment != m_environment))
                sm->SetVertexConstants(26, m_environment[0], 7);
            break;
        }
        default:
            return;
    }
    // Back to the normal depth range after a foreground model.
    if (PCColorSurface* surface = dm->CurrentColorSurface(); surface && surface->Viewport().foreground) {
        surface->SetForeground(false);
        surface->ApplyViewport();
    }
    const bool twoSided = passMask >= 128 && (record->flags & 0x800u);
    // Two-sided materials are drawn twice from the same vertices, with cull preset 2 and then with
    // preset 1.
    if (twoSided) sm->SetCullPreset(2);
    DrawVertices(device, sm, m_device, m_vertices, m_kind, m_type, m_primitiveCount, m_flags);
    if (twoSided) {
        sm->SetCullPreset(1);
        DrawVertices(device, sm, m_device, m_vertices, m_kind, m_type, m_primitiveCount, m_flags);
    }
}

bool PCNGAPrimitive::Compare(uint32_t, const RenderDrawable* other) const {
    const auto* o = static_cast<const PCNGAPrimitive*>(other);
    // Ordering by material address brings primitives of one material together, which is what lets
    // Draw skip repeated depth and shadow set-ups.
    return reinterpret_cast<uintptr_t>(m_material) < reinterpret_cast<uintptr_t>(o->m_material);
}

}  // namespace qel
