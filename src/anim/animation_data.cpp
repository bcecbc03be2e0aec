/*
 * Checks packed animation blocks and reads masks, root motion, bone positions and blend curves
 * from them. Channel records lie back to back in bone and bit order with no index, so a reader
 * opens the mask streams and steps over each present record by its size. AnimationData_Check makes
 * the same walk with bounds tests; the readers follow stored sizes and offsets without testing
 * them, so a block has to pass it first. Both root samplers turn a time into two neighbouring keys
 * and fetch them through ReadRootKeys.
 */
#include "anim/animation_data.h"

#include <cmath>

const AnimBoneRange kAnimDefaultBoneRanges[2] = {{1.0f, 0, 10000}, {0.0f, kAnimBoneRangeEnd, 0}};

namespace {

constexpr float kTwoPi = 6.28318530717958647692f;

// The result is false in every case, so a check can report and leave in one statement. Callers
// that return a size drop it with a comma and give 0.
bool Fail(std::string* why, const std::string& text) {
    if (why != nullptr) *why = text;
    return false;
}

// Each bone takes 3 bits in a stream, and the stream is padded to whole bytes: 10 bones need 30
// bits, so 4 bytes.
uint32_t StreamBytes(uint32_t boneCount) { return (boneCount * 3u + 7u) / 8u; }

// Size of the record at `at` when it lies within `size` and is usable; 0 when not.
uint64_t CheckRecord(const uint8_t* base, uint64_t at, uint64_t size, uint32_t keyCount, std::string* why) {
    if (at + 4 > size) return Fail(why, "a channel record lies past the data's end"), 0;
    const uint8_t* r = base + at;
    const int16_t kind = AnimLoadS16(r);
    uint64_t bytes = 0;
    switch (kind) {
        case kAnimChannelPerKey:
            bytes = 4 + 4ull * keyCount;
            break;
        case kAnimChannelConstant:
            bytes = 8;
            break;
        case kAnimChannelRunLength: {
            const int16_t n = AnimLoadS16(r + 2);
            if (n < 2) return Fail(why, "a run-length channel has fewer than 2 values"), 0;
            // After the 4-byte head come n - 1 run bytes padded to a multiple of 4, then n floats.
            // For n = 6 that is 4 + 8 + 24 = 36 bytes. The size has to be tested before the loop
            // reads the run bytes.
            bytes = 4 + 4ull * ((static_cast<uint32_t>(n) + 2) / 4) + 4ull * static_cast<uint32_t>(n);
            if (at + bytes > size) return Fail(why, "a channel record lies past the data's end"), 0;
            uint64_t sum = 0;
            for (int16_t j = 0; j < n - 1; ++j) {
                if (r[4 + j] == 0) return Fail(why, "a run-length channel has a run of 0"), 0;
                sum += r[4 + j];
            }
            // The runs are the key distances between neighbouring values, so runs of 3 and 4 reach
            // key 7 and serve 8 keys; a ninth key would have no value to end on.
            if (sum + 1 < keyCount) return Fail(why, "a run-length channel ends before the last key"), 0;
            return bytes;
        }
        default:
            return Fail(why, "a channel record has kind " + std::to_string(kind)), 0;
    }
    if (at + bytes > size) return Fail(why, "a channel record lies past the data's end"), 0;
    return bytes;
}

// Start of a table at `field + offset`, inside [header end, size].
bool TableStart(int64_t field, int32_t offset, uint64_t size, uint64_t& at) {
    // Offsets are signed and count from the position of their own field, hence the 64-bit sum,
    // which can go negative without wrapping. A start equal to size passes, so callers still test
    // the bytes they read.
    const int64_t start = field + offset;
    if (start < static_cast<int64_t>(kAnimDataHeaderSize) || static_cast<uint64_t>(start) > size) return false;
    at = static_cast<uint64_t>(start);
    return true;
}

float LerpF(float a, float b, float u) { return a + (b - a) * u; }

// Bone 0's rotation and translation channels at keys `earlier` and `later`
// (translation defaults 0, rotation 0). `useEarlier` false leaves the earlier
// sample at the defaults.
void ReadRootKeys(const AnimationData* data, int32_t earlier, int32_t later, bool useEarlier, qel::Vector3& r0,
                  qel::Vector3& r1, qel::Vector3& t0, qel::Vector3& t1) {
    // Bone 0's records come first in the channel data, so no other bone has to be skipped to reach
    // them.
    ChannelMaskStream a, b, c;
    AnimationData_OpenMaskStreams(data, 0, a, b, c);
    const uint32_t mask = ReadBoneMask(a, b, c);
    const uint8_t* record = data->Channels();
    const uint32_t keyCount = data->keyCount;
    // Bits 0 to 3 are rotation lanes and 8 to 10 translation lanes; bit 9 gives lane 1, which is
    // y. Bits 4 to 7 are not stored, yet their records must still be stepped over or the
    // translation would be read from the wrong place.
    for (uint32_t bit = 0; bit < 11; ++bit) {
        if ((mask & (1u << bit)) == 0) continue;
        const float v1 = AnimChannel::Value(record, later);
        const float v0 = useEarlier ? AnimChannel::Value(record, earlier) : 0.0f;
        const uint32_t lane = bit & 3u;
        if (bit < 4) {
            (&r1.x)[lane] = v1;
            (&r0.x)[lane] = v0;
        } else if (bit >= 8) {
            (&t1.x)[lane] = v1;
            (&t0.x)[lane] = v0;
        }
        record += AnimChannel::Size(record, keyCount);
    }
}

// Holds a key to 0..keyCount - 1: with 10 keys, 12 becomes 9 and -1 becomes 0. It needs at least
// one key.
int32_t LimitKey(const AnimationData* data, int32_t key) {
    const int32_t last = static_cast<int32_t>(data->keyCount) - 1;
    if (key > last) return last;
    return key < 0 ? 0 : key;
}

}  // namespace

