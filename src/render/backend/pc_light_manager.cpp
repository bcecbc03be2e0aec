/*
 * Gathers the lights of each drawable into shared light sets, then draws the frame's shadow maps
 * and fills the falloff texture from what was gathered. Two frame tables hold the work: scenes,
 * records and resources are entered in the one at m_buildIndex, EndFrame flips the index, and
 * PrepareFrameLights reads the other one. Within a frame SetActiveLights comes before GetLightSet
 * and AddShadowCaster, because both work on the lists it leaves. PrepareFrameLights has to run
 * before SelectLightSet, since it writes the shadow matrices into the records whose constants
 * SelectLightSet uploads. The device objects behind the shadow maps come and go with the device
 * through a hook, apart from all this.
 */
#include "render/backend/pc_light_manager.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>

#include "core/debug/debug_channels.h"
#include "core/memory/arena.h"
#include "render/backend/pc_device_manager.h"
#include "render/backend/pc_device_texture.h"
#include "render/backend/pc_color_surface.h"
#include "render/backend/pc_depth_surface.h"
#include "render/backend/pc_render_device.h"
#include "render/backend/pc_shadow_map.h"
#include "render/backend/pc_state_manager.h"
#include "render/backend/shadow_view.h"
#include "render/backend/pc_texture.h"
#include "render/scene/pc_scene.h"

