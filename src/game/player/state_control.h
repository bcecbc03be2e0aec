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
#include "game/player/agent_records.h"
#include "game/player/player_object_data.h"
#include "game/player/move_stick_filter.h"
#include "game/player/pelvis_controller.h"
#include "game/player/player_events.h"
#include "game/player/turn_blend.h"

struct Instance;
class InstanceNetworkController;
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
    // A transition the partner's agent took, taken here as the local one was.
    bool TakeTransition(const SCTransition* t) { return ChangeState(t); }
    // Taken and broadcast to the partner; numbers outside 1..count-1 are not.
    // False when the number is outside the run and nothing was taken.
    bool TakeTransitionAndSend(const SCTransition* t, InstanceNetworkController* controller);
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

// What the state control hands the agents' runtime at start-up: the rows
// every link array takes over the runtime's defaults (the generic conditions
// and the default property functions), the tables of the player's agents by
// slot, and its part in a message's way to the player
// (PlayerStateControl::HandleMessage). Until they are set an agent has the
// defaults alone and a message goes on to the player as it came. Set before
// the first agent is made: the manager takes the shared rows when it is made.
class PlayerStateControl;
struct SCRuntimeHooks {
    const SCConditionRow* sharedConditions = nullptr;
    const SCPropertyRow* sharedProperties = nullptr;
    const SCConditionRow* (*agentConditions)(int32_t slot) = nullptr;
    const SCPropertyRow* (*agentProperties)(int32_t slot) = nullptr;
    const SCActivityRow* (*agentActivities)(int32_t slot) = nullptr;
    const PlayerEvent* (*handleMessage)(PlayerStateControl* control, Player* player, const PlayerEvent* message) = nullptr;
};
void SC_SetRuntimeHooks(const SCRuntimeHooks& hooks);
const SCRuntimeHooks& SC_GetRuntimeHooks();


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
