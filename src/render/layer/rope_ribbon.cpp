/*
 * Builds and draws ropes as strips of view-space quads. ROPES_DrawPlayersRopes asks the installed
 * source for each player's rope and passes it to DrawRope, which sets the view matrix and feeds
 * world points, in order, into a fresh RopeRibbon through RopeRibbon_AddPoint. Drawing runs one
 * point behind the input, because the edge at a point depends on the point after it; a closing
 * call that repeats the end flushes the last segment. DrawQuad then hands the corners to the
 * device.
 */
#include "render/layer/rope_ribbon.h"

#include <algorithm>
#include <cmath>

#include "core/math/random.h"
#include "core/tracker/game_tracker.h"
#include "render/backend/pc_render_device.h"
#include "render/layer/fx_draw_kinds.h"
#include "render/layer/instance_drawable.h"
#include "render/layer/render_view.h"
#include "render/layer/view_queries.h"
#include "render/layer/weather_pass.h"

namespace {

constexpr uint32_t kRopeQuadState = 0x611240 | 5;   // world quads, alpha blended
RopeSource s_ropeSource = nullptr;
RopeQuadHook s_ropeQuadHook = nullptr;

float RandRange(float m) {
    // [-m, m] from the engine's generator.
    return (static_cast<float>(qel::Rand()) / 32767.0f * 2.0f - 1.0f) * m;
}

qel::Vector4 Four(const qel::Vector3& p) { return qel::Vector4(p.x, p.y, p.z, 1.0f); }

void SetCorner(qel::PrimitiveVertex& c, const qel::Vector3& p, float v, float u) {
    c.x = p.x;
    c.y = p.y;
    c.z = p.z;
    c.u = u;
    c.v = v;
    c.u2 = 1.0f;
    c.v2 = 0.0f;
}

void DrawQuad(const RopeRibbon& ribbon) {
    // The hook runs before the device check, so it sees the quad even when there is no device.
    if (s_ropeQuadHook != nullptr) s_ropeQuadHook(ribbon.corners, ribbon.material, ribbon.colour);
    qel::PCRenderDevice* device = qel::GetPCRenderDevice();
    if (device == nullptr) return;
    device->SetLightLists(true, nullptr, 0, nullptr, 0, 0, false);
    // The corners are in view space: the inverse view takes them back.
    qel::Matrix4 camera;
    // Relies on DrawRope having set the view before the first point was added; with a different
    // matrix here the quad would land elsewhere in the world.
    qel::Matrix4Invert(camera, FX_GetViewMatrix());
    qel::PrimitiveVertex quad[4];
    for (int32_t k = 0; k < 4; ++k) {
        quad[k] = ribbon.corners[k];
        quad[k].color = COLOUR_ToDevice(ribbon.colour);
    }
    // With a loaded material the quad goes through it; without one (none
    // named, unknown or still loading) it is drawn in its colour alone.
    if (qel::PCMaterial* material = qel::FindRenderMaterial(ribbon.material)) {
        device->DrawNGAPrimitive(camera, quad, device->GetBuiltinLayout(qel::kLayoutA), 1, kRopeQuadState, material,
                                 nullptr, quad[0].z, 1.0f);
        return;
    }
    device->DrawPrimitive(camera, nullptr, quad, 1, kRopeQuadState, quad[0].z);
}

}  // namespace

float RopeAttachTextureLength(const Instance* first, const Instance* second) {
    float best = 0.0f;
    for (const Instance* end : {first, second}) {
        float value = 0.0f;
        if (!qel::GetInstanceModelScalar(end, value) || !std::isfinite(value) || value <= 0.0f) continue;
        if (best == 0.0f || value < best) best = value;
    }
    return best;
}

void RENDER_SetRopeSource(RopeSource source) { s_ropeSource = source; }
void RENDER_SetRopeQuadHook(RopeQuadHook hook) { s_ropeQuadHook = hook; }

void QuadraticThroughThree(const qel::Vector3& p0, const qel::Vector3& p1, qel::Vector3& out, float t,
                           const qel::Vector3& p2) {
    // Each weight is 1 at its own point and 0 at the other two, and they sum to 1: at t 0.15 they
    // are 0.595, 0.51 and -0.105.
    const float a = 2.0f * (t - 0.5f) * (t - 1.0f);
    const float b = -4.0f * t * (t - 1.0f);
    const float c = 2.0f * t * (t - 0.5f);
    out = qel::Vector3(a * p0.x + b * p1.x + c * p2.x, a * p0.y + b * p1.y + c * p2.y, a * p0.z + b * p1.z + c * p2.z);
}

