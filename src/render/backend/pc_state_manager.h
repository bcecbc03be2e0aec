// The single owner of pipeline state. Every draw path sets render states,
// samplers, textures, shaders, streams and constants through it; a change
// reaches the device only when it differs from the remembered value. A cache
// word of -1 means "unknown": the next set always reaches the device. It is a
// device-owned resource: device creation puts the pipeline into a known state,
// device loss drops its state blocks.
//
// Used by the game thread while the device is made and by the submission job
// while a frame draws; the two never overlap. No lock.
//
// Shader constant registers written by the backend (cN pixel, vsN vertex):
//   c0 fog colour of the scene (0 for additive/subtractive passes)
//   c1, vs24 (camera position, 0)          c2 (alpha reference / 255, 0, 0, 0)
//   c3 depth-decode vector                  c15 scene floats
//   c51 (0.5/w, 0.5/h, 1/w, 1/h)            c53, vs23 (seconds in 1000 s, frame time, 0, 0)
//   c54, c55-c58, c77, c97 fog/range, view rays, depth reconstruction, camera direction
//   c78 depth range                         c70-c76 environment constants of model instances
//   c80-c85, vs81-vs84, c96 neutral lights  c98 (fade, 0, 0, 0)
//   c100+, c132+ per material               c140-c155, vs65-vs80 scene constants
//   c158+4i, c170+3i, c178+5i light i       vs0-3 world x view-projection, vs4-7 world
//   vs8-11 view, vs12-15 view-projection    vs16-19 scene view-projection
//   vs21, vs254 normal unpack, texcoord scales; vs22 fog vector
//   vs25+, vs57+ per material               vs26-32 environment of 3D primitives
//   vs85+ bone palette, four per bone
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/gfx/gfx_api.h"
#include "render/backend/pc_internal_resource.h"
#include "render/backend/shader_usage.h"

namespace qel {

class PCDeviceManager;
class PCPixelShader;
class PCShaderBase;
class PCBaseTexture;
class PCTexture;
class PCVertexShader;

class PCStateManager final : public PCInternalResource {
public:
    // Cache layout (word index).
    static constexpr int kCacheTexture = 0;        // 20 samplers
    static constexpr int kCacheFilter = 20;
    static constexpr int kCacheAddress = 40;
    static constexpr int kCacheLodBias = 60;
    static constexpr int kCacheRenderState = 80;   // 210 render states
    static constexpr int kCacheBoolMask = 290;
    static constexpr int kCacheStateBlock = 291;   // 10 presets
    static constexpr int kCachePreset = 301;
    static constexpr int kCacheBlendMode = 303;
    static constexpr int kCacheAlphaRef = 304;
    static constexpr int kCacheCull = 305;
    static constexpr int kCacheWords = 306;
    static constexpr int kSamplers = 20;
    static constexpr int kPresetCount = 10;
    static constexpr int kNoPreset = 10;

    PCStateManager();
    ~PCStateManager() override;

    bool OnCreateDevice() override;
    void OnDestroyDevice() override;

    gfx::IGfxDevice* Device() const { return m_device; }
    // Cache word (render states at kCacheRenderState + state).
    uint32_t CacheWord(int index) const { return m_cache[index]; }
    // Sampler number (0-15, 257-260) to cache entry (0-19); -1 when invalid.
    static int SamplerSlot(uint32_t sampler);

    // Cached device calls.
    void SetRenderState(uint32_t state, uint32_t value);
    void SetFilter(uint32_t sampler, int32_t level);
    void SetAddress(uint32_t sampler, uint32_t bits);
    void SetTexture(uint32_t sampler, const PCBaseTexture* texture, int32_t maxFilterLevel, float extraBias);
    void SetColorWrite(uint32_t mask);
    void SetCullPreset(uint32_t index);
    // Mirrored views swap the standard and reversed presets.
    static void SetCullMirrored(bool mirrored);
    static uint32_t CullPresetMode(uint32_t index);
    void SetDepthState(uint32_t comparison, bool write);
    void SetBlendMode(int32_t mode, int32_t alphaReference);
    void SetAlphaTest(int32_t reference);
    void SetVertexBuffer(gfx::IGfxVertexBuffer* buffer, uint32_t stride);
    void SetStreamLayout(gfx::IGfxVertexDeclaration* layout);
    void SetIndices(gfx::IGfxIndexBuffer* buffer);
    // Makes the device shader on first use; a failure fails the device.
    void SetVertexShader(PCVertexShader* shader);
    void SetPixelShader(PCPixelShader* shader);
    // Sends only the span of changed bits, one Boolean constant per bit.
    void SetPixelShaderBoolMask(uint32_t mask);
    void SetTextureStagePreset(int32_t preset);
    // Stores the world matrix; true when the depth scale changed.
    bool SetWorldMatrix(const float* matrix16, float depthScale);
    void SetViewMatrix(const float* matrix16);
    void SetProjectionMatrix(const float* matrix16);
    void SetClipPlaneAllowed(bool allowed) { m_clipPlaneAllowed = allowed; }
    void SetClipPlane(bool wanted);
    // Writes the matrix registers that changed (vs0-15).
    void UploadMatrices();
    void SetFogColor(uint32_t argb) { m_fogColor = argb; }
    uint32_t FogColor() const { return m_fogColor; }

