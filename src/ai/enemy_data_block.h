// The per-enemy record every part of the enemy code reaches through
// ENEMY_GetData: every process and record of the enemy core, its behaviour
// tree and its state machine, in the order they are built. One block per
// enemy instance, from the default allocator, owned by the instance's
// family-data slot from birth to teardown. Main thread only.
#pragma once
#include <cstdint>

#include "ai/area_handle.h"
#include "ai/behavior/enemy_behavior_context.h"
#include "ai/behavior/enemy_behavior_process.h"
#include "ai/enemy_anim_driver.h"
#include "ai/enemy_callbacks.h"
#include "ai/enemy_combat.h"
#include "ai/enemy_components.h"
#include "ai/enemy_death_hits.h"
#include "ai/enemy_grounding.h"
#include "ai/enemy_hit_record.h"
#include "ai/enemy_motion_history.h"
#include "ai/enemy_nap_meter.h"
#include "ai/enemy_patrol_path.h"
#include "ai/enemy_registry.h"
#include "ai/enemy_routing.h"
#include "ai/route_points.h"
#include "ai/enemy_stun_meter.h"
#include "ai/enemy_senses.h"
#include "ai/enemy_simple_processes.h"
#include "ai/enemy_standing_processes.h"
#include "ai/enemy_tactic_tracker.h"
#include "ai/enemy_targeting.h"
#include "ai/game_time.h"
#include "ai/state/enemy_state_machine.h"
#include "core/containers/dyn_array.h"
#include "core/math/quat.h"
#include "instance/record/instance_handle.h"
#include "physics/geometry.h"

struct Instance;
struct MarkupItem;
struct EnemyAttackDef;
struct EnemyMoveAttackDef;
class Mover3D;

// Bits of the 64-bit enemy flag set.
enum EnemyFlagBit : int32_t {
    kEnemyFlagDisabled = 0,
    kEnemyFlagScript4 = 4,
    kEnemyFlagMessage377 = 5,
    // 0x20: ranged-ready, passed between the combat behaviours (message 377
    // sets it too).
    kEnemyFlagRangedReady = 5,
    kEnemyFlagDropsWeapon = 6,
    kEnemyFlagHostAnimation = 8,
    kEnemyFlagHostAnimationNow = 9,
    kEnemyFlagCombatMarker = 10,       // 0x400: cleared when the Combat branch is left
    kEnemyFlagInvulnerable = 11,
    kEnemyFlagMessage221 = 12,
    kEnemyFlagProxyOff = 13,
    kEnemyFlagNoProxy = 14,
    kEnemyFlagStopAfterKillPlane = 17,
    kEnemyFlagRestoredDead = 19,
    kEnemyFlagAttacksSuppressed = 20,  // 0x100000: no ranged combat, no moving attacks
    kEnemyFlagCollisionPrimsOff = 21,
    kEnemyFlagGrapplePull = 23,
    kEnemyFlagCannotVault = 31,
    kEnemyFlagNoMoveBy = 30,           // 0x40000000: no move-by manoeuvres
    kEnemyFlagKnockedDown = 31,        // a hit knocked the enemy down: it cannot be vaulted
    kEnemyFlagSpawning = 32,          // set while the Spawn behaviour's chain runs
    kEnemyFlagDrownDeath = 33,        // also set and cleared by messages 206 and 205
    kEnemyFlagTimeScaleExempt = 34,
    kEnemyFlagSecondStance = 35,      // the attacks time by their second stance's tables
    kEnemyFlagHiddenByDisable = 36,
    kEnemyFlagRemote = 37,
    kEnemyFlagRemoteSwitch = 38,
    kEnemyFlagBoss = 39,
    kEnemyFlagDead = 2,                 // set once by the death bookkeeping
    kEnemyFlagProcessesStopped = 16,
    kEnemyFlagGroundingStops = 18,      // stopping the processes stops the grounding too
    kEnemyFlagBodiesPersist = 40,       // dead bodies stay as frozen ragdolls
    kEnemyFlagRagdollEnded = 41,
    kEnemyFlagPhysicalMove = 24,
    kEnemyFlagDeathPose = 25,           // set with the physical move by the death states
    kEnemyFlagDeathHold = 27,
    kEnemyFlagInstantDie = 28,
    kEnemyFlagNoCoverTactics = 7,       // 0x80: no cover, flank or move-by tactics
    kEnemyFlagJumping = 42,             // while JumpLoop flies
};

