// How a material prepares the device for one pass of one primitive group:
// shaders by variant, blend, culling, stencil, depth state, textures and
// constants. A small cache of the last set-up lets consecutive drawables of
// one material skip the work. Drawing thread only.
#include <algorithm>
#include <cstring>

#include "core/memory/arena.h"
#include "render/backend/pc_device_manager.h"
#include "render/backend/pc_light_manager.h"
#include "render/backend/pc_material.h"
#include "render/backend/pc_render_device.h"
#include "render/backend/pc_render_model_instance.h"
#include "render/backend/pc_shader_lib.h"
#include "render/backend/pc_state_manager.h"
#include "render/backend/pc_texture.h"
#include "render/scene/pc_scene.h"

namespace qel {

namespace {

// D3D-numbered render states the stencil set-up writes.
constexpr uint32_t kRsStencilFail = 53;
constexpr uint32_t kRsStencilZFail = 54;
constexpr uint32_t kRsStencilPass = 55;
constexpr uint32_t kRsStencilFunc = 56;
constexpr uint32_t kRsStencilRef = 57;
constexpr uint32_t kRsTwoSidedStencil = 185;
// The CCW states act on counter-clockwise triangles and only while two-sided stencil is on; the
// plain states above then cover the clockwise ones.
constexpr uint32_t kRsCcwStencilFail = 186;
constexpr uint32_t kRsCcwStencilZFail = 187;
constexpr uint32_t kRsCcwStencilPass = 188;
constexpr uint32_t kRsCcwStencilFunc = 189;

// The mode values are only compared with one another. This one belongs to no pass, so the first
// set-up after a reset takes the mode-change branch.
constexpr uint32_t kModeNone = 0xFFFFFFFFu;
constexpr uint32_t kModeDepth = 1;
constexpr uint32_t kModeShadow = 2;
constexpr uint32_t kModeTranslucent = 128;
constexpr uint32_t kModeOpaque = 512;

// What the last set-up left on the device. The parameter block and the group state are compared by
// address, not by content, so a block rewritten in place counts as unchanged until a reset,
// another mode or another pointer comes along.
struct SetupCache {
    uint32_t mode = kModeNone;
    const PCMaterial* material = nullptr;
    // Variant flags in the low byte and mesh kind from bit 8 up: kind 3 with flags 2 gives 0x302.
    // The colour pass adds bit 0x10 for the light set's shadow fallback.
    uint32_t key = 0xFFFFFFFFu;
    const void* params = nullptr;
    const PrimGroupState* group = nullptr;
};
// One per process: only the submission job sets materials up.
SetupCache g_cache;

const float kFallbackRed[4] = {1.0f, 0.0f, 0.0f, 1.0f};
const float kZero4[4] = {};

// Null before there is a device manager. The set-up methods and the shared steps test for it and
// return before they touch the device.
PCStateManager* StateManager() {
    PCDeviceManager* dm = GetDeviceManager();
    return dm ? dm->StateManager() : nullptr;
}

void Fallback(uint32_t meshKind) {
    if (PCRenderDevice* rd = GetPCRenderDevice()) rd->BindSolidColorShaders(meshKind, kFallbackRed);
}

// A missing library, table or variant all come out as null, so callers need a single test before
// they bind or fall back.
PCVertexShader* VertexVariant(const PCShaderLib* lib, uint32_t variant) {
    const PCShaderTable* table = lib ? lib->Table() : nullptr;
    return table ? table->GetVertexShaderVariant(variant) : nullptr;
}

// Takes a table rather than a library so that the device's built-in tables go through the same
// null handling as a material's own.
PCPixelShader* PixelVariant(const PCShaderTable* table, uint32_t variant) {
    return table ? table->GetPixelShaderVariant(variant) : nullptr;
}

PCPixelShader* PixelVariant(const PCShaderLib* lib, uint32_t variant) {
    return PixelVariant(lib ? lib->Table() : nullptr, variant);
}

const PCShaderTable* BuiltinTable(BuiltinShaderTable which) {
    PCRenderDevice* rd = GetPCRenderDevice();
    return rd ? rd->GetBuiltinShaderTable(which) : nullptr;
}

// Both shaders, or the solid-colour fallback when either is missing.
void BindShaders(PCStateManager* sm, PCVertexShader* vertex, PCPixelShader* pixel, uint32_t meshKind) {
    // One missing shader replaces the pair, so a vertex shader of this material is not left
    // running with the pixel shader of an earlier draw.
    if (!vertex || !pixel) {
        Fallback(meshKind);
        return;
    }
    sm->SetVertexShader(vertex);
    sm->SetPixelShader(pixel);
}

// Stored comparison index i is the device comparison i + 1 (never .. always);
// anything else compares always.
uint32_t StencilCompare(uint32_t index) { return index <= 7 ? index + 1 : gfx::kCmpAlways; }

// keep, replace, increment (wrap), increment (saturate), decrement (wrap),
// decrement (saturate), invert; anything else keeps.
uint32_t StencilOperation(uint32_t index) {
    // Indexed by the stored value, giving D3D stencil operation numbers: stored 1 becomes 3
    // (replace), stored 2 becomes 7 (wrapping increment). D3D operation 2 (zero) has no stored
    // index.
    static constexpr uint32_t kOps[7] = {1, 3, 7, 4, 8, 5, 6};
    return index < 7 ? kOps[index] : 1;
}

void SetFogColorConstant(PCStateManager* sm) {
    PCRenderDevice* rd = GetPCRenderDevice();
    const PCScene* scene = rd ? rd->DrawScene() : nullptr;
    // Zeros are written when there is no scene, so the register does not keep the colour of an
    // earlier one.
    sm->SetPixelConstants(0, scene ? scene->m_fogColor : kZero4, 1);
}

// `count` vectors of the instance's parameters from `first`, zeros past the
// block's eight (a record may name more than there are) or without a block.
void LoadInstanceParams(PCStateManager* sm, bool pixel, uint32_t reg, const ModelInstanceParams* params,
                        uint32_t first, uint32_t count) {
    if (count == 0) return;
    // Starts as zeros and is uploaded whole up to `count`, so registers without a source vector
    // are cleared instead of keeping the previous instance's values.
    float values[256][4] = {};
    count = std::min<uint32_t>(count, 256);
    // With `first` 6 and `count` 4, rows 0 and 1 take parameters 6 and 7, and rows 2 and 3 stay
    // zero. A null block skips the loop and uploads zeros only.
    for (uint32_t i = 0; i < count && params; ++i)
        if (first + i < 8) std::memcpy(values[i], params->params[first + i], sizeof values[i]);
    if (pixel) sm->SetPixelConstants(reg, values[0], count);
    else sm->SetVertexConstants(reg, values[0], count);
}

const PCTexture* BindingTexture(const MaterialTextureBinding& binding) {
    const uint32_t offset = binding.words[0];
    // Offset 0 means no texture. An offset past the arena is treated the same way, before it is
    // turned into a pointer.
    if (offset == 0 || offset >= ArenaSize()) return nullptr;
    // The offset addresses the TextureMap base, so the pointer takes that type first. The second
    // cast then applies whatever base adjustment PCTexture needs, which a direct cast from void*
    // would miss.
    return static_cast<const PCTexture*>(static_cast<const TextureMap*>(ArenaPointer(offset)));
}

void BindTextureAt(PCStateManager* sm, const MaterialTextureBinding& binding, const TextureMap* texture,
                   int32_t maxFilter) {
    // Word 3 packs three fields: slot in bits 0-7, sampler in bits 8-15, maximum filter from bit
    // 16 up. For example 0x00100302 is slot 2, sampler 3, filter 16.
    const uint32_t sampler = (binding.words[3] >> 8) & 0xFFu;
    float bias;
    // Word 1 holds the bits of a float; copying them avoids reading an integer object through a
    // float pointer.
    std::memcpy(&bias, &binding.words[1], sizeof bias);
    const auto* t = static_cast<const PCTexture*>(texture);
    if (!t) {
        // An empty slot samples the device's default texture, never a stale one.
        PCRenderDevice* rd = GetPCRenderDevice();
        t = rd ? rd->GetBuiltinTexture(PCRenderDevice::kWhite) : nullptr;
        maxFilter = 256;
        bias = 0.0f;
    }
    sm->SetTexture(sampler, t, maxFilter, bias);
    // The texture can still be null here when there is no render device; the sampler's addressing
    // is then left as it was.
    if (t) sm->SetAddress(sampler, t->GetAddressBits());
}

// Yields preset 0 when material flag 0x80 or render flag 0x40 is set, otherwise 1. Material flag
// 0x800 cancels the exemption in the two-sided pass: flags 0x880 give 0 normally and 1 with
// `twoSidedPass`.
uint32_t UncullableCull(uint32_t flagWord, uint32_t renderFlags, bool twoSidedPass) {
    const bool noCull = (flagWord & 0x80u) || (renderFlags & 0x40u);
    return noCull && !((flagWord & 0x800u) && twoSidedPass) ? 0u : 1u;
}

}  // namespace

// Clears the mode as well as the material, so the next cached set-up redoes its per-pass states
// and also sees a changed material, which makes it load the full set of constants.
void ResetMaterialSetupCache() { g_cache = SetupCache{}; }

// Writes the state in both cases, so a group without the flag removes the bias a previous group
// left behind.
void PCMaterial::ApplyDepthBias(const PrimGroupState& state) {
    if (PCStateManager* sm = StateManager())
        sm->SetRenderState(gfx::kRsDepthBias, (state.renderFlags & (1u << 29)) ? kMaterialSetupDepthBiasBits : 0u);
}

void PCMaterial::ApplyStencilAndCull(const PrimGroupState& state, bool twoSidedPass) const {
    PCStateManager* sm = StateManager();
    const MaterialRecord* r = Record();
    if (!sm || !r) return;
    sm->SetCullPreset(UncullableCull(r->flags, state.renderFlags, twoSidedPass));
    // A group's stencil block replaces the material's as a whole; the two are not merged. Words
    // 0-4 describe the front side, 5 and 7-9 the counter-clockwise side, and word 10 holds both
    // enables.
    const uint32_t* s = state.stencil ? state.stencil : r->stencil;
    const bool front = (s[10] & 0xFFu) != 0;
    // The second byte of the enable word: 0x0100 turns on the counter-clockwise side alone, 0x0001
    // the front alone, 0x0101 both.
    const bool twoSided = ((s[10] >> 8) & 0xFFu) != 0;
    sm->SetRenderState(gfx::kRsStencilEnable, front || twoSided ? 1u : 0u);
    if (front) {
        sm->SetRenderState(kRsStencilFunc, StencilCompare(s[0]));
        sm->SetRenderState(kRsStencilRef, s[1]);
        sm->SetRenderState(kRsStencilPass, StencilOperation(s[2]));
        sm->SetRenderState(kRsStencilFail, StencilOperation(s[3]));
        sm->SetRenderState(kRsStencilZFail, StencilOperation(s[4]));
    }
    if (twoSided) {
        sm->SetRenderState(kRsTwoSidedStencil, 1);
        // Two-sided mode still runs the plain states for clockwise triangles. With the front side
        // disabled they are set to keep and always pass, so those triangles neither change the
        // stencil nor fail it.
        if (!front) {
            sm->SetRenderState(kRsStencilPass, 1);
            sm->SetRenderState(kRsStencilFail, 1);
            sm->SetRenderState(kRsStencilZFail, 1);
            sm->SetRenderState(kRsStencilFunc, gfx::kCmpAlways);
        }
        sm->SetRenderState(kRsCcwStencilFunc, StencilCompare(s[5]));
        sm->SetRenderState(kRsCcwStencilPass, StencilOperation(s[7]));
        sm->SetRenderState(kRsCcwStencilFail, StencilOperation(s[8]));
        sm->SetRenderState(kRsCcwStencilZFail, StencilOperation(s[9]));
    } else {
        // Without this, counter-clockwise triangles would go on using the states of an earlier
        // two-sided group.
        sm->SetRenderState(kRsTwoSidedStencil, 0);
    }
}

void PCMaterial::BindMaterialTextures(const PrimGroupState& state, const ModelInstanceParams* params,
                                      bool full) const {
    PCStateManager* sm = StateManager();
    const MaterialRecord* r = Record();
    if (!sm || !r) return;
    const MaterialTextureBinding* bindings = r->bindings.Get();
    // The binding array is laid out as fixed, then global, then group entries. With counts 2, 1
    // and 3, entries 0-1 are fixed, 2 is global and 3-5 belong to the group.
    const uint32_t fixed = r->fixedBindingCount, global = r->globalBindingCount;
    if (full) {
        // Material pixel constants start at register 100, so the upload is capped at 156 vectors
        // to stay within 256 registers.
        if (r->pixelConstantCount && r->pixelConstants)
            sm->SetPixelConstants(100, r->pixelConstants.Get(), std::min<uint32_t>(r->pixelConstantCount, 256 - 100));
        for (uint32_t b = 0; bindings && b < fixed; ++b)
            BindTextureAt(sm, bindings[b], BindingTexture(bindings[b]), static_cast<int32_t>(bindings[b].words[3] >> 16));
        // The device keeps no global texture table yet: every global slot is
        // empty, so each binding's own texture stands in.
        for (uint32_t b = fixed; bindings && b < fixed + global; ++b) {
            // Slot 10 is bound with a maximum filter of 0, whatever its binding word says.
            const uint32_t slot = bindings[b].words[3] & 0xFFu;
            BindTextureAt(sm, bindings[b], BindingTexture(bindings[b]),
                          slot == 10 ? 0 : static_cast<int32_t>(bindings[b].words[3] >> 16));
        }
    }
    // Done on partial calls too, because these textures can differ between groups that share the
    // material.
    for (uint32_t b = fixed + global; bindings && b < fixed + global + r->groupBindingCount; ++b) {
        const uint32_t slot = bindings[b].words[3] & 0xFFu;
        // Slots 1-4 pick the group's textures 0-3, so slot 3 reads textures[2]. Any other slot, or
        // an empty group entry, uses the texture named by the binding itself.
        const TextureMap* texture = slot >= 1 && slot <= 4 ? state.textures[slot - 1] : nullptr;
        if (!texture) texture = BindingTexture(bindings[b]);
        BindTextureAt(sm, bindings[b], texture, static_cast<int32_t>(bindings[b].words[3] >> 16));
    }
    // Parameter n goes to register 132 + n: first 2 and count 3 fill registers 134-136. This comes
    // after the material's own constants, whose range can run past 132, so the instance's values
    // win on a full load.
    LoadInstanceParams(sm, true, 132u + r->instancePixelFirst, params, r->instancePixelFirst,
                       std::min<uint32_t>(r->instancePixelCount, 256u - 132u - r->instancePixelFirst));
}

void PCMaterial::LoadMaterialVertexConstants(const ModelInstanceParams* params, bool full) const {
    PCStateManager* sm = StateManager();
    const MaterialRecord* r = Record();
    if (!sm || !r) return;
    // The material's block starts at register 25 and is capped at 231 vectors. It can reach the
    // instance range at 57, so it has to be loaded before the instance parameters.
    if (full && r->vertexConstantCount && r->vertexConstants)
        sm->SetVertexConstants(25, r->vertexConstants.Get(), std::min<uint32_t>(r->vertexConstantCount, 256 - 25));
    LoadInstanceParams(sm, false, 57u + r->instanceVertexFirst, params, r->instanceVertexFirst,
                       std::min<uint32_t>(r->instanceVertexCount, 256u - 57u - r->instanceVertexFirst));
}

void PCMaterial::SetupDepthPass(const PrimGroupState& state, const ModelInstanceParams* params, uint32_t meshKind,
                                bool useSceneVariant, uint32_t variantFlags) const {
    PCStateManager* sm = StateManager();
    const MaterialRecord* r = Record();
    if (!sm) return;
    if (g_cache.mode != kModeDepth) {
        ResetMaterialSetupCache();
        g_cache.mode = kModeDepth;
    }
    if (!r) {
        Fallback(meshKind);
        return;
    }
    const uint32_t key = variantFlags | meshKind << 8;
    // Taken before the cache is updated below, because the second block still needs to know
    // whether the material is new.
    const bool materialChanged = g_cache.material != this;
    if (materialChanged || g_cache.key != key) {
        // The variant index is a set of bits: mesh kind in the low three, 8 for the scene variant,
        // 0x40 for a blended material, 0x80 for the alternate vertices. Kind 3 with all of them
        // set gives 0xCB.
        uint32_t vertexVariant = meshKind | ((variantFlags & 2u) ? 0x80u : 0u) | (useSceneVariant ? 8u : 0u);
        PCPixelShader* pixel;
        if (r->blendMode != 0) {
            sm->SetBlendMode(1, -static_cast<int32_t>(r->alphaRef));
            pixel = PixelVariant(DepthPixelLibrary(), useSceneVariant ? 2u : 0u);
            vertexVariant |= 0x40u;
        } else {
            sm->SetBlendMode(0, 128);
            // Materials with blend mode 0 need no texture to write depth, so they share the
            // device's built-in pixel shaders instead of their own library.
            pixel = PixelVariant(BuiltinTable(kDefaultDepthPixelTable), useSceneVariant ? 1u : 0u);
        }
        BindShaders(sm, VertexVariant(VertexLibrary(), vertexVariant), pixel, meshKind);
        g_cache.material = this;
        g_cache.key = key;
    }
    // A change of key alone does not enter this block, since nothing in it depends on the mesh
    // kind or the variant flags.
    if (materialChanged || g_cache.params != params || g_cache.group != &state) {
        // Only the material's own depth pixel shader may sample its textures, so the binding is
        // skipped for blend mode 0. `materialChanged` doubles as the full flag: the same material
        // reloads just its group and instance parts.
        if (r->blendMode != 0) BindMaterialTextures(state, params, materialChanged);
        LoadMaterialVertexConstants(params, materialChanged);
        ApplyDepthBias(state);
        ApplyStencilAndCull(state, false);
        g_cache.params = params;
        g_cache.group = &state;
    }
}

void PCMaterial::SetupShadowPass(const PrimGroupState& state, const ModelInstanceParams* params, uint32_t meshKind,
                                 uint32_t variantFlags) const {
    PCStateManager* sm = StateManager();
    PCRenderDevice* rd = GetPCRenderDevice();
    const MaterialRecord* r = Record();
    if (!sm || !rd) return;
    if (g_cache.mode != kModeShadow) {
        ResetMaterialSetupCache();
        g_cache.mode = kModeShadow;
        // Set once on entering the mode, because no later step of the shadow set-up changes
        // culling or blending.
        sm->SetCullPreset(0);
        sm->SetBlendMode(0, 128);
    }
    if (!r) {
        Fallback(meshKind);
        return;
    }
    const uint32_t key = variantFlags | meshKind << 8;
    const bool materialChanged = g_cache.material != this;
    if (materialChanged || g_cache.key != key) {
        const PCLightManager::ShadowPassValues& pass = rd->LightManager().ShadowPass();
        // The pass values are signed and get OR-ed into variant indices; a negative one would set
        // the high bits, so it is raised to 0.
        const auto globalVertex = static_cast<uint32_t>(std::max(pass.count, 0));
        const auto globalPixel = static_cast<uint32_t>(std::max(pass.word, 0));
        PCVertexShader* vertex = nullptr;
        PCPixelShader* pixel = nullptr;
        // If either library is absent both shaders stay null and BindShaders picks the fallback.
        // This holds for blend mode 0 as well, although its pixel shader comes from the built-in
        // table.
        if (VertexLibrary() && ShadowPixelLibrary()) {
            uint32_t vertexVariant = meshKind | globalVertex | ((variantFlags & 2u) ? 0x80u : 0u);
            if (r->blendMode != 0) {
                pixel = PixelVariant(ShadowPixelLibrary(), globalPixel);
                vertexVariant |= 0x40u;
            } else {
                pixel = PixelVariant(BuiltinTable(kDefaultShadowPixelTable), globalPixel);
            }
            vertex = VertexVariant(VertexLibrary(), vertexVariant);
        }
        BindShaders(sm, vertex, pixel, meshKind);
        g_cache.material = this;
        g_cache.key = key;
    }
    if (materialChanged || g_cache.params != params || g_cache.group != &state) {
        if (r->blendMode != 0) BindMaterialTextures(state, params, materialChanged);
        LoadMaterialVertexConstants(params, materialChanged);
        g_cache.params = params;
        g_cache.group = &state;
    }
}

void PCMaterial::SetupColorPass(const PrimGroupState& state, const ModelInstanceParams* params,
                                const LightSet* lights, uint32_t meshKind, uint32_t variantFlags,
                                bool translucent) const {
    PCStateManager* sm = StateManager();
    PCRenderDevice* rd = GetPCRenderDevice();
    PCDeviceManager* dm = GetDeviceManager();
    const MaterialRecord* r = Record();
    if (!sm || !rd || !dm) return;
    // Opaque and translucent count as separate modes, so moving between them resets the cache and
    // reloads the whole material.
    const uint32_t mode = translucent ? kModeTranslucent : kModeOpaque;
    if (g_cache.mode != mode) {
        ResetMaterialSetupCache();
        g_cache.mode = mode;
        // These states hold for the whole opaque run. The translucent ones depend on the material
        // and group, so they are written on every call further down.
        if (!translucent) {
            sm->SetBlendMode(0, 128);
            sm->SetRenderState(gfx::kRsStencilEnable, 0);
            // Register 98 carries the group's fade in the translucent mode; opaque drawing uses a
            // constant 1.
            sm->SetPixelConstant(98, 1.0f, 0.0f, 0.0f, 0.0f);
            // The depth pass has filled the depth buffer.
            sm->SetDepthState(gfx::kCmpEqual, false);
            SetFogColorConstant(sm);
        }
    }
    if (!r) {
        Fallback(meshKind);
        return;
    }
    // A local copy, since a fade may raise it for this draw while the record has to stay as
    // loaded.
    int32_t blend = r->blendMode;
    if (!translucent) {
        sm->SetCullPreset(UncullableCull(r->flags, state.renderFlags, false));
    } else {
        // A fading opaque group blends over what is behind it.
        if (state.fade < 1.0f && blend == 0) blend = 4;
        sm->SetBlendMode(blend, r->alphaRef);
        // Tests the adjusted mode: a material of mode 0 at fade 0.5 has become mode 4 and so gets
        // the stencil and two-sided cull set-up.
        if (blend < 4) {
            sm->SetCullPreset(UncullableCull(r->flags, state.renderFlags, false));
            sm->SetRenderState(gfx::kRsStencilEnable, 0);
        } else {
            ApplyStencilAndCull(state, true);
        }
        sm->SetPixelConstant(98, state.fade, 0.0f, 0.0f, 0.0f);
        sm->SetDepthState((state.renderFlags & 0x400u) ? gfx::kCmpAlways : gfx::kCmpLessEqual, false);
        // Register 0 is rewritten on every translucent call, so the zeros used for modes 5 and 6
        // do not carry over to a following group that needs the fog colour.
        if (blend == 5 || blend == 6) sm->SetPixelConstants(0, kZero4, 1);
        else SetFogColorConstant(sm);
    }
    // Evaluated after the mode check, whose reset clears the cached material; a mode switch
    // therefore counts as a material change.
    const bool materialChanged = g_cache.material != this;
    if (materialChanged) {
        const PCScene* scene = rd->DrawScene();
        // Materials without flag 4 get a zero vector, which replaces the fog vector a previous
        // material may have loaded.
        sm->SetVertexConstants(22, (r->flags & 4u) && scene ? scene->m_fogVector : kZero4, 1);
        BindMaterialTextures(state, params, true);
        LoadMaterialVertexConstants(params, true);
        ApplyDepthBias(state);
    } else if (g_cache.params != params || g_cache.group != &state) {
        BindMaterialTextures(state, params, false);
        LoadMaterialVertexConstants(params, false);
        ApplyDepthBias(state);
    }
    uint32_t key = variantFlags | meshKind << 8;
    // The light set is not part of the cache, but its fallback state affects the pixel shader
    // choice. Folding it into the key makes a change there visible.
    if (lights && lights->ShadowFallback()) key |= 0x10u;
    // The XOR shows which key bits differ. From 0x300 to 0x302 only bit 2 differs, so just the
    // vertex shader is chosen again; from 0x300 to 0x304 both shaders are. A new material sets
    // every bit.
    const uint32_t changed = materialChanged ? 0xFFFFFFFFu : key ^ g_cache.key;
    if (ColorPixelLibrary() && VertexLibrary()) {
        if (changed & 0x1Cu) {
            const bool opaque = state.fade >= 1.0f && r->blendMode < 4;
            uint32_t alpha = 0;
            // The alpha channel is never reserved on this device: every
            // channel is written.
            sm->SetColorWrite(0xFu);
            if (opaque && (r->flags & 1u)) alpha = 1;
            PCPixelShader* pixel;
            if (!(key & 4u)) {
                // The filter mode is OR-ed in when shadows are enabled or the light set asks for
                // the fallback; otherwise the index is just the alpha bit.
                const bool shadows = dm->CurrentSettings().enableShadows || (lights && lights->ShadowFallback());
                pixel = PixelVariant(ColorPixelLibrary(), alpha | (shadows ? rd->LightManager().ShadowFilterMode() : 0u));
            } else {
                // The far variant leaves the material's pixel library aside and uses one built-in
                // shader. The vertex choice below tests the same key bit, so the two stay paired.
                pixel = PixelVariant(BuiltinTable(kFarPixelTable), 0);
            }
            if (pixel) sm->SetPixelShader(pixel);
            else Fallback(meshKind);
        }
        if (changed & (0xFF00u | 0x6u)) {
            uint32_t vertexVariant = meshKind;
            // Near variants add 0x20, and 0x80 for the alternate vertices: kind 3 gives 0x23, or
            // 0xA3 with flag 2. The far variant uses the bare mesh kind, here 3.
            if (!(key & 4u)) vertexVariant |= (variantFlags & 2u) ? 0xA0u : 0x20u;
            if (PCVertexShader* vertex = VertexVariant(VertexLibrary(), vertexVariant)) sm->SetVertexShader(vertex);
            else Fallback(meshKind);
        }
    } else if (changed) {
        Fallback(meshKind);
    }
    // Stored last, because the comparisons above need the previous set-up's values.
    g_cache.material = this;
    g_cache.key = key;
    g_cache.params = params;
    g_cache.group = &state;
}

bool PCMaterial::SetupExtraPass(const PrimGroupState& state, const ModelInstanceParams* params, uint32_t meshKind,
                                uint32_t variantFlags) const {
    PCStateManager* sm = StateManager();
    const MaterialRecord* r = Record();
    if (!sm || !r) return false;
    // The extra pass keeps no cache: the next set-up of any other pass redoes its work.
    ResetMaterialSetupCache();
    ApplyDepthBias(state);
    sm->SetBlendMode(static_cast<int32_t>(r->extraBlendMode), 128);
    // Full loads are needed each time, since after the reset nothing records what the device
    // already holds.
    BindMaterialTextures(state, params, true);
    LoadMaterialVertexConstants(params, true);
    if (!DepthPixelLibrary()) return false;
    // Variant 1 of the depth library serves this pass; the depth pass itself uses 0 and 2.
    PCPixelShader* pixel = PixelVariant(DepthPixelLibrary(), 1);
    // Bit 0x40 is set in both cases, as for a blended material in the depth pass: kind 5 gives
    // 0x45, or 0xC5 with the alternate vertices.
    PCVertexShader* vertex = VertexVariant(VertexLibrary(), meshKind | ((variantFlags & 2u) ? 0xC0u : 0x40u));
    // A missing variant still ends in true, because the solid-colour shaders are then asked for;
    // only a missing record, state manager or depth library makes the result false.
    BindShaders(sm, vertex, pixel, meshKind);
    return true;
}

}  // namespace qel
