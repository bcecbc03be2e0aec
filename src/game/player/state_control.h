// The player's state control: each player character runs two agents
// (0 locomotion and full body, 1 combat and upper body), each a hierarchical
// state machine whose states, transitions and properties are data
// (player_object_data.h) and whose behaviour comes from functions reached by
// id through the agent's own link array of 361 entries. Condition, property
// and activity ids share the id space but are unrelated.
//
// The graph data must have passed PLAYER_CheckObjectData: the agent indexes
// states, transitions and link entries without checking them again. Main
// thread only; the manager, the property generation and the agents have no
// locks.
#pragma once
#include <cstdint>
#include <vector>

#include "core/math/matrix.h"
#include "core/math/quat.h"
#include "core/math/vector.h"
#include "game/player/player_object_data.h"
#include "game/player/move_stick_filter.h"
#include "game/player/pelvis_controller.h"
#include "game/player/player_events.h"
#include "game/statecontrol/sc_shared_routines.h"
#include "game/traversal/markup_traversal.h"
#include "game/traversal/beam_balance.h"
#include "game/player/turn_blend.h"
#include "game/statecontrol/sc_vault_squeeze.h"

struct Instance;
struct NetworkController;
class Agent;
class Player;
class AnimProcessor;
class UberObjectSection;

inline constexpr int32_t kLinkCount = 361;

// What a condition function keeps for one evaluation stamp.
struct ConditionScratch {
    Agent* agent = nullptr;
    uint32_t stamp = 0;
    int32_t value = 0;
    int32_t extra = 0;   // the condition's own word
};

using SCConditionFunction = bool (*)(Agent* agent, ConditionScratch* scratch, const SCCondition* item);
using SCPropertyFunction = void (*)(Agent* agent, const SCProperty* item);
using SCActivityFunction = void (*)(Agent* agent);

// The six activity slots of a link entry, in the entry's order.
enum SCActivitySlot : int32_t {
    kSCAfterEnter = 0,
    kSCAfterEnterShared = 1,
    kSCEnter = 2,
    kSCEnterShared = 3,
    kSCExit = 4,
    kSCPerFrame = 5,
    kSCActivitySlots = 6,
};

struct LinkEntry {
    int32_t id = -1;
    uint16_t propertyStamp = 0;
    SCConditionFunction condition = nullptr;
    SCPropertyFunction property = nullptr;
    SCActivityFunction activities[kSCActivitySlots] = {};
    const SCProperty* propertyValue = nullptr;   // in force for this id, or null
    ConditionScratch scratch;

    // The value in force read as a float / bool: false with `out` untouched
    // when there is none.
    bool ReadFloat(float* out) const;
    bool ReadBool(uint8_t* out) const;
};

// Table rows; a table ends with (and registers) its row of id 0. Only the low
// 16 bits of an id index the array.
struct SCConditionRow {
    int32_t id;
    int32_t category;   // grouping number; never read at run time
    SCConditionFunction function;
};
struct SCPropertyRow {
    int32_t id;
    SCPropertyFunction function;
};
// Row order differs from the entry's slot order.
struct SCActivityRow {
    int32_t id;
    SCActivityFunction afterEnter, afterEnterShared, exit, perFrame, enter, enterShared;
};

// Every id to -1, stamps, functions, slots and values to zero; scratches stay.
void ClearLinkArray(LinkEntry* entries);
// Register a table into a link array (null: nothing); return 0.
int16_t RegisterConditionRows(LinkEntry* entries, const SCConditionRow* rows);
int16_t RegisterPropertyRows(LinkEntry* entries, const SCPropertyRow* rows);
int16_t RegisterActivityRows(LinkEntry* entries, const SCActivityRow* rows);

// The one manager: the default link array every agent starts from. It lives
// while an agent does (or from the first Get), freed with the last agent.
class StateControlManager {
public:
    static StateControlManager* Get();
    // Whether a manager exists (tests).
    static bool Exists();
    // An agent's use ends; the last one frees the manager and resets the
    // property generation.
    static void ReleaseUse();

    int32_t userCount = 0;
    int32_t agentCounter = 0;
    LinkEntry links[kLinkCount];

    int16_t RegisterConditions(const SCConditionRow* rows) { return RegisterConditionRows(links, rows); }
    int16_t RegisterProperties(const SCPropertyRow* rows) { return RegisterPropertyRows(links, rows); }
    int16_t RegisterActivities(const SCActivityRow* rows) { return RegisterActivityRows(links, rows); }
};

// The 16-bit property generation, moved by every property pass.
extern uint16_t g_scPropertyGeneration;

// The default functions.
bool SCCondFunction_Default(Agent* agent, ConditionScratch* scratch, const SCCondition* item);
void SCActFunction_Default(Agent* agent);
void SCPropFunction_Default(Agent* agent, const SCProperty* item);

// Typed property readers (null reads false / 0). Mismatched types convert,
// with the listed warnings on the state-control channel.
bool SCPROPERTY_GetBool(const SCProperty* item);
float SCPROPERTY_GetFloat(const SCProperty* item);
int32_t SCPROPERTY_GetInt(const SCProperty* item);
// The TuningData a type-42 item names; null when the offset is 0.
const TuningData* SCPROPERTY_GetTuning(const SCProperty* item);
// A float, int or TuningData item (types 12, 13, 17, 42) as a rate of at
// least 0.001; 0 for other types.
float SCPROPERTY_GetRate(const SCProperty* item);
// The registry defaults of ids 26 and 43 (the playback rate of the agent's
// processor; 43 goes first when both hold a rate) and 58-60 (blend
// parameters 0-2).
void SCPropertyFunction_PlaybackRate(Agent* agent, const SCProperty* item);
void SCPropertyFunction_PlaybackRate43(Agent* agent, const SCProperty* item);
void SCPropertyFunction_BlendParameter(Agent* agent, const SCProperty* item);
// The registry default of id 308: a set flag (a bool item) takes the owner's
// proxy capsule out of collision; anything else puts it back.
void SCPropertyFunction_ProxyCollision(Agent* agent, const SCProperty* item);

// The condition protocol's helpers.
inline int32_t SCCond_GetComparison(const SCCondition* item) {
    return item->marker == kSCConditionTuningMarker ? kSCComparisonFromTuning : item->comparison;
}
inline bool SCCond_IsNegated(const SCCondition* item) { return (item->flags & kSCConditionNegate) != 0; }
// The operand as an integer: the literal, or the owner's TuningData entry it
// names (floats truncated, bools 0/1; an index outside the table reads 0).
int32_t SCCond_GetOperandInt(const SCCondition* item, Agent* agent);
float SCCond_GetOperandFloat(const SCCondition* item, Agent* agent);
// Compare `value` with the operand; mode 0 equal, 1 at least, 2 at most; the
// negate bit inverts. Values are cached per evaluation stamp by the caller.
bool SCCond_CompareInt(Agent* agent, const SCCondition* item, int32_t value, int32_t mode);
bool SCCond_CompareFloat(Agent* agent, const SCCondition* item, float value, int32_t mode);
// The cache rule: true when `scratch` holds this agent's value for its
// current stamp (in `value`); otherwise the caller computes and Store()s.
bool SCCond_Cached(Agent* agent, const ConditionScratch* scratch);
void SCCond_Store(Agent* agent, ConditionScratch* scratch, int32_t value);
// The scratch's value for this stamp, measured (and stored) when stale.
inline int32_t SCCond_Measured(Agent* agent, ConditionScratch* scratch, int32_t (*measure)(Agent*)) {
    if (!SCCond_Cached(agent, scratch)) SCCond_Store(agent, scratch, measure(agent));
    return scratch->value;
}

bool SCTransition_HasTag(const SCTransition* t, int16_t tag);

// ---- the generic conditions and the shared condition tests ----
// The owner's TuningData entry `index` as an integer (floats truncated, bools
// 0/1, 0 when there is none) or as a float (other kinds 0.0).
int32_t SCCond_TuningIntOperand(Agent* agent, int32_t index);
float SCCond_TuningFloatOperand(Agent* agent, int32_t index);
// Measured integer against the operand: mode 1 at least, 2 at most, any other
// equal; then the negate bit.
bool SCCondTest_CompareInt(Agent* agent, ConditionScratch* scratch, const SCCondition* item, int32_t value,
                           int32_t mode);
