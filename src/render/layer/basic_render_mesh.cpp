/*
 * Builds indexed meshes on the CPU and draws them as unindexed triangle lists. A mesh in owned
 * mode keeps its own arrays and expands them through the scratch stream at each draw. A mesh in
 * shared mode is built in the global scratch arrays, and Upload copies the expanded triangles into
 * blocks that the mesh owns, which Draw then uses. Shared meshes therefore have to be reserved,
 * built and uploaded one at a time, before the next one overwrites the scratch arrays.
 */
#include "render/layer/basic_render_mesh.h"

#include <atomic>
#include <cmath>
#include <cstring>
#include <new>

#include "core/debug/debug_channels.h"
#include "core/math/matrix.h"
#include "render/backend/pc_primitive.h"
#include "render/backend/pc_render_device.h"
#include "render/backend/vertex_layout.h"

namespace {

// The scratch arrays shared-mode meshes build into, and the stream meshes
// expand into; the stream is taken by one user at a time.
BasicRenderMesh::Vertex g_scratchVertices[BasicRenderMesh::kScratchVertexCapacity];
BasicRenderMesh::Triangle g_scratchTriangles[BasicRenderMesh::kScratchTriangleCapacity];
BasicRenderMesh::DrawVertex g_scratchStream[kScratchStreamVertices];
// Guards the stream only; the scratch vertex and triangle arrays above have no such flag.
std::atomic<bool> g_streamInUse{false};

// The two cones the layer keeps: first radius, last radius, height.
struct ConeShape {
    float firstRadius, lastRadius, height;
};
constexpr ConeShape kCones[2] = {{0.0f, 0.5f, 1.0f}, {0.0f, 1.0f, 1.0f}};
constexpr int32_t kConeSegments = 20;
constexpr int32_t kConeRings = 20;

BasicRenderMesh g_globalMeshes[kGlobalBasicMeshes];

// Unit normal of (t - q) x (p - q). With q at the origin, t on +x and p on +y it is +z. The caller
// must fill `out` beforehand, since it stays as it is when no normal exists.
void Normal(const float* p, const float* q, const float* t, float out[3]) {
    const float a[3] = {t[0] - q[0], t[1] - q[1], t[2] - q[2]};
    const float b[3] = {p[0] - q[0], p[1] - q[1], p[2] - q[2]};
    float n[3] = {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
    const float length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    // Coincident corners (a cone's tip) have no face normal: keep what was there.
    if (!(length > 0.0f) || !std::isfinite(length)) return;
    for (int i = 0; i < 3; ++i) out[i] = n[i] / length;
}

}  // namespace

BasicRenderMesh::~BasicRenderMesh() { Release(); }

void BasicRenderMesh::Release() {
    // The mode decides what is owned: blocks in shared mode, the two arrays otherwise. The scratch
    // arrays are global and are not freed. Calling this twice is harmless, as counts and pointers
    // are cleared.
    if (m_shared) {
        for (int32_t i = 0; i < m_batchCount; ++i) {
            delete[] m_batches[i].block;
            m_batches[i] = Batch{};
        }
        m_batchCount = 0;
    } else {
        delete[] m_vertices;
        delete[] m_triangles;
    }
    m_vertices = nullptr;
    m_triangles = nullptr;
    m_vertexCapacity = m_triangleCapacity = 0;
    m_vertexCount = m_triangleCount = 0;
}

void BasicRenderMesh::Reserve(int32_t vertexCapacity, int32_t triangleCapacity, bool shared) {
    // Has to run while m_shared still holds the old mode, or the wrong kind of storage would be
    // freed; the new mode is stored last.
    Release();
    if (shared) {
        for (Batch& b : m_batches) b = Batch{};
        // The requested capacities are ignored in shared mode.
        m_vertexCapacity = kScratchVertexCapacity;
        m_triangleCapacity = kScratchTriangleCapacity;
    } else {
        m_vertexCapacity = vertexCapacity > 0 ? vertexCapacity : 0;
        m_triangleCapacity = triangleCapacity > 0 ? triangleCapacity : 0;
        if (m_vertexCapacity) m_vertices = new (std::nothrow) Vertex[static_cast<size_t>(m_vertexCapacity)]();
        if (m_triangleCapacity) m_triangles = new (std::nothrow) Triangle[static_cast<size_t>(m_triangleCapacity)]();
        // A failed allocation becomes a capacity of 0, so later adds return false instead of
        // writing through null.
        if (!m_vertices) m_vertexCapacity = 0;
        if (!m_triangles) m_triangleCapacity = 0;
    }
    m_batchCount = 0;
    m_vertexCount = m_triangleCount = 0;
    m_shared = shared;
}

BasicRenderMesh::Vertex* BasicRenderMesh::GetVertexArray() const { return m_shared ? g_scratchVertices : m_vertices; }

const BasicRenderMesh::Triangle* BasicRenderMesh::GetTriangles() const {
    return m_shared ? g_scratchTriangles : m_triangles;
}

// The new vertex's index is the vertex count before the call. Both source arrays must hold as many
// floats as the members copied into.
bool BasicRenderMesh::AddVertex(const float position[4], const float attribute[4], float u, float v) {
    if (m_vertexCount >= m_vertexCapacity) return false;
    Vertex& out = GetVertexArray()[m_vertexCount++];
    std::memcpy(out.position, position, sizeof out.position);
    std::memcpy(out.attribute, attribute, sizeof out.attribute);
    out.u = u;
    out.v = v;
    return true;
}

// Indices are not checked here, so a triangle may be added ahead of its vertices; Expand skips
// those still out of range.
bool BasicRenderMesh::AddTriangle(uint16_t a, uint16_t b, uint16_t c) {
    if (m_triangleCount >= m_triangleCapacity) return false;
    Triangle& t = (m_shared ? g_scratchTriangles : m_triangles)[m_triangleCount++];
    t.index[0] = a;
    t.index[1] = b;
    t.index[2] = c;
    return true;
}

// Writes whole triangles from `first` on and leaves `first` at the next one to do, so callers loop
// with the same cursor. With 10 valid triangles and room for 12 vertices, three calls write 12, 12
// and 6. A result of 0 means that nothing drawable is left or that room is below 3, and callers
// must stop on it.
int32_t BasicRenderMesh::Expand(int32_t& first, DrawVertex* out, int32_t room) const {
    const Vertex* vertices = GetVertexArray();
    const Triangle* triangles = GetTriangles();
    int32_t written = 0;
    for (; first < m_triangleCount; ++first) {
        const Triangle& t = triangles[first];
        if (t.index[0] >= m_vertexCount || t.index[1] >= m_vertexCount || t.index[2] >= m_vertexCount) continue;
        // Leaves before the cursor advances, so this triangle opens the next chunk.
        if (written + 3 > room) break;
        for (uint16_t index : t.index) {
            const Vertex& v = vertices[index];
            // Position, texture coordinates, then three attribute values: the order of built-in
            // layout C, 32 bytes per vertex. A fourth attribute value is not carried over.
            out[written++] = DrawVertex{v.position[0], v.position[1], v.position[2], v.u,
                                        v.v,           v.attribute[0], v.attribute[1], v.attribute[2]};
        }
    }
    return written;
}

// Batches are appended to those already held, so a second call without a Release or Reserve in
// between can store the triangles twice. True means at least one batch exists, even if later ones
// were dropped.
bool BasicRenderMesh::Upload() {
    if (!m_shared) return false;
    int32_t room = kScratchStreamVertices;
    DrawVertex* stream = AcquireScratchVertices(room);
    if (!stream) return false;
    int32_t next = 0;
    while (next < m_triangleCount) {
        const int32_t written = Expand(next, stream, room - room % 3);
        if (written == 0) break;
        if (m_batchCount >= kBatchSlots) {
            // The cursor has already passed the chunk just expanded, so its triangles are added
            // back: with 100 triangles, 20 expanded and the cursor at 80, the message says 40.
            QEL_DPRINTF(g_dcRender, "BasicRenderMesh: %d triangles past %d batches dropped\n",
                        m_triangleCount - next + written / 3, kBatchSlots);
            break;
        }
        auto* block = new (std::nothrow) DrawVertex[static_cast<size_t>(written)];
        // Stops rather than returns, so that the stream is released below; batches made earlier
        // stay usable.
        if (!block) break;
        std::memcpy(block, stream, sizeof(DrawVertex) * static_cast<size_t>(written));
        m_batches[m_batchCount++] = Batch{written, block};
    }
    ReleaseScratchVertices();
    return m_batchCount > 0;
}

// Shared meshes draw from their blocks and need no scratch stream. Owned meshes borrow it for the
// duration of the call, and draw nothing if another user has it.
void BasicRenderMesh::Draw(const qel::Matrix4& matrix, qel::PCMaterial* material,
                           const qel::NGAPrimitiveParams* params) {
    qel::PCRenderDevice* device = qel::GetPCRenderDevice();
    if (!device) return;
    const qel::VertexLayout* layout = device->GetBuiltinLayout(qel::kLayoutC);
    auto draw = [&](const DrawVertex* vertices, int32_t count) {
        device->DrawNGAPrimitive(matrix, vertices, layout, count / 3, 0, material, params, 0.0f, 1.0f);
    };
    if (m_shared) {
        for (int32_t i = 0; i < m_batchCount; ++i)
            if (m_batches[i].vertexCount >= 3) draw(m_batches[i].block, m_batches[i].vertexCount);
        return;
    }
    int32_t room = kScratchStreamVertices;
    DrawVertex* stream = AcquireScratchVertices(room);
    if (!stream) return;
    // Rounded down to a multiple of 3, so that each chunk holds complete triangles.
    const int32_t usable = room - room % 3;
    int32_t next = 0;
    while (next < m_triangleCount) {
        const int32_t written = Expand(next, stream, usable);
        if (written == 0) break;
        // The primitive copies the vertices into the frame's pool: the stream is free again.
        draw(stream, written);
    }
    ReleaseScratchVertices();
}

// `count` is both request and result: it is lowered to the stream's capacity. The call does not
// wait; a busy stream gives null. Only a caller that received the pointer may release it, because
// the release clears the flag whoever holds it.
BasicRenderMesh::DrawVertex* AcquireScratchVertices(int32_t& count) {
    if (count <= 0) return nullptr;
    bool expected = false;
    // Test and set are one atomic step, so two threads cannot both see the stream as free.
    if (!g_streamInUse.compare_exchange_strong(expected, true)) return nullptr;
    if (count > kScratchStreamVertices) count = kScratchStreamVertices;
    return g_scratchStream;
}

void ReleaseScratchVertices() { g_streamInUse.store(false); }

// Stacks rings of vertices from the first radius to the last and joins neighbours with quads of
// two triangles. Equal radii give rings without triangles, and a smaller last radius gives an
// empty mesh; both return true.
bool BuildConeMesh(BasicRenderMesh& mesh, float firstRadius, float lastRadius, float height, int32_t segments,
                   int32_t rings) {
    mesh.Reset();
    if (segments <= 0 || rings <= 0) return false;
    if (!std::isfinite(firstRadius) || !std::isfinite(lastRadius) || !std::isfinite(height)) return false;
    // Rings are counted, not stepped in floats: n + 1 rings, n bands, so a
    // rounding step can never make a band name a ring that was not made.
    // A last radius below the first makes no ring.
    const int64_t ringCount = lastRadius >= firstRadius ? int64_t{rings} + 1 : 0;
    const bool bands = lastRadius > firstRadius;
    // Computed in 64 bits, so large arguments cannot overflow before the limits are tested. 20
    // segments and 20 rings make 21 x 20 = 420 vertices and 800 triangles.
    const int64_t vertexCount = ringCount * segments;
    const int64_t triangleCount = bands ? int64_t{2} * segments * rings : 0;
    // 65536 vertices is the most that 16-bit indices can address. Testing everything up front is
    // why the add calls below can ignore their results.
    if (vertexCount > 65536 || vertexCount > mesh.GetVertexCapacity() || triangleCount > mesh.GetTriangleCapacity())
        return false;
    const float radiusStep = (lastRadius - firstRadius) / static_cast<float>(rings);
    const float heightStep = height / static_cast<float>(rings);
    const float down[4] = {0.0f, 0.0f, -1.0f, 0.0f};
    for (int64_t k = 0; k < ringCount; ++k) {
        const float r = firstRadius + radiusStep * static_cast<float>(k);
        // Heights start at 5, not 0: a height of 1 spans z 5 to 6.
        const float z = 5.0f + heightStep * static_cast<float>(k);
        for (int32_t s = 0; s < segments; ++s) {
            // The angle stops one step short of a full turn, so no seam vertex is duplicated; the
            // last quad of each band wraps to the first vertex instead.
            const float a = static_cast<float>(s) * 2.0f * 3.14159265f / static_cast<float>(segments);
            const float position[4] = {r * std::cos(a), r * std::sin(a), z, 0.0f};
            mesh.AddVertex(position, down, 0.0f, 0.0f);
        }
    }
    if (!bands) return true;
    BasicRenderMesh::Vertex* v = mesh.GetVertexArray();
    const int32_t d = segments;
    auto tri = [&](int32_t a, int32_t b, int32_t c) {
        mesh.AddTriangle(static_cast<uint16_t>(a), static_cast<uint16_t>(b), static_cast<uint16_t>(c));
    };
    // Gives the face normal of p, q, t to p and q, leaving t and any fourth attribute value alone.
    // It starts from p's present attribute, which is what both receive when the face has no
    // normal.
    auto normal = [&](int32_t p, int32_t q, int32_t t) {
        float n[3] = {v[p].attribute[0], v[p].attribute[1], v[p].attribute[2]};
        Normal(v[p].position, v[q].position, v[t].position, n);
        for (int32_t index : {p, q}) std::memcpy(v[index].attribute, n, sizeof n);
    };
    // `b` is the first vertex of the band's first ring, and b + d that of the next. Each band
    // overwrites the normals the previous one left on their common ring, so vertices end with one
    // face's normal, not an average.
    for (int32_t band = 0, b = 0; band < rings; ++band, b += d) {
        for (int32_t j = 0; j + 1 < d; ++j) {
            // With 20 segments, the first quad is 0, 1, 21 and 0, 21, 20. At a tip of radius 0 the
            // first triangle collapses, so the normal is taken from the second.
            tri(b + j, b + j + 1, b + d + j + 1);
            tri(b + j, b + d + j + 1, b + d + j);
            normal(b + j, b + d + j + 1, b + d + j);
        }
        // Closes the ring: with 20 segments, the first band ends with 19, 0, 20 and 19, 20, 39.
        tri(b + d - 1, b, b + d);
        tri(b + d - 1, b + d, b + 2 * d - 1);
        normal(b + d - 1, b + d, b + 2 * d - 1);
    }
    return true;
}

// A flat grid at z 0, centred on the origin, with u and v running from 0 to 1 across it. Two
// columns and one row give 6 vertices and 4 triangles; a width of 10 puts the columns at x -5, 0
// and 5.
bool BuildGridMesh(BasicRenderMesh& mesh, float width, float height, int32_t columns, int32_t rows) {
    mesh.Reset();
    if (columns <= 0 || rows <= 0 || !std::isfinite(width) || !std::isfinite(height)) return false;
    const int64_t across = int64_t{columns} + 1;
    const int64_t vertexCount = across * (int64_t{rows} + 1);
    const int64_t triangleCount = int64_t{2} * columns * rows;
    if (vertexCount > 65536 || vertexCount > mesh.GetVertexCapacity() || triangleCount > mesh.GetTriangleCapacity())
        return false;
    const float down[4] = {0.0f, 0.0f, -1.0f, 0.0f};
    for (int32_t r = 0; r <= rows; ++r) {
        const float v = static_cast<float>(r) / static_cast<float>(rows);
        for (int32_t c = 0; c <= columns; ++c) {
            const float u = static_cast<float>(c) / static_cast<float>(columns);
            const float position[4] = {(u - 0.5f) * width, (v - 0.5f) * height, 0.0f, 0.0f};
            mesh.AddVertex(position, down, u, v);
        }
    }
    for (int32_t r = 0; r < rows; ++r) {
        for (int32_t c = 0; c < columns; ++c) {
            // The casts lose nothing, as the vertex limit above keeps every index within 16 bits.
            // In the 2 x 1 grid the first cell is 0, 1, 4 and 0, 4, 3.
            const auto a = static_cast<uint16_t>(r * across + c);
            const auto b = static_cast<uint16_t>(a + 1);
            const auto d = static_cast<uint16_t>(a + across);
            mesh.AddTriangle(a, b, static_cast<uint16_t>(d + 1));
            mesh.AddTriangle(a, static_cast<uint16_t>(d + 1), d);
        }
    }
    return true;
}

BasicRenderMesh& GetGlobalBasicMesh(int32_t index) {
    // An index out of range falls back to mesh 0, so the reference is valid for any argument.
    if (index < 0 || index >= kGlobalBasicMeshes) index = 0;
    return g_globalMeshes[index];
}

void BuildConeMeshes() {
    for (int32_t i = 0; i < 2; ++i) {
        BasicRenderMesh& mesh = g_globalMeshes[i];
        // Frees the blocks of an earlier build, so this function can be called again.
        mesh.Reserve(0, 0, true);
        // Both cones use the same scratch arrays, so each is uploaded before the loop builds the
        // next. A failed build leaves its mesh without batches, and drawing it does nothing.
        if (BuildConeMesh(mesh, kCones[i].firstRadius, kCones[i].lastRadius, kCones[i].height, kConeSegments,
                          kConeRings))
            mesh.Upload();
    }
}

// The mesh objects themselves remain, and the cones can be built again afterwards.
void ReleaseGlobalBasicMeshes() {
    for (BasicRenderMesh& mesh : g_globalMeshes) mesh.Release();
}
