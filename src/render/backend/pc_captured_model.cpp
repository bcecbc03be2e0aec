/*
 * Turns indexed triangles into a flat list of vertices whose u and v come from a projection, cut
 * to the part inside its volume. The world-to-texture matrix comes from the constructor or
 * SetUpProjection and has to be in place before CaptureTriangleList, which projects vertices as it
 * reads them. Lists add up in m_vertices, three vertices per triangle. Finish comes last, since it
 * derives the count and bounds from what has been gathered.
 */
#include "render/backend/pc_captured_model.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>

#include "render/backend/vertex_layout.h"

namespace qel {

namespace {

// Signed distance of a projected point to clip plane `bit` (inside at or above 0).
float PlaneDistance(const float c[4], uint32_t bit) {
    // The bit numbers match those of CaptureClipCode, so the two have to change together.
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
    // Built in a local array because out and in may be the same array, as in the world transform
    // of CaptureTriangleList.
    float r[4];
    for (int j = 0; j < 4; ++j) r[j] = in[0] * m.m[0][j] + in[1] * m.m[1][j] + in[2] * m.m[2][j] + in[3] * m.m[3][j];
    std::memcpy(out, r, sizeof r);
}

}  // namespace

// A point on a plane counts as inside. A code of 0 puts x between 0 and w, so w can't be negative
// and needs no test of its own. For example (-1, 2, 1, 1) gives 1 + 16 = 17.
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
    // Each index has one possible slot: 130 goes to 130 % 128 = 2 and evicts what was there. The
    // empty mark 0xFFFFFFFF can't equal a 16-bit index, so a fresh slot is never a hit.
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
        // Slots are copied, not referenced, because a later lookup may overwrite an earlier one:
        // indices 2 and 130 share a slot.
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
            // A plane with no corner outside it is skipped, since cutting by the others can't
            // create points beyond it.
            if (!(any & (1u << bit))) continue;
            next.clear();
            for (size_t i = 0; i < polygon.size(); ++i) {
                const Corner& p = polygon[i];
                const Corner& q = polygon[(i + 1) % polygon.size()];
                const float dp = PlaneDistance(p.clip, bit);
                const float dq = PlaneDistance(q.clip, bit);
                if (dp >= 0.0f) next.push_back(p);
                if ((dp >= 0.0f) != (dq >= 0.0f)) {
                    // One end is inside and the other outside, so dp - dq can't be 0; dp = 3 and
                    // dq = -1 cut at k = 0.75. Position and clip coordinates share k, and Emit
                    // divides by w only afterwards, so both describe the same point.
                    const float k = dp / (dp - dq);
                    Corner m;
                    for (int j = 0; j < 3; ++j) m.position[j] = p.position[j] + (q.position[j] - p.position[j]) * k;
                    for (int j = 0; j < 4; ++j) m.clip[j] = p.clip[j] + (q.clip[j] - p.clip[j]) * k;
                    next.push_back(m);
                }
            }
            polygon.swap(next);
        }
        // A fan around corner 0 keeps the winding: five corners give three triangles, fewer than
        // three give none.
        for (size_t i = 1; i + 1 < polygon.size(); ++i) {
            Emit(polygon[0]);
            Emit(polygon[i]);
            Emit(polygon[i + 1]);
        }
    }
}

// Both edges start from corner 1, so the corners must be in order around the quad. Width and
// height are written even on failure, the axes only on success.
bool CaptureProjectorAxes(const CaptureRequest& request, Vector3& right, Vector3& up, Vector3& forward, float& width,
                          float& height) {
    const Vector4* c = request.corners;
    const Vector3 across(c[0].x - c[1].x, c[0].y - c[1].y, c[0].z - c[1].z);
    const Vector3 rise(c[2].x - c[1].x, c[2].y - c[1].y, c[2].z - c[1].z);
    const Vector3 ahead(0.25f * (c[1].x + c[0].x + c[2].x + c[3].x) - request.eye.x,
                        0.25f * (c[1].y + c[0].y + c[2].y + c[3].y) - request.eye.y,
                        0.25f * (c[1].z + c[0].z + c[2].z + c[3].z) - request.eye.z);
    width = std::sqrt(across.x * across.x + across.y * across.y + across.z * across.z);
    height = std::sqrt(rise.x * rise.x + rise.y * rise.y + rise.z * rise.z);
    const float length = std::sqrt(ahead.x * ahead.x + ahead.y * ahead.y + ahead.z * ahead.z);
    // Division by a zero or unbounded length would give NaN axes.
    auto usable = [](float v) { return std::isfinite(v) && v > 0.0f; };
    if (!usable(width) || !usable(height) || !usable(length)) return false;
    right = Vector3(across.x / width, across.y / width, across.z / width);
    up = Vector3(rise.x / height, rise.y / height, rise.z / height);
    forward = Vector3(ahead.x / length, ahead.y / length, ahead.z / length);
    return true;
}

