// A mesh whose vertices the game writes on the CPU and the renderer reads each
// frame. Least form: the vertices live in an owned array of fixed-size records.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

class BasicRenderMesh {
public:
    // Bytes of one vertex: position, normal, colour, then two effect-clock
    // times (floats 8 and 9) that the twinkle shader reads.
    static constexpr int32_t kVertexSize = 48;
    static constexpr int32_t kFloatsPerVertex = kVertexSize / 4;

    explicit BasicRenderMesh(int32_t vertexCount)
        : m_vertices(static_cast<size_t>(vertexCount > 0 ? vertexCount : 0) * kFloatsPerVertex, 0.0f) {}

    float* GetVertices() { return m_vertices.empty() ? nullptr : m_vertices.data(); }
    int32_t GetVertexCount() const { return static_cast<int32_t>(m_vertices.size() / kFloatsPerVertex); }

private:
    std::vector<float> m_vertices;
};
