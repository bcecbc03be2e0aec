/*
 * Filters pipeline changes through remembered values so that repeated settings cost no device
 * call, and turns blend modes, cull presets and filter levels into device states. Device creation
 * brings cache and device into agreement; after that, setters compare, store and then call.
 * Matrices are gathered first and combined in UploadMatrices, which has to run before a draw that
 * depends on them. Two free functions at the end turn lights into spherical-harmonic coefficients,
 * and those into shader constants.
 */
#include "render/backend/pc_state_manager.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "render/backend/pc_device_manager.h"
#include "render/backend/pc_shader.h"
#include "render/backend/pc_texture.h"

namespace qel {
namespace {

constexpr uint32_t kUnknown = 0xFFFFFFFFu;

// Cull preset -> cull mode: none, standard (counter-clockwise), reversed.
uint32_t g_cullTable[3] = {gfx::kCullNone, gfx::kCullCCW, gfx::kCullCW};

void Identity(float* m) {
    std::memset(m, 0, 16 * sizeof(float));
    m[0] = m[5] = m[10] = m[15] = 1.0f;
}

// r = a x b, row-major, row vectors.
void Multiply(const float* a, const float* b, float* r) {
    float t[16];
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            float s = 0.0f;
            for (int k = 0; k < 4; ++k) s += a[i * 4 + k] * b[k * 4 + j];
            t[i * 4 + j] = s;
        }
    std::memcpy(r, t, sizeof t);
}

uint32_t FloatBits(float f) { return std::bit_cast<uint32_t>(f); }

}  // namespace

PCStateManager::PCStateManager() {
    std::fill(std::begin(m_cache), std::end(m_cache), kUnknown);
    m_cache[kCacheBoolMask] = 0;
    m_cache[kCachePreset] = kNoPreset;
    Identity(m_projection);
    Identity(m_view);
    Identity(m_viewProjection);
    Identity(m_world);
    CreateIfDeviceReady();
}

PCStateManager::~PCStateManager() { OnDestroyDevice(); }

// Packs two sampler ranges into one cache index: 0-15 keep their number and 257-260 become 16-19,
// so 258 gives 17. Callers have to test for -1 before they index the cache.
int PCStateManager::SamplerSlot(uint32_t sampler) {
    if (sampler < 16) return static_cast<int>(sampler);
    if (sampler >= gfx::kVertexSampler0 && sampler < gfx::kVertexSampler0 + 4) return static_cast<int>(sampler - gfx::kVertexSampler0 + 16);
    return -1;
}

static uint32_t SlotSampler(int slot) {
    return slot < 16 ? static_cast<uint32_t>(slot) : gfx::kVertexSampler0 + static_cast<uint32_t>(slot - 16);
}

