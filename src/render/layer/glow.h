// Glows (FX_KIND_GLOW): camera-facing textured sprites on a bone, a model
// marker or a fixed point of their owner, with a colour list, size growth,
// spin, fades by age, distance and facing and an optional animated texture;
// in streak modes a sprite stretched between consecutive anchors. Made from
// glow rows of an object's effect tables or by the effect instructions,
// updated by the effect pass and drawn per view by FX_DrawKinds. Game thread
// only.
#pragma once
#include <cstdint>

#include "core/math/matrix.h"
#include "core/math/vector.h"
#include "render/layer/fx_instance.h"

struct Instance;
class ParticleSystem;

// FXGlow::flags.
constexpr uint8_t GLOW_OFFSET = 0x01;
constexpr uint8_t GLOW_SCREEN_TILT = 0x02;
constexpr uint8_t GLOW_AGE_FADE = 0x04;
constexpr uint8_t GLOW_BLEND_BITS = 0x18;   // 0 -> draw mode 1, 0x08 -> 2, 0x10 -> 3, 0x18 -> 4
constexpr uint8_t GLOW_FIXED = 0x20;
constexpr uint8_t GLOW_QUEUED = 0x40;
constexpr uint8_t GLOW_NOZ = 0x80;

// The anchor naming the global effect point.
constexpr int16_t kGlowAnchorEventPoint = -126;
// Glows are not drawn nearer than this.
constexpr float kGlowNearDepth = 20.0f;

// The glow record: the common header (its fade-out is the header's
// fadeOutA), then the glow's own fields. Made by GLOW_Create in one block of
// the default allocator with its colour list behind it; freed by
// FX_FreeInstance.
struct FXGlow : FXInstance {
    int32_t age = 0;                    // ticks since creation
    float spin = 0.0f;                  // radians, kept in 0..2 pi
    float spinSpeed = 0.0f;             // radians per tick
    qel::Vector3 fixedPos;              // GLOW_FIXED
    qel::Vector3 offset;                // GLOW_OFFSET: from the anchor, in its space
    float widthScale = 1.0f, widthGrowth = 0.0f;
    float heightScale = 1.0f, heightGrowth = 0.0f;
    const uint32_t* colours = nullptr;  // its own inline list, null for one colour
    uint32_t colour = 0x80808080u;
    int16_t colourCount = 0;
    int16_t colourPeriod = 1;           // ticks per list colour, at least 1
    uint16_t width = 0, height = 0;
    uint8_t mode = 1;                   // 1 one anchor; 2 or more: streaks
    uint8_t span = 1;                   // streaks: anchor distance of the second end
    int16_t anchor = 0;                 // bone, -key of a model marker, -126 the effect point
    uint16_t fadeIn = 0;
    uint16_t fadeFar = 0, fadeNear = 0;
    uint32_t texture = 0;               // texture id
    int16_t depthBias = 0;
    uint8_t facingAndView = 0;          // low nibble facing test, high nibble view condition
    uint8_t flags = 0;                  // GLOW_...
    float facingRange = 0.0f;
    int16_t facingFrom = 0, facingTo = 0;
    const uint32_t* frames = nullptr;   // animated texture ids, null when not animated
    uint16_t colourPhase = 0;
    int8_t frame = 0, frameCount = 0, frameTimer = 0, frameTicks = 0;   // timer and length in half-ticks
};

// A glow of `owner` on `anchor` with `count` colours (copied), `period` ticks
// a colour and a base size, pushed at the head of the active list; null
// without an owner, without the default glow texture or when no block could
// be had.
FXGlow* GLOW_Create(Instance* owner, int32_t anchor, const uint32_t* colours, int32_t count, int32_t period,
                    int32_t width, int32_t height);
// The same in streak mode 2 between anchors a and b (the anchor and span from
// their signs).
FXGlow* GLOW_CreateStreak(Instance* owner, int32_t a, int32_t b, const uint32_t* colours, int32_t count,
                          int32_t period, int32_t width, int32_t height);
// The same with glow mode `mode` (streaks over mode - 1 anchors from `anchor`).
FXGlow* GLOW_CreateChain(Instance* owner, int32_t anchor, int32_t mode, const uint32_t* colours, int32_t count,
                         int32_t period, int32_t width, int32_t height);
// A glow from glow row `row` of the tables (null: the owner's object's) on
// the caller's anchors (0: the row's) for the row's target. Null without
// tables or row, when `requireFlag` is set and the row's bit 0 is clear, or
// when the target is missing. Colour, texture and frame lists that would lie
// past the data holding the tables are taken as absent.
FXGlow* GLOW_CreateFromRow(Instance* owner, const void* object, const void* table, int32_t row, int32_t anchor,
                           int32_t secondAnchor, Instance* target, int32_t requireFlag);
// The effect pass's update: age, spin, countdown and growth; a countdown that
// runs out stops the glow. Endless glows neither grow nor end here.
void GLOW_Update(FXInstance* effect, ParticleSystem* system, Instance* player);
// The glow's update by `ticks` whole ticks and a tick time of `tickTime`.
void GLOW_Step(FXGlow* glow, int32_t ticks, float tickTime);
// Draws the glow into the current view (FX_DrawKinds' renderer of the kind).
void GLOW_Draw(Instance* owner, const qel::Matrix4& viewMatrix, FXGlow* glow, const Instance* viewer);
// Back to the default allocator (FX_FreeInstance's part for glows).
void GLOW_Free(FXGlow* glow);

// The colour a glow shows now, from its list by age and phase.
uint32_t GLOW_CurrentColour(const FXGlow& glow);
// The glows of the active list that are not ending.
int32_t GLOW_CountLive();
