// Short-lived memory without the allocators.
//
// ScratchRing: a 64 KB ring of 16-byte-aligned records that are never given
// back. A request that does not fit behind the current position is served from
// the start of the ring again, overwriting what lay there, so a value taken from
// the ring must be consumed or copied before about 64 KB of further ring
// allocations. Meant for values that live until the end of the current call
// chain: query answers, message payloads, event records.
//
// ScratchStack: a 64 KB stack of work buffers with strict last-in, first-out
// release; every ScratchStack_Alloc(n) is matched by ScratchStack_Free(n) before
// the operation that took it returns.
//
// Main thread only; nothing is locked. A ring request larger than the ring, a
// stack allocation past 64 KB and a free of more than is held end the process.
#pragma once
#include <cstddef>
#include <cstdint>

struct Instance;

namespace qel {

constexpr uint32_t kScratchRingSize = 65536;
constexpr uint32_t kScratchStackSize = 65536;

struct ScratchPair {
    void* pointer;
    uint32_t value;
};
struct ScratchTriple {
    void* pointer;
    uint32_t a;
    uint32_t b;
};
// Five native words (pointers or counts) of a physics event payload.
struct ScratchFiveWords {
    uintptr_t words[5];
};
struct ScratchQuad {
    uint32_t a, b, c, d;
};
struct ScratchMessageData {
    float a;
    float b;
    int32_t c;
    int32_t d;
    void* pointer;
};

// An event record handed to instance handlers: two 4-float vectors, then the
// instance, a data pointer, two 32-bit values and a second instance.
struct InstanceEventData {
    float first[4];
    float second[4];
    Instance* instance;
    void* data;
    int32_t a;
    int32_t b;
    Instance* other;

    // A record in the ring; a null vector reads as zeros.
    static InstanceEventData* CreateInScratch(Instance* instance, void* data, const float* first,
                                              const float* second, int32_t a, int32_t b);
    // Fills `record` (null: nothing) with the point and direction (null reads
    // as zeros), both instances, the data pointer and the value; b is 0.
    static void Init(InstanceEventData* record, Instance* instance, void* data, const float* point,
                     const float* direction, int32_t value, Instance* other);
};

// size rounded up to a multiple of 16 bytes.
void* ScratchRing_Alloc(size_t size);
ScratchPair* ScratchRing_AllocPair(void* pointer, uint32_t value);
ScratchTriple* ScratchRing_AllocTriple(void* pointer, uint32_t a, uint32_t b);
ScratchQuad* ScratchRing_AllocQuad(uint32_t a, uint32_t b, uint32_t c, uint32_t d);
ScratchFiveWords* ScratchRing_AllocFiveWords(uintptr_t w0, uintptr_t w1, uintptr_t w2, uintptr_t w3, uintptr_t w4);
// Three floats in a 16-byte slot (the fourth word is 0).
float* ScratchRing_AllocVector3(float x, float y, float z);
// A copy of 4 floats.
float* ScratchRing_CopyVector4(const float* vector);
ScratchMessageData* ScratchRing_AllocMessageData(float a, float b, int32_t c, void* pointer, int32_t d);
// A copy of a 4x4 float matrix (16 floats); null gives null and takes no space.
float* ScratchRing_CopyMatrix(const float* matrix);

// The ring's buffer and the offset of the next request, for diagnostics and tests.
const unsigned char* ScratchRing_Base();
uint32_t ScratchRing_Position();
// Moves the ring's position (tests place it near the end to check wrapping).
void ScratchRing_SetPosition(uint32_t offset);

// length bytes at the current top; the top rises by length.
void* ScratchStack_Alloc(uint32_t length);
// Lowers the top by length; returns length.
uint32_t ScratchStack_Free(uint32_t length);
uint32_t ScratchStack_FreeBytes();

}  // namespace qel