// The checks come before the first member is written, so a refused request leaves the matrices and
// the user word as they were.
bool CapturedModel::SetUpProjection(const CaptureRequest& request) {
    Vector3 right, up, forward;
    float w = 0.0f, h = 0.0f;
    if (!CaptureProjectorAxes(request, right, up, forward, w, h)) return false;
    const float n = request.nearDistance, f = request.farDistance;
    if (!std::isfinite(n) || !std::isfinite(f) || !(n > 0.0f) || !(f > n)) return false;
    const Vector4& eye = request.eye;
    if (!std::isfinite(eye.x) || !std::isfinite(eye.y) || !std::isfinite(eye.z)) return false;

    Matrix4 view;
    const float axes[3][3] = {{right.x, right.y, right.z}, {up.x, up.y, up.z}, {forward.x, forward.y, forward.z}};
    // The axes become columns, which transposes the placement's rotation. That equals its inverse
    // only while the axes are perpendicular, as for a rectangle seen from straight in front of its
    // centre.
    for (int r = 0; r < 3; ++r)
        for (int a = 0; a < 3; ++a) view.m[r][a] = axes[a][r];
    for (int a = 0; a < 3; ++a) view.m[3][a] = -(eye.x * axes[a][0] + eye.y * axes[a][1] + eye.z * axes[a][2]);
    view.m[0][3] = view.m[1][3] = view.m[2][3] = 0.0f;
    view.m[3][3] = 1.0f;

    Matrix4 projection;
    for (auto& row : projection.m)
        for (float& v : row) v = 0.0f;
    projection.m[0][0] = 2.0f * n / w;
    projection.m[1][1] = 2.0f * n / h;
    // Depth runs from 0 at the near distance to w at the far one: with n = 1 and f = 101 the terms
    // are 1.01 and -1.01, so z = 1 gives 0 and z = 101 gives 101.
    projection.m[2][2] = f / (f - n);
    projection.m[2][3] = 1.0f;
    projection.m[3][2] = n * f / (n - f);

    // Texture bias: x and y from [-w, w] to [0, w].
    Matrix4 bias;
    // The offsets sit in row 3, which is multiplied by w, so they become 0.5 after the division.
    // The entries not set here must be those of the identity from Matrix4's constructor.
    bias.m[0][0] = 0.5f;
    bias.m[1][1] = 0.5f;
    bias.m[3][0] = 0.5f;
    bias.m[3][1] = 0.5f;

    // Points are rows: the view applies first, then the projection, then the bias.
    Matrix4 viewProjection;
    Matrix4Multiply(viewProjection, projection, view);
    Matrix4Multiply(m_projection, bias, viewProjection);
    m_worldToProjector = view;
    userWord = request.userWord;
    return true;
}

void CapturedModel::Finish() {
    if (m_vertices.size() < 3) return;
    triangleCount = static_cast<uint32_t>(m_vertices.size() / 3);
    float low[3] = {FLT_MAX, FLT_MAX, FLT_MAX}, high[3] = {-FLT_MAX, -FLT_MAX, -FLT_MAX};
    for (const CapturedVertex& v : m_vertices) {
        for (int k = 0; k < 3; ++k) {
            low[k] = std::min(low[k], v.position[k]);
            high[k] = std::max(high[k], v.position[k]);
        }
    }
    // Box corners (0, 0, 0) and (3, 4, 12) give the centre (1.5, 2, 6) and the size 13.
    float diagonal = 0.0f;
    for (int k = 0; k < 3; ++k) {
        boundsCentre[k] = (low[k] + high[k]) * 0.5f;
        diagonal += (high[k] - low[k]) * (high[k] - low[k]);
    }
    boundsSize = std::sqrt(diagonal);
}

}  // namespace qel
