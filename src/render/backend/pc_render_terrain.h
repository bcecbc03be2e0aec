// Level terrain: the static geometry of a unit as one render resource (layout
// in formats/terrain_format.h): a node tree for visibility, primitive groups
// (index ranges sharing a material, a vertex buffer and four textures), vertex
// buffers and one index buffer in the device's static pool. Each frame the
// scene hands it the visible nodes with the lights that touch them; Draw turns
// them into sorted items and packs runs of them into drawables on the scene's
// lists and the shadow-casting lights' caster lists.
//
// Threads: filled, resolved and drawn on the game thread; the drawables it
// makes live in the frame heap and are drawn by the submission job.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/math/matrix.h"
#include "render/backend/formats/terrain_format.h"
#include "render/backend/pc_buffer_pools.h"
#include "render/backend/pc_internal_resource.h"
#include "render/backend/pc_render_model.h"
#include "render/backend/pc_render_model_instance.h"
#include "render/scene/draw_list.h"

namespace qel {

class PCMaterial;
class PCRenderDevice;
class PCRenderLight;
class PCScene;
struct LightRecord;
struct LightSet;
struct VertexLayout;

// One record per terrain node, built by the scene each frame.
struct TerrainNodeLights {
    uint8_t visible;
    uint8_t subScene;        // use the current scene's first sub-scene
    uint8_t shadowKeyMask;   // the light views this node's casters may reach
    uint8_t pad[5];
    uint64_t lightMask[2];   // lights 0-63, 64-127 of the light table
    uint64_t shadowMask[2];  // the same for shadow-casting lights
};
static_assert(offsetof(TerrainNodeLights, lightMask) == 8 && offsetof(TerrainNodeLights, shadowMask) == 24 &&
              sizeof(TerrainNodeLights) == 40);

// A triangle list handed to a capture: `triangleCount` triangles of 16-bit
// indices into `vertexCount` vertices of `stride` bytes (position first).
struct TerrainCaptureList {
    uint32_t triangleCount;
    const uint16_t* indices;
    const uint8_t* vertices;
    uint32_t vertexCount;
    uint32_t stride;
    const Matrix4* world;
};

// What takes captured triangle lists (the captured model).
class ITriangleCapture {
public:
    virtual ~ITriangleCapture() = default;
    virtual void CaptureTriangleList(const TerrainCaptureList& list) = 0;
};

class IRenderTerrain : public RenderResource {
public:
    // `lights`: the light table the masks index (at most 128 are used).
    virtual void Draw(PCRenderLight* const* lights, int32_t lightCount, const Matrix4* world,
                      const TerrainNodeLights* inputs, bool shadowOnly) = 0;
    virtual const TerrainNode* GetNodes() const = 0;
    virtual uint32_t GetNodeCount() const = 0;
    virtual void SetWorldMatrix(const Matrix4* world) = 0;
    virtual void CaptureNode(ITriangleCapture* capture, uint32_t node) = 0;
    virtual void Unused() {}
    virtual void GetBounds(float minimum[4], float maximum[4]) const = 0;
    virtual void SetForeground(bool foreground) = 0;
    virtual void SetConstant(int32_t index, const float value[4]) = 0;
    virtual void SetGroupStateWord(int32_t word, uint32_t value) = 0;
    virtual void SetUserWord(uint32_t word) = 0;
    virtual uint32_t GetUserWord() const = 0;
};

class PCRenderTerrain final : public IRenderTerrain, public PCExternalResource {
public:
    static constexpr int32_t kMaxLights = 128;
    static constexpr int32_t kConstantCount = 8;
    static constexpr int32_t kGroupStateWords = 9;

    // Takes a resource-data block of `size` bytes (16-byte aligned). With a
    // null device the block comes from the engine heap and no buffers are made.
    PCRenderTerrain(PCRenderDevice* device, uint32_t size);
    ~PCRenderTerrain() override;

    // Terrains live in the engine arena: resources refer to each other by Ref32.
    static void* operator new(size_t size);
    static void operator delete(void* block);

    // Also clears the user word; queued on the device's deferred-release list
    // (deleted at once without a device).
    void Release() override;
    uint32_t GetMemorySize() const override { return 4; }
    // Bytes past the data size are refused.
    void ReceiveData(const uint8_t* data, uint32_t size, uint32_t offset) override;
    uint8_t* GetData() override { return m_data; }
    // Once. Data that does not fit its resource leaves the terrain unusable:
    // a "Render" message naming the resource, nothing drawn, every operation
    // ignored.
    void Resolve() override;