// Returns true only if the walk over masks, channels, extra channels and bone positions stays
// inside size. Otherwise it stops at the first problem and describes it in why, which may be null.
// Order matters: each count or offset is tested before it is used to read further.
bool AnimationData_Check(const void* bytes, size_t size, std::string* why) {
    const auto* base = static_cast<const uint8_t*>(bytes);
    if (base == nullptr || size < kAnimDataHeaderSize + 1)
        return Fail(why, "the block is shorter than the animation header");
    AnimationData h;
    std::memcpy(&h, base, sizeof h);
    if (h.keyCount < 1) return Fail(why, "key count 0");
    if (h.frameTime < 1) return Fail(why, "frame time " + std::to_string(h.frameTime));
    if (h.boneCount > kAnimMaxBones) return Fail(why, std::to_string(h.boneCount) + " bones (at most 250)");
    if (h.maskWords != 1) return Fail(why, "the mask header is not at 0x48");
    // Movement code derives speeds and turns from the whole animation's root
    // motion: a value it cannot use would carry its character off the map.
    for (int k = 0; k < 3; ++k)
        if (!std::isfinite(h.rootTranslation[k]) || !std::isfinite(h.rootRotation[k]))
            return Fail(why, "the root translation or rotation is not finite");
    const uint8_t header = base[kAnimMaskHeaderOffset];
    const uint32_t present = (header & 1u) + ((header >> 1) & 1u) + ((header >> 2) & 1u);
    // One header byte is followed by a stream for each of its low three bits that is set: 10 bones
    // and two streams take 1 + 2 * 4 = 9 bytes. This comes before the streams are opened below.
    if (kAnimMaskHeaderOffset + 1ull + uint64_t{present} * StreamBytes(h.boneCount) > size)
        return Fail(why, "the channel masks lie past the data's end");
    uint64_t at = 0;
    if (!TableStart(0x44, h.channelOffset, size, at)) return Fail(why, "the channel data offset lies outside the data");
    // The header is copied aside; the walk reads masks through a view of it.
    const auto* data = reinterpret_cast<const AnimationData*>(base);
    ChannelMaskStream a, b, c;
    AnimationData_OpenMaskStreams(data, 0, a, b, c);
    for (uint32_t bone = 0; bone < h.boneCount; ++bone) {
        const uint32_t mask = ReadBoneMask(a, b, c);
        for (uint32_t bit = 0; bit < 11; ++bit) {
            if ((mask & (1u << bit)) == 0) continue;
            // No usable record is smaller than 8 bytes, so 0 can stand for failure. The size also
            // leads to the next record, which is why the walk can't go on past a bad one.
            const uint64_t n = CheckRecord(base, at, size, h.keyCount, why);
            if (n == 0) {
                if (why != nullptr) *why += " (bone " + std::to_string(bone) + ")";
                return false;
            }
            // The root's translation keys are its motion: each must be a number.
            if (bone == 0 && bit >= 8)
                for (int32_t key = 0; key < h.keyCount; ++key)
                    if (!std::isfinite(AnimChannel::Value(base + at, key)))
                        return Fail(why, "the root translation is not finite at key " + std::to_string(key));
            at += n;
        }
    }
    if (h.extraCount != 0) {
        if (!TableStart(0x3C, h.extraOffset, size, at))
            return Fail(why, "the extra channel offset lies outside the data");
        for (uint32_t e = 0; e < h.extraCount; ++e) {
            if (at + 4 > size) return Fail(why, "an extra channel lies past the data's end");
            const int16_t target = AnimLoadS16(base + at);
            // A positive target is limited by the material maximum; zero or a negative one names a
            // bone by its negation, so -3 is bone 3 and has to be below boneCount.
            if (target > kAnimMaxExtraMaterialTarget || (target <= 0 && -int32_t{target} >= h.boneCount))
                return Fail(why, "an extra channel has target " + std::to_string(target));
            const uint64_t n = CheckRecord(base, at + 4, size, h.keyCount, why);
            if (n == 0) return false;
            at += 4 + n;
        }
    }
    if (h.positionOffset != 0) {
        if (!TableStart(0x40, h.positionOffset, size, at) || at + 4 > size)
            return Fail(why, "the bone-position table offset lies outside the data");
        int32_t n;
        std::memcpy(&n, base + at, sizeof n);
        // The sign is tested first, since a negative count would turn into a huge one in the cast.
        if (n < 0 || at + 4 + 8ull * static_cast<uint32_t>(n) > size)
            return Fail(why, "the bone-position table's entries lie past the data's end");
        // Each entry's records (one of 9 floats per key) lie inside the data.
        for (int32_t i = 0; i < n; ++i) {
            // An entry is a bone number and then an offset, after the table's 4-byte count. The
            // offset counts from its own field, just as AnimationData_BonePositions applies it.
            const uint64_t field = at + 8 + 8ull * static_cast<uint32_t>(i);
            int32_t offset;
            std::memcpy(&offset, base + field, sizeof offset);
            const int64_t records = static_cast<int64_t>(field) + offset;
            if (records < static_cast<int64_t>(kAnimDataHeaderSize) ||
                static_cast<uint64_t>(records) + uint64_t{h.keyCount} * kAnimBonePositionRecordBytes > size)
                return Fail(why, "bone-position entry " + std::to_string(i) + " lies outside the data");
        }
    }
    return true;
}