int32_t RibbonOffsetUnits(float product) {
    // Written as a negated less-than so that NaN also returns 0; the limit keeps the cast and the
    // step of one inside int32_t. 7.9 becomes 7, 8, then 4; -7.9 gives -4; 0.4 becomes 0, 1, then
    // 0.
    if (!(std::fabs(product) < 2.0e9f)) return 0;
    int32_t n = static_cast<int32_t>(product);
    if (n == 0) {
        n = 1;
    } else {
        n += n > 0 ? 1 : -1;
    }
    return n / 2;
}

void RibbonEdgeOffsets(const RopeRibbon& ribbon, const qel::Vector3& direction, const qel::Vector3& corner,
                       qel::Vector3& left, qel::Vector3& right, float halfWidth) {
    const float dx = direction.x - ribbon.points[0].view.x;
    const float dy = direction.y - ribbon.points[0].view.y;
    // The floor of 1 avoids dividing by zero when the points coincide in x and y; for points
    // closer than one unit the ribbon narrows instead.
    const float len = std::max(std::sqrt(dx * dx + dy * dy), 1.0f);
    const float s = halfWidth * 2.0f / len;
    if (s == 0.0f) return;
    // The products span the full width and RibbonOffsetUnits halves them. With half width 4 and a
    // difference of (30, 40), len is 50 and s is 0.16: 6.4 gives a = 3 and 4.8 gives b = 2, so
    // left is corner + (3, -2) and right is corner + (-3, 2).
    const auto a = static_cast<float>(RibbonOffsetUnits(s * dy));
    const auto b = static_cast<float>(RibbonOffsetUnits(s * dx));
    left = qel::Vector3(corner.x + a, corner.y - b, corner.z);
    right = qel::Vector3(corner.x - a, corner.y + b, corner.z);
}

float RopeRibbon_NextTexturePosition(float position, float segmentLength, float textureLength) {
    float next = position + (textureLength != 0.0f ? segmentLength / textureLength : 0.0f);
    // The fraction is kept, so a repeating texture goes on without a jump: 3.3 becomes 0.3.
    if (next > 3.0f) next = std::fmod(next, 1.0f);
    return next;
}

int32_t RopeRibbon_AddPoint(const qel::Vector4& point, RopeRibbon& ribbon, bool last) {
    // 1. Into view space, the world position kept beside it.
    RopeRibbon::Point p;
    TransformByCurrentView(p.view, qel::Vector3(point.x, point.y, point.z));
    p.world = point;
    const float halfWidth = ribbon.width * 0.5f;
    // 2. The first two are only stored.
    if (ribbon.count < 2) {
        ribbon.points[ribbon.count++] = p;
        return 0;
    }
    // 3. The quad between the two stored points.
    RopeRibbon::Point& a = ribbon.points[0];
    RopeRibbon::Point& b = ribbon.points[1];
    const float ex = b.world.x - a.world.x, ey = b.world.y - a.world.y, ez = b.world.z - a.world.z;
    const float segment = std::sqrt(ex * ex + ey * ey + ez * ez);
    const float u[2] = {0.0f, 1.0f};
    // Only the first quad builds its near edge; later ones inherit the far edge of the quad
    // before. A closing call does not build it, so at least three points must come before the
    // closing one.
    if (ribbon.count == 2 && !last) {
        qel::Vector3 l, r;
        l = r = a.view;
        RibbonEdgeOffsets(ribbon, b.view, a.view, l, r, halfWidth);
        SetCorner(ribbon.corners[0], l, 0.0f, u[0]);
        SetCorner(ribbon.corners[1], r, 0.0f, u[1]);
    }
    qel::Vector3 l, r;
    l = r = b.view;
    // The far edge lies across the line from a to the new point, so the two segments meeting at b
    // share it without a gap. The closing call uses the direction of the last segment itself.
    RibbonEdgeOffsets(ribbon, last ? b.view : p.view, b.view, l, r, halfWidth);
    // 4. Texture along the ribbon.
    const float near = ribbon.texturePosition;
    const float far = near + (ribbon.textureLength != 0.0f ? segment / ribbon.textureLength : 0.0f);
    // Inherited corners still carry the unwrapped far value, so v is set again from the wrapped
    // position.
    ribbon.corners[0].v = near;
    ribbon.corners[1].v = near;
    SetCorner(ribbon.corners[2], l, far, u[0]);
    SetCorner(ribbon.corners[3], r, far, u[1]);
    ribbon.texturePosition = RopeRibbon_NextTexturePosition(near, segment, ribbon.textureLength);
    // 5. Draw it.
    DrawQuad(ribbon);
    // 6. Shift.
    ribbon.corners[0] = ribbon.corners[2];
    ribbon.corners[1] = ribbon.corners[3];
    // b refers to points[1], so it must be copied before p overwrites that slot.
    ribbon.points[0] = b;
    ribbon.points[1] = p;
    ++ribbon.count;
    return 1;
}

