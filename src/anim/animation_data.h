// Stored key-frame animations. The bytes an animation section delivers are the
// bytes the sampler reads, so this layout is both the file format and the
// memory format; the demo builder writes it from the same definitions.
//
// AnimationData (little-endian, offsets from the start of the block):
//   0x00  24 bytes   not read
//   0x18  3 x f32    root translation over the whole animation
//   0x24  3 x f32    root rotation over the whole animation
//   0x30  s16        animation id (equals the section id)
//   0x32  u16        key count (keys per channel), at least 1
//   0x34  s16        frame time: track time units per key, at least 1
//   0x36  u8         bone count, at most 250
//   0x37  u8         32-bit words from 0x44 to the mask header byte: always 1
//   0x38  u8         extra channel count
//   0x39  3 bytes    not read
//   0x3C  s32        offset from 0x3C of the extra channel list
//   0x40  s32        offset from 0x40 of the bone-position table, 0 = none
//   0x44  s32        offset from 0x44 of the bone channel data
//   0x48  u8         mask header: bit 0 rotation stream, bit 1 scale, bit 2
//                    translation; the present streams follow from byte 0x49,
//                    3 bits per bone, least significant bit first, each
//                    rounded up to whole bytes
//
// Bone channel data: per bone, per set mask bit (rotation x y z, scale x y z,
// translation x y z) one channel record:
//   kind 0 per key:     s16 0, s16 -, f32 value[key count]
//   kind 1 constant:    s16 1, s16 -, f32 value
//   kind 2 run-length:  s16 2, s16 n (at least 2), u8 run[n - 1] (each at
//                       least 1, summing to at least key count - 1) padded to
//                       (n + 2) / 4 words, f32 v[n]
// Extra channel list: per entry s16 target (1..8 material parameter
// target - 1, 0 or below the extra vector of bone -target), s16 component
// (0 or 1 x, 2 y, 3 z, 4 w), then one channel record.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "core/math/quat.h"
#include "core/math/vector.h"

inline constexpr int32_t kAnimMaxBones = 250;
inline constexpr uint32_t kAnimDataHeaderSize = 0x48;
inline constexpr uint32_t kAnimMaskHeaderOffset = 0x48;   // where the root readers take the mask header
inline constexpr int32_t kAnimMaxExtraMaterialTarget = 8;

enum AnimChannelKind : int16_t {
    kAnimChannelPerKey = 0,
    kAnimChannelConstant = 1,
    kAnimChannelRunLength = 2,
};

// Channel-mask bits of one bone: rotation, scale and translation x, y, z.
inline constexpr uint32_t kAnimMaskRotation = 0x007;
inline constexpr uint32_t kAnimMaskScale = 0x070;
inline constexpr uint32_t kAnimMaskTranslation = 0x700;

struct AnimationData {
    uint8_t header[24];          // 0x00
    float rootTranslation[3];    // 0x18
    float rootRotation[3];       // 0x24
    int16_t id;                  // 0x30
    uint16_t keyCount;           // 0x32
    int16_t frameTime;           // 0x34
    uint8_t boneCount;           // 0x36
    uint8_t maskWords;           // 0x37
    uint8_t extraCount;          // 0x38
    uint8_t pad39[3];            // 0x39
    int32_t extraOffset;         // 0x3C
    int32_t positionOffset;      // 0x40
    int32_t channelOffset;       // 0x44

    const uint8_t* Bytes() const { return reinterpret_cast<const uint8_t*>(this); }
    const uint8_t* MaskHeader() const { return Bytes() + 0x44 + 4u * maskWords; }
    const uint8_t* Channels() const { return Bytes() + 0x44 + channelOffset; }
    const uint8_t* Extras() const { return Bytes() + 0x3C + extraOffset; }
    // frame time x key count: the length of the animation in track time.
    float Duration() const { return static_cast<float>(frameTime) * static_cast<float>(keyCount); }