namespace qel {

namespace {

// The lookup2 mixing step. Each assignment can be undone from the other two words, so no input
// bits are lost on the way. The order of the lines and the shift counts are part of the hash:
// changing one changes every hash value.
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

// Built byte by byte, so the pointer needs no alignment and the result does not depend on the
// host's byte order: 01 02 03 04 gives 0x04030201.
inline uint32_t Word(const uint8_t* k) {
    return uint32_t{k[0]} | uint32_t{k[1]} << 8 | uint32_t{k[2]} << 16 | uint32_t{k[3]} << 24;
}

// The sum is made in 32 bits and then capped, so 200 + 100 gives 255 and not 44. The second
// operand must itself be far from the 32-bit limit; the callers here pass at most 255.
uint8_t SaturatingAdd(uint8_t a, uint32_t b) { return static_cast<uint8_t>(std::min<uint32_t>(255u, a + b)); }

// A NaN fails the first comparison and comes out as 0.
float ClampUnit(float v) { return v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f; }

// Truncates and does not round: 0.5 gives 127. The range is tested before the conversion because
// converting a negative, NaN or too large float to an unsigned integer is undefined; negative and
// NaN inputs give 0.
uint32_t ColorByte(float v) {
    const float scaled = v * 255.0f;
    if (!(scaled > 0.0f)) return 0;
    return scaled >= 255.0f ? 255u : static_cast<uint32_t>(scaled);
}

}  // namespace

// Takes twelve bytes a round, four into each of the three words, then folds in a tail of up to
// eleven bytes and mixes once more. With a length of 0 the key is not read at all.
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
    // The length goes into c, and the tail below enters c from bit 8 upwards only (byte 8 is
    // shifted by 8), which leaves the low byte of c to the length. Keys that differ only in
    // trailing zero bytes therefore still differ in what is mixed.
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

uint32_t Lookup2HashWords(const uint32_t* words, uint32_t count, uint32_t initial) {
    // The same steps as over the words' little-endian bytes: twelve bytes are
    // three whole words, and a tail of whole words adds each word at once.
    uint32_t a = 0x9E3779B9u, b = 0x9E3779B9u, c = initial;
    uint32_t left = count;
    while (left >= 3) {
        a += words[0];
        b += words[1];
        c += words[2];
        Mix(a, b, c);
        words += 3;
        left -= 3;
    }
    // Counted in bytes to agree with Lookup2Hash: five words add 20. The two words left over then
    // go to a and b; c gets no tail, since a tail of whole words ends before byte 8.
    c += 4 * count;
    if (left == 2) b += words[1];
    if (left >= 1) a += words[0];
    Mix(a, b, c);
    return c;
}

PCLightManager::PCLightManager(PCRenderDevice* device) : m_device(device) {
    for (auto& t : m_tables) {
        t = std::make_unique<FrameTable>();
        std::memset(t.get(), 0, sizeof(FrameTable));
    }
    m_falloffTexels = std::make_unique<uint32_t[]>(kFalloffWidth * kFalloffHeight);
    // The size is a power of two so that GetLightSet can wrap its probes with a mask.
    m_memo = std::make_unique<ListMemo[]>(size_t{1} << kMemoBits);
}


// Takes the light out of the three lists that may name it. In m_lights the last entry fills the
// gap, so that list has no lasting order; the active and shadow lists keep theirs, because the
// order of the active list decides which lights a full set leaves out.
void PCLightManager::RemoveLight(PCRenderLight* light) {
    auto drop = [light](DynArray<PCRenderLight*>& list) {
        list.SetCountInPlace(static_cast<int32_t>(std::remove(list.begin(), list.end(), light) - list.begin()));
    };
    auto it = std::find(m_lights.begin(), m_lights.end(), light);
    if (it != m_lights.end()) {
        *it = m_lights.back();
        m_lights.pop_back();
    }
    const int32_t before = m_current.Count();
    drop(m_current);
    drop(m_shadowLights);
    // The cached set was made from the active list alone, so losing a light from the shadow list
    // does not put it out of date.
    if (m_current.Count() != before) m_cached = nullptr;
}

// Goes through both tables, as the resource may stand in the one being filled and in the one being
// prepared. Entries are set to null and not closed up, because an entry's position is the falloff
// row of its resource; EndFrame and WriteFalloffRows skip the nulls.
void PCLightManager::ForgetResource(PCLightResource* resource) {
    for (auto& t : m_tables)
        for (int32_t i = 0; i < t->resourceCount; ++i)
            if (t->resources[i] == resource) t->resources[i] = nullptr;
}

void PCLightManager::SetActiveLights(PCRenderLight* const* lights, int32_t count, PCRenderLight* const* shadowLights,
                                     int32_t shadowCount, uint32_t shadowViewMask) {
    // One pass that copies and leaves out null entries, straight into the
    // room the lists keep between calls (this runs once per drawable). The
    // null test is a branch, not a count computed from each entry: the next
    // store's place would then wait for the entry's load.
    auto take = [](DynArray<PCRenderLight*>& list, PCRenderLight* const* given, int32_t n) {
        int32_t kept = 0;
        if (given && n > 0) {
            list.Reserve(n);
            PCRenderLight** out = list.Data();
            for (int32_t i = 0; i < n; ++i)
                if (given[i]) out[kept++] = given[i];
        }
        list.SetCountInPlace(kept);
    };
    take(m_current, lights, count);
    take(m_shadowLights, shadowLights, shadowCount);
    // Four bits, one for each of a record's four caster lists.
    m_shadowViewMask = shadowViewMask & 15u;
    // Between them these two tests drop the cached set on every call: a call without lights leaves
    // the list empty and is caught by the second.
    if (lights && count > 0) m_cached = nullptr;
    if (m_current.IsEmpty()) m_cached = nullptr;
}

// One report a frame for all tables together: once the record table has been reported, a full
// scene table in the same frame stays silent. BeginFrame and EndFrame clear the flag.
void PCLightManager::ReportFull(const char* what) {
    FrameTable& t = *m_tables[m_buildIndex];
    if (t.reported) return;
    t.reported = true;
    QEL_DPRINTF(g_dcRender, "Light manager: the frame's %s table is full\n", what);
}

// The flag on the resource keeps it to one entry a frame, however many lights use it; EndFrame
// clears the flag again. The index given here is both the table position and the row
// WriteFalloffRows fills, so the two must stay equal. False means that there was no resource or no
// room.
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

// The count is raised before it is stored, so positions start at 1 and a return of 0 can mean a
// full table. The first record of a frame gets 1.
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

// Three steps, cheapest first: the set cached since the last SetActiveLights, then the memo keyed
// by the exact list of light pointers, then InternCurrentLights, which builds or finds the set by
// its records. The result is never null; an empty list gives the shared empty set.
LightSet* PCLightManager::GetLightSet() {
    if (m_cached) return m_cached;
    const uint32_t listSize = static_cast<uint32_t>(m_current.Count());
    if (listSize == 0) return m_cached = &m_emptySet;
    // A list this frame has turned into a set already, with nothing about
    // its lights changed since, names that set.
    const uint64_t version = LightStateVersion();
    // Longer lists go past the memo and are interned each time. The version was read before any
    // record is built: should a light change during the building, the entry is filed under the
    // older number and no later lookup accepts it.
    if (listSize > kMemoLights) return m_cached = InternCurrentLights(nullptr, version);
    PCRenderLight* const* given = m_current.Data();
    // The hash depends on the order of the lights, as it must: the limits in InternCurrentLights
    // favour earlier lights, so the same lights in another order can give another set. The top
    // bits choose the entry, because multiplication carries its mixing upwards.
    uint64_t h = listSize;
    for (uint32_t i = 0; i < listSize; ++i) h = (h ^ reinterpret_cast<uintptr_t>(given[i])) * 0x9E3779B97F4A7C15ull;
    constexpr uint32_t kMemoMask = (1u << kMemoBits) - 1;
    const uint32_t home = static_cast<uint32_t>(h >> (64 - kMemoBits));
    ListMemo* free = nullptr;
    for (uint32_t probe = 0; probe < kMemoProbes; ++probe) {
        ListMemo& m = m_memo[(home + probe) & kMemoMask];
        // An entry of another version may point to a set in the memory of a past frame, so it
        // counts as empty. The search goes on after the first such entry, since a match may still
        // lie further along.
        if (m.version != version) {
            if (!free) free = &m;
            continue;
        }
        if (m.count != listSize) continue;
        uint32_t i = 0;
        while (i < listSize && m.lights[i] == given[i]) ++i;
        if (i == listSize) return m_cached = m.set;
    }
    // With no stale entry among those probed, the home entry is overwritten. That only costs the
    // older list another interning.
    return m_cached = InternCurrentLights(free ? free : &m_memo[home], version);
}

// Chooses the lights that fit, sorts their records and returns the one set of this frame that
// holds exactly those. The limits are one directional light, three special places for lights that
// cast shadows or project, and three plain ones. Plain lights beyond three spill into free special
// places: of seven plain lights in a list, three count as plain, three as special and the seventh
// is left out. Earlier lights win, so a shadow light late in the list can find the special places
// taken.
LightSet* PCLightManager::InternCurrentLights(ListMemo* memo, uint64_t version) {
    const uint32_t listSize = static_cast<uint32_t>(m_current.Count());
    LightRecord* taken[LightSet::kMaxLights];
    int32_t n = 0, special = 0, plain = 0, projected = 0;
    bool directional = false, fallback = false;
    const bool shadowsOff = m_shadowsOff;
    for (PCRenderLight* light : m_current) {
        if (n >= LightSet::kMaxLights) break;
        LightRecord* record = light->GetRecord();
        if (!record) {
            // Another try may find room for the record.
            memo = nullptr;
            continue;
        }
        // A dirty light keeps its record only inside the scene it was built for.
        if (light->Dirty()) memo = nullptr;
        // Marked before the limits are applied, so a light this set leaves out still counts as in
        // use when PrepareFrameLights hands out shadow maps.
        record->inUse = 1;
        if (light->Kind() == kLightDirectional) {
            if (!directional) {
                directional = true;
                taken[n++] = record;
            }
            continue;
        }
        // Only slots 0 and 1 get a projected texture in SelectLightSet, hence the limit of two. A
        // third projecting light is treated by its shadows alone, and goes to the plain places
        // when it casts none.
        const bool isProjected = light->Kind() != kLightOmni && projected < 2 && light->HasProjectedTexture();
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
        // Insertion sort, as there are at most a handful of records. After it, two lists that
        // chose the same records hold them in the same order, and the entry by entry comparison
        // below is enough.
        LightRecord* v = taken[i];
        int32_t j = i;
        for (; j > 0 && v < taken[j - 1]; --j) taken[j] = taken[j - 1];
        taken[j] = v;
    }
    auto same = [&taken, n](const LightSet* s) {
        if (s->count != n) return false;
        for (int32_t i = 0; i < n; ++i)
            if (s->records[i] != taken[i]) return false;
        return true;
    };
    const uintptr_t base = ArenaBase();
    uint32_t offsets[LightSet::kMaxLights];
    uint32_t quick = static_cast<uint32_t>(n);
    for (int32_t i = 0; i < n; ++i) {
        offsets[i] = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(taken[i]) - base);
        quick = (quick ^ offsets[i]) * 0x9E3779B1u;
    }
    constexpr uint32_t kQuickMask = (1u << kQuickBits) - 1;
    uint32_t slot = quick >> (32 - kQuickBits);
    // The set a list gave goes into the memo; the shared empty set given
    // for a full frame or for no frame memory does not.
    auto remember = [this, memo, version, listSize](LightSet* set) {
        if (!memo) return;
        memo->version = version;
        memo->set = set;
        memo->count = listSize;
        std::copy(m_current.begin(), m_current.end(), memo->lights);
    };
    // Linear probing that ends only at a match or an empty slot. kMaxSetsPerFrame must therefore
    // stay below the number of slots, 1 << kQuickBits, or a full table would keep the loop
    // running. Nothing is taken out before BeginFrame clears the table, so a probe run has no
    // gaps.
    for (; m_quick[slot]; slot = (slot + 1) & kQuickMask)
        if (same(m_quick[slot])) {
            remember(m_quick[slot]);
            return m_quick[slot];
        }
    // Past the limit new combinations are drawn with the empty set, while sets already made this
    // frame are still found above.
    if (m_setCount >= kMaxSetsPerFrame) return &m_emptySet;
    const uint32_t chain = Lookup2HashWords(offsets, static_cast<uint32_t>(n), 0) & 0xFFu;
    // Bits 0-1 hold the special count, 2-3 the plain, 4-5 the projected, bit 6 the directional
    // light and bit 7 the fallback. Each count is at most 3 and fits its two bits. Two special
    // lights, one of them projecting, three plain ones and a directional light give 2 + 12 + 16 +
    // 64 = 0x5E.
    const uint8_t flags = static_cast<uint8_t>(special | plain << 2 | projected << 4 | (directional ? 0x40 : 0) |
                                               (fallback ? 0x80 : 0));
    auto* set = static_cast<LightSet*>(m_device->AllocFrame(sizeof(LightSet)));
    if (!set) return &m_emptySet;
    set->generation = m_generation;
    set->count = static_cast<uint8_t>(n);
    set->flags = flags;
    std::copy(taken, taken + n, set->records);
    set->next = m_chains[chain];
    m_chains[chain] = set;
    ++m_setCount;
    m_quick[slot] = set;
    remember(set);
    return set;
}

