// The object data of an uber object (family 79): a composite of sections,
// each a state machine whose states, transitions, actions, command rows and
// event triggers all come from these records. One header for the family code
// and the demo-data writer.
//
// Layout rules: little-endian, fixed width; every pointer is a Ref32 fixed up
// by the resource loader into the object's own section. Fields nobody reads
// are kept as spare words so the offsets stay those the data was built with.
// UberObjectData_Check runs at load, before anything reads through them.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "core/memory/ref32.h"
#include "data/objects/keyed_anim_table.h"
#include "data/objects/object_definition.h"

struct SectionSpan;

inline constexpr uint16_t kObjectFamilyUber = 79;
// The handle array of a composite has room for this many sections; data with
// more is refused at load.
inline constexpr uint32_t kUberMaxSections = 32;

// Action kinds whose parameter the load check follows: 33 names an attack
// record (data/objects/object_definition.h), 0 for none.
inline constexpr uint32_t kUberActionAttack = 33;

struct UberActionRecord {
    uint32_t kind;        // 0
    uint32_t params[3];   // 4: an inline value, or a reference into the object data, by kind
};
static_assert(sizeof(UberActionRecord) == 16);

// Transition flags.
inline constexpr uint8_t kUberTransitionPlay = 0x01;
inline constexpr uint8_t kUberTransitionWaitAnim = 0x02;
inline constexpr uint8_t kUberTransitionComplement = 0x04;
inline constexpr uint8_t kUberTransitionWake = 0x10;
inline constexpr uint8_t kUberTransitionChance = 0x20;
inline constexpr uint8_t kUberTransitionEffect = 0x40;
inline constexpr uint16_t kUberNoAnimRequest = 0xFFFF;

struct UberTransitionRecord {
    uint32_t spare0;          // 0
    int32_t target;           // 4: target state number
    uint32_t spare8[4];       // 8
    uint32_t conditionKind;   // 24
    uint32_t conditionValue;  // 28: a float, a key or a reference, by kind
    uint32_t conditionKey2;   // 32
    uint32_t conditionKey3;   // 36
    uint16_t requestType;     // 40: animation request
    uint16_t requestId;       // 42: kUberNoAnimRequest none
    int32_t chance;           // 44: percent, with kUberTransitionChance
    int32_t effectId;         // 48: with kUberTransitionEffect
    uint8_t flags;            // 52
    uint8_t pad53[3];
};
static_assert(sizeof(UberTransitionRecord) == 56);
static_assert(offsetof(UberTransitionRecord, conditionKind) == 24 && offsetof(UberTransitionRecord, flags) == 52);

struct UberStateRecord {
    uint32_t spare0[3];                                          // 0
    uint32_t transitionCount;                                    // 12
    qel::Ref32<qel::Ref32<UberTransitionRecord>> transitions;    // 16: into the section's transition array
    uint32_t actionCount;                                        // 20
    qel::Ref32<UberActionRecord> actions;                        // 24
};
static_assert(sizeof(UberStateRecord) == 28);

// --- what makes a section fight and break -------------------------------------

// End-sequence steps: play an animation request ({u16 type, u16 id} in the
// value) and wait for its end, or fade out over the value's seconds (a float)
// and wait for the fade.
inline constexpr uint32_t kUberEndStepAnimation = 1;
inline constexpr uint32_t kUberEndStepFade = 2;
struct UberEndSequenceStep {
    uint32_t kind;    // 0
    uint32_t value;   // 4
};
static_assert(sizeof(UberEndSequenceStep) == 8);

// Types 1 to 4 start on their own once health is gone (2 to 4 only with
// arming bit type - 2 set); others only when an action starts them.
struct UberEndSequenceRecord {
    uint32_t type;                              // 0
    uint32_t stepCount;                         // 4
    qel::Ref32<UberEndSequenceStep> steps;      // 8
};
static_assert(sizeof(UberEndSequenceRecord) == 12);

