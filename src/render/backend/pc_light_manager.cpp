#include "render/backend/pc_light_manager.h"

#include <algorithm>
#include <cfloat>
#include <cstring>

#include "core/debug/debug_channels.h"
#include "core/memory/arena.h"
#include "render/backend/pc_device_manager.h"
#include "render/backend/pc_device_texture.h"
#include "render/backend/pc_render_device.h"
#include "render/backend/pc_state_manager.h"
#include "render/backend/pc_texture.h"
#include "render/scene/pc_scene.h"

namespace qel {

namespace {

inline void Mix(uint32_t& a, uint32_t& b, uint32_t& c) {
    a -= b; a -= c; a ^= (c >> 13);
    b -= c; b -= a; b ^= (a << 8);
    c -= a; c -= b; c ^= (b >> 13);
    a -= b; a -= c; a ^= (c >> 12);
    b -= c; b -= a; b ^= (a << 16);
    c -= a; c -= b; c ^= (b >> 5);
    a -= b; a -= c; a ^= (c >> 3);
    b -= c; b -= a; b ^= (a << 10);
    c -= a; c -= b; c ^= (b >> 15);
}

inline uint32_t Word(const uint8_t* k) {
    return uint32_t{k[0]} | uint32_t{k[1]} << 8 | uint32_t{k[2]} << 16 | uint32_t{k[3]} << 24;
}

uint8_t SaturatingAdd(uint8_t a, uint32_t b) { return static_cast<uint8_t>(std::min<uint32_t>(255u, a + b)); }

float ClampUnit(float v) { return v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f; }

uint32_t ColorByte(float v) {
    const float scaled = v * 255.0f;
    if (!(scaled > 0.0f)) return 0;
    return scaled >= 255.0f ? 255u : static_cast<uint32_t>(scaled);
}

}  // namespace

uint32_t Lookup2Hash(const uint8_t* k, uint32_t length, uint32_t initial) {
    uint32_t a = 0x9E3779B9u, b = 0x9E3779B9u, c = initial;
    uint32_t len = length;
    while (len >= 12) {
        a += Word(k);
        b += Word(k + 4);
        c += Word(k + 8);
        Mix(a, b, c);
        k += 12;
        len -= 12;
    }
    c += length;
    switch (len) {
        case 11: c += uint32_t{k[10]} << 24; [[fallthrough]];
        case 10: c += uint32_t{k[9]} << 16; [[fallthrough]];
        case 9: c += uint32_t{k[8]} << 8; [[fallthrough]];
        case 8: b += uint32_t{k[7]} << 24; [[fallthrough]];
        case 7: b += uint32_t{k[6]} << 16; [[fallthrough]];
        case 6: b += uint32_t{k[5]} << 8; [[fallthrough]];
        case 5: b += k[4]; [[fallthrough]];
        case 4: a += uint32_t{k[3]} << 24; [[fallthrough]];
        case 3: a += uint32_t{k[2]} << 16; [[fallthrough]];
        case 2: a += uint32_t{k[1]} << 8; [[fallthrough]];
        case 1: a += k[0]; break;
        default: break;
    }
    Mix(a, b, c);
    return c;
}

PCLightManager::PCLightManager(PCRenderDevice* device) : m_device(device) {
    for (auto& t : m_tables) {
        t = std::make_unique<FrameTable>();
        std::memset(t.get(), 0, sizeof(FrameTable));
    }
    m_falloffTexels = std::make_unique<uint32_t[]>(kFalloffWidth * kFalloffHeight);
}

PCLightManager::~PCLightManager() = default;

void PCLightManager::CreateDeviceObjects() {
    if (m_falloff) return;
    auto* texture = new (std::nothrow) PCDynamicTexture(kFalloffWidth, kFalloffHeight, gfx::kFmtA8R8G8B8, 0, 1);
    if (texture) m_falloff = std::make_unique<PCTexture>(texture, 0);
}

void PCLightManager::ReleaseDeviceObjects() { m_falloff.reset(); }

void PCLightManager::RemoveLight(PCRenderLight* light) {
    auto drop = [light](std::vector<PCRenderLight*>& list) {
        list.erase(std::remove(list.begin(), list.end(), light), list.end());
    };
    auto it = std::find(m_lights.begin(), m_lights.end(), light);
    if (it != m_lights.end()) {
        *it = m_lights.back();
        m_lights.pop_back();
    }
    const size_t before = m_current.size();
    drop(m_current);
    drop(m_shadowLights);
    if (m_current.size() != before) m_cached = nullptr;
}

void PCLightManager::ForgetResource(PCLightResource* resource) {
    for (auto& t : m_tables)
        for (int32_t i = 0; i < t->resourceCount; ++i)
            if (t->resources[i] == resource) t->resources[i] = nullptr;
}

void PCLightManager::SetActiveLights(PCRenderLight* const* lights, int32_t count, PCRenderLight* const* shadowLights,
                                     int32_t shadowCount, uint32_t shadowViewMask) {
    auto take = [](std::vector<PCRenderLight*>& list, PCRenderLight* const* given, int32_t n) {
        list.clear();
        if (!given || n <= 0) return;
        list.assign(given, given + n);
        list.erase(std::remove(list.begin(), list.end(), nullptr), list.end());
    };
    take(m_current, lights, count);
    take(m_shadowLights, shadowLights, shadowCount);
    m_shadowViewMask = shadowViewMask & 15u;
    if (lights && count > 0) m_cached = nullptr;
    if (m_current.empty()) m_cached = nullptr;
}

void PCLightManager::ReportFull(const char* what) {
    FrameTable& t = *m_tables[m_buildIndex];
    if (t.reported) return;
    t.reported = true;
    QEL_DPRINTF(g_dcRender, "Light manager: the frame's %s table is full\n", what);
}

bool PCLightManager::RegisterLightResource(PCLightResource* resource) {
    if (!resource) return false;
    if (resource->inFrameTable) return true;
    FrameTable& t = *m_tables[m_buildIndex];
    if (t.resourceCount >= kMaxResources) {
        ReportFull("light resource");
        return false;
    }
    resource->frameIndex = t.resourceCount;
    resource->inFrameTable = true;
    t.resources[t.resourceCount++] = resource;
    return true;
}

int32_t PCLightManager::RegisterRecord(LightRecord* record) {
    FrameTable& t = *m_tables[m_buildIndex];
    if (t.recordCount >= kMaxRecords) {
        ReportFull("light record");
        return 0;
    }
    t.records[t.recordCount++] = record;
    record->frameIndex = t.recordCount;
    return t.recordCount;
}

LightSet* PCLightManager::GetLightSet() {
    if (m_cached) return m_cached;
    if (m_current.empty()) return m_cached = &m_emptySet;
    LightRecord* taken[LightSet::kMaxLights];
    int32_t n = 0, special = 0, plain = 0, projected = 0;
    bool directional = false, fallback = false;
    const bool shadowsOff = m_shadowsOff;
    for (PCRenderLight* light : m_current) {
        if (n >= LightSet::kMaxLights) break;
        LightRecord* record = light->GetRecord();
        if (!record) continue;
        record->inUse = 1;
        if (light->Kind() == kLightDirectional) {
            if (!directional) {
                directional = true;
                taken[n++] = record;
            }
            continue;
        }
        const bool isProjected = light->HasProjectedTexture() && light->Kind() != kLightOmni && projected < 2;
        if (light->CastsShadows() || isProjected) {
            if (special >= 3) continue;
            ++special;
            if (isProjected) ++projected;
            if (shadowsOff && light->Resource()->Record().shadowFallback) fallback = true;
            taken[n++] = record;
        } else if (plain < 3) {
            ++plain;
            taken[n++] = record;
        } else if (special < 3) {
            ++special;
            taken[n++] = record;
        }
    }
    // Sorted and hashed by arena offset, so neither depends on pointer width
    // (records live in frame memory, inside the arena; address order is
    // offset order).
    for (int32_t i = 1; i < n; ++i) {
        LightRecord* v = taken[i];
        int32_t j = i;
        for (; j > 0 && v < taken[j - 1]; --j) taken[j] = taken[j - 1];
        taken[j] = v;
    }
    const uintptr_t base = ArenaBase();
    uint32_t offsets[LightSet::kMaxLights];
    for (int32_t i = 0; i < n; ++i) offsets[i] = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(taken[i]) - base);
    uint8_t bytes[4 * LightSet::kMaxLights];
    for (int32_t i = 0; i < n; ++i)
        for (int b = 0; b < 4; ++b) bytes[4 * i + b] = static_cast<uint8_t>(offsets[i] >> (8 * b));
    const uint32_t chain = Lookup2Hash(bytes, static_cast<uint32_t>(4 * n), 0) & 0xFFu;
    const uint8_t flags = static_cast<uint8_t>(special | plain << 2 | projected << 4 | (directional ? 0x40 : 0) |
                                               (fallback ? 0x80 : 0));
    for (LightSet* s = m_chains[chain]; s; s = s->next)
        if (s->count == n && std::equal(taken, taken + n, s->records)) return m_cached = s;
    if (m_setCount >= kMaxSetsPerFrame) return m_cached = &m_emptySet;
    auto* set = static_cast<LightSet*>(m_device->AllocFrame(sizeof(LightSet)));
    if (!set) return m_cached = &m_emptySet;
    set->generation = m_generation;
    set->count = static_cast<uint8_t>(n);
    set->flags = flags;
    std::copy(taken, taken + n, set->records);
    set->next = m_chains[chain];
    m_chains[chain] = set;
    ++m_setCount;
    return m_cached = set;
}

