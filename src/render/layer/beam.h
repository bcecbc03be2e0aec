// Beams (FX_KIND_BEAM): textured ribbons drawn on the effect screen between
// an anchor of their owner and a point on the owner, another instance or a
// fixed position, cut into segments that a sine wave and random jitter may
// displace, coloured and widened from start to end, textured per piece and
// faded by age, countdown, facing, distance and the owner's fade. Made from
// beam rows of an object's effect tables by the effect instructions, updated
// by the effect pass and drawn per view by FX_DrawKinds. Game thread only.
#pragma once
#include <cstdint>

#include "core/math/matrix.h"
#include "core/math/vector.h"
#include "render/layer/fx_draw_kinds.h"
#include "render/layer/fx_instance.h"

struct Instance;
class ParticleSystem;

// FXBeam::flags.
constexpr uint16_t BEAM_FREEZE = 0x01;
constexpr uint16_t BEAM_ANGLE_FADE = 0x02;
constexpr uint16_t BEAM_BLEND2 = 0x08;
constexpr uint16_t BEAM_ORIENT_ANCHOR = 0x10;
constexpr uint16_t BEAM_ORIENT_PAIR = 0x20;
constexpr uint16_t BEAM_FROZEN = 0x40;
constexpr uint16_t BEAM_ALWAYS = 0x80;
constexpr uint16_t BEAM_OUTER_FOLLOWS_INNER = 0x100;
constexpr uint16_t BEAM_MOVING = 0x200;
constexpr uint16_t BEAM_GLOBAL_FADE = 0x400;
constexpr uint16_t BEAM_NOZ = 0x800;

// Anchors naming the global effect point, and no anchor.
constexpr int16_t kBeamAnchorEventPoint = -126;
constexpr int16_t kBeamAnchorNone = -127;
// Points are drawn only beyond this depth.
constexpr float kBeamNearDepth = 20.0f;
// The screen texture distortion effects sample.
constexpr uint32_t kFxScreenTexture = 1024;

// A list of texture ids in the object's data (null: none).
struct FxTextureList {
    const uint32_t* ids = nullptr;
    int32_t count = 0;
};

// The beam record: the common header (its fade-out is the header's
// fadeOutB), then the beam's own fields. One block of the default allocator;
// freed by FX_FreeInstance.
struct FXBeam : FXInstance {
    int32_t age = 0;
    uint16_t phase = 0;                 // 1/4096 turns (low 12 bits)
    int16_t phaseSpeed = 0;
    int16_t startAnchor = 0, endAnchor = 0;
    qel::Vector3 startPoint, endPoint;  // offsets, or the fixed points
    qel::Vector3 frozenStart, frozenEnd;
    int16_t travelStart = 0, travelLength = 0;
    float travelPos = -1.0f;
    float angleLimit = 0.0f;            // 1/4096 turns
    Instance* endInstance = nullptr;
    uint32_t endSerial = 0;
    int16_t outerWidthStart = 0, outerWidthEnd = 0, innerWidthStart = 0, innerWidthEnd = 0;
    uint16_t orientAnchor = 0xFF81, orientAnchor2 = 0xFF81;
    int16_t segments = 1;
    int16_t waveAmplitude = 0, jitterAmplitude = 0;
    uint32_t innerColourStart = 0, innerColourEnd = 0, outerColourStart = 0, outerColourEnd = 0;
    int8_t distortion = 0;
    int8_t colourMode = 0;
    uint8_t edgeFlags = 0;
    int8_t pieces = 0;
    uint32_t innerTexture = 0, outerTexture = 0;
    uint16_t fadeIn = 0;
    int16_t jitterSeed = 0;
    uint8_t blendNibble = 0;
    uint16_t spare = 0;
    // Per ribbon (0 inner, 1 outer).
    uint16_t uCounter[2] = {0, 0}, vCounter[2] = {0, 0};
    int8_t uSpeed[2] = {0, 0}, vSpeed[2] = {0, 0};
    uint32_t composite[2] = {0, 0};     // default composite texture ids, 0 none
    // [ribbon][piece 0 first, 1 middle, 2 last]
    FxTextureList compositeLists[2][3];
    FxTextureList plainLists[2][3];
    uint16_t flags = 0;
    uint8_t startOffsetUsed = 0, endOffsetUsed = 0;
};

// A beam from beam row `row` of the tables (null: the owner's object's) on
// the caller's anchors (0: the row's) with the caller's life (0: the row's).
// Null without tables or row, when the row's life is 0, when `requireFlag`
// is set and the row's bit 0 is clear, or when the target is missing. Lists
// that would lie past the data holding the tables are taken as absent.
FXBeam* BEAM_CreateFromRow(Instance* owner, const void* object, const void* table, int32_t row,
                           int32_t startAnchor, int32_t endAnchor, int32_t life, int32_t requireFlag);
// The effect pass's update.
void BEAM_Update(FXInstance* effect, ParticleSystem* system, Instance* player);
// The update by `ticks` whole ticks and a tick time of `tickTime`.
void BEAM_Step(FXBeam* beam, int32_t ticks, float tickTime);
// FX_DrawKinds' renderer of the kind.
void BEAM_Draw(FXInstance* effect, const qel::Matrix4& viewMatrix, const Instance* viewer);
// The ribbon between two points (in the orientation frame when given, else
// in the world), through the view matrix onto the effect screen.
void BEAM_DrawRibbon(FXBeam* beam, const qel::Matrix4& viewMatrix, const qel::Matrix4* orientation,
                     const qel::Vector3& start, const qel::Vector3& end, const Instance* viewer);
// Cosine between the beam's direction and the direction from its start to
// the eye (0 when either has no length).
float BEAM_FacingCosine(const qel::Vector3& start, const qel::Vector3& end, const qel::Vector3& eye);
// One ribbon quad (near first, near second, far first, far second edge) with
// a composite texture through the device's 2D textured quad; corner order 1
// for beams, 0 for chain ribbons.
void BEAM_SubmitCompositeQuad(const FxScreenVertex* vertices, uint32_t drawMode, uint32_t texture, int32_t order);
// The device corners of such a quad: reordered, moved from -1..1 to 0..1,
// red and blue exchanged, texture coordinates cut to their fractions and
// pushed past each other where a seam would fold the texture back.
void BEAM_CompositeCorners(const FxScreenVertex* vertices, int32_t order, FxScreenVertex* out);
// FX_ProjectToScreen into a vertex's x, y and depth.
void FX_ProjectVertex(FxScreenVertex& out, const qel::Vector3& point);
// Back to the default allocator (FX_FreeInstance's part for beams).
void BEAM_Free(FXBeam* beam);
// The beams of the active list that are not ending.
int32_t BEAM_CountLive();

// The world matrix of an effect anchor: bone n, or the marker with first id
// -n; false when the owner has neither.
bool FX_AnchorMatrix(const Instance* owner, int32_t anchor, qel::Matrix4& out);
// A texture list {int32 count, count x uint32} inside the tables' data, or
// none when it is missing, empty or would run past the data.
struct FxTableSource;
FxTextureList FX_TableList(const FxTableSource& source, const void* list);

// The game's lookup of a tracked object's live instance by object id (null:
// none tracked); a beam's end object is looked up there when no active
// instance of that object is found.
using FxTrackedObjectLookup = Instance* (*)(int32_t objectId);
void BEAM_SetTrackedObjectLookup(FxTrackedObjectLookup lookup);