// A move list: the 148-byte move records (a player's move state points at
// one) whose hits on the section fire its transitions; a move's id is its
// first word.
inline constexpr uint32_t kUberMoveRecordSize = 148;
// The head of a move record: its id, its kind (2: the player holds its
// place while the move runs) and its active byte; the rest is the move's.
struct MoveRecordHead {
    uint32_t id;        // 0
    int32_t kind;       // 4
    uint8_t active;     // 8
    uint8_t pad[3];     // 9
};
static_assert(sizeof(MoveRecordHead) == 12 && offsetof(MoveRecordHead, kind) == 4 && offsetof(MoveRecordHead, active) == 8);
static_assert(sizeof(MoveRecordHead) <= kUberMoveRecordSize);
inline constexpr int32_t kMoveKindHoldPlace = 2;
struct UberMoveListRecord {
    uint32_t spare0;                 // 0
    qel::Ref32<uint8_t> moves;       // 4: count records of kUberMoveRecordSize
    uint32_t count;                  // 8
};
static_assert(sizeof(UberMoveListRecord) == 12);

// Saved and restored by index and set by an action; nothing else reads it.
struct UberTagRecord {
    uint32_t words[2];
};
static_assert(sizeof(UberTagRecord) == 8);

// Section flags.
inline constexpr uint8_t kUberSectionRigidBody = 0x01;   // born with a body built from its physics data
inline constexpr uint8_t kUberSectionObstacle = 0x02;

struct UberSectionRecord {
    uint32_t number;                                   // 0: diagnostics only
    uint32_t stateCount;                               // 4
    qel::Ref32<UberStateRecord> states;                // 8
    uint32_t transitionCount;                          // 12
    qel::Ref32<UberTransitionRecord> transitions;      // 16
    int32_t initialState;                              // 20
    uint8_t modelIndex;                                // 24
    uint8_t pad25[3];
    qel::Ref32<uint8_t> physics;                       // 28: body-creation data (kUberPhysicsDataSize), or null
    KeyedAnimTable animations;                         // 32: what a player operating the section plays
    float uprightAngle;                                // 40: degrees
    uint8_t flags;                                     // 44: kUberSection...
    uint8_t pad45[3];
    qel::Ref32<uint32_t> obstacleExclusions;           // 48
    uint32_t obstacleExclusionCount;                   // 52
    float query404;                                    // 56
    qel::Ref32<uint16_t> birthEvents;                  // 60: event instructions, ended, or null
    uint32_t endSequenceCount;                         // 64
    qel::Ref32<UberEndSequenceRecord> endSequences;    // 68
    qel::Ref32<ObjectHealthRecord> health;             // 72: null: the section cannot be hurt
    uint8_t queryFlags76;                              // 76
    uint8_t pad77;
    int16_t distance;                                  // 78
    int16_t value80;                                   // 80
    uint8_t queryFlags82;                              // 82
    uint8_t pad83;
    qel::Ref32<UberMoveListRecord> initialMoveList;    // 84: a record of the data's move-list table, or null
    qel::Ref32<UberTagRecord> initialTag;              // 88: a record of the data's tag table, or null
    uint32_t query374;                                 // 92
    uint32_t grab;                                     // 96
    int16_t markerId;                                  // 100
    uint16_t pad102;
};
static_assert(sizeof(UberSectionRecord) == 104);
static_assert(offsetof(UberSectionRecord, modelIndex) == 24 && offsetof(UberSectionRecord, uprightAngle) == 40);
static_assert(offsetof(UberSectionRecord, obstacleExclusions) == 48 && offsetof(UberSectionRecord, markerId) == 100);
static_assert(offsetof(UberSectionRecord, physics) == 28 && offsetof(UberSectionRecord, animations) == 32);
static_assert(offsetof(UberSectionRecord, endSequences) == 68 && offsetof(UberSectionRecord, health) == 72);
static_assert(offsetof(UberSectionRecord, initialMoveList) == 84 && offsetof(UberSectionRecord, grab) == 96);
// The bytes a section's body-creation data holds: the body set-up's parameter
// record (objects/object_physics.h asserts that they agree).
inline constexpr uint32_t kUberPhysicsDataSize = 52;

struct UberCommand {
    int32_t section;   // 0
    uint32_t kind;     // 4: 1 to 4
    int32_t value;     // 8
};
static_assert(sizeof(UberCommand) == 12);

struct UberCommandRow {
    uint32_t spare0;                    // 0
    uint32_t count;                     // 4
    qel::Ref32<UberCommand> commands;   // 8
};
static_assert(sizeof(UberCommandRow) == 12);

// Predicate entry kinds.
inline constexpr uint32_t kUberPredicateInState = 1;
inline constexpr uint32_t kUberPredicateGone = 2;

struct UberPredicateEntry {
    int32_t section;   // 0
    uint32_t kind;     // 4
    int32_t state;     // 8
};
static_assert(sizeof(UberPredicateEntry) == 12);