bool PCStateManager::OnCreateDevice() {
    PCDeviceManager* dm = GetDeviceManager();
    m_device = dm ? dm->Device() : nullptr;
    if (!m_device) {
        if (dm) dm->ReleaseDevice(PCDeviceManager::kStateLostNotResettable);
        return false;
    }
    m_indexBuffer = nullptr;
    m_vertexBuffer = nullptr;
    m_vertexStride = 0;
    m_layout = nullptr;
    m_vertexShader = nullptr;
    // A null pointer alone cannot tell "nothing bound" from "not known"; the flag lets the first
    // vertex shader call through even when it asks for null.
    m_vertexShaderKnown = false;
    for (int s = 0; s < kSamplers; ++s) {
        m_textures[s] = nullptr;
        m_cache[kCacheTexture + s] = 0;
        // SetFilter resolves to 18 at most, so 512 cannot match and the first filter request
        // reaches the device. The address and bias words hold real values instead: clamp is set
        // just below, and a bias of 0 is the Direct3D default.
        m_cache[kCacheFilter + s] = 512;
        m_cache[kCacheAddress + s] = 0;
        m_cache[kCacheLodBias + s] = FloatBits(0.0f);
        const uint32_t sampler = SlotSampler(s);
        m_device->SetSamplerState(sampler, gfx::kSampAddressU, gfx::kAddressClamp);
        m_device->SetSamplerState(sampler, gfx::kSampAddressV, gfx::kAddressClamp);
        m_device->SetSamplerState(sampler, gfx::kSampAddressW, gfx::kAddressClamp);
        m_device->SetTexture(sampler, nullptr);
    }
    m_cache[kCacheBlendMode] = kUnknown;
    m_cache[kCacheAlphaRef] = kUnknown;
    m_cache[kCacheCull] = kUnknown;
    m_cache[kCachePreset] = kNoPreset;
    m_cache[kCacheBoolMask] = 0;
    m_fogColor = 0xFF000000u;
    // Has to come before the SetRenderState calls below: words left from the previous device could
    // match and keep those calls from going out.
    for (uint32_t i = 0; i < gfx::kRenderStateCount; ++i) m_cache[kCacheRenderState + i] = kUnknown;
    m_depthScale = 0.0f;
    m_projectionDirty = true;
    m_worldDirty = true;

    m_device->SetFVF(gfx::kFvfXyz);
    SetRenderState(gfx::kRsLighting, 0);
    SetRenderState(gfx::kRsScissorTestEnable, 0);
    SetRenderState(gfx::kRsStencilEnable, 0);
    SetRenderState(gfx::kRsFogTableMode, gfx::kFogLinear);
    m_device->SetTextureStageState(0, gfx::kTssColorArg1, gfx::kTaTexture);
    m_device->SetTextureStageState(0, gfx::kTssColorArg2, gfx::kTaDiffuse);
    m_device->SetTextureStageState(0, gfx::kTssAlphaArg1, gfx::kTaTexture);
    m_device->SetTextureStageState(0, gfx::kTssAlphaArg2, gfx::kTaDiffuse);
    for (uint32_t stage = 1; stage <= 4; ++stage) {
        m_device->SetTextureStageState(stage, gfx::kTssColorOp, gfx::kTopDisable);
        m_device->SetTextureStageState(stage, gfx::kTssAlphaOp, gfx::kTopDisable);
    }
    m_device->SetPixelShader(nullptr);
    m_pixelShader = nullptr;
    m_pixelShaderKnown = true;
    return true;
}

// State blocks belong to the device and have to be released before it can be reset. The stored
// matrices are kept and uploaded again to the next device.
void PCStateManager::OnDestroyDevice() {
    for (gfx::IGfxStateBlock*& block : m_stateBlocks) {
        if (block) block->Release();
        block = nullptr;
    }
    for (int i = 0; i < kPresetCount; ++i) m_cache[kCacheStateBlock + i] = 0;
    m_device = nullptr;
}

void PCStateManager::SetRenderState(uint32_t state, uint32_t value) {
    if (!m_device || state >= gfx::kRenderStateCount) return;
    uint32_t& cached = m_cache[kCacheRenderState + state];
    // A request for 0xFFFFFFFF goes through even on a match, because the match may just mean that
    // the state is unknown.
    if (cached == value && value != kUnknown) return;
    cached = value;
    m_device->SetRenderState(state, value);
}

void PCStateManager::SetFilter(uint32_t sampler, int32_t level) {
    const int slot = SamplerSlot(sampler);
    if (!m_device || slot < 0) return;
    // Combines the limit from the settings with the requested level. A setting of 256 takes the
    // adapter's maximum, and a request of 256 adds no limit. With a best filter of 10, a request
    // of 18 stays 10 and a request of 2 gives 2.
    int32_t effective = 2;
    if (PCDeviceManager* dm = GetDeviceManager()) {
        effective = dm->CurrentSettings().bestTextureFilter;
        if (effective == 256) effective = dm->CurrentAdapter() ? dm->CurrentAdapter()->maxFilterLevel : 2;
    }
    if (level != 256 && level < effective) effective = level;
    // Levels from 3 up stand for anisotropy plus 2, so the accepted ones give 1, 2, 4, 8 and 16.
    // Other values, such as 5, fall back to 0, which is point filtering without mipmaps.
    switch (effective) {
        case 1: case 2: case 3: case 4: case 6: case 10: case 18: break;
        default: effective = 0; break;
    }
    uint32_t& cached = m_cache[kCacheFilter + slot];
    if (cached == static_cast<uint32_t>(effective)) return;
    cached = static_cast<uint32_t>(effective);
    uint32_t mag = gfx::kFilterPoint, min = gfx::kFilterPoint, mip = gfx::kFilterNone;
    if (effective == 1) {
        mag = min = gfx::kFilterLinear;
        mip = gfx::kFilterPoint;
    } else if (effective == 2) {
        mag = min = mip = gfx::kFilterLinear;
    } else if (effective >= 3) {
        mag = gfx::kFilterLinear;
        min = gfx::kFilterAnisotropic;
        mip = gfx::kFilterLinear;
    }
    m_device->SetSamplerState(sampler, gfx::kSampMagFilter, mag);
    m_device->SetSamplerState(sampler, gfx::kSampMinFilter, min);
    m_device->SetSamplerState(sampler, gfx::kSampMipFilter, mip);
    if (effective >= 3) m_device->SetSamplerState(sampler, gfx::kSampMaxAnisotropy, static_cast<uint32_t>(effective - 2));
}

