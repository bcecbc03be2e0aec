// The words the state-control actions read and write on a player: movement,
// state properties, idle variations, timed forces, steering, turning, the
// torso twist, the look-at record, the camera and view. `Player` derives from
// it; its members are the player's own.
#pragma once
#include <cstdint>

#include "camera/player_camera.h"
#include "core/containers/dyn_array.h"
#include "core/math/quat.h"
#include "core/math/vector.h"
#include "core/math/vector_history.h"
#include "game/player/player_events.h"
#include "game/player/player_records.h"
#include "game/player/player_respawn.h"
#include "instance/record/instance_handle.h"
#include "render/layer/render_view.h"

struct PlayerIdleEntry;
struct PlayerReactionEntry;

struct PlayerMovementWords {
    // One raised animation event, as Player::TriggerAnimEvent keeps it in
    // animEvents.
    struct AnimEvent {
        int32_t event, a, b;
    };
    qel::Vector4 moveVector;
    float moveFloat = 0.0f;
    // Agent-0 state values the conditions read: the locomotion style word
    // and the last fidget's game time (ms).
    uint16_t locomotionStyle = 0;
    uint32_t lastFidgetTime = 0;
    // Which foot carries the player (0 none, 1, 2; the foot-support property
    // sets it) and the pose word the pose condition compares.
    int32_t footSupport = 0;
    int32_t poseWord = 0;
    int32_t GetFootSupport() const { return footSupport; }
    // What the state-control properties write (the player's own code takes
    // them over): the critical-section byte (property 11), the state-flag
    // word (0x1, 0x20000), the action flag word (0x8 gravity acts; the
    // physics override 0xC0000001), the no-gravity latch and the camera word.
    static constexpr uint32_t kActionGravity = 0x8;
    static constexpr uint32_t kActionPhysicsOverride = 0xC0000001u;
    uint8_t criticalSectionByte = 0;
    uint32_t stateFlags = 0;
    uint32_t actionFlags = kActionGravity;
    uint8_t noGravityLatch = 0;
    int32_t cameraWord = 0;
    float stateFloat319 = -1.0f;   // property 319
    // The flag bytes, words and floats other state properties set (the
    // player's own code reads them): flag bytes A and B, the bytes of
    // properties 15, 54, 333 and 337, the words of 203, 205 and 306, the
    // float of 192, the state codes (the third keeps code 19), the edge
    // block's four bytes, the state flag word (0x40) and the signed float
    // (224) with its source.
    uint8_t flagByteA = 0, flagByteB = 0, flagByteC = 0;
    uint8_t stateByte15 = 0, stateByte54 = 0, stateByte333 = 0, stateByte337 = 0;
    int32_t stateWord203 = 0, stateWord205 = 0, stateWord306 = 0;
    float stateFloat192 = 0.0f;
    int32_t stateCode = 0, secondStateCode = 0, keptStateCode = 0;
    uint8_t edgeBytes[4] = {};
    uint32_t stateFlagWord = 0;
    float signedFloatSource = 0.0f, signedFloat = 0.0f;
    // The combat options' player values: the bytes of 245 (not the option)
    // and 249, the word 276 restores and the last value of 276.
    uint8_t combatByte245 = 0, combatByte249 = 0;
    int32_t combatWord276 = 0;
    uint8_t combatLast276 = 0;
    float stateRate = 0.0f;   // property 334
    // Idle variations (IDLE_Update): the feature flag, the accumulated idle
    // time, that time when the current entry started, the current and the
    // last started entry, and the types whose condition is waived (bit t - 1).
    bool idleEnabled = true;
    float idleTime = 0.0f;
    float idleStartTime = 0.0f;
    const PlayerIdleEntry* idleCurrent = nullptr;
    const PlayerIdleEntry* idleLast = nullptr;
    uint32_t idleWaiverMask = 0;
    // The physics-proxy preset last applied (the proxy code reads it).
    int32_t physicsPreset = 0;
    // The proxy collision prim that goes with a held object's preset: carried
    // objects switch it back on around their attach and release. -1 none.
    int32_t collisionPrimHandle = -1;
    // The kind word of the inventory's active gear slot (the gear code sets it).
    int32_t activeGearKind = 0;
    uint32_t controlFlags = 0;   // kControl...
    // Two script flag bytes: the movement code reads the second only while
    // the first is set; a byte and an ability mask scripts write.
    uint8_t scriptFlags[2] = {0, 0};
    uint8_t byteFlag = 0;
    uint32_t abilityMask = 0;
    float tuningFloat = 0.0f;    // the player's tuning value scripts set
    qel::Vector3 anchorTarget;   // the anchor position a script last gave the player
    float percentFloat = 0.0f;   // the value scripts read as a percentage of the object's
    // The player state control agent's pending action (set by scripts) and
    // its current item list selection.
    int32_t pendingAction = 0;
    static constexpr int32_t kNoItemList = -1;
    int32_t currentItemList = kNoItemList;
    qel::DynArray<AnimEvent> animEvents;
    // Where the section callback's run of the pending animation events stands
    // in animEvents: the run's start, the next to read and the last read (-1).
    struct AnimEventCursor {
        int32_t start = 0, read = 0, last = -1;
    } animEventCursor;
    bool ragdoll = false;