struct EnemyFlagSet {
    uint32_t words[2] = {0, 0};
    bool Test(int32_t bit) const { return bit >= 0 && bit < 64 && ((words[bit >> 5] >> (bit & 31)) & 1u) != 0; }
    void Set(int32_t bit) {
        if (bit >= 0 && bit < 64) words[bit >> 5] |= 1u << (bit & 31);
    }
    void Clear(int32_t bit) {
        if (bit >= 0 && bit < 64) words[bit >> 5] &= ~(1u << (bit & 31));
    }
    uint64_t Value() const { return static_cast<uint64_t>(words[1]) << 32 | words[0]; }
};

// Bits of the block's status word.
inline constexpr uint32_t kEnemyStatusOnScreen = 0x8;
inline constexpr uint32_t kEnemyStatusFalling = 0x20000;      // a remote copy follows its owner's fall
inline constexpr uint32_t kEnemyStatusNoGrounding = 0x40000;
inline constexpr uint32_t kEnemyStatusFitUpright = 0x1000000;
inline constexpr uint32_t kEnemyStatusFitRootBone = 0x2000000;
inline constexpr uint32_t kEnemyStatusProxyFitted = 0x4000000;
inline constexpr uint32_t kEnemyStatusFitFullLength = 0x8000000;

// The variant an enemy holds in its group (EnemyVariantGroups).
struct EnemyVariantRegistration {
    int32_t objectId = 0;                        // 0 = none
    int32_t index = -1;                          // -1 = none
    const qel::Ref32<void>* variants = nullptr;  // the group's variant list
    const void* entry = nullptr;                 // the chosen variant's entry
};

// The enemy's layer of the path-finding kit.
struct EnemyNavLayer {
    // The layer the enemies walk on.
    static constexpr int32_t kLayer = 0;
    // Takes the instance and stands at its place on the navigation mesh: the
    // nearest area of its layer within reach, and the closest point in it
    // (the instance's position when none is in reach).
    void Place(Instance* instance);

    qel::InstanceHandle owner;
    AreaHandle areas[2];
    int32_t layer = 0;   // the kit layer its queries and routes use
    qel::Vector3 position;
};

// The difficulty the enemy was built under, and its per-kind pairs.
struct EnemyDifficultyRecord {
    int32_t pairs[21][2] = {};
    int32_t difficulty = 0;
    uint8_t set = 1;
};

// What the hit-and-run behaviours leave for other systems: their mode (0, 1,
// 2), the tuning record they run on, whether one started, and its result.
struct EnemyMoveByStatus {
    int32_t mode = 0;
    const void* subRecord = nullptr;
    uint8_t started = 0;
    struct {
        int32_t state = 0;
        qel::Vector3 point;
        int32_t layer = 0;
        int32_t pointId = -1;   // the tactical point the result point stands at, -1 none
    } result;
};

// The locomotion request the states leave for the enemy's steering: while
// the speed mode is non-zero and a movement definition is named, steering
// takes its settings from that definition. The lock keeps the mode as it is.
struct EnemyLocomotionRequest {
    int32_t speedMode = 0;          // 0, 1 or 2
    uint8_t locked = 0;
    const void* moveDef = nullptr;  // the movement definition (object data), or null
    float naturalSpeed = 0.0f;      // the loop animation's speed along the facing, per unit of time
    int32_t stepSector = 0;         // StepToPosition's sector, 0 none
};

// The last hit the enemy took: its attacker, when, and its damage type.
struct EnemyLastHit {
    qel::InstanceHandle attacker;
    GameTime time{};
    int32_t damageType = 0;
    uint8_t hitSince = 0;
};

// A despawn the enemy is asked for: the spawner that owns it, a companion
// that goes with it, where and facing which way it leaves, and the request
// flag (1 = despawn wanted).
struct EnemyDespawnRequest {
    qel::InstanceHandle requester;
    qel::InstanceHandle companion;
    qel::Vector3 destination;
    qel::Quat orientation;
    int32_t flag = 0;
    void Clear() {
        flag = 0;
        destination = qel::Vector3();
        orientation = qel::kQuatIdentity;
    }
};