    // True when a present channel of bone 0 is other than a constant 0.
    static bool IsRootAnimated(const AnimationData* data);
};
static_assert(sizeof(AnimationData) == kAnimDataHeaderSize);
static_assert(offsetof(AnimationData, rootTranslation) == 0x18);
static_assert(offsetof(AnimationData, rootRotation) == 0x24);
static_assert(offsetof(AnimationData, id) == 0x30);
static_assert(offsetof(AnimationData, keyCount) == 0x32);
static_assert(offsetof(AnimationData, frameTime) == 0x34);
static_assert(offsetof(AnimationData, boneCount) == 0x36);
static_assert(offsetof(AnimationData, maskWords) == 0x37);
static_assert(offsetof(AnimationData, extraCount) == 0x38);
static_assert(offsetof(AnimationData, extraOffset) == 0x3C);
static_assert(offsetof(AnimationData, positionOffset) == 0x40);
static_assert(offsetof(AnimationData, channelOffset) == 0x44);

// The bone-position table (offset at 0x40 from 0x40, 0 none): s32 count n,
// then n entries {s32 bone, s32 offset of its records from this field}; a
// bone's records are one per key, record k for time (k + 1) x frame time, each
// 9 floats: position x y z from the root, rotation vector x y z, three more.
inline constexpr uint32_t kAnimBonePositionRecordFloats = 9;
inline constexpr uint32_t kAnimBonePositionRecordBytes = 4 * kAnimBonePositionRecordFloats;
// The records of `bone` in `data`'s bone-position table (checked data), null
// when it has no table or no entry for the bone; read the floats with
// AnimLoadF32.
const uint8_t* AnimationData_BonePositions(const AnimationData* data, int32_t bone);

// Every offset, stream, channel record and extra entry of `size` bytes lies
// inside them and holds values the sampler can use; otherwise false with the
// reason in *why. Data that passes is safe to sample at any time.
bool AnimationData_Check(const void* bytes, size_t size, std::string* why);

inline float AnimLoadF32(const uint8_t* p) {
    float v;
    std::memcpy(&v, p, 4);
    return v;
}
inline int16_t AnimLoadS16(const uint8_t* p) {
    int16_t v;
    std::memcpy(&v, p, 2);
    return v;
}

// Channel records (checked data only).
namespace AnimChannel {
inline int16_t Kind(const uint8_t* record) { return AnimLoadS16(record); }
// Bytes of the record.
uint32_t Size(const uint8_t* record, uint32_t keyCount);
// Value at `key` (0..key count - 1).
float Value(const uint8_t* record, int32_t key);
}  // namespace AnimChannel

struct RunLengthChannel {
    // Value of a kind-2 record at `key`; 0 for a null record. Keys past the
    // runs take the value at the end of the last run.
    static float Evaluate(int32_t key, const uint8_t* record);
};

// {s32 n, f32 sample[n]}.
struct BlendCurve {
    int32_t count;
    float samples[1];
    // Curve value at x in 0..1 (x is held to that span); x itself for a null or
    // empty curve.
    static float Evaluate(const BlendCurve* curve, float x);
};

// One of the three 3-bit-per-bone mask streams.
struct ChannelMaskStream {
    const uint8_t* bytes = nullptr;   // null: absent, reads 0
    uint32_t bit = 0;
    static uint32_t Read3(ChannelMaskStream& reader);
};

// ---- Inline readers (the sampler's inner loop) ----

inline uint32_t AnimChannel::Size(const uint8_t* record, uint32_t keyCount) {
    switch (Kind(record)) {
        case kAnimChannelPerKey:
            return 4 + 4 * keyCount;
        case kAnimChannelRunLength: {
            const uint32_t n = static_cast<uint32_t>(AnimLoadS16(record + 2));
            return 4 + 4 * ((n + 2) / 4) + 4 * n;
        }
        default:
            return 8;
    }
}

inline float AnimChannel::Value(const uint8_t* record, int32_t key) {
    switch (Kind(record)) {
        case kAnimChannelPerKey:
            return AnimLoadF32(record + 4 + 4 * key);
        case kAnimChannelRunLength:
            return RunLengthChannel::Evaluate(key, record);
        default:
            return AnimLoadF32(record + 4);
    }
}

