/*
 * Draws the active effects and turns sprites into screen quads. FX_DrawKinds stores the view
 * matrix, walks the list at gActiveEffects and hands each live effect to the routine for its kind.
 * FX_ProjectToScreen reads that stored matrix, so the matrix must be set before points are
 * projected. A sprite passes through FX_SubmitSprite and FX_FillScreenQuad to
 * FX_SubmitScreenQuads, which queues it or draws it at once. The sphere test and the colour
 * functions at the end use none of this state.
 */
#include "render/layer/fx_draw_kinds.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "data/res/resolve_section.h"
#include "instance/record/instance.h"
#include "render/backend/blend_state.h"
#include "render/backend/pc_primitive.h"
#include "render/backend/pc_render_device.h"
#include "render/backend/pc_texture.h"
#include "render/backend/render_resource_section.h"
#include "render/layer/beam.h"
#include "render/layer/chain_draw.h"
#include "render/layer/fx_emitter.h"
#include "render/layer/fx_instance.h"
#include "render/layer/glow.h"
#include "render/layer/overlay_state.h"
#include "render/layer/overlay_pass.h"
#include "render/layer/particle_system.h"
#include "render/layer/render_view.h"
#include "render/layer/ring.h"
#include "render/layer/view_queries.h"

float gFxScreenScale = 512.0f;

namespace {

constexpr uint32_t kFxQuadStateBits = 0x811000;   // given depth, quads, the second quad pattern
constexpr uint32_t kFxResourceSection = 12;
constexpr uint32_t kFxOwnerHidden = 0x200;        // first flag word

qel::Matrix4 s_fxView;
FxScreenQuadCounts s_fxQuadCounts;
// Indexed by the kind byte, so 256 entries cover every value. A null entry means that a kind
// without its own case draws nothing.
FxKindRenderer s_fxRenderers[256] = {};
FxScreenQuadHook s_fxQuadHook = nullptr;

}  // namespace

// Null for id 0, a missing section or entry, an entry still loading, or a resource that is not a
// PCTexture. FX_SubmitScreenQuads passes that null on and still submits the quads.
const qel::PCTexture* FX_TextureById(uint32_t id) {
    if (id == 0) return nullptr;
    auto* section = dynamic_cast<qel::RenderResourceSection*>(GetSectionHandler(kFxResourceSection));
    const qel::RenderResourceSection::Entry* entry = section != nullptr ? section->FindEntry(id) : nullptr;
    return entry != nullptr && !entry->loading ? dynamic_cast<const qel::PCTexture*>(entry->resource) : nullptr;
}

namespace {

uint32_t FxChannel(uint32_t colour, int32_t shift) { return (colour >> shift) & 0xFFu; }

}  // namespace

const qel::Matrix4& FX_GetViewMatrix() { return s_fxView; }
void FX_SetViewMatrix(const qel::Matrix4& viewMatrix) { s_fxView = viewMatrix; }

void FX_SetKindRenderer(uint8_t kind, FxKindRenderer renderer) { s_fxRenderers[kind] = renderer; }

void FX_DrawKinds(const qel::Matrix4& viewMatrix, const Instance* viewer) {
    FX_SetViewMatrix(viewMatrix);
    ParticleSystem* system = PeekParticleSystem();
    for (FXInstance* e = gActiveEffects; e != nullptr;) {
        // Read before drawing, so the walk does not depend on e after its draw routine has run.
        FXInstance* next = e->next;
        Instance* owner = e->owner;
        // The owner pointer alone is not enough: its serial must still equal the one the effect
        // holds, or the effect would be drawn for a different instance.
        const bool live = (e->kind & FX_KIND_DRAWN) && !(e->kind & FX_KIND_ENDING) && owner != nullptr &&
                          owner->serial == e->ownerSerial && !(owner->flags & kFxOwnerHidden);
        if (live) {
            switch (e->kind) {
            case FX_KIND_GLOW: GLOW_Draw(owner, viewMatrix, static_cast<FXGlow*>(e), viewer); break;
            case FX_KIND_BEAM: BEAM_Draw(e, viewMatrix, viewer); break;
            case FX_KIND_RING: FX_DrawRing(e, viewMatrix, viewer); break;
            case FX_KIND_PULSE: FX_DrawPulse(e, viewMatrix, viewer); break;
            case FX_KIND_CHAIN_EMITTER:
                // The cast to FXEmitter is made only for an effect outside the effect pool, and
                // the draw needs an existing particle system.
                if (system != nullptr && !GetEffectPool().Contains(e))
                    CHAIN_Draw(viewMatrix, static_cast<FXEmitter*>(e), *system, viewer);
                break;
            case FX_KIND_POINT_TRAIL:
                // A point trail draws only in the view of an instance of its unit.
                if (viewer == nullptr || static_cast<int16_t>(e->unitId) != static_cast<int16_t>(viewer->streamUnitID))
                    break;
                [[fallthrough]];
            default:
                if (s_fxRenderers[e->kind] != nullptr) s_fxRenderers[e->kind](e, viewMatrix, viewer);
                break;
            }
        }
        e = next;
    }
}