// A panic the enemy's reactions leave for the survival behaviours: its kind
// (0 none, 1 run to the goal point, 2 dive away from the threat), the time
// it becomes due (once it lies before now), the run's start and goal points
// and movement definition, the threat, a second instance the run heads for
// and a word cleared with the record.
struct EnemyPanicRecord {
    static constexpr int32_t kNone = 0;
    static constexpr int32_t kRun = 1;
    static constexpr int32_t kDive = 2;
    int32_t kind = kNone;
    GameTime time{};
    qel::Vector3 startPoint;
    qel::Vector3 goalPoint;
    const void* moveDef = nullptr;   // an EnemyMoveDef of the object data
    qel::InstanceHandle threat;
    qel::InstanceHandle second;
    int32_t extra = 0;
};

// The close-combat state Close resets when it becomes active: a word, three
// bytes and a second word.
struct EnemyCloseCombatState {
    int32_t word = 0;
    uint8_t bytes[3] = {0, 0, 0};
    int32_t secondWord = 0;
};

// The last move a behaviour made: its goal point and area, three words and
// its kind (5 a circling move).
struct EnemyLastMove {
    qel::Vector3 point;
    int32_t area = 0;
    int32_t words[3] = {0, 0, 0};
    int32_t kind = 0;
};

// A jump prepared for the Jump behaviour: the link it takes (its end is the
// jump's target point) and whether one waits.
struct EnemyJumpRecord {
    RouteFollowResult prepared;
    uint8_t pending = 0;
    const qel::Vector3& TargetPoint() const { return prepared.linkEnd; }
};

struct EnemyNapRecord {
    Instance* owner = nullptr;
    float threshold = 0.0f;
};

// Pushes gathered in one enemy-clock tick: list A {point, impulse}, list B
// {vector, factor, length}, at most 9 each; an add at another tick empties
// both first, an add to a full list is dropped.
struct EnemyPushAccumulator {
    static constexpr int32_t kEntries = 9;
    // The global factor of message 43's impulses.
    static float s_pushFactor;
    struct Push {
        qel::Vector3 point;
        qel::Vector3 impulse;
    };
    struct Impulse {
        qel::Vector3 vector;
        float factor;
        float length;
    };
    void AddPush(const qel::Vector3& point, const qel::Vector3& impulse);
    void AddImpulse(const qel::Vector3& vector, float factor, float length);

    GameTime stamp{};
    Push listA[kEntries];
    Impulse listB[kEntries];
    int32_t countA = 0;
    int32_t countB = 0;

private:
    void Renew();
};

// Words the behaviours and states keep beside their own records.
struct EnemyScratchWords {
    int32_t words[2] = {0, 0};
    float values[2] = {0.0f, 0.0f};
    Instance* owner = nullptr;
    int32_t more[2] = {0, 0};
    uint8_t byte = 0;
};

struct EnemyAreaBlock {
    int32_t leading = 0;
    AreaHandle first[32];
    AreaHandle second[32];
    AreaHandle extra;
    uint8_t surfaceAligned = 0;
};

// The last four hits: where each landed in the enemy's frame and who hit.
struct EnemyRecentHits {
    static constexpr int32_t kEntries = 4;
    void Add(Instance* hitter, const qel::Vector3& localPoint);
    struct Entry {
        qel::Vector3 localPoint;
        qel::InstanceHandle hitter;
    };
    Entry entries[kEntries];
    int32_t count = 0;
};

struct EnemyTargetSlots {
    static constexpr int32_t kEntries = 4;
    struct Entry {
        int32_t words[2] = {0, 0};
        qel::InstanceHandle instance;
    };
    Entry entries[kEntries];
    int32_t count = 0;
};

// What the aim bone turns toward: kind 1 an instance (its aim bone's
// position when it answers query 11), 2 a fixed point, 3 a direction given as
// it is; the direction starts at the owner's bone `bone`.
struct EnemyAimTarget {
    static constexpr int32_t kInstance = 1;
    static constexpr int32_t kPoint = 2;
    static constexpr int32_t kDirection = 3;
    // The normalised direction (stored), or null: another kind, a target
    // instance that is gone, an owner bone that does not exist, or a point
    // at the bone itself.
    const qel::Vector3* GetDirection();

