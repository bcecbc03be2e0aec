// What a player's activities keep: the animation commands' words, what it
// carries and holds, the situation the state-control conditions read and the
// message handling's records. `Player` derives from it; its members are the
// player's own.
#pragma once
#include <cstdint>
#include <utility>

#include "core/containers/linked_list.h"
#include "core/math/matrix.h"
#include "core/math/quat.h"
#include "core/math/vector.h"
#include "game/player/player_records.h"
#include "instance/record/instance_handle.h"

struct PlayerActivityState {
    // ---- What the animation commands set (player_anim_commands.cpp) ----
    // The effect record's two mode bytes and whether it was started.
    struct EffectRecord {
        uint8_t modes[2] = {};
        uint8_t started = 0;
    } effectRecord;
    uint8_t sideByte = 0;
    uint8_t vehicleHands[2] = {};        // left, right
    uint32_t commandStateWords[2] = {};  // bit 0 set and cleared by commands 72 and 73
    int32_t commandModeWord = 0;         // 1, 4 or 3 (commands 84-86)
    uint32_t featureWord = 0;            // bits set and cleared by commands 104 and 89
    uint8_t animFlagByte = 0;            // set and cleared by commands 90 and 91
    uint8_t alignmentLock = 0;           // keeps the alignment commands from aligning
    struct Flight {
        uint8_t active = 0;
        int32_t mode = 1;
        float scale = 1.0f;
        float duration = 0.0f;
        qel::Vector3 velocity;
        float time = 0.0f;   // how long the flight has run
    } flight;
    qel::Vector3 storedVelocity;         // what a flight of kind 2 starts with
    float commandFloat = 0.0f;           // command 100's argument times its factor
    struct TimedValue {
        float start = 0.0f;
        float length = 0.0f;
        uint8_t running = 0;
    } timedValues[2];
    float aimHoldTime = 0.0f;
    // Where and how turned the animation ends when the alignment commands
    // align the processor (the anim-target code sets them).
    qel::Vector3 animTargetPosition;
    qel::Quat animTargetRotation{0.0f, 0.0f, 0.0f, 1.0f};
    // The slow-motion component's two durations (-1 none).
    float slowMotionDurations[2] = {-1.0f, -1.0f};

    // ---- Carrying, the rope and the held objects ----
    qel::InstanceHandle carried;      // the instance the player carries
    qel::InstanceHandle held;         // the object the player holds
    int32_t heldMode = 0;             // how it is held
    qel::InstanceHandle previousHeld; // the object held before, once let go
    int32_t previousHeldMode = 0;
    // The motion a carry gives the player; kept while a carry waits to take
    // hold (carryPending, set by the movement code).
    qel::Vector3 carryVector;
    bool carryPending = false;
    int32_t carryIndex = -1;          // negative: held in the hands, not stowed
    qel::InstanceHandle ropeTarget;   // what the rope keeps as its target
    // ---- The situation the state-control conditions read (the movement,
    // gear and vehicle code keep them) ----
    // Four countdowns the activities run (frame units).
    float countdownA = 0.0f, countdownB = 0.0f, countdownC = 0.0f, countdownD = 0.0f;
    float slopeSlide = 0.0f;        // above 0 while the ground slides the player down
    uint8_t slopeFlag = 0;          // set while the player stands on a slope
    int32_t slopeMode = 0;          // 1: the slope move takes the object data's slope factors
    uint8_t onStairs = 0;
    uint8_t onObject = 0;           // standing on an object rather than the level
    uint8_t headroomShort = 0;      // the headroom probe reached less than its full height
    uint8_t statusFlagByte = 0;     // a flag byte the upper-body states set (condition 347)
    // The player it pairs with and whether it is ready for the paired move.
    qel::InstanceHandle partner;
    uint8_t partnerReady = 0;
    int32_t reviveMessageCode = 0;  // the revive message code last stored on this player
    // The vehicle the player rides; empty on foot (a handle: the vehicle may
    // go while the player still names it).
    qel::InstanceHandle vehicle;
    // ---- What the state control's message handling and the ride, state
    // message and use activities keep ----
    PlayerImpactRecord impactRecord;    // message 148's record
    // Messages 458 and 459's record and how much of it came.
    static constexpr uint32_t kMessageBlockSize = 64;
    uint8_t messageBlock[kMessageBlockSize] = {};
    uint32_t messageBlockSize = 0;
    int32_t messageKind = 0;            // the last of messages 532-535
    int32_t promptActive = 0;           // 1 shown, 2 taken by its button
    float m_messageTimer = 0.0f;        // seconds before a repeating state message goes again
    int32_t dismountWord = 0;
    uint8_t grappleTargetActive = 0;    // a linked ride or a grapple target holds the player
    uint8_t probeFree = 1;              // the use ledge probe met no ledge geometry
    uint8_t replicaByte = 0;            // a replica player marked by the use states
    // The button cue: the input action the cue word names (negative: none)
    // and what its presses queued for the scripts, {cue key, action} each;
    // the cue state empties the list when it begins and ends.
    int32_t cueAction = -1;
    qel::LinkedList<std::pair<uint32_t, int32_t>> cueList;
    // Near the start of the original record: an index word, a vector and
    // five words a vehicle state leaves behind.
    struct MovementBlock {
        int32_t index = -1;
        qel::Vector4 vector;
        int32_t words[5] = {};
    } movementBlock;
    const void* cameraEffect = nullptr;   // the camera effect data started last
    int32_t cameraEffects = 0;            // camera effects started
    // The movement frames on markup: the side the player walks along the
    // current markup (0 across, 1 along, 2 against) and its angle (radians,
    // -pi..pi), the frame a state without markup takes (its negation faces
    // forward), the time stamp pair, and the velocity a state was entered with.
    int32_t markupSide = 0;
    float markupSideAngle = 0.0f;
    qel::Vector4 defaultFrameVector{0.0f, 1.0f, 0.0f, 0.0f};
    uint32_t timeStamp[2] = {};
    qel::Vector4 entryVelocity;
    // The aim frame (row 2 the aim forward).
    qel::Matrix4 aimFrame;
};
