/*
 * Converts the path-finding kit's debug shapes into device primitives and answers its ray queries.
 * Lines and triangles share one path: vertices are repacked into a stack batch, then drawn at once
 * or queued as the flags say. The two text calls ignore their text.
 */
#include "ai/qel_renderer.h"

#include <algorithm>
#include <cmath>

#include "core/math/matrix.h"
#include "physics/collision_ray.h"
#include "render/backend/pc_render_device.h"
#include "render/layer/overlay_pass.h"
#include "render/layer/overlay_state.h"
#include "render/layer/render_view.h"
#include "render/layer/view_steps.h"
#include "ui/text/text_renderer.h"

namespace {

// NaN and both infinities give 0, tested before the clamp because a clamped NaN is still NaN.
// Example: 0.5 becomes 127.5 and rounds to 128.
uint32_t ColourByte(float v) {
    const float c = std::isfinite(v) ? std::clamp(v, 0.0f, 1.0f) : 0.0f;
    return static_cast<uint32_t>(std::lround(c * 255.0f));
}

qel::PrimitiveVertex ToDevice(const NavDebugVertex& v) {
    qel::PrimitiveVertex out{};
    out.x = v.position[0];
    out.y = v.position[1];
    out.z = v.position[2];
    // Alpha goes in the top byte, then red, green and blue. Example: colour {1, 0.5, 0, 1} packs
    // to 0xFFFF8000.
    out.color = ColourByte(v.colour[3]) << 24 | ColourByte(v.colour[0]) << 16 | ColourByte(v.colour[1]) << 8 |
                ColourByte(v.colour[2]);
    return out;
}

// `count` primitives of `perPrimitive` vertices each, in batches.
void Submit(int32_t kind, const NavDebugVertex* vertices, int32_t count, int32_t perPrimitive, uint32_t flags) {
    if (vertices == nullptr || count <= 0) return;
    // Sized for triangles, the larger case; a full batch of lines fills 200 of the 300 slots.
    qel::PrimitiveVertex batch[QELRenderer::kBatch * 3];
    for (int32_t first = 0; first < count; first += QELRenderer::kBatch) {
        // The last batch takes the remainder: 250 lines go out as 100, 100 and 50.
        const int32_t n = std::min(QELRenderer::kBatch, count - first);
        for (int32_t i = 0; i < n * perPrimitive; ++i) batch[i] = ToDevice(vertices[first * perPrimitive + i]);
        QueuedPrimitive record;
        record.kind = kind;
        record.count = n;
        record.flags = DebugDrawStateFromFlags(flags);
        record.vertices = batch;
        record.vertexCount = n * perPrimitive;
        if ((flags & kPrimQueueFlag) != 0) RENDER_QueuePrimitive(record);
        else DrawQueuedPrimitive(record);
    }
}

}  // namespace

void QELRenderer::DrawLines(const NavDebugVertex* vertices, int32_t lineCount, uint32_t flags) {
    Submit(kQueuedWorldLines, vertices, lineCount, 2, flags);
}

void QELRenderer::DrawTriangles(const NavDebugVertex* vertices, int32_t triangleCount, uint32_t flags) {
    Submit(kQueuedWorldTriangles, vertices, triangleCount, 3, flags);
}

void QELRenderer::DrawWorldText(const float point[3], const char*, uint32_t) {
    qel::PCRenderDevice* device = qel::GetPCRenderDevice();
    if (device == nullptr || point == nullptr) return;
    qel::Vector3 inView;
    qel::Matrix4TransformPointCopy(inView, RENDER_GetViewState().currentViewMatrix,
                                   qel::Vector3(point[0], point[1], point[2]));
    // A point on or behind the camera plane has no usable projection, so it stops here.
    if (inView.z <= 0.0f) return;
    float screen[4] = {point[0], point[1], point[2], 1.0f};
    device->ProjectPoint(screen);
}

void QELRenderer::DrawScreenText(const char*, uint32_t) { NAV_AdvanceDebugTextLine(TextRenderer::GetLineHeight()); }

bool QELCollider::RayCast(const float from[3], float to[3]) {
    if (from == nullptr || to == nullptr) return false;
    CollisionHit hit;
    const qel::Vector3 start(from[0], from[1], from[2], 0.0f);
    const qel::Vector3 end(to[0], to[1], to[2], 0.0f);
    // A miss returns before `to` is written, so the caller's end point survives.
    if (!CollisionRayCast(kRayMask, start, end, hit, nullptr)) return false;
    to[0] = hit.position.x;
    to[1] = hit.position.y;
    to[2] = hit.position.z;
    return true;
}