// A status condition: the scratch keeps this evaluation's result (bit 0) and
// the previous evaluation's (bit 1); comparisons 0 off, 1 on, 2 went off, 3
// went on.
using SCStatusTest = bool (*)(Agent* agent, const SCCondition* item);
bool SCCondTest_DeferStatusCheck(Agent* agent, ConditionScratch* scratch, const SCCondition* item, SCStatusTest test);
// The move-speed zone (1, 2, 4, 8) of `speed` with hysteresis; comparisons
// 21-25.
bool SCCTest_MoveSpeed(Agent* agent, ConditionScratch* scratch, const SCCondition* item, float speed);
struct MarkupItem;
// Whether a wall-hug move in zone 51-53 has room at `position` along `item`.
bool WallHugCheckClearance(const MarkupItem* item, int32_t zone, float position, Agent* agent);
// The snapshot chain the current track's root motion runs from: the
// transition's, while the track has the root-motion flag; else null.
void* AnimProcessor_RootMotionBlock(AnimProcessor* processor);
// Whether the processor's current track runs the root motion of a transition.
bool AnimProcessor_IsRootMotionActive(AnimProcessor* processor);

bool SCCondFunction_StateCode(Agent* agent, ConditionScratch* scratch, const SCCondition* item);
bool SCCondFunction_TimeInState(Agent* agent, ConditionScratch* scratch, const SCCondition* item);
bool SCCondFunction_HasQueuedTrans(Agent* agent, ConditionScratch* scratch, const SCCondition* item);
bool SCCondFunction_Jump(Agent* agent, ConditionScratch* scratch, const SCCondition* item);
bool SCCondFunction_AnimationEnded(Agent* agent, ConditionScratch* scratch, const SCCondition* item);
bool SCCondFunction_AnimationTransitioning(Agent* agent, ConditionScratch* scratch, const SCCondition* item);
bool SCCondFunction_AnimationTransitioningProcessor0(Agent* agent, ConditionScratch* scratch,
                                                     const SCCondition* item);
bool SCCondFunction_AnimationTransitioningProcessor1(Agent* agent, ConditionScratch* scratch,
                                                     const SCCondition* item);
bool SCCondFunction_AnimationMirrored(Agent* agent, ConditionScratch* scratch, const SCCondition* item);
bool SCCondFunction_InWater(Agent* agent, ConditionScratch* scratch, const SCCondition* item);
bool SCCondFunction_AnimationCriticalSection(Agent* agent, ConditionScratch* scratch, const SCCondition* item);
// The owner's velocity heading relative to its facing through the sector test
// (58, 64) or the left/right test (60); not cached here, the tests cache.
bool SCCondFunction_VelocityMoveDir(Agent* agent, ConditionScratch* scratch, const SCCondition* item);
bool SCCondFunction_VelocityMoveDirLeftOrRight(Agent* agent, ConditionScratch* scratch, const SCCondition* item);

// The move-direction tests of an angle (radians, relative to the facing). The
// sector test: bounds from properties 134-137 (degrees; with property 141 from
// the current weapon's answer to query 54 when that is finite), hysteresis
// 140 toward the previous sector, property 9 mirroring on a mirrored processor;
// comparisons 26-48 name forward, back, left or right. The left/right test:
// comparisons 28 left, 29 right. Both keep the sector per evaluation stamp and
// in the motion block.
bool PSCCF_MoveDirTest(Agent* agent, ConditionScratch* scratch, const SCCondition* item, float angle);
// "--- <name> unhandled condition (<comparison>) ---" on the condition channel.
void SCCond_Unhandled(const char* name, int32_t comparison);
bool PSCCF_MoveDirLeftOrRight(Agent* agent, ConditionScratch* scratch, const SCCondition* item, float angle);
// The sector (1 forward, 2 back, 4 left, 8 right) of `angle`, stored in the
// motion block.
int32_t PSCCF_MoveDirSectorOf(Agent* agent, float angle);
// The sector of a direction vector by yaw (properties 134-137, defaults 45,
// 135, -135, -45) and its pitch flags (16 at most property 138, else 32 at
// least 139; defaults 45, -45); comparisons 26-39 (38 flag 32, 39 flag 16).
// Cached per evaluation stamp.
bool PSCCF_MoveDirSpherical(Agent* agent, ConditionScratch* scratch, const SCCondition* item,
                            const qel::Vector3& direction);
// The five-case test of a direction code (1-4) a condition cached in its
// scratch: 49-52 code 1-4, 53 no code; other comparisons are false whatever
// the negate bit.
bool SCCond_DirectionCase(Agent* agent, ConditionScratch* scratch, const SCCondition* item);
// The player's movement-stick conditions: 57 the stick magnitude through
// SCCTest_MoveSpeed (agent 1 on its link parent's properties and zone memory,
// false without one), 75 the motion block's move speed, 58 the stick
// direction by comparison through PSCCF_MoveDirTest, 60 left or right, 72 the
// held heading against the facing.
bool PSCCF_MoveSpeed(Agent* agent, ConditionScratch* scratch, const SCCondition* item);
bool PSCCF_MoveSpeedLinked(Agent* agent, ConditionScratch* scratch, const SCCondition* item);
bool PSCCF_MoveSpeedPlayer(Agent* agent, ConditionScratch* scratch, const SCCondition* item);
bool PSCCF_MoveDir(Agent* agent, ConditionScratch* scratch, const SCCondition* item);
bool PSCCF_StickLeftOrRight(Agent* agent, ConditionScratch* scratch, const SCCondition* item);
bool PSCCF_HeldHeadingVsFacing(Agent* agent, ConditionScratch* scratch, const SCCondition* item);
// 78-80: the stick's angle relative to the player in degrees against the
// operand (at least, at most, equal).
bool PSCCF_StickAngleDegrees(Agent* agent, ConditionScratch* scratch, const SCCondition* item);
// 59: the stick's heading against the heading to the player's aim point; 67:
// that heading against the facing (both through PSCCF_MoveDirTest).
bool PSCCF_MoveDirToAimPoint(Agent* agent, ConditionScratch* scratch, const SCCondition* item);
bool PSCCF_AimPointVsFacing(Agent* agent, ConditionScratch* scratch, const SCCondition* item);
// 64: the owner's velocity in the player's frame (26-29) or against the
// heading to the stick point (30-33); 76: the stick's heading against the
// heading to the stick point (both through PSCCF_MoveDirTest).
bool PSCCF_MoveDirMomentum(Agent* agent, ConditionScratch* scratch, const SCCondition* item);
// 62: the move stick's direction code (1 forward, 2 back, 3 left, 4 right,
// 0 at rest), cached per stamp, through SCCond_DirectionCase.
bool PSCCF_MoveRequestKind(Agent* agent, ConditionScratch* scratch, const SCCondition* item);
// The support's slope against the facing: 1 facing up it, 2 down it (the
// slope's part along the facing is the larger), else 4 across to the
// positive-yaw side, 3 to the other; 0 without a support segment.
int32_t PSCCF_SupportSlopeMeasure(Agent* agent);
// 63: that measure while the support is flagged 0x1000000 or horizontal
// enough, else 0; cached per stamp; comparisons 49-53 as SCCond_DirectionCase.
bool PSCCF_SupportSlopeDir(Agent* agent, ConditionScratch* scratch, const SCCondition* item);
bool PSCCF_SupportSlopeTest(Agent* agent, ConditionScratch* scratch, const SCCondition* item);
// 65: the flat downhill direction in the player's frame (26-29) or against
// the heading to the aim point (30-33).
bool PSCCF_MoveDirDownhill(Agent* agent, ConditionScratch* scratch, const SCCondition* item);
// 48: the motion block's attach-height latch as it stood; afterwards it is
// set when the attach height error is within the object data's tolerance x
// 3.1605 or the attach countdown (the jump target's timer) has run out.
bool PSCCF_AttachHeightReached(Agent* agent, ConditionScratch* scratch, const SCCondition* item);
// 49-51: the segment the player stands on along its support (the support
// position truncated; 0 without a player) against the operand: 49 equal, 50
// at least, 51 at most.
bool PSCCF_PlayerCounter(Agent* agent, ConditionScratch* scratch, const SCCondition* item);
bool PSCCF_StickDirToStickPoint(Agent* agent, ConditionScratch* scratch, const SCCondition* item);
// 82: the aim stick's length against the speed zones; 100 while the player
// aims with the mouse and the mouse is in use.
inline constexpr float kAimSpeedMouse = 100.0f;
bool PSCCF_AimSpeed(Agent* agent, ConditionScratch* scratch, const SCCondition* item);
// 98, 99: the edge rule's kind equals the operand (98 only while the rule is
// valid); 100, 101 its response in the player's situation (grapple attached,
// markup near, engaged) by the variant of property 159; 102, 103 the further
// responses, where away from markup 2 reads 0 and 9 reads 7. No rule reads 0.
bool PSCCF_EdgeRuleKind(Agent* agent, ConditionScratch* scratch, const SCCondition* item);
bool PSCCF_EdgeRuleResponse(Agent* agent, ConditionScratch* scratch, const SCCondition* item);
bool PSCCF_EdgeRuleResponseExtra(Agent* agent, ConditionScratch* scratch, const SCCondition* item);
// A markup timer runs while its item is enabled and less than 2 frames have
// passed since its stamp.
struct PlayerMarkupTimer;
bool PlayerSC_MarkupTimerActive(const PlayerMarkupTimer* timer);
// 40 of the sector test: the stick's own sector (its angle relative to the
// facing) tested with the fixed comparison 26-29 of the zone just found.
bool PSCCF_MoveDirByZone(Agent* agent, int32_t zoneCase);
// The stick's heading against the movement vector (61), against the first
// attach record's point (68); the stick or the facing against the segment of
// the item the player is attached to (69, 70, 77; 73 by sector, 74 left or
// right; 81 folded to the nearer end); the unbalanced sway (66); the
// direction to the attach point in the owner's frame (71).
bool PSCCF_MoveDirVsVector(Agent* agent, ConditionScratch* scratch, const SCCondition* item);
bool PSCCF_MoveDirUnbalanced(Agent* agent, ConditionScratch* scratch, const SCCondition* item);
bool PSCCF_MoveDirToAttachPoint(Agent* agent, ConditionScratch* scratch, const SCCondition* item);
bool PSCCF_MoveDirAlongAttach(Agent* agent, ConditionScratch* scratch, const SCCondition* item);
bool PSCCF_MarkupHeadingFacing(Agent* agent, ConditionScratch* scratch, const SCCondition* item);
bool PSCCF_MoveDirAlongMarkupStick(Agent* agent, ConditionScratch* scratch, const SCCondition* item);
bool PSCCF_FacingAlongMarkup(Agent* agent, ConditionScratch* scratch, const SCCondition* item);
bool PSCCF_MoveDirSphericalToAttach(Agent* agent, ConditionScratch* scratch, const SCCondition* item);
// `angle` minus the heading of the attach item's segment at the attach
// position, wrapped; the two ends of the segment count alike except for
// condition 70; then the sector test. Without an attach item the negate bit.
bool PSCCF_MarkupHeadingTest(Agent* agent, ConditionScratch* scratch, const SCCondition* item, float angle);
// `yaw` against the segment of the player's current markup item (which 0) or
// of its attach target's item (which 1) at the player's position along it,
// folded to the segment's nearer end, then the sector test. Without the item
// the negate bit.
bool PSCCF_MoveDirAlongMarkup(Agent* agent, ConditionScratch* scratch, const SCCondition* item, float yaw,
                              int32_t which);