void PCStateManager::SetAddress(uint32_t sampler, uint32_t bits) {
    const int slot = SamplerSlot(sampler);
    if (!m_device || slot < 0) return;
    // One bit per axis, U, V and W from the lowest: 5 wraps U and W and clamps V. Masking first
    // keeps stray high bits out of the comparison.
    bits &= 7;
    uint32_t& cached = m_cache[kCacheAddress + slot];
    if (cached == bits) return;
    cached = bits;
    m_device->SetSamplerState(sampler, gfx::kSampAddressU, (bits & 1) ? gfx::kAddressWrap : gfx::kAddressClamp);
    m_device->SetSamplerState(sampler, gfx::kSampAddressV, (bits & 2) ? gfx::kAddressWrap : gfx::kAddressClamp);
    m_device->SetSamplerState(sampler, gfx::kSampAddressW, (bits & 4) ? gfx::kAddressWrap : gfx::kAddressClamp);
}

void PCStateManager::SetTexture(uint32_t sampler, const PCBaseTexture* texture, int32_t maxFilterLevel, float extraBias) {
    const int slot = SamplerSlot(sampler);
    if (!m_device || slot < 0 || m_textures[slot] == texture) return;
    m_textures[slot] = texture;
    if (texture && texture->GetD3DTexture()) {
        m_device->SetTexture(sampler, texture->GetD3DTexture());
        SetFilter(sampler, std::min(texture->FilterLevel(), maxFilterLevel));
        const uint32_t bias = FloatBits(texture->LodBias() + extraBias);
        if (m_cache[kCacheLodBias + slot] != bias) {
            m_cache[kCacheLodBias + slot] = bias;
            m_device->SetSamplerState(sampler, gfx::kSampMipMapLodBias, bias);
        }
    } else {
        m_device->SetTexture(sampler, nullptr);
    }
}

void PCStateManager::SetColorWrite(uint32_t mask) { SetRenderState(gfx::kRsColorWriteEnable, mask & 0xF); }

// Rewrites a table shared by the whole program, not a device state. The cull mode in force stays
// until the next SetCullPreset reads the table.
void PCStateManager::SetCullMirrored(bool mirrored) {
    g_cullTable[1] = mirrored ? gfx::kCullCW : gfx::kCullCCW;
    g_cullTable[2] = mirrored ? gfx::kCullCCW : gfx::kCullCW;
}

uint32_t PCStateManager::CullPresetMode(uint32_t index) { return index < 3 ? g_cullTable[index] : g_cullTable[0]; }

void PCStateManager::SetCullPreset(uint32_t index) {
    const uint32_t mode = CullPresetMode(index);
    m_cache[kCacheCull] = mode;
    SetRenderState(gfx::kRsCullMode, mode);
}

void PCStateManager::SetDepthState(uint32_t comparison, bool write) {
    // Disabling the depth unit would also stop depth writes, so it is switched off only when the
    // test passes everything and nothing is to be written.
    SetRenderState(gfx::kRsZEnable, (comparison == gfx::kCmpAlways && !write) ? 0u : 1u);
    SetRenderState(gfx::kRsZFunc, comparison);
    SetRenderState(gfx::kRsZWriteEnable, write ? 1u : 0u);
}