    Instance* owner = nullptr;
    qel::InstanceHandle target;
    int32_t kind = 0;
    qel::Vector3 point;
    qel::Vector3 direction;
    int32_t bone = -1;
};

// The states' aim record: four 16-byte entries from the global template, and
// its marker.
struct EnemyAimRecord {
    qel::Vector4 entries[4];
    int32_t marker = -666;
};

// One shape attached to a bone: {geometry, shape record, value, index}, with
// its group (8 hurt, 9 hit), whether it takes damage in the current set, and
// the owner record its geometry names.
struct EnemyAttachedShape {
    Geometry* geometry = nullptr;
    const EnemyAttachedShapeRecord* record = nullptr;
    float value = 0.0f;
    int32_t index = 0;
    int32_t group = 0;
    uint8_t takesDamage = 0;
    GeometryOwner owner;
};

class EnemyDataBlock {
public:
    // Builds every member for the instance in the order they are declared:
    // the behaviour process has joined "Behavior" when it returns, the
    // behaviour context holds no tree yet (the birth builds it) and the owner
    // handle is set last.
    explicit EnemyDataBlock(Instance* instance);
    // Releases the members in their fixed order (ai/enemy_birth.cpp).
    ~EnemyDataBlock();
    EnemyDataBlock(const EnemyDataBlock&) = delete;
    EnemyDataBlock& operator=(const EnemyDataBlock&) = delete;

    // Markup the enemies use: the item's flags carry any of 0x0E000000.
    static bool AcceptsMarkup(const MarkupItem* item);
    // The block's processes that are listed now.
    int32_t CountListedProcesses() const;

    qel::InstanceHandle owner;
    EnemyFlagSet flags;
    uint32_t collisionSwitchMask[3] = {0, 0, 0};
    EnemyWeapon weapons[3];
    EnemyHealthPack healthPack;
    EnemyFirstThings firstThings;
    EnemyProxyAdjust proxyAdjust;
    EnemyOnScreen onScreen;
    EnemyComponentSelector selector;
    EnemySensesControl senses;
    EnemySensesPositionUpdate sensesPositionUpdate;
    EnemyAnimDriver animDriver;
    EnemyGrounding grounding;
    EnemyBehaviorTreeContext behaviorContext;
    EnemyBehaviorProcess behaviorProcess;
    EnemyStateMachine stateMachine;
    EnemyMessageCallback messageCallback = nullptr;
    EnemyQueryCallback queryCallback = nullptr;
    EnemyNavLayer navLayer;
    PathProbe routeRequest;
    EnemyRouting routing;
    EnemyDifficultyRecord difficulty;
    EnemyNapRecord napRecord;
    EnemyCombat combat;
    EnemyPositionTracker positionTracker;
    EnemyPatrolPath patrolPath;
    EnemyTacticTracker tacticTracker;
    EnemyMoveByStatus moveBy;
    EnemyPushAccumulator pushes;
    EnemyVariantRegistration variant;
    EnemyScratchWords scratch;
    EnemyAreaBlock areaBlock;
    EnemyRecentHits recentHits;
    EnemyTargetSlots targetSlots;
    float half = 0.5f;
    EnemySpawnData spawnData;
    EnemyAimTarget aimTarget;
    EnemyMotionHistory motionHistory;
    EnemyTargeting targeting;
    EnemyAimRecord aimRecord;
    uint32_t slowMotionStamp = 0;      // ms: when the time-scale exemption began
    float savedFrameTime = 0.0f;       // the frame time while the process handler runs
    qel::DynArray<EnemyAttachedShape> attachedShapes;
    Mover3D* mover = nullptr;       // the path-finding kit's 3D mover of a flying enemy, null when none
    int32_t stateWord = 0;
    qel::InstanceHandle linkedInstance;   // a second instance that dies with the enemy

