// The jump blocks of the player's object data: the jump descriptors with
// their destination lists, rules and scores, the push-pull tuning and the
// jump block.
// Layout rules as for the rest of the player's object data
// (player_object_data.h): little-endian, fixed width, every pointer slot a
// Ref32 the section's fix-ups wrote.
#pragma once
#include <cstddef>
#include <cstdint>

#include "anim/anim_component.h"
#include "core/memory/ref32.h"
#include "game/player/player_state_graph_data.h"

// ---- The jump descriptors (the jump search's records) ----
// Flag bits of JumpDescriptor::flags.
inline constexpr uint32_t kJumpKeepAttachedItem = 0x2;
inline constexpr uint32_t kJumpExcludeWholeAttachedItem = 0x4;
inline constexpr uint32_t kJumpClassifyLandings = 0x8;
inline constexpr uint32_t kJumpApexMode = 0x10;
inline constexpr uint32_t kJumpAlwaysExcludeRemembered = 0x40;
inline constexpr uint32_t kJumpStraightLine = 0x80;
inline constexpr uint32_t kJumpExcludeRememberedWhileFree = 0x1000;
inline constexpr uint32_t kJumpClampNegativeTimes = 0x2000;
inline constexpr uint32_t kJumpSteepVariant = 0x200;
inline constexpr uint32_t kJumpUseRecordSupport = 0x800;   // nothing carries the player: the record's owner does
// The launch mode whose jump carries the player's own velocity along.
inline constexpr int32_t kJumpLaunchCarriesVelocity = 6;
// A destination list: the markup types a jump may land on (listed ones
// only, or with bit 0x2 of `flags` every type but those listed), and the
// entries a candidate is matched against, each match setting the list's bit
// numbers in the candidate's destination bits. A descriptor names one as its
// pre-filter (which, with bit 0x4, keeps only the gathered candidates that
// match) and one as its tagging list.
struct JumpDestinationEntry;
struct JumpDestinationList {
    qel::Ref32<uint32_t> bits;                  // 0: bit numbers set on a match
    uint32_t bitCount;                          // 4
    uint32_t flags;                             // 8: kJumpTypeFilterExclude, kJumpDestinationPrefilter
    uint32_t count;                             // 12: markup types
    qel::Ref32<int8_t> types;                   // 16: [count]
    uint32_t entryCount;                        // 20
    qel::Ref32<qel::Ref32<JumpDestinationEntry>> entries;   // 24: [entryCount]
};
static_assert(sizeof(JumpDestinationList) == 28);
static_assert(offsetof(JumpDestinationList, flags) == 8 && offsetof(JumpDestinationList, count) == 12 &&
              offsetof(JumpDestinationList, types) == 16 && offsetof(JumpDestinationList, entries) == 24);
