// Camera requests: the 24-byte records triggers, markup items, stream units,
// instance data and scripts carry to steer the camera, read in place, and the
// copies the camera manager keeps of the triggers in force.
#pragma once
#include <cstddef>
#include <cstdint>

#include "core/memory/ref32.h"
#include "instance/record/instance_handle.h"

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

class Player;
struct Instance;
struct MarkupItem;

// The request is valid for the manager: kind 1 with its mode set, or any
// entry of type 20, 21 or 24.
bool CAMERA_IsValidRequest(const CameraRequest* request);
// The rule for requests found in object and instance data: kind 1 needs its
// mode, kind 2 its mode or a non-zero word at byte 8, any other kind entries.
bool CAMERA_IsValidDataRequest(const CameraRequest* request);
// The request an instance's data carries (its per-instance block by kind: at
// byte 24 for kinds 1, 3, 5, 6, 7, 12, 14, 16, 17 and 1027, at byte 68 for
// 1028), valid by the data rule with everything it names inside its unit's
// level data; null otherwise.
const CameraRequest* CAMERA_InstanceRequest(const Instance* instance);
// A markup item's request: its shape record's when valid, else its owner's.
const CameraRequest* CAMERA_MarkupRequest(const MarkupItem* item);
// The request code a markup item stands for, by the player's jump target and
// the item's markup type.
int32_t MarkupRequestCode(const Player* player, const MarkupItem* item, int32_t code);
