#include "core/containers/scratch.h"

#include <cstring>

#include "core/fatal/fatal_error.h"

namespace qel {

namespace {
alignas(16) unsigned char s_ring[kScratchRingSize];
uint32_t s_ringPosition = 0;

alignas(16) unsigned char s_stack[kScratchStackSize];
uint32_t s_stackTop = 0;

template <class Record>
Record* RingRecord() {
    static_assert(alignof(Record) <= 16);
    return static_cast<Record*>(ScratchRing_Alloc(sizeof(Record)));
}
}  // namespace

void* ScratchRing_Alloc(size_t size) {
    if (size > kScratchRingSize) {
        FatalError("Scratch ring request of %zu bytes is larger than the ring (%u bytes)", size, kScratchRingSize);
    }
    const uint32_t n = (static_cast<uint32_t>(size) + 15u) & ~15u;
    if (s_ringPosition + n <= kScratchRingSize) {
        void* result = s_ring + s_ringPosition;
        s_ringPosition += n;
        return result;
    }
    s_ringPosition = n;
    return s_ring;
}

ScratchPair* ScratchRing_AllocPair(void* pointer, uint32_t value) {
    ScratchPair* r = RingRecord<ScratchPair>();
    *r = ScratchPair{pointer, value};
    return r;
}

ScratchTriple* ScratchRing_AllocTriple(void* pointer, uint32_t a, uint32_t b) {
    ScratchTriple* r = RingRecord<ScratchTriple>();
    *r = ScratchTriple{pointer, a, b};
    return r;
}

ScratchQuad* ScratchRing_AllocQuad(uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
    ScratchQuad* r = RingRecord<ScratchQuad>();
    *r = ScratchQuad{a, b, c, d};
    return r;
}

ScratchFiveWords* ScratchRing_AllocFiveWords(uintptr_t w0, uintptr_t w1, uintptr_t w2, uintptr_t w3, uintptr_t w4) {
    ScratchFiveWords* r = RingRecord<ScratchFiveWords>();
    *r = ScratchFiveWords{{w0, w1, w2, w3, w4}};
    return r;
}

float* ScratchRing_AllocVector3(float x, float y, float z) {
    float* v = static_cast<float*>(ScratchRing_Alloc(4 * sizeof(float)));
    v[0] = x;
    v[1] = y;
    v[2] = z;
    v[3] = 0.0f;
    return v;
}

float* ScratchRing_CopyVector4(const float* vector) {
    float* v = static_cast<float*>(ScratchRing_Alloc(4 * sizeof(float)));
    std::memcpy(v, vector, 4 * sizeof(float));
    return v;
}

ScratchMessageData* ScratchRing_AllocMessageData(float a, float b, int32_t c, void* pointer, int32_t d) {
    ScratchMessageData* r = RingRecord<ScratchMessageData>();
    *r = ScratchMessageData{a, b, c, d, pointer};
    return r;
}

float* ScratchRing_CopyMatrix(const float* matrix) {
    if (matrix == nullptr) return nullptr;
    float* m = static_cast<float*>(ScratchRing_Alloc(16 * sizeof(float)));
    std::memcpy(m, matrix, 16 * sizeof(float));
    return m;
}

InstanceEventData* InstanceEventData::CreateInScratch(Instance* instance, void* data, const float* first,
                                                      const float* second, int32_t a, int32_t b) {
    InstanceEventData* r = RingRecord<InstanceEventData>();
    *r = InstanceEventData{};
    if (first != nullptr) std::memcpy(r->first, first, sizeof r->first);
    if (second != nullptr) std::memcpy(r->second, second, sizeof r->second);
    r->instance = instance;
    r->data = data;
    r->a = a;
    r->b = b;
    return r;
}

void InstanceEventData::Init(InstanceEventData* record, Instance* instance, void* data, const float* point,
                             const float* direction, int32_t value, Instance* other) {
    if (record == nullptr) return;
    *record = InstanceEventData{};
    if (point != nullptr) std::memcpy(record->first, point, sizeof record->first);
    if (direction != nullptr) std::memcpy(record->second, direction, sizeof record->second);
    record->instance = instance;
    record->data = data;
    record->a = value;
    record->other = other;
}

const unsigned char* ScratchRing_Base() { return s_ring; }
uint32_t ScratchRing_Position() { return s_ringPosition; }

void ScratchRing_SetPosition(uint32_t offset) {
    s_ringPosition = offset <= kScratchRingSize ? offset : kScratchRingSize;
}

void* ScratchStack_Alloc(uint32_t length) {
    if (length > kScratchStackSize - s_stackTop) {
        FatalError("Scratch stack overflow: %u bytes requested with %u of %u free", length,
                   kScratchStackSize - s_stackTop, kScratchStackSize);
    }
    void* result = s_stack + s_stackTop;
    s_stackTop += length;
    return result;
}

uint32_t ScratchStack_Free(uint32_t length) {
    if (length > s_stackTop) {
        FatalError("Scratch stack underflow: %u bytes freed with only %u in use", length, s_stackTop);
    }
    s_stackTop -= length;
    return length;
}

uint32_t ScratchStack_FreeBytes() { return kScratchStackSize - s_stackTop; }

}  // namespace qel
