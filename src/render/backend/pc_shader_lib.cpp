/*
 * Turns a block of shader bytes into shared shader objects. A library gathers the block piece by
 * piece and on the last piece builds a table over it; the table checks the whole block first, then
 * asks the one shader manager for each entry and gets a listed shader of equal hash or a new one.
 * A table holds one counted reference per filled variant and gives it back in its destructor. It
 * also keeps a pointer into the caller's bytes, so these must stay in place while the table lives.
 */
#include "render/backend/pc_shader_lib.h"

#include <algorithm>
#include <cstring>

#include "core/debug/debug_channels.h"
#include "core/memory/allocator.h"
#include "render/backend/pc_device_manager.h"
#include "render/backend/pc_render_device.h"

namespace qel {

namespace {

constexpr uint32_t kNoShader = 0xFFFFFFFF;
constexpr uint32_t kHeaderSize = sizeof(ShaderEntryHeader);

// Built byte by byte, so the value is little-endian and the address needs no alignment: bytes 01
// 02 00 00 give 513.
uint32_t Load32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}
void Store32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
uint16_t Load16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

uint64_t EntryHash(const uint8_t* entry) {
    return static_cast<uint64_t>(Load32(entry + 8)) | static_cast<uint64_t>(Load32(entry + 12)) << 32;
}

}  // namespace

// ---------------------------------------------------------------------------
// Shader manager

template <class Shader>
Shader* PCShaderManager::Acquire(std::vector<Shader*>& list, Counters& counters, const uint8_t* entry, uint32_t size,
                                 bool hasHeader) {
    ++counters.references;
    counters.highestReferences = std::max(counters.highestReferences, counters.references);
    // Zero stands for "do not share": an entry without a full header skips the search below and
    // gets a shader of its own.
    const uint64_t hash = hasHeader && size >= kHeaderSize ? EntryHash(entry) : 0;
    if (hash != 0)
        for (Shader* s : list)
            if ((static_cast<uint64_t>(s->Header().hashLow) | static_cast<uint64_t>(s->Header().hashHigh) << 32) ==
                hash) {
                ++s->refCount;
                return s;
            }
    auto* shader = new (std::nothrow) Shader(entry, size, hasHeader);
    if (!shader) {
        // Takes back the count made on entry, since the caller receives no reference that it could
        // release.
        --counters.references;
        return nullptr;
    }
    list.insert(list.begin(), shader);
    ++counters.created;
    return shader;
}

template <class Shader>
void PCShaderManager::Release(std::vector<Shader*>& list, Counters& counters, Shader* shader) {
    if (!shader) return;
    --counters.references;
    auto it = std::find(list.begin(), list.end(), shader);
    if (it == list.end()) return;
    // Variants and tables that share the shader each hold a count, so it stays listed until the
    // last of them lets go.
    if (--shader->refCount > 0) return;
    list.erase(it);
    delete shader;
    --counters.created;
}

PCPixelShader* PCShaderManager::AcquirePixelShader(const uint8_t* entry, uint32_t size, bool hasHeader) {
    return Acquire(m_pixelShaders, m_pixel, entry, size, hasHeader);
}
PCVertexShader* PCShaderManager::AcquireVertexShader(const uint8_t* entry, uint32_t size, bool hasHeader) {
    return Acquire(m_vertexShaders, m_vertex, entry, size, hasHeader);
}
void PCShaderManager::ReleasePixelShader(PCPixelShader* shader) { Release(m_pixelShaders, m_pixel, shader); }
void PCShaderManager::ReleaseVertexShader(PCVertexShader* shader) { Release(m_vertexShaders, m_vertex, shader); }

PCShaderManager& GetShaderManager() {
    static PCShaderManager manager;
    return manager;
}

// ---------------------------------------------------------------------------
// Tables

