// The point-list definitions of the player's object data: how each of the
// player's fourteen point lists splits its target points into ranked groups.
// Written by the demo builder (tools/datagen) and read by PlayerPointLists;
// this is the one definition. Little-endian, fixed width; every reference is
// a Ref32 that PLAYER_CheckObjectData proves lies inside the object.
#pragma once
#include <cstddef>
#include <cstdint>

#include "core/memory/ref32.h"

// One rule a candidate point is measured by: as a filter the measure must
// stay within the limit (compare set: at most the limit; clear: at least),
// as an ordering the smaller measure wins (compare set: the larger). Angles
// are degrees; the axis lies in the list's aim frame.
struct PointRule {
    int16_t kind;                // 1-19
    int16_t compare;             // filters read the word, orderings its low byte
    float limit;                 // 4
    float axis[3];               // 8
};
static_assert(sizeof(PointRule) == 20);
static_assert(offsetof(PointRule, limit) == 4 && offsetof(PointRule, axis) == 8);

// One group's test: the filter rules a point must all pass to belong to the
// group (none: every point passes), and the ordering the group is sorted by
// (null: the order the points were added in).
struct PointGroupTest {
    uint32_t ruleCount;
    qel::Ref32<PointRule> rules;     // 4: [ruleCount]
    qel::Ref32<PointRule> ranking;   // 8: one rule, or null
};
static_assert(sizeof(PointGroupTest) == 12);

// Bits of PointListDefinition::flags.
inline constexpr uint32_t kPointDefCameraSight = 1u << 25;     // the chosen point is seen from the camera
inline constexpr uint32_t kPointDefEyeSight = 1u << 26;        // ... or from the eye point
inline constexpr uint32_t kPointDefSkipHeld = 0x8000000u;      // the scan skips the instance the player holds
inline constexpr uint32_t kPointDefDropLockedOut = 1u << 28;   // a locked choice that leaves every group is dropped
inline constexpr uint32_t kPointDefKeepVisible = 1u << 29;     // the chosen point must stay visible
inline constexpr uint32_t kPointDefDropHidden = 1u << 30;      // a locked choice no longer visible is dropped
inline constexpr uint32_t kPointDefEyeIsPlayer = 1u << 31;     // the eye point is the player's own instance
// The same bit as kPointDefKeepVisible: the scan's choice takes mode bit 2
// (else mode bit 3).
inline constexpr uint32_t kPointDefChosenMode2 = 0x20000000u;

// A list's definition: word 0 its flags, word 1 its group count, the group
// tests in rank order, and the keep tests that place the chosen point only.
struct PointListDefinition {
    uint32_t flags;
    uint32_t groupCount;                    // 4
    qel::Ref32<PointGroupTest> groups;      // 8: [groupCount]
    uint32_t keepCount;                     // 12
    qel::Ref32<PointGroupTest> keeps;       // 16: [keepCount]
};
static_assert(sizeof(PointListDefinition) == 20);
static_assert(offsetof(PointListDefinition, groupCount) == 4 && offsetof(PointListDefinition, keeps) == 16);

// The player's fourteen lists.
inline constexpr int32_t kPlayerPointListCount = 14;
