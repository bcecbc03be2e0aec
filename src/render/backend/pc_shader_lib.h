// Shader tables and libraries. A table is a numbered array of shader variants
// of one family: a u32 offset-array size (the variant count x 4), a u32 total
// size, the offsets (0xFFFFFFFF: no shader; entries may be shared), then the
// entries (a 16-byte header and a shader token stream). A library is a table
// streamed from a resource file behind a u32 kind word (0 vertex, else pixel).
// The shader manager shares shaders with the same non-zero hash across tables
// and counts references. Main thread only.
#pragma once
#include <cstdint>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "render/backend/pc_internal_resource.h"
#include "render/backend/pc_shader.h"

namespace qel {

class PCShaderManager {
public:
    // One more reference to the shader of `entry` (`size` bytes): the listed
    // one with the same non-zero hash, else a new one.
    PCPixelShader* AcquirePixelShader(const uint8_t* entry, uint32_t size, bool hasHeader);
    PCVertexShader* AcquireVertexShader(const uint8_t* entry, uint32_t size, bool hasHeader);
    // One reference less; at 0 the shader is deleted. Unknown shaders change nothing.
    void ReleasePixelShader(PCPixelShader* shader);
    void ReleaseVertexShader(PCVertexShader* shader);

    struct Counters {
        int32_t references = 0;
        int32_t created = 0;
        int32_t highestReferences = 0;
    };
    const Counters& PixelCounters() const { return m_pixel; }
    const Counters& VertexCounters() const { return m_vertex; }

private:
    template <class Shader>
    Shader* Acquire(std::vector<Shader*>& list, Counters& counters, const uint8_t* entry, uint32_t size,
                    bool hasHeader);
    template <class Shader>
    void Release(std::vector<Shader*>& list, Counters& counters, Shader* shader);

    Counters m_pixel, m_vertex;
    std::vector<PCPixelShader*> m_pixelShaders;    // newest first
    std::vector<PCVertexShader*> m_vertexShaders;
};

PCShaderManager& GetShaderManager();

class PCShaderTable {
public:
    // Checks the table before anything is built: a variant count past the
    // data, an offset or entry outside it, an entry length below 16 or past
    // the data, or code that does not start with a shader version token give
    // a table of 0 variants (and false from Valid). Pixel tables with
    // `copy` toggle each entry's family id by bit 0 of its variant index, in
    // place. Registers with the render device (for PrecreateShaders) unless
    // `doNotRegister`, the DontDeferShaderCreation setting is off or no device
    // has started.
    PCShaderTable(uint8_t* data, uint32_t size, bool pixel, bool copy, uint32_t resourceId,
                  bool doNotRegister = false);
    // A table whose shaders point into data that outlives it and is never
    // written (the built-in tables): copy flag 0.
    PCShaderTable(const uint8_t* data, uint32_t size, bool pixel, uint32_t resourceId, bool doNotRegister);
    virtual ~PCShaderTable();
    PCShaderTable(const PCShaderTable&) = delete;
    PCShaderTable& operator=(const PCShaderTable&) = delete;

    uint32_t VariantCount() const { return static_cast<uint32_t>(m_vertex.size() + m_pixel.size()); }
    bool Valid() const { return m_valid; }
    bool IsPixel() const { return m_isPixel; }
    // Null for a variant without a shader and for an index at or past the count.
    PCVertexShader* GetVertexShaderVariant(uint32_t index) const {
        return index < m_vertex.size() ? m_vertex[index] : nullptr;
    }
    PCPixelShader* GetPixelShaderVariant(uint32_t index) const {
        return index < m_pixel.size() ? m_pixel[index] : nullptr;
    }
    PCShaderBase* GetShaderVariant(uint32_t index) const;
    // The pixel shader of every variant (VariantCount entries; null where a
    // variant has none); null for a vertex table.
    PCPixelShader* const* PixelShaders() const { return m_isPixel ? m_pixel.data() : nullptr; }
    // The family id of a variant's entry as it is now (pixel libraries toggle
    // it by the variant's bit 0); 0 without a shader.
    uint32_t VariantFamilyId(uint32_t index) const;
    // Names the data file every shader of the table came from (PCShaderBase::Source).
    void SetShaderSource(const std::string& file);

private:
    bool Check(const uint8_t* data, uint32_t size, uint32_t resourceId) const;

    bool m_isPixel;
    bool m_valid = false;
    bool m_registered = false;
    const uint8_t* m_data = nullptr;
    std::vector<PCVertexShader*> m_vertex;
    std::vector<PCPixelShader*> m_pixel;
};

// The two kinds of table.
class PCVertexShaderTable final : public PCShaderTable {
public:
    PCVertexShaderTable(uint8_t* data, uint32_t size, bool copy, uint32_t resourceId, bool doNotRegister = false)
        : PCShaderTable(data, size, false, copy, resourceId, doNotRegister) {}
    PCVertexShaderTable(const uint8_t* data, uint32_t size, uint32_t resourceId, bool doNotRegister)
        : PCShaderTable(data, size, false, resourceId, doNotRegister) {}
};

class PCPixelShaderTable final : public PCShaderTable {
public:
    PCPixelShaderTable(uint8_t* data, uint32_t size, bool copy, uint32_t resourceId, bool doNotRegister = false)
        : PCShaderTable(data, size, true, copy, resourceId, doNotRegister) {}
    PCPixelShaderTable(const uint8_t* data, uint32_t size, uint32_t resourceId, bool doNotRegister)
        : PCShaderTable(data, size, true, resourceId, doNotRegister) {}
};

class IShaderLib {
public:
    virtual ~IShaderLib() = default;
    virtual bool ReceiveData(const uint8_t* data, uint32_t offset, uint32_t size, bool last) = 0;
    virtual void Release() = 0;
};

// A shader library resource. Lives in the engine arena, so that material
// records can point at it through their Ref32 slots.
class PCShaderLib final : public IShaderLib, public PCExternalResource {
public:
    static void* operator new(size_t size);
    static void* operator new(size_t size, const std::nothrow_t&) noexcept;
    static void operator delete(void* p);

    // `dataSize` bytes will arrive; `resourceId` names it in messages. Joins
    // the started render device's resource list.
    PCShaderLib(uint32_t dataSize, uint32_t resourceId = 0);
    ~PCShaderLib() override;
    // Copies the bytes at `offset` (bytes past the data size are refused);
    // with `last` builds the table over the bytes after the kind word.
    bool ReceiveData(const uint8_t* data, uint32_t offset, uint32_t size, bool last) override;
    // Deleted two frames later by the started render device (a frame being
    // drawn may still bind its shaders); at once without one.
    void Release() override;
    // Null until the data is complete.
    const PCShaderTable* Table() const { return m_table.get(); }
    uint32_t DataSize() const { return static_cast<uint32_t>(m_data.size()); }
    // The resource file the library is read from; its shaders carry the name.
    void SetSourceName(const char* file) { m_source = file != nullptr ? file : ""; }

private:
    std::vector<uint8_t> m_data;
    std::unique_ptr<PCShaderTable> m_table;
    uint32_t m_resourceId;
    std::string m_source;
};

}  // namespace qel
