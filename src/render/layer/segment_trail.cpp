#include "render/layer/segment_trail.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

#include "core/math/matrix.h"
#include "data/objects/object_definition.h"
#include "instance/record/instance.h"
#include "render/layer/fx_definitions.h"
#include "render/layer/fx_textures.h"
#include "render/layer/particle_system.h"

namespace {

constexpr uint32_t kTrailQuadColours = 0x1000;     // Particle::flags: the ramps and two colours draw
constexpr uint16_t kTrailIdGroup = 0x8000;
constexpr uint8_t kTrailParticleState = 3;
constexpr int32_t kTrailFramesKept = 4;            // the ring holds four frames

// The world point of a segment: bone n (only inside the bone matrices) or the
// marker with first id -n. False when it is absent.
bool TrailSegmentPoint(const Instance* owner, int32_t segment, qel::Vector3& out) {
    qel::Matrix4 m;
    if (segment >= 0) {
        if (owner->boneMatrices == nullptr || segment >= INSTANCE_GetBoneCount(owner)) return false;
        m = owner->boneMatrices[segment];
    } else if (!INSTANCE_GetMarkerMatrixByFirstId(owner, -segment, m, false)) {
        return false;
    }
    out = qel::Vector3(m.m[3][0], m.m[3][1], m.m[3][2], 1.0f);
    return true;
}

// Positions recorded a frame: both ends of a pair trail, every segment of a chain.
int32_t TrailEntriesPerFrame(const FXSegmentTrail& t) { return t.ringSize / kTrailFramesKept; }

int32_t TrailRingIndex(const FXSegmentTrail& t, int32_t index) {
    const int32_t n = t.ringSize;
    return ((index % n) + n) % n;
}

// This frame's points of the trail into the ring from `at` on
// (EntriesPerFrame of them); false when a segment is absent, so that the
// frame counts as not recorded (the slots written are the oldest frame's,
// which nothing reads again).
bool TrailFramePoints(FXSegmentTrail& t, int32_t at) {
    if (t.variant == kTrailTypeChain) {
        for (int32_t k = 0; k < TrailEntriesPerFrame(t); ++k)
            if (!TrailSegmentPoint(t.owner, t.segA + k, t.ring[TrailRingIndex(t, at + k)])) return false;
        return true;
    }
    return TrailSegmentPoint(t.owner, t.segA, t.ring[TrailRingIndex(t, at)]) &&
           TrailSegmentPoint(t.owner, t.segB, t.ring[TrailRingIndex(t, at + 1)]);
}

float TrailDistance(const qel::Vector3& a, const qel::Vector3& b) {
    const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// Blends from the gone alpha towards the trail's head alpha by num / den.
int32_t TrailTowardsHead(const FXSegmentTrail& t, int32_t num, int32_t den) {
    return kTrailAlphaGone + (t.headAlpha - kTrailAlphaGone) * num / den;
}

int32_t TrailHeadAlpha(const FXSegmentTrail& t) {
    if (t.age < t.fadeIn) return TrailTowardsHead(t, t.age, t.fadeIn);
    if (t.endCountdown >= 0 && t.endCountdown < t.fadeOut) return TrailTowardsHead(t, t.endCountdown, t.fadeOut);
    return t.headAlpha;
}

// The four stored corners of a flat quad: new a, new b, old b, old a, so the
// first two vertices are the head edge and the last two the tail edge.
void TrailSetCorners(Particle& p, const qel::Vector3& newA, const qel::Vector3& newB, const qel::Vector3& oldB,
                     const qel::Vector3& oldA) {
    p.size = newA.x;
    p.fadeValue = newA.y;
    p.depthBias = newA.z;
    p.orientation = qel::Vector3(newB.x, newB.y, newB.z, 0.0f);
    p.localPosition = qel::Vector3(oldB.x, oldB.y, oldB.z, 0.0f);
    p.spin[0] = oldA.x;
    p.spin[1] = oldA.y;
    p.spin[2] = oldA.z;
    p.position = qel::Vector3((newA.x + newB.x + oldA.x + oldB.x) * 0.25f, (newA.y + newB.y + oldA.y + oldB.y) * 0.25f,
                              (newA.z + newB.z + oldA.z + oldB.z) * 0.25f, 1.0f);
}

void TrailMarkLive(ParticleSystem& system, const Particle& p) {
    system.live[p.reference] = kTrailParticleState;
    system.LinkNew(&system.particles[p.reference]);
}

// One quad between this frame's points and last frame's, or null when the
// particle system has none to give.
Particle* TrailLayQuad(FXSegmentTrail& t, ParticleSystem& system, const qel::Vector3& newA,
                       const qel::Vector3& newB, const qel::Vector3& oldA, const qel::Vector3& oldB,
                       int32_t halfTicks) {
    Particle* p = system.NewParticle();
    if (p == nullptr) return nullptr;
    p->effectKey = static_cast<uint8_t>(t.particleKey);
    p->ownerInstance = t.owner;
    if (t.id & kTrailIdGroup) p->emitterFlags |= kEmitterCinematicGroup;
    p->emitterFlags |= t.blend & 7u;
    TrailSetCorners(*p, newA, newB, oldB, oldA);
    const int32_t head = TrailHeadAlpha(t);
    const int32_t tail = std::min<int32_t>(t.tailAlpha + t.alphaStep * std::max(halfTicks, 0), kTrailAlphaGone);
    p->kindWords[0] = static_cast<int16_t>(head);
    p->kindWords[1] = static_cast<int16_t>(tail);
    p->kind3Rate = t.alphaStep;
    // The tail edge is a frame older than the head edge.
    p->lifeRate = t.step;
    p->lifeFraction = 0;
    p->kind3LifeFraction = static_cast<int16_t>(std::min<int32_t>(t.step * std::max(halfTicks, 1), 8192));
    p->colour = p->startColour = t.colourA;
    p->endColour = t.colourB;
    p->frameId = static_cast<int16_t>(t.texture & 0xFFFFu);
    p->flags |= kTrailQuadColours;
    p->life = 2 * t.particleLife;
    p->kind = kTrailParticleKind;
    TrailMarkLive(system, *p);
    t.tailAlpha = static_cast<int16_t>(head);
    return p;
}

// The Catmull-Rom point (tension 0.5) between p1 and p2 at s.
qel::Vector3 TrailCurvePoint(const qel::Vector3& p0, const qel::Vector3& p1, const qel::Vector3& p2,
                             const qel::Vector3& p3, float s) {
    const float s2 = s * s, s3 = s2 * s;
    auto axis = [&](float a, float b, float c, float d) {
        return 0.5f * (2.0f * b + (c - a) * s + (2.0f * a - 5.0f * b + 4.0f * c - d) * s2 +
                       (3.0f * b - a - 3.0f * c + d) * s3);
    };
    return qel::Vector3(axis(p0.x, p1.x, p2.x, p3.x), axis(p0.y, p1.y, p2.y, p3.y), axis(p0.z, p1.z, p2.z, p3.z),
                        1.0f);
}

// Replaces `previous` (the quad between the frames two and one back) by n
// quads along the curves through the four recorded frames; its alphas and
// life fractions step evenly from its tail edge to its head edge.
void TrailSubdivide(FXSegmentTrail& t, ParticleSystem& system, Particle* previous, int32_t current, int32_t n) {
    const int32_t per = TrailEntriesPerFrame(t);
    qel::Vector3 a[4], b[4];   // frames three back .. now
    for (int32_t f = 0; f < 4; ++f) {
        a[f] = t.ring[TrailRingIndex(t, current - (3 - f) * per)];
        b[f] = t.ring[TrailRingIndex(t, current - (3 - f) * per + 1)];
    }
    const Particle old = *previous;
    ParticleSystem::ReleaseParticle(previous, system);
    if (t.lastParticle == previous) t.lastParticle = nullptr;
    const int32_t tail = old.kindWords[1], head = old.kindWords[0];
    const int32_t tailFraction = old.kind3LifeFraction, headFraction = old.lifeFraction;
    for (int32_t k = 0; k < n; ++k) {
        Particle* p = system.NewParticle();
        if (p == nullptr) return;
        const int32_t reference = p->reference;
        *p = old;
        p->reference = reference;
        p->pooled = false;
        p->nextInEffect = nullptr;
        const float s0 = static_cast<float>(k) / static_cast<float>(n);
        const float s1 = static_cast<float>(k + 1) / static_cast<float>(n);
        TrailSetCorners(*p, TrailCurvePoint(a[0], a[1], a[2], a[3], s1), TrailCurvePoint(b[0], b[1], b[2], b[3], s1),
                        TrailCurvePoint(b[0], b[1], b[2], b[3], s0), TrailCurvePoint(a[0], a[1], a[2], a[3], s0));
        p->kindWords[1] = static_cast<int16_t>(tail + (head - tail) * k / n);
        p->kindWords[0] = static_cast<int16_t>(tail + (head - tail) * (k + 1) / n);
        p->kind3LifeFraction = static_cast<int16_t>(tailFraction + (headFraction - tailFraction) * k / n);
        p->lifeFraction = static_cast<int16_t>(tailFraction + (headFraction - tailFraction) * (k + 1) / n);
        TrailMarkLive(system, *p);
    }
}

// Lays this frame's quads: one for a pair trail (smoothed when it swung
// far), one between each two neighbouring segments of a chain.
void TrailLayFrame(FXSegmentTrail& t, ParticleSystem& system, int32_t current, int32_t halfTicks) {
    const int32_t per = TrailEntriesPerFrame(t);
    const int32_t back = current - per;
    if (t.variant == kTrailTypeChain) {
        for (int32_t k = 0; k + 1 < per; ++k)
            TrailLayQuad(t, system, t.ring[TrailRingIndex(t, current + k)], t.ring[TrailRingIndex(t, current + k + 1)],
                         t.ring[TrailRingIndex(t, back + k)], t.ring[TrailRingIndex(t, back + k + 1)], halfTicks);
        return;
    }
    const qel::Vector3& newA = t.ring[TrailRingIndex(t, current)];
    const qel::Vector3& newB = t.ring[TrailRingIndex(t, current + 1)];
    const qel::Vector3& oldA = t.ring[TrailRingIndex(t, back)];
    const qel::Vector3& oldB = t.ring[TrailRingIndex(t, back + 1)];
    Particle* previous = t.lastParticle;
    Particle* quad = TrailLayQuad(t, system, newA, newB, oldA, oldB, halfTicks);
    if (quad == nullptr || t.subdivisions < 2) return;
    t.lastParticle = quad;
    const float moved = std::max(TrailDistance(newA, oldA), TrailDistance(newB, oldB));
    const int32_t n = std::min<int32_t>(t.subdivisions, static_cast<int32_t>(moved / kTrailSubdivisionLength));
    // The quad before is still the trail's only while it lives as it was laid.
    if (n > 1 && t.frames > 3 && previous != nullptr && previous->kind == kTrailParticleKind &&
        system.live[previous->reference] == kTrailParticleState && previous->ownerInstance == t.owner &&
        previous->effectKey == static_cast<uint8_t>(t.particleKey))
        TrailSubdivide(t, system, previous, current, n);
}

}  // namespace

FXSegmentTrail* TRAIL_Create(Instance* owner, int32_t a, int32_t b, int32_t type, int32_t life, int32_t particleLife,
                             int32_t alpha, uint32_t colourA, uint32_t colourB) {
    if (owner == nullptr || life == 0 || particleLife == 0) return nullptr;
    const bool chain = type == kTrailTypeChain;
    const int32_t segments = b - a + 1;
    if (chain && (segments < 2 || segments > 0x7FFF / kTrailFramesKept)) return nullptr;
    const int32_t ringSize = chain ? kTrailFramesKept * segments : 2 * kTrailFramesKept;
    auto* t = new (std::nothrow) FXSegmentTrail;
    if (t == nullptr) return nullptr;
    t->buffer = std::calloc(static_cast<size_t>(ringSize), sizeof(qel::Vector3));
    if (t->buffer == nullptr) {
        delete t;
        return nullptr;
    }
    t->ring = static_cast<qel::Vector3*>(t->buffer);
    t->kind = FX_KIND_SEGMENT_TRAIL;
    t->variant = static_cast<uint8_t>(type);
    t->owner = owner;
    t->ownerSerial = owner->serial;
    t->update = TRAIL_Update;
    t->active = 1;
    t->endCountdown = static_cast<int16_t>(std::clamp(life, -1, 0x7FFF));
    owner->markerBits |= kInstanceMarkerEffects;
    t->segA = static_cast<int16_t>(a);
    t->segB = static_cast<int16_t>(b);
    t->ringSize = static_cast<int16_t>(ringSize);
    t->colourA = colourA;
    t->colourB = colourB;
    t->particleLife = static_cast<int16_t>(std::clamp(particleLife, -0x7FFF, 0x7FFF));
    t->step = static_cast<int16_t>(8192 / t->particleLife);
    t->headAlpha = static_cast<int16_t>(std::clamp(2 * alpha, 0, kTrailAlphaGone));
    int32_t alphaStep = (kTrailAlphaGone - t->headAlpha) / t->particleLife;
    if (!chain) alphaStep = alphaStep * 6 / 8;
    t->alphaStep = static_cast<int16_t>(alphaStep);
    t->tailAlpha = t->headAlpha;
    t->texture = gFxDefaultTextures.frames[4];
    if (owner->boneMatrices != nullptr && TrailFramePoints(*t, 0))
        t->writeIndex = static_cast<int16_t>(TrailEntriesPerFrame(*t) % ringSize);
    FXInstance::LinkActive(t);
    return t;
}

FXSegmentTrail* TRAIL_CreateFromRow(Instance* owner, const void* object, const void* table, int32_t row, int32_t a,
                                    int32_t b, int32_t life, int32_t particleLife, int32_t enabledOnly) {
    if (owner == nullptr || row < 0) return nullptr;
    const FxTableSource source = FX_ResolveTables(object != nullptr ? object : owner->object, table);
    const uint8_t* bytes = FX_TableRow(source, kFxRowTrail, static_cast<uint32_t>(row));
    if (bytes == nullptr) return nullptr;
    FxTrailRow r;
    std::memcpy(&r, bytes, sizeof r);
    if (enabledOnly != 0 && !(r.flags & kFxRowEnabled)) return nullptr;
    Instance* on = FX_RedirectTarget(owner, r.target, false);
    if (on == nullptr) return nullptr;
    if (a == 0 && b == 0) {
        a = r.segmentA;
        b = r.segmentB;
    }
    FXSegmentTrail* t = TRAIL_Create(on, a, b, r.type, life != 0 ? life : r.life,
                                     particleLife != 0 ? particleLife : r.particleLife, r.alpha, r.colourA, r.colourB);
    if (t == nullptr) return nullptr;
    t->particleKey = FX_NextEffectKey();
    t->id = static_cast<uint16_t>(static_cast<uint8_t>(r.effectId));
    t->frameWord = r.frameWord;
    t->subdivisions = r.subdivisions;
    if (r.texture != 0) t->texture = r.texture;
    if (r.flags >= 64) t->blend = static_cast<uint8_t>(r.flags >> 6);
    t->spare = r.spare;
    t->fadeIn = r.fadeIn;
    t->fadeOut = r.fadeOut;
    if (t->fadeIn != 0) t->tailAlpha = kTrailAlphaGone;
    return t;
}

void TRAIL_Step(FXSegmentTrail* t, ParticleSystem* system, int32_t ticks, int32_t halfTicks) {
    if (t == nullptr || t->ring == nullptr || t->ringSize <= 0) return;
    const int32_t per = TrailEntriesPerFrame(*t);
    // 1. This frame's points.
    bool recorded = false;
    int32_t current = 0;
    const bool hadFrame = t->writeIndex != -1;
    if (t->owner->boneMatrices != nullptr && per > 0) {
        current = t->writeIndex == -1 ? 0 : t->writeIndex;
        if (TrailFramePoints(*t, current)) {
            t->writeIndex = static_cast<int16_t>(TrailRingIndex(*t, current + per));
            recorded = true;
        }
    }
    // 2. A quad back to the last frame.
    if (recorded && hadFrame) {
        if (t->frames < 0x7FFF) ++t->frames;
        // A hidden owner shows no trail, a suspended (frozen) one makes none.
        if (system != nullptr && !(t->owner->flags & (kInstanceFlagHidden | kInstanceFlagSuspended)))
            TrailLayFrame(*t, *system, current, halfTicks);
    }
    // 3-4. Age and life.
    t->age = static_cast<int16_t>(std::min<int32_t>(t->age + ticks, 0x7FFF));
    if (t->endCountdown > 0) {
        t->endCountdown = static_cast<int16_t>(std::max(t->endCountdown - ticks, 0));
        if (t->endCountdown == 0) t->Stop();
    }
}

void TRAIL_Update(FXInstance* effect, ParticleSystem* system, Instance*) {
    if (effect == nullptr || effect->kind != FX_KIND_SEGMENT_TRAIL || GetEffectPool().Contains(effect)) return;
    TRAIL_Step(static_cast<FXSegmentTrail*>(effect), system, system != nullptr ? system->wholeSteps : 0,
               system != nullptr ? system->halfSteps : 0);
}

void TRAIL_Free(FXSegmentTrail* t) {
    if (t == nullptr) return;
    std::free(t->buffer);
    t->buffer = nullptr;
    t->ring = nullptr;
    delete t;
}

int32_t TRAIL_CountLive() {
    int32_t n = 0;
    for (const FXInstance* e = gActiveEffects; e != nullptr; e = e->next)
        n += e->kind == FX_KIND_SEGMENT_TRAIL && !GetEffectPool().Contains(e) ? 1 : 0;
    return n;
}