int32_t DrawRope(const RopeDrawInput& rope, const qel::Matrix4* view) {
    // 1. Nothing without a view, an active rope, its grapple end or its holder.
    if (view == nullptr || !(rope.flags & kRopeActive) || !rope.hasGrappleEnd || !rope.hasHolder) return 0;
    // 2. The view and a fresh ribbon.
    FX_SetViewMatrix(*view);
    RopeRibbon ribbon;
    ribbon.colour = rope.colour;
    ribbon.material = rope.material;
    ribbon.width = rope.width;
    ribbon.textureLength = rope.attachTextureLength > 0.0f ? rope.attachTextureLength : rope.textureLength;
    // 3. Start and end.
    const qel::Vector3 c = rope.start;
    if (rope.lastEndPoint != nullptr) *rope.lastEndPoint = Four(c);
    const qel::Vector3 h = rope.holderAtStart ? c : rope.holder;
    int32_t quads = 0;
    if (rope.flags & kRopeLightning) {
        // 4. A curve through a jittered midpoint, kept while the game is paused.
        qel::Vector3 kept;
        qel::Vector3& jitter = rope.jitter != nullptr ? *rope.jitter : kept;
        if (gGT.gameMode != kGameModePausedMenu) {
            const qel::Vector3 d = h - c;
            // Each axis moves by up to 5% of the distance between the ends: 200 units give -10 to
            // 10.
            const float m = 0.05f * std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
            jitter = qel::Vector3(RandRange(m), RandRange(m), RandRange(m));
        }
        const qel::Vector3 k(c.x + 0.5f * (h.x - c.x) + jitter.x, c.y + 0.5f * (h.y - c.y) + jitter.y,
                             c.z + 0.5f * (h.z - c.z) + jitter.z);
        qel::Vector3 p[4];
        const float ts[4] = {0.15f, 0.35f, 0.65f, 0.85f};
        for (int32_t i = 0; i < 4; ++i) QuadraticThroughThree(c, k, p[i], ts[i], h);
        const qel::Vector3 points[7] = {c, p[0], p[1], k, p[2], p[3], h};
        for (const qel::Vector3& q : points) quads += RopeRibbon_AddPoint(Four(q), ribbon, false);
        quads += RopeRibbon_AddPoint(Four(h), ribbon, true);
        return quads;
    }
    // 5. Start, hand, anchors, then the last holder padded to two points.
    int32_t added = 0;
    quads += RopeRibbon_AddPoint(Four(c), ribbon, false);
    if (rope.hasHand) {
        quads += RopeRibbon_AddPoint(Four(rope.hand), ribbon, false);
        ++added;
    }
    for (const qel::Vector3& anchor : rope.anchors) {
        quads += RopeRibbon_AddPoint(Four(anchor), ribbon, false);
        ++added;
    }
    const qel::Vector3 end = rope.hasLastHand ? rope.lastHand : h;
    // At least two points follow the start, so the near edge is built before the closing call.
    // With no hand and no anchors the end is added twice and the closing call draws a second quad
    // of zero length; with one anchor the end is added once.
    do {
        quads += RopeRibbon_AddPoint(Four(end), ribbon, false);
        ++added;
    } while (added < 2);
    quads += RopeRibbon_AddPoint(Four(end), ribbon, true);
    return quads;
}

void ROPES_DrawPlayersRopes(const Player* viewPlayer) {
    if (s_ropeSource == nullptr) return;
    const qel::Matrix4* view = GetPlayerViewMatrix(viewPlayer);
    for (int32_t i = 0; i < RENDER_PlayerCount(); ++i) {
        const Player* player = RENDER_GetPlayer(i);
        if (player == nullptr) continue;
        // A new input for each player, so no anchors or flags carry over from the one before.
        RopeDrawInput rope;
        if (s_ropeSource(player, rope)) DrawRope(rope, view);
    }
}
