// Rings (FX_KIND_RING) and pulses (FX_KIND_PULSE). A ring is a flat band of
// 32 segments around a point of its owner whose radius grows or shrinks,
// whose band widths change and whose colour follows the radius through up to
// three keys: a plain band, a distortion ring sampling the screen texture or
// a textured ring. A pulse is a timed screen effect of its owner: it fades
// in, holds and fades out, tinting the screen, or laying a texture over it
// and weighting a light set into the view's lighting. Made from ring and
// pulse rows by the effect instructions, updated by the effect pass and
// drawn per view by FX_DrawKinds. Game thread only.
#pragma once
#include <cstdint>

#include "core/math/matrix.h"
#include "core/math/vector.h"
#include "render/layer/fx_instance.h"

struct Instance;
class ParticleSystem;

// FXRing::ringFlags.
constexpr uint8_t RING_FACING = 0x1;
constexpr uint8_t RING_FIXED = 0x2;
constexpr uint8_t RING_DEPTH = 0x4;
// A life that never runs out (and turns the end-radius test off).
constexpr int16_t kRingEndless = -99;
constexpr int16_t kRingOwnRotation = -127;
constexpr float kRingNearDepth = 20.0f;

struct FXRing : FXInstance {
    qel::Vector3 centre;
    qel::Vector3 rotation;
    qel::Vector3 offset;
    qel::Vector3 offsetVelocity;
    qel::Vector3 rotationSpeed;
    qel::Matrix4 baseMatrix;
    uint32_t textureId = 0;
    int32_t radius = 0;                 // 20.12
    int32_t middleOffset = 0, outerOffset = 0;
    int16_t middleRate = 0, outerRate = 0;
    int16_t segment = 0;
    int16_t orientSegment = 0;
    uint8_t ringFlags = 0;
    uint8_t drawMode = 0;               // the row's code
    int32_t startRadius = 0, endRadius = 0, firstKey = 0, secondKey = 0;   // 20.12
    int32_t radiusSpeed = 0;            // 20.12 per tick
    int32_t radiusAccel = 0;
    int32_t innerHeight = 0, middleHeight = 0, outerHeight = 0;
    int8_t distortion = 0;
    uint8_t viewCondition = 0;
    uint8_t distortionAxes = 0;
    uint32_t colour = 0;
    uint32_t baseColour = 0, secondColour = 0, thirdColour = 0;
    float textureRepeat = 0.0f, scaleX = 1.0f, scaleY = 1.0f;
    uint32_t maxDistanceSq = 0;
};

// The ring's shape as a row gives it (radii and keys in units).
struct FxRingShape {
    int32_t startRadius = 0, middleOffset = 0, outerOffset = 0, endRadius = 0, firstKey = 0, secondKey = 0;
    int32_t speed = 0;                  // units per tick
    float accel = 0.0f;
    int32_t heights[3] = {0, 0, 0};
    uint32_t colours[3] = {0, 0, 0};
    int8_t distortion = 0;
    int16_t life = 0;
    bool depth = false;
    uint32_t texture = 0;
};

// A ring from ring row `row` of the tables (null: the owner's object's) on
// the caller's segments (0: the row's); null without tables or row, when
// `enabledOnly` refuses the row or the target is missing.
FXRing* FX_CreateRingFromRow(Instance* owner, const void* object, const void* table, int32_t row, int32_t segment,
                             int32_t orientSegment, int32_t enabledOnly);
// Allocates, fills and links a ring; null when no block could be had.
FXRing* FX_CreateRing(Instance* owner, const qel::Vector3& centre, int32_t segment, const qel::Matrix4& baseMatrix,
                      int32_t orientSegment, const FxRingShape& shape);
void FX_RingUpdate(FXInstance* effect, ParticleSystem* system, Instance* player);
// The update with a frame time of `ticks` ticks (`whole` of them whole).
void FX_RingStep(FXRing* ring, float ticks, int32_t whole);
// FX_DrawKinds' renderer of the kind.
void FX_DrawRing(FXInstance* effect, const qel::Matrix4& viewMatrix, const Instance* viewer);
// The band's quads around `centre` through the view matrix and `orientation`
// (radii and heights in units, shifts in 1/256 of the screen); returns the
// segments drawn.
int32_t FX_BuildRingGeometry(const qel::Matrix4& viewMatrix, const qel::Vector3& centre,
                             const qel::Matrix4& orientation, int32_t inner, int32_t middle, int32_t outer,
                             const int32_t heights[3], int32_t uShift, int32_t vShift, bool depth, uint32_t colour,
                             uint32_t texture, const FXRing& ring);
void FX_FreeRing(FXRing* ring);

// The pulse record: the header's endMarker is holdEnd (-1 while the hold is
// endless), its position fadeInEnd and its endTime the clock, so that
// FXInstance::Finish starts the fade-out.
struct FXPulse : FXInstance {
    int32_t fadeOutEnd = 0;
    uint32_t colour = 0;
    uint32_t lightSetId = 0;
    float lightWeight = 0.0f;
    float fadeRadius = 0.0f;
    float cameraFraction = 0.0f;
    float screenRadius = 0.0f;
    float occlusion = 0.0f;
    uint32_t overlayTexture = 0;
    uint8_t overlayBlend = 0;

    int32_t& holdEnd() { return endMarker; }
    int32_t& fadeInEnd() { return position; }
    int32_t& clock() { return endTime; }
};

FXPulse* FX_CreatePulseFromRow(Instance* owner, const void* object, const void* table, int32_t row,
                               int32_t enabledOnly);
void FX_PulseUpdate(FXInstance* effect, ParticleSystem* system, Instance* player);
void FX_PulseStep(FXPulse* pulse, float ticks);
// FX_DrawKinds' renderer of the kind.
void FX_DrawPulse(FXInstance* effect, const qel::Matrix4& viewMatrix, const Instance* viewer);
// The strength of a pulse with a light set or an overlay in a view (its fade
// by time, distance, screen centre and cover; the cover moves by a quarter
// of `tickTime`); negative when the owner lies at or before the near plane.
float FX_PulseStrength(FXPulse& pulse, const qel::Matrix4& viewMatrix, float tickTime);
// The pulse's fade factor now (0..4096).
int32_t FX_PulseFade(const FXPulse& pulse);
void FX_DrawScreenTint(uint32_t drawMode, uint32_t colour);
void FX_DrawScreenOverlay(const FXPulse& pulse, float strength);
void FX_FreePulse(FXPulse* pulse);

// The live rings and pulses of the active list.
int32_t FX_CountLiveRingsAndPulses();
