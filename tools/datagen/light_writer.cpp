/*
 * Builds light records in memory and turns them into the bytes of a data-table section. The two
 * record builders start from a zeroed struct and set what a light kind needs; the spot version
 * extends the plain one. The serializer then copies each field to its struct offset in a zeroed
 * buffer, and the section builder wraps those bytes with type, sub-type and id. No state is kept
 * between calls.
 */
#include "datagen/light_writer.h"

#include <cstddef>
#include <cstring>

namespace datagen {

namespace {
void Put8(Bytes& b, size_t at, uint8_t v) { b[at] = v; }
// Shifting fixes the byte order whatever the host's: 1024 (0x400) becomes 00 04 00 00. The caller
// must leave four bytes from `at`, since indexing does not check the range.
void Put32(Bytes& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
}
// Stores the float's bit pattern, not a converted integer: 0.5f is 0x3F000000, written 00 00 00
// 3F.
void PutF(Bytes& b, size_t at, float f) {
    uint32_t v;
    std::memcpy(&v, &f, sizeof v);
    Put32(b, at, v);
}
}  // namespace

qel::LightDataRecord PlainLightRecord(uint32_t kind, uint8_t red, uint8_t green, uint8_t blue, float intensity,
                                      float range) {
    qel::LightDataRecord r{};
    r.kind = kind;
    r.range = range;
    r.intensity = intensity;
    r.color[0] = red;
    r.color[1] = green;
    r.color[2] = blue;
    // Both curves need filling because r{} leaves them at 0; flickerOn keeps that 0.
    for (float& f : r.falloff) f = 1.0f;
    for (float& f : r.flickerCurve) f = 1.0f;
    return r;
}

qel::LightDataRecord ShadowSpotLightRecord(uint8_t red, uint8_t green, uint8_t blue, float intensity, float range,
                                           float inner, float outer, uint32_t shadowMapSize) {
    qel::LightDataRecord r = PlainLightRecord(qel::kLightSpot, red, green, blue, intensity, range);
    r.spotInner = inner;
    r.spotOuter = outer;
    r.castsShadows = 1;
    r.shadowMapSize = shadowMapSize;
    return r;
}

Bytes BuildLightRecord(const qel::LightDataRecord& r) {
    using qel::LightDataRecord;
    // Zero fill gives padding and unwritten fields a fixed value, so equal records give equal
    // bytes. A field added to the struct goes out as 0 until it gets a line here, with the Put
    // call that matches its width.
    Bytes b(sizeof(LightDataRecord), 0);
    Put32(b, offsetof(LightDataRecord, kind), r.kind);
    PutF(b, offsetof(LightDataRecord, range), r.range);
    PutF(b, offsetof(LightDataRecord, intensity), r.intensity);
    PutF(b, offsetof(LightDataRecord, spotInner), r.spotInner);
    PutF(b, offsetof(LightDataRecord, spotOuter), r.spotOuter);
    PutF(b, offsetof(LightDataRecord, sourceRadius), r.sourceRadius);
    for (size_t i = 0; i < 3; ++i) Put8(b, offsetof(LightDataRecord, color) + i, r.color[i]);
    for (size_t i = 0; i < LightDataRecord::kFalloffTexels; ++i)
        PutF(b, offsetof(LightDataRecord, falloff) + 4 * i, r.falloff[i]);
    Put8(b, offsetof(LightDataRecord, flickerOn), r.flickerOn);
    Put8(b, offsetof(LightDataRecord, randomPhase), r.randomPhase);
    PutF(b, offsetof(LightDataRecord, flickerPeriod), r.flickerPeriod);
    for (size_t i = 0; i < LightDataRecord::kFlickerSamples; ++i)
        PutF(b, offsetof(LightDataRecord, flickerCurve) + 4 * i, r.flickerCurve[i]);
    Put8(b, offsetof(LightDataRecord, hasProjectedTexture), r.hasProjectedTexture);
    Put32(b, offsetof(LightDataRecord, projectedTexture), r.projectedTexture);
    PutF(b, offsetof(LightDataRecord, projectedSize), r.projectedSize);
    PutF(b, offsetof(LightDataRecord, projectedRotationSpeed), r.projectedRotationSpeed);
    PutF(b, offsetof(LightDataRecord, projectedScrollU), r.projectedScrollU);
    PutF(b, offsetof(LightDataRecord, projectedScrollV), r.projectedScrollV);
    Put8(b, offsetof(LightDataRecord, animatedProjection), r.animatedProjection);
    Put32(b, offsetof(LightDataRecord, animatedSource), r.animatedSource);
    Put32(b, offsetof(LightDataRecord, flashFrames), r.flashFrames);
    for (size_t l = 0; l < 2; ++l)
        for (size_t k = 0; k < 2; ++k) PutF(b, offsetof(LightDataRecord, layerSpeed) + 8 * l + 4 * k, r.layerSpeed[l][k]);
    for (size_t k = 0; k < 2; ++k) PutF(b, offsetof(LightDataRecord, layerOffset) + 4 * k, r.layerOffset[k]);
    Put8(b, offsetof(LightDataRecord, castsShadows), r.castsShadows);
    Put8(b, offsetof(LightDataRecord, shadowFallback), r.shadowFallback);
    Put32(b, offsetof(LightDataRecord, shadowMapSize), r.shadowMapSize);
    // A full 32-bit word, unlike one-byte flags such as castsShadows.
    Put32(b, offsetof(LightDataRecord, motionOn), r.motionOn);
    // Each axis row is four floats, 16 bytes: element [2][3] lands at 16 * 2 + 4 * 3 = 44 from the
    // array's start.
    for (size_t a = 0; a < 3; ++a)
        for (size_t k = 0; k < 4; ++k) {
            PutF(b, offsetof(LightDataRecord, positionWobble) + 16 * a + 4 * k, r.positionWobble[a][k]);
            PutF(b, offsetof(LightDataRecord, rotationWobble) + 16 * a + 4 * k, r.rotationWobble[a][k]);
        }
    // The run-time slot stays 0 on disk.
    return b;
}

// The id goes only into the section, not the record bytes, so one record can serve several ids.
ResSectionSpec BuildLightItemSection(uint32_t id, const qel::LightDataRecord& record) {
    ResSectionSpec section;
    section.type = 7;
    section.subType = qel::kLightItemSubType;
    section.id = id;
    section.data = BuildLightRecord(record);
    return section;
}

}  // namespace datagen