// The water-depth band of the player: 174 none, 175 wet, 176-179 at least
// band limit 1-4 of the object data. 242-244 equal / at most (none read as
// 181) / at least; 245-247 the same for a swimmer (out of the water is 174),
// where property 349 with operand 179 and the surface lock holds.
bool PSCCF_WaterDepth(Agent* agent, ConditionScratch* scratch, const SCCondition* item);
bool PSCCF_WaterDepthSwim(Agent* agent, ConditionScratch* scratch, const SCCondition* item);
// The water the player is in at the owner (248-253; all false or 0 out of the
// water): 248 the current's direction along the owner's axes (181 none,
// 182/183 +-row 1, 184/185 +-row 0, 186/187 +-row 2, within 45 degrees);
// 249/250 its speed at most / at least the operand, 251-253 the wave height
// (at most, at most, at least), both quantised to 1/4096; 255 the swim byte;
// 259 property 358 as a status.
bool PSCCF_Water_CurrentDirection(Agent* agent, ConditionScratch* scratch, const SCCondition* item);
bool PSCCF_Water_CurrentSpeed(Agent* agent, ConditionScratch* scratch, const SCCondition* item);
bool PSCCF_Water_WaveHeight(Agent* agent, ConditionScratch* scratch, const SCCondition* item);
bool PSCCF_Water_AgentFlag(Agent* agent, ConditionScratch* scratch, const SCCondition* item);
bool PSCCF_StatusProperty358(Agent* agent, ConditionScratch* scratch, const SCCondition* item);
// The item's condition id, sign-extended.
inline int32_t SCCondition_GetId(const SCCondition* item) { return static_cast<int32_t>(item->id); }
// The generic conditions of the default table (ends with its id-0 row).
const SCConditionRow* SC_GetGenericConditionTable();

// Transition tags.
inline constexpr int16_t kSCTagWaitAnimEvent = 1;
inline constexpr int16_t kSCTagMirror = 2;
inline constexpr int16_t kSCTagReenter = 4;
inline constexpr int16_t kSCTagUnmirror = 5;
inline constexpr int16_t kSCTagTriggerQueued = 6;
inline constexpr int16_t kSCTagWaitCriticalSection = 7;

// Network controller flags the transition pass reads: a local controller
// that sends transitions, a remote one that drives the player.
inline constexpr uint32_t kControllerSendsTransitions = 0x20;
inline constexpr uint32_t kControllerRemoteDriven = 0x10;

inline constexpr int32_t kSCEventAnimationEnd = 21;   // the state animation ended
inline constexpr int32_t kSCPropertyChainTransitions = 1;
inline constexpr int32_t kSCPropertyCriticalSection = 11;
inline constexpr int32_t kSCPropertyTypeInherit = 44;
inline constexpr int32_t kSCMessageForcedProperties = 500;

// The move keys of the moves made so far in a sequence (at most six).
struct MoveSequenceHistory {
    static constexpr int32_t kCapacity = 6;
    int32_t keys[kCapacity] = {};
    int32_t count = 0;
};

// The support attach turn: the heading it turns to and the base heading it
// is chosen from (by the move input's mode), then settles on.
struct AttachHeading {
    float target = 0.0f;
    float base = 0.0f;
    static float Choose(AttachHeading& block, Agent* agent);
    static void Settle(AttachHeading& block, Agent* agent);
};

// An agent's timing block: message 456 clears the first word, 458 stamps
// the second with the game time, 459 refreshes it.
struct AgentTimers {
    int32_t first = 0;
    uint32_t second = 0;
    int32_t refreshes = 0;
    // Least form until the timers' owner reads them: the refresh is counted.
    void Refresh(int32_t) { ++refreshes; }
};