void FX_ProjectToScreen(qel::Vector3& out, const qel::Vector3& point) {
    qel::Vector3 local;
    qel::Matrix4TransformPoint(local, s_fxView, point);
    const float scale = gFxScreenScale;
    // With the scale at 512 the factors are 2 across and 512 / 448 * 2, about 2.29, down. The z of
    // the result is the depth, not a screen coordinate.
    const ViewScreenPoint p =
        ProjectViewPointToScreen(local, scale / 512.0f * 2.0f, scale / 448.0f * 2.0f, kFxNearDistance);
    out = qel::Vector3(p.x, p.y, p.depth);
}

// Corners must come in the order of the uv table: two with v = 1, then two with v = 0, each pair
// from u = 0 to u = 1. Another order mirrors or twists the picture.
void FX_FillScreenQuad(FxScreenVertex v[4], const float xy[4][2], float depth, uint32_t colour) {
    const float uv[4][2] = {{0, 1}, {1, 1}, {0, 0}, {1, 0}};
    for (int32_t k = 0; k < 4; ++k) {
        v[k].x = xy[k][0];
        v[k].y = xy[k][1];
        v[k].z = depth;
        v[k].colour = colour;
        v[k].u = uv[k][0];
        v[k].v = uv[k][1];
    }
}

// a and b are half sizes: at angle 0, a = 10 and b = 5 give a quad 20 wide and 10 high around c.
// Depth comes from its own parameter; c.z is not read.
void FX_SubmitSprite(const qel::Vector3& c, float depth, float a, float b, float angle, uint32_t colour,
                     uint32_t texture, bool aspect, uint32_t drawMode, bool queued) {
    const float cs = std::cos(angle), sn = std::sin(angle);
    float p = cs * a, q = sn * a, r = cs * b, s = sn * b;
    if (aspect) {
        // The effect screen is only ever stretched across.
        const float horizontal = GetAspectCorrection();
        // Only p and s are offsets in x. Scaling them after the rotation stretches along the
        // screen, not along the sprite's own axis.
        p *= horizontal;
        s *= horizontal;
    }
    FxScreenVertex v[4];
    const float xy[4][2] = {{c.x - p - s, c.y + r - q}, {c.x + p - s, c.y + r + q}, {c.x + s - p, c.y - q - r},
                            {c.x + p + s, c.y + q - r}};
    FX_FillScreenQuad(v, xy, depth, colour);
    if (queued) {
        FX_QueueScreenQuads(drawMode, texture, v, 1);
    } else {
        // The draw mode goes on unchanged, so a kFxDrawQueued bit already in it still queues the
        // quad.
        FX_SubmitScreenQuads(drawMode, texture, v, 1);
    }
}

// Returns the number of quads accepted: 0 for no vertices, no quads, a refused queue record or no
// device. The first vertex's depth stands for the whole batch, so quads that need their own depth
// need separate calls.
int32_t FX_SubmitScreenQuads(uint32_t drawMode, uint32_t texture, const FxScreenVertex* vertices, int32_t quads) {
    if (vertices == nullptr || quads <= 0) return 0;
    const uint32_t state = qel::BlendStateOfDrawMode(drawMode) | kFxQuadStateBits;
    const float depth = vertices[0].z;
    const bool queued = (drawMode & kFxDrawQueued) != 0;
    // The hook sees the caller's colours before conversion, and runs even if the queue or device
    // then takes nothing.
    if (s_fxQuadHook != nullptr) s_fxQuadHook(state, texture, vertices, quads, queued);
    // The memcpy below relies on equal layouts. This checks the size only, so the field order of
    // both structs must also stay the same.
    static_assert(sizeof(FxScreenVertex) == sizeof(qel::PrimitiveVertex));
    // The device's copy with its own channel order (both the queue and the
    // device copy the vertices on at once, so one scratch array serves).
    thread_local std::vector<qel::PrimitiveVertex> deviceVertices;
    deviceVertices.resize(static_cast<size_t>(quads) * 4);
    std::memcpy(static_cast<void*>(deviceVertices.data()), vertices, deviceVertices.size() * sizeof(FxScreenVertex));
    for (qel::PrimitiveVertex& v : deviceVertices) v.color = COLOUR_ToDevice(v.color);
    const qel::PrimitiveVertex* primitive = deviceVertices.data();
    const qel::PCTexture* resolved = FX_TextureById(texture);
    if (queued) {
        QueuedPrimitive record;
        record.kind = kQueuedScreenQuads;
        record.count = quads;
        record.flags = state;
        record.texture = resolved;
        record.depth = depth;
        record.vertices = const_cast<qel::PrimitiveVertex*>(primitive);   // the queue copies them
        record.vertexCount = quads * 4;
        if (!RENDER_QueuePrimitive(record)) return 0;
        s_fxQuadCounts.queued += quads;
        return quads;
    }
    qel::PCRenderDevice* device = qel::GetPCRenderDevice();
    if (device == nullptr) return 0;
    device->DrawPrimitive(qel::Matrix4{}, resolved, primitive, quads, state, depth);
    s_fxQuadCounts.drawn += quads;
    return quads;
}

