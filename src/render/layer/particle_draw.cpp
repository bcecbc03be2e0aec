/*
 * Draws a view's particles in two stages: jobs turn the sorted keys into a stream of records in
 * frame memory, then the calling thread replays that stream in order.
 * ParticleSystem::DrawParticles fills a ParticleDrawContext, ParticleDraw_RunJobs cuts the keys
 * into slices, and Execute sends a slice's particles to the quad or ring builder, whose quads
 * EmitQuad batches into records. The jobs write shared data only through the context's counters
 * and the stream bytes they reserve; batching state is per job. Vertices lie in the same stream
 * under skip records, so the replay can step over them. It may start only once the jobs are done.
 */
#include "render/layer/particle_draw.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>

#include "core/jobs/job_chain.h"
#include "core/jobs/job_system.h"
#include "core/tracker/game_tracker.h"
#include "data/stream/level_record.h"
#include "data/stream/stream_unit.h"
#include "data/stream/unit_scene.h"
#include "render/backend/pc_primitive.h"
#include "render/backend/pc_render_device.h"
#include "render/backend/pc_render_model_instance.h"
#include "render/backend/render_device.h"
#include "render/backend/render_resource_section.h"
#include "render/backend/vertex_layout.h"
#include "render/layer/dynamic_light.h"
#include "render/layer/fx_draw_kinds.h"
#include "render/layer/instance_drawable.h"
#include "render/layer/view_queries.h"
#include "render/layer/weather_pass.h"
#include "render/scene/scene_light.h"

// The view depth a projected corner must reach. A quad with one corner nearer is dropped whole,
// and a light's sphere must extend at least this far to count as in view.
float gParticleNearDistance = 16.0f;
// One entry per rig node. DrawParticles refills the entries of rigs in use before the jobs run,
// and the replay reads them through the context's rigLights.
ParticleRigLightEntry gParticleRigLights[kChainNodeCount];