// The type filter is the destination list's leading fields: one layout.
using JumpTypeFilter = JumpDestinationList;
inline constexpr uint32_t kJumpTypeFilterExclude = 0x2;
inline constexpr uint32_t kJumpDestinationPrefilter = 0x4;
// A test a landing candidate must pass: its test type compares the
// reference points of kinds a and b (or reads the candidate) against x.
struct JumpRule {
    int32_t type;                               // 0: an unknown type fails
    int32_t pointA;                             // 4: reference kinds
    int32_t pointB;                             // 8
    float x;                                    // 12
    uint8_t flags;                              // 16: kJumpRule...
    uint8_t pad17[3];
    uint32_t tagCount;                          // 20
    qel::Ref32<uint32_t> tags;                  // 24: bit numbers set on a pass
};
static_assert(sizeof(JumpRule) == 28);
inline constexpr uint8_t kJumpRuleUseX = 0x1;
inline constexpr uint8_t kJumpRuleNegate = 0x2;
inline constexpr uint8_t kJumpRuleActive = 0x4;
// Rules a candidate must pass together, with the tags a pass sets and the
// point tested for a candidate without one of its own.
struct JumpRuleSet {
    uint8_t flags;                              // 0: kJumpRuleSetActive
    uint8_t pad1[3];
    uint32_t ruleCount;                         // 4
    qel::Ref32<JumpRule> rules;                 // 8
    uint32_t tagCount;                          // 12
    qel::Ref32<uint32_t> tags;                  // 16
    float defaultPoint[3];                      // 20
    // The markup types its type filters read (flag bits 0x10 and 0x1 for
    // the candidate's item, 0x4 and 0x8 for the target's).
    uint32_t typeCount;                         // 32
    qel::Ref32<int8_t> types;                   // 36
};
static_assert(sizeof(JumpRuleSet) == 40 && offsetof(JumpRuleSet, types) == 36);
inline constexpr uint8_t kJumpRuleSetActive = 0x2;
// One destination of a destination list: the markup type it takes (-1: any),
// the agent-0 state the player must be in (-1: any) and its validators (null:
// none to pass).
struct JumpDestinationEntry {
    int32_t markupType;                         // 0
    int32_t state;                              // 4
    qel::Ref32<JumpRuleSet> validators;         // 8
};
static_assert(sizeof(JumpDestinationEntry) == 12);
// One term of a jump's cost: its kind (0-6), the value it measures against
// and its weight.
struct JumpScoreTerm {
    int32_t kind;
    float value;
    float weight;
};
static_assert(sizeof(JumpScoreTerm) == 12);
inline constexpr int32_t kJumpScoreTermLast = 6;
// Where one attach point of the body sits against the jump's reference point.
struct JumpAttachOffset {
    int32_t id;
    float vertical;
    float horizontal;
};
static_assert(sizeof(JumpAttachOffset) == 12);
// One jump of the player: how it launches, where it starts and what it may
// land on. Read in place; the air-control values [76, 136) belong to the fall
// in the air, which shares 88-96 and 124-128 with the ballistic adjustment.
struct JumpDescriptor {
    uint8_t options;                            // 0: bit 0 the launch vector below, else the instance's velocity
    uint8_t pad1[3];
    int32_t launchMode;                         // 4
    float launch[3];                            // 8: x right, y backward, z up
    // With kJumpSteepVariant: a landing higher than the slope factor times
    // its horizontal distance launches with the steep variant (a descriptor
    // id; none found: this descriptor).
    float slopeFactor;                          // 20
    int32_t steepVariant;                       // 24
    // How far below the fall start a hang from the air still finds room for
    // the body (0 or less: the object data's clearance).
    float hangClearance;                        // 28
    float value32;                              // 32: copied to the query
    float angle36;                              // 36: degrees
    int16_t value40;                            // 40
    uint16_t pad42;
    uint32_t flags;                             // 44: kJump...
    // The launch start's two floats: the anchor rises by their product over
    // the launch vector, and the refreshed arc is searched over the second.
    float launchRise;                           // 48
    float launchTime;                           // 52
    uint8_t pad56[4];
    float verticalOffset;                       // 60
    float backOffset;                           // 64: along the instance's row 1
    float sideOffset;                           // 68: along its row 0
    int32_t airMode;                            // 72: 1 adds the ballistic adjustment
    float air76[3];                             // 76
    float ballisticB[3];                        // 88, 92, 96
    float air100[6];                            // 100
    float ballisticC[2];                        // 124, 128
    float air132;                               // 132
    uint32_t choiceOptions[2];                  // 136: the second word at 140
    uint32_t attachOffsetCount;                 // 144
    qel::Ref32<JumpAttachOffset> attachOffsets; // 148
    int16_t angle152;                           // 152: degrees
    uint16_t pad154;
    qel::Ref32<JumpDestinationList> typeFilter; // 156: the pre-filter; null: every type
    qel::Ref32<JumpRuleSet> validators;         // 160: null: every candidate passes
    qel::Ref32<JumpDestinationList> destinations;   // 164: the tagging list, or null
    uint32_t launchYaw168;                      // 168: the launch yaw's parameters (168, 180-188)
    int32_t maxTime;                            // 172: 0 or less: the object data's default
    uint32_t pad176;
    uint32_t launchYaw180[3];                   // 180
    // The cost of a landing: the sum of the terms' weighted measures (none:
    // time over the time scale plus the facing angle over pi), the time
    // scale (0 or less: the time in the air), the rule set the chosen
    // landing must pass last (null: none).
    uint32_t termCount;                         // 192
    qel::Ref32<JumpScoreTerm> terms;            // 196
    qel::Ref32<JumpRuleSet> finalRules;         // 200
    int16_t timeScale;                          // 204
    uint8_t pad206[2];
    float heightCap;                            // 208: 0 or less: the object data's
    float attachTimeLimit;                      // 212: the longest the attach to its target may take (0 or less: half a frame)
    int8_t startBone;                           // 216: for start mode 0
    uint8_t pad217;
    uint8_t byte218;                            // 218: copied to the query
    uint8_t pad219;
    int32_t startMode;                          // 220: 0-7
    float leadTime;                             // 224: used when positive
    // The flight toward a moving target: how far the jump may reach for it
    // (0 or less: the object data's), the reach values the in-air blends
    // measure the target against (negative: none), the rate of those blends.
    float reach;                                // 228
    float blendReach[4];                        // 232: up, down, across, spare
    float blendRate;                            // 248
};
static_assert(sizeof(JumpDescriptor) == 252);
static_assert(offsetof(JumpDescriptor, reach) == 228 && offsetof(JumpDescriptor, blendRate) == 248);
static_assert(offsetof(JumpDescriptor, flags) == 44 && offsetof(JumpDescriptor, slopeFactor) == 20 &&
              offsetof(JumpDescriptor, steepVariant) == 24);