// Searches the table in order, so the first entry wins if a bone is listed twice. The result
// points into the block at the record of key 0 and is valid only as long as the block; null means
// no table or no entry.
const uint8_t* AnimationData_BonePositions(const AnimationData* data, int32_t bone) {
    if (data == nullptr || data->positionOffset == 0) return nullptr;
    const uint8_t* table = data->Bytes() + 0x40 + data->positionOffset;
    int32_t n;
    std::memcpy(&n, table, sizeof n);
    for (int32_t i = 0; i < n; ++i) {
        int32_t entryBone, offset;
        std::memcpy(&entryBone, table + 4 + 8 * i, sizeof entryBone);
        if (entryBone != bone) continue;
        std::memcpy(&offset, table + 8 + 8 * i, sizeof offset);
        return table + 8 + 8 * i + offset;
    }
    return nullptr;
}

// Without samples x comes back unchanged, even outside 0..1. Otherwise it is limited, with NaN
// becoming 0, and the samples are spread evenly: 5 samples and x = 0.6 give position 2.4, which is
// 0.4 of the way from sample 2 to sample 3.
float BlendCurve::Evaluate(const BlendCurve* curve, float x) {
    if (curve == nullptr || curve->count <= 0) return x;
    const int32_t n = curve->count;
    if (!(x > 0.0f)) x = 0.0f;
    if (x > 1.0f) x = 1.0f;
    const float b = x * static_cast<float>(n - 1);
    const int32_t i = static_cast<int32_t>(b);
    // At x = 1 there is no following sample to mix with; this also covers a curve of one sample.
    if (i >= n - 1) return curve->samples[n - 1];
    return curve->samples[i] + (curve->samples[i + 1] - curve->samples[i]) * (b - static_cast<float>(i));
}

void AnimationData_OpenMaskStreams(const AnimationData* data, int32_t firstBone, ChannelMaskStream& a,
                                   ChannelMaskStream& b, ChannelMaskStream& c) {
    const uint8_t* header = data->MaskHeader();
    // Positions are in bits and include each stream's padding. With 10 bones a stream takes 32
    // bits, so the first present one starts at bit 8 and the second at 40; opening at bone 3 adds
    // 9. An absent stream takes no space.
    const uint32_t streamBits = StreamBytes(data->boneCount) * 8u;
    uint32_t next = 8;
    ChannelMaskStream* readers[3] = {&a, &b, &c};
    for (uint32_t s = 0; s < 3; ++s) {
        if ((header[0] & (1u << s)) == 0) {
            *readers[s] = ChannelMaskStream{};
            continue;
        }
        *readers[s] = ChannelMaskStream{header, next + 3u * static_cast<uint32_t>(firstBone)};
        next += streamBits;
    }
}

