/*
 * Turns vertex layouts into device vertex declarations and keeps them in a list keyed by layout
 * and signature hashes. A cache lookup that misses builds an element list, either straight from
 * the layout or by matching a signature's entries against it, and hands it to a new declaration
 * object that the cache owns. That object makes its device declaration at once if the device is
 * ready, and can drop and remake it later from the element list it keeps. At draw time Apply sends
 * the declaration, the stream of defaults and two shader constants to the state manager and
 * device.
 */
#include "render/backend/pc_stream_decl.h"

#include <algorithm>
#include <cstring>

#include "render/backend/material_slot_block.h"
#include "render/backend/pc_device_manager.h"
#include "render/backend/pc_state_manager.h"
#include "render/backend/vertex_layout.h"

namespace qel {

namespace {

constexpr uint32_t kDefaultStride = 16;  // one float4 per missing attribute

// The layout's type code is the index into the table. Codes 19 and 20 give the same short types as
// 9 and 10; they differ in the texture-coordinate scale that GetStreamDeclForSignature picks for
// them. Codes above 20 count as unused.
uint8_t DeclTypeOf(uint32_t type) {
    static constexpr uint8_t kTypes[21] = {
        gfx::kDeclFloat1, gfx::kDeclFloat2,   gfx::kDeclFloat3,  gfx::kDeclFloat4,   gfx::kDeclColor,
        gfx::kDeclColor,  gfx::kDeclColor,    gfx::kDeclColor,   gfx::kDeclUByte4,   gfx::kDeclShort2,
        gfx::kDeclShort4, gfx::kDeclUByte4N,  gfx::kDeclShort2N, gfx::kDeclShort4N,  11 /* USHORT2N */,
        12 /* USHORT4N */, 13 /* UDEC3 */,    14 /* DEC3N */,    gfx::kDeclUnused,   gfx::kDeclShort2,
        gfx::kDeclShort4};
    return type <= 20 ? kTypes[type] : static_cast<uint8_t>(gfx::kDeclUnused);
}

// Usage of a signature's usage code; other codes leave it as it was.
void ApplyUsageCode(uint16_t code, gfx::VertexElement* e) {
    switch (code) {
        case 1: e->usage = gfx::kUsagePosition; e->usageIndex = 0; break;
        case 2: e->usage = gfx::kUsageBlendWeight; e->usageIndex = 0; break;
        case 3: e->usage = gfx::kUsageBlendIndices; e->usageIndex = 0; break;
        case 4: e->usage = gfx::kUsageNormal; e->usageIndex = 0; break;
        case 5: e->usage = gfx::kUsageBinormal; e->usageIndex = 0; break;
        case 6: e->usage = gfx::kUsageTangent; e->usageIndex = 0; break;
        case 7: e->usage = gfx::kUsageColor; e->usageIndex = 0; break;
        case 8: e->usage = gfx::kUsageColor; e->usageIndex = 1; break;
        default:
            // Codes 9 to 16 are texture coordinates 0 to 7, so code 12 gives index 3.
            if (code >= 9 && code <= 16) {
                e->usage = gfx::kUsageTexCoord;
                e->usageIndex = static_cast<uint8_t>(code - 9);
            }
            break;
    }
}

// Linear scan in layout order: with duplicate keys the first element wins, and null means the
// layout lacks the attribute.
const VertexLayoutElement* FindElement(const VertexLayout* layout, uint32_t key) {
    const VertexLayoutElement* e = layout->Elements();
    for (uint16_t i = 0; i < layout->count; ++i)
        if (e[i].key == key) return &e[i];
    return nullptr;
}

}  // namespace

PCStreamDecl::PCStreamDecl(const Key& key, std::vector<gfx::VertexElement> elements, uint8_t stride,
                           std::vector<float> defaults, const float scales[4], const float normalUnpack[4],
                           PCStaticPool* pool)
    : m_key(key), m_elements(std::move(elements)), m_defaults(std::move(defaults)), m_stride(stride) {
    // The size is taken from the member arrays, because the parameters are plain pointers despite
    // their [4].
    std::memcpy(m_scales, scales, sizeof m_scales);
    std::memcpy(m_normal, normalUnpack, sizeof m_normal);
    if (!m_defaults.empty() && pool) {
        m_defaultsBuffer = std::make_unique<PCStaticVertexBuffer>(pool);
        // Each missing attribute is one 16-byte vertex of four floats, so the float count over 4
        // is the vertex count.
        m_defaultsBuffer->Init(m_defaults.data(), kDefaultStride, static_cast<uint32_t>(m_defaults.size() / 4),
                               nullptr);
    }
    // Must come last: OnCreateDevice reads the element list set up above.
    CreateIfDeviceReady();
}

PCStreamDecl::~PCStreamDecl() {
    m_defaultsBuffer.reset();
    OnDestroyDevice();
}

// Does nothing when the declaration exists, so repeated calls don't leak one. A missing device
// just returns false, while a refused declaration is also reported through FailDevice.
bool PCStreamDecl::OnCreateDevice() {
    if (m_declaration) return true;
    PCDeviceManager* dm = GetDeviceManager();
    if (!dm || !dm->Device()) return false;
    // The end marker goes on a copy, so that m_elements stays free of it for Elements() and for
    // the next creation.
    std::vector<gfx::VertexElement> list = m_elements;
    list.push_back(gfx::kDeclEnd);
    if (!gfx::Succeeded(dm->Device()->CreateVertexDeclaration(list.data(), &m_declaration))) {
        m_declaration = nullptr;
        FailDevice();
        return false;
    }
    return true;
}

// The pointer is cleared after the release, so a second call does nothing and OnCreateDevice knows
// it must make a new one.
void PCStreamDecl::OnDestroyDevice() {
    if (m_declaration) m_declaration->Release();
    m_declaration = nullptr;
}

void PCStreamDecl::Apply(PCStateManager* sm) {
    if (!sm) return;
    sm->SetStreamLayout(m_declaration);
    // A stride of 0 makes every vertex read the same defaults. The byte offset is the buffer's
    // base vertex times 16, so base vertex 5 starts at byte 80. Without a defaults buffer, stream
    // 1 is left as it was.
    if (m_defaultsBuffer && m_defaultsBuffer->GetD3DBuffer() && sm->Device())
        sm->Device()->SetStreamSource(1, m_defaultsBuffer->GetD3DBuffer(),
                                      m_defaultsBuffer->GetBaseVertex() * kDefaultStride, 0);
    sm->SetVertexConstants(254, m_scales, 1);
    sm->SetVertexConstants(21, m_normal, 1);
}

PCStreamDecl* PCStreamDeclCache::Find(const PCStreamDecl::Key& key) const {
    for (const auto& d : m_decls)
        if (d->GetKey() == key) return d.get();
    return nullptr;
}

// Destroys the declarations, so pointers handed out by the two lookup methods must not be used
// afterwards.
void PCStreamDeclCache::Clear() { m_decls.clear(); }

PCStreamDecl* PCStreamDeclCache::GetStreamDecl(const VertexLayout* layout) {
    if (!layout || layout->hash == 0) return nullptr;
    // The plain form keys on both halves of the layout hash with signature 0; the signature form
    // below puts its own key there and leaves the high half 0.
    const PCStreamDecl::Key key{static_cast<uint32_t>(layout->hash), static_cast<uint32_t>(layout->hash >> 32), 0, 0};
    if (PCStreamDecl* d = Find(key)) return d;
    std::vector<gfx::VertexElement> elements;
    // Attributes with no named usage become texture coordinates 4, 5, 6 and so on in layout order,
    // after the four named sets.
    uint8_t otherTexcoord = 4;
    const VertexLayoutElement* e = layout->Elements();
    for (uint16_t i = 0; i < layout->count; ++i) {
        gfx::VertexElement out{0, e[i].offset, DeclTypeOf(e[i].type), 0, gfx::kUsageTexCoord, 0};
        const uint32_t k = e[i].key;
        auto is = [k](VertexAttribute a) { return k == VertexAttributeKey(a); };
        if (is(kAttrPosition)) out.usage = gfx::kUsagePosition;
        else if (is(kAttrNormal)) out.usage = gfx::kUsageNormal;
        else if (is(kAttrTangent)) out.usage = gfx::kUsageTangent;
        else if (is(kAttrBinormal)) out.usage = gfx::kUsageBinormal;
        else if (is(kAttrSkinWeights)) out.usage = gfx::kUsageBlendWeight;
        else if (is(kAttrSkinIndices)) out.usage = gfx::kUsageBlendIndices;
        else if (is(kAttrColor1)) out.usage = gfx::kUsageColor;
        else if (is(kAttrColor2)) out.usage = gfx::kUsageColor, out.usageIndex = 1;
        else if (is(kAttrTexcoord1)) out.usageIndex = 0;
        else if (is(kAttrTexcoord2)) out.usageIndex = 1;
        else if (is(kAttrTexcoord3)) out.usageIndex = 2;
        else if (is(kAttrTexcoord4)) out.usageIndex = 3;
        else out.usageIndex = otherTexcoord++;
        elements.push_back(out);
    }
    const float scales[4] = {0, 0, 0, 0};
    const float normal[4] = {2.0f, -1.0f, 0, 0};
    // Inserting at the front moves the owning pointers but not the declarations, so addresses
    // returned earlier stay valid.
    m_decls.insert(m_decls.begin(),
                   std::make_unique<PCStreamDecl>(key, std::move(elements), layout->stride0, std::vector<float>{},
                                                  scales, normal, m_pool));
    return m_decls.front().get();
}

// Walks the signature's entries, resolves each to a layout element or a default, and collects the
// scales and normal constants on the way. The result is cached per layout, signature and mode
// pair.
PCStreamDecl* PCStreamDeclCache::GetStreamDeclForSignature(const VertexLayout* layout,
                                                           const MaterialSlotBlock* signature,
                                                           uint32_t signatureCount, bool alternate,
                                                           bool secondMode) {
    if (!layout || layout->hash == 0 || !signature) return nullptr;
    // The two mode flags are folded into the key, as each mode can select other entries. A low
    // hash of 0x10 gives 0x10 plain, 0x11 for alternate, and 0xFFFFFFEF for the second mode alone.
    uint32_t signatureKey = static_cast<uint32_t>(signature->hash) | (alternate ? 1u : 0u);
    if (secondMode) signatureKey = ~signatureKey;
    const PCStreamDecl::Key key{static_cast<uint32_t>(layout->hash), 0, signatureKey, 0};
    if (PCStreamDecl* d = Find(key)) return d;

    // Neither the caller's checked count nor the block's own count is exceeded when reading
    // entries.
    const uint32_t n = std::min(signatureCount, signature->count);
    const MaterialSlotEntry* entries = signature->Entries();
    // Bit 0 is the alternate flag; exactly one of bits 1 and 2 is set by the second mode.
    // Alternate without second mode gives 5, so an entry with mask 4 is skipped and one with mask
    // 2 is kept.
    const uint8_t mode = static_cast<uint8_t>((alternate ? 1 : 0) | (secondMode ? 2 : 4));
    float scales[4] = {0, 0, 0, 0};
    float normal[4] = {2.0f, -1.0f, 0, 0};
    std::vector<gfx::VertexElement> elements;
    std::vector<float> defaults;
    for (uint32_t i = 0; i < n; ++i) {
        const MaterialSlotEntry& entry = entries[i];
        if (entry.modeMask & mode) continue;
        const VertexLayoutElement* found = FindElement(layout, entry.attributeId);
        // The fallback chain: only indices inside the signature, at most n
        // steps, so that a cycle ends.
        uint32_t next = entry.fallback;
        // With n = 3 and entries 0 and 2 falling back to each other, entry 0 tries 2, 0, 2 and
        // then takes its defaults. An index of n or more ends the chain at once.
        for (uint32_t step = 0; !found && step < n && next < n; ++step) {
            found = FindElement(layout, entries[next].attributeId);
            next = entries[next].fallback;
        }
        gfx::VertexElement out{0, 0, gfx::kDeclFloat4, 0, 0, 0};
        ApplyUsageCode(entry.usage, &out);
        // There is one scale per component of a single constant, so coordinate sets 4 and up get
        // none.
        const bool texcoord03 = out.usage == gfx::kUsageTexCoord && out.usageIndex < 4 && entry.usage >= 9;
        if (found) {
            out.offset = found->offset;
            out.type = DeclTypeOf(found->type);
            // Types 19 and 20 hold fixed-point shorts: a raw 4096 times 1/2048 is 2.0. Other types
            // are passed through with 1.
            if (texcoord03) scales[out.usageIndex] = (found->type == 19 || found->type == 20) ? 1.0f / 2048.0f : 1.0f;
            // Usage 4 is the normal and type 2 is three floats, which need no unpacking: scale 1
            // and offset 0 replace the default 2 and -1 that take 0..1 to -1..1.
            if (entry.usage == 4 && found->type == 2) {
                normal[0] = 1.0f;
                normal[1] = 0.0f;
            }
        } else {
            out.stream = 1;
            // Read before the insert, so it is this attribute's own start: with two attributes
            // already stored, 8 / 4 * 16 = 32.
            out.offset = static_cast<uint16_t>(defaults.size() / 4 * kDefaultStride);
            defaults.insert(defaults.end(), entry.defaults, entry.defaults + 4);
            if (texcoord03) scales[out.usageIndex] = 1.0f;
        }
        elements.push_back(out);
    }
    // Orders by stream, then by offset. Two entries can resolve to the same layout element through
    // fallbacks; the stable sort keeps those in signature order.
    std::stable_sort(elements.begin(), elements.end(), [](const gfx::VertexElement& a, const gfx::VertexElement& b) {
        return a.stream != b.stream ? a.stream < b.stream : a.offset < b.offset;
    });
    m_decls.insert(m_decls.begin(), std::make_unique<PCStreamDecl>(key, std::move(elements), layout->stride0,
                                                                   std::move(defaults), scales, normal, m_pool));
    return m_decls.front().get();
}

}  // namespace qel
