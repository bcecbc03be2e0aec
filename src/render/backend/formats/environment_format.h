// The environment record: the parameters one environment volume gives the
// picture, as a data-table item stores it (sub-type kEnvironmentItemSubType,
// little-endian, 32-bit layout, 12,736 bytes). The render layer copies an
// item and hands the copy to the render device's SubmitLight with a weight;
// tools/datagen writes it. Every multi-byte field is little-endian; colours
// are three bytes blue, green, red (a packed A8R8G8B8 word without alpha).
//
// A colour transform is nine 256-byte tables: for each input channel (red,
// green, blue) its contribution to output red, then green, then blue. The
// neutral transform has the identity ramp (entry i = i) on the diagonal
// (input red / output red, green / green, blue / blue) and zeros elsewhere.
#pragma once
#include <cstddef>
#include <cstdint>

namespace qel {

// The data-table sub-type of environment items.
constexpr uint8_t kEnvironmentItemSubType = 40;

// Nine tables: [input channel][output channel][value].
using ColorTransformTables = uint8_t[3][3][256];

// Colour grading and depth of field (two per record, A then B).
struct EnvColorDofBlock {
    uint8_t firstTransform[3][3][256];   // used when hasFirstTransform
    uint8_t secondTransform[3][3][256];  // always (grades the blurred image)
    uint8_t dofRamp[256];                // blur amount by normalised depth
    float blurRadius;                    // limit 4.0
    float opacity;                       // limit 1.0
    uint8_t color[4];                    // tint: blue, green, red, unused
    uint8_t hasDepthOfField;             // ramp and focus distances
    uint8_t hasFirstTransform;
    uint8_t enabled;
    uint8_t ownFocus;                    // focus distances below, else the view's planes
    float nearFocus;                     // limit 524,288
    float farFocus;                      // limit 524,288
    uint8_t unused[8];
};

// The finishing glow.
struct EnvFinishBlock {
    uint8_t transform[3][3][256];  // used when hasTransform
    float blurRadius;              // limit 4.0
    float intensity;               // limit 2.0
    uint8_t hasTransform;
    uint8_t enabled;
    uint8_t hasColorPart;
    uint8_t unused[21];
};

// The noise overlay.
struct EnvNoiseBlock {
    uint8_t color[4];   // blue, green, red, unused
    uint32_t alpha;     // limit 255
    uint32_t second;    // limit 255 (not drawn)
    uint32_t tileSize;  // limit 16,384; in 1/64 of the noise texture
    uint32_t enabled;
};

// Feedback of the previous frame.
struct EnvFeedbackBlock {
    float alpha;       // limit 1.0
    float amount;      // limit 1.0
    float blurRadius;  // limit 4.0
    float zoomX;       // limit 4.0
    float zoomY;       // limit 4.0
    float uRotation;   // half-turns, -1.0 to 1.0
    float vRotation;   // half-turns, -1.0 to 1.0
    uint8_t color[4];  // blue, green, red, unused
    uint8_t enabled;
    uint8_t unused[15];
};

// The scene's fog colour, ranges and falloff-row tables.
struct EnvSceneBlock {
    uint32_t enabled;
    uint8_t color[4];          // blue, green, red, unused
    float fogRange[2];         // start, end
    uint8_t firstTable[256];   // red channel of the scene's falloff row
    float secondRange[2];      // start, end
    uint8_t secondTable[256];  // green channel
    // The step of the light curve a cinematic rebuilds into the second range
    // and table (0 to 4; 0 in light sets written as data).
    float curveK;
};

struct EnvironmentRecord {
    EnvColorDofBlock colorDof[2];
    EnvFinishBlock finish;
    EnvNoiseBlock noise;
    EnvFeedbackBlock feedback;
    EnvSceneBlock scene;
};

static_assert(sizeof(EnvColorDofBlock) == 4896);
static_assert(offsetof(EnvColorDofBlock, secondTransform) == 2304);
static_assert(offsetof(EnvColorDofBlock, dofRamp) == 4608);
static_assert(offsetof(EnvColorDofBlock, blurRadius) == 4864);
static_assert(offsetof(EnvColorDofBlock, opacity) == 4868);
static_assert(offsetof(EnvColorDofBlock, color) == 4872);
static_assert(offsetof(EnvColorDofBlock, hasDepthOfField) == 4876);
static_assert(offsetof(EnvColorDofBlock, hasFirstTransform) == 4877);
static_assert(offsetof(EnvColorDofBlock, enabled) == 4878);
static_assert(offsetof(EnvColorDofBlock, ownFocus) == 4879);
static_assert(offsetof(EnvColorDofBlock, nearFocus) == 4880);
static_assert(offsetof(EnvColorDofBlock, farFocus) == 4884);
static_assert(sizeof(EnvFinishBlock) == 2336);
static_assert(offsetof(EnvFinishBlock, blurRadius) == 2304);
static_assert(offsetof(EnvFinishBlock, intensity) == 2308);
static_assert(offsetof(EnvFinishBlock, hasTransform) == 2312);
static_assert(offsetof(EnvFinishBlock, enabled) == 2313);
static_assert(offsetof(EnvFinishBlock, hasColorPart) == 2314);
static_assert(sizeof(EnvNoiseBlock) == 20);
static_assert(offsetof(EnvNoiseBlock, alpha) == 4);
static_assert(offsetof(EnvNoiseBlock, tileSize) == 12);
static_assert(offsetof(EnvNoiseBlock, enabled) == 16);
static_assert(sizeof(EnvFeedbackBlock) == 48);
static_assert(offsetof(EnvFeedbackBlock, uRotation) == 20);
static_assert(offsetof(EnvFeedbackBlock, color) == 28);
static_assert(offsetof(EnvFeedbackBlock, enabled) == 32);
static_assert(sizeof(EnvSceneBlock) == 540);
static_assert(offsetof(EnvSceneBlock, color) == 4);
static_assert(offsetof(EnvSceneBlock, fogRange) == 8);
static_assert(offsetof(EnvSceneBlock, firstTable) == 16);
static_assert(offsetof(EnvSceneBlock, secondRange) == 272);
static_assert(offsetof(EnvSceneBlock, secondTable) == 280);
static_assert(offsetof(EnvSceneBlock, curveK) == 536);
static_assert(offsetof(EnvironmentRecord, colorDof[1]) == 4896);
static_assert(offsetof(EnvironmentRecord, finish) == 9792);
static_assert(offsetof(EnvironmentRecord, noise) == 12128);
static_assert(offsetof(EnvironmentRecord, feedback) == 12148);
static_assert(offsetof(EnvironmentRecord, scene) == 12196);
static_assert(sizeof(EnvironmentRecord) == 12736);
static_assert(offsetof(EnvironmentRecord, colorDof[0].enabled) == 4878);
static_assert(offsetof(EnvironmentRecord, colorDof[0].hasFirstTransform) == 4877);

}  // namespace qel