// Projecting lights take slots 0 and 1, the other special ones follow them, plain lights take 3 to
// 5 and the directional light 6. Shadow slots start after the projected count because the records
// are in address order: with a shadowed, a projecting and a plain record in that order, the first
// gets slot 1, the second 0 and the third 3. Places without a record, and all places for a null
// set, are -1.
void PCLightManager::AssignSlots(const LightSet* set, int32_t slots[LightSet::kMaxLights]) {
    int32_t projectedNext = 0, plainNext = 3;
    int32_t shadowNext = set ? set->ProjectedCount() : 0;
    for (int32_t i = 0; i < LightSet::kMaxLights; ++i) slots[i] = -1;
    for (int32_t i = 0; set && i < set->count; ++i) {
        const LightRecord* r = set->records[i];
        if (r->kind == kLightDirectional) {
            slots[i] = 6;
        } else if (r->projects && projectedNext < 2) {
            // A plain light beyond the third goes on into the special slots, which mirrors the
            // spill in InternCurrentLights.
            slots[i] = projectedNext++;
        } else if (r->shadows || plainNext >= 6) {
            slots[i] = shadowNext < 6 ? shadowNext++ : -1;
        } else {
            slots[i] = plainNext++;
        }
    }
}

// Loads a set's constants and textures slot by slot. Slots the set does not fill keep the
// constants of an earlier set; the mask at the end is what tells the shader which slots count.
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
        // One bit a slot: a set with slots 0 and 6 filled gives 0x41. The upload below takes five
        // registers from the position on, so the order of those five fields in LightRecord is
        // fixed; slot 2 starts at register 188.
        mask |= 1u << s;
        // Position, direction, range terms, spot terms and colour lie in a row.
        sm->SetPixelConstants(178 + 5 * static_cast<uint32_t>(s), r->position, 5);
        // Only the three special slots have shadow matrices, four registers each: slot 1 starts at
        // 162. The directional light in slot 6 gets its shadow constants from SetupCascadeViews
        // instead.
        if (s < 3) sm->SetPixelConstants(158 + 4 * static_cast<uint32_t>(s), r->shadow[0], 4);
        if (s < 2) {
            sm->SetTexture(12 + static_cast<uint32_t>(s), r->projectedTexture, 0, 0.0f);
            sm->SetPixelConstants(170 + 3 * static_cast<uint32_t>(s), r->projected[0], 3);
        }
    }
    sm->SetPixelShaderBoolMask(mask);
}

// Adds the drawable to the caster lists of every shadow light set by the last SetActiveLights. A
// light with one view uses list 0 whatever the view mask says; for the others the mask picks the
// lists, so the mask has to belong to this drawable. The counters go up once a drawable, even with
// no shadow light.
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

