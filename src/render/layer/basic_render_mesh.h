// A CPU-side triangle mesh that procedural drawables build and draw through
// the render device as material primitives.
//
// Own mode: the mesh holds its vertex and triangle arrays and expands them
// into the scratch vertex stream at every Draw. Shared mode: building writes
// into the layer's one scratch vertex and triangle arrays, and Upload copies
// the expanded triangles into the mesh's batches, which Draw hands over as
// they are. Main thread only.
#pragma once
#include <cstddef>
#include <cstdint>

namespace qel {
class PCMaterial;
struct Matrix4;
struct NGAPrimitiveParams;
}  // namespace qel

class BasicRenderMesh {
public:
    // One vertex: position (4 floats), a second attribute (4 floats: the
    // normal of cone meshes), u, v, then two words the mesh never writes
    // (the twinkle effect keeps its times in floats 8 and 9).
    struct Vertex {
        float position[4];
        float attribute[4];
        float u, v;
        uint32_t extra[2];
    };
    static_assert(sizeof(Vertex) == 48);
    static constexpr int32_t kVertexSize = static_cast<int32_t>(sizeof(Vertex));
    static constexpr int32_t kFloatsPerVertex = kVertexSize / 4;

    struct Triangle {
        uint16_t index[3];
    };
    static_assert(sizeof(Triangle) == 6);

    // The expanded form drawn: position, u, v, attribute x, y, z (32 bytes).
    struct DrawVertex {
        float x, y, z;
        float u, v;
        float ax, ay, az;
    };
    static_assert(sizeof(DrawVertex) == 32);

    struct Batch {
        int32_t vertexCount;
        DrawVertex* block;
    };

    static constexpr int32_t kBatchSlots = 100;
    static constexpr int32_t kScratchVertexCapacity = 10000;
    static constexpr int32_t kScratchTriangleCapacity = 20000;

    BasicRenderMesh() = default;
    virtual ~BasicRenderMesh();
    BasicRenderMesh(const BasicRenderMesh&) = delete;
    BasicRenderMesh& operator=(const BasicRenderMesh&) = delete;

    // Draws in the render device's current scene with layout C (position,
    // texture coordinate, normal): each batch in shared mode, else the
    // triangles expanded into the scratch vertex stream, drawn whenever it is
    // full and once at the end. Triangles naming a vertex past the count are
    // skipped. Nothing without a started render device or while the stream
    // is taken.
    virtual void Draw(const qel::Matrix4& matrix, qel::PCMaterial* material, const qel::NGAPrimitiveParams* params);

    // Releases the storage, then either takes the scratch arrays (shared; the
    // capacities become theirs) or allocates `vertexCapacity` vertices and
    // `triangleCapacity` triangles (negative counts are 0). Counts become 0.
    void Reserve(int32_t vertexCapacity, int32_t triangleCapacity, bool shared);
    // Shared mode, after building: the scratch triangles expanded into new
    // batches (at most 100; what does not fit is dropped and reported).
    // False when nothing could be committed.
    bool Upload();

    // False (nothing written) past the capacity.
    bool AddVertex(const float position[4], const float attribute[4], float u, float v);
    bool AddTriangle(uint16_t a, uint16_t b, uint16_t c);
    // The vertices being built: the own array, or the scratch array in shared mode.
    Vertex* GetVertexArray() const;
    float* GetVertices() const { return reinterpret_cast<float*>(GetVertexArray()); }
    const Triangle* GetTriangles() const;
    int32_t GetVertexCount() const { return m_vertexCount; }
    int32_t GetTriangleCount() const { return m_triangleCount; }
    int32_t GetVertexCapacity() const { return m_vertexCapacity; }
    int32_t GetTriangleCapacity() const { return m_triangleCapacity; }
    int32_t GetBatchCount() const { return m_batchCount; }
    const Batch& GetBatch(int32_t i) const { return m_batches[i]; }
    bool IsShared() const { return m_shared; }

    // Counts to 0; storage kept.
    void Reset() { m_vertexCount = m_triangleCount = 0; }
    // Frees the own arrays, or the used batch blocks in shared mode; counts to 0.
    void Release();

private:
    // Expands triangles [first, count) into `out` (room for `room` vertices);
    // returns the vertices written and advances `first` past what was used.
    int32_t Expand(int32_t& first, DrawVertex* out, int32_t room) const;

    Vertex* m_vertices = nullptr;
    int32_t m_vertexCapacity = 0;
    Triangle* m_triangles = nullptr;
    int32_t m_triangleCapacity = 0;
    int32_t m_vertexCount = 0;
    int32_t m_triangleCount = 0;
    Batch m_batches[kBatchSlots] = {};
    int32_t m_batchCount = 0;
    bool m_shared = false;
};

// The scratch vertex stream: at most kScratchStreamVertices vertices of 32
// bytes, one user at a time. Null when `count` is not above 0 or the stream
// is in use; otherwise `count` is lowered to at most the stream's size.
constexpr int32_t kScratchStreamVertices = 2048;
BasicRenderMesh::DrawVertex* AcquireScratchVertices(int32_t& count);
void ReleaseScratchVertices();

// A cone along z: rings of `segments` vertices from `firstRadius` to
// `lastRadius` (n + 1 rings, starting at z = 5 and rising by height / n),
// with the triangles of n bands when the last radius is above the first and
// face normals in the attributes. False (mesh left empty) when the counts are
// not positive or the cone does not fit the mesh.
bool BuildConeMesh(BasicRenderMesh& mesh, float firstRadius, float lastRadius, float height, int32_t segments,
                   int32_t rings);

// A flat grid in the z = 0 plane, centred on the origin: (columns + 1) x
// (rows + 1) vertices over width x height, texture coordinates 0..1 across
// it, attribute (0, 0, -1), two triangles a cell. False (mesh left empty)
// when the counts are not positive, a size is not finite or the grid does
// not fit the mesh.
bool BuildGridMesh(BasicRenderMesh& mesh, float width, float height, int32_t columns, int32_t rows);

// The layer's three global meshes, made at start-up and released at exit.
constexpr int32_t kGlobalBasicMeshes = 3;
BasicRenderMesh& GetGlobalBasicMesh(int32_t index);
// Builds the two cone meshes (global meshes 0 and 1) in shared mode.
void BuildConeMeshes();
void ReleaseGlobalBasicMeshes();