bool PCShaderTable::Check(const uint8_t* data, uint32_t size, uint32_t id) const {
    auto refuse = [id](const char* why) {
        QEL_DPRINTF(g_dcRender, "Shader library %u: %s; it has no shaders\n", id, why);
        return false;
    };
    if (!data || size < 8) return refuse("shorter than its table header");
    const uint32_t arrayBytes = Load32(data);
    // The size was tested first, so size - 8 cannot wrap. In a block of 40 bytes an array size of
    // 12 means 3 variants, with offsets in bytes 8 to 19 and entries from byte 20 on.
    if (arrayBytes % 4 != 0 || arrayBytes > size - 8) return refuse("variant count past the data");
    const uint32_t count = arrayBytes / 4;
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t offset = Load32(data + 8 + 4 * i);
        if (offset == kNoShader) continue;
        // The offset is compared with size before the subtraction, which would wrap otherwise. In
        // that 40-byte block offset 20 leaves exactly 20 bytes, the smallest entry (header and one
        // token); offset 24 leaves 16 and is refused.
        if (offset < 8 + arrayBytes || offset > size || size - offset < kHeaderSize + 4)
            return refuse("an entry outside the table");
        const uint32_t length = Load16(data + offset + 4);
        if (length < kHeaderSize + 4 || length > size - offset) return refuse("an entry length outside the table");
        const uint32_t version = Load32(data + offset + kHeaderSize);
        // The mask drops the lowest bit of the upper half, so version tokens starting with 0xFFFE
        // (vertex) and 0xFFFF (pixel) both pass.
        if ((version & 0xFFFE0000u) != 0xFFFE0000u) return refuse("an entry without a shader version");
    }
    return true;
}

PCShaderTable::PCShaderTable(const uint8_t* data, uint32_t size, bool pixel, uint32_t resourceId, bool doNotRegister)
    // Without the copy flag nothing is written through the pointer.
    : PCShaderTable(const_cast<uint8_t*>(data), size, pixel, false, resourceId, doNotRegister) {}

PCShaderTable::PCShaderTable(uint8_t* data, uint32_t size, bool pixel, bool copy, uint32_t resourceId,
                             bool doNotRegister)
    : m_isPixel(pixel) {
    if (!doNotRegister) {
        PCRenderDevice* device = GetPCRenderDevice();
        PCDeviceManager* dm = GetDeviceManager();
        // Registration comes before the check, so a refused table is registered too, with 0
        // variants. The destructor goes by m_registered and does not read the setting again.
        if (device && dm && dm->CurrentSettings().dontDeferShaderCreation) {
            device->RegisterShaderTable(this);
            m_registered = true;
        }
    }
    if (!Check(data, size, resourceId)) return;
    m_valid = true;
    m_data = data;
    const uint32_t count = Load32(data) / 4;
    auto offsetOf = [data](uint32_t i) { return Load32(data + 8 + 4 * i); };
    // Must run before the shaders are acquired, because a new shader copies its header. Variant 3
    // with family id 0x20 becomes 0x21, while variant 2 keeps its id.
    if (pixel && copy) {
        for (uint32_t i = 0; i < count; ++i)
            if (offsetOf(i) != kNoShader && (i & 1))
                Store32(data + offsetOf(i), Load32(data + offsetOf(i)) ^ 1u);
        // Entries may overlap: a toggled word can be another entry's length
        // or version, which the check above saw before the toggle.
        if (!Check(data, size, resourceId)) {
            m_valid = false;
            m_data = nullptr;
            return;
        }
    }
    PCShaderManager& manager = GetShaderManager();
    // A variant without an entry still pushes a null, so that a position in the list equals the
    // variant index.
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t offset = offsetOf(i);
        const uint8_t* entry = offset == kNoShader ? nullptr : data + offset;
        const uint32_t length = entry ? Load16(entry + 4) : 0;
        if (pixel)
            m_pixel.push_back(entry ? manager.AcquirePixelShader(entry, length, true) : nullptr);
        else
            m_vertex.push_back(entry ? manager.AcquireVertexShader(entry, length, true) : nullptr);
    }
}

PCShaderTable::~PCShaderTable() {
    if (m_registered)
        if (PCRenderDevice* device = GetPCRenderDevice()) device->UnregisterShaderTable(this);
    PCShaderManager& manager = GetShaderManager();
    for (PCPixelShader* s : m_pixel) manager.ReleasePixelShader(s);
    for (PCVertexShader* s : m_vertex) manager.ReleaseVertexShader(s);
}