// Starts the table at m_buildIndex afresh and drops every pointer into the last frame's memory:
// the lights' records, the chains, the quick table and the cached set. This must come before any
// light or set is asked for in the new frame.
void PCLightManager::BeginFrame() {
    // Records and sets of the last frame lived in its frame memory.
    for (PCRenderLight* light : m_lights) light->ForgetRecord();
    FrameTable& t = *m_tables[m_buildIndex];
    t.recordCount = t.resourceCount = t.sceneCount = 0;
    t.reported = false;
    std::memset(m_chains, 0, sizeof m_chains);
    std::memset(m_quick, 0, sizeof m_quick);
    const PCDeviceManager* dm = GetDeviceManager();
    m_shadowsOff = dm && !dm->CurrentSettings().enableShadows;
    // Copied into the table because the preparation reads it after the flip, when m_shadowsOff may
    // already belong to the next frame.
    t.shadowsOff = m_shadowsOff;
    m_setCount = 0;
    ++m_generation;
    // Every set of the memo lived in the last frame.
    TouchLightState();
    m_cached = nullptr;
    m_casters = m_blendedCasters = 0;
}

// Hands the filled table over to the preparation. The resource flags are cleared before the flip,
// while the index still names the table that holds them; the entries themselves stay for
// WriteFalloffRows. The table taken up next is the one the last preparation read, so that
// preparation must have finished by now.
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

// Gives the scene its row in the falloff texture. Rows from 96 on belong to scenes and those
// before to light resources, so kMaxResources may not exceed 96. The third scene of a frame gets
// row 98; scenes beyond the table share one row and are not written.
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

// Completes the scene's blended environment with its own fog, then packs the two curves into the
// row. The amount is the share the blend has left open: at a weight of 0.25 it is 0.75, and a fog
// colour byte of 200 adds 150.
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
            // The comparison also sends infinity and NaN to FLT_MAX, so the shader gets a finite
            // distance.
            const float v = env.fogRange[i] + own[i] * amount;
            env.fogRange[i] = v < FLT_MAX ? v : FLT_MAX;
        }
        for (uint32_t i = 0; i < 256; ++i)
            env.first[i] = SaturatingAdd(env.first[i], static_cast<uint32_t>(static_cast<float>(i) * amount));
        // With the weight now 1 the amount of a second call would be 0, so the fog is not added
        // twice.
        env.weight = 1.0f;
        env.used = true;
    }
    for (uint32_t k = 0; k < kFalloffWidth; ++k) row[k] = uint32_t{env.first[k]} << 16 | uint32_t{env.second[k]} << 8;
}

// Shadow device objects.

// Makes the manager's shadow objects at every device creation and reset and
// drops them at every loss; a shadow failure never fails the device.
class PCLightManager::DeviceObjectsHook final : public PCInternalResource {
public:
    // Called from this constructor because virtual calls made here already reach the overrides of
    // this class; from the base's constructor they would not.
    explicit DeviceObjectsHook(PCLightManager* manager) : m_manager(manager) { CreateIfDeviceReady(); }
    ~DeviceObjectsHook() override { m_manager->ReleaseDeviceObjects(); }
    bool OnCreateDevice() override {
        m_manager->CreateDeviceObjects();
        return true;
    }
    void OnDestroyDevice() override { m_manager->ReleaseDeviceObjects(); }

private:
    PCLightManager* m_manager;
};

// The hook's destructor releases the objects too. The second release covers a manager that never
// had a hook, and does nothing when all is gone already.
PCLightManager::~PCLightManager() {
    m_hook.reset();
    ReleaseDeviceObjects();
}

// May be called again: what exists is kept. When there is no device manager yet the hook is not
// made, and a later call makes it.
void PCLightManager::StartDeviceObjects() {
    if (!m_falloff) {
        auto* texture = new (std::nothrow) PCDynamicTexture(kFalloffWidth, kFalloffHeight, gfx::kFmtA8R8G8B8, 0, 1);
        if (texture) m_falloff = std::make_unique<PCTexture>(texture, 0);
    }
    if (!m_hook && GetDeviceManager()) m_hook = std::make_unique<DeviceObjectsHook>(this);
}

// The hook goes first, so that a device creation cannot bring the objects back after the release.
void PCLightManager::StopDeviceObjects() {
    m_hook.reset();
    ReleaseDeviceObjects();
    m_falloff.reset();
}

namespace {
constexpr uint32_t kFmtG16R16 = 34, kFmtR16F = 111, kFmtG16R16F = 112;
constexpr uint32_t kFmtDF16 = gfx::MakeFourCC('D', 'F', '1', '6');
constexpr uint32_t kFmtDF24 = gfx::MakeFourCC('D', 'F', '2', '4');
// Not a texture format here: PrepareFrameLights writes it as a sampler's mip bias, where drivers
// that know the code take it as the switch for four-sample fetches.
constexpr uint32_t kFmtGET4 = gfx::MakeFourCC('G', 'E', 'T', '4');
constexpr uint32_t kRsSlopeScaleDepthBias = 175;

// Render states take 32-bit integers, so a float is passed by its bit pattern: 1.0 becomes
// 0x3F800000. A plain conversion would pass 1.
uint32_t Bits(float f) {
    uint32_t u;
    std::memcpy(&u, &f, sizeof u);
    return u;
}

// Row-vector matrix to the four registers a shader reads it through (one
// output coordinate each).
void ToRegisters(float out[4][4], const Matrix4& m) {
    // Register r receives column r, which puts the translation of row 3 into the fourth component
    // of the registers.
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) out[r][c] = m.m[c][r];
}
}  // namespace

