// The light definition as a data-table item stores it (little-endian, 32-bit
// layout, 5,348 bytes). Written by tools/datagen and copied whole into a
// light resource. The two run-time slots hold 32-bit values only: the
// projected texture's resource id on disk (the texture's arena offset once
// the item is built) and the arena offset of the light resource built from
// the item.
#pragma once
#include <cstddef>
#include <cstdint>

namespace qel {

enum LightKind : uint32_t { kLightOmni = 0, kLightSpot = 1, kLightDirectional = 2 };

struct LightDataRecord {
    static constexpr uint32_t kFalloffTexels = 255;
    static constexpr uint32_t kFlickerSamples = 256;

    uint32_t kind;
    float range;
    float intensity;
    float spotInner;         // full angle, radians
    float spotOuter;         // full angle, radians
    float sourceRadius;      // moves a spot light's apex back
    uint8_t color[3];        // red, green, blue
    uint8_t unused1B;
    float falloff[kFalloffTexels];  // 0..1
    uint32_t unused418;
    uint8_t flickerOn;
    uint8_t randomPhase;
    uint8_t pad41E[2];
    float flickerPeriod;
    float flickerCurve[kFlickerSamples];
    uint8_t hasProjectedTexture;
    uint8_t pad825[3];
    uint32_t projectedTexture;  // resource id on disk, texture arena offset once built
    float projectedSize;
    float projectedRotationSpeed;  // degrees per second
    float projectedScrollU;        // per second
    float projectedScrollV;
    // The animated projection: each frame a light that uses it projects a
    // texture drawn afresh from two scrolling layers of its source texture,
    // cleared to a white flash that fades to black over the first
    // `flashFrames` frames after any such light is first drawn. A record
    // written before these fields has zeros here and none.
    uint8_t animatedProjection;    // 1: on
    uint8_t pad83D[3];
    uint32_t animatedSource;       // the source texture's resource id on disk, its arena offset once built
    uint32_t flashFrames;
    float layerSpeed[2][2];        // per layer: u, v in texture widths per 1,000 frames
    float layerOffset[2];          // the second layer's fixed u, v offset
    uint8_t unused860[0x144C - 0x860];
    uint8_t castsShadows;
    uint8_t shadowFallback;
    uint8_t pad144E[2];
    float unused1450;
    uint32_t shadowMapSize;
    uint32_t unused1458;
    uint32_t motionOn;
    float positionWobble[3][4];  // per axis: sine amplitude, sine frequency, cosine amplitude, cosine frequency
    float rotationWobble[3][4];  // per axis: minimum, maximum (degrees), speed, randomness
    uint32_t builtResource;      // arena offset of the light resource built from the item
    uint8_t unused14C4[0x14E4 - 0x14C4];
};

static_assert(sizeof(LightDataRecord) == 5348);
static_assert(offsetof(LightDataRecord, color) == 0x18);
static_assert(offsetof(LightDataRecord, falloff) == 0x1C);
static_assert(offsetof(LightDataRecord, flickerOn) == 0x41C);
static_assert(offsetof(LightDataRecord, randomPhase) == 0x41D);
static_assert(offsetof(LightDataRecord, flickerPeriod) == 0x420);
static_assert(offsetof(LightDataRecord, flickerCurve) == 0x424);
static_assert(offsetof(LightDataRecord, hasProjectedTexture) == 0x824);
static_assert(offsetof(LightDataRecord, projectedTexture) == 0x828);
static_assert(offsetof(LightDataRecord, projectedScrollV) == 0x838);
static_assert(offsetof(LightDataRecord, animatedProjection) == 0x83C);
static_assert(offsetof(LightDataRecord, animatedSource) == 0x840);
static_assert(offsetof(LightDataRecord, flashFrames) == 0x844);
static_assert(offsetof(LightDataRecord, layerSpeed) == 0x848);
static_assert(offsetof(LightDataRecord, layerOffset) == 0x858);
static_assert(offsetof(LightDataRecord, unused860) == 0x860);
static_assert(offsetof(LightDataRecord, castsShadows) == 0x144C);
static_assert(offsetof(LightDataRecord, shadowFallback) == 0x144D);
static_assert(offsetof(LightDataRecord, unused1450) == 0x1450);
static_assert(offsetof(LightDataRecord, shadowMapSize) == 0x1454);
static_assert(offsetof(LightDataRecord, motionOn) == 0x145C);
static_assert(offsetof(LightDataRecord, positionWobble) == 0x1460);
static_assert(offsetof(LightDataRecord, rotationWobble) == 0x1490);
static_assert(offsetof(LightDataRecord, builtResource) == 0x14C0);

// The falloff curve of the lights the game makes without a definition: value
// i of 256 (the 256th is the word after the 255 texels).
inline float LightFalloffSquare(int32_t i) {
    const float t = static_cast<float>(i) / 255.0f;
    return 1.0f - t * t;
}

// The data-table sub-type of light items.
constexpr uint8_t kLightItemSubType = 17;

}  // namespace qel
