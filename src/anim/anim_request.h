// Animation requests: what a processor plays on each of its tracks, with play
// mode, cross-fade, start frame, blend type and rate. Stored in an object's
// request table or built in code (lists in the engine arena).
#pragma once
#include <cstdint>

#include "core/memory/ref32.h"

struct BlendCurve;

struct AnimRequestListEntry {
    uint16_t entry;          // animation-list entry; 0xFFFF ends the list early
    uint8_t eventsEnabled;
    uint8_t pad;
};
static_assert(sizeof(AnimRequestListEntry) == 4);

inline constexpr uint16_t kAnimRequestListEnd = 0xFFFF;
inline constexpr uint8_t kAnimRequestOwnsList = 0x01;
inline constexpr uint8_t kAnimRequestMirror = 0x80;
inline constexpr uint16_t kAnimRequestRateOne = 4096;

enum : uint8_t { kAnimPlayHold = 0, kAnimPlayOnce = 1, kAnimPlayLoop = 2 };

struct AnimRequest {
    uint32_t word0 = 0;
    qel::Ref32<uint16_t> listA;                  // 4: one entry per track, events on track 0 only
    uint32_t listACount = 0;                     // 8
    qel::Ref32<AnimRequestListEntry> listB;      // 12: used when its count is not 0
    uint32_t listBCount = 0;                     // 16
    uint16_t rate = kAnimRequestRateOne;         // 20: in 1/4096
    uint8_t playMode = kAnimPlayOnce;            // 22
    uint8_t blendType = 0;                       // 23
    uint8_t transitionMode = 0;                  // 24: root mode of the cross-fade
    uint8_t crossFade = 1;                       // 25: frames
    uint8_t startFrame = 1;                      // 26
    int8_t nextCrossFade = -1;                   // 27: for the following request
    uint8_t curve = 0;                           // 28: blend-curve index, 0 none
    uint8_t byte29 = 0;
    uint8_t byte30 = 255;
    int8_t rangeList = -1;                       // 31: index into the object's range lists
    uint8_t flags = 0;                           // 32: kAnimRequestOwnsList, kAnimRequestMirror
    uint8_t pad[3] = {};

    // Copies share the list: the record that owns it frees it with Release.
    // A one-entry list B {entry, events on} owned by the record; list A empty.
    void Init(uint16_t entry, uint16_t rateValue, uint8_t mode, uint8_t blend, uint8_t transition, uint8_t fade,
              uint8_t start, int8_t nextFade, uint8_t curveIndex, uint8_t b29, uint8_t b30, int8_t range,
              uint8_t flagBits);
    // Copies `source`; an owned list is copied into a list of its own.
    void Assign(const AnimRequest& source);
    // Frees the list B the record owns.
    void Release();
    uint32_t ListCount() const { return listBCount != 0 ? listBCount : listACount; }
    // Entry i of the list in use (events flag: list A on track 0 only);
    // false past the count.
    bool ListEntry(uint32_t i, uint16_t& entry, uint8_t& events) const;
};
static_assert(sizeof(AnimRequest) == 36);

// The next value of the request counter every start takes.
int32_t ANIM_NextRequestId();
// The request counter's current value (the id the last start took).
int32_t ANIM_CurrentRequestId();
// Gives the last id back: the next start takes it again.
void ANIM_TakeBackRequestId();
// The global blend-curve table: 28-byte records {s32 count, 6 x f32}.
void ANIM_SetBlendCurveTable(const void* records, int32_t count);
// Curve `index`; null for 0, an index past the table or a record claiming
// more samples than it holds.
const BlendCurve* ANIM_GetBlendCurve(uint8_t index);
inline constexpr int32_t kAnimBlendCurveRecordSize = 28;