struct UberSectionPredicate {
    uint32_t spare0;                          // 0
    uint32_t count;                           // 4
    qel::Ref32<UberPredicateEntry> entries;   // 8
};
static_assert(sizeof(UberSectionPredicate) == 12);

// Trigger kinds.
inline constexpr uint32_t kUberTriggerEntered = 1;
inline constexpr uint32_t kUberTriggerLeft = 2;
inline constexpr uint32_t kUberTriggerStarted = 3;
inline constexpr uint32_t kUberTriggerArrived = 4;

struct UberEventTrigger {
    uint32_t spare0;                                             // 0
    uint32_t predicateCount;                                     // 4
    qel::Ref32<qel::Ref32<UberSectionPredicate>> predicates;     // 8
    int32_t section;                                             // 12
    uint32_t kind;                                               // 16
    int32_t key;                                                 // 20
    uint8_t once;                                                // 24
    uint8_t pad25;
    uint16_t eventValue;                                         // 26: 0 = the composite's object id
};
static_assert(sizeof(UberEventTrigger) == 28);
static_assert(offsetof(UberEventTrigger, once) == 24 && offsetof(UberEventTrigger, eventValue) == 26);

// --- joints between sections ---------------------------------------------------

// Joint record kinds (UberJointRecord::kind); 0-9 are the joint marker kinds
// (revolute, cylindrical, prismatic, planar, ball, universal, three-axis,
// ball with axes, fixed, linear motor).
inline constexpr uint8_t kUberJointKindCallback = 10;
inline constexpr uint8_t kUberJointKindLink = 11;
inline constexpr uint8_t kUberJointKindCount = 12;

// Bits of UberJointSettings::flags.
inline constexpr uint32_t kUberJointEnabled = 0x1;
inline constexpr uint32_t kUberJointLimitMotorCoupling = 0x2;

// The settings of a joint: the first 28 bytes of a joint record's parameter
// block, and the whole of a settings record (whose kind byte is not compared).
struct UberJointSettings {
    uint8_t kind;          // 0: settings records only
    uint8_t pad1[3];
    float a;               // 4: tuning value a
    float b;               // 8: tuning value b
    float fraction;        // 12: warm start, at most 1
    uint32_t iterations;   // 16: low byte used
    uint32_t spare20;      // 20
    uint32_t flags;        // 24: kUberJoint...
};
static_assert(sizeof(UberJointSettings) == 28);

// Offsets of a joint record's parameter block count from the block's start
// (record offset 16); the settings come first, the limits and motors of the
// joint's physics type follow in `typed` (block offsets 28 to 79).
inline constexpr uint32_t kUberJointBlockTypedAt = 28;

struct UberJointRecord {
    uint8_t kind;                  // 0: kUberJointKind..., or a marker kind
    uint8_t pad1[3];
    int32_t body1;                 // 4: section index (outside the sections: the world); links: first joint record
    int32_t body2;                 // 8: section index; links: second joint record
    uint8_t modelIndex;            // 12: links: the ratio (a float over 12 to 15)
    uint8_t marker;                // 13
    uint8_t frameOwner;            // 14: 0 the composite's frame, else body 2's section's
    uint8_t pad15;
    UberJointSettings settings;    // 16
    uint8_t typed[52];             // 44
    uint8_t eventFlag;             // 96: event 0 at creation, and monitored
    uint8_t pad97[3];
    int32_t monitoredSection;      // 100: 0 body 1's section, 1 body 2's
    float threshold2;              // 104
    float threshold1;              // 108
    qel::Ref32<uint16_t> events;   // 112: event instructions, ended, or null
};
static_assert(sizeof(UberJointRecord) == 116);
static_assert(offsetof(UberJointRecord, settings) == 16 && offsetof(UberJointRecord, eventFlag) == 96);
static_assert(offsetof(UberJointRecord, events) == 112);

// A link record's two joint records (arena offsets) and its ratio.
inline uint32_t UberJointLinkFirst(const UberJointRecord& r) { return static_cast<uint32_t>(r.body1); }
inline uint32_t UberJointLinkSecond(const UberJointRecord& r) { return static_cast<uint32_t>(r.body2); }
inline float UberJointLinkRatio(const UberJointRecord& r) {
    float ratio;
    std::memcpy(&ratio, &r.modelIndex, sizeof ratio);
    return ratio;
}