// The working record of the activity functions; the agent itself uses the
// fields named here.
struct AgentMotion {
    int32_t animRequest = 0;            // handle of the state animation played last
    int32_t animEventCounter = 0;       // 0 at animation start, down while it plays, 1 at its event, then up
    float oneShotRate = 0.0f;           // > 0: applied to the next state animation
    int32_t oneShotDuration = 0;        // > 0: the same, as a duration
    int32_t previousCriticalSection = 0;
    int32_t updateCounters[4] = {};
    uint8_t fallingByte = 0;            // set while the motion falls (condition 125); cleared by the player's state control
    uint8_t attachHeightLatch = 0;      // the attach reached its height (condition 48); cleared on every state change
    uint8_t stateChangeByte = 0;        // cleared on every state change
    float unsetValue = -1.0f;
    float target[3] = {};               // the locomotion activities' target vector
    int32_t lastSpeedZone = 0;          // SCCTest_MoveSpeed's zone of the previous evaluation (1, 2, 4, 8)
    int32_t sectorFlags = 0;            // the move-direction sector of the previous test (1 fwd, 2 back, 4 left, 8 right)
    int32_t equipmentKey = 0;           // the inventory's equipment key as the agent last saw it
    float markTime = 0.0f;              // a run time the activities mark (condition 5 measures from it)
    float moveSpeed = 0.0f;             // the ground movement's speed (condition 75), set by the move activities
    float balanceAngle = 0.0f;          // the sway of a balancing player (condition 66), radians
    uint8_t surfaceLock = 0;            // set while a swimmer is held at the surface (condition 245-247)
    uint8_t swimByte = 0;               // set by the swim activities (condition 255)
    int32_t markupPhase = 0;            // the markup activities' phase, 0-3 (condition 166)
    MoveSequenceHistory comboHistory;   // the combo moves made so far (condition 96)
    // What the movement and air activities leave for the status conditions.
    uint8_t stateByteA = 0;             // the first and second state bytes (conditions 111, 114)
    uint8_t stateByteB = 0;
    uint8_t triggerByte = 0;            // a one-shot trigger and its companion, both used up by condition 132
    uint8_t triggerCompanion = 0;
    uint8_t motionFlag = 0;             // condition 115
    uint8_t eventLatch[2] = {};         // a motion event latch and the byte after it, used up by condition 133
    uint32_t wallContactTick = 0;       // game time (ms) of the last wall contact; 0 none (condition 121)
    float arc[3] = {};                  // the jump arc vector the arc-height test reads (condition 120)
    float timer = 0.0f;                 // condition 140
    int32_t counter = 0;                // condition 143, against the object data's limit
    // Where the last landing probe found ground to get onto: the point
    // before the ledge, then the ground point on it (condition 119).
    qel::Vector3 landing[2];
    // Property 332's set and clear masks and property 302's physics-switch byte.
    uint32_t setMask = 0;
    uint32_t clearMask = 0;
    uint8_t physicsSwitch = 0;
    // A mirror the processor takes when property 49 resyncs it, and whether
    // one waits.
    uint8_t pendingMirror = 0;
    uint8_t pendingMirrorValue = 0;
    uint8_t limbBytes[3] = {};          // which limb-lock settings are in force (foot 77, 78, 80)
    int32_t lastScriptUnitEvent = -1;   // the value property 234 last raised
    // The ground steering: the stored target heading, the last heading delta
    // (wrapped into -pi..pi), the smoothed steering direction and the copy of
    // the player's stick point. The support timer runs while the player is off
    // the ground; groundContactTick is the game time (ms) of its last contact.
    float targetHeading = 0.0f;
    float lastHeadingDelta = 0.0f;
    qel::Vector4 steering;
    qel::Vector4 stickPoint;
    uint8_t supportTimerRunning = 0;
    uint32_t groundContactTick = 0;
    qel::Vector4 pushVector;   // the extra push the foot speed adds along (property 175)
    // The locomotion activities: where the state started and was last, the
    // smoothed turn blend and the torso twist.
    qel::Vector3 startPosition;
    qel::Vector3 lastPosition;
    float smoothedTurn = 0.0f;
    float twist = 0.0f;
    // The pelvis state's motion word and the spine bend word.
    int32_t pelvisMotion = 0;
    int32_t spineBend = 0;
    uint8_t positionsSampled = 0;   // the two positions hold samples (the slope estimate reads them)
    // The support attach turn's headings, and the turn word the mode-16 and
    // -17 turns clear.
    AttachHeading attachHeading;
    int32_t turnWord = 0;
    // The frames over which the state lines the root up with its target (0
    // or less: over the whole animation).
    int32_t alignFrames = 0;
    int32_t landingWord = 0;   // what the landing state has seen so far; 0 on entering it
    // The recovery countdown (frame units): its time and the rate a re-arm
    // extends it by (0: a re-arm starts it afresh from the object data).
    struct Recovery {
        float time = 0.0f;
        float rate = 0.0f;
    } recovery;
    // The four contacts the state's moves met and the two flags kept with
    // them.
    struct Contact {
        Instance* instance = nullptr;
        qel::Vector4 point;
        qel::Vector4 normal;
    };
    struct Contacts {
        Contact entries[4];
        uint8_t flags[2] = {};
    } contacts;
    // The balance beam the player walks: its facing yaw on the beam
    // (radians, [0, 2pi)), the segment, the sway drawn for it (two values,
    // an angle in radians, its direction, a value of the tuning) and the
    // sway phase.
    struct Beam {
        float yaw = -1.0f;   // -1: no beam walked yet
        float yawOffset = 0.0f;
        int32_t segment = -1;
        float sway[2] = {};
        float swayAngle = 0.0f;
        uint8_t swayDirection = 0;
        float swayValue = 0.0f;
        float phase = 0.0f;
    } beam;
    // What the message handling and the markup-frame activities keep: the
    // counter an impact sets negative (message 155), the timing block, the
    // prompt slot, the engagement value (agent 1, message 145) and whether
    // the last probe ahead hit.
    int32_t impactCounter = 0;
    AgentTimers timers;
    PromptSlot prompt;
    int32_t engagementValue = 0;
    uint8_t rayHit = 0;
    // The in-air process: the time summed while it runs (frame-time units)
    // and the gameplay frame at which the agent last heard message 458 (0 or
    // less: never); an approach to a surface runs for 99 frames after it.
    float fallTimer = 0.0f;
    int32_t approachStamp = 0;
    // Falling damage was applied in this entry of the landing state.
    uint8_t fallDamageApplied = 0;
    MarkupLookaheadState lookahead;   // what the markup lookahead saw last
    MarkupClearanceState clearance;   // what the markup clearance check measured
    // The turn the aim and the heading modes made this frame, per frame
    // unit: the yaw and pitch rates the aim reports and the turn-rate value
    // of the smooth turn (radians; 0 on a paused frame).
    float yawRate = 0.0f;
    float pitchRate = 0.0f;
    float turnRateValue = 0.0f;
    float leanAngle = 0.0f;           // degrees; the lean blend of property 12 reads it
    float lookPitchOffset = 0.0f;     // radians the current state tilts the head look down by
    int32_t yawBlendFrames = 0;       // the frames the body has eased toward its yaw alone
    uint32_t storedTime = 0;          // 30 Hz frames of game time a state stored as it ended
    float targetTime = 0.0f;          // frames left to the move target (the target vector)
    TurnBlend turnBlend;              // the turn states' position and rotation blend
    VaultRecord vault;                // what the vault's choice left
};

struct PendingAnimation {
    bool pending = false;
    AnimRequestRecord animation{0xFFFF, 0xFFFF};   // id -1: none
    int32_t value = 0;
    int32_t index = -1;                            // processor; -1 the agent's own
    const void* object = nullptr;                  // the object the request plays from (null: the owner's)
};

class Agent {
public:
    struct RequestTime {
        int32_t id;
        float time;
    };

    Agent(Instance* owner, const AgentDescriptor* descriptor);
    ~Agent();
    Agent(const Agent&) = delete;
    Agent& operator=(const Agent&) = delete;

    // Registration onto this agent's link array.
    void CopyDefaultLinks();
    int16_t RegisterConditions(const SCConditionRow* rows) { return RegisterConditionRows(links, rows); }
    int16_t RegisterProperties(const SCPropertyRow* rows) { return RegisterPropertyRows(links, rows); }
    int16_t RegisterActivities(const SCActivityRow* rows) { return RegisterActivityRows(links, rows); }
    void SetLinkParent(Agent* parent) { linkParent = parent; }
    void SetLinkChild(Agent* child) { linkChild = child; }
    // Start mode and the owner's player record; always true.
    bool SetOwner(int32_t mode, Player* player);

    void Start();
    void Stop();
    bool IsActive() const { return active; }
    void Update();
    void RunStateCallback() {
        if (stateCallback != nullptr) stateCallback(this);
    }
    // The state callback until the next state change clears it.
    void SetStateCallback(SCActivityFunction function) { stateCallback = function; }