// Chooses the shadow formats by what the adapter supports, then makes the shadow map. It releases
// first, so it serves a reset as well as a first creation. On failure everything is released again
// and false comes back.
bool PCLightManager::CreateDeviceObjects() {
    ReleaseDeviceObjects();
    PCDeviceManager* dm = GetDeviceManager();
    const PCDeviceManager::Adapter* adapter = dm ? dm->CurrentAdapter() : nullptr;
    if (!dm || !dm->Device() || !adapter || !dm->System()) return false;
    const PCDeviceManager::Settings& settings = dm->CurrentSettings();

    // In order of preference; the first format that works as a render target texture and beside
    // the depth buffer wins. Without one the format stays 0 and creation fails below, even if a
    // depth texture format is found.
    for (uint32_t f : {kFmtG16R16, kFmtR16F, kFmtG16R16F, static_cast<uint32_t>(gfx::kFmtR32F),
                       static_cast<uint32_t>(gfx::kFmtA8R8G8B8)}) {
        if (dm->CheckFormatSupport(f, gfx::kRtypeTexture, gfx::kUsageRenderTarget) && dm->CheckDepthStencilMatch(f)) {
            m_colorFormat = f;
            break;
        }
    }
    // Unless a depth texture format replaces it, depth is kept in the colour texture.
    m_depthFormat = m_colorFormat;
    bool hardware = false, fourCC = false, triedHardware = false;
    if (!settings.disableHardwareShadowMaps && !dm->LoadDebugRuntime()) {
        triedHardware = true;
        for (uint32_t f : {static_cast<uint32_t>(gfx::kFmtD16), static_cast<uint32_t>(gfx::kFmtD24S8)}) {
            if (dm->CheckFormatSupport(f, gfx::kRtypeTexture, gfx::kUsageDepthStencil)) {
                m_depthFormat = f;
                hardware = true;
                break;
            }
        }
    }
    // Reached when the hardware formats were tried and none was found, or when the setting asks
    // for it; then a four-character format replaces a hardware one already chosen. If the hardware
    // path was skipped and nothing is forced, colour shadow maps remain.
    if (settings.atiForceFetch4 || (triedHardware && !hardware)) {
        for (uint32_t f : {kFmtDF16, kFmtDF24}) {
            if (dm->CheckFormatSupport(f, gfx::kRtypeTexture, gfx::kUsageDepthStencil)) {
                m_depthFormat = f;
                hardware = false;
                fourCC = true;
                break;
            }
        }
    }
    if (!m_colorFormat || !m_depthFormat) {
        ReleaseDeviceObjects();
        return false;
    }
    m_depthTextureMode = hardware || fourCC;
    m_fourCCDepth = fourCC;
    if (hardware && !settings.disableNullRenderTargets &&
        dm->CheckFormatSupport(gfx::kFmtNULL, gfx::kRtypeSurface, gfx::kUsageRenderTarget) &&
        gfx::Succeeded(dm->System()->CheckDepthStencilMatch(adapter->ordinal, dm->DeviceType(), adapter->displayFormat,
                                                            gfx::kFmtNULL, m_depthFormat)))
        m_nullColorTargets = true;
    m_filterMode = hardware ? kFilterHardware : (fourCC ? kFilterFourCC : kFilterColor);

    // A small map is made even with shadows turned off, because PrepareFrameLights still grants
    // one to a light with a fallback.
    const bool full = settings.enableShadows != 0;
    m_shadowMap = new (std::nothrow) PCShadowMap(this, full ? ShadowAtlas::kFullWidth : 1024u,
                                                 full ? ShadowAtlas::kFullHeight : 1024u);
    // The formats and modes are settled by this point, since GetShadowColorSurface reads them when
    // it makes a surface.
    if (!m_shadowMap || !m_shadowMap->CreateDeviceObjects()) {
        QEL_DPRINTF(g_dcRender, "Light manager: the shadow map could not be made; shadows are not drawn\n");
        ReleaseDeviceObjects();
        return false;
    }
    return true;
}

// Returns all shadow state to that of a manager without a device. Pointers are nulled and lists
// emptied, so calling it again does no harm. The falloff texture is left alone; StopDeviceObjects
// drops it.
void PCLightManager::ReleaseDeviceObjects() {
    delete m_shadowMap;
    m_shadowMap = nullptr;
    for (PCColorSurface* s : m_sharedColor) delete s;
    for (PCDepthSurface* s : m_sharedDepth) delete s;
    m_sharedColor.clear();
    m_sharedColorSizes.clear();
    m_sharedDepth.clear();
    m_depthTextureMode = m_fourCCDepth = m_nullColorTargets = false;
    m_colorFormat = m_depthFormat = m_filterMode = 0;
}

// One surface for each requested size, made on first use. The manager owns it and deletes it in
// ReleaseDeviceObjects, so callers must neither delete it nor keep it past a device loss. Null
// when memory runs out.
PCColorSurface* PCLightManager::GetShadowColorSurface(uint32_t width, uint32_t height) {
    for (size_t i = 0; i < m_sharedColor.size(); ++i)
        if (m_sharedColorSizes[i][0] == width && m_sharedColorSizes[i][1] == height) return m_sharedColor[i];
    // Four-character depth modes draw no colour: a 1 x 1 target stands in.
    const uint32_t w = m_fourCCDepth ? 1 : width, h = m_fourCCDepth ? 1 : height;
    auto* surface = new (std::nothrow)
        PCColorSurface(w, h, false, PCColorSurface::kOwnTarget, m_nullColorTargets ? static_cast<uint32_t>(gfx::kFmtNULL) : 0u);
    if (!surface) return nullptr;
    // Surface and size share an index in two lists; they must grow together.
    m_sharedColor.push_back(surface);
    // Remembered by the size asked for, which a 1 x 1 stand-in does not have.
    m_sharedColorSizes.push_back({width, height});
    return surface;
}

PCDepthSurface* PCLightManager::GetShadowDepthSurface(uint32_t width, uint32_t height) {
    for (PCDepthSurface* s : m_sharedDepth)
        if (s->Width() == width && s->Height() == height) return s;
    auto* surface = new (std::nothrow) PCDepthSurface(width, height, false);
    if (!surface) return nullptr;
    m_sharedDepth.push_back(surface);
    return surface;
}

// Shadow requests and the atlas.

