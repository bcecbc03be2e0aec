// Camera requests: the 24-byte records triggers, markup items, stream units,
// instance data and scripts carry to steer the camera, read in place, and the
// copies the camera manager keeps of the triggers in force.
#pragma once
#include <cstddef>
#include <cstdint>

#include "core/memory/ref32.h"
#include "instance/instance_handle.h"

// An entry of a request's list: a type and five payload words.
struct CameraRequestEntry {
    int32_t type;              // 0
    uint32_t payload[5];       // 4
};
static_assert(sizeof(CameraRequestEntry) == 24);

// Entry types the manager acts on; the others are commands the cameras read.
inline constexpr int32_t kCameraEntryTriggerLock = 19;
inline constexpr int32_t kCameraEntryAnchor = 20;
inline constexpr int32_t kCameraEntryAutoSpline = 21;
inline constexpr int32_t kCameraEntryFollowSpline = 24;

// Kind 1: a direct mode request; any other kind: a list of entries.
inline constexpr int32_t kCameraRequestDirect = 1;

struct CameraRequest {
    int32_t kind;                                  // 0
    qel::Ref32<const int32_t> mode;                // 4: kind 1: the camera mode asked for
    uint16_t anchorIndex;                          // 8: kind 1, mode 4: the anchor in the player's unit
    uint8_t restore;                               // 10: kind 1: clear: leaving it keeps the camera
    uint8_t reserved11;
    uint32_t entryCount;                           // 12
    qel::Ref32<const CameraRequestEntry> entries;  // 16
    uint32_t late;                                 // 20: read by the game camera, not the manager
};
static_assert(sizeof(CameraRequest) == 24);
static_assert(offsetof(CameraRequest, mode) == 4 && offsetof(CameraRequest, anchorIndex) == 8 &&
              offsetof(CameraRequest, restore) == 10 && offsetof(CameraRequest, entryCount) == 12 &&
              offsetof(CameraRequest, entries) == 16 && offsetof(CameraRequest, late) == 20);

// A trigger in force: its request copied whole and the trigger instance.
struct ActiveTrigger {
    CameraRequest request{};
    qel::InstanceHandle instance;
};

inline constexpr int32_t kMaxActiveTriggers = 4;
