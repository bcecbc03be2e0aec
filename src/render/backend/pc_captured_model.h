// Captured models: the triangles of geometry handed in, projected through a
// matrix and clipped to the projection volume, kept as textured vertices whose
// texture coordinates are the projected positions (geometry that receives a
// projected texture). The owner feeds it triangle lists and reads the vertices.
#pragma once
#include <cstdint>
#include <vector>

#include "core/math/matrix.h"
#include "render/backend/pc_internal_resource.h"
#include "render/backend/pc_render_terrain.h"

namespace qel {

struct VertexLayout;

// 32 bytes: position (the space the triangles were given in), white, the
// projected u and v, two zero words.
struct CapturedVertex {
    float position[3];
    uint32_t color;
    float u;
    float v;
    uint32_t zero[2];
};
static_assert(sizeof(CapturedVertex) == 32);

class CapturedModel final : public RenderResource, public ITriangleCapture {
public:
    static constexpr uint32_t kCacheSize = 128;
    static constexpr uint32_t kMaxVertices = 65535;

    explicit CapturedModel(const Matrix4& projection);
    ~CapturedModel() override;

    // Deletes at once: the frame submission never reads a captured model.
    void Release() override { delete this; }
    uint32_t GetMemorySize() const override { return 4; }
    void ReceiveData(const uint8_t*, uint32_t, uint32_t) override {}
    uint8_t* GetData() override { return nullptr; }

    // Projects and clips one triangle list. Triangles naming an index twice or
    // an index past the vertex count are skipped; a stride below the three
    // position floats skips the list.
    void CaptureTriangleList(const TerrainCaptureList& list) override;

    const std::vector<CapturedVertex>& Vertices() const { return m_vertices; }
    const Matrix4& Projection() const { return m_projection; }
    // The owner may attach a layout; it is freed with the model.
    void SetLayout(VertexLayout* layout) { m_layout = layout; }
    VertexLayout* Layout() const { return m_layout; }

    float vector[4] = {};
    float value = 0.0f;

private:
    struct Corner {
        float position[3];
        float clip[4];
    };
    void Emit(const Corner& c);

    Matrix4 m_projection;
    std::vector<CapturedVertex> m_vertices;
    VertexLayout* m_layout = nullptr;
};

// The clip code of a projected point: bit 0 x < 0, 1 y < 0, 2 z < 0, 3 x > w,
// 4 y > w, 5 z > w.
uint32_t CaptureClipCode(const float clip[4]);

}  // namespace qel
