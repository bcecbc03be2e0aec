/*
 * Turns an environment record held as a struct into the byte image that a data-table section
 * carries. BuildEnvironmentRecord starts from a zeroed buffer of the struct's size and copies the
 * blocks in field by field through the Put helpers, at offsets taken from the struct itself.
 * BuildEnvironmentItemSection wraps that image with its type, sub-type and id.
 * DemoEnvironmentRecord supplies a sample record for either builder, made from an empty record and
 * the neutral transform.
 */
#include "datagen/environment_writer.h"

#include <cstddef>
#include <cstring>

namespace datagen {

namespace {

using qel::EnvironmentRecord;

// Shifting fixes the byte order whatever the host's is: 0x11223344 is stored as 44 33 22 11. The
// Put helpers check no bounds, so the caller must size b to hold the last byte written.
void Put32(Bytes& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
}
void PutF(Bytes& b, size_t at, float f) {
    uint32_t v;
    // Copies the bit pattern instead of converting the value: 1.0f becomes 0x3F800000, stored as
    // 00 00 80 3F.
    std::memcpy(&v, &f, sizeof v);
    Put32(b, at, v);
}
// Bytes go over in memory order with no swapping, unlike Put32.
void PutBytes(Bytes& b, size_t at, const void* data, size_t size) { std::memcpy(b.data() + at, data, size); }

// base is where this block starts in the record, so the same code serves both colour blocks.
void PutColorDof(Bytes& b, size_t base, const qel::EnvColorDofBlock& c) {
    using B = qel::EnvColorDofBlock;
    PutBytes(b, base + offsetof(B, firstTransform), c.firstTransform, sizeof c.firstTransform);
    PutBytes(b, base + offsetof(B, secondTransform), c.secondTransform, sizeof c.secondTransform);
    PutBytes(b, base + offsetof(B, dofRamp), c.dofRamp, sizeof c.dofRamp);
    PutF(b, base + offsetof(B, blurRadius), c.blurRadius);
    PutF(b, base + offsetof(B, opacity), c.opacity);
    PutBytes(b, base + offsetof(B, color), c.color, sizeof c.color);
    b[base + offsetof(B, hasDepthOfField)] = c.hasDepthOfField;
    b[base + offsetof(B, hasFirstTransform)] = c.hasFirstTransform;
    b[base + offsetof(B, enabled)] = c.enabled;
    b[base + offsetof(B, ownFocus)] = c.ownFocus;
    PutF(b, base + offsetof(B, nearFocus), c.nearFocus);
    PutF(b, base + offsetof(B, farFocus), c.farFocus);
}

}  // namespace

qel::EnvironmentRecord EmptyEnvironmentRecord() {
    qel::EnvironmentRecord r;
    // Clears padding as well as fields, which needs the record to stay plain data without
    // constructors of its own.
    std::memset(&r, 0, sizeof r);
    return r;
}

void NeutralTransform(qel::ColorTransformTables& tables) {
    // tables is a reference, so sizeof gives the size of the whole set of tables, not of a
    // pointer.
    std::memset(tables, 0, sizeof tables);
    for (int c = 0; c < 3; ++c)
        for (int i = 0; i < 256; ++i) tables[c][c][i] = static_cast<uint8_t>(i);
}

Bytes BuildEnvironmentRecord(const EnvironmentRecord& r) {
    // Bytes that no Put call reaches, such as padding, stay 0, so equal records give equal output.
    Bytes b(sizeof(EnvironmentRecord), 0);
    for (int i = 0; i < 2; ++i)
        PutColorDof(b, offsetof(EnvironmentRecord, colorDof) + sizeof(qel::EnvColorDofBlock) * static_cast<size_t>(i),
                    r.colorDof[i]);
    {
        using B = qel::EnvFinishBlock;
        const size_t base = offsetof(EnvironmentRecord, finish);
        PutBytes(b, base + offsetof(B, transform), r.finish.transform, sizeof r.finish.transform);
        PutF(b, base + offsetof(B, blurRadius), r.finish.blurRadius);
        PutF(b, base + offsetof(B, intensity), r.finish.intensity);
        b[base + offsetof(B, hasTransform)] = r.finish.hasTransform;
        b[base + offsetof(B, enabled)] = r.finish.enabled;
        b[base + offsetof(B, hasColorPart)] = r.finish.hasColorPart;
    }
    {
        using B = qel::EnvNoiseBlock;
        const size_t base = offsetof(EnvironmentRecord, noise);
        PutBytes(b, base + offsetof(B, color), r.noise.color, sizeof r.noise.color);
        Put32(b, base + offsetof(B, alpha), r.noise.alpha);
        Put32(b, base + offsetof(B, second), r.noise.second);
        Put32(b, base + offsetof(B, tileSize), r.noise.tileSize);
        // This flag takes four bytes, as the scene block's does; the flags of the other blocks
        // take one.
        Put32(b, base + offsetof(B, enabled), r.noise.enabled);
    }
    {
        using B = qel::EnvFeedbackBlock;
        const size_t base = offsetof(EnvironmentRecord, feedback);
        const float values[7] = {r.feedback.alpha, r.feedback.amount, r.feedback.blurRadius, r.feedback.zoomX,
                                 r.feedback.zoomY, r.feedback.uRotation, r.feedback.vRotation};
        // Relies on the block opening with these seven floats in exactly this order: zoomX, at
        // index 3, lands at base + 12. Reordering the struct means reordering values.
        for (size_t i = 0; i < 7; ++i) PutF(b, base + 4 * i, values[i]);
        PutBytes(b, base + offsetof(B, color), r.feedback.color, sizeof r.feedback.color);
        b[base + offsetof(B, enabled)] = r.feedback.enabled;
    }
    {
        using B = qel::EnvSceneBlock;
        const size_t base = offsetof(EnvironmentRecord, scene);
        Put32(b, base + offsetof(B, enabled), r.scene.enabled);
        PutBytes(b, base + offsetof(B, color), r.scene.color, sizeof r.scene.color);
        PutF(b, base + offsetof(B, fogRange), r.scene.fogRange[0]);
        PutF(b, base + offsetof(B, fogRange) + 4, r.scene.fogRange[1]);
        PutBytes(b, base + offsetof(B, firstTable), r.scene.firstTable, sizeof r.scene.firstTable);
        PutF(b, base + offsetof(B, secondRange), r.scene.secondRange[0]);
        PutF(b, base + offsetof(B, secondRange) + 4, r.scene.secondRange[1]);
        PutBytes(b, base + offsetof(B, secondTable), r.scene.secondTable, sizeof r.scene.secondTable);
    }
    return b;
}

ResSectionSpec BuildEnvironmentItemSection(uint32_t id, const EnvironmentRecord& record) {
    ResSectionSpec section;
    section.type = 7;
    section.subType = qel::kEnvironmentItemSubType;
    section.id = id;
    section.data = BuildEnvironmentRecord(record);
    return section;
}

EnvironmentRecord DemoEnvironmentRecord() {
    EnvironmentRecord r = EmptyEnvironmentRecord();
    qel::EnvColorDofBlock& a = r.colorDof[0];
    a.enabled = 1;
    a.hasFirstTransform = 1;
    // Input red feeds output blue, blue feeds red, green stays.
    for (int i = 0; i < 256; ++i) {
        // The first index is the input channel and the second the output channel, so [0][2] is red
        // into blue.
        a.firstTransform[0][2][i] = static_cast<uint8_t>(i);
        a.firstTransform[1][1][i] = static_cast<uint8_t>(i);
        a.firstTransform[2][0][i] = static_cast<uint8_t>(i);
    }
    // In a zeroed table every input would give 0; the identity ramp passes each channel through
    // unchanged.
    NeutralTransform(a.secondTransform);
    a.opacity = 0.0f;
    return r;
}

}  // namespace datagen
