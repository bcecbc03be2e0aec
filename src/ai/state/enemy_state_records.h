// The data and payload records of the enemy states, one struct per type
// name. A state's data lives in its layer's data record and its payload in
// the layer's switch buffer; both are plain bytes built in place. Each type
// names itself in kTypeName, the tag its records carry. Least forms: the
// types whose states are not built yet hold no fields; their states' code
// gives them their fields here.
#pragma once
#include <cstdint>
#include <limits>


#include "ai/enemy_anim_driver.h"
#include "ai/enemy_hit_record.h"
#include "ai/enemy_object_data.h"
#include "ai/game_time.h"
#include "core/math/quat.h"
#include "core/math/vector.h"
#include "game/combat/damage.h"
#include "instance/record/instance_handle.h"

class EnemyState;
struct Instance;

// Idle: when the running idle animation was chosen and when the next one is
// due, whether it runs untimed (until it ends) and may be interrupted, and
// the idle record in use.
struct EnemyIdleData {
    static constexpr char kTypeName[] = "EnemyIdleData";
    GameTime animStartTime;
    GameTime nextAnimTime;
    uint8_t untimed;
    uint8_t interruptible;
    const EnemyIdleAnimRecord* animList;
};
struct EnemyIdleSwitchData {
    static constexpr char kTypeName[] = "EnemyIdleSwitchData";
    const EnemyIdleAnimRecord* animList;
};
// Nap: 1 when the nap record lets the alertness meter fall.
struct EnemyNapData {
    static constexpr char kTypeName[] = "EnemyNapData";
    uint8_t falls;
};
// A scripted animation: the plain turns and least animated angle of its
// facing turn, the point to face and the turn rate (0: no facing), the
// animation, its duration (negative: until it ends) and its alignment
// (mode 0: none).
struct EnemyAnimationSwitchData {
    static constexpr char kTypeName[] = "EnemyAnimationSwitchData";
    const TurnAnimSet* turnSet = nullptr;
    float minAnimatedDegrees = 0.0f;
    qel::Vector3 point;
    float turnRate = 0.0f;
    const AnimRef* anim = nullptr;
    int32_t duration = 0;
    EnemyAnimDriver::Alignment alignment;
};
struct EnemyAnimationData {
    static constexpr char kTypeName[] = "EnemyAnimationData";
    // Phases: facing by animated turn, facing by rotation, start the
    // animation, playing.
    static constexpr int32_t kFaceAnimated = 0;
    static constexpr int32_t kFaceRotate = 1;
    static constexpr int32_t kStart = 2;
    static constexpr int32_t kPlaying = 3;
    GameTime startTime;
    GameTime endTime;
    EnemyAnimationSwitchData request;
    uint8_t untimed;
    int32_t phase;
};
// A host's animation: while it plays, whether it ends by time, when, and
// whether its end is reported to the behaviours.
struct EnemyHostAnimationData {
    static constexpr char kTypeName[] = "EnemyHostAnimationData";
    GameTime startTime;
    GameTime endTime;
    uint8_t playing;
    uint8_t reportEnd;
    uint8_t timed;
};
// The host (null: the enemy itself) and the entry of its object animation
// list, with the start frame, speed factor and blend mode of the start, the
// end report, and the duration in clock units (-1: until it ends).
struct EnemyHostAnimationSwitchData {
    static constexpr char kTypeName[] = "EnemyHostAnimationSwitchData";
    Instance* host = nullptr;
    int32_t entry = 0;
    float frame = 0.0f;
    float speedFactor = 1.0f;
    int32_t mode = 0;
    uint8_t reportEnd = 0;
    int32_t duration = -1;
};
// A fall: its gravity (negative), the fall variant, whether its animation
// started and its landing event was raised, and the animation the request
// gave (null: the fall data's).
struct EnemyFallData {
    static constexpr char kTypeName[] = "EnemyFallData";
    float gravity;
    uint8_t variant;
    uint8_t animStarted;
    uint8_t landingEventDone;
    const AnimRef* anim;
    // The vertical speed of the last step in the air: the grounding stops
    // the motion when it finds ground, before the landing reads its height.
    float airborneVz;
};
// A fall request: the velocity it starts with, a gravity that replaces the
// fall data's when `overridePresent` is 1, the fall variant (0 or 1, which
// of the two fall, land and get-up animations) and an animation to play
// instead of the fall data's (null: none).
struct EnemyFallSwitchData {
    static constexpr char kTypeName[] = "EnemyFallSwitchData";
    qel::Vector3 velocity;
    float gravityOverride = 0.0f;
    uint8_t variant = 0;
    uint8_t overridePresent = 0;
    const AnimRef* anim = nullptr;
};
// A dead body carried down: when it began and (as a ragdoll) ends, the
// instance's second-flag bit 31 and the proxy's disabled byte on enter,
// whether a ragdoll took it, and the gravity of a ballistic fall.
struct EnemyFallDeadData {
    static constexpr char kTypeName[] = "EnemyFallDeadData";
    GameTime start;
    GameTime end;
    uint8_t savedSecondFlagBit;
    uint8_t savedProxyDisabled;
    uint8_t ragdollStarted;
    float gravity;
};
// Land, Splat and Getup: when the state began, when it may end at the
// earliest, its flags (kAnimDone, kVariant, kSurfaceAligned), when the enemy
// was last stable, and the rotation it righted from and toward.
struct EnemyPhysMoveData {
    static constexpr char kTypeName[] = "EnemyPhysMoveData";
    static constexpr uint32_t kAnimDone = 0x1;
    static constexpr uint32_t kVariant = 0x2;
    static constexpr uint32_t kSurfaceAligned = 0x4;
    GameTime start;
    GameTime earliestEnd;
    uint32_t flags;
    GameTime stableSince;
    qel::Quat startRotation;
    qel::Quat targetRotation;
};
// The wall a fast fall hit (its contact normal) and the fall variant.
struct EnemySplatSwitchData {
    static constexpr char kTypeName[] = "EnemySplatSwitchData";
    qel::Vector3 normal;
    int32_t variant = 0;
};
struct EnemyLandSwitchData {
    static constexpr char kTypeName[] = "EnemyLandSwitchData";
    uint8_t variant = 0;
};
// The fall variant and whether the enemy comes from a landing.
struct EnemyGetupSwitchData {
    static constexpr char kTypeName[] = "EnemyGetupSwitchData";
    uint8_t variant = 0;
    uint8_t fromLanding = 0;
};
// Hit: the filter key, the reaction record and chosen entry, the counter
// attack the entry offers, the hit type, the push (scaled to its speed),
// and whether the reaction may be cut short, knocked the enemy down, has
// ended or turned into a counter attack.
struct EnemyHitData {
    static constexpr char kTypeName[] = "EnemyHitData";
    int32_t filterKey;
    const EnemyHitReactionDef* reactionRecord;
    const EnemyHitReactionEntry* entry;
    int32_t counterTarget;
    int32_t hitType;
    qel::Vector3 pushDirection;
    uint8_t interruptible;
    uint8_t knockedDown;
    uint8_t ended;
    uint8_t counterRequested;
    GameTime pushEndTime;
};
// A hit reaction to play: the attacker, the enemy's hit-reaction record and
// the hit.
struct EnemyHitSwitchData {
    static constexpr char kTypeName[] = "EnemyHitSwitchData";
    Instance* attacker = nullptr;
    const EnemyHitReactionDef* reactionRecord = nullptr;
    HitInfo hitInfo;
};
struct EnemyStunnedData {
    static constexpr char kTypeName[] = "EnemyStunnedData";
};
// Copied whole from the requester; the state reads none of it.
struct EnemyStunnedSwitchData {
    static constexpr char kTypeName[] = "EnemyStunnedSwitchData";
    int32_t word;
    float value;
};
// A finishing move on a stunned enemy; the performing side fills it before
// the state's first update.
struct EnemyStunnedFinishingMoveData {
    static constexpr char kTypeName[] = "EnemyStunnedFinishingMoveData";
    const AnimRef* anim;
    Instance* partner;
    qel::Quat orientation;
    qel::Vector3 position;
    DamageMessageData moveRecord;
    uint8_t done;
    uint8_t getupVariant;
};
// A vault over or off the enemy: the animation it plays (null: none), who
// vaults, the pose to align to and its time, the vaulter's move record when
// one was given (its `second` is the vaulting instance, `source` the source
// and `value` the damage type), whether the vault was finished, the key of
// the vault entries and animations, the kind of the keyed entry, the
// vaulter's move description and that entry.
struct EnemyVaultEntry;
struct EnemyVaultedData {
    static constexpr char kTypeName[] = "EnemyVaultedData";
    const AnimRef* anim;
    Instance* vaulter;
    qel::Quat rotation;
    qel::Vector3 position;
    DamageMessageData moveRecord;
    float alignTime;
    uint8_t finished;
    uint8_t hasMoveRecord;
    int32_t key;
    int32_t kind;
    const uint8_t* description;
    const EnemyVaultEntry* entry;
};
// The request: who vaults, the pose (rotation x, y, z quiet NaN and w 0,
// and position likewise, when unset) and the time to reach it (0 or less: at
// once), the move description's animation word to take (1, 2, 3 or other),
// the vaulter's move record (replaces the vaulting instance; copied whole),
// its move description (animation words at 20, 24, 28, 32, its own at 44;
// its first word non-zero: align the whole pose), whether to take the
// description's own animation, and the vault key.
struct EnemyVaultedSwitchData {
    static constexpr char kTypeName[] = "EnemyVaultedSwitchData";
    static constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
    static constexpr qel::Vector3 Unset() { return qel::Vector3(kNaN, kNaN, kNaN, 0.0f); }
    Instance* vaulter = nullptr;
    qel::Quat rotation{kNaN, kNaN, kNaN, 0.0f};
    qel::Vector3 position = Unset();
    float alignTime = -1.0f;
    int32_t slotKind = 0;
    const DamageMessageData* moveRecord = nullptr;
    const uint8_t* description = nullptr;
    uint8_t useOwnAnim = 0;
    int32_t key = 0;
};
// The enemy's side of an attacker's special melee hit.
struct EnemyAdrenalineMeleeHitData {
    static constexpr char kTypeName[] = "EnemyAdrenalineMeleeHitData";
    const AnimRef* reactionAnim;
    Instance* attacker;
    qel::Quat orientation;
    qel::Vector3 position;
    DamageMessageData moveRecord;
    float alignTime;
    uint8_t done;
    uint8_t moveRecordGiven;
    uint8_t getupVariant;
};
struct EnemyAdrenalineMeleeHitSwitchData {
    static constexpr char kTypeName[] = "EnemyAdrenalineMeleeHitSwitchData";
    Instance* attacker = nullptr;
    qel::Vector3 position;
    qel::Quat orientation = qel::kQuatIdentity;
    float alignTime = -1.0f;
    int32_t noGetupVariant = 0;
    const DamageMessageData* moveRecord = nullptr;
};
// A grapple tug: the grapple end held on a bone, the side the pull comes
// from (1 front, 3 right, 5 back, 7 left) and the tug record of that side.
struct EnemyTugRecord;
struct EnemyGrappledTuggedData {
    static constexpr char kTypeName[] = "EnemyGrappledTuggedData";
    qel::InstanceHandle grappleEnd;
    int32_t sector;
    const EnemyTugRecord* record;
};
// The instance that pulls and the grapple end.
struct EnemyGrappledTuggedSwitchData {
    static constexpr char kTypeName[] = "EnemyGrappledTuggedSwitchData";
    Instance* puller = nullptr;
    Instance* grappleEnd = nullptr;
};
// Death and LandDeath: when the body may fade (or must rest), when its
// ragdoll starts, the direction of the last blow (x, y, z quiet NaN and w 0
// when none) and the gib and debris bytes.
struct EnemyDeathData {
    static constexpr char kTypeName[] = "EnemyDeathData";
    GameTime deathWaitEnd;
    GameTime ragdollTime;
    qel::Vector3 blastDirection;
    uint8_t debrisSpawned;
    uint8_t gibbed;
    uint8_t debrisArmed;   // message 246
    uint8_t gibArmed;      // message 522
};
// A death request: the direction the kill came from reversed, an extra
// word, the death kind, the impulse flag, whether the kind is a special death
// (7 and 25), a second flag, whether the death may play out (0 when the kill
// was not forced) and the killer.
struct EnemyDeathSwitchData {
    static constexpr char kTypeName[] = "EnemyDeathSwitchData";
    qel::Vector3 direction;
    int32_t extra = 0;
    int32_t deathKind = 0;
    uint8_t impulse = 0;
    uint8_t special = 0;
    uint8_t secondFlag = 0;
    uint8_t allowed = 1;
    qel::InstanceHandle killer;
};
static_assert(sizeof(EnemyDeathSwitchData) == 48);
struct EnemyFadeData {
    static constexpr char kTypeName[] = "EnemyFadeData";
    GameTime start;
    GameTime end;
    int32_t gradual;
};
// 1: a gradual fade, 0: invisible at once.
struct EnemyFadeSwitchData {
    static constexpr char kTypeName[] = "EnemyFadeSwitchData";
    int32_t gradual = 1;
};
// The payload of the attack states that start an attack (Attack,
// MeleeWindup, MeleeStart, MeleeAttack, MeleeWrestle): the definition, the
// aim mode (1: Attack's alternate aim point), the marker on the target, the
// track option (bit 0), whether MeleeWrestle snaps to the marker, and the
// attack's slot in the cooldown table. A shorter request keeps these
// defaults for what it lacks.
struct EnemyAttackSwitchData {
    static constexpr char kTypeName[] = "EnemyAttackSwitchData";
    static constexpr int16_t kNoMarker = -666;
    const EnemyAttackDef* definition = nullptr;
    int32_t aimMode = 0;
    int16_t marker = kNoMarker;
    uint8_t trackOption = 1;
    uint8_t snapToMarker = 0;
    int32_t attackSlot = 0;
};
// The data the attack family shares while it switches between its states:
// built zeroed when the family is entered from outside it, kept (with the
// definition, timers and hit list) while one of its states follows another.
// The aim height is passed to every aim query as its height reference; no
// state writes it, so it stays at the 0.0 the record is built with.
struct EnemyAttackData {
    static constexpr char kTypeName[] = "EnemyAttackData";
    static constexpr uint16_t kFlagTargetHit = 0x1;
    static constexpr uint16_t kFlagTurnReturnsToFire = 0x2;
    static constexpr uint16_t kFlagAlternateCooldowns = 0x4;
    static constexpr uint16_t kFlagTrackOption = 0x8;
    static constexpr uint16_t kFlagAlignmentStarted = 0x10;
    static constexpr uint16_t kFlagGrabRefused = 0x20;
    static constexpr int32_t kRunning = 0;
    static constexpr int32_t kSwingStarted = 1;
    static constexpr int32_t kFinished = 2;
    // The hit list's room. A hit on an instance that finds it full is not
    // counted, so nothing is ever damaged twice by one record.
    static constexpr int32_t kHitListCapacity = 12;
    GameTime windowAStart;
    GameTime windowAEnd;
    GameTime windowBStart;
    GameTime windowBEnd;
    GameTime windowCStart;
    GameTime windowCEnd;
    qel::Vector4 lungeVelocity;
    qel::Vector4 lungeFacing;
    const EnemyAttackDef* definition;
    int32_t aimMode;
    GameTime aimEnd;
    GameTime lungeDeadline;
    float aimHeight;
    float grabAngle;
    float approachTurnRate;
    int32_t shotsLeft;
    uint16_t flags;
    int16_t marker;
    int32_t attackSlot;
    int32_t progress;
    int32_t hitCount;
    qel::InstanceHandle hitList[kHitListCapacity];