void PCStateManager::SetBlendMode(int32_t mode, int32_t alphaReference) {
    if (m_cache[kCacheBlendMode] == static_cast<uint32_t>(mode)) {
        if (mode == 1) SetAlphaTest(alphaReference);
        return;
    }
    // Stored before SetAlphaTest runs, because that reads the mode from this word.
    m_cache[kCacheBlendMode] = static_cast<uint32_t>(mode);
    struct Row {
        uint32_t op, src, dst;
        bool blackFog;
        int32_t ref;
    };
    Row row{};
    bool blending = true;
    // Rows with reference 1 drop pixels of zero alpha, which would leave the target unchanged
    // under those factors. Modes 7 and 9 still change the target at zero alpha, and mode 8 ignores
    // alpha, so they get no alpha test. Mode 6 subtracts the source from the target.
    switch (mode) {
        case 2: case 3: case 4: row = {gfx::kBlendOpAdd, gfx::kBlendSrcAlpha, gfx::kBlendInvSrcAlpha, false, 1}; break;
        case 5: row = {gfx::kBlendOpAdd, gfx::kBlendSrcAlpha, gfx::kBlendOne, true, 1}; break;
        case 6: row = {gfx::kBlendOpRevSubtract, gfx::kBlendSrcAlpha, gfx::kBlendOne, true, 1}; break;
        case 7: row = {gfx::kBlendOpAdd, gfx::kBlendDestColor, gfx::kBlendSrcAlpha, false, 0}; break;
        case 8: row = {gfx::kBlendOpAdd, gfx::kBlendBlendFactor, gfx::kBlendBlendFactor, false, 0}; break;
        case 9: row = {gfx::kBlendOpAdd, gfx::kBlendOne, gfx::kBlendInvSrcAlpha, false, 0}; break;
        default: blending = false; row.ref = mode == 1 ? alphaReference : 0; break;
    }
    SetRenderState(gfx::kRsAlphaBlendEnable, blending ? 1u : 0u);
    SetRenderState(gfx::kRsSeparateAlphaBlendEnable, 0);
    if (blending) {
        SetRenderState(gfx::kRsBlendOp, row.op);
        SetRenderState(gfx::kRsSrcBlend, row.src);
        SetRenderState(gfx::kRsDestBlend, row.dst);
        // 0x80 is 128 of 255, so source and target each count for about half: 200 drawn over 100
        // gives roughly 151.
        if (mode == 8) SetRenderState(gfx::kRsBlendFactor, 0x80808080u);
    }
    // Additive and subtractive passes fog towards black, since a real fog colour would itself be
    // added to or subtracted from the target.
    SetRenderState(gfx::kRsFogColor, row.blackFog ? 0u : m_fogColor);
    SetAlphaTest(row.ref);
}

void PCStateManager::SetAlphaTest(int32_t reference) {
    const int32_t mode = static_cast<int32_t>(m_cache[kCacheBlendMode]);
    int32_t r = reference;
    const bool on = r > 0 && mode != 0;
    // A positive reference is negated when the test is off, so 128 in mode 0 is cached as -128 and
    // does not match an active 128.
    if (!on) r = -r;
    r = std::min(r, 255);
    if (m_cache[kCacheAlphaRef] == static_cast<uint32_t>(r)) return;
    // This word stands for the test and pixel constant 2 together. An active reference of 128 puts
    // about 0.502 in the constant; 300 is clamped to 255 and gives 1.
    m_cache[kCacheAlphaRef] = static_cast<uint32_t>(r);
    if (on) {
        SetRenderState(gfx::kRsAlphaTestEnable, 1);
        SetRenderState(gfx::kRsAlphaFunc, gfx::kCmpGreaterEqual);
        SetRenderState(gfx::kRsAlphaRef, static_cast<uint32_t>(r));
    } else {
        SetRenderState(gfx::kRsAlphaTestEnable, 0);
    }
    SetPixelConstant(2, static_cast<float>(r) / 255.0f, 0.0f, 0.0f, 0.0f);
}

void PCStateManager::SetVertexBuffer(gfx::IGfxVertexBuffer* buffer, uint32_t stride) {
    if (!m_device || (m_vertexBuffer == buffer && m_vertexStride == stride)) return;
    m_vertexBuffer = buffer;
    m_vertexStride = stride;
    m_device->SetStreamSource(0, buffer, 0, buffer ? stride : 0);
}

void PCStateManager::SetStreamLayout(gfx::IGfxVertexDeclaration* layout) {
    if (!m_device || m_layout == layout) return;
    m_layout = layout;
    m_device->SetVertexDeclaration(layout);
}

void PCStateManager::SetIndices(gfx::IGfxIndexBuffer* buffer) {
    if (!m_device || m_indexBuffer == buffer) return;
    m_indexBuffer = buffer;
    m_device->SetIndices(buffer);
}