namespace {

constexpr float kTwoPi = 6.2831853071795864f;
constexpr uint32_t kParticleMirrored = 0x40;
constexpr uint32_t kParticleTrailDepthBias = 0x400;   // the vertices take the biased depth
constexpr uint32_t kParticleRingColours = 0x1000;
constexpr uint32_t kEmitterSecondLayer = 0x40;
constexpr uint32_t kEmitterAdditiveBit = 0x80;
constexpr uint32_t kEmitterTrailBehind = 0x4000;
// Floor for a quad's half width and half height on the -1..1 screen. Across 512 columns a half
// width of 1/256 is one column, so a far particle keeps some area instead of shrinking to nothing.
constexpr float kMinHalfSize = 1.0f / 256.0f;

// Null until SetParticleReplayHook is called; the replay then walks and counts the records without
// drawing them.
ParticleReplayHook s_replayHook = nullptr;

// Takes `size` bytes of the stream, or fails when they would pass the end of
// the frame memory (the count then stays where it was, so the replay never
// reads a block nobody reserved).
bool Reserve(const ParticleDrawContext& c, uint32_t size, uint32_t& at) {
    if (!c.commandStart || !c.commandBytes) return false;
    uint32_t now = c.commandBytes->load(std::memory_order_relaxed);
    // A failed exchange reloads now, so the room is tested again against the fresh count.
    // Comparing capacity - now with size, after now is known not to exceed the capacity, cannot
    // wrap as now + size could: with 100 of 128 bytes taken, 28 are left and a request for 32
    // fails.
    do {
        if (now > c.commandCapacity || c.commandCapacity - now < size) return false;
    } while (!c.commandBytes->compare_exchange_weak(now, now + size, std::memory_order_relaxed));
    at = now;
    return true;
}

// Writes a record that tells the replay to step over length bytes. When the gap is shorter than a
// whole record only the first 16 bytes are copied, so that whatever follows the gap is not
// overwritten; a gap must therefore be at least 16 bytes. The length is cut to 16 bits, so callers
// have to stay below 65536.
void WriteSkip(uint8_t* at, uint32_t length) {
    ParticleCommand skip;
    skip.type = kParticleCommandSkip;
    skip.length = static_cast<uint16_t>(length);
    std::memcpy(at, &skip, length < sizeof skip ? 16 : sizeof skip);
}

// A block for the job: from the bytes reserved for it ahead while they last,
// else from the shared count.
bool TakeBlock(ParticleDrawState& state, uint32_t size, uint32_t& at) {
    // When the rest of the reserved range is too short it is left alone, not thrown away: a
    // smaller block may still fit there later, and SkipRestAhead covers whatever remains at the
    // end of the job.
    if (state.aheadEnd - state.aheadAt >= size) {
        at = state.aheadAt;
        state.aheadAt += size;
        return true;
    }
    return Reserve(*state.context, size, at);
}

// Covers the job's unused reserved bytes with skip records (a skip's length
// is 16 bits: a long rest takes several).
void SkipRestAhead(ParticleDrawState& state) {
    if (!state.context || !state.context->commandStart) return;
    while (state.aheadEnd - state.aheadAt >= 16) {
        // 32768 fits the 16-bit length and is a multiple of 16, so the next skip keeps the
        // alignment. A rest of 40000 bytes becomes skips of 32768 and 7232.
        const uint32_t length = std::min<uint32_t>(state.aheadEnd - state.aheadAt, 32768);
        WriteSkip(state.context->commandStart + state.aheadAt, length);
        state.aheadAt += length;
    }
    state.aheadAt = state.aheadEnd;
}

uint32_t Alpha(uint32_t colour) { return colour >> 24; }
// Replaces the top byte and keeps the other 24 bits. The alpha is clamped to 0..255 and then
// truncated, so 127.9 is stored as 127.
uint32_t WithAlpha(uint32_t colour, float alpha) {
    const float a = std::clamp(alpha, 0.0f, 255.0f);
    return (colour & 0x00FFFFFFu) | (static_cast<uint32_t>(a) << 24);
}

// Whether the view's water state lets the particle be drawn.
bool PassesGates(const ParticleDrawContext& c, const Particle& p) {
    if (p.flags & kParticleHidden) return false;
    const uint32_t water = p.emitterFlags & 3u;
    if (water == 1) return c.underWater;
    if (water == 2) return !c.underWater;
    return true;
}

// Texture coordinates of the four corners, in the builders' vertex order.
void PlainCoordinates(const Particle& p, int32_t sheetIndex, float u[4], float v[4]) {
    if (p.emitterFlags & kEmitterSpriteSheet) {
        float uv[4];
        ParticleSheetCell(p, sheetIndex, uv);
        // Corners run (+x, -y), (-x, -y), (-x, +y), (+x, +y), the order of sx and sy in the
        // builders, so corners 0 and 3 take the cell's second u. The sheet is tested first, which
        // means a sheet particle ignores the mirrored flag.
        const float us[4] = {uv[2], uv[0], uv[0], uv[2]}, vs[4] = {uv[1], uv[1], uv[3], uv[3]};
        std::memcpy(u, us, sizeof us);
        std::memcpy(v, vs, sizeof vs);
    } else if (p.flags & kParticleMirrored) {
        const float us[4] = {0, 1, 1, 0}, vs[4] = {0, 0, 1, 1};
        std::memcpy(u, us, sizeof us);
        std::memcpy(v, vs, sizeof vs);
    } else {
        const float us[4] = {1, 0, 0, 1}, vs[4] = {0, 0, 1, 1};
        std::memcpy(u, us, sizeof us);
        std::memcpy(v, vs, sizeof vs);
    }
}

// The second layer of a sheet cross-fade shows the next cell, wrapping inside the animation.
int32_t NextSheetCell(const Particle& p, int32_t index) {
    // With firstFrame 4 and 8 cells, index 11 gives 12, which is past the last cell and wraps to
    // 4. Without a cell count there is no wrap.
    const int32_t next = index + 1;
    if (p.sheetCells > 0 && next >= p.firstFrame + p.sheetCells) return next - p.sheetCells;
    return next;
}

// Four projected corners in vertex order. x and y are already divided by depth, while z stays the
// view depth, which DrawPlainOnDevice needs to undo that division.
struct ScreenQuad {
    float x[4], y[4], z[4];
};

void EmitScreenQuad(ParticleDrawState& state, const Particle& p, const ScreenQuad& q, uint32_t colour,
                    int32_t layer, int32_t texture, int32_t sheetIndex, float depth) {
    const uint32_t blend = ParticleDraw_BlendCode(p, layer);
    float u[4], v[4];
    PlainCoordinates(p, sheetIndex, u, v);
    ParticlePlainVertex out[4];
    for (int32_t k = 0; k < 4; ++k) out[k] = ParticlePlainVertex{q.x[k], q.y[k], q.z[k], colour, u[k], v[k], {0, 0}};
    // Only the low 16 bits are compared, so the 0x40000 that BlendCode may add does not hide code
    // 6. Quads of that code are recorded one unit nearer than the others.
    ParticleDraw_EmitPlainQuad(state, blend, static_cast<uint32_t>(texture), out,
                               (blend & 0xFFFF) == 6 ? depth - 1.0f : depth);
}

// Emits the quad with its layers (second layer) and frame cross-fade.
void EmitLayers(ParticleDrawState& state, const Particle& p, const ScreenQuad& q, float alpha, float depth) {
    struct Frame {
        int32_t texture, sheet;
        float weight;
    } frames[2] = {{p.frameId, p.frameIndex, 1.0f}, {0, 0, 0.0f}};
    int32_t frameCount = 1;
    if (p.flags & kParticleBlendFrames) {
        const int32_t ticks = p.ticksPerFrame > 0 ? p.ticksPerFrame : 1;
        // The countdown gives the current frame's share and the next frame takes the rest, so the
        // two weights add up to 1: with 3 of 4 ticks left c is 96, giving 0.75 and 0.25. A tick
        // count of 0 or less is taken as 1 above to keep the division valid.
        const float c = std::clamp(static_cast<float>(p.frameCountdown) * 128.0f / static_cast<float>(ticks), 0.0f,
                                   128.0f);
        frames[0].weight = c / 128.0f;
        frames[1] = {p.nextFrameId, NextSheetCell(p, p.frameIndex), (128.0f - c) / 128.0f};
        frameCount = 2;
    }
    const bool second = (p.emitterFlags & kEmitterSecondLayer) != 0;
    // The life fraction splits the alpha between the two layers. At 2048 of 8192, layer 0 gets 75%
    // and layer 1 gets 25%. Together with a frame cross-fade, one particle can emit four quads.
    const float life = std::clamp(static_cast<float>(p.lifeFraction), 0.0f, 8192.0f) / 8192.0f;
    for (int32_t f = 0; f < frameCount; ++f) {
        const float a = alpha * frames[f].weight;
        EmitScreenQuad(state, p, q, WithAlpha(p.colour, second ? a * (1.0f - life) : a), 0, frames[f].texture,
                       frames[f].sheet, depth);
        if (second) EmitScreenQuad(state, p, q, WithAlpha(p.colour, a * life), 1, frames[f].texture, frames[f].sheet, depth);
    }
}

// The ratio of a quad's length to its width, where 4096 stands for 1.0. The ramp is carried on by
// the part of the tick that has passed: ramp 4096, rate 1024 and half a tick give 4608 / 4096 =
// 1.125.
float Stretch(const Particle& p) {
    return (static_cast<float>(p.ramp) + static_cast<float>(p.rampRate) * p.tickFraction) / 4096.0f;
}

qel::Vector3 Add(const qel::Vector3& a, const qel::Vector3& b, float s) {
    return qel::Vector3(a.x + b.x * s, a.y + b.y * s, a.z + b.z * s);
}

qel::Vector3 Unit(qel::Vector3 v, const qel::Vector3& fallback) {
    const float length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    // Written as a negated test so that a NaN length takes the fallback too, along with vectors
    // too short to divide by.
    if (!(length > 1e-6f)) return fallback;
    return qel::Vector3(v.x / length, v.y / length, v.z / length);
}

// The corners of a world rectangle: centre +- side +- along, in vertex order.
void WorldRectangle(const qel::Vector3& centre, const qel::Vector3& side, const qel::Vector3& along,
                    qel::Vector3 out[4]) {
    // Both axes are half extents. Side (2, 0, 0) and along (0, 3, 0) around the origin give (2,
    // -3, 0), (-2, -3, 0), (-2, 3, 0) and (2, 3, 0).
    const float sx[4] = {1, -1, -1, 1}, sy[4] = {-1, -1, 1, 1};
    for (int32_t k = 0; k < 4; ++k) out[k] = Add(Add(centre, side, sx[k]), along, sy[k]);
}

// Side and long axes of the oriented kinds in world space (false: not oriented in the world).
bool WorldAxes(const ParticleDrawContext& c, const Particle& p, const qel::Vector3& at, float half, qel::Vector3& side,
               qel::Vector3& along) {
    const float length = half * Stretch(p);
    if (p.emitterFlags & kEmitterVelocityAligned) {
        const qel::Vector3 axis = Unit(p.orientation, qel::Vector3(0, 0, 1));
        const qel::Vector3 toCamera = Unit(qel::Vector3(c.cameraPosition.x - at.x, c.cameraPosition.y - at.y,
                                                        c.cameraPosition.z - at.z), qel::Vector3(0, 1, 0));
        // The side is perpendicular to both the particle's axis and the direction to the camera,
        // so the quad turns about its axis to face the camera. When the camera looks straight
        // along the axis the cross product vanishes and the x axis stands in.
        qel::Vector3 cross;
        qel::Vector3Cross(cross, axis, toCamera);
        const qel::Vector3 s = Unit(cross, qel::Vector3(1, 0, 0));
        side = qel::Vector3(s.x * half, s.y * half, s.z * half);
        along = qel::Vector3(axis.x * length, axis.y * length, axis.z * length);
        return true;
    }
    if (p.flags & kParticleGroundFlat) {
        float sn = 0.0f, cs = 1.0f;
        if (p.flags & kParticleRotating) {
            // Only the fraction of a turn counts, since taking off the whole number 999 changes
            // the angle by full turns. 999.75 leaves 0.75 of a turn, or 270 degrees, which the
            // test below brings to -90.
            float turns = p.orientation.z - 999.0f;
            turns -= std::floor(turns);
            float angle = turns * kTwoPi;
            if (angle > kTwoPi * 0.5f) angle -= kTwoPi;
            sn = std::sin(angle);
            cs = std::cos(angle);
        }
        // The two axes are perpendicular and have no z part, so the rectangle lies flat in the
        // world's xy plane.
        side = qel::Vector3(cs * half, -sn * half, 0.0f);
        along = qel::Vector3(sn * length, cs * length, 0.0f);
        return true;
    }
    // side and along are left as they came in, so the caller has to test the result or know that
    // one of the two flags is set.
    return false;
}

bool ProjectCorners(const qel::Vector3 world[4], const qel::Matrix4& screenView, ScreenQuad& q) {
    for (int32_t k = 0; k < 4; ++k) {
        qel::Vector3 s;
        ParticleDraw_Project(world[k], screenView, s);
        // There is no clipping: one corner nearer than the limit rejects the quad, because
        // ParticleDraw_Project leaves such a corner undivided. The negated test also rejects a NaN
        // depth. After a false return q is only partly filled.
        if (!(s.z >= gParticleNearDistance)) return false;
        q.x[k] = s.x;
        q.y[k] = s.y;
        q.z[k] = s.z;
    }
    return true;
}

// Packs the rig into the record's extra word: bit 0 says there is one and the bits above hold its
// index plus one. Index 4 gives (5 << 1) | 1 = 11, and DrawLitOnDevice turns 11 back into entry 4.
// An index past the last node gives 0, meaning no rig.
uint32_t RigExtra(const Particle& p) {
    if (p.rigIndex >= kChainNodeCount) return 0;
    return (static_cast<uint32_t>(p.rigIndex + 1) << 1) | 1u;
}

void EmitLit(ParticleDrawState& state, const Particle& p, const qel::Vector3 corners[4], const qel::Vector3& normal,
             const qel::Vector3& tangent, const float u[4], const float v[4], uint32_t colour, float depth) {
    ParticleLitVertex out[4];
    for (int32_t k = 0; k < 4; ++k)
        out[k] = ParticleLitVertex{{corners[k].x, corners[k].y, corners[k].z}, colour, u[k], v[k],
                                   {normal.x, normal.y, normal.z}, {tangent.x, tangent.y, tangent.z}};
    // A lit record carries only the 0x40000 bit; the blend codes of ParticleDraw_BlendCode are
    // used for plain quads.
    const uint32_t blend = (p.emitterFlags & kEmitterAdditiveBit) ? 0x40000u : 0u;
    ParticleDraw_EmitLitQuad(state, blend, p.material, out, RigExtra(p), depth);
}

// Lit quads are placed in the current view's space.
void BuildLitQuad(const ParticleDrawContext& c, ParticleDrawState& state, const Particle& p, const qel::Vector3& at,
                  float alpha) {
    qel::Vector3 centre;
    qel::Matrix4TransformPoint(centre, c.currentView, at);
    const float half = p.size * p.fadeValue;
    qel::Vector3 side, along, corners[4];
    if (WorldAxes(c, p, at, half, side, along)) {
        qel::Vector3 world[4];
        WorldRectangle(at, side, along, world);
        for (int32_t k = 0; k < 4; ++k) qel::Matrix4TransformPoint(corners[k], c.currentView, world[k]);
        // The rectangle was built in world space, so its axes have to follow the corners into the
        // view. The input is passed as a copy because the same variable receives the result.
        qel::Matrix4TransformVector(side, c.currentView, qel::Vector3(side));
        qel::Matrix4TransformVector(along, c.currentView, qel::Vector3(along));
    } else {
        // A particle with no world orientation is laid out in the view's own x and y around the
        // transformed centre, so it faces the viewer. A quarter turn gives sn 1 and cs 0, which
        // points side up the view's y axis and along down its negative x axis.
        float sn = 0.0f, cs = 1.0f;
        if (p.flags & kParticleRotating) {
            sn = std::sin(p.orientation.z * kTwoPi);
            cs = std::cos(p.orientation.z * kTwoPi);
        }
        const float length = half * Stretch(p);
        side = qel::Vector3(cs * half, sn * half, 0.0f);
        along = qel::Vector3(-sn * length, cs * length, 0.0f);
        WorldRectangle(centre, side, along, corners);
    }
    // Lit coordinates run the other way from the unmirrored ones in PlainCoordinates, in both u
    // and v, and the sheet cell below is laid out to match. Corner 0 is (0, 1) here and (1, 0)
    // there.
    float u[4] = {0, 1, 1, 0}, v[4] = {1, 1, 0, 0};
    if (p.emitterFlags & kEmitterSpriteSheet) {
        float uv[4];
        ParticleSheetCell(p, p.frameIndex, uv);
        const float us[4] = {uv[0], uv[2], uv[2], uv[0]}, vs[4] = {uv[3], uv[3], uv[1], uv[1]};
        std::memcpy(u, us, sizeof us);
        std::memcpy(v, vs, sizeof vs);
    }
    const float depth = centre.z + ((p.flags & kParticleDepthBias) ? p.depthBias : 0.0f);
    EmitLit(state, p, corners, Unit(side, qel::Vector3(1, 0, 0)), Unit(along, qel::Vector3(0, 1, 0)), u, v,
            WithAlpha(p.colour, alpha), depth);
}

}  // namespace