    // Whether the instance is on the hit list (never for null).
    bool HasHit(const Instance* instance) const;
    // Appends the instance; false (nothing kept) for null or a full list.
    bool AddHit(Instance* instance);
    void ClearHits() { hitCount = 0; }
    // Movement mode 1 of the definition while the enemy always scoots or
    // the lunge deadline lies ahead / mode 2 while it lies ahead.
    bool ScootActive(const Instance* enemy) const;
    bool LungeActive() const;
};
// The payload of every turn state. A requester zeroes it before filling it.
struct EnemyAnimTurnSwitchData {
    static constexpr char kTypeName[] = "EnemyAnimTurnSwitchData";
    const EnemyState* followUp = nullptr;     // handed on by the requester
    int32_t pushed = 0;                       // 1: requested in push mode
    int32_t haltValue = 0;                    // non-zero: "MoveHalt" with it at the end
    const TurnAnimSet* animatedSet = nullptr; // whole-body animated turns, or null
    const TurnAnimSet* turnSet = nullptr;     // the plain turns, or null
    qel::Vector3 direction;                   // the direction to face
    uint32_t flags = 0;
    void Init(const TurnAnimSet* animated, const TurnAnimSet* plain, const qel::Vector3& towards, int32_t halt,
              uint32_t flagBits, int32_t push, const EnemyState* next) {
        *this = EnemyAnimTurnSwitchData{};
        animatedSet = animated;
        turnSet = plain;
        direction = towards;
        haltValue = halt;
        flags = flagBits;
        pushed = push;
        followUp = next;
    }
};
static_assert(sizeof(EnemyAnimTurnSwitchData) == 64);
// Reload's payload: the reload animation, or null.
struct EnemyReloadSwitchData {
    static constexpr char kTypeName[] = "EnemyReloadSwitchData";
    const AnimRef* anim = nullptr;
};
// The data the upper-body attack family shares, as EnemyAttackData does.
struct EnemyMoveAttackData {
    static constexpr char kTypeName[] = "EnemyMoveAttackData";
    GameTime windowAStart;
    GameTime windowAEnd;
    GameTime windowBStart;
    GameTime windowBEnd;
    GameTime windowCStart;
    GameTime windowCEnd;
    const EnemyMoveAttackDef* definition;
    int32_t attackSlot;
    uint8_t hitDone;
    uint8_t alternateOption;
    uint8_t throwOption;
    uint8_t alternateCooldowns;
    uint8_t finished;
};
// MoveAttack's and MoveMeleeAttack's payload.
struct EnemyMoveAttackSwitchData {
    static constexpr char kTypeName[] = "EnemyMoveAttackSwitchData";
    const EnemyMoveAttackDef* definition = nullptr;
    int32_t attackSlot = 0;
    uint8_t alternateOption = 0;
    uint8_t throwOption = 0;
};
// MoveHit: the reaction record (null: no reaction runs), the hit type, the
// animation slot (-1 none), the push (scaled to its speed) and its end, the
// animation playing and whether a push runs.
struct EnemyMoveHitData {
    static constexpr char kTypeName[] = "EnemyMoveHitData";
    const EnemyHitReactionDef* reactionRecord;
    int32_t hitType;
    int32_t slot;
    qel::Vector3 pushDirection;
    GameTime pushEndTime;
    const AnimRef* anim;
    uint8_t pushRunning;
};
// A hit taken on the move: the attacker, the hit record's direction, the
// reaction record, the hit type and the hit.
struct EnemyMoveHitSwitchData {
    static constexpr char kTypeName[] = "EnemyMoveHitSwitchData";
    Instance* attacker = nullptr;
    qel::Vector3 hitDirection;
    const EnemyHitReactionDef* reactionRecord = nullptr;
    int32_t hitType = 0;
    HitInfo hitInfo;
};
// SearchIdle's payload: the search record, a point to face and whether to
// face it.
struct EnemySearchIdleSwitchData {
    static constexpr char kTypeName[] = "EnemySearchIdleSwitchData";
    const EnemySearchIdleRecord* record = nullptr;
    qel::Vector3 point;
    uint8_t facePoint = 0;
};
// What a searching enemy's look-around keeps (SearchIdleTurn leaves it as it
// finds it): when the search began and ends, when the last turn began and
// the next is due, the record, the facing it turns to and whether the
// search ends by time.
struct EnemySearchIdleData {
    static constexpr char kTypeName[] = "EnemySearchIdleData";
    GameTime searchStart;
    GameTime searchEnd;
    GameTime turnStart;
    GameTime nextTurn;
    const EnemySearchIdleRecord* record;
    qel::Vector3 facing;
    uint8_t timed;
};
// A sidestep: how the enemy faces while it steps (0 a fixed direction, 1 a
// target instance, else its current facing), the sidestep definition (its
// first word the maximum distance, its animation set the two side steps),
// the word handed to the combat component when a counter attack follows,
// which side it steps to, whether a counter attack follows, whether the step
// is protected from other requests, and an alignment for animation slot 0.
struct EnemySidestepSwitchData {
    static constexpr char kTypeName[] = "EnemySidestepSwitchData";
    int32_t facingKind = 1;
    const void* moveDef = nullptr;
    qel::InstanceHandle facingTarget;
    int32_t attackWord = 0;
    qel::Vector3 facingDirection;
    uint8_t firstSide = 0;
    uint8_t counterAfter = 0;
    uint8_t protectedStep = 0;
    EnemyAnimDriver::Alignment alignment;
};
struct EnemySidestepData {
    static constexpr char kTypeName[] = "EnemySidestepData";
    EnemySidestepSwitchData request;
    qel::Vector3 startPosition;
};
// A jump link to take: the definition, the link's points and normals, the
// markup bound to it, the route point, and whether a locomotion state handed
// it over.
struct EnemyMoveSpecialMoveSwitchData {
    static constexpr char kTypeName[] = "EnemyMoveSpecialMoveSwitchData";
    const void* moveDef = nullptr;
    qel::Vector3 linkStart;
    qel::Vector3 linkEnd;
    qel::Vector3 startNormal;
    qel::Vector3 endNormal;
    const void* markupItem = nullptr;
    int32_t pointIndex = -666;
    int32_t fromState = 0;   // 1: the route goes on after the landing
};
// JumpAlign: the link to take and whether the turn animation runs.
struct EnemyJumpAlignData {
    static constexpr char kTypeName[] = "EnemyJumpAlignData";
    EnemyMoveSpecialMoveSwitchData jump;
    uint8_t turnAnimating;
};
// JumpStart, JumpLoop and JumpLand share it (one type name), so the refined
// landing and its rotation last from the take-off to the landing. The
// landing rotation is unset (four quiet NaNs) until it is worked out.
struct EnemyJumpData {
    static constexpr char kTypeName[] = "EnemyJumpData";
    EnemyMoveSpecialMoveSwitchData jump;
    uint8_t animFinished;
    uint8_t landingEventDone;
    qel::Quat liftOffRotation;
    qel::Quat landingRotation;
    float progressRate;
    float progress;
};
// A corner link to take: its points and normals, the definition, whether it
// is jumped (moved straight; a corner not jumped is walked or fallen), the
// markup and route point, and the start and end animations with their
// alignments (an animation of id kAnimRefNone is none). The alignments start
// reset: mode 0, weight -1, active.
struct EnemyMoveCornerMoveSwitchData {
    static constexpr char kTypeName[] = "EnemyMoveCornerMoveSwitchData";
    qel::Vector3 linkStart;
    qel::Vector3 linkEnd;
    qel::Vector3 startNormal;
    qel::Vector3 endNormal;
    const void* moveDef = nullptr;
    const void* markupItem = nullptr;
    uint8_t jump = 0;
    int32_t pointIndex = -666;
    AnimRef startAnim{0, kAnimRefNone};
    EnemyAnimDriver::Alignment startAlignment;
    int32_t startPlaced = 0;
    AnimRef endAnim{0, kAnimRefNone};
    EnemyAnimDriver::Alignment endAlignment;
    uint8_t endPlaced = 0;
};
// CornerAlign's: the link, and whether a turn animation runs.
struct EnemyCornerAlignData {
    static constexpr char kTypeName[] = "EnemyCornerAlignData";
    EnemyMoveCornerMoveSwitchData request;
    uint8_t turning = 0;
};
// The other corner states share it (one type name), from the start to the
// landing.
struct EnemyCornerData {
    static constexpr char kTypeName[] = "EnemyCornerData";
    EnemyMoveCornerMoveSwitchData request;
    qel::Quat startOrientation;
    qel::Quat targetOrientation;
    float speed = 0.0f;
    float progress = 0.0f;
    uint8_t failed = 0;
};
// The state to request when the turn ends (or null) and the payload's push
// flag.
struct EnemyAnimatedTurnData {
    static constexpr char kTypeName[] = "EnemyAnimatedTurnData";
    const EnemyState* followUp;
    uint8_t pushed;
};
struct EnemyPostureChangeData {
    static constexpr char kTypeName[] = "EnemyPostureChangeData";
    const EnemyPostureRecord* posture;
};
struct EnemyCrouchSwitchData {
    static constexpr char kTypeName[] = "EnemyCrouchSwitchData";
    const EnemyPostureRecord* posture;
};
struct EnemyWaitForMeleeData {
    static constexpr char kTypeName[] = "EnemyWaitForMeleeData";
    Instance* attacker;
    GameTime waitEnd;
};
// The attacker to wait for and the partner's alignment variant (-1 none).
struct EnemyWaitForMeleeSwitchData {
    static constexpr char kTypeName[] = "EnemyWaitForMeleeSwitchData";
    Instance* attacker = nullptr;
    int32_t variant = -1;
};
struct EnemyDrownDeathData {
    static constexpr char kTypeName[] = "EnemyDrownDeathData";
    GameTime sinkEnd;
    GameTime deathWaitEnd;
    float sinkGravity;
};
struct EnemyAnimTurnData {
    static constexpr char kTypeName[] = "EnemyAnimTurnData";
    int32_t haltValue;
};
// The timed jump over: the animation (null none), a drift velocity (units
// per unit of time) between two delays, the duration in whole units (-1:
// until the animation ends) and whether it drifts.
struct EnemyJumpOverJumpSwitchData {
    static constexpr char kTypeName[] = "EnemyJumpOverJumpSwitchData";
    static constexpr int32_t kUntilAnimEnds = -1;
    const AnimRef* anim;
    qel::Vector3 driftVelocity;
    float driftStartDelay;
    float driftEndDelay;
    int32_t duration;
    uint8_t driftEnabled;
};
struct EnemyJumpOverJumpData {
    static constexpr char kTypeName[] = "EnemyJumpOverJumpData";
    GameTime start;
    GameTime end;
    GameTime driftStart;
    GameTime driftEnd;
    qel::Vector3 driftVelocity;
    uint8_t endsWithAnim;
    uint8_t driftActive;
};
// A request for a locomotion state, built with these defaults and then
// overwritten by the requester's record. A stepDistance of -2 never steps,
// -1 takes the definition's; arrivalDistance and routeRadius below 0 take
// the definition's and the object data's; a timeLimit below 0 is none.
struct EnemyMoveSwitchData {
    static constexpr char kTypeName[] = "EnemyMoveSwitchData";
    static constexpr float kNeverStep = -2.0f;
    static constexpr float kDefinitionStep = -1.0f;
    qel::Vector3 startPoint;
    qel::Vector3 goalPoint;
    qel::Vector3 goalMotion;
    qel::Vector3 finalFacing;
    const void* moveDef = nullptr;          // the EnemyMoveDef
    int32_t followMode = 0;
    qel::InstanceHandle goalInstance;
    qel::InstanceHandle trackInstance;
    int32_t firstEntry = 0;
    int32_t calloutKind = 0;
    float stepDistance = kDefinitionStep;
    float sideOffset = 0.0f;
    float facingTolerance = 0.0f;
    float arrivalDistance = -1.0f;
    int16_t timeLimit = -1;
    uint8_t optionA = 0;
    uint8_t engageWhileMoving = 0;
    uint8_t checkGroundAtGoal = 0;
    uint8_t playStopAnim = 1;
    uint8_t useCombatSlot = 0;
    float routeRadius = -1.0f;
    uint8_t allowStandAnim = 1;
};
// The state data of the locomotion states and of FlyerMove.
struct EnemyMoveData {
    static constexpr char kTypeName[] = "EnemyMoveData";
    static constexpr uint32_t kFlagOptionA = 0x4;
    static constexpr uint32_t kFlagEngage = 0x8;
    static constexpr uint32_t kFlagMayStep = 0x10;
    static constexpr uint32_t kFlagExplicitStep = 0x20;
    static constexpr uint32_t kFlagWithinStep = 0x40;
    static constexpr uint32_t kFlagMovingGoal = 0x100;
    GameTime stepStart;
    GameTime stepDeadline;
    int32_t stepSector;
    const void* animSet;                    // the MoveAnimSet chosen with the payload
    EnemyMoveSwitchData request;
    qel::Vector3 turnStart;
    qel::Vector3 turnDirection;
    GameTime deadline;
    GameTime calloutStamp;
    GameTime nextStepCheck;
    uint32_t flags;