void PCStateManager::RefuseShader(const PCShaderBase& shader) {
    if (!shader.Source().empty())
        if (PCDeviceManager* dm = GetDeviceManager()) dm->ReportRefusedShader(shader.Source(), m_device->LastError());
    FailDevice();
}

void PCStateManager::SetVertexShader(PCVertexShader* shader) {
    if (!m_device || (m_vertexShaderKnown && m_vertexShader == shader)) return;
    // A shader gets its device object on first use. On refusal the remembered shader stays as it
    // was, so the failed one is not taken for bound.
    if (shader && !shader->DeviceShader() && !shader->CreateDeviceShader(m_device)) {
        RefuseShader(*shader);
        return;
    }
    m_vertexShader = shader;
    m_vertexShaderKnown = true;
    m_device->SetVertexShader(shader ? shader->DeviceShader() : nullptr);
}

void PCStateManager::SetPixelShader(PCPixelShader* shader) {
    if (!m_device || (m_pixelShaderKnown && m_pixelShader == shader)) return;
    if (shader && !shader->DeviceShader() && !shader->CreateDeviceShader(m_device)) {
        RefuseShader(*shader);
        return;
    }
    m_pixelShader = shader;
    m_pixelShaderKnown = true;
    m_device->SetPixelShader(shader ? shader->DeviceShader() : nullptr);
}

void PCStateManager::SetPixelShaderBoolMask(uint32_t mask) {
    if (!m_device) return;
    // XOR leaves the bits that differ, and the span from lowest to highest goes out in one call.
    // From 0b0010 to 0b1000 the difference is 0b1010, so low is 1 and high is 3, and registers 1-3
    // receive 0, 0, 1. Register 2 is rewritten with the value it already had.
    const uint32_t changed = mask ^ m_cache[kCacheBoolMask];
    if (changed == 0) return;
    m_cache[kCacheBoolMask] = mask;
    const int low = std::countr_zero(changed);
    const int high = 31 - std::countl_zero(changed);
    int32_t values[32];
    for (int b = low; b <= high; ++b) values[b - low] = static_cast<int32_t>((mask >> b) & 1u);
    m_device->SetPixelShaderConstantB(static_cast<uint32_t>(low), values, static_cast<uint32_t>(high - low + 1));
}

