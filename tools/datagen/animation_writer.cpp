/*
 * Builds an animation's bytes by appending blocks to one buffer: a header, a mask of the channels
 * present, then channel records, extras and a position table. A block's place is known only once
 * the buffer has grown to it, so the header goes in first and its offsets are patched later, each
 * relative to its own field. Channel records carry no bone number, so mask bits and records must
 * follow the same bone and slot order. The demo specs at the end are input for this path.
 */
#include "datagen/animation_writer.h"

#include <cmath>
#include <cstring>

#include "anim/animation_data.h"

namespace datagen {

namespace {

void Put16(Bytes& b, int16_t v) {
    b.push_back(static_cast<uint8_t>(v & 0xFF));
    b.push_back(static_cast<uint8_t>((static_cast<uint16_t>(v) >> 8) & 0xFF));
}
// Copies the float in the host's byte order, which matches the low-byte-first order of Put16 only
// on a little-endian host.
void PutF32(Bytes& b, float v) {
    uint8_t raw[4];
    std::memcpy(raw, &v, 4);
    b.insert(b.end(), raw, raw + 4);
}
void Align4(Bytes& b) {
    while (b.size() % 4 != 0) b.push_back(0);
}

// A record's size is a multiple of four for each kind, so once the first record is aligned the
// later blocks need no padding.
void PutChannel(Bytes& b, const AnimChannelSpec& c, uint16_t keyCount) {
    Put16(b, c.kind);
    if (c.kind == kAnimChannelRunLength) {
        const auto n = static_cast<int16_t>(c.values.size());
        Put16(b, n);
        // Rounds the n - 1 run bytes up to a multiple of four: 3 values have 2 runs and take 4 *
        // (5 / 4) = 4 bytes, the last two zero.
        const size_t runBytes = 4 * ((static_cast<size_t>(n) + 2) / 4);
        for (size_t i = 0; i < runBytes; ++i) b.push_back(i < c.runs.size() ? c.runs[i] : 0);
        for (float v : c.values) PutF32(b, v);
        return;
    }
    Put16(b, 0);
    // The count follows the kind and not the spec: missing values become 0 and surplus ones are
    // dropped.
    const size_t count = c.kind == kAnimChannelPerKey ? keyCount : 1;
    for (size_t i = 0; i < count; ++i) PutF32(b, i < c.values.size() ? c.values[i] : 0.0f);
}

// Overwrites four bytes already in the buffer, so at + 4 must not pass its end.
void PutS32At(Bytes& b, size_t at, int32_t v) { std::memcpy(b.data() + at, &v, 4); }

}  // namespace

Bytes BuildAnimationData(const AnimationSpec& spec) {
    Bytes b(kAnimDataHeaderSize, 0);
    AnimationData h{};
    std::memcpy(h.rootTranslation, spec.rootTranslation, sizeof h.rootTranslation);
    std::memcpy(h.rootRotation, spec.rootRotation, sizeof h.rootRotation);
    h.id = spec.id;
    h.keyCount = spec.keyCount;
    h.frameTime = spec.frameTime;
    h.boneCount = static_cast<uint8_t>(spec.bones.size());
    h.maskWords = 1;
    h.extraCount = static_cast<uint8_t>(spec.extras.size());
    std::memcpy(b.data(), &h, sizeof h);

    // Mask header and the present streams, 3 bits a bone.
    uint8_t present = 0;
    for (const AnimBoneSpec& bone : spec.bones)
        for (int c = 0; c < 9; ++c)
            if (bone.channels[c]) present |= static_cast<uint8_t>(1u << (c / 3));
    b.push_back(present);
    const size_t streamBytes = (spec.bones.size() * 3 + 7) / 8;
    for (int s = 0; s < 3; ++s) {
        if ((present & (1u << s)) == 0) continue;
        Bytes stream(streamBytes, 0);
        for (size_t bone = 0; bone < spec.bones.size(); ++bone)
            for (int lane = 0; lane < 3; ++lane)
                if (spec.bones[bone].channels[s * 3 + lane]) {
                    // The demo turn fills slots 0, 2 and 8 of bone 1: present is 0x05, the
                    // rotation stream has bits 3 and 5 (0x28), the translation stream bit 5
                    // (0x20).
                    const size_t bit = bone * 3 + static_cast<size_t>(lane);
                    stream[bit / 8] |= static_cast<uint8_t>(1u << (bit % 8));
                }
        b.insert(b.end(), stream.begin(), stream.end());
    }
    Align4(b);
    PutS32At(b, 0x44, static_cast<int32_t>(b.size()) - 0x44);
    for (const AnimBoneSpec& bone : spec.bones)
        for (const auto& channel : bone.channels)
            if (channel) PutChannel(b, *channel, spec.keyCount);
    // Without extras the offset at 0x3C stays 0; the position table's at 0x40 works the same way.
    if (!spec.extras.empty()) {
        PutS32At(b, 0x3C, static_cast<int32_t>(b.size()) - 0x3C);
        for (const AnimExtraSpec& e : spec.extras) {
            Put16(b, e.target);
            Put16(b, e.component);
            PutChannel(b, e.channel, spec.keyCount);
        }
    }
    if (!spec.positionTable.empty()) {
        PutS32At(b, 0x40, static_cast<int32_t>(b.size()) - 0x40);
        b.insert(b.end(), spec.positionTable.begin(), spec.positionTable.end());
    }
    return b;
}

ResSectionSpec BuildAnimationSection(const AnimationSpec& spec) {
    ResSectionSpec section;
    section.type = 2;
    section.id = static_cast<uint32_t>(spec.id);
    section.data = BuildAnimationData(spec);
    return section;
}

AnimationSpec DemoTurnAnimation() {
    AnimationSpec spec;
    spec.id = kDemoTurnAnimationId;
    spec.keyCount = 30;
    spec.frameTime = 100;
    spec.bones.resize(2);
    AnimBoneSpec& bone = spec.bones[1];
    bone.channels[0] = AnimChannelSpec{kAnimChannelConstant, {0.0f}, {}};
    AnimChannelSpec turn{kAnimChannelPerKey, {}, {}};
    for (int i = 0; i < 30; ++i) {
        int degrees = (i + 1) * 12;
        // Key 14 stays at 180 degrees, key 15 turns 192 into -168, and key 29 ends at 0.
        if (degrees > 180) degrees -= 360;
        turn.values.push_back(static_cast<float>(degrees * 3.14159265358979323846 / 180.0));
    }
    bone.channels[2] = turn;
    // The start key and the runs make 1 + 15 + 14 = 30 keys, so a new keyCount needs new runs.
    bone.channels[8] = AnimChannelSpec{kAnimChannelRunLength, {40.0f, 10.0f, -10.0f}, {15, 14}};
    return spec;
}

AnimationSpec DemoPlayerIdleAnimation() {
    AnimationSpec spec;
    spec.id = kDemoPlayerIdleAnimationId;
    spec.keyCount = 30;
    spec.frameTime = 100;
    spec.bones.resize(1);
    return spec;
}

}  // namespace datagen
