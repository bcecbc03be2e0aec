// Render models: the shared, read-only geometry of one "Mesh" blob (layout in
// formats/mesh_format.h), cut into levels of detail and primitive groups,
// with its vertices and indices copied once into the device's static pool.
// Filled and resolved on the game thread while resources load; read-only
// afterwards (the submission job reads it), apart from the foreground flag.
#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "render/backend/formats/mesh_format.h"
#include "render/backend/pc_buffer_pools.h"
#include "render/backend/pc_internal_resource.h"

namespace qel {

class IMaterial;
class PCRenderDevice;
class PCStreamDecl;
class TextureMap;
struct VertexLayout;

// The drawable state of one primitive group. The model keeps the defaults;
// instances copy them on their first change.
// A stream declaration the drawing job caches on the group state it draws.
// The game thread copies that state for the next frame while a job of the
// frame before may still be filling the cache, so the slot is one word read
// and written whole (the copy takes whichever value it sees: both are right).
struct CachedStreamDecl {
    CachedStreamDecl() = default;
    CachedStreamDecl(const CachedStreamDecl& other) : m_decl(other.Get()) {}
    CachedStreamDecl& operator=(const CachedStreamDecl& other) {
        Set(other.Get());
        return *this;
    }
    PCStreamDecl* Get() const { return m_decl.load(std::memory_order_relaxed); }
    void Set(PCStreamDecl* decl) { m_decl.store(decl, std::memory_order_relaxed); }

private:
    std::atomic<PCStreamDecl*> m_decl{nullptr};
};

struct PrimGroupState {
    IMaterial* material = nullptr;
    TextureMap* textures[4] = {};
    float fade = 1.0f;             // drawn only while above 0
    uint32_t renderFlags = 0;      // bit 6 unculled, 8 no colour writes (legacy), 10 depth always, 29 depth bias
    uint32_t* stencil = nullptr;   // eleven words, or null for the material's default
    CachedStreamDecl layouts[2];   // cached on first draw: depth pass, then every other pass
    uint32_t visibility = 0;       // bit 0 hidden; bit 1 set with it on materials whose pass word has bit 28
    float sortBias = 0.0f;
};

class RenderMesh : public RenderResource {
public:
    // Header centre and radius; zeros and false before resolve.
    virtual bool GetBoundingSphere(float centre[4], float* radius) const = 0;
    virtual bool GetBoundingBox(float minimum[4], float maximum[4]) const = 0;
    virtual uint32_t GetBoneCount() const = 0;
    // No bounds check: callers stay below GetBoneCount.
    virtual uint32_t GetBoneId(uint32_t index) const = 0;
    virtual const PrimGroupState* GetPrimGroupDefaults() const = 0;
    virtual MeshHeader* GetMesh() const = 0;
    virtual uint32_t GetMatrixCount() const = 0;
    virtual uint32_t GetResourceWord() const = 0;
};

class PCRenderModel final : public RenderMesh, public PCExternalResource {
public:
    // Takes a resource-data block of `size` bytes (32-byte aligned). With a
    // null device the block comes from the engine heap and no buffers are
    // made (tools and tests that only read the layout).
    PCRenderModel(PCRenderDevice* device, uint32_t size);
    ~PCRenderModel() override;

    // Objects live in the engine arena: resources refer to each other by Ref32.
    static void* operator new(size_t size);
    static void operator delete(void* block);

    // Queued on the device's deferred-release list (deleted at once without a device).
    void Release() override;
    uint32_t GetMemorySize() const override;
    // Bytes past the data size are refused (logged on "Render"); nothing is copied.
    void ReceiveData(const uint8_t* data, uint32_t size, uint32_t offset) override;
    uint8_t* GetData() override { return m_data; }
    // Builds the run-time model once; later calls do nothing. Data that
    // cannot fit its resource is fatal ("Corrupt mesh data passed into
    // PCRenderMesh constructor!", with the source name); data that fits but
    // cannot be drawn safely leaves the model unusable (kind -1).
    void Resolve() override;
    // What Resolve will find, without changing anything: kCorrupt is the fatal
    // path (with `why`). Only meaningful before Resolve.
    MeshVerdict CheckData(std::string* why) const;

    bool GetBoundingSphere(float centre[4], float* radius) const override;
    bool GetBoundingBox(float minimum[4], float maximum[4]) const override;
    uint32_t GetBoneCount() const override;
    uint32_t GetBoneId(uint32_t index) const override;
    const PrimGroupState* GetPrimGroupDefaults() const override { return m_defaults; }
    MeshHeader* GetMesh() const override { return m_mesh; }
    uint32_t GetMatrixCount() const override;
    uint32_t GetResourceWord() const override;

    // The file the data came from, for the corrupt-data message.
    void SetSourceName(const char* name) { m_sourceName = name ? name : ""; }
    uint32_t DataSize() const { return m_size; }
    PCRenderDevice* Device() const { return m_device; }
    bool IsResolved() const { return m_resolved; }
    bool IsUsable() const { return m_mesh && m_mesh->kind != kMeshKindUnusable; }
    // Rows once resolved (null before, or for a mesh stored unusable).
    MeshGroupRow* GroupRows() const { return m_groups; }
    uint16_t GroupCount() const { return m_groupCount; }
    MeshVertexRow* VertexRows() const { return m_rows; }
    uint16_t VertexRowCount() const { return m_rowCount; }
    const uint16_t* IndexData() const { return m_indices; }
    // The row's static vertex buffer (null without a device or for a row of another model).
    PCStaticVertexBuffer* RowVertexBuffer(const MeshVertexRow& row) const;
    // The row's vertex layout, finalised (null where RowVertexBuffer is).
    const VertexLayout* RowLayout(const MeshVertexRow& row) const;
    PCStaticIndexBuffer* IndexBuffer() const { return m_indexBuffer.get(); }
    // Why the model was made unusable, empty when it was not.
    const std::string& UnusableReason() const { return m_unusable; }

private:
    // The record slot `word` as a position in the data; false when it names
    // no place inside it.
    bool SlotPosition(uint32_t word, uint32_t* pos) const;
    // Count and first entry of the reference table in record slot `word`
    // (an empty table when the slot is null).
    bool ReferenceTable(uint32_t word, uint32_t* count, const uint32_t** entries) const;
    [[noreturn]] void Corrupt(const std::string& why) const;

    PCRenderDevice* m_device;
    uint32_t m_size;
    uint8_t* m_data = nullptr;
    MeshHeader* m_mesh = nullptr;
    uint16_t m_groupCount = 0;
    MeshGroupRow* m_groups = nullptr;
    uint16_t m_rowCount = 0;
    MeshVertexRow* m_rows = nullptr;
    const uint32_t* m_boneTable = nullptr;
    void* m_auxiliary = nullptr;
    const uint16_t* m_indices = nullptr;
    std::unique_ptr<PCStaticIndexBuffer> m_indexBuffer;
    std::vector<std::unique_ptr<PCStaticVertexBuffer>> m_vertexBuffers;
    std::vector<VertexLayout*> m_rowLayouts;  // by the same index
    PrimGroupState* m_defaults = nullptr;
    bool m_resolved = false;
    std::string m_sourceName;
    std::string m_unusable;
};

}  // namespace qel