    // One transition pass (with chaining).
    void CheckTransitions();
    // Event `eventId` (a message id, or 21 for the end of the state
    // animation): answered by the event-handler records of the current state's
    // chain, else of the initial state's; a granted transition is taken (and
    // chained as a transition pass chains). True when the answer was 1, 3 or 4
    // (a stopped agent answers 4).
    bool HandleEvent(int32_t eventId);
    const SCTransition* FindTransition(const SCState* s);
    bool TestConditions(const SCTransition* t);
    bool ChangeState(const SCTransition* t);
    // Taken and broadcast to the partner; numbers outside 1..count-1 are not.
    // False when the number is outside the run and nothing was taken.
    bool TakeTransitionAndSend(const SCTransition* t, NetworkController* controller);
    // The record of transition number n of the run, null outside 1..count-1.
    const SCTransition* TransitionByNumber(int32_t n) const;
    // The position of t in the run (-1 when it is not in it).
    int32_t TransitionNumber(const SCTransition* t) const;

    void ProcessActivities(const SCState* s);
    void EnterActivities(const SCState* s, const SCState* previous);
    void AfterEnterActivities(const SCState* s, const SCState* previous);
    void ExitActivities(const SCState* s, const SCState* next);
    bool StateHasActivity(const SCState* s, int16_t activity) const;

    void ApplyProperties();
    void ApplyStateProperties(const SCState* s, int32_t depth);
    bool StateForcesProperties(const SCState* s) const;
    void StorePropertyValue(const SCProperty* item);
    // The value in force for an id (null when none or outside the array).
    // LinkEntry::ReadFloat on entry `id` (false outside the array).
    bool ReadFloatProperty(int32_t id, float* out) const {
        return id >= 0 && id < kLinkCount && links[id].ReadFloat(out);
    }
    // LinkEntry::ReadBool on entry `id`: false, and `out` untouched, when the
    // state lacks the property.
    bool ReadBoolProperty(int32_t id, bool* out) const {
        uint8_t value = 0;
        if (id < 0 || id >= kLinkCount || !links[id].ReadBool(&value)) return false;
        *out = value != 0;
        return true;
    }
    // Pending-animation slot 0 or 1, else null.
    PendingAnimation* GetPendingAnimationSlot(int32_t i) { return i == 0 || i == 1 ? &pendingAnimations[i] : nullptr; }
    const SCProperty* GetPropertyValue(int32_t id) const {
        return id >= 0 && id < kLinkCount ? links[id].propertyValue : nullptr;
    }

    void StartStateAnimation(const SCState* s, int32_t flags);

    // 0/1 granted (the transition in *out), 2/3 matched but nothing to take
    // now, 4 no state of the chain lists the request.
    int32_t HandleRequest(const SCState* s, int32_t requestId, const SCTransition** out);
    void RecordRequestTime(const SCRequestResponse* record);
    int32_t GetRequestTime(int32_t requestId) const;

    // Graph access (the data passed the load check).
    const SCState* State(int32_t index) const;
    const SCTransition* Transition(int32_t index) const;
    const SCRequestResponse* Request(int32_t index) const;
    const SCState* Parent(const SCState* s) const { return s != nullptr ? State(s->parent) : nullptr; }
    const SCState* InitialState() const { return descriptor != nullptr ? State(descriptor->initialState) : nullptr; }
    int32_t StateIndex(const SCState* s) const;
    static const char* StateName(const SCState* s);
    // The owner's processor this agent drives, or null.
    AnimProcessor* Processor() const;
    int32_t GetAlignFrameCount() const { return motion.alignFrames; }
    void ResetContacts() { motion.contacts = AgentMotion::Contacts{}; }
    // The owner's TuningData entry, or null (also outside the table).
    const TuningData* Tuning(int32_t index) const;

    int32_t number = 0;
    const AgentDescriptor* descriptor = nullptr;
    const PlayerObjectData* objectData = nullptr;   // the owner's, for tuning and the player's values
    Instance* owner = nullptr;
    int32_t startMode = 0;
    Player* player = nullptr;
    AgentMotion motion;
    PendingAnimation pendingAnimations[2];
    bool active = false;
    float runTime = 0.0f;
    float timeInState = 0.0f;
    uint32_t stamp = 0;
    const SCState* current = nullptr;
    const SCTransition* queued = nullptr;
    const SCTransition* last = nullptr;
    SCActivityFunction stateCallback = nullptr;
    LinkEntry links[kLinkCount];
    Agent* linkParent = nullptr;
    Agent* linkChild = nullptr;
    int32_t linkDepth = 0;
    bool refusedSelfTransition = false;
    std::vector<RequestTime> requestTimes;
    bool criticalSection = false;
    // State changes taken (the exit line's count) and the state the last
    // trace line named.
    int32_t stateChanges = 0;
    // Set by the player's death reset: the agent starts over (read by the
    // state code that restarts it).
    uint8_t resetRequested = 0;
    // The link the agent is about to take, or its release state once the
    // player let go (event 459: -3 from a negative link, else -5).
    int32_t pendingLink = 0;
    // The markup traversal's room limits, flags and callback.
    MarkupTraversalState traversal;
    BeamBalanceState beamBalance;   // the beam walk of the player's first agent

private:
    // Takes a found transition as the owner's network role says; false when
    // the pass must end.
    bool TakeFound(const SCTransition* t);
    // After a taken transition: further passes while the new state asks for
    // chaining, until the state is back at `start` (or, with `stopAtPrevious`,
    // at the state the last pass left), capped at the state count.
    void ChainFrom(const SCState* start, bool stopAtPrevious);
    void RunSlots(const SCState* s, const SCState* other, int32_t ownSlot, int32_t sharedSlot);
    SCConditionFunction ConditionOf(int32_t id);
};

// Who is told about state changes (the running game's trace); null: nobody.
using AgentStateHook = void (*)(const Agent* agent, const SCState* from, const SCTransition* t);
void SC_SetStateHook(AgentStateHook hook);


// The player's container of its two agents.
class PlayerStateControl {
public:
    // One agent per descriptor of the owner's player object data (at most two),
    // each with the defaults and the player's tables of its slot; agent 1 then
    // follows agent 0 when its descriptor names agent 0's.
    explicit PlayerStateControl(Instance* owner);
    // Built over descriptors directly (tests), with the same tables.
    PlayerStateControl(Instance* owner, const PlayerObjectData* data);
    virtual ~PlayerStateControl();
    PlayerStateControl(const PlayerStateControl&) = delete;
    PlayerStateControl& operator=(const PlayerStateControl&) = delete;

    void Start(Player* player);
    void Stop();
    void Update(Player* player);
    // The state animation of the agent driving processor `processor` (1:
    // agent 1, anything else agent 0) ended: when it was still running, its
    // anim event counter becomes 1, a transition pass runs and then event 21.
    // False when event 21 was answered 1, 3 or 4 (the message is used up).
    bool OnAnimationEnd(int32_t processor);
    Agent* GetAgent(int32_t slot) const { return slot >= 0 && slot < kPlayerMaxAgents ? agents[slot] : nullptr; }
    // A message on its way to the player's own handling: the reactions of
    // the ids the state control knows, then both agents take the id as an
    // event. The message (145 rewritten to 484) when the player's handling
    // still runs: not blocked (461 under property 310) and either both agents
    // took the event or the id was one the state control handles; null when
    // it is used up. Animation ends (140-143) the state control does not take
    // return at once.
    const PlayerEvent* HandleMessage(Player* player, const PlayerEvent* message);

    Agent* agents[kPlayerMaxAgents] = {nullptr, nullptr};
    // The player's movement stick as the conditions read it (kept here: the
    // state control is what reads it).
    MoveStickFilter moveStick;
    // The player's pelvis and spine controller (PLAYER_GetPelvis binds it).
    PelvisController pelvis;
    // Message 145 as its rewritten form (484 without data).
    PlayerEvent rewritten;

private:
    void Build(Instance* owner, const PlayerObjectData* data);
};

// The button test on action index `action` of the player's action map.
bool PSCCF_Button(Agent* agent, ConditionScratch* scratch, const SCCondition* item, int32_t action);
// Property `id` read as a bool on both of the player's agents (this agent
// alone without a player); an agent without a value takes the other's, and
// with neither an id whose low byte is not 0 counts as true.
bool PlayerSC_BothAgentsPropertyTrue(Agent* agent, int32_t id);

