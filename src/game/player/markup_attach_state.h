// What the player keeps while it attaches to markup: the attach-blocked
// state the space tests write, the markup frame and attach matrix, the hang
// and ledge records, the stored attach frame and the agent's attach bytes;
// and the object-data values the attach code reads.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "core/math/matrix.h"
#include "core/math/quat.h"
#include "core/math/vector.h"
#include "game/player/player_object_data.h"

struct MarkupItem;

struct PlayerAttachState {
    static constexpr int32_t kFree = 0, kBlocked = 1, kNotTested = 2;
    int32_t blocked = kNotTested;
    int32_t previousBlocked = kNotTested;
    // The markup frame's direction and the attach matrix built at a point
    // (rows: forward or side, side or direction, up, translation).
    qel::Vector4 frameDirection;
    qel::Matrix4 attachMatrix;
    float receivedMode = 0.0f;   // the partner's attach mode, as received
    // The hang: its height and direction, the two hang offsets.
    float hangHeight = 0.0f;
    qel::Vector4 hangDirection;
    float hangOffsets[2][2] = {};
    // What the ledge test last found: the hit point, its normal, the raised
    // probe end and the surface handle (the test keeps it on a const player).
    struct Ledge {
        qel::Vector4 point, normal, probeEnd;
        const void* surface = nullptr;
    };
    mutable Ledge ledge;
    qel::Vector4 ledgeDirection;
    // The attach frame a preparation pass stores.
    qel::Quat storedRotation = qel::kQuatIdentity;
    qel::Vector4 storedPoint;
    qel::Vector4 rotatedHandOffset;
    float secondHeading = 0.0f;
    // The agent's attach, align and busy bytes.
    uint8_t attachByte = 0, alignByte = 0, busyByte = 0;
    // The wall the player last stood against (kind 13).
    qel::Vector4 wallDirection, wallPoint;
    // Kind 96's motion block: the segment and the heading on it.
    int32_t motionSegment = -1;
    float motionHeading = 0.0f;
    uint32_t lookaheadResult = 0;   // bit 2: the lookahead asks for the reach
    uint32_t pendingPlacement = 0;  // cleared by a placement on markup
    int32_t placements = 0;         // final placements run (the placement step's count)
    // Where a climb off the top or the bottom of a ladder puts the feet.
    qel::Vector4 climbOffPoint;
    // While set, the air attach blends its animation onto the approach (the
    // first) and by the turn toward the markup (the second).
    uint8_t blendActive[2] = {};
    // The markup modifier and the value it held before its last change.
    int32_t markupModifier = 0;
    int32_t previousMarkupModifier = 0;
    // The clearance code the clearance activities left (0 clear), and how
    // many frames in a row they found ground above the target (one count per
    // player, so one player's findings never count against the other's).
    int32_t clearanceResult = 0;
    int32_t groundAboveCount = 0;
    // Where the lookahead saw a climb end.
    qel::Vector4 lookaheadEndPoint;
};

// The attach values of the player's object data that no other block names
// (at 2112, inside the data's free range before 2216).
struct PlayerAttachTuning {
    int16_t hangDepth;          // 0: how far below the item a hang from the air holds the hands
    int16_t headOffset;         // 2: an item starts below the head under this height
    int16_t minReach;           // 4: the least reach of a ground attach asked for one
    int16_t frameAngles[2];     // 6: degrees added to pi/2 for a stored-frame attach
    int16_t heightScale;        // 10: the attach height error's raise
    int16_t heightOffset;       // 12: and the height it is measured against
    uint8_t ledgeReach;         // 14: the ledge probe's reach
    uint8_t speedLimits[2];     // 15: the ledge test's vertical speed limits (x 5.72443)
    uint8_t pad17;
    int16_t probeHeights[2];    // 18: the ledge probe's two heights
    int16_t startOffsets[2];    // 22: the offset from a markup start: back, down
    float handOffset[3];        // 28: the hands' offset from the attach point
    float poleOffset[3];        // 40
    float reach;                // 52: reach of a hang alignment and of the ledge test
    float ledgeValue;           // 56: above the facing controller's value the attach is not busy
    float attachTime;           // 60: the first record's time in a preparation pass
    float clearance;            // 64: the default clearance of an in-air attach
    float sideOffset;           // 68: a ground attach's side and forward offsets
    float forwardOffset;        // 72
    float dropValue;            // 76: the downward offset
    float alongDistance;        // 80: the along offset and its raise
    float alongRaise;           // 84
    // How high above the feet a climb off a ladder's top looks for ground
    // (the ray goes down twice as far).
    float climbOffHeight;       // 88
    // A pillar attach from the ground: how far below the attach point the
    // player's root hangs, and how far above the hand bone the grab is.
    int16_t pillarAttachHeight; // 92
    int16_t pillarGrabHeight;   // 94
};
static_assert(sizeof(PlayerAttachTuning) == 96);
static_assert(offsetof(PlayerAttachTuning, pillarGrabHeight) == 94);
inline constexpr uint32_t kPlayerAttachTuningOffset = 2112;
static_assert(offsetof(PlayerObjectData, reserved2109) <= kPlayerAttachTuningOffset &&
              kPlayerAttachTuningOffset + sizeof(PlayerAttachTuning) <= offsetof(PlayerObjectData, wallJumpProbeHeights));