// Scales x and y so that dividing by depth gives the -1..1 screen: by scale / 256 across and scale
// / 224 down. With a scale of 256, a point whose view x equals its depth lands on the right edge.
// The third column is untouched, so a projected z is still the view depth.
void ParticleDraw_ScaleToScreen(const qel::Matrix4& view, qel::Matrix4& out, float scale) {
    out = view;
    const float sx = scale * 0.001953125f * 2.0f;
    const float sy = 2.0f * scale / 448.0f;
    for (auto& row : out.m) {
        row[0] *= sx;
        row[1] *= sy;
    }
}

// Divides only from the near distance on, which avoids dividing by a zero or negative depth. A
// nearer point comes back with x and y undivided, so callers have to test out.z before they use
// them.
void ParticleDraw_Project(const qel::Vector3& point, const qel::Matrix4& matrix, qel::Vector3& out) {
    qel::Matrix4TransformPointCopy(out, matrix, point);
    if (out.z >= gParticleNearDistance) {
        out.x /= out.z;
        out.y /= out.z;
    }
}

// Hands out the next bytes of the job's command block, rounded up to 16, so that 20 becomes 32. If
// no new block can be had, full is set, later allocations return null and Execute's loop ends. The
// memory holds whatever was there before; the caller must fill all of the record, as the replay
// will read it.
ParticleCommand* ParticleDraw_AllocCommand(int32_t size, ParticleDrawState& state) {
    if (state.full || !state.context || size <= 0 || size > kParticleCommandBlock) return nullptr;
    size = (size + 15) & ~15;
    const ParticleDrawContext& c = *state.context;
    if (state.commandFree < size) {
        // The old block has to be closed before commandAt moves on. Its unused tail would
        // otherwise hold no record, and the replay would read stale bytes as commands.
        ParticleDraw_CloseBlock(state);
        uint32_t at = 0;
        if (!TakeBlock(state, kParticleCommandBlock, at)) {
            state.full = true;
            return nullptr;
        }
        state.commandAt = static_cast<int32_t>(at);
        state.commandFree = kParticleCommandBlock;
    }
    auto* record = reinterpret_cast<ParticleCommand*>(c.commandStart + state.commandAt);
    state.commandAt += size;
    state.commandFree -= size;
    return record;
}

// Hands out bytes from the job's vertex block. Sizes are not rounded, so quads of one vertex type
// lie back to back, which is what lets them share a record. When the rest of a block is too small
// it is simply left behind, since the skip at the block's head already covers it.
void* ParticleDraw_AllocVertices(ParticleDrawState& state, int32_t size) {
    if (state.full || !state.context || size <= 0 || size > kParticleVertexBlock - 16) return nullptr;
    const ParticleDrawContext& c = *state.context;
    if (state.vertexFree < size) {
        uint32_t at = 0;
        if (!TakeBlock(state, kParticleVertexBlock, at)) {
            state.full = true;
            return nullptr;
        }
        // Vertex blocks come from the same stream as the commands. One 16-byte skip at the head
        // carries the replay over the whole block, which is why 16 bytes fewer are free. The block
        // size has to fit the skip's 16-bit length.
        WriteSkip(c.commandStart + at, kParticleVertexBlock);
        state.vertexAt = static_cast<int32_t>(at) + 16;
        state.vertexFree = kParticleVertexBlock - 16;
    }
    void* vertices = c.commandStart + state.vertexAt;
    state.vertexAt += size;
    state.vertexFree -= size;
    return vertices;
}

// Ends the current command block by covering its free tail with a skip, then forgets the open
// batch. On a state that has no block yet nothing is free, so nothing is written. Execute calls it
// once more at the end of a slice, for the last block.
void ParticleDraw_CloseBlock(ParticleDrawState& state) {
    if (state.commandFree >= 16 && state.context && state.context->commandStart)
        WriteSkip(state.context->commandStart + state.commandAt, static_cast<uint32_t>(state.commandFree));
    state.commandAt += state.commandFree;
    state.commandFree = 0;
    // What follows starts a record of its own.
    state.recordType = kParticleNoBatch;
    state.open = nullptr;
}

namespace {

// Adds one quad to the open record if type, texture, material, blend and extra agree, or starts a
// new record. A record stores only its first vertex offset and a quad count, so its vertices must
// be contiguous: a quad joins only while it fits the current vertex block. Depth is not compared,
// so a joined quad is drawn with the depth of the record's first one. The limit of 255 quads
// matches the vertex array in DrawPlainOnDevice.
template <class Vertex>
void EmitQuad(ParticleDrawState& state, uint8_t type, uint32_t blend, uint32_t texture, const void* material,
              const Vertex vertices[4], uint32_t extra, float depth) {
    if (!state.context || !state.context->drawing || state.full) return;
    constexpr int32_t bytes = 4 * sizeof(Vertex);
    const bool joins = state.open && state.recordType == type && state.texture == static_cast<int32_t>(texture) &&
                       state.material == material && state.blend == static_cast<int32_t>(blend) &&
                       state.extra == static_cast<int32_t>(extra) && state.vertexFree >= bytes &&
                       state.open->quadCount < 255;
    // joins is worked out before this call, because the call lowers vertexFree and may move to
    // another block, after which the test would no longer show whether the vertices follow on.
    void* at = ParticleDraw_AllocVertices(state, bytes);
    if (!at) return;
    if (!joins) {
        ParticleCommand* record = ParticleDraw_AllocCommand(sizeof(ParticleCommand), state);
        if (!record) return;
        *record = ParticleCommand{};
        record->type = type;
        record->texture = texture;
        record->blend = blend + (type == kParticleCommandLit ? 0x11040u : 0x10611040u);
        record->depth = depth;
        record->vertices = static_cast<uint32_t>(static_cast<uint8_t*>(at) - state.context->commandStart);
        record->extra = extra;
        record->material = reinterpret_cast<uintptr_t>(material);
        state.open = record;
        state.recordType = type;
        state.texture = static_cast<int32_t>(texture);
        state.material = material;
        state.blend = static_cast<int32_t>(blend);
        state.extra = static_cast<int32_t>(extra);
    }
    std::memcpy(at, vertices, bytes);
    // open is set on both paths: a joining quad required it and a new record has just stored it.
    ++state.open->quadCount;
    state.vertexCount = static_cast<uint16_t>(state.vertexCount + 4);
    ++state.drawn;
}

}  // namespace

void ParticleDraw_EmitPlainQuad(ParticleDrawState& state, uint32_t blend, uint32_t texture,
                                const ParticlePlainVertex vertices[4], float depth) {
    EmitQuad(state, kParticleCommandPlain, blend, texture, nullptr, vertices, 0u, depth);
}

