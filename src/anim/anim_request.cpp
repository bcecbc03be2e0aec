/*
 * Builds, copies and frees the track lists of animation requests, and holds the request counter
 * and the blend-curve table that all processors share. Ownership hangs on one flag bit: Init sets
 * it with a new list, Assign duplicates a list that has it, and Release frees only such a list. A
 * plain struct copy carries the pointer and the bit, so only one of the copies may be released.
 * The counter is a plain integer without locking.
 */
#include "anim/anim_request.h"

#include <cstring>

#include "anim/animation_data.h"
#include "core/memory/allocator.h"

namespace {
int32_t s_requestCounter = 0;
const uint8_t* s_curves = nullptr;
int32_t s_curveCount = 0;

AnimRequestListEntry* NewList(uint32_t count) {
    return static_cast<AnimRequestListEntry*>(
        qel::GetDefaultAllocator()->Alloc(count * sizeof(AnimRequestListEntry), qel::kMemTagMisc));
}
}  // namespace

void AnimRequest::Init(uint16_t entry, uint16_t rateValue, uint8_t mode, uint8_t blend, uint8_t transition,
                       uint8_t fade, uint8_t start, int8_t nextFade, uint8_t curveIndex, uint8_t b29, uint8_t b30,
                       int8_t range, uint8_t flagBits) {
    Release();
    AnimRequestListEntry* list = NewList(1);
    list[0] = AnimRequestListEntry{entry, 1, 0};
    listA = nullptr;
    listACount = 0;
    listB = list;
    listBCount = 1;
    rate = rateValue;
    playMode = mode;
    blendType = blend;
    transitionMode = transition;
    crossFade = fade;
    startFrame = start;
    nextCrossFade = nextFade;
    curve = curveIndex;
    byte29 = b29;
    byte30 = b30;
    rangeList = range;
    flags = static_cast<uint8_t>(flagBits | kAnimRequestOwnsList);
}

// A list the source does not own is shared, so it must outlive this record too.
void AnimRequest::Assign(const AnimRequest& source) {
    if (&source == this) return;
    Release();
    std::memcpy(static_cast<void*>(this), &source, sizeof(AnimRequest));
    if ((flags & kAnimRequestOwnsList) && listBCount != 0 && source.listB.Get() != nullptr) {
        AnimRequestListEntry* list = NewList(listBCount);
        std::memcpy(list, source.listB.Get(), listBCount * sizeof(AnimRequestListEntry));
        listB = list;
    } else if (flags & kAnimRequestOwnsList) {
        // Nothing to copy: the record owns no list.
        flags = static_cast<uint8_t>(flags & ~kAnimRequestOwnsList);
    }
}

// Clearing the bit makes a second call do nothing. A borrowed list stays in place.
void AnimRequest::Release() {
    if ((flags & kAnimRequestOwnsList) && listB.Get() != nullptr) qel::GetDefaultAllocator()->Free(listB.Get());
    if (flags & kAnimRequestOwnsList) {
        listB = nullptr;
        listBCount = 0;
    }
    flags = static_cast<uint8_t>(flags & ~kAnimRequestOwnsList);
}

bool AnimRequest::ListEntry(uint32_t i, uint16_t& entry, uint8_t& events) const {
    if (listBCount != 0) {
        const AnimRequestListEntry* list = listB.Get();
        if (list == nullptr || i >= listBCount) return false;
        entry = list[i].entry;
        events = list[i].eventsEnabled;
        return true;
    }
    const uint16_t* list = listA.Get();
    if (list == nullptr || i >= listACount) return false;
    entry = list[i];
    events = i == 0 ? 1 : 0;
    return true;
}

int32_t ANIM_NextRequestId() { return ++s_requestCounter; }

int32_t ANIM_CurrentRequestId() { return s_requestCounter; }

void ANIM_TakeBackRequestId() { --s_requestCounter; }

// The table is not copied and must stay valid while curves are in use. A null table counts as
// empty.
void ANIM_SetBlendCurveTable(const void* records, int32_t count) {
    s_curves = static_cast<const uint8_t*>(records);
    s_curveCount = records != nullptr && count > 0 ? count : 0;
}

const BlendCurve* ANIM_GetBlendCurve(uint8_t index) {
    if (index == 0 || index >= s_curveCount) return nullptr;
    const auto* curve = reinterpret_cast<const BlendCurve*>(s_curves + index * kAnimBlendCurveRecordSize);
    // A 28-byte record holds (28 - 4) / 4 = 6 samples after its count.
    constexpr int32_t kSamples = (kAnimBlendCurveRecordSize - 4) / 4;
    if (curve->count < 0 || curve->count > kSamples) return nullptr;
    return curve;
}