static_assert(offsetof(JumpDescriptor, launchRise) == 48 && offsetof(JumpDescriptor, launchTime) == 52);
static_assert(offsetof(JumpDescriptor, airMode) == 72);
static_assert(offsetof(JumpDescriptor, ballisticB) == 88);
static_assert(offsetof(JumpDescriptor, ballisticC) == 124);
static_assert(offsetof(JumpDescriptor, attachOffsets) == 148);
static_assert(offsetof(JumpDescriptor, typeFilter) == 156);
static_assert(offsetof(JumpDescriptor, maxTime) == 172);
static_assert(offsetof(JumpDescriptor, startBone) == 216);
static_assert(offsetof(JumpDescriptor, startMode) == 220);
static_assert(offsetof(JumpDescriptor, leadTime) == 224);
static_assert(offsetof(JumpDescriptor, destinations) == 164 && offsetof(JumpDescriptor, termCount) == 192 &&
              offsetof(JumpDescriptor, finalRules) == 200 && offsetof(JumpDescriptor, timeScale) == 204 &&
              offsetof(JumpDescriptor, heightCap) == 208);
struct JumpDescriptorEntry {
    int32_t id;
    qel::Ref32<JumpDescriptor> descriptor;
};
static_assert(sizeof(JumpDescriptorEntry) == 8);
// Pushing, pulling and rolling an engaged object. The ball roll shares the
// push-pull values: its straight and reverse cones are the push and pull
// cones, its force factor and cap the drive force's, its blend and play-speed
// range the push-pull animation's.
inline constexpr uint32_t kPlayerPushPullOffset = 3408;
struct PlayerPushPullTuning {
    float rateFullSpeed;        // 3408: contact speed at which the animation plays fastest
    float rateAtRest;           // 3412: playback rate at speed 0
    float rateAtFull;           // 3416: playback rate at full speed
    float speed;                // 3420: drive speed (also the speed that maps to blend 1.0)
    float momentumBudget;       // 3424: positive: speed at most this x strength / object mass
    float forcePerMass;         // 3428: drive force per unit of object mass
    float forceCeiling;         // 3432: not positive: no ceiling
    float pushCone;             // 3436: degrees, full width
    float pullCone;             // 3440: degrees, full width
    float proxyRadius;          // 3444
    float proxyMassFraction;    // 3448: of the object body's mass
    uint8_t jointIterations;    // 3452: solver iterations of the proxy's joint
    uint8_t pad3453[3];
    float detachHorizontalSpeed;   // 3456: contact speeds above these keep the grip
    float detachVerticalSpeed;     // 3460
    float detachTiltBack;          // 3464: degrees
    float detachTiltForward;       // 3468
    float detachTiltSide;          // 3472
    float detachAnchorDistance;    // 3476: a joint anchor further off keeps the grip
};
static_assert(sizeof(PlayerPushPullTuning) == 72);
static_assert(offsetof(PlayerPushPullTuning, jointIterations) == 3452 - kPlayerPushPullOffset);
static_assert(offsetof(PlayerPushPullTuning, detachAnchorDistance) == 3476 - kPlayerPushPullOffset);

inline constexpr uint32_t kPlayerJumpBlockOffset = 3560;
struct PlayerJumpData {
    uint32_t descriptorCount;                   // 3560
    qel::Ref32<JumpDescriptorEntry> descriptors;   // 3564
    int32_t defaultMaxTime;                     // 3568: a descriptor's time in the air without its own
    // 3572: how much of the support's motion a shaped launch keeps: along
    // the launch facing and across it, along the launch vector and across
    // it, and upward (a pair multiplying to 1 or more keeps it whole).
    float supportForward, supportSide;
    float supportAlongLaunch, supportAcrossLaunch;
    float supportVertical;
};
static_assert(sizeof(PlayerJumpData) == 32);
// ---- end of the jump descriptors ----