void ParticleDraw_EmitLitQuad(ParticleDrawState& state, uint32_t blend, const void* material,
                              const ParticleLitVertex vertices[4], uint32_t extra, float depth) {
    // The texture field receives only the low 32 bits of the pointer. Materials that agree in
    // those bits are still kept apart, because EmitQuad compares the full pointer and stores it in
    // the record.
    EmitQuad(state, kParticleCommandLit, blend, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(material)), material,
             vertices, extra, depth);
}

// Records a model draw. The matrix goes into a vertex block, the record's vertices field holds its
// offset and the texture field the model's resource id. If the record cannot be allocated the
// matrix bytes stay unused under their block's skip.
void ParticleDraw_EmitModel(ParticleDrawState& state, uint32_t resourceId, const qel::Matrix4& world) {
    if (!state.context || !state.context->drawing) return;
    void* matrix = ParticleDraw_AllocVertices(state, static_cast<int32_t>(sizeof world.m));
    ParticleCommand* record = matrix ? ParticleDraw_AllocCommand(sizeof(ParticleCommand), state) : nullptr;
    if (!record) return;
    std::memcpy(matrix, world.m, sizeof world.m);
    *record = ParticleCommand{};
    record->type = kParticleCommandModel;
    record->texture = resourceId;
    record->vertices = static_cast<uint32_t>(static_cast<uint8_t*>(matrix) - state.context->commandStart);
    // The next quad's vertices no longer follow the open record's.
    state.recordType = kParticleNoBatch;
    state.open = nullptr;
}

// Layer 0 reads its blend choice from bits 0-2 of the emitter flags and the second layer from bits
// 3-5; choices without a case give 5. Flags 0x20 thus give 5 for layer 0 and, as 0x20 >> 3 is 4,
// code 6 for layer 1. With bit 0x80 set as well the codes become 0x40005 and 0x40006.
uint32_t ParticleDraw_BlendCode(const Particle& p, int32_t layer) {
    const uint32_t bits = (p.emitterFlags >> (layer == 0 ? 0 : 3)) & 7u;
    uint32_t code = 5;
    switch (bits) {
    case 1: code = 4; break;
    case 3: code = 0; break;
    case 4: code = 6; break;
    case 5: code = 7; break;
    default: break;
    }
    if (p.emitterFlags & kEmitterAdditiveBit) code += 0x40000;
    return code;
}

// Draws a particle as one quad, or as a trail of copies stepping back along its path, at most
// counterLimit of them. A copy is projected, culled and faded, then goes to BuildLitQuad if the
// particle has a material and to EmitLayers if not. The head comes first and alpha falls by k /
// copies: four copies at alpha 200 start from 200, 150, 100 and 50. A counter of 0 draws nothing.
void ParticleDraw_BuildQuad(const ParticleDrawContext& c, const qel::Matrix4& screenView, ParticleDrawState& state,
                            const Particle& p) {
    if (!PassesGates(c, p)) return;
    const float S = c.viewProjectionScale / 512.0f;
    const float A = c.horizontalScale;
    int32_t copies = 1;
    if (p.flags & kParticleCounts) copies = std::min<int32_t>(p.counter, p.counterLimit);
    qel::Vector3 at = p.position, velocity = p.velocity;
    const float baseAlpha = static_cast<float>(Alpha(p.colour));
    for (int32_t k = copies; k >= 1; --k) {
        const bool head = k == copies;
        const qel::Vector3 here = at;
        if (p.flags & kParticleCounts) {
            // Undoes one step of motion, velocity first: position 10, velocity 3 and acceleration
            // 1 go back to 8 and then 7. It stands before the continue statements, so a copy that
            // is culled still moves the walk on for the next one.
            velocity = Add(velocity, p.acceleration, -1.0f);
            at = Add(at, velocity, -1.0f);
        }
        float alpha = baseAlpha * static_cast<float>(k) / static_cast<float>(copies);
        qel::Vector3 s;
        ParticleDraw_Project(here, screenView, s);
        const float z = s.z;
        // Negated tests, so a NaN depth is dropped as well. The loop goes on instead of returning,
        // since an older copy further along the trail may still be in range.
        if (!(z >= 16.0f) || !(z <= c.farPlane)) continue;
        // Half the width on the -1..1 screen, using the same factor as ParticleDraw_ScaleToScreen.
        // Size 32 at depth 256 with a scale of 512 gives S = 1 and w = 64 / 256 = 0.25.
        float w = p.size * 2.0f / z * S;
        if ((p.flags & kParticleFade) && p.fadeValue != 1.0f) w *= p.fadeValue;
        float h = w * Stretch(p);
        float x = s.x, y = s.y;
        const float q = p.position.w;
        if ((p.flags & kParticleRotating) && !(p.flags & kParticleGroundFlat) && q != 0.0f) {
            const float angle = (0.5f - p.orientation.z) * 2.0f * 3.14159265f;
            // Moves the centre of a rotating quad away from its point along its own angle. A
            // position.w of 0 or more counts half heights above 64000, so 64001.5 moves it by 1.5
            // h; a negative one gives a size that shrinks with depth, so -63990 moves it by S * 10
            // / z. The test above treats exactly 0 as no offset.
            const float distance = q >= 0.0f ? h * (q - 64000.0f) : S * (q + 64000.0f) / z;
            x += std::sin(angle) * distance * A;
            y += std::cos(angle) * distance;
        }
        // Drops a copy whose box lies wholly off the -1..1 screen. This runs before the minimum
        // size is applied and before any corner is built.
        if (!(x + w >= -1.0f && x - w < 1.0f && y + h >= -1.0f && y - h < 1.0f)) continue;
        float d = z, vertexDepth = z;
        if (p.flags & kParticleDepthBias) {
            // d is the depth the record is drawn at and does not fall below 16: depth 20 with a
            // bias of -10 gives 16, not 10. The vertices keep the true depth unless the particle's
            // flag asks for the biased one.
            d = std::max(z + p.depthBias, 16.0f);
            if (p.flags & kParticleTrailDepthBias) vertexDepth = d;
        }
        w = std::max(w, kMinHalfSize);
        h = std::max(h, kMinHalfSize);
        // Fades out a particle that grows too large on screen; the bytes map 0..255 to half widths
        // of 0..2. Values 51 and 102 give 0.4 and 0.8, so a half width of 0.6 keeps half its alpha
        // and anything above 0.8 vanishes. An upper limit not above the lower one turns the fade
        // off.
        const float lo = 2.0f * p.screenFade[0] / 255.0f, hi = 2.0f * p.screenFade[1] / 255.0f;
        if (hi > lo) {
            if (w > hi) alpha = 0.0f;
            else if (w > lo) alpha *= 1.0f - (w - lo) / (hi - lo);
        }
        // The second entry is the near end and the first the far end, both read as unsigned 16-bit
        // values. With 100 and 300, a depth of 150 keeps a quarter of the alpha and one below 100
        // keeps none. The biased depth d is compared, not z.
        const float nearD = static_cast<float>(static_cast<uint16_t>(p.nearFade[1]));
        const float farD = static_cast<float>(static_cast<uint16_t>(p.nearFade[0]));
        if (nearD < farD) {
            if (d < nearD) alpha = 0.0f;
            else if (d < farD) alpha *= (d - nearD) / (farD - nearD);
        }
        if (!(alpha > 0.0f)) continue;
        // Puts the older copies 5000 units behind the head in recorded depth. The vertex depths
        // were settled above and do not change.
        if (!head && (p.emitterFlags & kEmitterTrailBehind)) d += 5000.0f;
        if (p.material) {
            BuildLitQuad(c, state, p, here, alpha);
            continue;
        }
        ScreenQuad quad;
        const bool oriented = (p.flags & (kParticleGroundFlat | kParticleRotating)) ||
                              (p.emitterFlags & kEmitterVelocityAligned);
        if (oriented && ((p.emitterFlags & kEmitterVelocityAligned) || (p.flags & kParticleGroundFlat))) {
            float half = (p.emitterFlags & kEmitterVelocityAligned) ? p.size : p.size * S;
            if ((p.flags & kParticleFade) && p.fadeValue != 1.0f) half *= p.fadeValue;
            qel::Vector3 side, along, world[4];
            // The result needs no test: the branch is entered only with one of the two flags
            // WorldAxes handles. The corners are then projected singly, so the quad shows
            // perspective.
            WorldAxes(c, p, here, half, side, along);
            WorldRectangle(here, side, along, world);
            if (!ProjectCorners(world, screenView, quad)) continue;
        } else {
            const float sx[4] = {1, -1, -1, 1}, sy[4] = {-1, -1, 1, 1};
            float sn = 0.0f, cs = 1.0f;
            if (oriented) {
                sn = std::sin(p.orientation.z * kTwoPi);
                cs = std::cos(p.orientation.z * kTwoPi);
            }
            for (int32_t n = 0; n < 4; ++n) {
                const float ox = sx[n] * w, oy = sy[n] * h;
                // The corner is turned first and only then scaled across by A, so the rotation
                // itself is worked out in equal units. All four corners share one depth, unlike
                // the world-oriented quads above.
                quad.x[n] = x + (ox * cs - oy * sn) * A;
                quad.y[n] = y + ox * sn + oy * cs;
                quad.z[n] = vertexDepth;
            }
        }
        EmitLayers(state, p, quad, alpha, d);
    }
}