    // Kept with the block besides: the status word, the animation-event byte,
    // the mover-drives word, the pending attachment, the motion carrying gives
    // it, and the behaviour's override record (while its flag is set, its
    // query component replaces the chain's).
    uint32_t statusFlags = 0;
    uint8_t animEventByte = 0;
    int32_t moverDrives = 0;
    EnemyAttach attach;
    int32_t groundingUpdates = 0;
    qel::Vector3 carryVector;
    const uint8_t* overrideRecord = nullptr;
    uint8_t overrideActive = 0;
    // The posture (1 crouched, set and cleared by the posture states) and the
    // locomotion request.
    uint8_t crouched = 0;
    EnemyLocomotionRequest locomotion;
    // The last hit, the time a stun lasts until and the despawn request.
    EnemyLastHit lastHit;
    GameTime stunUntil{};
    EnemyDespawnRequest despawn;
    // The hit reactions' cooldowns and last entry, and the flag the hit
    // filter raises for a hit it removes.
    EnemyHitReactionState hitReaction;
    uint8_t hitFiltered = 0;
    // 1 after a remote copy snapped back, 0 while it flies a replicated jump.
    uint8_t snapped = 1;
    // 1 once a jump has landed; cleared at the take-off.
    uint8_t jumpLanded = 0;
    // The head's look-at: whom it looks at, its mode (1 looking, 3 stopping)
    // and the look-at tuning's look mode.
    qel::InstanceHandle lookAtTarget;
    int32_t lookAtMode = 0;
    int32_t lookAtParam = 0;
    // The word that keeps a melee scoot going past its lunge time (the
    // combat states' look points are the animation driver's head look).
    int32_t alwaysScoot = 0;
    // The second value the aim queries hand a target with query 222.
    float aimValue = 0.0f;
    // The moving attacks the locomotion states may start, resolved when a
    // move begins: first ranged, second ranged, melee.
    const EnemyMoveAttackDef* movingAttacks[3] = {nullptr, nullptr, nullptr};
    // When the enemy's latest search for a lost target began.
    GameTime searchStartTime{};
    // The hits taken just before death, for the ragdoll, and the ragdoll
    // flags (kEnemyRagdoll...).
    HitRecord deathHits;
    uint32_t ragdollFlags = 0;
    // The stun meter and its flush word; the byte a regeneration sets when
    // it has finished (cleared while the enemy lies).
    EnemyStunMeter stunMeter;
    int32_t stunFlush = 0;
    uint8_t regenerationFinished = 0;
    // The attack states' marks: an attack is pending (cleared by the
    // finish), the attack-state byte the exits clear, the reaction word a
    // finished burst sets and the burst word it clears.
    uint8_t attackPending = 0;
    uint8_t attackStateByte = 0;
    int32_t reactionWord = 0;
    int32_t burstWord = 0;
    // The panic record, the close-combat state, the last move and the
    // prepared jump (see their records).
    EnemyPanicRecord panic;
    EnemyCloseCombatState closeCombatState;
    EnemyLastMove lastMove;
    EnemyJumpRecord jump;
    // The hit states' jump flag byte, and the panic a hit leaves for its
    // end: from when it may start, the threat and the reaction data it
    // hands to the panic choice (not the panic record above).
    uint8_t jumpFlag = 0;
    GameTime panicWaitTime{};
    qel::InstanceHandle panicThreat;
    const void* panicReactionData = nullptr;
    // 1: the hit reactions come from the alternate record.
    int32_t reactionMode = 0;
    // The melee attack the melee states last entered with, and 1 once one
    // is set (read by the behaviours and the hit reactions); the grab-hold
    // word, while set a brush-off ends the wrestle at once.
    const EnemyAttackDef* meleeDefinition = nullptr;
    uint8_t meleeDefinitionValid = 0;
    int32_t grabHold = 0;
    // Non-zero while the routing is busy: MeleeZombie waits for it.
    int32_t routingBusy = 0;
    // The alertness meter of a napping enemy.
    NapMeter napMeter;
};

// Ragdoll flags: running, forbidden, and what a death sets.
inline constexpr uint32_t kEnemyRagdollRunning = 0x100;
inline constexpr uint32_t kEnemyRagdollForbidden = 0x200;
inline constexpr uint32_t kEnemyRagdollDeathBits = 0x1E;

// An enemy a remote peer drives: it has a network controller and the remote
// flag; it takes no state request and mirrors its partner's frames.
bool ENEMY_IsRemoteControlled(const Instance* instance);
// The enemy's block: null for an instance without an extra-data link block,
// one that is not of the enemy class, or before birth and after teardown.
EnemyDataBlock* ENEMY_GetData(const Instance* instance);