    // Takes the payload: the copy, sector 0, the animation set for the
    // enemy's tilt and the flags it implies (0x40 cleared).
    static void SetFromSwitchData(EnemyMoveData& data, const Instance* instance, const EnemyMoveSwitchData& payload);
    // An empty track instance becomes `instance` when one is given.
    static void EnsureTrackTarget(EnemyMoveData& data, const Instance* instance);
};
// MoveHalt's payload: the halt animation reference held as one word (the
// AnimRef's four bytes).
struct EnemyMoveHaltSwitchData {
    static constexpr char kTypeName[] = "EnemyMoveHaltSwitchData";
    int32_t haltValue;
};
// The panic family's data (PanicIdle, PanicTurn, PanicBackup, PanicDive):
// how long the panic lasts, when the next turn is due, when the animation
// may start, the panic record, the yaw the enemy turns to, the flee yaw and
// the dive bucket, whether the animation started (PanicDive: diving) and
// whether a knock-down was asked during the dive.
struct EnemyPanicData {
    static constexpr char kTypeName[] = "EnemyPanicData";
    GameTime panicStart;
    GameTime panicEnd;
    GameTime turnStart;
    GameTime nextTurn;
    GameTime animDelayStart;
    GameTime animDelayEnd;
    const EnemyThreatReactionComponent* record;
    float yaw;
    float fleeYaw;
    int32_t bucket;
    uint8_t animStarted;
    uint8_t knockDownRequested;
};
// A panic: the panic record, the yaw to flee along, and for a dive the
// bucket (1, 3, 5, 7 and their opposites 2, 4, 6, 8) of the dive chosen.
struct EnemyPanicSwitchData {
    static constexpr char kTypeName[] = "EnemyPanicSwitchData";
    const EnemyThreatReactionComponent* record = nullptr;
    float fleeYaw = 0.0f;
    int32_t bucket = 0;
};
// A felled enemy lying until `end`, with the fall variant and whether it
// came from a landing.
struct EnemyRegenerateData {
    static constexpr char kTypeName[] = "EnemyRegenerateData";
    GameTime end;
    uint8_t variant;
    uint8_t fromLanding;
};