void PCLightManager::AssignSlots(const LightSet* set, int32_t slots[LightSet::kMaxLights]) {
    int32_t projectedNext = 0, plainNext = 3;
    int32_t shadowNext = set ? set->ProjectedCount() : 0;
    for (int32_t i = 0; i < LightSet::kMaxLights; ++i) slots[i] = -1;
    for (int32_t i = 0; set && i < set->count; ++i) {
        const LightRecord* r = set->records[i];
        if (r->kind == kLightDirectional) {
            slots[i] = 6;
        } else if (r->projects && projectedNext < 2) {
            slots[i] = projectedNext++;
        } else if (r->shadows || plainNext >= 6) {
            slots[i] = shadowNext < 6 ? shadowNext++ : -1;
        } else {
            slots[i] = plainNext++;
        }
    }
}

void PCLightManager::SelectLightSet(const LightSet* set) {
    PCDeviceManager* dm = GetDeviceManager();
    PCStateManager* sm = dm ? dm->StateManager() : nullptr;
    m_loaded = set;
    if (!sm) return;
    int32_t slots[LightSet::kMaxLights];
    AssignSlots(set, slots);
    uint32_t mask = 0;
    for (int32_t i = 0; set && i < set->count; ++i) {
        const int32_t s = slots[i];
        if (s < 0) continue;
        const LightRecord* r = set->records[i];
        mask |= 1u << s;
        // Position, direction, range terms, spot terms and colour lie in a row.
        sm->SetPixelConstants(178 + 5 * static_cast<uint32_t>(s), r->position, 5);
        if (s < 3) sm->SetPixelConstants(158 + 4 * static_cast<uint32_t>(s), r->shadow[0], 4);
        if (s < 2) {
            sm->SetTexture(12 + static_cast<uint32_t>(s), r->projectedTexture, 0, 0.0f);
            sm->SetPixelConstants(170 + 3 * static_cast<uint32_t>(s), r->projected[0], 3);
        }
    }
    sm->SetPixelShaderBoolMask(mask);
}