void ParticleDraw_BuildRing(const ParticleDrawContext& c, const Particle& p, ParticleDrawState& state,
                            const qel::Matrix4& screenView) {
    if (!PassesGates(c, p)) return;
    // Ring particles reuse fields for their four world corners: size, fadeValue and depthBias are
    // the first corner's x, y and z, followed by orientation, localPosition and spin. These fields
    // do not have their BuildQuad meaning here, so a size or fade must not be applied to a ring.
    const qel::Vector3 world[4] = {qel::Vector3(p.size, p.fadeValue, p.depthBias), p.orientation, p.localPosition,
                                   qel::Vector3(p.spin[0], p.spin[1], p.spin[2])};
    ScreenQuad quad;
    // Done for lit rings as well, although they do not use the projected corners: it rejects those
    // that come too near and supplies the depth below.
    if (!ProjectCorners(world, screenView, quad)) return;
    float u[4] = {0, 1, 1, 0}, v[4] = {0, 0, 1, 1};
    uint32_t colours[4] = {p.colour, p.colour, p.colour, p.colour};
    if (p.flags & kParticleRingColours) {
        // The life fraction of 0..8192 is halved to a mixing weight of 0..4096.
        const int32_t weight = std::clamp<int32_t>(p.kind3LifeFraction, 0, 8192) / 2;
        const uint32_t mixed = ParticleMixColour(p.startColour, p.endColour, weight);
        // A ramp runs from its start towards 8192, where the edge is gone.
        const float ramps[2] = {std::clamp((8192 - p.kindWords[0]) / 8192.0f, 0.0f, 1.0f),
                                std::clamp((8192 - p.kindWords[1]) / 8192.0f, 0.0f, 1.0f)};
        // k / 2 gives corners 0 and 1 the first ramp and corners 2 and 3 the second, so the two
        // edges fade separately. A kind word of 6144 leaves (8192 - 6144) / 8192 = 0.25 of the
        // mixed alpha.
        for (int32_t k = 0; k < 4; ++k) colours[k] = WithAlpha(mixed, Alpha(mixed) * ramps[k / 2]);
        v[0] = v[1] = p.lifeFraction / 8192.0f;
        v[2] = v[3] = p.kind3LifeFraction / 8192.0f;
    }
    uint32_t blend = ParticleDraw_BlendCode(p, 0);
    if ((p.flags & kParticleDepthBias) && p.stageWord >= 20001) blend += 64;
    // One depth for the whole ring segment: the mean of corners 0 and 3, one from each edge.
    const float depth = (quad.z[3] + quad.z[0]) * 0.5f;
    if (p.material) {
        // Lit records hold view-space vertices (the replay takes them back
        // through the inverse current view), so the ring's world corners,
        // its up normal and its tangent go into that view as lit quads do.
        qel::Vector3 normal, tangent;
        qel::Matrix4TransformVector(normal, c.currentView, qel::Vector3(0, 0, 1));
        qel::Matrix4TransformVector(tangent, c.currentView, qel::Vector3(1, 0, 0));
        ParticleLitVertex out[4];
        for (int32_t k = 0; k < 4; ++k) {
            qel::Vector3 at;
            qel::Matrix4TransformPoint(at, c.currentView, world[k]);
            out[k] = ParticleLitVertex{{at.x, at.y, at.z}, colours[k], u[k], v[k], {normal.x, normal.y, normal.z},
                                       {tangent.x, tangent.y, tangent.z}};
        }
        ParticleDraw_EmitLitQuad(state, (p.emitterFlags & kEmitterAdditiveBit) ? 0x40000u : 0u, p.material, out,
                                 RigExtra(p), depth);
        return;
    }
    ParticlePlainVertex out[4];
    for (int32_t k = 0; k < 4; ++k) out[k] = ParticlePlainVertex{quad.x[k], quad.y[k], quad.z[k], colours[k], u[k], v[k], {0, 0}};
    // Going through uint16_t keeps a negative frame id from spreading its sign into the upper
    // bits: -1 becomes 0xFFFF, not 0xFFFFFFFF.
    ParticleDraw_EmitPlainQuad(state, blend, static_cast<uint32_t>(static_cast<uint16_t>(p.frameId)), out, depth);
}

void JobHarness_fxParticleDraw::Invoke(JobRecord* record) { qel::JobHarnessEntry<JobHarness_fxParticleDraw>(record); }

// Builds one slice of the keys. Constant buffer 0 is the context and buffer 1 the slice's own
// keys; integers 0 and 1 are the first and last key, and integers 2 and 3, when present, the start
// and length of the stream bytes reserved for the slice. The order has to match what
// ParticleDraw_RunJobs adds. A record without the first two of each kind does nothing.
void JobHarness_fxParticleDraw::Execute() {
    if (m_record.m_constBufferCount < 2 || m_record.m_intCount < 2) return;
    const auto* shared = static_cast<const ParticleDrawContext*>(m_record.m_constBuffers[0].m_pointer);
    if (!shared) return;
    // The builders read the context for every quad; a copy of its own keeps
    // those reads off cache lines the caller may share with the counters
    // every job writes.
    const ParticleDrawContext local = *shared;
    const ParticleDrawContext* const context = &local;
    ParticleDrawState state;
    state.context = context;
    if (m_record.m_intCount >= 4 && context->commandStart) {
        const int64_t at = m_record.m_ints[2], length = m_record.m_ints[3];
        // The range is used only if it is aligned and lies inside the stream. Otherwise the job
        // begins without reserved bytes and TakeBlock goes to the shared count.
        if (at >= 0 && length > 0 && at % 16 == 0 && length % 16 == 0 && at + length <= context->commandCapacity) {
            state.aheadAt = static_cast<uint32_t>(at);
            state.aheadEnd = static_cast<uint32_t>(at + length);
        }
    }
    const auto* keys = static_cast<const ParticleDrawEntry*>(m_record.m_constBuffers[1].m_pointer);
    const int64_t first = m_record.m_ints[0], last = m_record.m_ints[1];
    // last >= first is tested before the difference is turned unsigned, and the byte size is
    // worked out in 64 bits, so a bad pair of integers cannot wrap round to a small size and pass.
    const bool sliceSound =
        keys && last >= first &&
        static_cast<uint64_t>(last - first + 1) * sizeof(ParticleDrawEntry) <= m_record.m_constBuffers[1].m_size;
    qel::Matrix4 screenView;
    ParticleDraw_ScaleToScreen(context->instanceView, screenView, context->viewProjectionScale);
    uint32_t layer = 0xFFFFFFFFu;
    for (int64_t k = 0; sliceSound && k <= last - first && !state.full; ++k) {
        // The buffer starts at the slice's first key, so k counts from 0 and not from first.
        const ParticleDrawEntry& entry = keys[k];
        if ((entry.key >> 16) != layer) {
            layer = entry.key >> 16;
            // The key's upper 16 bits form a layer. Breaking the batch here keeps quads of two
            // layers out of one record, which would draw them at a single depth and out of order
            // with records between them.
            state.recordType = kParticleNoBatch;
        }
        if (entry.particle < 0 || entry.particle >= kParticleCount || !context->particles) continue;
        const Particle& p = context->particles[entry.particle];
        switch (ParticleDrawClass(p.kind)) {
        case 1: ParticleDraw_BuildQuad(*context, screenView, state, p); break;
        case 2: ParticleDraw_BuildRing(*context, p, state, screenView); break;
        default: break;   // decals and model particles are drawn elsewhere
        }
    }
    // Covers the tail of the last command block. SkipRestAhead then covers the reserved bytes from
    // which no block was taken; without either one, the replay could run into unwritten bytes
    // before it reached the next slice.
    ParticleDraw_CloseBlock(state);
    // Even a slice that drew nothing leaves its reserved bytes readable.
    SkipRestAhead(state);
    // Added once per job instead of once per quad, so the jobs rarely contend for the counter.
    if (context->drawn) context->drawn->fetch_add(state.drawn, std::memory_order_relaxed);
}