uint32_t PCLightManager::ShadowMapSize(const LightRecord& r) {
    // Lights without the secondary flag get their full size. For the others the size falls with
    // the camera's distance from the lit cone.
    uint32_t size = ShadowAtlas::FloorPowerOfTwo(r.shadowMapSize);
    if (!r.secondary || !r.scene || size == 0) return size;
    const Matrix4& camera = r.scene->m_view.camera;
    const Matrix4& light = r.lightToWorld;
    float v[3], dir[3];
    for (int i = 0; i < 3; ++i) {
        v[i] = camera.m[3][i] - light.m[3][i];
        dir[i] = light.m[2][i];
    }
    // The offset from light to camera is split into a part along the light's axis and a part
    // across it, which needs row 2 of the light matrix to have unit length. The root below is held
    // at 0 because rounding can make its argument slightly negative on the axis.
    const float vv = v[0] * v[0] + v[1] * v[1] + v[2] * v[2];
    const float a = v[0] * dir[0] + v[1] * dir[1] + v[2] * dir[2];
    const float half = r.spotOuter * 0.5f;
    const float side = std::sqrt(std::max(0.0f, vv - a * a));
    // How far the camera is outside the cone's side, before its near plane and beyond its range;
    // the largest counts. With a half angle of 45 degrees, 10 along the axis, 20 across, a near
    // offset of 0 and a range of 15, these are 7.07, -10 and 7.36, so d is 7.36.
    const float d1 = std::max(0.0f, std::cos(half) * (side - a * std::tan(half)));
    const float d2 = r.nearOffset - a;
    const float d3 = std::sqrt(vv) - r.range;
    const float d = std::max(d1, std::max(d2, d3));
    const float* t = r.secondaryThresholds;
    // The thresholds must ascend. With 10, 20 and 40 and a size of 1024, a distance of 7.36 keeps
    // 1024, 15 gives 512, 30 gives 256 and 40 or more gives 128. A NaN distance keeps the full
    // size.
    if (!(d > t[0])) return size;
    if (d < t[1]) return size / 2;
    if (d < t[2]) return size / 4;
    return size / 8;
}

bool PCLightManager::RequestShadowMaps(LightRecord* record) {
    if (!record) return false;
    return m_atlas.RequestMaps(record, std::min(ShadowMapSize(*record), ShadowAtlas::kLargeSize), record->shadowViews);
}

void PCLightManager::PackShadowAtlas(uint32_t* width, uint32_t* height) {
    m_atlas.Pack();
    if (width) *width = m_atlas.Width();
    if (height) *height = m_atlas.Height();
}

// The frame's preparation (submission job).

void PCLightManager::WriteFalloffRows() {
    // The other table, that of the frame EndFrame has closed.
    const FrameTable& t = *m_tables[m_buildIndex ^ 1];
    uint32_t* texels = m_falloffTexels.get();
    std::memset(texels, 0, sizeof(uint32_t) * kFalloffWidth * kFalloffHeight);
    for (int32_t i = 0; i < t.resourceCount; ++i) {
        // The row of a resource released since then stays zero.
        if (!t.resources[i]) continue;
        uint32_t* row = texels + static_cast<size_t>(i) * kFalloffWidth;
        std::memcpy(row, t.resources[i]->FalloffTexels(), sizeof(uint32_t) * LightDataRecord::kFalloffTexels);
        // The last texel repeats its neighbour, so a lookup at the very end of the row reads the
        // same value.
        row[255] = row[254];
    }
    for (int32_t i = 0; i < t.sceneCount; ++i)
        WriteSceneRow(t.scenes[i], texels + static_cast<size_t>(96 + i) * kFalloffWidth);
    // Without the texture the rows are still made in memory, and the scenes' environments are
    // completed; only the upload is left out.
    if (!m_falloff) return;
    if (PCDeviceBaseTexture* device = m_falloff->GetDeviceTexture())
        device->Upload(reinterpret_cast<const uint8_t*>(texels));
}

// Fills the registers SetupCascadeViews writes, for frames in which it does not run. The six pixel
// registers are scale and offset pairs of 1 and 0, which leave cascade coordinates unchanged.
void PCLightManager::WriteNeutralConstants(PCStateManager* sm) {
    static const float kPixel[6][4] = {{1, 1, 1, 1}, {0, 0, 0, 0}, {1, 1, 1, 1},
                                       {0, 0, 0, 0}, {1, 1, 1, 1}, {0, 0, 0, 0}};
    static const float kVertex[4][4] = {{0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, -1, 1}};
    static const float kZero[4] = {0, 0, 0, 0};
    sm->SetPixelConstants(80, kPixel[0], 6);
    sm->SetVertexConstants(81, kVertex[0], 4);
    sm->SetPixelConstants(96, kZero, 1);
}

// Runs after EndFrame and before the frame's sets are selected. The neutral constants are written
// before the atlas is drawn, so that a directional light's cascades can replace them. Forgetting
// the loaded set matters because the state it stood for belongs to the last frame.
void PCLightManager::PrepareFrameLights(bool warmUpRuns) {
    WriteFalloffRows();
    PCDeviceManager* dm = GetDeviceManager();
    PCStateManager* sm = dm ? dm->StateManager() : nullptr;
    m_loaded = nullptr;
    if (!sm) return;
    sm->SetPixelShaderBoolMask(0);
    sm->SetAddress(15, 0);
    sm->SetTexture(15, m_falloff.get(), 0, 0.0f);
    // The shadow map is unbound while it is drawn into and bound again below; Direct3D 9 does not
    // define reading a texture that is also the render target.
    sm->SetTexture(14, nullptr, 0, 0.0f);
    if (sm->CacheWord(PCStateManager::kCacheRenderState + gfx::kRsClipPlaneEnable) != 0) sm->SetClipPlane(false);
    WriteNeutralConstants(sm);

    const FrameTable& t = *m_tables[m_buildIndex ^ 1];
    m_atlas.Reset(m_shadowMap ? m_shadowMap->Width() : 0, m_shadowMap ? m_shadowMap->Height() : 0);
    if (!t.shadowsOff) {
        // Directional lights ask first, ahead of the spot and other lights competing for the same
        // atlas.
        for (int32_t i = 0; i < t.recordCount; ++i) {
            LightRecord* r = t.records[i];
            if (r->kind == kLightDirectional && r->hasCasters && r->inUse) RequestShadowMaps(r);
        }
    }
    bool granted = false;
    for (int32_t i = 0; i < t.recordCount; ++i) {
        LightRecord* r = t.records[i];
        if (r->kind == kLightDirectional) continue;
        // Without shadows only the first light that falls back gets a map.
        if (t.shadowsOff && (!r->fallback || granted)) continue;
        // Only a granted request ends the search when shadows are off: if the first fallback light
        // gets no room, the next one may try.
        if (r->hasCasters && r->inUse && RequestShadowMaps(r)) granted = true;
    }
    sm->SetDepthState(gfx::kCmpLessEqual, true);
    sm->SetColorWrite(0xF);
    DrawShadowAtlas(warmUpRuns);

    if (m_shadowMap) {
        sm->SetAddress(14, 0);
        sm->SetTexture(14, m_shadowMap->SampledTexture(), m_depthTextureMode ? 1 : 0, 0.0f);
        if (m_fourCCDepth && sm->Device()) sm->Device()->SetSamplerState(14, gfx::kSampMipMapLodBias, kFmtGET4);
    }
    // SetupShadowView leaves the bias of its last light behind, which would shift the depth of the
    // scene drawn next. Zero is also the bit pattern of 0.0.
    if (sm->CacheWord(PCStateManager::kCacheRenderState + gfx::kRsDepthBias) != 0) sm->SetRenderState(gfx::kRsDepthBias, 0);
    if (sm->CacheWord(PCStateManager::kCacheRenderState + kRsSlopeScaleDepthBias) != 0)
        sm->SetRenderState(kRsSlopeScaleDepthBias, 0);
}

