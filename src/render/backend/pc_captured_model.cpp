#include "render/backend/pc_captured_model.h"

#include <algorithm>
#include <cstring>

#include "render/backend/vertex_layout.h"

namespace qel {

namespace {

// Signed distance of a projected point to clip plane `bit` (inside at or above 0).
float PlaneDistance(const float c[4], uint32_t bit) {
    switch (bit) {
        case 0: return c[0];
        case 1: return c[1];
        case 2: return c[2];
        case 3: return c[3] - c[0];
        case 4: return c[3] - c[1];
        default: return c[3] - c[2];
    }
}

// p' = p x M for a row vector (x, y, z, w).
void Transform(float out[4], const float in[4], const Matrix4& m) {
    float r[4];
    for (int j = 0; j < 4; ++j) r[j] = in[0] * m.m[0][j] + in[1] * m.m[1][j] + in[2] * m.m[2][j] + in[3] * m.m[3][j];
    std::memcpy(out, r, sizeof r);
}

}  // namespace

uint32_t CaptureClipCode(const float c[4]) {
    uint32_t code = 0;
    if (c[0] < 0.0f) code |= 1;
    if (c[1] < 0.0f) code |= 2;
    if (c[2] < 0.0f) code |= 4;
    if (c[0] > c[3]) code |= 8;
    if (c[1] > c[3]) code |= 16;
    if (c[2] > c[3]) code |= 32;
    return code;
}

CapturedModel::CapturedModel(const Matrix4& projection) : m_projection(projection) {}

CapturedModel::~CapturedModel() { FreeVertexLayout(m_layout); }

void CapturedModel::Emit(const Corner& c) {
    CapturedVertex v{};
    std::memcpy(v.position, c.position, sizeof v.position);
    v.color = 0xFFFFFFFFu;
    // A corner on w = 0 projects nowhere: it keeps (0, 0) rather than NaN.
    v.u = c.clip[3] != 0.0f ? c.clip[0] / c.clip[3] : 0.0f;
    v.v = c.clip[3] != 0.0f ? c.clip[1] / c.clip[3] : 0.0f;
    m_vertices.push_back(v);
}

void CapturedModel::CaptureTriangleList(const TerrainCaptureList& list) {
    if (!list.indices || !list.vertices || list.stride < 12) return;
    const uint32_t vertexCount = std::min(list.vertexCount, kMaxVertices);
    struct Slot {
        uint32_t index = 0xFFFFFFFFu;
        Corner corner;
        uint32_t code;
    };
    Slot cache[kCacheSize];
    auto corner = [&](uint32_t index) -> const Slot& {
        Slot& s = cache[index % kCacheSize];
        if (s.index == index) return s;
        s.index = index;
        float p[4] = {0, 0, 0, 1};
        std::memcpy(p, list.vertices + size_t{index} * list.stride, sizeof(float) * 3);
        if (list.world) Transform(p, p, *list.world);
        std::memcpy(s.corner.position, p, sizeof s.corner.position);
        Transform(s.corner.clip, p, m_projection);
        s.code = CaptureClipCode(s.corner.clip);
        return s;
    };
    std::vector<Corner> polygon, next;
    for (uint32_t t = 0; t < list.triangleCount; ++t) {
        const uint16_t* tri = list.indices + size_t{t} * 3;
        if (tri[0] == tri[1] || tri[1] == tri[2] || tri[0] == tri[2]) continue;
        if (tri[0] >= vertexCount || tri[1] >= vertexCount || tri[2] >= vertexCount) continue;
        const Slot a = corner(tri[0]);
        const Slot b = corner(tri[1]);
        const Slot c = corner(tri[2]);
        if (a.code & b.code & c.code) continue;
        const uint32_t any = a.code | b.code | c.code;
        if (any == 0) {
            Emit(a.corner);
            Emit(b.corner);
            Emit(c.corner);
            continue;
        }
        polygon = {a.corner, b.corner, c.corner};
        for (uint32_t bit = 0; bit < 6 && polygon.size() >= 3; ++bit) {
            if (!(any & (1u << bit))) continue;
            next.clear();
            for (size_t i = 0; i < polygon.size(); ++i) {
                const Corner& p = polygon[i];
                const Corner& q = polygon[(i + 1) % polygon.size()];
                const float dp = PlaneDistance(p.clip, bit);
                const float dq = PlaneDistance(q.clip, bit);
                if (dp >= 0.0f) next.push_back(p);
                if ((dp >= 0.0f) != (dq >= 0.0f)) {
                    const float k = dp / (dp - dq);
                    Corner m;
                    for (int j = 0; j < 3; ++j) m.position[j] = p.position[j] + (q.position[j] - p.position[j]) * k;
                    for (int j = 0; j < 4; ++j) m.clip[j] = p.clip[j] + (q.clip[j] - p.clip[j]) * k;
                    next.push_back(m);
                }
            }
            polygon.swap(next);
        }
        for (size_t i = 1; i + 1 < polygon.size(); ++i) {
            Emit(polygon[0]);
            Emit(polygon[i]);
            Emit(polygon[i + 1]);
        }
    }
}

}  // namespace qel