// Has to run between BeginStateBlock and EndStateBlock, where calls are recorded and not carried
// out. It goes to the device directly, since stage states are not cached one by one;
// SetTextureStagePreset remembers the preset as a whole.
void PCStateManager::RecordPreset(int32_t preset) {
    gfx::IGfxDevice& d = *m_device;
    using namespace gfx;
    auto stage = [&d](uint32_t s, uint32_t type, uint32_t value) { d.SetTextureStageState(s, type, value); };
    auto colorAlpha = [&](uint32_t s, uint32_t op) {
        stage(s, kTssColorOp, op);
        stage(s, kTssAlphaOp, op);
    };
    auto alphaSelectCurrent = [&](uint32_t s) {
        stage(s, kTssAlphaOp, kTopSelectArg1);
        stage(s, kTssAlphaArg1, kTaCurrent);
    };
    // Writing to the temp register keeps stage 0's result available as current for stage 2 to
    // combine with.
    auto stage1Temp = [&]() {  // modulate 2x (texture, specular) into temp, colour and alpha
        colorAlpha(1, kTopModulate2x);
        stage(1, kTssColorArg1, kTaTexture);
        stage(1, kTssColorArg2, kTaSpecular);
        stage(1, kTssAlphaArg1, kTaTexture);
        stage(1, kTssAlphaArg2, kTaSpecular);
        stage(1, kTssResultArg, kTaTemp);
    };
    stage(0, kTssColorArg1, kTaTexture);
    stage(0, kTssColorArg2, kTaDiffuse);
    stage(0, kTssAlphaArg1, kTaTexture);
    stage(0, kTssAlphaArg2, kTaDiffuse);
    switch (preset) {
        case 7:
            colorAlpha(0, kTopModulate);
            colorAlpha(1, kTopDisable);
            break;
        case 1:
            // Doubling lets a diffuse value of 0.5 leave the texture unchanged. The colour is then
            // scaled by twice the alpha of the stage 1 texture and by specular alpha, while stage
            // 0's alpha passes through.
            colorAlpha(0, kTopModulate2x);
            stage(1, kTssColorOp, kTopModulate2x);
            stage(1, kTssColorArg1, kTaTexture | kTaAlphaReplicate);
            stage(1, kTssColorArg2, kTaCurrent);
            alphaSelectCurrent(1);
            stage(1, kTssResultArg, kTaCurrent);
            stage(2, kTssColorOp, kTopModulate);
            stage(2, kTssColorArg1, kTaSpecular | kTaAlphaReplicate);
            stage(2, kTssColorArg2, kTaCurrent);
            alphaSelectCurrent(2);
            break;
        case 2:
            colorAlpha(0, kTopModulate2x);
            stage1Temp();
            // Multiply-add is argument 0 plus argument 1 times argument 2: stage 0's colour plus
            // temp scaled by temp's own alpha. With current 0.3, temp 0.5 and alpha 0.4 that is
            // 0.5.
            stage(2, kTssColorOp, kTopMultiplyAdd);
            stage(2, kTssColorArg1, kTaTemp);
            stage(2, kTssColorArg2, kTaTemp | kTaAlphaReplicate);
            stage(2, kTssColorArg0, kTaCurrent);
            alphaSelectCurrent(2);
            break;
        case 3:
            colorAlpha(0, kTopModulate2x);
            stage(1, kTssColorOp, kTopModulate);
            stage(1, kTssColorArg1, kTaTexture);
            stage(1, kTssColorArg2, kTaSpecular);
            stage(1, kTssAlphaOp, kTopSelectArg1);
            stage(1, kTssResultArg, kTaTemp);
            stage(2, kTssColorOp, kTopMultiplyAdd);
            stage(2, kTssColorArg1, kTaTemp);
            stage(2, kTssColorArg2, kTaCurrent | kTaAlphaReplicate);
            stage(2, kTssColorArg0, kTaCurrent);
            alphaSelectCurrent(2);
            break;
        case 4:
            colorAlpha(0, kTopModulate2x);
            stage1Temp();
            stage(2, kTssColorOp, kTopModulate);
            stage(2, kTssColorArg1, kTaTemp);
            stage(2, kTssColorArg2, kTaCurrent | kTaAlphaReplicate);
            alphaSelectCurrent(2);
            break;
        case 5:
        case 6:
            colorAlpha(0, kTopModulate2x);
            stage1Temp();
            // Argument 0 is the blend weight, giving temp at 1 and current at 0. Preset 5 takes it
            // from temp's alpha, preset 6 from stage 0's alpha.
            stage(2, kTssColorOp, kTopLerp);
            stage(2, kTssColorArg1, kTaTemp);
            stage(2, kTssColorArg2, kTaCurrent);
            stage(2, kTssColorArg0, (preset == 5 ? kTaTemp : kTaCurrent) | kTaAlphaReplicate);
            alphaSelectCurrent(2);
            break;
        case 8:
            stage(0, kTssColorOp, kTopModulate);
            stage(0, kTssAlphaOp, kTopSelectArg1);
            stage(1, kTssColorOp, kTopSelectArg1);
            stage(1, kTssColorArg1, kTaCurrent);
            stage(1, kTssAlphaOp, kTopSelectArg1);
            stage(1, kTssAlphaArg1, kTaTexture);
            stage(1, kTssResultArg, kTaCurrent);
            colorAlpha(2, kTopDisable);
            break;
        case 9:
            stage(0, kTssColorOp, kTopModulate);
            // Picks diffuse alpha, so the first texture's alpha is ignored and the final alpha is
            // diffuse alpha times the alpha of the stage 1 texture.
            stage(0, kTssAlphaOp, kTopSelectArg2);
            stage(1, kTssColorOp, kTopSelectArg1);
            stage(1, kTssColorArg1, kTaCurrent);
            stage(1, kTssAlphaOp, kTopModulate);
            stage(1, kTssAlphaArg1, kTaTexture);
            stage(1, kTssAlphaArg2, kTaCurrent);
            stage(1, kTssResultArg, kTaCurrent);
            colorAlpha(2, kTopDisable);
            break;
        default:
            colorAlpha(0, kTopModulate2x);
            colorAlpha(1, kTopDisable);
            break;
    }
}

