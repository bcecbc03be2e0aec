// Stream declarations: a vertex layout bound to what a vertex shader reads.
// Missing attributes are fed from a small stream-1 buffer of defaults; the
// shaders get the texture-coordinate scales (vs254) and the normal unpack
// constants (vs21) the layout needs. Declarations are made once per layout
// (and signature) and kept in a list until the render device ends.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/gfx/gfx_api.h"
#include "render/backend/pc_buffer_pools.h"
#include "render/backend/pc_internal_resource.h"

namespace qel {

struct MaterialSlotBlock;
struct VertexLayout;
class PCStateManager;

class PCStreamDecl final : public PCInternalResource {
public:
    struct Key {
        uint32_t layoutLow = 0, layoutHigh = 0, signature = 0, zero = 0;
        bool operator==(const Key&) const = default;
    };

    PCStreamDecl(const Key& key, std::vector<gfx::VertexElement> elements, uint8_t stride,
                 std::vector<float> defaults, const float scales[4], const float normalUnpack[4],
                 PCStaticPool* pool);
    ~PCStreamDecl() override;

    bool OnCreateDevice() override;
    void OnDestroyDevice() override;

    // Sets the declaration, binds the defaults as stream 1 and writes vs254
    // and vs21.
    void Apply(PCStateManager* stateManager);

    const Key& GetKey() const { return m_key; }
    // Without the end marker.
    const std::vector<gfx::VertexElement>& Elements() const { return m_elements; }
    gfx::IGfxVertexDeclaration* Declaration() const { return m_declaration; }
    const float* TexcoordScales() const { return m_scales; }
    const float* NormalUnpack() const { return m_normal; }
    const std::vector<float>& Defaults() const { return m_defaults; }
    PCStaticVertexBuffer* DefaultsBuffer() const { return m_defaultsBuffer.get(); }
    uint8_t Stride() const { return m_stride; }

private:
    Key m_key;
    std::vector<gfx::VertexElement> m_elements;
    gfx::IGfxVertexDeclaration* m_declaration = nullptr;
    std::vector<float> m_defaults;
    std::unique_ptr<PCStaticVertexBuffer> m_defaultsBuffer;
    uint8_t m_stride;
    float m_scales[4];
    float m_normal[4];
};

// The render device's declaration list.
class PCStreamDeclCache {
public:
    explicit PCStreamDeclCache(PCStaticPool* pool) : m_pool(pool) {}
    ~PCStreamDeclCache() { Clear(); }

    // Every element on stream 0 with the usage its attribute names. Null for
    // an unfinalised layout.
    PCStreamDecl* GetStreamDecl(const VertexLayout* layout);
    // Elements by the signature's entries (skipped when their mode mask meets
    // the mode), found in the layout or through the fallback chain, else fed
    // from defaults. `signatureCount` is the number of entries the caller
    // checked the block holds.
    PCStreamDecl* GetStreamDeclForSignature(const VertexLayout* layout, const MaterialSlotBlock* signature,
                                            uint32_t signatureCount, bool alternate, bool secondMode);
    void Clear();
    size_t Count() const { return m_decls.size(); }

private:
    PCStreamDecl* Find(const PCStreamDecl::Key& key) const;
    PCStaticPool* m_pool;
    std::vector<std::unique_ptr<PCStreamDecl>> m_decls;  // newest first
};

}  // namespace qel