    // Float4 constants, not cached.
    void SetPixelConstants(uint32_t reg, const float* data, uint32_t count);
    void SetVertexConstants(uint32_t reg, const float* data, uint32_t count);
    void SetPixelConstant3(uint32_t reg, const float* xyz);
    void SetVertexConstant3(uint32_t reg, const float* xyz);
    void SetPixelConstant(uint32_t reg, float x, float y, float z, float w);
    void SetVertexConstant(uint32_t reg, float x, float y, float z, float w);

    // Shader usage.
    void LoadShaderUsage(const uint8_t* data, size_t size) { m_usage.Load(data, size); }
    ShaderUsageMask* FindUsage(uint32_t familyId) { return m_usage.Find(familyId); }
    ShaderUsageMask& FindOrAddUsage(uint32_t familyId) { return m_usage.FindOrAdd(familyId); }
    uint32_t UsageCount() const { return m_usage.BitCount(); }
    ShaderUsageTable& UsageTable() { return m_usage; }
    // Draws `shader` once per recorded Boolean mask, with the 2D texture (cube
    // texture on its cube samplers) on samplers 0-13. The caller has set the
    // vertex shader and stream layout.
    void WarmUpShader(PCPixelShader* shader, const PCTexture* texture, const PCTexture* cubeTexture);

    const float* WorldMatrix() const { return m_world; }
    const float* ViewProjection() const { return m_viewProjection; }
    float DepthScale() const { return m_depthScale; }

private:
    void RecordPreset(int32_t preset);
    // The device refused to make `shader`: a shader of a data file is reported
    // against its file; either way the device is given up (FailDevice).
    void RefuseShader(const PCShaderBase& shader);

    gfx::IGfxDevice* m_device = nullptr;
    gfx::IGfxIndexBuffer* m_indexBuffer = nullptr;
    gfx::IGfxVertexBuffer* m_vertexBuffer = nullptr;
    uint32_t m_vertexStride = 0;
    gfx::IGfxVertexDeclaration* m_layout = nullptr;
    PCPixelShader* m_pixelShader = nullptr;
    PCVertexShader* m_vertexShader = nullptr;
    bool m_pixelShaderKnown = false;
    bool m_vertexShaderKnown = false;
    uint32_t m_cache[kCacheWords];
    const PCBaseTexture* m_textures[kSamplers] = {};
    bool m_textureKnown[kSamplers] = {};
    gfx::IGfxStateBlock* m_stateBlocks[kPresetCount] = {};
    float m_projection[16];
    float m_view[16];
    float m_viewProjection[16];
    float m_world[16];
    float m_depthScale = 0.0f;
    bool m_projectionDirty = true;
    bool m_worldDirty = true;
    bool m_clipPlaneWanted = false;
    bool m_clipPlaneAllowed = false;
    uint32_t m_fogColor = 0xFF000000u;
    ShaderUsageTable m_usage;
};

// Seven float4 of irradiance from nine spherical-harmonic colour coefficients
// (L00, L1-1, L10, L11, L2-2, L2-1, L20, L21, L22; red, green, blue used).
void ComputeIrradianceConstants(const float coefficients[9][4], float out[7][4]);

// A light for ProjectLightsToSH: colour, and a direction of which x, y, z are read.
struct SHLight {
    float color[4];
    float direction[4];
};
void ProjectLightsToSH(const SHLight* lights, int32_t count, const float ambient[4], float out[9][4]);

}  // namespace qel