void PCLightManager::AddShadowCaster(RenderDrawable* drawable, bool blended) {
    ++m_casters;
    if (blended) ++m_blendedCasters;
    for (PCRenderLight* light : m_shadowLights) {
        if (!light->CastsShadows()) continue;
        LightRecord* record = light->GetRecord();
        if (!record) continue;
        record->hasCasters = 1;
        if (light->ShadowViewCount() <= 1) {
            record->casters[0].Add(drawable);
            continue;
        }
        for (int v = 0; v < 4; ++v)
            if (m_shadowViewMask & (1u << v)) record->casters[v].Add(drawable);
    }
}

void PCLightManager::BeginFrame() {
    // Records and sets of the last frame lived in its frame memory.
    for (PCRenderLight* light : m_lights) light->ForgetRecord();
    FrameTable& t = *m_tables[m_buildIndex];
    t.recordCount = t.resourceCount = t.sceneCount = 0;
    t.reported = false;
    std::memset(m_chains, 0, sizeof m_chains);
    const PCDeviceManager* dm = GetDeviceManager();
    m_shadowsOff = dm && !dm->CurrentSettings().enableShadows;
    m_setCount = 0;
    ++m_generation;
    m_cached = nullptr;
    m_casters = m_blendedCasters = 0;
}

void PCLightManager::EndFrame() {
    ++m_framesEnded;
    FrameTable& t = *m_tables[m_buildIndex];
    for (int32_t i = 0; i < t.resourceCount; ++i)
        if (t.resources[i]) t.resources[i]->inFrameTable = false;
    m_buildIndex ^= 1;
    FrameTable& next = *m_tables[m_buildIndex];
    next.recordCount = next.resourceCount = next.sceneCount = 0;
    next.reported = false;
}