void PCStateManager::SetTextureStagePreset(int32_t preset) {
    if (!m_device) return;
    // Texture stages take effect only without a pixel shader. This comes before the preset
    // comparison, as a shader may have been set since the same preset was last applied.
    SetPixelShader(nullptr);
    if (preset < 0 || preset >= kPresetCount) preset = 0;
    if (m_cache[kCachePreset] == static_cast<uint32_t>(preset)) return;
    gfx::IGfxStateBlock*& block = m_stateBlocks[preset];
    if (!block) {
        if (!gfx::Succeeded(m_device->BeginStateBlock())) return;
        RecordPreset(preset);
        if (!gfx::Succeeded(m_device->EndStateBlock(&block)) || !block) {
            block = nullptr;
            return;
        }
        m_cache[kCacheStateBlock + preset] = block->Serial();
    }
    block->Apply();
    m_cache[kCachePreset] = static_cast<uint32_t>(preset);
}

// Stores the matrix and marks what is stale; the device is reached in UploadMatrices. The depth
// value belongs to the projection, so objects that share it need just their world registers
// rewritten.
bool PCStateManager::SetWorldMatrix(const float* matrix16, float depthScale) {
    std::memcpy(m_world, matrix16, sizeof m_world);
    m_worldDirty = true;
    if (FloatBits(depthScale) == FloatBits(m_depthScale)) return false;
    m_depthScale = depthScale;
    m_projectionDirty = true;
    return true;
}

void PCStateManager::SetViewMatrix(const float* matrix16) {
    std::memcpy(m_view, matrix16, sizeof m_view);
    m_projectionDirty = true;
}

void PCStateManager::SetProjectionMatrix(const float* matrix16) {
    std::memcpy(m_projection, matrix16, sizeof m_projection);
    m_projectionDirty = true;
}

void PCStateManager::SetClipPlane(bool wanted) {
    m_clipPlaneWanted = wanted;
    // The state is a bit mask, and 1 switches on plane 0. SetClipPlaneAllowed stores its flag
    // without a device call, so it has to come before this.
    SetRenderState(gfx::kRsClipPlaneEnable, (wanted && m_clipPlaneAllowed) ? 1u : 0u);
}

void PCStateManager::UploadMatrices() {
    if (!m_device) return;
    if (m_projectionDirty) {
        float p[16];
        std::memcpy(p, m_projection, sizeof p);
        if (m_depthScale != 0.0f) {
            float t[16];
            Identity(t);
            // Adds the value to view-space z before the projection. With -0.5, a point at z 10 is
            // projected as if it were at 9.5. The stored projection is not altered, so offsets do
            // not pile up from one upload to the next.
            t[14] = m_depthScale;  // translation row
            Multiply(t, m_projection, p);
        }
        Multiply(m_view, p, m_viewProjection);
        m_device->SetVertexShaderConstantF(8, m_view, 4);
        m_device->SetVertexShaderConstantF(12, m_viewProjection, 4);
    }
    if (m_projectionDirty || m_worldDirty) {
        float wvp[16];
        Multiply(m_world, m_viewProjection, wvp);
        m_device->SetVertexShaderConstantF(0, wvp, 4);
        m_device->SetVertexShaderConstantF(4, m_world, 4);
    }
    m_projectionDirty = m_worldDirty = false;
}

void PCStateManager::SetPixelConstants(uint32_t reg, const float* data, uint32_t count) {
    if (m_device) m_device->SetPixelShaderConstantF(reg, data, count);
}

void PCStateManager::SetVertexConstants(uint32_t reg, const float* data, uint32_t count) {
    if (m_device) m_device->SetVertexShaderConstantF(reg, data, count);
}

void PCStateManager::SetPixelConstant3(uint32_t reg, const float* xyz) { SetPixelConstant(reg, xyz[0], xyz[1], xyz[2], 0.0f); }
void PCStateManager::SetVertexConstant3(uint32_t reg, const float* xyz) { SetVertexConstant(reg, xyz[0], xyz[1], xyz[2], 0.0f); }

void PCStateManager::SetPixelConstant(uint32_t reg, float x, float y, float z, float w) {
    const float v[4] = {x, y, z, w};
    SetPixelConstants(reg, v, 1);
}

void PCStateManager::SetVertexConstant(uint32_t reg, float x, float y, float z, float w) {
    const float v[4] = {x, y, z, w};
    SetVertexConstants(reg, v, 1);
}