// Idle variations of a standing player (agent 0's activity 4, per frame).
struct PlayerIdleEntry;
void IDLE_Update(Player* player);
bool IDLE_CanPlay(Player* player, const PlayerIdleEntry* entry);
void IDLE_Play(Player* player, const PlayerIdleEntry* entry);
// The generator idle choices draw from (tests seed it).
namespace qel { struct RandomGenerator; }
qel::RandomGenerator* IDLE_Random();
void PSCAF_IdleVariations(Agent* agent);
// The player steps onto a balance beam (agent 0's activity 9, after enter):
// while attached to a markup item, the beam record takes the segment under
// the player and the yaw along it (turned by pi, side 2, when the player
// faces against the segment; side 1 otherwise); a changed yaw draws the sway
// again from the object data's balance tuning and restarts its phase.
inline constexpr int32_t kBeamSideAlong = 1;
inline constexpr int32_t kBeamSideAgainst = 2;
inline constexpr int32_t kBeamStillState = 192;   // the state code in which the beam does not sway
void BEAM_AlignToSegment(AgentMotion::Beam& beam, Agent* agent);
void PSCAF_BeamAlign(Agent* agent);   // 9 Start: the agent's own beam record
// Activity 20 of both agents. Enter (and enter-shared): the state's
// animation-override slot from property 14 (type 50: slot n pending; 2 true:
// slot 0 pending; an object source: its keyed animation; any other type: slot
// 0 cleared). Per frame: a changed equipment key is stored and message 158
// goes to the player instance.
void PSCAF_SelectObjectAnimation(Agent* agent);
void PSCAF_WatchEquipmentKey(Agent* agent);
// The first entry of the section's keyed animation table with `key` plays
// from the section instance's object in `slot` (pending when that object is
// set); false, and the slot untouched, without a table or an entry.
// Property 14's 16-bit id looked up in the keyed table of the object the
// player interacts with (its engaged object): every match plays that entry
// from the object in slot 0 (value: the entry's request), pending when the
// object is set; nothing without a property, an object or a match.
void SC_SetPendingAnimationFromTable(Agent* agent);
bool UberSection_FindAnimation(const UberObjectSection* section, const SCProperty* record, int32_t key,
                               PendingAnimation* slot);
// The orientation that aims the player instance at `target`: toward it
// (horizontally) unless preferTarget is set and the target is flagged 0x80000,
// then along the stick while it is pushed (its wanted heading) or the current
// facing. A target straight above keeps the current facing. Also stored in
// `out`.
qel::Quat Player_AimOrientation(qel::Quat& out, const Instance* target, const Instance* playerInstance,
                                bool preferTarget);
// The frame of an instance's bone 0 (its own rotation and position without
// bone matrices).
qel::Matrix4 SC_InstanceRootFrame(const Instance* instance);
// Whether list `slot` (0-17) holds an item made from `instance`'s object, and
// the removal of that entry (its items leave play, the entry stays empty).
class Inventory;
bool Inventory_SlotHasObject(const Inventory* inventory, int32_t slot, const Instance* instance);
void Inventory_RemoveObject(Inventory* inventory, int32_t slot, const Instance* instance);
// Both handles of an inventory entry cleared.
struct ItemEntry;
void HandlePair_Clear(ItemEntry* pair);
// Whether a controller kind (1-4) matches a direction class (1-4): classes 1,
// 2, 3 match kinds 2, 1, 4; class 4 matches kind 3.
bool Side_DirectionMatches(int32_t kind, int32_t directionClass);

// ---- Ground steering (agent 0's activities 92-111) ----
// The steering direction the animation graph reads, in the player's frame,
// and the turn timer a turn in place sets to kSCTurnTimerStarted.
extern qel::Vector3 g_scSteeringVector;
// Publishes the steering direction (x, y, z of `vector`; w is not kept) for
// the animation graph: every writer goes through it.
void ANIM_SetSteeringVector(const qel::Vector4& vector);
extern float g_scTurnTimer;
inline constexpr float kSCTurnTimerStarted = 1.0e13f;
// Movement modes the steering picks (the movement step gives them meaning).
inline constexpr int32_t kMoveModeStand = 0;
inline constexpr int32_t kMoveModeSteer = 1;
inline constexpr int32_t kMoveModeTurnToPoint = 9;
inline constexpr int32_t kMoveModeTurnInPlace = 10;
// The movement mode with its side effects: the keep-animation byte cleared
// (all a call with the current mode does), the steering bone's controller
// released or faded when leaving, the velocity words the new mode starts from.
void SetPlayerMoveMode(Player* player, int32_t mode);
// Property 197 (else the object data's ground speed), limited by a cap 193
// between 0 and it; capOnly: property 193 alone (0 when absent).
float PSCAF_GetMaxSpeed(Agent* agent, bool capOnly);
// Whether the state animation is kept: in transition without property 194.
bool PSCAF_ResolveKeepAnimation(Agent* agent);
// Whether the player's first processor is blending into its animation.
bool PSCAF_InTransition(Agent* agent);
// The per-frame steering toward `heading`: the keep-animation rule, the speed
// blend of property 206, the smoothed direction published in the player's
// frame.
void PSCAF_SteerToward(Agent* agent, float heading);
// A turn in place toward `targetHeading` by what the current animation does
// not turn itself: mode 10 with the turn speed as the target speed.
void PSCAF_BeginTurn(Agent* agent, float targetHeading, bool addBlendTime, bool addRemainingTime, bool useStickPoint);
// The surface normal the player stands on (the fourth lane 0).
qel::Vector4& Player_GetSupportNormal(qel::Vector4& out, Agent* agent);
// The direction the player moves along (the fourth lane as stored): on a
// segment support, up without its part along the stored support normal;
// else the stored movement vector; (0, 0, 1) without a player and while the
// support timer has run 3300 ms or more since the last ground contact.
qel::Vector4& PLAYER_GetMoveDirection(qel::Vector4& out, const Agent* agent);
// The activity functions of the ground rows.
void PSCAF_SteerToMovementInput(Agent* agent);
void PSCAF_StartMove1(Agent* agent);
void PSCAF_StartMove2(Agent* agent);
void PSCAF_StartMove13(Agent* agent);
void PSCAF_SteerToStickPoint(Agent* agent);
void PSCAF_StartMove4(Agent* agent);
void PSCAF_TurnToEdge(Agent* agent);
void PSCAF_StartMove8(Agent* agent);
void PSCAF_TurnToInput(Agent* agent);
void PSCAF_SteerToInput(Agent* agent);
void PSCAF_TurnAround(Agent* agent);
void PSCAF_TrackStickPoint(Agent* agent);
void PSCAF_ClearVelocityX(Agent* agent);
void PSCAF_SetVelocityX(Agent* agent);