// The shape of the limit records and of the motor records: the joint record
// kind they fit, then the values of its physics type from offset 4.
struct UberJointAxisRecord {
    uint8_t kind;          // 0: must equal the joint record's
    uint8_t pad1[3];
    uint8_t values[28];    // 4
};
static_assert(sizeof(UberJointAxisRecord) == 32);

struct UberJointWatchRecord {
    uint8_t kind;          // 0: the joint record kind it fits
    uint8_t pad1[3];
    uint32_t words[3];     // 4: lower, upper (one-axis kinds) or axis, lower, upper
};
static_assert(sizeof(UberJointWatchRecord) == 16);

// The axis and bounds of a watch record: one-axis kinds (revolute,
// prismatic) watch axis 0; two-axis kinds (cylindrical, universal) and
// three-axis kinds (planar, three-axis, ball with axes) name their axis.
// False for an axis beyond its kind's axes or a kind without any: the record
// gives no bounds.
bool UberJointWatchBounds(const UberJointWatchRecord& record, int32_t* axis, float* lower, float* upper);

// The online data bank's uber-object entries (data/objects/online_data_bank.h).
// Object flags.
inline constexpr uint8_t kUberOnlineMotorBodies = 0x1;    // bodies of motorised joints are marked
inline constexpr uint8_t kUberOnlineReplicated = 0x2;     // clear: the object is not replicated
inline constexpr uint8_t kUberOnlineBossDisplay = 0x4;    // the composite reports to the boss display
// Section flags.
inline constexpr uint32_t kUberOnlinePositionUpdates = 0x1;   // the host sends the section's position
inline constexpr uint32_t kUberOnlineSectionReplicated = 0x2; // clear: the host keeps the section local
inline constexpr uint32_t kUberOnlineBodyFlag = 0x4;          // the section's body gets body flag 0x200

struct UberOnlineSectionEntry {
    uint32_t section;   // 0
    uint32_t flags;     // 4
};
static_assert(sizeof(UberOnlineSectionEntry) == 8);

struct UberOnlineObjectEntry {
    uint16_t objectId;                                // 0
    uint16_t spare2;
    uint8_t flags;                                    // 4
    uint8_t pad5[3];
    uint32_t sectionCount;                            // 8
    qel::Ref32<UberOnlineSectionEntry> sections;      // 12
};
static_assert(sizeof(UberOnlineObjectEntry) == 16);
static_assert(offsetof(UberOnlineObjectEntry, flags) == 4 && offsetof(UberOnlineObjectEntry, sections) == 12);

// --- spawning and launchers ------------------------------------------------

// What action 24's first word names: the object to spawn at a marker of the
// section (or at its root frame) and the steps run on it afterwards.
inline constexpr uint32_t kUberSpawnStepMessage = 1;    // post message 61
inline constexpr uint32_t kUberSpawnStepAddVelocity = 2; // add the section's velocity
inline constexpr uint32_t kUberSpawnStepLaunch = 3;     // launch along the frame's second axis
struct UberSpawnRecord {
    uint16_t objectId;                 // 0: 0 none
    int16_t useMarker;                 // 2: -1 the section's root frame
    int32_t markerKey;                 // 4: -1 the section's root frame
    uint32_t stepCount;                // 8
    qel::Ref32<uint32_t> steps;        // 12: step kinds
    float launchSpeed;                 // 16: for kUberSpawnStepLaunch
};
static_assert(sizeof(UberSpawnRecord) == 20);
static_assert(offsetof(UberSpawnRecord, markerKey) == 4 && offsetof(UberSpawnRecord, launchSpeed) == 16);

// One shot of a launcher: where it leaves from, how it is turned, what it
// fires and how fast. References are tagged bone-or-marker words.
inline constexpr uint8_t kUberLaunchAtTarget = 0x1;
inline constexpr uint32_t kUberSpreadNone = 0;
inline constexpr uint32_t kUberSpreadFan = 1;
inline constexpr uint32_t kUberSpreadRandom = 2;
struct UberLaunchEntry {
    int32_t origin;          // 0: bone n (n >= 0) or marker -n
    int32_t reference;       // 4: the frame the rotation is given in
    float angles[3];         // 8: degrees, applied Z, Y, X
    int32_t offsetFrame;     // 20: the frame the offset is given in
    float offset[3];         // 24
    uint16_t projectileId;   // 36
    uint8_t count;           // 38
    uint8_t pad39;
    float speed;             // 40: the least speed when maxSpeed > 0
    float maxSpeed;          // 44: <= 0 fixed speed
    uint8_t flags;           // 48: kUberLaunchAtTarget
    uint8_t pad49[3];
    uint32_t spreadMode;     // 52: kUberSpread...
    float spread;            // 56: degrees
    uint32_t spare60;
};
static_assert(sizeof(UberLaunchEntry) == 64);
static_assert(offsetof(UberLaunchEntry, projectileId) == 36 && offsetof(UberLaunchEntry, flags) == 48 &&
              offsetof(UberLaunchEntry, spread) == 56);