// Draws all granted requests between one push and one pop of the atlas surfaces. Without requests
// it does nothing unless a warm-up run wants the surfaces set.
void PCLightManager::DrawShadowAtlas(bool warmUpRuns) {
    PCDeviceManager* dm = GetDeviceManager();
    PCStateManager* sm = dm ? dm->StateManager() : nullptr;
    if (!sm || !m_shadowMap || !m_shadowMap->ColorSurface() || !m_shadowMap->DepthSurface()) return;
    const bool any = m_atlas.RequestCount() > 0;
    if (!any && !warmUpRuns) return;
    dm->PushColorSurface(m_shadowMap->ColorSurface());
    dm->PushDepthSurface(m_shadowMap->DepthSurface());
    if (m_depthTextureMode) sm->SetColorWrite(0);
    if (any) {
        uint32_t width = 0, height = 0;
        // Packing has to come before the loop, because it is what places the tiles that SlotTile
        // returns.
        PackShadowAtlas(&width, &height);
        for (int32_t i = 0; i < m_atlas.RequestCount(); ++i) {
            const ShadowAtlas::Request& request = m_atlas.RequestAt(i);
            ShadowAtlas::Tile tiles[4];
            const int32_t n = std::min<int32_t>(request.count, 4);
            for (int32_t k = 0; k < n; ++k) tiles[k] = m_atlas.SlotTile(request.firstSlot + k);
            SetupShadowView(request.record, tiles, request.size, warmUpRuns);
        }
    }
    dm->PopSurfaces();
    sm->SetColorWrite(0xF);
    if (PCRenderDevice* device = m_device) device->SetDrawScene(nullptr);
}

// Limits drawing to one tile and clears it. The viewport is given as fractions of the atlas: a
// tile of 512 at x = 512 in a width of 2048 starts at 0.25 and is 0.25 wide.
void PCLightManager::BindTile(const ShadowAtlas::Tile& tile) {
    PCDeviceManager* dm = GetDeviceManager();
    PCColorSurface* color = m_shadowMap->ColorSurface();
    const float w = static_cast<float>(m_atlas.Width()), h = static_cast<float>(m_atlas.Height());
    const float s = static_cast<float>(tile.size);
    color->SetViewportAndDepth(static_cast<float>(tile.x) / w, static_cast<float>(tile.y) / h, s / w, s / h, 0.0f, 1.0f);
    color->SetFullDepthRange(true);
    // Applied before the clear, which Direct3D 9 confines to the viewport; otherwise tiles already
    // drawn would be wiped.
    color->ApplyViewport();
    // White is the farthest depth in a colour shadow map.
    dm->Clear(gfx::kClearTarget | gfx::kClearZBuffer, 0xFFFFFFFFu, 1.0f, 0);
}

void PCLightManager::SetupShadowView(LightRecord* record, const ShadowAtlas::Tile* tiles, uint32_t size,
                                     bool warmUpRuns) {
    (void)size;
    PCDeviceManager* dm = GetDeviceManager();
    PCStateManager* sm = dm ? dm->StateManager() : nullptr;
    if (!record || !tiles || !sm || !m_shadowMap || !m_shadowMap->ColorSurface()) return;
    m_device->SetDrawScene(record->scene);
    m_shadowPass = {record->kind == kLightDirectional ? 24 : 16, -1, !warmUpRuns};
    const float* p = record->shadowParams;
    sm->SetRenderState(gfx::kRsDepthBias, Bits(p[0]));
    sm->SetRenderState(kRsSlopeScaleDepthBias, Bits(p[1]));
    sm->SetPixelConstant(4, p[0], p[1], 0.0f, 0.0f);
    if (record->kind == kLightDirectional)
        SetupCascadeViews(record, tiles, sm);
    else
        SetupSpotView(record, tiles[0], sm);
}