// ---- Locomotion activities of agent 0 ----
// 0 when b <= a; else where the height from `from` to `to` lies between a and
// b, limited to 0..1.
float HeightFraction(float a, float b, const qel::Vector3& from, const qel::Vector3& to);
// dst = src - obj (four lanes).
void Vector4Sub(const qel::Vector4& obj, const qel::Vector4& src, qel::Vector4& dst);
// A point of a path: `time` along `direction` from the second of the base's
// two vectors.
void TrajectoryPoint(qel::Vector3& out, const qel::Vector3 (&base)[2], float time, const qel::Vector3& direction);
// Blend parameter 0 of the owner's processor 0 back to 0.
void ClearBlendParameter0(Agent* agent);
// Entry i of an array of `count` entries of `size` bytes, null outside it.
const void* ArrayItemOrNull(const void* array, int32_t count, int32_t size, int32_t i);
// The player's float property 47 (45) on a running agent 0 when not 0, else
// the object data's fallback.
float PLAYER_GetTuningOrProperty47(const Player* player);
float PLAYER_GetTuningOrProperty45(const Player* player);
void PSCAF_StoreStartPosition(Agent* agent);     // 5 Start
void PSCAF_ClearBodyBlends(Agent* agent);        // 5, 8, 9 Exit
void PSCAF_FallBlend(Agent* agent);              // 8 Start, Process
void PSCAF_RateFromBlend(Agent* agent);          // 14 Start, Process
void PSCAF_ClearUpperBlends(Agent* agent);       // 18 Start, Exit
void PSCAF_TurnBlend(Agent* agent);              // 21 Process
void PSCAF_TurnBlendExit(Agent* agent);          // 21 Exit
void PSCAF_TorsoTwist(Agent* agent);             // 22 Process
void PSCAF_KeepAnimation(Agent* agent);          // 27 Entry
void PSCAF_UprightOnExit(Agent* agent);          // 34 Exit
void PSCAF_StoreAlignmentTarget(Agent* agent);   // 31 Entry
void PSCAF_LimitAnimRate(Agent* agent);          // 35 Start
void PSCAF_ReachPastAnimation(Agent* agent);     // 83 Start
void PSCAF_ReleaseMarkup(Agent* agent);          // 49 StartContinued, Exit
// With both a jump target and a current markup item: blend parameter 0 of
// processor 0 from the markup frame's point to the jump target's point
// (MarkUpAttach_ComputeBlendValue of properties 31, 32, 30), then off the
// current item (Player_ReleaseMarkup) and onto the jump target with no
// offset (25 Entry, EntryContinued).
void PSCAF_E_Markup_BlendToJumpTarget(Agent* agent);
// The player lined up on the current markup frame: the frame rebuilt from
// `item` at the player's place on it, then the agent's processor aims the
// root at the frame's point over the current animation. On the first frame
// the aim is always set; later frames aim again only when the point moved
// (an item carried by its owner). Nothing unless `item` is the player's
// current markup item.
void MarkupFrame_Align(Agent* agent, const MarkupItem* item, bool firstFrame);
void PSCAF_A_MarkupFrame_Align(Agent* agent);   // 30 Start (first frame)
void PSCAF_P_MarkupFrame_Align(Agent* agent);   // 30 Process
// The pull onto the support point (the current markup item's point at the
// player's place on it): over the current animation the root moves toward
// it by at most the object data's `supportPullAcross` along the ground and
// `supportPullUp` up or down (0: none that way). Nothing without a support
// or a processor (32 Start).
void PLAYER_PullToSupportPoint(Agent* agent);
void PSCAF_A_Support_Pull(Agent* agent);        // 32 Start
void PSCAF_SidewaysStick(Agent* agent);         // 11 Process
// 59: the jump-target search of the records whose code (properties 128 and
// 129, value type 36) the slot serves: Entry and EntryContinued 60, 61, 62,
// 65; Start 63, 64, 66; StartContinued 70, 63; Exit 62, 64, 69; Process 67
// and 60, and 68 and 61 while the record has no target. The entry and start
// slots first run the fall-start bookkeeping when bool property 186 holds.
// A find is shared with a paired partner.
void PSCAF_E_Markup_JumpTargetSearch(Agent* agent);   // 59 Entry, EntryContinued
void PSCAF_A_Markup_JumpTargetSearch(Agent* agent);   // 59 Start
void PSCAF_B_Markup_JumpTargetSearch(Agent* agent);   // 59 StartContinued
void PSCAF_X_Markup_JumpTargetSearch(Agent* agent);   // 59 Exit
void PSCAF_P_Markup_JumpTargetSearch(Agent* agent);   // 59 Process
// 60 Process: the first record's search with descriptor 62.
void PSCAF_P_Markup_JumpSearch62(Agent* agent);
// 79 Start: the fall starts at the instance's height, offset by the attach
// record's height offset while the player is attached.
void PSCAF_RecordFallStart(Agent* agent);
// 2 Start: the state's frame count and the first jump-target record's
// launch vector start from zero.
void PSCAF_A_Jump_Reset(Agent* agent);
// 55 Start: blend parameter 0 of processor 0 is 0 with a jump target, else 1.
void PSCAF_A_Jump_TargetBlend(Agent* agent);
// 78 Entry: the second jump-target record (and its descriptor id) becomes
// the first.
void PSCAF_E_Jump_TakeQueued(Agent* agent);
void PSCAF_AlignToTarget(Agent* agent);         // 24 Start, StartContinued
// 62 Process: on a segment that is not short (here or, while the player may
// go on, where it goes next), or on a longer markup the player may not go on
// along, the hand locks of kind 7 let go.
void PSCAF_ShortSegmentLimbLocks(Agent* agent);
// 74: the landing takes the instance's network replication off its usual
// course and gives it back on the way out. Start: a remote-driven player
// stops applying what it receives (replication state 1), a locally
// controlled one stops sending and may send its next jump. Exit: the root
// alignment stops, the landing and airborne words clear, the velocity is
// kept as the last one, and the replication resumes (a remote one waits for
// the partner's next update).
void PSCAF_LandingStart(Agent* agent);          // 74 Start
void PSCAF_LandingExit(Agent* agent);           // 74 Exit
// The landing's achievement (3): once per player, when the trigger the
// player stands in (query 382, its linked instance by query 383) links this
// player while it moves; told to the partner's machine and given to every
// player here.
void PLAYER_LandingAchievement(Player* player);
inline constexpr int32_t kQueryAchievementTrigger = 382;
inline constexpr int32_t kQueryTriggerLinked = 383;
inline constexpr int32_t kLandingAchievement = 3;
// 48 Start: room ahead starts the next track that far along x. 55 Start:
// the jump state and the jump's counters cleared, then the target blend.
// 68 Exit: the instance turns to the agent's goal heading (kept as the
// player's wanted heading); 68 Process: the agent's timer runs, a jump of
// descriptor 18 restarts the alignment frames at 1, and the in-air
// animation steps.
void PSCAF_A_Markup_RoomAheadAlign(Agent* agent);
void PSCAF_A_Jump_EndAndBlend(Agent* agent);
void PSCAF_X_Land_GoalHeading(Agent* agent);
void PSCAF_P_Land_InAir(Agent* agent);
// 29 Start and StartContinued: the processor lines the root up with the
// point enum property 87 names (142 the jump's landing point, 143 its
// attach point less the attach offset, 144 the nearest point of the rope's
// line, 145 the markup frame's point, 146 the landing point or else the
// rope's end; 144 and 146 not on a remotely driven instance) over the
// alignment frames (else the current animation), turning too with bool
// property 88. False (nothing done) without such a point.
bool PSCAF_JumpAlignTarget(const Agent* agent, qel::Vector3& out);
void PSCAF_JumpRootAlign(Agent* agent);
// 52, the button prompt: Entry (and EntryContinued) ask for it when the
// attach markup's owner has flag bit 0; Start shows it at the markup frame
// (StartContinued only while asked); Exit removes it; Process brings blend
// parameter 0 in over the object data's frames (at once for 0) while the
// support qualifies (flag 0x1000000 or horizontal enough) and the prompt
// is shown.
void PSCAF_E_Prompt_Request(Agent* agent);
void PSCAF_A_Prompt_Show(Agent* agent);
void PSCAF_B_Prompt_Show(Agent* agent);
void PSCAF_X_Prompt_Remove(Agent* agent);
void PSCAF_P_Prompt_Blend(Agent* agent);
// 85 Start and Process: the head aims at the player's aim point.
void PSCAF_HeadAim(Agent* agent);
void PSCAF_RecoveryStart(Agent* agent);         // 76 Start
void PSCAF_ResetContacts(Agent* agent);         // 86 Exit
void PSCAF_RecoveryUpdate(Agent* agent);        // 76 Process
// Blend parameters 0 and 1 of processor 0 smoothed toward the aim stick's
// horizontal axis (negated when mirrored; rate property 42) and its vertical
// axis (rate property 51).
void AimBlend_Update(Agent* agent);
// The feet's rate rule of the speed and climb activities: a target of up to
// kFootRateMultiplierLimit is a multiple of the animation's own speed, one
// above it a speed, matched by a rate held within half and twice the
// animation's own.
inline constexpr float kFootRateMultiplierLimit = 2.0f;
inline float FootRate_Limit(float rate) { return rate < 0.5f ? 0.5f : (rate > 2.0f ? 2.0f : rate); }
// The climb's rate by property 152 (22-25: the height's place between break
// points 153-158 picks between output pairs 144-151; any other mode 1). The
// upper climb modes (23-25) mark the agent's run time as they go (markTime),
// so the time since the mark is how long the climb has been below them.
float PSCAF_ClimbRate(Agent* agent);
// The feet's rate from the climb rate (64) or the ammunition table's entry 4
// (65), scaled by property 26, then the stride update.
void PSCAF_ClimbPlaybackRate(Agent* agent);   // 64 Process
void PSCAF_AmmoPlaybackRate(Agent* agent);    // 65 Process
// The player's first processor takes 1/x (1 for x below 1) as its rate
// limit when its limiter is active and holds or the new limit is larger.
void Player_SetAnimRateLimit(Player* player, float x);

