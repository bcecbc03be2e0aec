// Byte-order reads and writes of packet fields: the one form every packet
// record shares. Reliable kinds carry their integers big-endian (network byte
// order); floats, the unreliable header's network id and the fields a kind
// names so travel little-endian. The field types below are byte arrays, so a
// record built of them has no padding and no alignment of its own.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

namespace net_wire {

inline void StoreBE16(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v >> 8);
    p[1] = static_cast<uint8_t>(v);
}
inline void StoreBE32(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v >> 24);
    p[1] = static_cast<uint8_t>(v >> 16);
    p[2] = static_cast<uint8_t>(v >> 8);
    p[3] = static_cast<uint8_t>(v);
}
inline uint16_t LoadBE16(const uint8_t* p) { return static_cast<uint16_t>((p[0] << 8) | p[1]); }
inline uint32_t LoadBE32(const uint8_t* p) {
    return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
           (static_cast<uint32_t>(p[2]) << 8) | p[3];
}
inline void StoreLE16(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}
inline uint16_t LoadLE16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
inline void StoreLE32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
inline uint32_t LoadLE32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}
inline void StoreFloatBE(uint8_t* p, float f) {
    uint32_t bits;
    std::memcpy(&bits, &f, 4);
    StoreBE32(p, bits);
}
inline float LoadFloatBE(const uint8_t* p) {
    const uint32_t bits = LoadBE32(p);
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
}
inline void StoreFloatLE(uint8_t* p, float f) {
    uint32_t bits;
    std::memcpy(&bits, &f, 4);
    StoreLE32(p, bits);
}
inline float LoadFloatLE(const uint8_t* p) {
    const uint32_t bits = LoadLE32(p);
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
}

// Fields of a wire record, each its bytes in the order named.
struct BE16 {
    uint8_t b[2];
    uint16_t Get() const { return LoadBE16(b); }
    void Set(uint16_t v) { StoreBE16(b, v); }
};
struct LE16 {
    uint8_t b[2];
    uint16_t Get() const { return LoadLE16(b); }
    void Set(uint16_t v) { StoreLE16(b, v); }
};
struct BE32 {
    uint8_t b[4];
    uint32_t Get() const { return LoadBE32(b); }
    void Set(uint32_t v) { StoreBE32(b, v); }
};
struct LE32 {
    uint8_t b[4];
    uint32_t Get() const { return LoadLE32(b); }
    void Set(uint32_t v) { StoreLE32(b, v); }
};
// A little-endian IEEE-754 single.
struct F32 {
    uint8_t b[4];
    float Get() const { return LoadFloatLE(b); }
    void Set(float v) { StoreFloatLE(b, v); }
};
// Three or four floats of a position or direction.
struct F32x3 {
    F32 v[3];
};
struct F32x4 {
    F32 v[4];
};
// A 64-bit value as its low and its high little-endian word.
struct LE64 {
    LE32 low;
    LE32 high;
    uint64_t Get() const { return (static_cast<uint64_t>(high.Get()) << 32) | low.Get(); }
    void Set(uint64_t v) {
        low.Set(static_cast<uint32_t>(v));
        high.Set(static_cast<uint32_t>(v >> 32));
    }
};
static_assert(sizeof(BE16) == 2 && sizeof(LE16) == 2 && sizeof(BE32) == 4 && sizeof(LE32) == 4);
static_assert(sizeof(F32) == 4 && sizeof(F32x3) == 12 && sizeof(F32x4) == 16 && sizeof(LE64) == 8);
static_assert(alignof(BE32) == 1 && alignof(F32x4) == 1 && alignof(LE64) == 1);

// The first check of every fixed-size packet read off the wire: the bytes are
// there, their count is the packet's size and the first byte is its wire
// identifier. A refusal says which packet and why on the online channel.
bool WellFormed(const char* packet, const uint8_t* bytes, int32_t size, int32_t expected, uint8_t wireId);
// The same check with the reason also given to the caller in `error`.
bool CheckFrame(const char* kind, const uint8_t* bytes, size_t size, size_t wireSize, uint8_t wireId,
                std::string* error);

}  // namespace net_wire