int32_t FX_QueueScreenQuads(uint32_t drawMode, uint32_t texture, const FxScreenVertex* vertices, int32_t quads) {
    return FX_SubmitScreenQuads(drawMode | kFxDrawQueued, texture, vertices, quads);
}

FxScreenQuadCounts& FX_GetScreenQuadCounts() { return s_fxQuadCounts; }

void FX_SetScreenQuadHook(FxScreenQuadHook hook) { s_fxQuadHook = hook; }

bool FX_IsSphereInPlayerView(const qel::Vector3& centre, float radius, const Player* player,
                             const qel::Matrix4* view) {
    const RenderViewHooks& hooks = RENDER_GetViewHooks();
    // Without a field of view nothing can be ruled out, so everything counts as visible.
    if (hooks.playerFov == nullptr) return true;
    if (player == nullptr) player = RENDER_GetPlayer(0);
    const qel::Matrix4& m = view != nullptr ? *view : *GetPlayerViewMatrix(player);
    qel::Vector3 v;
    qel::Matrix4TransformPoint(v, m, centre);
    // A correction of 0.75 turns 4:3 into about 1.78, which widens only the horizontal tangent.
    const float aspect = 1.3333334f / GetAspectCorrection();
    const float tanV = std::tan(hooks.playerFov(player, aspect) * 0.5f);
    const float tanH = tanV * aspect;
    const float r = std::max(radius, 0.0f);
    // Rejects a sphere wholly behind the viewer; one at z = -2 with radius 3 goes on to the side
    // tests.
    if (!(v.z + r > 0.0f)) return false;
    const auto inside = [&](float across, float tangent) {
        // Signed distance to the side plane, positive outside; fabs lets one plane serve both
        // sides. With tangent 1, z = 10 and across = 12 it is 2 / 1.414, about 1.41: radius 2
        // reaches in, radius 1 does not.
        return (std::fabs(across) - v.z * tangent) / std::sqrt(1.0f + tangent * tangent) < r;
    };
    return inside(v.x, tanH) && inside(v.y, tanV);
}

// Factors are fixed point with 4096 as one, clamped to that range. Alpha is kept; at 2048 a
// channel of 255 becomes 127, as the shift rounds down.
uint32_t COLOUR_Scale(int32_t factor, uint32_t colour) {
    const uint32_t f = static_cast<uint32_t>(std::clamp(factor, 0, 4096));
    uint32_t out = colour & 0xFF000000u;
    for (int32_t shift = 0; shift < 24; shift += 8) out |= ((FxChannel(colour, shift) * f) >> 12) << shift;
    return out;
}

// Blends all four channels, alpha too: 0 gives exactly a, 4096 exactly b. From 0 to 255 at 1024
// the result is 63.
uint32_t COLOUR_Lerp(int32_t factor, uint32_t a, uint32_t b) {
    const uint32_t f = static_cast<uint32_t>(std::clamp(factor, 0, 4096));
    uint32_t out = 0;
    for (int32_t shift = 0; shift < 32; shift += 8)
        out |= ((FxChannel(b, shift) * f + FxChannel(a, shift) * (4096u - f)) >> 12) << shift;
    return out;
}

uint32_t COLOUR_ScaleAlpha(int32_t factor, uint32_t colour) {
    const uint32_t f = static_cast<uint32_t>(std::clamp(factor, 0, 4096));
    return (colour & 0x00FFFFFFu) | (((FxChannel(colour, 24) * f) >> 12) << 24);
}

uint32_t COLOUR_FadeByDepth(uint32_t colour, float depth, float far, float near) {
    const float range = far - near;
    // An empty or reversed range leaves the colour alone and keeps the division below from a zero
    // divisor.
    if (!(range > 0.0f)) return colour;
    if (depth < near) return colour & 0x00FFFFFFu;
    if (depth < far) {
        // Alpha rises from 0 at near to its full value at far: alpha 200 with near 10, far 30 and
        // depth 15 gives 200 * 5 / 20 = 50.
        const auto alpha = static_cast<uint32_t>(static_cast<float>(FxChannel(colour, 24)) * (depth - near) / range);
        return (colour & 0x00FFFFFFu) | (std::min<uint32_t>(alpha, 255) << 24);
    }
    return colour;
}