inline float RunLengthChannel::Evaluate(int32_t key, const uint8_t* record) {
    if (record == nullptr) return 0.0f;
    const int32_t n = AnimLoadS16(record + 2);
    if (n < 1) return 0.0f;
    const uint8_t* runs = record + 4;
    const uint8_t* values = record + 4 + 4 * ((n + 2) / 4);
    float base = AnimLoadF32(values);
    int32_t j = 0;
    int32_t a = key < 0 ? 0 : key;
    while (j < n - 1 && a > runs[j]) {
        a -= runs[j];
        base += AnimLoadF32(values + 4 * (j + 1));
        ++j;
    }
    if (j >= n - 1 || runs[j] == 0) return base;
    return base + static_cast<float>(a) * AnimLoadF32(values + 4 * (j + 1)) / static_cast<float>(runs[j]);
}

inline uint32_t ChannelMaskStream::Read3(ChannelMaskStream& reader) {
    if (reader.bytes == nullptr) return 0;
    const uint32_t byte = reader.bit >> 3;
    const uint32_t shift = reader.bit & 7u;
    uint32_t v = reader.bytes[byte] >> shift;
    if (shift > 5) v |= static_cast<uint32_t>(reader.bytes[byte + 1]) << (8 - shift);
    reader.bit += 3;
    return v & 7u;
}

// The key blended into key `k` (of `keyCount`) by fraction `u`: k - 1, or
// before key 0 a loop's last key, else key 0 itself with u := 1.
inline void AnimEarlierKey(int32_t k, int32_t keyCount, bool looping, int32_t& earlier, float& u) {
    earlier = k - 1;
    if (earlier >= 0) return;
    if (looping) {
        earlier = keyCount - 1;
    } else {
        earlier = 0;
        u = 1.0f;
    }
}

// One entry of the extra channel list at `entry` (checked data): its target
// and component, and its value between keys `earlier` and `key` by `u`;
// `entry` moves on to the next one.
inline float AnimReadExtraChannel(const uint8_t*& entry, uint32_t keyCount, int32_t earlier, int32_t key, float u,
                                  int16_t& target, int16_t& component) {
    target = AnimLoadS16(entry);
    component = AnimLoadS16(entry + 2);
    const uint8_t* channel = entry + 4;
    const float value = AnimChannel::Value(channel, earlier) * (1.0f - u) + AnimChannel::Value(channel, key) * u;
    entry = channel + AnimChannel::Size(channel, keyCount);
    return value;
}

// Readers of the three streams positioned at `firstBone`.
void AnimationData_OpenMaskStreams(const AnimationData* data, int32_t firstBone, ChannelMaskStream& a,
                                   ChannelMaskStream& b, ChannelMaskStream& c);
// The channel mask of the next bone from the three readers.
inline uint32_t ReadBoneMask(ChannelMaskStream& a, ChannelMaskStream& b, ChannelMaskStream& c) {
    const uint32_t ra = ChannelMaskStream::Read3(a);
    const uint32_t rb = ChannelMaskStream::Read3(b);
    const uint32_t rc = ChannelMaskStream::Read3(c);
    return ra | rb << 4 | rc << 8;
}

// Bone weight range: {f32 weight, u16 first bone, s16 last bone}; a first
// bone of 0xFFFF ends a list.
struct AnimBoneRange {
    float weight;
    uint16_t firstBone;
    int16_t lastBone;
};
static_assert(sizeof(AnimBoneRange) == 8);
inline constexpr uint16_t kAnimBoneRangeEnd = 0xFFFF;
// {1.0, 0, 10000} and the end entry: the list of a processor without one.
extern const AnimBoneRange kAnimDefaultBoneRanges[2];

// Bone 0's translation at `time` (bone 0's channels, translation defaults 0);
// zero for time <= 0.
qel::Vector3 SampleRootTranslation(const AnimationData* data, float time);
// Bone 0's rotation and translation at `time`, the rotation unwrapped and
// interpolated as the sampler does; identity and zero for time <= 0.
void SampleRootTrack(const AnimationData* data, float time, qel::Quat& rotation, qel::Vector3& translation);

// R0 moved by whole turns toward R1 when the two lie more than half a turn
// apart (the squared distance in turns above 0.25).
void AnimUnwrapRotation(qel::Vector3& r0, const qel::Vector3& r1);