void PCStateManager::WarmUpShader(PCPixelShader* shader, const PCTexture* texture, const PCTexture* cubeTexture) {
    PCDeviceManager* dm = GetDeviceManager();
    if (!shader || !m_device || !dm || dm->State() != PCDeviceManager::kStateRunning) return;
    ShaderUsageMask* usage = FindUsage(shader->Identifier());
    if (!usage) return;
    for (uint32_t s = 0; s < 14; ++s) {
        const bool cube = (shader->cubeSamplerMask >> s) & 1u;
        SetTexture(s, cube ? cubeTexture : texture, 256, 0.0f);
        SetAddress(s, 0);
    }
    SetColorWrite(0xF);
    // One triangle straight from memory: x, y, z, w per vertex.
    static const float kTriangle[3][4] = {{-1.0f, -1.0f, 0.5f, 1.0f}, {-1.0f, 1.0f, 0.5f, 1.0f}, {1.0f, -1.0f, 0.5f, 1.0f}};
    // The bit's index is itself the Boolean mask: bit 5 stands for mask 5, which sets Booleans 0
    // and 2. The 128 bits cover the combinations of seven Booleans.
    for (uint32_t bit = 0; bit < 128; ++bit) {
        if (!usage->Test(bit)) continue;
        SetPixelShader(shader);
        SetPixelShaderBoolMask(bit);
        m_device->DrawPrimitiveUP(gfx::kPrimTriangleList, 1, kTriangle, 16);
        // The UP draw leaves stream 0 unbound.
        m_vertexBuffer = nullptr;
        // With the remembered binding cleared, the next SetVertexBuffer with a buffer goes to the
        // device even if it names the one used before the draw.
        m_vertexStride = 0;
    }
}

// Arranges the coefficients so that a unit normal (x, y, z) needs two dot products and an addition
// per channel: row 2ch with (xy, xz, yz, zz), row 2ch+1 with (x, y, z, xx-yy), plus out[6].
// Coefficient 6 feeds both the zz factor and the constant term. With coefficient 0 at 1 and the
// rest at 0, the result is 0.886227 for any normal.
void ComputeIrradianceConstants(const float L[9][4], float out[7][4]) {
    const float c1 = 0.429043f, c2 = 0.511664f, c3 = 0.743125f, c4 = 0.886227f, c5 = 0.247708f;
    for (int ch = 0; ch < 3; ++ch) {
        float* a = out[2 * ch];
        a[0] = 2.0f * c1 * L[4][ch];
        a[1] = 2.0f * c1 * L[7][ch];
        a[2] = 2.0f * c1 * L[5][ch];
        a[3] = c3 * L[6][ch];
        float* b = out[2 * ch + 1];
        b[0] = 2.0f * c2 * L[3][ch];
        b[1] = 2.0f * c2 * L[1][ch];
        b[2] = 2.0f * c2 * L[2][ch];
        b[3] = c1 * L[8][ch];
    }
    for (int ch = 0; ch < 3; ++ch) out[6][ch] = c4 * L[0][ch] - c5 * L[6][ch];
    out[6][3] = 0.0f;
}

void ProjectLightsToSH(const SHLight* lights, int32_t count, const float ambient[4], float out[9][4]) {
    for (int c = 0; c < 4; ++c) {
        // This factor undoes c4 in ComputeIrradianceConstants: 1.128379 times 0.886227 is about 1,
        // so ambient light alone comes back as its own value.
        out[0][c] = ambient[c] * 1.128379f;
        for (int i = 1; i < 9; ++i) out[i][c] = 0.0f;
    }
    for (int32_t l = 0; l < count; ++l) {
        const float* C = lights[l].color;
        const float x = lights[l].direction[0], y = lights[l].direction[1], z = lights[l].direction[2];
        // The linear terms are negated because the direction is the one the light travels in; the
        // quadratic terms are the same for both signs. Directions need length 1. A white light
        // along (0, 0, -1) adds 0.282095, 0.488603 and 0.630784 to coefficients 0, 2 and 6, which
        // ComputeIrradianceConstants turns into about 1.06 for a normal of +z and 0.06 for -z.
        const float k[9] = {0.282095f,          -0.488603f * y,     -0.488603f * z,
                            -0.488603f * x,     1.092548f * x * y,  1.092548f * y * z,
                            0.315392f * (3.0f * z * z - 1.0f), 1.092548f * x * z, 0.546274f * (x * x - y * y)};
        for (int i = 0; i < 9; ++i)
            for (int c = 0; c < 4; ++c) out[i][c] += k[i] * C[c];
    }
}

}  // namespace qel
