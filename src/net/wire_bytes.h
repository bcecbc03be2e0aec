// Big-endian (network byte order) reads and writes of packet fields: the one
// form every packet encoder shares.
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
// Little-endian words, for the packets whose layout keeps them so.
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

// The first check of every fixed-size packet read off the wire: the bytes are
// there, their count is the packet's size and the first byte is its wire
// identifier. A refusal says which packet and why on the online channel.
bool WellFormed(const char* packet, const uint8_t* bytes, int32_t size, int32_t expected, uint8_t wireId);
// The same check with the reason also given to the caller in `error`.
bool CheckFrame(const char* kind, const uint8_t* bytes, size_t size, size_t wireSize, uint8_t wireId,
                std::string* error);

}  // namespace net_wire
