// Segment trails (FX_KIND_SEGMENT_TRAIL): every frame a trail records where
// two segments of its owner are (or every segment of a chain from A to B) in
// a ring of positions, and lays textured quad particles between this frame's
// points and the last frame's. When the segments swing far in one frame, the
// last quad is replaced by several that follow a smooth curve through the
// recorded frames. The quads are ordinary particles (draw class 2, update
// kind 3) that fade out over their life. Made from trail rows by the effect
// instructions; game thread only.
#pragma once
#include <cstdint>

#include "core/math/vector.h"
#include "render/layer/fx_instance.h"

struct Instance;
struct Particle;
class ParticleSystem;

// Trail types: a chain through every segment from A to B, else two points.
constexpr uint8_t kTrailTypeChain = 1;
constexpr uint8_t kTrailTypePair = 2;
// The quads' alpha ramps run from the trail's alpha to this (gone).
constexpr int32_t kTrailAlphaGone = 8192;
// A corner that moved this far in a frame asks for one more curve quad.
constexpr float kTrailSubdivisionLength = 35.0f;
// The quad particles' kind byte: draw class 2 (four stored corners), kind 3.
constexpr uint8_t kTrailParticleKind = 0x43;

// The trail record: the common header (variant = trail type, endCountdown =
// the trail's life), then the trail's own fields. The ring (`buffer`,
// ringSize positions, four frames of them) is freed with the record by
// FX_FreeInstance.
struct FXSegmentTrail : FXInstance {
    int16_t segA = 0;
    int16_t segB = 0;
    qel::Vector3* ring = nullptr;       // = buffer
    int16_t ringSize = 0;               // 4 x segments for a chain, else 8
    int16_t writeIndex = -1;            // -1: no frame recorded yet
    uint32_t colourA = 0;
    uint32_t colourB = 0;
    int16_t step = 0;                   // 8192 / particle life
    int16_t particleLife = 0;
    int16_t headAlpha = 0;              // 2 x the row's alpha
    int16_t alphaStep = 0;              // per tick, towards kTrailAlphaGone
    uint32_t texture = 0;
    Particle* lastParticle = nullptr;   // the newest quad
    uint32_t frameWord = 0;
    int16_t subdivisions = 3;
    uint8_t spare = 0;
    uint8_t fadeIn = 0;
    uint8_t fadeOut = 0;
    int16_t tailAlpha = 0;              // the head alpha of the last quad laid
    int16_t age = 0;                    // ticks
    int32_t particleKey = 0;
    uint8_t blend = 2;
    int16_t frames = 1;                 // frames recorded
};

// A trail of `owner` between segments a and b (bone numbers; negative: the
// model marker of that negated key) of `type`, with its life and each quad's
// life in ticks, the tail's start alpha (half scale) and the two colours,
// linked active. Null without an owner, for a chain of fewer than two
// segments, a life or quad life of 0, or when no memory could be had.
FXSegmentTrail* TRAIL_Create(Instance* owner, int32_t a, int32_t b, int32_t type, int32_t life,
                             int32_t particleLife, int32_t alpha, uint32_t colourA, uint32_t colourB);
// A trail from trail row `row` of the tables (null: the owner's object's) for
// the row's target: segments a and b (both 0: the row's), life and quad life
// (0: the row's). Null when the row is missing (past the data holding its
// tables), refused by enabledOnly, its target is empty or TRAIL_Create
// refuses it.
FXSegmentTrail* TRAIL_CreateFromRow(Instance* owner, const void* object, const void* table, int32_t row, int32_t a,
                                    int32_t b, int32_t life, int32_t particleLife, int32_t enabledOnly);
// The effect pass's update.
void TRAIL_Update(FXInstance* effect, ParticleSystem* system, Instance* player);
// The update by `ticks` whole ticks and `halfTicks` half ticks, its quads
// from `system` (null: none laid).
void TRAIL_Step(FXSegmentTrail* trail, ParticleSystem* system, int32_t ticks, int32_t halfTicks);
// Back to the allocator with its ring (FX_FreeInstance's part for trails).
void TRAIL_Free(FXSegmentTrail* trail);
// The trails of the active list that are not ending.
int32_t TRAIL_CountLive();
