// Immediate primitives: vertex arrays game code hands over for one frame.
// Both kinds copy their vertices into the frame's dynamic vertex pool at
// once, take a sort depth and join the current scene's lists; the
// submission job draws them. A 3D primitive draws with one of the device's
// primitive shaders, a texture and a blend mode; an NGA primitive draws
// through a material like a model's group.
#pragma once
#include <cstdint>

#include "core/math/matrix.h"
#include "render/backend/pc_render_model_instance.h"
#include "render/scene/draw_list.h"

namespace qel {

class PCBaseTexture;
class PCMaterial;
class PCRenderDevice;
class PCScene;
class PCStreamDecl;
class PCTexture;
class PCVertexShader;
struct LightSet;
struct VertexLayout;

namespace gfx {
class IGfxVertexBuffer;
}

// Primitive flag bits.
enum PrimitiveFlags : uint32_t {
    kPrimBlendMask = 0xF,
    kPrimNoCull = 1u << 6,
    kPrimNoColorWrite = 1u << 8,
    kPrimNoDepthPass = 1u << 9,  // 3D: not in the depth pre-pass, no depth writes
    kPrimAlwaysOnTop = 1u << 10, // 3D: depth test always passes; blended
    kPrimGivenDepth = 1u << 12,
    kPrimDepthWriteBlended = 1u << 13,
    kPrimKindShift = 16,
    kPrimKindMask = 3u << 16,
    kPrimLateList = 1u << 18,    // blended ones go to list 0x2000 instead of 0x80
    kPrimVariantBit2 = 1u << 21,
    kPrimStagePreset0 = 1u << 22,
    kPrimSecondQuadPattern = 1u << 23,
    kPrimEnvironment = 1u << 24, // 3D: variant bit 3 and the environment constants; NGA: list 0x1000 only
    kPrimNoMatrix = 1u << 28,
    kPrimDepthBias = 1u << 29,
};

enum PrimitiveKind : uint32_t { kPrimKindTriangles = 0, kPrimKindQuads = 1, kPrimKindStrip = 2, kPrimKindLines = 3 };

// One vertex of a 3D primitive (built-in layout A).
struct PrimitiveVertex {
    float x, y, z;
    uint32_t color;  // A8R8G8B8
    float u, v;
    float u2, v2;
};
static_assert(sizeof(PrimitiveVertex) == 32);

// The caller's record for an NGA primitive.
struct NGAPrimitiveParams {
    float materialParams[8][4];
    PCBaseTexture* textures[4];   // loaded textures or a render target's colour texture
    const uint32_t* stencil;  // eleven words, or null
};

// Vertex count for a primitive count of a kind, and the primitive count the
// device draws (a strip of n vertices draws n - 2 triangles); 0 when nothing
// can be drawn.
uint64_t PrimitiveVertexCount(uint32_t kind, int64_t primitiveCount, int64_t* drawCount);

// Where a drawable's vertices landed in the frame's pool.
struct FrameVertices {
    gfx::IGfxVertexBuffer* buffer = nullptr;
    uint32_t firstVertex = 0;
    uint32_t stride = 0;
};

class PCPrimitive final : public RenderDrawable {
public:
    PCPrimitive(PCRenderDevice* device, PCScene* scene, const Matrix4& world, const PCTexture* texture,
                const void* vertices, int32_t primitiveCount, uint32_t flags, float depth, PCVertexShader* shader,
                PCStreamDecl* layout, uint32_t stride);

    void Draw(uint32_t passMask, RenderDrawable* previous) override;
    bool Compare(uint32_t passMask, const RenderDrawable* other) const override;

    // The list bits the primitive joined.
    uint32_t Lists() const { return m_lists; }
    uint32_t PrimitiveCount() const { return m_primitiveCount; }
    uint32_t Flags() const { return m_flags; }
    int32_t BlendMode() const { return m_blendMode; }
    uint32_t D3DType() const { return m_type; }
    const FrameVertices& Vertices() const { return m_vertices; }
    PCVertexShader* Shader() const { return m_shader; }
    // Null: the white texture.
    const PCTexture* Texture() const { return m_texture; }

private:
    PCScene* m_scene;
    const PCTexture* m_texture;
    FrameVertices m_vertices;
    PCStreamDecl* m_layout;
    PCVertexShader* m_shader;
    const float (*m_environment)[4];
    uint32_t m_primitiveCount = 0;
    uint32_t m_flags;
    int32_t m_blendMode;
    uint32_t m_type;
    uint32_t m_kind;
    Matrix4 m_world;
    PCRenderDevice* m_device;
    uint32_t m_lists = 0;
};

class PCNGAPrimitive final : public RenderDrawable {
public:
    PCNGAPrimitive(PCRenderDevice* device, PCScene* scene, const Matrix4& world, const void* vertices,
                   const VertexLayout* format, int32_t primitiveCount, uint32_t flags, PCMaterial* material,
                   const NGAPrimitiveParams* params, float depth, float depthScale);

    void Draw(uint32_t passMask, RenderDrawable* previous) override;
    bool Compare(uint32_t passMask, const RenderDrawable* other) const override;

    uint32_t Lists() const { return m_lists; }
    uint32_t PrimitiveCount() const { return m_primitiveCount; }
    const NGAPrimitiveParams* Params() const { return m_params; }
    const LightSet* Lights() const { return m_lightSet; }
    PCMaterial* Material() const { return m_material; }
    bool CastsShadow() const { return m_castsShadow; }

private:
    float m_depthScale;
    PCScene* m_scene;
    PCRenderDevice* m_device;
    PCMaterial* m_material;
    FrameVertices m_vertices;
    const VertexLayout* m_format;
    const LightSet* m_lightSet = nullptr;
    const float (*m_environment)[4];
    const NGAPrimitiveParams* m_params = nullptr;
    Matrix4 m_world;
    uint32_t m_primitiveCount = 0;
    uint32_t m_flags;
    uint32_t m_type;
    uint32_t m_kind;
    uint32_t m_lists = 0;
    bool m_castsShadow = false;
    PrimGroupState m_group;
    ModelInstanceParams m_materialParams;
};

}  // namespace qel