    uint8_t m_fatalFall = 0;
    int32_t animWord = 0;
    uint8_t m_animRequest = 0;
    uint8_t animByte = 0;
    qel::Vector4 basePosition;
    qel::VectorHistory velocityHistory;   // capacity 15
    qel::VectorHistory secondHistory;     // capacity 2: the displacement per frame
    // The eight timed force slots: while active, each frame sends its share
    // of the force to the target (message 43) until its time runs out.
    struct TimedForce {
        qel::Vector4 force;
        float time = 0.0f;   // remaining, frame units
        int32_t kind = 0;
        uint8_t active = 0;
        qel::InstanceHandle target, source;
        uint8_t localPoint = 0;   // the point is in the target body's local axes
        qel::Vector4 point;
    } timedForces[8];
    int32_t moveMode = 0;
    float heldHeading = 0.0f;
    // What the ground steering leaves for the movement step: the desired
    // heading and its snapshot, the target speed (a speed; in mode 10 the
    // turn speed, 4096 a full turn per frame), the turn target angle, the
    // keep-animation byte, the byte modes 2, 6 and 8 set, the world point the
    // stick aims at and its copy, the velocity record and the two side
    // velocities. The ground normal is the one the player last stood on.
    float desiredHeading = 0.0f;
    float headingSnapshot = 0.0f;
    float targetSpeed = 0.0f;
    float turnTargetAngle = 0.0f;
    uint8_t keepAnimation = 0;
    uint8_t moveModeByte = 0;
    qel::Vector4 stickPoint, stickPointCopy;
    qel::Vector4 velocityRecord;
    float sideVelocity[2] = {};
    qel::Vector4 groundNormal{0.0f, 0.0f, 1.0f, 0.0f};
    float markupFrameHeading = 0.0f;   // the heading of the current markup frame
    // The speed on foot above the animation's own: its target and where it
    // is now (carried over between frames and states); the heading the feet
    // move along when not aiming; the aim stick's vertical axis (-1..1).
    float targetExtraSpeed = 0.0f;
    float extraSpeed = 0.0f;
    float moveHeading = 0.0f;
    float aimAxisY = 0.0f;
    // The swim pitch: the target the waves give, the last step and the pitch
    // itself (radians).
    float swimPitchTarget = 0.0f;
    float swimPitchStep = 0.0f;
    float swimPitch = 0.0f;
    uint8_t spineBendFlag = 0;   // set while a state bends the spine
    // Turning on the spot: the facing mode (facingMode, set through
    // SetFacingMode), whether the turn runs in place, its duration, start and
    // target headings (radians), the side a support attach faces (1, 2; the
    // offset m_attachSideOffset is 0 or pi), the direction a turn-around
    // reverses and the pivot word.
    uint8_t m_turnInPlace = 0;
    float m_turnDuration = 0.0f;   // the turn's pace (1/4096 turn per frame, PLAYER_GetTurnDuration)
    float m_turnStartHeading = 0.0f;
    float m_turnTargetHeading = 0.0f;
    int32_t m_attachSide = 1;
    qel::Vector3 m_turnReference;
    int32_t m_pivot = 0;
    float GetAimAxisY() const { return aimAxisY; }
    // How high the climb has come (the climb rate's input), and the stride
    // values the last speed-rate change handed over for the movement step.
    float climbHeight = 0.0f;
    float stride[2] = {};
    // The torso twist the locomotion hands over (its first angle, the twist,
    // the twist limits and the pitch limits) and the flag set while it is
    // more than a touch.
    struct TorsoTwist {
        float values[6] = {};
    } torsoTwist;
    uint8_t twistFlag = 0;
    // The alignment target: where the player lines up and how it turns.
    qel::Vector3 alignmentPosition;
    qel::Quat alignmentOrientation = qel::kQuatIdentity;
    float alignmentYaw = 0.0f;   // the yaw of the alignment target's orientation
    uint8_t alignmentBlocked = 0;   // set: the states do not line the player up with it
    // The landing: the byte set while the player lands, the velocity it
    // came down with and the word set while it is in the air.
    uint8_t landingByte = 0;
    // Event 216's counter (thousandths of a charge per unit of its data).
    ChargeCounter m_chargeCounter;
    // The release vector event 459 clears (what a letting-go state pushes with).
    qel::Vector4 releaseVector;
    // Kind 5's follow-up: the reaction entry and the damage type of the last
    // hit that queued one (null: none), for the state the reaction queued.
    struct FollowUpReaction {
        const PlayerReactionEntry* entry = nullptr;
        int32_t damageType = 0;
        int32_t count = 0;   // follow-ups taken
    };
    FollowUpReaction followUp;
    void StartFollowUpReaction(const PlayerReactionEntry* entry, int32_t damageType) {
        followUp.entry = entry;
        followUp.damageType = damageType;
        ++followUp.count;
    }
    qel::Vector3 lastVelocity;
    int32_t airborne = 0;
    float effectLevel = 0.0f;   // the level of the attached effect object
    struct LookAt {
        uint32_t flags = 0;   // 0x1 active, 0x10 reported by query 151
        float values[2] = {};
        qel::Vector4 point;
        float parameters[2] = {};
    } lookAt;
    qel::InstanceHandle secondSupport;
    int32_t secondSupportBone = 0;
    qel::Vector4 secondSupportPoints[2];
    PlayerCamera camera;
    // The player's view: whose camera it looks through, its layout slot, its
    // description and the camera manager that drives it.
    RenderView view;
    uint8_t viewBytes[2] = {0, 255};
    qel::InstanceHandle clearedHandle;
    float movementFloats[2] = {-1.0f, -1.0f};
    int32_t movementWord = 117;
    qel::Vector4 m_contactDir;
    qel::InstanceHandle ridden;
    int32_t riddenBone = 0;
    qel::InstanceHandle otherHandle;
    float m_invulnerableTime = 0.0f;
    int32_t m_invulnerableLatch = 0;
    float m_slopeCos = 1.0f;
    PlayerRespawnRecord m_respawnRecord;
    float m_fallStartZ = 0.0f;
    float m_fallOffset = 0.0f;
    PlayerEventQueue m_inputEvents, m_messageEvents;
};