    void Draw(PCRenderLight* const* lights, int32_t lightCount, const Matrix4* world, const TerrainNodeLights* inputs,
              bool shadowOnly) override;
    const TerrainNode* GetNodes() const override { return m_usable ? m_nodes : nullptr; }
    uint32_t GetNodeCount() const override { return m_usable ? m_header->nodeCount : 0; }
    void SetWorldMatrix(const Matrix4* world) override;
    void CaptureNode(ITriangleCapture* capture, uint32_t node) override;
    void GetBounds(float minimum[4], float maximum[4]) const override;
    void SetForeground(bool foreground) override { m_foreground = foreground; }
    // Index 0-7; others ignored.
    void SetConstant(int32_t index, const float value[4]) override;
    // Word 0-8 of every group's state in its field order: textures 0-3 and the
    // stencil record (6) take an arena offset (0 = none), fade (4) the float's
    // bits, the render flags (5) the value; the two cached stream declarations
    // (7, 8) can only be cleared (0). Other words, and values that name
    // nothing, are ignored.
    void SetGroupStateWord(int32_t word, uint32_t value) override;
    void SetUserWord(uint32_t word) override { m_userWord = word; }
    uint32_t GetUserWord() const override { return m_userWord; }

    // The resource's name for messages (the section sets it).
    void SetSourceName(const char* name) { m_sourceName = name ? name : ""; }
    bool IsResolved() const { return m_resolved; }
    bool IsUsable() const { return m_usable; }
    // Why Resolve refused the data, empty when it did not.
    const std::string& UnusableReason() const { return m_unusable; }
    PCRenderDevice* Device() const { return m_device; }
    const TerrainHeader* Header() const { return m_usable ? m_header : nullptr; }
    TerrainGroupRow* GroupRows() const { return m_usable ? m_groups : nullptr; }
    const TerrainVertexBufferRow* VertexBufferRows() const { return m_usable ? m_vertexRows : nullptr; }
    PrimGroupState* GroupStates() const { return m_states; }
    const uint16_t* Indices() const { return m_indices; }
    // The node's draw list (null when it has none).
    const TerrainDrawListHeader* DrawList(uint32_t node) const;
    const VertexLayout* Format(const TerrainVertexBufferRow& row) const;
    PCStaticVertexBuffer* VertexBuffer(const TerrainVertexBufferRow& row) const;
    PCStaticIndexBuffer* IndexBuffer() const { return m_indexBuffer.get(); }
    const float* Constants() const { return m_constants ? m_constants->params[0] : nullptr; }
    // The constant block as the material set-up's parameter block (null until set).
    const ModelInstanceParams* Params() const { return m_constants.get(); }
    bool Foreground() const { return m_foreground; }
    float ViewDepthOffset() const { return m_viewDepthOffset; }
    const Matrix4* FrameWorld() const { return m_frameWorld; }
    // Computes the batch ids and order ranks once (the first Draw does).
    void EnsureGroupOrder();
    bool GroupOrderComputed() const { return m_orderComputed; }

private:
    // Checks the data and sets the parts up; false with m_unusable set.
    bool Check();
    bool Unusable(const std::string& why);
    PCMaterial* GroupMaterial(const TerrainGroupRow& row) const;
    bool CopyWorld(const Matrix4* world);

    PCRenderDevice* m_device;
    uint32_t m_size;
    uint8_t* m_data = nullptr;
    TerrainHeader* m_header = nullptr;
    TerrainNode* m_nodes = nullptr;
    TerrainGroupRow* m_groups = nullptr;
    TerrainVertexBufferRow* m_vertexRows = nullptr;
    uint32_t* m_drawLists = nullptr;
    const uint16_t* m_indices = nullptr;
    std::vector<uint32_t> m_formatOffsets;   // positions of the layout records in the data
    std::vector<const uint8_t*> m_vertexSources;  // each row's vertex data (the row's slot holds its buffer)
    std::unique_ptr<PCStaticIndexBuffer> m_indexBuffer;
    std::vector<std::unique_ptr<PCStaticVertexBuffer>> m_vertexBuffers;
    PrimGroupState* m_states = nullptr;
    std::unique_ptr<ModelInstanceParams> m_constants;
    const Matrix4* m_frameWorld = nullptr;
    bool m_foreground = false;
    bool m_orderComputed = false;
    bool m_resolved = false;
    bool m_usable = false;
    float m_viewDepthOffset = 0.0f;
    uint32_t m_userWord = 0;
    std::string m_sourceName;
    std::string m_unusable;
};

// One run of terrain items for one pass list (frame heap).
class PCTerrainDrawable final : public RenderDrawable {
public:
    void Draw(uint32_t passMask, RenderDrawable* previous) override;
    bool Compare(uint32_t passMask, const RenderDrawable* other) const override;

    PCScene* scene = nullptr;
    PCRenderTerrain* terrain = nullptr;
    TerrainGroupRow* group = nullptr;
    const TerrainDrawEntry** items = nullptr;
    uint32_t itemCount = 0;
    bool noLights = false;
    const float (*environment)[4] = nullptr;
    const Matrix4* world = nullptr;
    const LightSet* lightSet = nullptr;
};

// The draw calls a drawable's items make: runs whose index ranges follow each
// other merge into one call. `out` receives {first index, index count} pairs.
void TerrainMergeRuns(const TerrainDrawEntry* const* items, uint32_t count,
                      std::vector<std::pair<uint32_t, uint32_t>>* out);

// Stable sort of `keys` (below 2^20) in two 10-bit passes; `order` receives
// the positions in sorted order. `scratch` holds count entries.
void TerrainRadixSort(const uint32_t* keys, uint32_t count, uint32_t* order, uint32_t* scratch);

}  // namespace qel