bool AnimationData::IsRootAnimated(const AnimationData* data) {
    if (data == nullptr || data->boneCount == 0) return false;
    ChannelMaskStream a, b, c;
    AnimationData_OpenMaskStreams(data, 0, a, b, c);
    const uint32_t mask = ReadBoneMask(a, b, c);
    const uint8_t* record = data->Channels();
    for (uint32_t bit = 0; bit < 11; ++bit) {
        if ((mask & (1u << bit)) == 0) continue;
        // Only a constant channel of exactly 0 counts as still. A per-key channel counts as
        // movement even if its keys are all 0, and so does a constant of 1.
        if (AnimChannel::Kind(record) != kAnimChannelConstant || AnimLoadF32(record + 4) != 0.0f) return true;
        record += AnimChannel::Size(record, data->keyCount);
    }
    return false;
}

// Shifts r0 by whole turns along its own axis, which keeps its orientation, when the two rotation
// vectors are over half a turn apart. For r0.x = 6.0 and r1.x = 0.2 the gap is 0.92 turns, rounded
// to 1, and r0.x becomes -0.28, so blending takes the short way.
void AnimUnwrapRotation(qel::Vector3& r0, const qel::Vector3& r1) {
    const float dx = (r1.x - r0.x) / kTwoPi;
    const float dy = (r1.y - r0.y) / kTwoPi;
    const float dz = (r1.z - r0.z) / kTwoPi;
    const float d = dx * dx + dy * dy + dz * dz;
    if (!(d > 0.25f)) return;
    const float turns = std::trunc(std::sqrt(d) + 0.5f);
    qel::Vector3 axis(r0.x, r0.y, r0.z, 0.0f);
    qel::Vector3SafeNormalize(axis);
    const float k = kTwoPi * turns;
    r0.x -= k * axis.x;
    r0.y -= k * axis.y;
    r0.z -= k * axis.z;
}

qel::Vector3 SampleRootTranslation(const AnimationData* data, float time) {
    if (data == nullptr || !(time > 0.0f) || data->boneCount == 0) return qel::Vector3();
    const float x = time / static_cast<float>(data->frameTime);
    // Callers pass times inside the animation; from the key past the last one
    // on, the last key holds (nothing is read past the channel).
    const int32_t raw = static_cast<int32_t>(std::fmin(x, 65536.0f));
    const int32_t k = LimitKey(data, raw);
    // Key k is fully reached at the end of its interval: frame time 2 and time 5 give x = 2.5,
    // halfway from key 1 to key 2. Past the end, with 10 keys and x = 12.3, both keys are 9 and u
    // is 1.
    const float u = raw > k ? 1.0f : x - std::trunc(x);
    const int32_t c = raw > k ? k : (k - 1 < 0 ? k : k - 1);
    qel::Vector3 r0, r1, t0, t1;
    ReadRootKeys(data, c, k, true, r0, r1, t0, t1);
    // Key 0 has no predecessor, so the first interval grows from zero to its value.
    if (k == 0) return qel::Vector3(u * t1.x, u * t1.y, u * t1.z, 0.0f);
    return qel::Vector3(u * t1.x + (1.0f - u) * t0.x, u * t1.y + (1.0f - u) * t0.y, u * t1.z + (1.0f - u) * t0.z, 0.0f);
}

void SampleRootTrack(const AnimationData* data, float time, qel::Quat& rotation, qel::Vector3& translation) {
    rotation = qel::kQuatIdentity;
    translation = qel::Vector3();
    if (data == nullptr || !(time > 0.0f) || data->boneCount == 0) return;
    const float x = time / static_cast<float>(data->frameTime);
    const float whole = std::trunc(std::fmin(x, 65536.0f));
    const int32_t c = static_cast<int32_t>(whole);
    const int32_t k = LimitKey(data, c);
    // Past the end both keys are limited to the last one, so the blend holds it with no special
    // case.
    const int32_t p = LimitKey(data, c - 1 < 0 ? c : c - 1);
    const float u = x - whole;
    qel::Vector3 r0, r1, t0, t1;
    ReadRootKeys(data, p, k, k != 0, r0, r1, t0, t1);
    // This has to precede the blend, which would otherwise sweep through nearly a full turn
    // between vectors that describe close orientations.
    AnimUnwrapRotation(r0, r1);
    const qel::Vector3 r(LerpF(r0.x, r1.x, u), LerpF(r0.y, r1.y, u), LerpF(r0.z, r1.z, u), 0.0f);
    translation = qel::Vector3(LerpF(t0.x, t1.x, u), LerpF(t0.y, t1.y, u), LerpF(t0.z, t1.z, u), 0.0f);
    qel::QuatFromRotationVector(rotation, r);
}
