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

// What a projector asks a capture for: the eye, the four corners of the quad
// it projects through (in order around it) and the frustum's distances from
// the eye. The user word is kept in the model unchanged.
struct CaptureRequest {
    uint32_t userWord = 0;
    Vector4 eye;
    Vector4 corners[4];
    float nearDistance = 0.0f;
    float farDistance = 0.0f;
};

// The projector's unit axes: right along c0 - c1, up along c2 - c1, forward
// from the eye to the quad's centre; with the quad's width |c0 - c1| and
// height |c2 - c1|. False when an axis has no length or a value is not finite.
bool CaptureProjectorAxes(const CaptureRequest& request, Vector3& right, Vector3& up, Vector3& forward, float& width,
                          float& height);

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

    // The projector's matrices from the request: world to projector (the
    // inverse of the placement with rows right, up, forward and eye) and
    // world to texture space, where the frustum's points land in [0, 1]
    // across the quad after the division by w; and the user word. A quad
    // with two equal corners, a zero-length forward, a near distance of 0
    // or less or a far one not past it (or any value not finite) sets
    // nothing and answers false: no projection could be built from it.
    bool SetUpProjection(const CaptureRequest& request);
    // Fewer than 3 vertices change nothing; otherwise the triangle count and
    // the bounds (centre and diagonal of the box around every vertex).
    void Finish();

    const std::vector<CapturedVertex>& Vertices() const { return m_vertices; }
    const Matrix4& Projection() const { return m_projection; }
    const Matrix4& WorldToProjector() const { return m_worldToProjector; }
    // The owner may attach a layout; it is freed with the model.
    void SetLayout(VertexLayout* layout) { m_layout = layout; }
    VertexLayout* Layout() const { return m_layout; }

    uint32_t triangleCount = 0;
    float boundsCentre[3] = {};
    float boundsSize = 0.0f;
    uint32_t userWord = 0;

private:
    struct Corner {
        float position[3];
        float clip[4];
    };
    void Emit(const Corner& c);

    Matrix4 m_projection;
    Matrix4 m_worldToProjector;
    std::vector<CapturedVertex> m_vertices;
    VertexLayout* m_layout = nullptr;
};

// The clip code of a projected point: bit 0 x < 0, 1 y < 0, 2 z < 0, 3 x > w,
// 4 y > w, 5 z > w.
uint32_t CaptureClipCode(const float clip[4]);

}  // namespace qel