// An estimate of one plain quad per key: enough vertex blocks, rounded up, plus one command block.
// If a block holds N quads, N + 1 keys ask for two. Trails, second layers, cross-fades and lit
// vertices can need more, which TakeBlock then gets from the shared count. A count of 0 still asks
// for the command block.
uint32_t ParticleDraw_SliceBytesAhead(int32_t keys) {
    constexpr int32_t kQuadsPerBlock = (kParticleVertexBlock - 16) / (4 * static_cast<int32_t>(sizeof(ParticlePlainVertex)));
    const int32_t blocks = (std::max(keys, 0) + kQuadsPerBlock - 1) / kQuadsPerBlock;
    return static_cast<uint32_t>(blocks) * kParticleVertexBlock + kParticleCommandBlock;
}

// Cuts the keys into slices, reserves stream bytes for them, runs the jobs and returns their
// number once they are done. The jobs hold pointers to the context and the keys, so both must stay
// alive and unchanged until then.
int32_t ParticleDraw_RunJobs(qel::JobChain& chain, const ParticleDrawContext& context, const ParticleDrawEntry* keys,
                             int32_t count) {
    if (count <= 0 || !keys) return 0;
    // About a twentieth of the keys, made even, and at least 32. 1000 keys give 20 slices of 50,
    // while 100 keys give 6, raised to 32, and so slices of 32, 32, 32 and 4.
    int32_t slice = count / 20;
    if (slice & 1) ++slice;
    slice = std::max(slice, 32);
    const int32_t jobs = (count + slice - 1) / slice;
    // Every slice's usual bytes, reserved at once and laid out in key order:
    // the same slice writes the same part of the stream frame after frame (on
    // the thread that took it the frame before, whose cache still holds those
    // lines), no job waits on the shared count for them, and the replay meets
    // the slices in the order of their keys.
    uint32_t ahead = 0, aheadTotal = 0;
    if (context.drawing) {
        // Full slices and then the last one by its own count. This must equal the sum of the
        // per-slice bytes handed out in the loop below, or the last range would run past the
        // reservation.
        aheadTotal = static_cast<uint32_t>(jobs - 1) * ParticleDraw_SliceBytesAhead(slice) +
                     ParticleDraw_SliceBytesAhead(count - (jobs - 1) * slice);
        // A failed reservation is not fatal: with a total of 0 the records get no range and the
        // jobs take blocks from the shared count while there is room.
        if (!Reserve(context, aheadTotal, ahead)) aheadTotal = 0;
    }
    // At most 21 slices: queued as one request, so the workers are woken once,
    // each thread taking a run of neighbouring slices (lane 0 this one, which
    // helps while it waits).
    constexpr int32_t kMaxSlices = 32;
    JobRecord records[kMaxSlices];
    int32_t lanes[kMaxSlices];
    const int32_t threads = qel::GetJobWorkerCount() + 1;
    int32_t pending = 0;
    for (int32_t u = 0; u < count; u += slice) {
        const int32_t last = std::min(u + slice - 1, count - 1);
        JobRecord& record = records[pending];
        record.Clear();
        record.AddConstBuffer(&context, sizeof context);
        record.AddConstBuffer(keys + u, static_cast<uint32_t>((last - u + 1) * sizeof(ParticleDrawEntry)));
        record.AddInt64(static_cast<int64_t>(u));
        record.AddInt64(static_cast<int64_t>(last));
        if (aheadTotal > 0) {
            const uint32_t bytes = ParticleDraw_SliceBytesAhead(last - u + 1);
            record.AddInt64(static_cast<int64_t>(ahead));
            record.AddInt64(static_cast<int64_t>(bytes));
            ahead += bytes;
        }
        record.SetFunction(JobFunction(&JobHarness_fxParticleDraw::Invoke, 0));
        record.SetFlag0();
        // By the slice's middle key, so that each thread gets an equal share
        // of the keys (the last, short slice counts for what it holds).
        lanes[pending] = static_cast<int32_t>((int64_t{u + last + 1} * threads) / (int64_t{2} * count));
        // Sends a full array on its way before the next record would be written past its end.
        if (++pending == kMaxSlices) {
            chain.AddJobs(records, pending, lanes);
            pending = 0;
        }
    }
    if (pending > 0) chain.AddJobs(records, pending, lanes);
    chain.WaitHelping();
    chain.Reset();
    return jobs;
}

void SetParticleReplayHook(ParticleReplayHook hook) { s_replayHook = hook; }

// Inverts the very matrix the builders projected with, which takes a point (x z, y z, z) back to
// its place in the world. A scale of 0 or one that is not finite is refused first, and the inverse
// is then checked entry by entry. After a false return lift must not be used.
bool ParticleDraw_LiftToWorld(const ParticleDrawContext& context, qel::Matrix4& lift) {
    const float scale = context.viewProjectionScale;
    if (!std::isfinite(scale) || scale == 0.0f) return false;
    qel::Matrix4 screenView;
    ParticleDraw_ScaleToScreen(context.instanceView, screenView, scale);
    qel::Matrix4Invert(lift, screenView);
    for (const auto& row : lift.m)
        for (float v : row)
            if (!std::isfinite(v)) return false;
    return true;
}

// Describes ParticleLitVertex to the device. The elements follow that struct's order of position,
// colour, texture coordinates, normal and tangent, so the two must be changed together. The layout
// is built on the first call and the same pointer is returned from then on.
const qel::VertexLayout* ParticleDraw_VertexFormat() {
    static const qel::VertexLayout* const format = [] {
        const qel::VertexLayoutElement elements[] = {
            {qel::VertexAttributeKey(qel::kAttrPosition), 0xFFFF, 2, 0},
            {qel::VertexAttributeKey(qel::kAttrColor1), 0xFFFF, 4, 0},
            {qel::VertexAttributeKey(qel::kAttrTexcoord1), 0xFFFF, 1, 0},
            {qel::VertexAttributeKey(qel::kAttrNormal), 0xFFFF, 2, 0},
            {qel::VertexAttributeKey(qel::kAttrTangent), 0xFFFF, 2, 0},
        };
        return qel::BuildVertexLayout(elements, 5, 0);
    }();
    return format;
}

namespace {

void DrawPlainOnDevice(qel::PCRenderDevice& device, const ParticleDrawContext& context, const ParticleCommand& command,
                       const void* vertices) {
    // The plain vertex is the device's primitive vertex, field for field.
    static_assert(sizeof(ParticlePlainVertex) == sizeof(qel::PrimitiveVertex));
    static_assert(offsetof(ParticlePlainVertex, colour) == offsetof(qel::PrimitiveVertex, color));
    static_assert(offsetof(ParticlePlainVertex, u) == offsetof(qel::PrimitiveVertex, u));
    // The device projects what it draws inside a view's scene: each vertex
    // goes back to the point of the view it was projected from, (x z, y z, z)
    // through the inverse of the screen-scaled view, and the device's own
    // projection puts it where the builder placed it, at its depth.
    qel::Matrix4 lift;
    if (!ParticleDraw_LiftToWorld(context, lift)) return;
    const int32_t count = command.quadCount * 4;
    // Room for the largest record EmitQuad makes. The vertices are copied because the lift changes
    // them and the stream is passed in as constant data.
    qel::PrimitiveVertex lifted[255 * 4];
    std::memcpy(lifted, vertices, sizeof(qel::PrimitiveVertex) * static_cast<size_t>(count));
    for (int32_t k = 0; k < count; ++k) {
        // Undoes the division by depth: a screen x of 0.5 at depth 100 becomes 50. z itself stays
        // as it is.
        lifted[k].x *= lifted[k].z;
        lifted[k].y *= lifted[k].z;
    }
    // Frame ids are 16-bit render resource ids; one that names no loaded
    // texture draws in vertex colour alone.
    const qel::PCTexture* texture = qel::FindRenderTexture(command.texture & 0xFFFFu);
    device.DrawPrimitive(lift, texture, lifted, command.quadCount, command.blend, command.depth);
}

void DrawLitOnDevice(qel::PCRenderDevice& device, const ParticleDrawContext& context, const ParticleCommand& command,
                     const void* vertices) {
    auto* material = reinterpret_cast<qel::PCMaterial*>(static_cast<uintptr_t>(command.material));
    const qel::VertexLayout* format = ParticleDraw_VertexFormat();
    if (!material || !format) return;
    qel::Matrix4 world;
    // The lit builders put their vertices in the space of currentView, so its inverse is the world
    // matrix. If any entry is not finite, the record is skipped.
    qel::Matrix4Invert(world, context.currentView);
    for (const auto& row : world.m)
        for (float v : row)
            if (!std::isfinite(v)) return;
    qel::NGAPrimitiveParams params{};
    const uint32_t rig = command.extra >> 1;
    // A set bit 0 marks a rig and the remaining bits are its index plus one. The range is tested
    // again before the table is read. Without a rig the parameters stay zero.
    if ((command.extra & 1u) && rig >= 1 && rig <= kChainNodeCount && context.rigLights) {
        const ParticleRigLightEntry& entry = context.rigLights[rig - 1];
        for (int32_t k = 0; k < 3; ++k) {
            // A rig light fills two parameter rows: direction with intensity in the fourth place,
            // then colour. Light 1 thus goes to rows 2 and 3.
            std::memcpy(params.materialParams[2 * k], entry.rows[k].direction, sizeof(float) * 3);
            params.materialParams[2 * k][3] = entry.rows[k].intensity;
            std::memcpy(params.materialParams[2 * k + 1], entry.rows[k].colour, sizeof(float) * 4);
        }
    }
    device.DrawNGAPrimitive(world, vertices, format, command.quadCount, command.blend, material, &params,
                            command.depth, 1.0f);
}

// The model instance is the draw's own: its release waits until the frame
// that draws it is done.
void DrawModelOnDevice(qel::PCRenderDevice& device, const ParticleCommand& command, const void* matrix) {
    qel::PCRenderModel* model = qel::FindRenderModel(command.texture);
    if (!model) return;
    float world[16];
    // Copied out of the stream into an aligned local array, then checked so that a matrix with a
    // non-finite entry draws nothing.
    std::memcpy(world, matrix, sizeof world);
    for (float v : world)
        if (!std::isfinite(v)) return;
    qel::PCRenderModelInstance* instance = device.CreateModelInstance(model);
    if (!instance) return;
    instance->DrawWithMatrices(world);
    instance->Release();
}

}  // namespace

