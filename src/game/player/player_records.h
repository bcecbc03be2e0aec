// The records a player keeps beside the `Player` class itself: the markup
// timers and the three markup attach records, the charge counter, the
// pairing record of the two-player actions, the impact a player took and what
// its death shows. Main thread only.
#pragma once
#include <cstdint>

#include "core/math/matrix.h"
#include "core/math/quat.h"
#include "core/math/vector.h"
#include "game/player/jump_arc.h"
#include "game/player/player_air_records.h"
#include "instance/record/instance_handle.h"

struct MarkupItem;

// A markup item the player met and the frame stamp (game milliseconds x
// 0.03) it was met at.
struct PlayerMarkupTimer {
    MarkupItem* item = nullptr;
    float stamp = 0.0f;
};

// How a player is attached to a markup item. A player carries three: the
// jump target, the second jump target and the copy taken at attach time.
struct MarkupAttachRecord {
    static constexpr float kGroundNotProbed = -3000000.0f;
    static constexpr float kNothingBelow = -1000000.0f;
    static constexpr float kUnset = -1.0e30f;   // a vector not yet taken
    Instance* instance = nullptr;
    qel::Vector4 point, direction, normal;   // unset until a target is taken
    qel::InstanceHandle owner, secondOwner;
    int32_t index = -1, secondIndex = -1;
    float scale = 1.0f;
    uint8_t valid = 1;
    MarkupItem* item = nullptr;
    uint32_t flags = 0;
    int32_t kind = 0;   // the attach kind
    // The velocity a release from the record's item starts with (event 458).
    qel::Vector4 releaseVelocity;
    float groundHeight = kGroundNotProbed;
    float timer = 0.0f;   // the attach countdown (frame units); the first record's posts 187 when it runs out
    float heading = 0.0f;   // the heading the attach turns to (radians)
    qel::Vector4 launchVector;   // the launch a jump onto the target stored (the player's frame, y backward)
    float heightOffset = 0.0f;   // kinds 8-10: how far the jump starts below the instance
    float position = 0.0f;   // along the item (segment + fraction)
    int32_t state = 0;       // 3: the hang it held was reset
    // The facing the target is taken with (its -y axis points at the item),
    // and where a launch toward it starts from the root's end (world axes,
    // written by JUMP_ComputeLaunchStart).
    qel::Quat rotation = qel::kQuatIdentity;
    qel::Vector4 displacement;
    // What the attach step left: its result word, the float after it and a
    // counter; attaching clears them in the record it takes over from.
    int32_t result = 0;
    float resultValue = 0.0f;
    int16_t counter = 0;
    // What the jump-target search stored with its target: the arc that
    // reaches it, the time along that arc, and the tags its rules set.
    JumpArc arc;
    float timeToTarget = 0.0f;
    uint16_t tags = 0;
    qel::Vector4 localPoint;   // the target point in its owner's frame
    qel::Vector3 targetPoint;  // where a built markup frame aims (Player_BuildMarkupFrame)
    JumpFlightRecord flight;   // what the flight toward the target keeps
    // The attach choice kept with the target: the second value sent with the
    // position, the item's attach kind bit and the attach mode (2: chosen here).
    float secondPosition = 0.0f;
    uint32_t kindMask = 0;
    float mode = 0.0f;
    // The game ticks (ms) the jump toward the target was launched and last
    // measured at.
    uint64_t ticks[2] = {};
    // What the jump-target search committed with its target besides: the
    // landing's coordinates across a box's face (for any other item the
    // descriptor's landing height, then 0), whether the target moves, its
    // owner's intro id (0 without one) and the descriptor's allowed heights.
    float landingValues[2] = {};
    uint8_t moving = 0;
    uint32_t ownerId = 0;
    uint32_t allowedHeights[3] = {};
    // How far a held item's grab may reach from the player (x, y, z), and
    // the scoring record and state code the state last gave the record.
    float reachLimits[3] = {};
    uint32_t scoringRecord = 0;
    int32_t scoringStateCode = 0;
    // The target point a + b, in world space and in the frame of an owner
    // turned by `rotation`.
    void SetTargetPoint(const qel::Vector3& a, const qel::Vector3& b, const qel::Quat& rotation);
    // The record a player starts with for its instance.
    void Init(Instance* owner);
};

// A counter that charges by what is added to it (the player's event 216).
struct ChargeCounter {
    float value = 0.0f;
    void Add(float amount) { value += amount; }
};

// The pairing record of the two-player paired actions.
struct SinglePlayerData {
    virtual ~SinglePlayerData() = default;
    int32_t m_state = 0;   // 1 and 2 count as paired
    bool IsPaired() const { return m_state == 1 || m_state == 2; }
    int32_t words[2] = {};
    float objectValues[3] = {};   // from three integers of the object data
    float values[3] = {};
    float value = 0.0f;
    uint8_t byte = 0;
    uint8_t m_leader = 1;   // this player's attach records are copied to the other's
    Instance* instance = nullptr;
};

// The impact a player took (message 148): where it happened first, then
// what the impact code keeps beside it.
struct PlayerImpactRecord {
    float position[4] = {};
    float values[8] = {};
};
static_assert(sizeof(PlayerImpactRecord) == 48);

// What the player's death shows: the instance and the object data's block.
struct PlayerDeathEffect {
    Instance* instance = nullptr;
    const void* block = nullptr;
    int32_t value = 3;
    uint8_t byte = 1;
    int32_t words[3] = {-1, -1, -1};
    // The death effect in force and the one a hit reaction asked for next.
    int32_t currentId = -1;
    int32_t pendingId = -1;
};