// ---- Turning on the spot and at a support (agent 0's ids 101-109) ----
// The instance's heading, and the move input's wanted heading (the
// instance's without a move input).
float SC_InstanceHeading(const Agent* agent);
float SC_InputHeading(const Agent* agent);
// The turn's start heading, the facing mode, the duration, the turn word
// cleared, and whether it runs in place (transitioning without property 194).
void PLAYER_BeginTurn(Agent* agent, int32_t mode);
// Bit 0x4 when low1 <= value <= high1, else 0x8 when low2 <= value <= high2.
void PLAYER_ClassifyRange(uint32_t& flags, float value, float high1, float low1, float low2, float high2);
float PLAYER_HeadingLeft(Agent* agent, AttachHeading& block);
float PLAYER_HeadingBehind(Agent* agent, AttachHeading& block);
// The pace of the state's turn (1/4096 turn per frame: property 197, else
// the object's 16-bit turn rate at 656; a positive 193 overrides; 0 when
// not a usable number), the per-frame turn toward a heading, and a turn
// started toward one.
float PLAYER_GetTurnDuration(Agent* agent);
void PLAYER_TurnTowards(Agent* agent, float heading);
void PLAYER_StartTurn(Agent* agent, float heading, bool addBlendTime, bool addRemainingTime, bool useStickPoint);
void PSCAF_P_Turn_InPlace(Agent* agent);         // 101 Process
void PSCAF_A_Turn_AttachHeading(Agent* agent);   // 102 Start
void PSCAF_X_Turn_AttachHeading(Agent* agent);   // 102 Exit
void PSCAF_A_Turn_ToMove(Agent* agent);          // 103 Start
void PSCAF_P_Turn_ToMove(Agent* agent);          // 103 Process
void PSCAF_A_Turn_Pivot(Agent* agent);           // 104 Start
void PSCAF_P_Turn_Pivot(Agent* agent);           // 104 Process
void PSCAF_A_Turn_Around(Agent* agent);          // 105 Start, Process
void PSCAF_A_Turn_Stop(Agent* agent);            // 107 Start
void PSCAF_P_Turn_Stop(Agent* agent);            // 107 Process
void PSCAF_A_Turn_Mode16(Agent* agent);          // 108 Start
void PSCAF_A_Turn_Mode17(Agent* agent);          // 109 Start
// The support's own headings (codes 54, 56, 57) and the settle of code 56:
// the heading is the support's attach heading (kept as the block's target)
// and the settle leaves the side as it is, until the support turns have
// their own forms. The stop-turn step holds the heading it has.
float PSCAF_Support_Heading(Agent* agent, AttachHeading& block, int32_t code);
void PSCAF_Support_Settle(Agent* agent);
void PSCAF_P_Turn_StopStep(Agent* agent);

// ---- The animation blends the states feed ----
// Current moved toward target by property `propertyId` (default 0.2) per
// frame unit, landing on it when within one step.
float SC_ApproachByPropertyRate(Agent* agent, float current, int32_t propertyId, float target);
// Two axes as one: their sum when they pull apart, else the larger (b on a tie).
float SC_CombineAxes(float a, float b);
// Where the horizontal distance lies between lo and hi (0..1; 0 without a band).
float SC_HorizontalDistanceBlend(const qel::Vector3& from, const qel::Vector3& to, float lo, float hi);
// The distance blend of a jump from a markup point to an attach point over
// properties 31 (a), 32 (b) and 30 (c): with c positive, the horizontal
// distance less a over b - c (-1..1; 0 unless b > c); else where the
// horizontal distance lies between a and b (SC_HorizontalDistanceBlend).
float MarkUpAttach_ComputeBlendValue(const qel::Vector3& markupPoint, const qel::Vector3& attachPoint, float a,
                                     float b, float c);
// The derived mirror bits: 0x10 copies 0x20, 0x400 says whether 0x200 differs.
uint32_t AnimFlags_UpdateMirror(uint32_t flags);
// How far depth lies between lo and hi (0..1); a band of no width is all or
// nothing.
float SC_WaterDepthFraction(float depth, float lo, float hi);
void SWIM_Steer(Agent* agent);
void PSCAF_P_Ground_SlopeBlend(Agent* agent);        // 5 Process
void PSCAF_P_Engage_HeightBlend(Agent* agent);       // 10 Process
void PSCAF_P_Water_DepthBlend(Agent* agent);         // 12 Process
void PSCAF_E_Jump_TargetHeightBlend(Agent* agent);   // 14 Entry, EntryShared
void PSCAF_A_Swim_ResetBlend(Agent* agent);          // 15 Start
void PSCAF_X_Swim_ClearPitch(Agent* agent);          // 15 Exit
void PSCAF_P_Swim_Steer(Agent* agent);               // 15 Process
void PSCAF_A_Swim_ResetBlends(Agent* agent);         // 16 Start
void PSCAF_P_Swim_StickBlend(Agent* agent);          // 16 Process
void PSCAF_E_Jump_DistanceBlend(Agent* agent);       // 17 Entry, EntryShared
void PSCAF_P_Anim_SaveBlend(Agent* agent);           // 18 Process
void PSCAF_P_Water_MirrorSync(Agent* agent);         // agent 1: 19 Process, Entry

// ---- The speed on foot (agent 0's activity 66) ----
// The output speed f..g at the stick's place past the low break point a:
// t = max(c - a, 0) / (b - a) (not limited above), or d when useFixed; a band
// of no width gives t = 1 past a, else 0.
float SpeedFromStick(float a, float b, float c, float d, bool useFixed, float f, float g);
// Types 12, 13 and 42 (a float or a tuning value); the rate form adds 17.
bool SCPROPERTY_IsFloatLike(const SCProperty* item);
bool IsAnimRateProperty(const SCProperty* item);
// The current animation's duration x 0.01 over the item's value (at least
// 0.001): the rate that plays it in that many frames.
float AnimRateFromProperty(Agent* agent, const SCProperty* item);
// Property 180 (either agent) ramps the agent's move speed and brings the
// instance's speed along its facing up to it; nothing in a paused frame.
void Move_RampAdjust(Instance* instance, Agent* agent);
// The speed on slopes: a band by the angle of the move direction, the stick
// past break point 153 turning it to mode 25 or 22 with a side push, the
// blends, and the change of speed along the move direction limited by the
// rates, handed to movement request 2 as an acceleration.
void Move_SlopeSpeed(Agent* agent);
struct WaterVolumeData;
// The lift of the volume's waves at a point: 0 on still water.
float WaterWaveLift(const WaterVolumeData* data, const qel::Vector3& point);
// The rotation of a matrix whose axes may be a left-handed set (its first
// row then counts negated).
void OrientMatrixUpright(qel::Quat& out, const qel::Matrix4& matrix);
void PSCAF_P_Move_Speed(Agent* agent);

// The player's agent tables (conditions, properties, activities) of slot 0 and
// slot 1.
const SCConditionRow* PLAYER_GetConditionTable(int32_t slot);
const SCPropertyRow* PLAYER_GetPropertyTable(int32_t slot);
const SCActivityRow* PLAYER_GetActivityTable(int32_t slot);
// The playback rate of the agent's processor: float property 26, at least
// 0.001, or 1 without it (72, agents 0 and 1).
void PSCAF_Anim_RateFromProperty(Agent* agent);
// The agent's push vector along the instance's forward axis (82 after-enter).
void Move_SetPushBack(Agent* agent);
void PSCAF_A_Move_SetPushBack(Agent* agent);
// The agent's move value back to 0 (28 exit).
void PSCAF_X_Move_ClearValue(Agent* agent);
// As PSCAF_BeginTurn without the stick point, adding the current
// animation's whole duration (not what is left of it) when asked: the rope's
// turn toward its swing plane.
void PSCAF_BeginTurnWholeDuration(Agent* agent, float targetHeading, bool addWholeDuration);