// Read from the table's bytes and not from the shader: a shader shared by hash carries the header
// of the entry that first created it, whose family id may differ.
uint32_t PCShaderTable::VariantFamilyId(uint32_t index) const {
    if (!m_data || index >= VariantCount()) return 0;
    const uint32_t offset = Load32(m_data + 8 + 4 * index);
    return offset == kNoShader ? 0 : Load32(m_data + offset);
}

void PCShaderTable::SetShaderSource(const std::string& file) {
    for (PCPixelShader* s : m_pixel)
        if (s) s->SetSource(file);
    for (PCVertexShader* s : m_vertex)
        if (s) s->SetSource(file);
}

PCShaderBase* PCShaderTable::GetShaderVariant(uint32_t index) const {
    if (m_isPixel) return GetPixelShaderVariant(index);
    return GetVertexShaderVariant(index);
}

// ---------------------------------------------------------------------------
// Libraries

void* PCShaderLib::operator new(size_t size) {
    // A plain operator new must not return null, so a failed allocation is turned into the
    // exception here; the nothrow form below passes the null on.
    void* p = GetDefaultAllocator()->Alloc(size, kMemTagMisc);
    if (!p) throw std::bad_alloc();
    return p;
}
void* PCShaderLib::operator new(size_t size, const std::nothrow_t&) noexcept {
    return GetDefaultAllocator()->Alloc(size, kMemTagMisc);
}
void PCShaderLib::operator delete(void* p) { GetDefaultAllocator()->Free(p); }

namespace {
PCExternalResource** DeviceResourceList() {
    PCRenderDevice* device = GetPCRenderDevice();
    return device ? device->ExternalResourceList() : nullptr;
}
}  // namespace

PCShaderLib::PCShaderLib(uint32_t dataSize, uint32_t resourceId)
    : PCExternalResource(DeviceResourceList()), m_data(dataSize), m_resourceId(resourceId) {}

PCShaderLib::~PCShaderLib() { m_table.reset(); }

// Either path ends in deletion, so the library must have been created with new, and the caller
// must not use it afterwards.
void PCShaderLib::Release() {
    if (PCRenderDevice* device = GetPCRenderDevice()) {
        device->DeferRelease(this);
        return;
    }
    delete this;
}

bool PCShaderLib::ReceiveData(const uint8_t* data, uint32_t offset, uint32_t size, bool last) {
    // Testing the offset first keeps the subtraction from wrapping. With 100 data bytes, 20 bytes
    // at offset 90 are refused because only 10 remain; a refused last piece builds no table.
    if (offset > m_data.size() || size > m_data.size() - offset) {
        QEL_DPRINTF(g_dcRender, "Shader library %u: %u bytes at %u pass its %zu bytes; refused\n", m_resourceId,
                    size, offset, m_data.size());
        return false;
    }
    if (size) std::memcpy(m_data.data() + offset, data, size);
    if (!last) return true;
    // The old table gives up its references before the new one acquires any, so shaders that only
    // it held are deleted and not found again by hash.
    m_table.reset();
    // Fewer than 4 bytes hold no kind word: the result is a vertex table over null data, which the
    // check refuses, leaving 0 variants.
    const bool pixel = m_data.size() >= 4 && Load32(m_data.data()) != 0;
    uint8_t* table = m_data.size() >= 4 ? m_data.data() + 4 : nullptr;
    const uint32_t tableSize = m_data.size() >= 4 ? static_cast<uint32_t>(m_data.size() - 4) : 0;
    if (pixel)
        m_table = std::make_unique<PCPixelShaderTable>(table, tableSize, true, m_resourceId);
    else
        m_table = std::make_unique<PCVertexShaderTable>(table, tableSize, true, m_resourceId);
    // The name is applied only here, so it has to be set before the last piece arrives. Shaders
    // that already carry a file name from another library keep it.
    if (!m_source.empty()) m_table->SetShaderSource(m_source);
    return true;
}

}  // namespace qel
