#include "render/layer/chain_draw.h"

#include <algorithm>
#include <cmath>

#include "instance/record/instance.h"
#include "instance/messages/instance_message.h"
#include "render/backend/pc_primitive.h"
#include "render/backend/pc_render_device.h"
#include "render/layer/beam.h"
#include "render/layer/fx_emitter.h"
#include "render/layer/particle_draw.h"
#include "render/layer/particle_system.h"
#include "render/layer/render_view.h"
#include "render/layer/view_queries.h"

namespace {

constexpr uint32_t kChainParticleWidthFade = 0x80;        // Particle::flags: the width follows the fade value
constexpr uint32_t kChainOnePointStart = 0x10000;         // FXEmitter::particleFlags
constexpr uint32_t kChainStripState = 0x611240;
constexpr uint32_t kChainWorldCompositeState = 0x10040;   // the composite quad's state, in the world
constexpr float kChainScreenUnits = 320.0f;
constexpr int32_t kChainSurfaceHeightQuery = 236;        // a water volume's surface height

// One end of the ribbon: its two vertices, the point and whether a quad may
// join it.
struct ChainEnd {
    FxScreenVertex a, b;
    float x = 0.0f, y = 0.0f, depth = 0.0f;
    bool valid = false;
};

uint32_t ChainDrawMode(const FXEmitter& e) {
    switch (e.keys[1].bytes[0] & 0xF) {
    case 1: return 2;
    case 4: return 3;
    case 5: return 4;
    default: return 1;
    }
}

// The translation of a segment of the emitter's source (a marker for a
// negative index).
bool ChainSegmentPoint(const FXEmitter& e, int32_t segment, qel::Vector3& out) {
    const Instance* source = e.source != nullptr ? e.source : e.owner;
    if (source == nullptr) return false;
    qel::Matrix4 m;
    if (segment >= 0) {
        if (source->boneMatrices == nullptr || segment >= INSTANCE_GetBoneCount(source)) return false;
        m = source->boneMatrices[segment];
    } else if (!INSTANCE_GetMarkerMatrixByFirstId(source, -segment, m, false)) {
        return false;
    }
    out = qel::Vector3(m.m[3][0], m.m[3][1], m.m[3][2]);
    return true;
}

qel::Vector3 ChainProject(const qel::Vector3& world) {
    qel::Vector3 s;
    FX_ProjectToScreen(s, world);
    return s;
}

// `colour` is a particle colour (the device's channel order); screen quads
// carry effect colours, so it is turned round here and back at the device.
void ChainVertex(FxScreenVertex& v, float x, float y, float depth, uint32_t colour) {
    v = FxScreenVertex{};
    v.x = x;
    v.y = y;
    v.z = depth;
    v.colour = COLOUR_ToDevice(colour);
}

// Offsets across the ribbon at an end: fixed across or upright by the
// emitter's flags, else perpendicular to the screen direction (dx, dy).
void ChainOffsets(uint32_t particleFlags, float w, float depth, float dx, float dy, float& ox, float& oy) {
    ox = oy = 0.0f;
    if (particleFlags & kEmitterRibbonAcross) {
        ox = w / (depth * kChainScreenUnits);
    } else if (particleFlags & kEmitterRibbonUpright) {
        oy = w / (depth * kChainScreenUnits);
    } else {
        const float s = std::sqrt(dx * dx + dy * dy) * depth * kChainScreenUnits;
        if (s != 0.0f) {
            ox = w * dy / s;
            oy = w * dx / s;
        }
    }
}

void ChainSetEnd(ChainEnd& end, float ox, float oy, uint32_t colour) {
    ChainVertex(end.a, end.x - ox, end.y + oy, end.depth, colour);
    ChainVertex(end.b, end.x + ox, end.y - oy, end.depth, colour);
}

float ChainCameraDistance(const qel::Vector3& eye, const qel::Vector3& p) {
    const float dx = p.x - eye.x, dy = p.y - eye.y, dz = p.z - eye.z;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

qel::Vector3 ChainUnit(const qel::Vector3& v) {
    const float len = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    return len > 0.0f ? qel::Vector3(v.x / len, v.y / len, v.z / len) : qel::Vector3();
}

// Where a ribbon particle is drawn: the last one of the chain that floats
// stands on the surface of the emitter's surface instance there (its
// surface height plus the wave height at the point).
qel::Vector3 ChainPoint(const FXEmitter& e, const Particle& p, bool last) {
    qel::Vector3 at = p.position;
    if (!last || !(p.flags & kParticleFloats)) return at;
    Instance* surface = e.floorHandle.Get();
    if (surface == nullptr) return at;
    float height = static_cast<float>(static_cast<int32_t>(INSTANCE_Query(surface, kChainSurfaceHeightQuery)));
    if (RENDER_GetViewHooks().waveHeight != nullptr) height += RENDER_GetViewHooks().waveHeight(surface, at);
    at.z = height;
    return at;
}

// Unlinks a dead particle (from the kept one before it, or the chain head)
// and gives it back to the particle system.
void ChainDropDead(FXEmitter& e, Particle* kept, Particle* p, ParticleSystem& system) {
    Particle* next = p->nextInEffect;
    if (kept != nullptr) {
        kept->nextInEffect = next;
    } else {
        e.particleList = next;
    }
    p->nextInEffect = nullptr;
    ParticleSystem::ReleaseParticle(p, system);
}

}  // namespace

uint32_t PARTICLE_BlendState(uint32_t type, uint32_t flags) {
    // The particle draw's own blend code is the one routine of this mapping:
    // a particle with just these bits asks it.
    Particle p;
    p.emitterFlags = (type & 7u) | (flags & 0x80u);
    return ParticleDraw_BlendCode(p, 0);
}

void CHAIN_SheetUV(int32_t index, const Particle& p, FxScreenVertex quad[4], int32_t cellOffset, float v) {
    float start = 0.0f;
    if (v > 1.0f || v < -1.0f) {
        v = 1.0f;
    } else if (v < 0.0f) {
        start = v + 1.0f;
        v = 1.0f;
    }
    // Corners 0 and 2 are the previous end, 1 and 3 the current one.
    const bool sheet = (p.emitterFlags & kEmitterSpriteSheet) && p.sheetColumns > 0 && p.sheetRows > 0;
    if (sheet) {
        const int32_t columns = p.sheetColumns, rows = p.sheetRows;
        const int32_t f = std::max(p.frameIndex + cellOffset, 0);
        const float u0 = static_cast<float>(f % columns) / columns;
        const float u1 = static_cast<float>(f % columns + 1) / columns;
        const float row = static_cast<float>(f / columns);
        quad[0].u = quad[1].u = u0;
        quad[2].u = quad[3].u = u1;
        quad[0].v = quad[2].v = (row + v) / rows;
        quad[1].v = quad[3].v = (row + start) / rows;
        return;
    }
    quad[0].u = quad[1].u = 0.0f;
    quad[2].u = quad[3].u = 1.0f;
    if (index == 0) {
        quad[0].v = quad[2].v = start;
        quad[1].v = quad[3].v = v;
    } else {
        quad[0].v = quad[2].v = 1.0f;
        quad[1].v = quad[3].v = 0.0f;
    }
}

void CHAIN_Draw(const qel::Matrix4&, FXEmitter* emitter, ParticleSystem& system, const Instance* viewer) {
    if (emitter == nullptr || emitter->particleList == nullptr) return;
    FXEmitter& e = *emitter;
    const float k = 0.5f * GetInstanceViewProjectionScale(viewer);
    const uint32_t mode = ChainDrawMode(e);
    uint32_t c0 = e.firstColour;
    Particle* head = e.particleList;

    // The start of the ribbon.
    ChainEnd previous;
    bool pair = false;
    qel::Vector3 startWorld;
    bool hasStartWorld = false;
    if (e.endCountdown != 0) {
        qel::Vector3 a, b;
        if (e.segmentB == kEmitterSegmentNone || (e.particleFlags & kChainOnePointStart)) {
            if (ChainSegmentPoint(e, e.segmentA, a)) {
                startWorld = a + e.offset;
                hasStartWorld = true;
            }
        } else if (ChainSegmentPoint(e, e.segmentA, a) && ChainSegmentPoint(e, e.segmentB, b)) {
            const qel::Vector3 sa = ChainProject(a), sb = ChainProject(b);
            ChainVertex(previous.a, sa.x, sa.y, sa.z, c0);
            ChainVertex(previous.b, sb.x, sb.y, sb.z, c0);
            startWorld = qel::Vector3((a.x + b.x) * 0.5f, (a.y + b.y) * 0.5f, (a.z + b.z) * 0.5f) + e.offset;
            hasStartWorld = true;
            pair = true;
        }
    }
    if (!hasStartWorld) startWorld = head->position;

    if (e.emitFlags & kEmitWorldStrip) {
        CHAIN_DrawWorldStrip(system, &e, hasStartWorld ? &startWorld : nullptr, c0, viewer);
        return;
    }
    const qel::Vector3 s0 = ChainProject(startWorld);
    previous.x = s0.x;
    previous.y = s0.y;
    previous.depth = s0.z;
    previous.valid = s0.z >= kChainNearDepth;
    c0 = COLOUR_FadeByDepth(c0, s0.z, head->nearFade[0], head->nearFade[1]);
    if (pair) {
        previous.a.colour = previous.b.colour = COLOUR_ToDevice(c0);
    }
    // A one-point start takes its offsets from the first segment that has a
    // length (a finished emitter's ribbon starts on its head particle).
    bool startOffsets = !pair;

    Particle* kept = nullptr;
    int32_t index = 0;
    for (Particle* p = head; p != nullptr;) {
        Particle* next = p->nextInEffect;
        if (p->life == 0) {
            // Dead: out of the chain, and the ribbon joins its neighbours.
            ChainDropDead(e, kept, p, system);
            p = next;
            continue;
        }
        ChainEnd current;
        const qel::Vector3 s = ChainProject(ChainPoint(e, *p, next == nullptr));
        current.x = s.x;
        current.y = s.y;
        current.depth = s.z;
        float w = p->size * k;
        if ((p->flags & kChainParticleWidthFade) && p->fadeValue != 1.0f) w *= p->fadeValue;
        const uint32_t colour = COLOUR_FadeByDepth(p->colour, s.z, p->nearFade[0], p->nearFade[1]);
        const float dx = current.x - previous.x, dy = current.y - previous.y;
        float ox = 0.0f, oy = 0.0f;
        ChainOffsets(e.particleFlags, w, current.depth, dx, dy, ox, oy);
        ChainSetEnd(current, ox, oy, colour);
        if (startOffsets && (dx != 0.0f || dy != 0.0f)) {
            float pox = 0.0f, poy = 0.0f;
            ChainOffsets(e.particleFlags, w, previous.depth, dx, dy, pox, poy);
            ChainSetEnd(previous, pox, poy, c0);
            startOffsets = false;
        } else if (pair && index == 0) {
            // A pair start whose edges would cross the first quad is turned round.
            const auto ax = static_cast<int32_t>(current.a.x - previous.a.x);
            const auto ay = static_cast<int32_t>(current.a.y - previous.a.y);
            const auto bx = static_cast<int32_t>(current.b.x - previous.b.x);
            const auto by = static_cast<int32_t>(current.b.y - previous.b.y);
            if (static_cast<int64_t>(ay) * bx - static_cast<int64_t>(by) * ax < 0) std::swap(previous.a, previous.b);
        }
        current.valid = current.depth > kChainNearDepth;
        if (current.valid && previous.valid && (dx != 0.0f || dy != 0.0f)) {
            FxScreenVertex quad[4] = {previous.a, current.a, previous.b, current.b};
            CHAIN_SheetUV(index, *p, quad, 0, e.texCoordStart);
            // A particle with a material draws a composite quad: the device's
            // 2D textured quad takes a texture, so its composite texture is
            // the particle's own frame texture.
            const auto texture = static_cast<uint16_t>(p->frameId);
            if (p->material != nullptr) {
                BEAM_SubmitCompositeQuad(quad, mode, texture, 0);
            } else {
                FX_SubmitScreenQuads(mode, texture, quad, 1);
            }
        }
        kept = p;
        previous = current;
        ++index;
        p = next;
    }
}

int32_t CHAIN_DrawWorldStrip(ParticleSystem& system, FXEmitter* emitter, const qel::Vector3* start, uint32_t,
                             const Instance*) {
    if (emitter == nullptr) return 0;
    FXEmitter& e = *emitter;
    qel::Matrix4 camera;
    qel::Matrix4InvertRigid(camera, FX_GetViewMatrix());
    const qel::Vector3 eye(camera.m[3][0], camera.m[3][1], camera.m[3][2]);
    // Leading particles that are dead go; those at the start point add nothing.
    while (e.particleList != nullptr && e.particleList->life == 0) ChainDropDead(e, nullptr, e.particleList, system);
    if (e.particleList == nullptr) return 0;
    const qel::Vector3 from = start != nullptr ? *start : e.particleList->position;
    Particle* kept = nullptr;
    Particle* p = e.particleList;
    while (p != nullptr && p->position.x == from.x && p->position.y == from.y && p->position.z == from.z) {
        kept = p;
        p = p->nextInEffect;
    }
    qel::PCRenderDevice* device = qel::GetPCRenderDevice();
    qel::Vector3 side;
    qel::PrimitiveVertex last[2];
    bool haveLast = false;
    int32_t drawn = 0;
    int32_t index = 0;
    while (p != nullptr) {
        Particle* next = p->nextInEffect;
        if (p->life == 0) {
            ChainDropDead(e, kept, p, system);
            p = next;
            continue;
        }
        // The live successor the strip heads for.
        Particle* ahead = next;
        while (ahead != nullptr && ahead->life == 0) ahead = ahead->nextInEffect;
        if (ahead != nullptr) {
            const qel::Vector3 along = ChainUnit(ahead->position - p->position);
            const qel::Vector3 toCamera = ChainUnit(eye - p->position);
            const float c = std::fabs(along.x * toCamera.x + along.y * toCamera.y + along.z * toCamera.z);
            const qel::Vector3 cross = ChainUnit(qel::Vector3(along.y * toCamera.z - along.z * toCamera.y,
                                                              along.z * toCamera.x - along.x * toCamera.z,
                                                              along.x * toCamera.y - along.y * toCamera.x));
            side = cross * (1.0f - c) + side * c;
        }
        float half = p->size * 0.5f;
        if (p->fadeValue >= 0.0f) half *= p->fadeValue;
        const uint32_t colour = COLOUR_FadeByDepth(p->colour, ChainCameraDistance(eye, p->position),
                                                   p->nearFade[0], p->nearFade[1]);
        const qel::Vector3 left = p->position - side * half, right = p->position + side * half;
        const qel::PrimitiveVertex pair[2] = {{left.x, left.y, left.z, colour, 0, 0, 0, 0},
                                              {right.x, right.y, right.z, colour, 0, 0, 0, 0}};
        if (haveLast) {
            FxScreenVertex uv[4];
            CHAIN_SheetUV(index, *p, uv, 0, e.texCoordStart);
            qel::PrimitiveVertex quad[4] = {last[0], pair[0], last[1], pair[1]};
            for (int32_t q = 0; q < 4; ++q) {
                quad[q].u = uv[q].u;
                quad[q].v = uv[q].v;
            }
            const uint32_t blend = PARTICLE_BlendState(p->emitterFlags & 7u, p->emitterFlags & 0xFFu);
            const qel::PCTexture* texture = FX_TextureById(static_cast<uint16_t>(p->frameId));
            if (device != nullptr && p->material != nullptr) {
                // The composite quad in the world: its corner order 0, drawn
                // with the view rather than on the screen. The device's quad
                // takes a texture, so it is the particle's frame texture.
                static constexpr int32_t kOrder0[4] = {3, 0, 2, 1};
                qel::PrimitiveVertex composite[4];
                for (int32_t q = 0; q < 4; ++q) composite[kOrder0[q]] = quad[q];
                device->DrawPrimitive(qel::Matrix4{}, texture, composite, 1, blend | kChainWorldCompositeState, 0.0f);
                ++drawn;
            } else if (device != nullptr) {
                device->DrawPrimitive(qel::Matrix4{}, texture, quad, 1, blend | kChainStripState, 0.0f);
                ++drawn;
            }
            ++index;
        }
        last[0] = pair[0];
        last[1] = pair[1];
        haveLast = true;
        kept = p;
        p = next;
    }
    return drawn;
}