struct UberLauncherRecord {
    int32_t id;                              // 0: instruction 138's operand
    uint32_t spare4;
    qel::Ref32<UberLaunchEntry> entries;     // 8
    uint32_t entryCount;                     // 12
};
static_assert(sizeof(UberLauncherRecord) == 16);

struct UberObjectData {
    ObjectFamilyHeader header;                             // 0: family 79
    uint32_t sectionCount;                                 // 8
    qel::Ref32<UberSectionRecord> sections;                // 12
    uint32_t commandRowCount;                              // 16
    qel::Ref32<UberCommandRow> commandRows;                // 20
    uint32_t triggerCount;                                 // 24
    qel::Ref32<UberEventTrigger> triggers;                 // 28
    uint32_t spare32[2];                                   // 32
    uint32_t queryPredicateCount;                          // 40
    qel::Ref32<UberSectionPredicate> queryPredicates;      // 44
    uint32_t firstBornCount;                               // 48
    qel::Ref32<int32_t> firstBorn;                         // 52
    uint32_t spare56[3];                                   // 56
    uint32_t jointCount;                                   // 68
    qel::Ref32<UberJointRecord> joints;                    // 72
    uint32_t jointSettingsCount;                           // 76
    qel::Ref32<UberJointSettings> jointSettings;           // 80
    uint32_t jointLimitCount;                              // 84
    qel::Ref32<UberJointAxisRecord> jointLimits;           // 88
    uint32_t jointMotorCount;                              // 92
    qel::Ref32<UberJointAxisRecord> jointMotors;           // 96
    uint32_t jointWatchCount;                              // 100
    qel::Ref32<UberJointWatchRecord> jointWatches;         // 104
    uint32_t spare108;                                     // 108
    qel::Ref32<UberMoveListRecord> moveLists;              // 112
    uint32_t moveListCount;                                // 116
    qel::Ref32<ObjectHealthRecord> healthData;             // 120: the table action 14 picks from
    uint32_t healthDataCount;                              // 124
    qel::Ref32<UberTagRecord> sectionTags;                 // 128
    uint32_t sectionTagCount;                              // 132
    uint32_t spare136[2];                                  // 136
    uint32_t launcherCount;                                // 144
    qel::Ref32<UberLauncherRecord> launchers;              // 148
};
static_assert(sizeof(UberObjectData) == 152);
static_assert(offsetof(UberObjectData, sectionCount) == 8 && offsetof(UberObjectData, triggers) == 28);
static_assert(offsetof(UberObjectData, firstBorn) == 52 && offsetof(UberObjectData, launchers) == 148);
static_assert(offsetof(UberObjectData, moveLists) == 112 && offsetof(UberObjectData, sectionTags) == 128);
static_assert(offsetof(UberObjectData, healthData) == 120 && offsetof(UberObjectData, healthDataCount) == 124);

// Index of `record` in a table of `count` records at `first`; -1 when it is
// not the start of one of them (null among those).
template <typename T>
int32_t UberTableIndex(const T* first, uint32_t count, const void* record) {
    if (first == nullptr || record == nullptr) return -1;
    const auto at = reinterpret_cast<uintptr_t>(record), base = reinterpret_cast<uintptr_t>(first);
    if (at < base || (at - base) % sizeof(T) != 0 || (at - base) / sizeof(T) >= count) return -1;
    return static_cast<int32_t>((at - base) / sizeof(T));
}

// Checks the uber data at arena offset `at` inside `span`: every count and
// reference of the header, sections, states, transitions, actions, command
// rows, commands, triggers and predicates lies inside, each section's birth
// event instructions end inside it, each state's
// transition references point at records of its own section's transition
// array, and the section count fits a composite. False with `why` set.
// (State numbers are checked where they are used: an out-of-range one enters
// nothing.)
bool UberObjectData_Check(const SectionSpan& span, uint32_t at, std::string* why);