void PCLightManager::SetupSpotView(LightRecord* record, const ShadowAtlas::Tile& tile, PCStateManager* sm) {
    // A perspective projection needs a near distance above 0. A light with a near offset of 0 and
    // a range of 1000 gets 0.01.
    const float nearDistance = std::max(record->nearOffset, record->range * 0.00001f);
    Matrix4 projection;
    PerspectiveFov(projection, record->spotOuter, 1.0f, nearDistance, record->range);
    // Cropped before the projection is used for drawing and for the lookup matrix, so that both
    // agree.
    if (record->crop) CropToCasterBounds(projection, record->boundsMax, record->boundsMin);
    BindTile(tile);
    // Scaling light space pushes every caster back a little: the scale term
    // acts as a bias that grows with the distance from the light.
    const float k = record->shadowParams[2] + 1.0f;
    // With a scale term of 0.01 a caster at distance 100 is drawn at 101. The scaling is about the
    // light, so the caster keeps its place in the tile and only its depth moves.
    Matrix4 scale, view;
    Matrix4MakeScale(scale, Vector3{k, k, k, 0.0f});
    MatrixThen(view, record->worldToLight, scale);
    sm->SetViewMatrix(&view.m[0][0]);
    sm->SetProjectionMatrix(&projection.m[0][0]);
    record->casters[0].SortByClass(2);
    record->casters[0].DrawAll(2);
    Matrix4 texture, lightClip, shadow;
    TileTextureMatrix(texture, tile.x, tile.y, tile.size, m_atlas.Width(), m_atlas.Height());
    // The lookup goes through the unscaled light space. Taking the scaled view here would cancel
    // the bias.
    MatrixThen(lightClip, record->worldToLight, projection);
    MatrixThen(shadow, lightClip, texture);
    ToRegisters(record->shadow, shadow);
}

void PCLightManager::SetupCascadeViews(LightRecord* record, const ShadowAtlas::Tile* tiles, PCStateManager* sm) {
    static constexpr float kCascadeNear[4] = {-120000.0f, -90000.0f, -60000.0f, -60000.0f};
    const PCScene* scene = record->scene;
    if (!scene) return;
    const RenderViewDesc& view = scene->m_view;
    const float tanHalf = std::tan(view.fieldOfView * 0.5f);
    const Vector3 direction{record->direction[0], record->direction[1], record->direction[2], 0.0f};
    const int32_t count = std::min<int32_t>(record->shadowViews, 4);
    Matrix4 cascade[4];
    // All four are filled because the loops below read four, even when the light has fewer views.
    for (int32_t i = 0; i < 4; ++i) cascade[i] = Matrix4{};
    for (int32_t i = 0; i < count; ++i) {
        // Slice i reaches from range distance i to i + 1. Its sphere depends on the field of view,
        // aspect and distances but not on where the camera looks, so its radius holds steady while
        // the camera turns.
        const CascadeSphere sphere =
            CascadeSliceSphere(tanHalf, view.aspect, scene->m_rangeDistances[i + 1], scene->m_rangeDistances[i]);
        Vector3 centre;
        Matrix4TransformPoint(centre, view.camera, Vector3{0.0f, 0.0f, sphere.centreZ, 0.0f});
        Matrix4 lightView, projection;
        CascadeLightView(lightView, direction, centre, sphere.radius);
        // The near distances are negative to take in casters far behind the light view's origin,
        // which can still throw shadows into the slice.
        OrthoOffCenter(projection, -512.0f, -512.0f, 512.0f, 512.0f, kCascadeNear[i], sphere.radius);
        BindTile(tiles[i]);
        // Every cascade draws its casters through its own view.
        sm->SetViewMatrix(&lightView.m[0][0]);
        sm->SetProjectionMatrix(&projection.m[0][0]);
        if (i == 0) sm->UploadMatrices();
        record->casters[i].SortByClass(2);
        record->casters[i].DrawAll(2);
        Matrix4 texture, lightClip;
        TileTextureMatrix(texture, tiles[i].x, tiles[i].y, tiles[i].size, m_atlas.Width(), m_atlas.Height());
        MatrixThen(lightClip, lightView, projection);
        MatrixThen(cascade[i], lightClip, texture);
        std::memcpy(record->cascade[i], &cascade[i].m[0][0], sizeof record->cascade[i]);
    }
    // Cascades 1-3 as a scale and offset of cascade 0's coordinates.
    float v[4][3];
    // The largest magnitude in a column stands for the scale of that coordinate. All cascades look
    // along the same light direction, so their columns differ by a factor only, and the largest
    // entry avoids dividing by one that happens to be 0.
    for (int i = 0; i < 4; ++i)
        for (int c = 0; c < 3; ++c)
            v[i][c] = std::max(std::fabs(cascade[i].m[0][c]), std::max(std::fabs(cascade[i].m[1][c]), std::fabs(cascade[i].m[2][c])));
    float scaleOffset[6][4];
    for (int i = 1; i < 4; ++i) {
        float* a = scaleOffset[2 * (i - 1)];
        float* b = scaleOffset[2 * (i - 1) + 1];
        for (int c = 0; c < 3; ++c) {
            // If the largest entries are 0.002 in cascade 0 and 0.0005 in cascade 1, the scale is
            // 0.25; with both translations 0.5 the offset is 0.5 - 0.125 = 0.375.
            a[c] = v[0][c] != 0.0f ? v[i][c] / v[0][c] : 0.0f;
            b[c] = cascade[i].m[3][c] - cascade[0].m[3][c] * a[c];
        }
        a[3] = 0.0f;
        b[3] = 1.0f;
    }
    // An orthographic projection has no need of the fourth column, so it carries the depth along
    // the camera's axis instead. A camera at z = 100 looking along z gives an offset of -100, and
    // a point at z = 130 gets 30. The range distances sent below are on the same scale.
    Matrix4 m0 = cascade[0];
    const Matrix4& camera = view.camera;
    float depthOffset = 0.0f;
    for (int c = 0; c < 3; ++c) {
        m0.m[c][3] = camera.m[2][c];
        depthOffset -= camera.m[2][c] * camera.m[3][c];
    }
    m0.m[3][3] = depthOffset;
    float registers[4][4];
    ToRegisters(registers, m0);
    sm->SetVertexConstants(81, registers[0], 4);
    sm->SetPixelConstants(80, scaleOffset[0], 6);
    const float distances[4] = {scene->m_rangeDistances[0], scene->m_rangeDistances[1], scene->m_rangeDistances[2],
                                scene->m_rangeDistances[3]};
    sm->SetPixelConstants(96, distances, 1);
    Matrix4 identity;
    std::memcpy(record->shadow, &identity.m[0][0], sizeof record->shadow);
}

}  // namespace qel