void PCLightManager::BeginScene(PCScene* scene) {
    FrameTable& t = *m_tables[m_buildIndex];
    if (t.sceneCount >= kMaxScenes) {
        ReportFull("scene");
        scene->m_lightTextureRow = kSharedSceneRow;
        return;
    }
    scene->m_lightTextureRow = 96 + t.sceneCount;
    t.scenes[t.sceneCount++] = scene;
}

void PCLightManager::WriteSceneRow(PCScene* scene, uint32_t* row) {
    SceneEnvironment& env = scene->m_environment;
    if (env.used || scene->m_fogEnabled) {
        const float amount = ClampUnit(1.0f - env.weight);
        const uint32_t color = ColorByte(scene->m_fogColor[3]) << 24 | ColorByte(scene->m_fogColor[0]) << 16 |
                               ColorByte(scene->m_fogColor[1]) << 8 | ColorByte(scene->m_fogColor[2]);
        uint32_t sum = 0;
        for (int shift = 0; shift < 32; shift += 8) {
            const uint32_t add = static_cast<uint32_t>(static_cast<float>((color >> shift) & 0xFF) * amount);
            sum |= uint32_t{SaturatingAdd(static_cast<uint8_t>((env.color >> shift) & 0xFF), add)} << shift;
        }
        env.color = sum;
        const float own[2] = {scene->m_fogStart, scene->m_fogEnd};
        for (int i = 0; i < 2; ++i) {
            const float v = env.fogRange[i] + own[i] * amount;
            env.fogRange[i] = v < FLT_MAX ? v : FLT_MAX;
        }
        for (uint32_t i = 0; i < 256; ++i)
            env.first[i] = SaturatingAdd(env.first[i], static_cast<uint32_t>(static_cast<float>(i) * amount));
        env.weight = 1.0f;
        env.used = true;
    }
    for (uint32_t k = 0; k < kFalloffWidth; ++k) row[k] = uint32_t{env.first[k]} << 16 | uint32_t{env.second[k]} << 8;
}

void PCLightManager::PrepareFrame(bool warmUpRuns) {
    (void)warmUpRuns;
    const FrameTable& t = *m_tables[m_buildIndex ^ 1];
    uint32_t* texels = m_falloffTexels.get();
    std::memset(texels, 0, sizeof(uint32_t) * kFalloffWidth * kFalloffHeight);
    for (int32_t i = 0; i < t.resourceCount; ++i) {
        if (!t.resources[i]) continue;
        uint32_t* row = texels + static_cast<size_t>(i) * kFalloffWidth;
        std::memcpy(row, t.resources[i]->FalloffTexels(), sizeof(uint32_t) * LightDataRecord::kFalloffTexels);
        row[255] = row[254];
    }
    for (int32_t i = 0; i < t.sceneCount; ++i)
        WriteSceneRow(t.scenes[i], texels + static_cast<size_t>(96 + i) * kFalloffWidth);
    PCDeviceManager* dm = GetDeviceManager();
    PCStateManager* sm = dm ? dm->StateManager() : nullptr;
    if (!m_falloff || !sm) return;
    if (PCDeviceBaseTexture* device = m_falloff->GetDeviceTexture())
        device->Upload(reinterpret_cast<const uint8_t*>(texels));
    sm->SetTexture(15, m_falloff.get(), 0, 0.0f);
    m_loaded = nullptr;
}

}  // namespace qel