// Object-data values the space tests and the wallhug read by their offsets.
inline constexpr uint32_t kDataLedgeAttachBack = 684;    // 16-bit: a ledge attach's root stands this far off the face
inline constexpr uint32_t kDataProbeRadius = 686;        // 16-bit
inline constexpr uint32_t kDataSideProbeRadius = 1916;   // 16-bit
inline constexpr uint32_t kDataBoxHalfSide = 1888;       // 16-bit
inline constexpr uint32_t kDataBoxHalfBack = 1896;       // 16-bit
inline constexpr uint32_t kDataHangBelow = 1926;         // 16-bit
inline constexpr uint32_t kDataHangAbove = 1928;         // 16-bit
inline constexpr uint32_t kDataWallhugMinLength = 1952;  // float
inline constexpr uint32_t kDataHeadRoomBelow = 2016;     // float
inline constexpr uint32_t kDataHeadRoomAbove = 2020;     // float
// The button prompt: the frames its blend takes to come in (16-bit) and the
// prompt object (32-bit; its own offset, as 1924 holds the spine weights
// in this layout).
inline constexpr uint32_t kDataPromptBlendFrames = 1996;
inline constexpr uint32_t kDataPromptObject = 2004;
inline constexpr uint32_t kDataWallPointDistance = 2232; // float

// Reads of those values (0 without data).
inline int16_t PLAYER_DataInt16(const PlayerObjectData* data, uint32_t offset) {
    int16_t v = 0;
    if (data != nullptr) std::memcpy(&v, reinterpret_cast<const uint8_t*>(data) + offset, sizeof v);
    return v;
}
inline int32_t PLAYER_DataInt32(const PlayerObjectData* data, uint32_t offset) {
    int32_t v = 0;
    if (data != nullptr) std::memcpy(&v, reinterpret_cast<const uint8_t*>(data) + offset, sizeof v);
    return v;
}
inline float PLAYER_DataFloat(const PlayerObjectData* data, uint32_t offset) {
    float v = 0.0f;
    if (data != nullptr) std::memcpy(&v, reinterpret_cast<const uint8_t*>(data) + offset, sizeof v);
    return v;
}
inline const PlayerAttachTuning* PLAYER_GetAttachTuning(const PlayerObjectData* data) {
    return data != nullptr ? reinterpret_cast<const PlayerAttachTuning*>(reinterpret_cast<const uint8_t*>(data) +
                                                                         kPlayerAttachTuningOffset)
                           : nullptr;
}

// ---- What the markup gathering keeps (markup_gathering.h) ----
// One gathered candidate. The two words after `param` and the two after `time`
// belong to the state control.
struct GatheredMarkup {
    const MarkupItem* item = nullptr;
    float param = 0.0f;           // segment index + fraction along the item
    uint32_t stateWords[2] = {};
    qel::Vector4 point;           // on the item
    qel::Vector4 facing;          // the facing at the point
    uint32_t kindBits = 0;        // the item's flags & kGatheredMarkupKinds
    float time = 0.0f;            // the game tick when written (ms x 0.03)
    uint32_t stateWords2[2] = {};
};

// The two markup kinds the player gathers (ledges and bit-30 items).
inline constexpr uint32_t kGatheredMarkupKinds = 0x40010000u;