// Draws one record; its parameters are those the replay hook is called with. Empty quad records
// and a missing device are passed over quietly. Any type other than plain or lit is drawn as a
// model, so a new record type needs its own branch here.
void ParticleDraw_DrawOnDevice(const ParticleDrawContext& context, const ParticleCommand& command,
                               const void* vertices) {
    if (!vertices) return;
    const bool quads = command.type == kParticleCommandPlain || command.type == kParticleCommandLit;
    if (quads && command.quadCount == 0) return;
    qel::PCRenderDevice* device = qel::GetPCRenderDevice();
    if (!device) return;
    if (command.type == kParticleCommandPlain) DrawPlainOnDevice(*device, context, command, vertices);
    else if (command.type == kParticleCommandLit) DrawLitOnDevice(*device, context, command, vertices);
    else DrawModelOnDevice(*device, command, vertices);
}

// Walks the stream from its start and hands the records to the hook in stream order. Returns how
// many had their data inside the stream, whether or not a hook is installed.
int32_t ParticleDraw_Replay(const ParticleDrawContext& c) {
    if (!c.commandStart || !c.commandBytes) return 0;
    // Nothing past the reserved bytes is read, and the capacity bounds the walk as well.
    const uint32_t end = std::min(c.commandBytes->load(std::memory_order_relaxed), c.commandCapacity);
    uint32_t at = 0;
    int32_t replayed = 0;
    while (at < end && end - at >= 16) {
        ParticleCommand record;
        // Copies no more than what is left, because the last skip may be only 16 bytes long. A
        // record of another type must be there in full, which is tested once the type is known.
        std::memcpy(&record, c.commandStart + at, std::min<uint32_t>(sizeof record, end - at));
        if (record.type == kParticleCommandSkip) {
            // A skip that does not move on, or runs past the reserved bytes, ends the stream.
            if (record.length < 16 || record.length > end - at) break;
            at += record.length;
            continue;
        }
        if (end - at < sizeof record) break;
        // A model record points at one matrix, not at quads; the quad types replace this size just
        // below.
        uint64_t bytes = sizeof(qel::Matrix4::m);   // a model record's matrix
        if (record.type == kParticleCommandPlain || record.type == kParticleCommandLit) {
            const uint32_t stride = record.type == kParticleCommandPlain ? sizeof(ParticlePlainVertex)
                                                                          : sizeof(ParticleLitVertex);
            bytes = uint64_t{record.quadCount} * 4u * stride;
        }
        // The offset is tested first, so end - vertices cannot wrap. With an end of 1000, data at
        // 900 may take 100 bytes. A record that fails is left out but the walk goes on behind it.
        if (record.vertices <= end && bytes <= end - record.vertices) {
            if (s_replayHook) s_replayHook(c, record, c.commandStart + record.vertices);
            ++replayed;
        }
        // Agrees with ParticleDraw_AllocCommand's rounding only while the size of ParticleCommand
        // is a multiple of 16.
        at += sizeof record;
    }
    return replayed;
}

// Turns a rig's three light descriptors into the rows DrawLitOnDevice passes on. The rig's own
// lights are preferred over those of its definition; with neither, or with a descriptor whose
// colour and alpha are all zero, the row stays black with intensity 1.
void ParticleDraw_FillRigEntry(const ParticleLightRig& rig, const qel::Matrix4& camera, ParticleRigLightEntry& entry) {
    entry = ParticleRigLightEntry{};
    const auto* lights = static_cast<const ParticleRigLightDescriptor*>(rig.lights ? rig.lights : rig.definition);
    for (int32_t k = 0; k < 3; ++k) {
        ParticleRigLightRow& row = entry.rows[k];
        row = ParticleRigLightRow{{0, 0, 0}, 1.0f, {0, 0, 0, 0}};
        if (!lights) continue;
        const ParticleRigLightDescriptor& d = lights[k];
        if ((d.r | d.g | d.b | d.a) == 0) continue;
        const float e = d.elevation * kTwoPi / 360.0f;
        // Angles come in degrees, and the azimuth is turned back by a quarter turn. Azimuth 90
        // with elevation 0 gives a = 0, so mode 1 points along (1, 0, 0).
        const float a = d.azimuth * kTwoPi / 360.0f - 1.5707963705062866f;
        qel::Vector3 out;
        if (d.mode == 1) {
            out = Unit(qel::Vector3(std::cos(a) * std::cos(e), std::sin(a) * std::cos(e), std::sin(e)),
                       qel::Vector3(0, 0, 1));
        } else if (d.mode == 0) {
            // The direction is built in the camera's axes, with elevation on y, and then turned by
            // the camera matrix, so the light follows the camera. In mode 1 above it stays fixed
            // in the world.
            qel::Vector3 turned;
            qel::Matrix4TransformVector(turned, camera,
                                        qel::Vector3(std::cos(a) * std::cos(e), -std::sin(e), std::sin(a) * std::cos(e)));
            out = Unit(turned, qel::Vector3(0, 0, 1));
        } else {
            // In the remaining modes the direction field holds a world position instead of a unit
            // vector: the rig's origin moved by distance along the angles.
            const qel::Vector3 origin(rig.current.m[3][0], rig.current.m[3][1], rig.current.m[3][2]);
            out = Add(origin, qel::Vector3(std::cos(a) * std::cos(e), std::sin(a) * std::cos(e), std::sin(e)),
                      d.distance);
        }
        row.direction[0] = out.x;
        row.direction[1] = out.y;
        row.direction[2] = out.z;
        row.intensity = d.intensity;
        row.colour[0] = d.r / 255.0f;
        row.colour[1] = d.g / 255.0f;
        row.colour[2] = d.b / 255.0f;
        row.colour[3] = d.a / 255.0f;
    }
}

bool ParticleDraw_SphereInView(const ParticleDrawContext& c, const qel::Vector3& centre, float radius) {
    qel::Vector3 p;
    qel::Matrix4TransformPoint(p, c.instanceView, centre);
    // Tests the sphere's reach in depth first: its far side must get to the near distance and its
    // near side must not lie beyond the far plane. A NaN fails the negated tests.
    if (!(p.z + radius >= gParticleNearDistance) || !(p.z - radius <= c.farPlane)) return false;
    // The sides: |x s| <= z over the view, as planes through the eye.
    const float sx = c.viewProjectionScale * 0.001953125f * 2.0f, sy = 2.0f * c.viewProjectionScale / 448.0f;
    // The lengths of the side planes' normals, which turn the sums below into true distances. With
    // a scale of 256 a centre at x 150 and depth 100 is 50 / 1.414, or about 35, outside the side
    // plane, so a radius of 40 still counts as in view. The absolute value covers both opposite
    // sides at once.
    const float nx = std::sqrt(sx * sx + 1.0f), ny = std::sqrt(sy * sy + 1.0f);
    return (std::fabs(p.x) * sx - p.z) / nx <= radius && (std::fabs(p.y) * sy - p.z) / ny <= radius;
}

// Makes a render light for a light resource, or returns null when there is no resource or the
// device gives none. The resource's settings go on first and the level record's colour and
// intensity after them, so the record wins where it is enabled. The caller must release the light.
qel::PCRenderLight* ParticleDraw_MakeLight(qel::RenderDevice& device, qel::ILightResource* resource,
                                           const LevelLight* record, float radius, const qel::Matrix4& matrix) {
    qel::PCRenderLight* light = resource ? device.CreateRenderLight(resource) : nullptr;
    if (!light) return nullptr;
    light->ApplyResource(15);
    if (record && record->colourEnable != 0) {
        const float colour[4] = {record->colour[0] / 255.0f, record->colour[1] / 255.0f, record->colour[2] / 255.0f,
                                 1.0f};
        light->SetColor(colour);
    }
    if (record && record->intensityEnable != 0) light->SetIntensity(record->intensity);
    light->SetRange(radius);
    light->SetMatrix(matrix);
    return light;
}

// Fills the list with lights made for the unit first and running dynamic lights after them, up to
// kParticleMaxLights. That order matters: made counts the leading entries, which are the ones
// ParticleDraw_ReleaseLights releases.
void ParticleDraw_ChooseLights(const ParticleDrawContext& context, qel::RenderDevice* device, const StreamUnit* unit,
                               ParticlePassLights& out) {
    out = ParticlePassLights{};
    const CellGroupUserData* group = unit ? GetUnitCellGroupRecord(unit) : nullptr;
    if (device && group) {
        // The unit's light records, one a unit light in the same order.
        const LevelRecord* level = unit->level;
        const uint32_t records = level ? level->lights.count : 0u;
        for (size_t i = 0; i < group->lights.size() && out.count < kParticleMaxLights; ++i) {
            const qel::SceneLight* light = group->lights[i].light;
            qel::ILightResource* resource = light ? light->GetLightResource() : nullptr;
            if (!resource || !light->IsEnabled() || !light->GetMatrix()) continue;
            // The scene light's matrix is already the world placement the
            // particles are drawn in; its range is the resource's unless the
            // light sets its own.
            const qel::Matrix4& m = *light->GetMatrix();
            const float radius = light->m_range;
            // A directional light has no place to test, so it is taken wherever its matrix stands.
            if (resource->Record().kind != qel::kLightDirectional &&
                !ParticleDraw_SphereInView(context, qel::Vector3(m.m[3][0], m.m[3][1], m.m[3][2]), radius))
                continue;
            // i counts the lights that were passed over too, which keeps it in step with the
            // level's records. A light without a record is made with the resource's settings
            // alone.
            const LevelLight* record = i < records ? &level->lights.first.Get()[i] : nullptr;
            if (qel::PCRenderLight* made = ParticleDraw_MakeLight(*device, resource, record, radius, m)) {
                out.lights[out.count++] = made;
                ++out.made;
            }
        }
    }
    for (const InstanceDynamicLight& slot : gDynamicLights) {
        if (out.count >= kParticleMaxLights) break;
        if (!slot.instance || !slot.light) continue;
        // A null render light, or one of another type, fails the cast and takes up no place in the
        // list. These lights are not counted in made, since the pass does not own them.
        if (auto* render = dynamic_cast<qel::PCRenderLight*>(slot.light->GetRenderLight()))
            out.lights[out.count++] = render;
    }
}

void ParticleDraw_ReleaseLights(ParticlePassLights& lights) {
    // The pass's own come first; each leaves the device's active list as it goes.
    for (int32_t i = 0; i < lights.made && i < lights.count; ++i)
        if (lights.lights[i]) lights.lights[i]->Release();
    // Empties the list, so a second call finds nothing left to release.
    lights = ParticlePassLights{};
}

// Runs the particle pass for one view. The rigs are tended before the key count is tested, so idle
// ones are freed even when there is nothing to draw. The context and its counters are static and
// reused from call to call, so two calls must not overlap.
void ParticleSystem::DrawParticles(const Instance* view) {
    // 1. The draw chain, made on first use.
    if (!m_chains[2]) m_chains[2] = new qel::JobChain;
    // 3. Light rigs: one no particle names any more goes back to the free rigs.
    for (FxNode& rig : chainNodes) {
        // A node with neither definition nor owner is free already. Adding it again would put it
        // in the free list twice and close the list into a loop.
        if (!rig.definition && !rig.owner) continue;
        if (rig.useCount <= 0) {
            rig.definition = nullptr;
            rig.lights = nullptr;
            rig.spare = 0;
            rig.useCount = 0;
            rig.owner = nullptr;
            rig.key = 0;
            rig.next = freeChainNodes;
            freeChainNodes = &rig;
            continue;
        }
        ParticleDraw_FillRigEntry(rig, params.cameraTransform, gParticleRigLights[rig.index % kChainNodeCount]);
    }
    // 5. The sorted keys.
    const int32_t count = std::min(writer->drawCount.load(std::memory_order_relaxed), kParticleCount);
    if (count <= 0) return;
    // The keys are read from here on, so the sort that orders them must have finished. With no
    // keys the function returned above without waiting.
    WaitForDrawSort();
    // 4. The context.
    static ParticleDrawContext context;
    static std::atomic<uint32_t> bytes{0};
    static std::atomic<int32_t> drawn{0};
    // Offsets count from this call's start of the stream, so both counters have to begin again at
    // 0.
    bytes.store(0, std::memory_order_relaxed);
    drawn.store(0, std::memory_order_relaxed);
    context.particles = particles;
    context.rigLights = gParticleRigLights;
    context.currentView = FX_GetViewMatrix();
    context.instanceView = GetInstanceViewMatrix(view);
    context.cameraPosition = qel::Vector3(params.cameraTransform.m[3][0], params.cameraTransform.m[3][1],
                                          params.cameraTransform.m[3][2]);
    context.viewProjectionScale = GetInstanceViewProjectionScale(view);
    context.horizontalScale = PLAYER_GetInverseFrameTime();
    context.farPlane = qel::GetCurrentViewFarPlane();
    context.underWater = IsViewUnderWater(view);
    // The stream is written into the frame's free memory and takes only the
    // bytes the jobs filled (7. below).
    qel::RenderDevice* device = qel::GetGlobalRenderDevice();
    // Asks for 0 bytes to learn where the free memory starts without taking any. Without a device
    // the start is null, reservations fail and no records are written.
    context.commandStart = device ? static_cast<uint8_t*>(device->AllocFrameMemory(0)) : nullptr;
    context.commandCapacity =
        context.commandStart ? static_cast<uint32_t>(std::min(device->FrameMemoryFree(), kParticleCommandBytes)) : 0;
    context.commandBytes = &bytes;
    context.drawn = &drawn;
    // 2. The lights that light the pass's lit quads.
    ParticlePassLights lights;
    if (device) {
        // Needs the instance view, scale and far plane set above, because lights are tested
        // against the view.
        ParticleDraw_ChooseLights(context, device, STREAM_GetStreamUnitWithID(gGT.currentUnitId), lights);
        device->SetLightLists(true, lights.lights, lights.count, nullptr, 0, 0, false);
    }
    // The emit functions do nothing while this is false, so it is set around the jobs only.
    context.drawing = true;
    // 6. The draw jobs.
    ParticleDraw_RunJobs(*m_chains[2], context, writer->draw, count);
    // 7. The device takes the bytes written; the replay, in order, on this thread.
    context.drawing = false;
    const uint32_t used = std::min(bytes.load(std::memory_order_relaxed), context.commandCapacity);
    // The used bytes are claimed before the replay, since drawing may itself take frame memory. If
    // the claim comes back elsewhere, the null start makes the replay return at once.
    if (used > 0 && device->AllocFrameMemory(used) != context.commandStart) {
        // Not taken where it was written: what the replay draws would take
        // the same memory and overwrite the records still to come.
        context.commandStart = nullptr;
    }
    ParticleDraw_Replay(context);
    particlesDrawn += drawn.load(std::memory_order_relaxed);
    // 8. The render lights made for the pass go.
    ParticleDraw_ReleaseLights(lights);
}

// Draws a view's effects: particles, then the other kinds, then weather. The view matrix has to be
// set first, because DrawParticles reads it back into its context. Without a particle system only
// the particle step is left out.
void FX_DrawView(ParticleSystem* system, const qel::Matrix4& viewMatrix, const Instance* viewInstance) {
    // The effect view matrix, which the lit quads are placed in.
    FX_SetViewMatrix(viewMatrix);
    if (system) system->DrawParticles(viewInstance);
    FX_DrawKinds(viewMatrix, viewInstance);
    // The weather items come with their effects.
    FX_DrawWeather(system, viewMatrix, viewInstance);
}
