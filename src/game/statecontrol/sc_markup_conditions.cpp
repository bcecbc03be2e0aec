/*
 * Answers yes-or-no conditions about the markup a player is attached to or jumping at, and about
 * the object its agent holds. The markup tests mostly take their item from the player's m_support,
 * m_jumpTarget or m_jumpTarget2, then check flags, angles, distances or codes. Many keep the
 * measurement as one integer in the ConditionScratch, so later evaluations reuse it until
 * SCCond_Cached reports it stale. The condition's id often selects the record or the comparison
 * mode, while its test number selects the question. The negate bit is usually applied last, but
 * several early exits return plain false, so a negated condition can fail there too.
 */
#include "game/statecontrol/sc_markup_conditions.h"
#include "game/traversal/markup_lookahead.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "ai/markup_corner.h"
#include "core/debug/debug_channels.h"
#include "core/math/scalar.h"
#include "core/tracker/game_tracker.h"
#include "game/traversal/jump_candidates.h"
#include "game/traversal/jump_query.h"
#include "game/traversal/jump_search.h"
#include "game/traversal/markup_attach_helpers.h"
#include "game/player/markup_attach_state.h"
#include "game/player/player_manager.h"
#include "game/player/player_object_check.h"
#include "game/statecontrol/sc_condition_services.h"
#include "instance/model/anim_graph_holder.h"
#include "instance/record/instance.h"
#include "instance/messages/instance_message.h"
#include "instance/markup/markup_item.h"
#include "instance/markup/markup_segment_helpers.h"
#include "instance/record/player_tuning.h"
#include "game/statecontrol/sc_generic_conditions.h"
#include "game/traversal/markup_services.h"

using qel::Vector3;

namespace {

constexpr float kToDegrees = 57.2957763671875f;
// The scratch holds an integer, so angles that need two decimals are scaled by this before storing
// and scaled back by kFromHundredths before comparing.
constexpr float kToHundredths = 100.0f;
constexpr float kFromHundredths = 0.01f;
constexpr float kCondTwoPi = 6.2831854820251465f;
// The unsigned 1 keeps the shift defined for bit 31; n has to stay within 0..31.
constexpr uint32_t kBit(int32_t n) { return 1u << n; }

// The text is used as a format string and must contain exactly one integer conversion. Lines
// longer than the buffer are cut by snprintf.
void Unhandled(const char* text, int32_t a) {
    char line[160];
    std::snprintf(line, sizeof line, text, a);
    QEL_DPRINTF(g_dcSCCondition, "%s", line);
}
void Unhandled2(const char* text, int32_t a, int32_t b) {
    char line[160];
    std::snprintf(line, sizeof line, text, a, b);
    QEL_DPRINTF(g_dcSCCondition, "%s", line);
}

// A disabled item reads the same as no item: no flags at all. Tests that must tell the two apart
// have to look at the item itself.
uint32_t FlagsOf(const MarkupItem* item) {
    return item != nullptr && MarkupItem::IsEnabled(item) ? item->flags : 0u;
}

// Truncation toward zero that keeps out-of-range and NaN values finite.
int32_t Trunc(float v) {
    // The bound is the largest float below 2 to the 31st, because converting a float outside the
    // int32 range is undefined. The negated condition also catches NaN, which fails both
    // comparisons and ends as 0.
    if (!(v > -2147483520.0f && v < 2147483520.0f)) return v > 0.0f ? 2147483520 : (v < 0.0f ? -2147483520 : 0);
    return static_cast<int32_t>(v);
}

float CondLength(const Vector3& v) { return std::sqrt(qel::Vector3LengthSquared(v)); }

// The attached item and position, else the jump target's; false with neither.
bool AttachedOrTarget(const Player* p, const MarkupItem** item, float* position) {
    // On false neither output is written, so callers initialise them and leave early. The support
    // wins whenever both it and a jump target exist.
    if (p == nullptr) return false;
    if (p->m_support != nullptr) {
        *item = p->m_support;
        *position = p->supportPosition;
        return true;
    }
    if (p->m_jumpTarget.item != nullptr) {
        *item = p->m_jumpTarget.item;
        *position = p->m_jumpTarget.position;
        return true;
    }
    return false;
}

// Segment trunc(position) of the item.
bool CondSegmentAt(const MarkupItem* item, float position, Vector3* first, Vector3* second) {
    // The whole part of the position is the segment index: 2.7 means segment 2. On an item with
    // three segments, position 3.0 gives index 3 and is refused, so the end point belongs to no
    // segment here.
    if (item == nullptr || !std::isfinite(position)) return false;
    const int32_t i = Trunc(position);
    if (i < 0 || i >= item->segmentCount) return false;
    return MarkupItem::GetSegment(item, i, *first, *second);
}

// The slope class value of condition 159 in hundredths of a degree; -1 when
// there is nothing to measure.
int32_t SlopeClassValue(Agent* agent) {
    const Player* p = agent->player;
    const MarkupItem* item = p != nullptr ? p->m_support : nullptr;
    if (item == nullptr || !MarkupItem::IsEnabled(item)) return -1;
    Vector3 a, b;
    if (!CondSegmentAt(item, p->supportPosition, &a, &b)) return -1;
    const Vector3 s = b - a;
    const float len = std::sqrt(s.x * s.x + s.y * s.y);
    const float dz = s.z;
    // The exact cases are settled before the division: a level segment is 0, a vertical one 9000,
    // and a segment of no length has no slope and gives -1.
    if (dz == 0.0f) return len != 0.0f ? 0 : -1;
    if (len == 0.0f) return 9000;
    // A rise of 3 over a flat length of 4 is about 36.87 degrees and is kept as 3686. The absolute
    // value makes rising and falling segments alike, and slopes under a hundredth of a degree
    // become 0, the level class.
    return Trunc(std::fabs(std::atan(dz / len)) * kToDegrees * kToHundredths);
}

// The angle (degrees) between the segment and its shadow on the ground; a
// vertical segment's shadow is a point and its angle 90.
float SegmentElevation(const Vector3& s) {
    const float flat = std::sqrt(s.x * s.x + s.y * s.y);
    if (flat == 0.0f) return s.z != 0.0f ? 90.0f : 0.0f;
    return std::atan2(std::fabs(s.z), flat) * kToDegrees;
}

bool LeaderTest(Agent* agent, const SCCondition*) {
    return agent->player != nullptr && agent->player->m_singlePlayerData.m_leader != 0;
}

bool Bool222(Agent* agent, const SCCondition*) {
    uint8_t v = 0;
    // A failed read answers false whatever was left in v.
    return agent->links[222].ReadBool(&v) && v != 0;
}

// Lookahead tests on `source`'s bits, cached in the calling agent's scratch.
bool LookaheadResultOf(Agent* agent, Agent* source, ConditionScratch* scratch, const SCCondition* item) {
    // The scratch belongs to the calling agent even when the bits come from another one, so the
    // cached word must be used with the same source on each evaluation. A null source stores 0,
    // which passes test 0.
    if (!SCCond_Cached(agent, scratch))
        SCCond_Store(agent, scratch, static_cast<int32_t>(source != nullptr ? source->motion.lookahead.result : 0));
    const uint32_t b = static_cast<uint32_t>(scratch->value);
    const int32_t test = CondItem_GetTest(item);
    bool r = false;
    switch (test) {
        case 0: r = (b & kMarkupLookaheadBits) == 0; break;
        case 1: r = (b & kMarkupLookaheadBits) != 0; break;
        case 106: r = (b & 0x1u) != 0; break;
        case 107: r = (b & 0x2u) != 0; break;
        case 108: r = (b & 0x4u) != 0; break;
        case 109: r = (b & 0x8u) != 0; break;
        case 110: r = (b & 0x10u) != 0; break;
        // Two bits are accepted here: a word of 0x8 passes tests 109 and 111, and a word of 0x10
        // passes 110 and 111.
        case 111: r = (b & 0x18u) != 0; break;
        default:
            Unhandled2("--- PSCCF_Markup_LookaheadResult %d unhandled condition (%d) ---\n",
                       SCCondition_GetId(item), test);
            r = false;
    }
    return r != CondItem_IsNegated(item);
}

bool LookaheadDistanceOf(Agent* agent, Agent* source, ConditionScratch* scratch, const SCCondition* item,
                         bool side) {
    if (!SCCond_Cached(agent, scratch)) {
        const MarkupLookaheadState* l = source != nullptr ? &source->motion.lookahead : nullptr;
        // The fraction is dropped, so a distance of 12.9 is compared as 12.
        SCCond_Store(agent, scratch, l != nullptr ? Trunc(side ? l->sideDistance : l->distance) : 0);
    }
    const Player* p = source != nullptr ? source->player : nullptr;
    const uint32_t f = FlagsOf(p != nullptr ? p->m_support : nullptr);
    // The flags are read afresh from the source's support even when the distance is cached.
    // Without one of these bits, or without an enabled support, the stored distance is not
    // consulted and the answer is false, negated or not.
    if ((f & (kBit(16) | kBit(25) | kBit(27))) == 0) return false;
    return SCCond_CompareInt(agent, item, scratch->value, 1);
}

// The comparison mode of a three-id family: first equal, then at least, then at most.
int32_t ModeOf(const SCCondition* item, int32_t first) {
    // With 170 as the first id, 170 gives mode 0, 171 gives 1 and 172 gives 2. Any id outside the
    // three falls back to mode 0.
    const int32_t d = SCCondition_GetId(item) - first;
    return d == 1 ? 1 : d == 2 ? 2 : 0;
}

// Compares a value cached in hundredths: the first evaluation of a stamp
// compares `value` as measured, later ones the cached hundredths.
bool CompareHundredths(Agent* agent, ConditionScratch* scratch, const SCCondition* item, float value, int32_t mode) {
    if (!SCCond_Cached(agent, scratch)) {
        SCCond_Store(agent, scratch, Trunc(value * kToHundredths));
        return SCCond_CompareFloat(agent, item, value, mode);
    }
    return SCCond_CompareFloat(agent, item, static_cast<float>(scratch->value) * kFromHundredths, mode);
}

}  // namespace

// Searches for a jump target with descriptor 27 and returns the result the search left in the
// record, or 0 when there is no player, instance, descriptor or item. It works directly on
// m_jumpTarget, so calling it can change what the jump-target conditions in this file see
// afterwards.
int32_t MarkupJumpProbe27(Player* player) {
    constexpr int32_t kProbeDescriptor = 27;
    if (player == nullptr || player->m_instance == nullptr) return 0;
    const JumpDescriptor* descriptor = JUMP_FindDescriptor(PLAYER_GetObjectData(player->m_instance), kProbeDescriptor);
    if (descriptor == nullptr) return 0;
    MarkupAttachRecord& record = player->m_jumpTarget;
    Vector3 launch;
    JUMP_ComputeLaunchVector(player, descriptor, kProbeDescriptor, descriptor->launchMode, launch);
    // The launch vector is put in the record before the search is given that same record. It stays
    // there even when the search finds nothing and 0 is returned.
    record.launchVector = qel::Vector4(launch.x, launch.y, launch.z, 0.0f);
    if (!JUMP_SearchTargets(player, record, kProbeDescriptor) || record.item == nullptr) return 0;
    return record.result;
}

bool Anim_GraphCheck(const Player* player, int32_t check) {
    if (player == nullptr || player->m_support == nullptr || player->m_instance == nullptr) return false;
    // Only a player at a joint between segments, where the position is close to a whole number,
    // gets as far as the animation graph; anywhere else the answer is false.
    if (!IsNearWholeNumber(player->supportPosition)) return false;
    const auto* holder = static_cast<const AnimGraphHolder*>(player->m_instance->animGraph);
    return holder != nullptr && AnimGraph_Check(&holder->player, check);
}

bool PSCCF_Markup_AnimCheck30(Agent* agent, ConditionScratch* scratch, const SCCondition* item) {
    constexpr int32_t kMarkupAnimCheck = 30;
    if (!SCCond_Cached(agent, scratch)) SCCond_Store(agent, scratch, Anim_GraphCheck(agent->player, kMarkupAnimCheck) ? 1 : 0);
    return (scratch->value != 0) != CondItem_IsNegated(item);
}

// The flags come from the caller and may be a cached copy, while the kind is read from the item
// now. The kind tests ignore the flags, so a disabled item with flags 0 can pass test 0 and still
// match its kind.
bool SCCondTest_MarkupType(Agent* agent, ConditionScratch*, const SCCondition* item, uint32_t flags,
                           const MarkupItem* markup, float position) {
    const int32_t test = CondItem_GetTest(item);
    // No item gives -1, which none of the kind tests accept.
    const int32_t kind = markup != nullptr ? MarkupItem::GetMarkupType(markup) : -1;
    auto has = [flags](int32_t bit) { return (flags & kBit(bit)) != 0; };
    bool r = false;
    switch (test) {
        case 0: r = flags < 1; break;
        case 1: r = flags > 0; break;
        case 71: r = has(15); break;
        // Bit 27 alone does not settle the direction. Such an item counts here only if it is
        // vertical enough, and under test 74 only if it is horizontal enough, whereas bits 26 and
        // 25 decide those tests by themselves.
        case 72: r = has(26) || (has(27) && MARKUP_IsVerticalEnough(markup)); break;
        case 73: r = has(22) && MarkupTypeProbe(agent->player, markup); break;
        case 74: r = has(25) || (has(27) && MARKUP_IsHorizontalEnough(markup)); break;
        case 78: r = kind == 23; break;
        case 79: r = kind == 22; break;
        case 80: r = kind == 1; break;
        case 81: r = has(22); break;
        case 82: r = has(27); break;
        case 83: r = has(19); break;
        case 84: r = has(24); break;
        case 85:
        case 97: r = has(23); break;
        case 86: r = has(21) || has(29); break;
        case 87: r = kind == 24; break;
        case 88: r = has(20); break;
        case 89: r = has(14); break;
        case 91:
            // One of these bits is enough. The orientation, probe and reach checks that tests 72,
            // 73, 74 and 99 add are not made here.
            r = (flags & (kBit(15) | kBit(19) | kBit(22) | kBit(24) | kBit(25) | kBit(26) | kBit(27) | kBit(30))) != 0;
            break;
        case 94: r = has(18); break;
        case 95: r = has(17); break;
        case 96: r = has(16); break;
        case 99: r = has(30) && MarkupReachTest(agent, markup, position); break;
        default:
            Unhandled("--- SCCondTest_MarkupType unhandled condition (%d) ---\n", test);
            r = false;
    }
    return r != CondItem_IsNegated(item);
}

bool SCCondTest_MarkupTypeCached(Agent* agent, ConditionScratch* scratch, const SCCondition* item,
                                 const MarkupItem* markup, float position) {
    // Only the flag word is cached; the item and position are passed on fresh. A null or disabled
    // item stores 0, so the bit tests then fail before negation.
    if (!SCCond_Cached(agent, scratch)) SCCond_Store(agent, scratch, static_cast<int32_t>(FlagsOf(markup)));
    return SCCondTest_MarkupType(agent, scratch, item, static_cast<uint32_t>(scratch->value), markup, position);
}

bool PSCCF_Leader(Agent* agent, ConditionScratch* scratch, const SCCondition* item) {
    return SCCondTest_DeferStatusCheck(agent, scratch, item, &LeaderTest);
}

bool PSCCF_PropertyBool222(Agent* agent, ConditionScratch* scratch, const SCCondition* item) {
    return SCCondTest_DeferStatusCheck(agent, scratch, item, &Bool222);
}

bool PSCCF_MarkupType_JumpTarget(Agent* agent, ConditionScratch* scratch, const SCCondition* item) {
    const Player* p = agent->player;
    return SCCondTest_MarkupTypeCached(agent, scratch, item, p != nullptr ? p->m_jumpTarget.item : nullptr,
                                       p != nullptr ? p->m_jumpTarget.position : 0.0f);
}

bool PSCCF_MarkupType_Attached(Agent* agent, ConditionScratch* scratch, const SCCondition* item) {
    const Player* p = agent->player;
    return SCCondTest_MarkupTypeCached(agent, scratch, item, p != nullptr ? p->m_support : nullptr,
                                       p != nullptr ? p->supportPosition : 0.0f);
}

bool PSCCF_MarkupType_JumpTarget2(Agent* agent, ConditionScratch* scratch, const SCCondition* item) {
    const Player* p = agent->player;
    return SCCondTest_MarkupTypeCached(agent, scratch, item, p != nullptr ? p->m_jumpTarget2.item : nullptr,
                                       p != nullptr ? p->m_jumpTarget2.position : 0.0f);
}

bool PSCCF_Markup_Modifier(Agent* agent, ConditionScratch*, const SCCondition* item) {
    const Player* p = agent->player;
    const MarkupItem* m = nullptr;
    // Id 158 looks at the jump target and every other id at the support. Tests 148 and 149 use
    // neither, as they read the player's attach state.
    if (p != nullptr) m = SCCondition_GetId(item) == 158 ? p->m_jumpTarget.item : p->m_support;
    const int32_t test = CondItem_GetTest(item);
    bool r = false;
    switch (test) {
        case 147: r = m != nullptr && m->owner != nullptr; break;
        case 148: r = p != nullptr && p->attachState.markupModifier == 0; break;
        case 149: r = p != nullptr && p->attachState.markupModifier != p->attachState.previousMarkupModifier; break;
        // Tests 151 and 152 are not opposites: with no item both are false. Negating 151 therefore
        // also accepts a missing item, which 152 does not.
        case 151: r = m != nullptr && MarkupItem::IsEnabled(m); break;
        case 152: r = m != nullptr && !MarkupItem::IsEnabled(m); break;
        default:
            Unhandled("--- PSCCF_Markup_Modifier unhandled condition (%d) ---\n", test);
            r = false;
    }
    return r != CondItem_IsNegated(item);
}

// Serves two kinds of condition. Id 159 sorts the slope into classes by test number, while the
// others compare the elevation in degrees with the operand, the mode counted from id 170.
bool PSCCF_MarkupAngle(Agent* agent, ConditionScratch* scratch, const SCCondition* item) {
    if (SCCondition_GetId(item) == 159) {
        if (!SCCond_Cached(agent, scratch)) SCCond_Store(agent, scratch, SlopeClassValue(agent));
        const int32_t b = scratch->value;
        // Nothing measurable means false before the negate bit is looked at, so even a negated
        // class test fails.
        if (b < 0) return false;
        const int32_t test = CondItem_GetTest(item);
        bool r = false;
        switch (test) {
            case 101: r = b == 0; break;
            // The classes are in hundredths of a degree and leave no gaps from 0 to 9000. A slope
            // of 30.00 degrees is 3000 and belongs here, 30.01 is 3001 and goes to test 103, and
            // the 3686 of a 3-in-4 slope also falls under 103.
            case 102: r = b >= 1 && b <= 3000; break;
            case 103: r = b >= 3001 && b <= 5999; break;
            case 104: r = b >= 6000 && b <= 8999; break;
            case 105: r = b == 9000; break;
            default:
                Unhandled("--- PSCCF_MarkupAngle unhandled condition (%d) ---\n", test);
                r = false;
        }
        return r != CondItem_IsNegated(item);
    }
    const MarkupItem* m = nullptr;
    float position = 0.0f;
    if (!AttachedOrTarget(agent->player, &m, &position)) return false;
    const int32_t mode = ModeOf(item, 170);
    // This comes after the item lookup, so losing both the support and the target answers false
    // even while a value is cached.
    if (SCCond_Cached(agent, scratch)) return SCCond_CompareFloat(agent, item, static_cast<float>(scratch->value), mode);
    Vector3 a, b;
    if (!CondSegmentAt(m, position, &a, &b)) return false;
    const float angle = SegmentElevation(b - a);
    // Whole degrees are cached, so an angle of 36.87 is compared as measured this time and as 36
    // on evaluations that use the cache.
    SCCond_Store(agent, scratch, Trunc(angle));
    return SCCond_CompareFloat(agent, item, angle, mode);
}

bool PSCCF_Markup_LookaheadResult(Agent* agent, ConditionScratch* scratch, const SCCondition* item) {
    return LookaheadResultOf(agent, agent, scratch, item);
}
bool PSCCF_Markup_LookaheadResult_Linked(Agent* agent, ConditionScratch* scratch, const SCCondition* item) {
    return LookaheadResultOf(agent, agent->linkParent, scratch, item);
}
bool PSCCF_Markup_LookaheadDistance(Agent* agent, ConditionScratch* scratch, const SCCondition* item) {
    return LookaheadDistanceOf(agent, agent, scratch, item, false);
}
bool PSCCF_Markup_LookaheadSideDistance(Agent* agent, ConditionScratch* scratch, const SCCondition* item) {
    return LookaheadDistanceOf(agent, agent, scratch, item, true);
}
bool PSCCF_Markup_LookaheadDistance_Linked(Agent* agent, ConditionScratch* scratch, const SCCondition* item) {
    return LookaheadDistanceOf(agent, agent->linkParent, scratch, item, false);
}
bool PSCCF_Markup_LookaheadSideDistance_Linked(Agent* agent, ConditionScratch* scratch, const SCCondition* item) {
    return LookaheadDistanceOf(agent, agent->linkParent, scratch, item, true);
}

bool PSCCF_Markup_ApproachAngleAtLeast(Agent* agent, ConditionScratch*, const SCCondition* item) {
    const MarkupLookaheadState& l = agent->motion.lookahead;
    // The angle counts only while bendValid is set; otherwise the answer is false before any
    // comparison, whatever the negate bit says.
    return l.bendValid != 0 && SCCond_CompareFloat(agent, item, l.bendAngle, 1);
}
bool PSCCF_Markup_ApproachAngleAtMost(Agent* agent, ConditionScratch*, const SCCondition* item) {
    const MarkupLookaheadState& l = agent->motion.lookahead;
    return l.bendValid != 0 && SCCond_CompareFloat(agent, item, l.bendAngle, 2);
}

bool PSCCF_Markup_ClearanceResult(Agent* agent, ConditionScratch* scratch, const SCCondition* item) {
    if (!SCCond_Cached(agent, scratch))
        SCCond_Store(agent, scratch, agent->player != nullptr ? agent->player->attachState.clearanceResult : 0);
    const int32_t c = scratch->value;
    const int32_t test = CondItem_GetTest(item);
    // Tests 113-124 name the codes in this order.
    static constexpr int32_t kCodeOfTest[] = {12, 11, 2, 5, 1, 3, 4, 6, 7, 8, 9, 10};
    bool r = false;
    if (test == 0) {
        r = c == 0;
    } else if (test == 1) {
        r = c != 0;
    } else if (test >= 113 && test <= 124) {
        // The range check above keeps the index inside the twelve entries. Test 113 looks for code
        // 12, and test 117, at index 4, looks for code 1.
        r = c == kCodeOfTest[test - 113];
    } else {
        Unhandled2("--- PSCCF_Markup_ClearanceResult %d unhandled condition (%d) ---\n", SCCondition_GetId(item),
                   test);
        r = false;
    }
    return r != CondItem_IsNegated(item);
}

// Measures the angle from the owner's level heading to the line from the attach point to bone
// matrix 1, as 0 to 360 degrees. The result is kept in whole degrees, and the first evaluation
// compares that truncated value as well.
bool PSCCF_Markup_FacingAngle(Agent* agent, ConditionScratch* scratch, const SCCondition* item) {
    if (!SCCond_Cached(agent, scratch)) {
        float degrees = 0.0f;
        const Instance* owner = agent->owner;
        const Player* p = agent->player;
        // Matrix 1 is read below, so at least two bones are needed. If anything is missing, 0
        // degrees is stored and compared like a real angle.
        if (owner != nullptr && p != nullptr && owner->boneMatrices != nullptr && INSTANCE_GetBoneCount(owner) > 1) {
            Vector3 heading;
            qel::Vector3FromHeading(heading, owner->rotation.z);
            heading.z = 0.0f;
            const float* t = owner->boneMatrices[1].m[3];
            const Vector3 to(t[0] - p->attachPoint.x, t[1] - p->attachPoint.y, t[2] - p->attachPoint.z, 0.0f);
            const float lh = CondLength(heading), lt = CondLength(to);
            float angle = 0.0f;
            // Both lengths are checked first because a zero one would divide by zero; the angle
            // then stays 0.
            if (lh > 0.0f && lt > 0.0f) angle = qel::SafeAcos(qel::Vector3Dot(heading, to) / (lh * lt));
            // The arc cosine only covers 0 to 180 degrees, so the height decides the other half. A
            // bone straight above the attach point gives 90 degrees, and one straight below gives
            // 360 - 90 = 270.
            if (to.z < 0.0f) angle = kCondTwoPi - angle;
            degrees = angle * kToDegrees;
        }
        SCCond_Store(agent, scratch, Trunc(degrees));
    }
    return SCCond_CompareFloat(agent, item, static_cast<float>(scratch->value), ModeOf(item, 167));
}

bool PSCCF_Markup_TipAngle(Agent* agent, ConditionScratch* scratch, const SCCondition* item) {
    const MarkupItem* m = nullptr;
    float position = 0.0f;
    if (!AttachedOrTarget(agent->player, &m, &position)) {
        QEL_DPRINTF(g_dcSCCondition, "%s",
                    "Markup TipAngle Failed because both attached and jumptarget markups are NULL\n");
        return false;
    }
    // An item that is not attached to an instance has a tip angle of 0 here, and that 0 is still
    // compared rather than failing the condition.
    const float degrees = MarkupItem::IsAttachedToInstance(m) ? MarkupItem::GetTipAngle(m) * kToDegrees : 0.0f;
    return CompareHundredths(agent, scratch, item, degrees, ModeOf(item, 173));
}

bool PSCCF_ContactSlopeAngle(Agent* agent, ConditionScratch* scratch, const SCCondition* item) {
    if (!SCCond_Cached(agent, scratch)) {
        const float z = agent->player != nullptr ? agent->player->m_contactNormal.z : 1.0f;
        // The arc cosine of the normal's z is the tilt from level ground. A z of 0.8 is about
        // 36.87 degrees, stored as 3686 and compared as 36.86. Without a player z is 1, so the
        // slope is 0.
        SCCond_Store(agent, scratch, Trunc(std::fabs(qel::SafeAcos(z)) * kToDegrees * kToHundredths));
    }
    if (scratch->value < 0) return false;
    return SCCond_CompareFloat(agent, item, static_cast<float>(scratch->value) * kFromHundredths,
                               ModeOf(item, 176));
}

// Classifies the direction in which the supporting item's instance carries the attach point. It
// only works out the angle; the sector choice and the negation of a measured result are left to
// PSCCF_MoveDirTest.
bool PSCCF_Markup_MoveDir(Agent* agent, ConditionScratch* scratch, const SCCondition* item) {
    const Player* p = agent->player;
    const Instance* owner = agent->owner;
    const MarkupItem* m = p != nullptr ? p->m_support : nullptr;
    // A null player leaves m null, and p is used below without another check, so this exit has to
    // catch a null item. Returning the negate bit equals a false result with negation applied.
    if (owner == nullptr || !MarkupItem::IsAttachedToInstance(m)) return CondItem_IsNegated(item);
    // The carry: how the item's owner moves the attach point.
    const Vector3 carry = MARKUP_GetPointVelocity(m, Vector3(p->attachPoint.x, p->attachPoint.y, p->attachPoint.z));
    // An attach point at rest has no direction to classify, so this too counts as false with the
    // negation applied.
    if (carry.x == 0.0f && carry.y == 0.0f && carry.z == 0.0f) return CondItem_IsNegated(item);
    const float yaw = qel::Vector3ToYaw(Vector3(carry.x, carry.y, 0.0f));
    const int32_t test = CondItem_GetTest(item);
    float angle = 0.0f;
    if (test >= 30 && test <= 33) {
        // Tests 30 to 33 measure from the line between the owner and the aim point, tests 26 to 29
        // from the owner's facing. Wrapping keeps the difference on the short way round: a yaw of
        // 3.0 against -3.0 gives 6.0, which becomes about -0.28.
        angle = qel::AngleWrapPi(yaw - qel::Vector3YawFromTo(owner->position, p->aimPoint));
    } else if (test >= 26 && test <= 29) {
        angle = qel::AngleWrapPi(yaw - owner->rotation.z);
    } else {
        Unhandled("--- PSCCF_Markup_MoveDir unhandled condition (%d) ---\n", test);
    }
    // The wrapped difference goes to the sector test as it is: flooring it to
    // whole radians would put a quarter turn in the forward sector.
    return PSCCF_MoveDirTest(agent, scratch, item, angle);
}

bool PSCCF_Markup_JumpTarget2InReach(Agent* agent, ConditionScratch*, const SCCondition* item) {
    const Player* p = agent->player;
    bool flag = false;
    if (p != nullptr && p->m_jumpTarget2.item != nullptr) {
        const JumpDescriptor* d = JUMP_FindDescriptor(agent->objectData, p->m_jumpTarget2Id);
        // A descriptor without a positive maxTime, or no descriptor, leaves half a frame as the
        // limit. A time exactly equal to the limit is in reach.
        const float limit = d != nullptr && d->maxTime > 0 ? static_cast<float>(d->maxTime) : 0.5f * gGT.frameTime;
        flag = p->m_jumpTarget2.timeToTarget <= limit;
    }
    const int32_t test = CondItem_GetTest(item);
    const bool r = test == 0 ? !flag : test == 1 ? flag : false;
    return r != CondItem_IsNegated(item);
}

bool PSCCF_Markup_JumpTargetSameAsAttached(Agent* agent, ConditionScratch* scratch, const SCCondition* item) {
    if (!SCCond_Cached(agent, scratch)) {
        const Player* p = agent->player;
        const bool same = p != nullptr && p->m_jumpTarget.item == p->m_support;
        // Bit 0 is the new answer and bit 1 the one from the previous measurement, so the old
        // scratch value has to be read before it is overwritten. If the items matched last time
        // and differ now, 1 becomes binary 10.
        SCCond_Store(agent, scratch, ((scratch->value & 1) << 1) | (same ? 1 : 0));
    }
    const int32_t bits = scratch->value & 3;
    const int32_t test = CondItem_GetTest(item);
    bool r = false;
    switch (test) {
        case 0: r = (bits & 1) == 0; break;
        case 1: r = (bits & 1) != 0; break;
        // Value 2 means the match has just ended, and value 1, in the next case, that it has just
        // begun. An unchanged state gives 0 or 3 and fails both.
        case 2: r = bits == 2; break;
        case 3: r = bits == 1; break;
        default:
            Unhandled("--- PSCCF_Markup_JumpTargetSameAsAttached unhandled condition (%d) ---\n", test);
            r = false;
    }
    return r != CondItem_IsNegated(item);
}

bool PSCCF_Markup_LadderCurrentRung(Agent* agent, ConditionScratch* scratch, const SCCondition* item) {
    if (!SCCond_Cached(agent, scratch))
        SCCond_Store(agent, scratch,
                     agent->player != nullptr ? LadderRungAtPlayer(agent, agent->player->m_support) : 0);
    // Id 185 compares with mode 2, at most. Another id is logged and still compared, but for
    // equality.
    int32_t mode = 2;
    if (SCCondition_GetId(item) != 185) {
        Unhandled("--- PSCCF_Markup_LadderCurrentRung unhandled property (%d) ---\n", SCCondition_GetId(item));
        mode = 0;
    }
    return SCCond_CompareInt(agent, item, scratch->value, mode);
}

bool PSCCF_Markup_SegmentLengthLessThan(Agent* agent, ConditionScratch* scratch, const SCCondition* item) {
    if (!SCCond_Cached(agent, scratch)) {
        const Player* p = agent->player;
        Vector3 a, b;
        int32_t length = 0;
        // The length is cut to a whole number, so 99.9 is kept as 99 and passes a limit of 99. No
        // player or no valid segment leaves 0.
        if (p != nullptr && CondSegmentAt(p->m_support, p->supportPosition, &a, &b)) length = Trunc(CondLength(b - a));
        SCCond_Store(agent, scratch, length);
    }
    int32_t mode = 2;
    if (SCCondition_GetId(item) != 186) {
        Unhandled("--- PSCCF_Markup_SegmentLengthLessThan unhandled property (%d) ---\n", SCCondition_GetId(item));
        mode = 0;
    }
    return SCCond_CompareInt(agent, item, scratch->value, mode);
}

bool PSCCF_JumpTargetBit(Agent* agent, ConditionScratch*, const SCCondition* item) {
    const Player* p = agent->player;
    if (p == nullptr) return false;
    const MarkupAttachRecord& record = SCCondition_GetId(item) == 191 ? p->m_jumpTarget2 : p->m_jumpTarget;
    const int32_t bit = SCCond_GetOperandInt(item, agent);
    // The record keeps one 16-bit word of tags: a higher word reads clear.
    const bool r = bit >= 0 && bit < 16 && (record.tags & (1u << bit)) != 0;
    return r != CondItem_IsNegated(item);
}

namespace {

constexpr int32_t kCondQueryHeldObject = 382;
constexpr int32_t kCondQueryHeldRecord = 383;
constexpr int32_t kCondQueryHeldLinked = 389;

Instance* CondHeldObject(Agent* agent) {
    // The query returns an integer that is used here as the instance's address, so a result of 0
    // becomes a null pointer and reads as holding nothing.
    return agent->owner != nullptr ? reinterpret_cast<Instance*>(INSTANCE_Query(agent->owner, kCondQueryHeldObject))
                                   : nullptr;
}

// The held object's state word; false without a held object or family data.
bool CondHeldState(const Instance* held, uint32_t* state) {
    if (held == nullptr || held->familyData == nullptr) return false;
    // The word lies 4 bytes into the family data. Copying the bytes avoids reading them through a
    // pointer of another type, and on the false return above the caller's value is left untouched.
    std::memcpy(state, static_cast<const uint8_t*>(held->familyData) + 4, sizeof *state);
    return true;
}

bool CondHeldTest(const SCCondition* item, bool flag) {
    const int32_t test = CondItem_GetTest(item);
    // Test 0 asks for a clear flag and test 1 for a set one. Another test number gives false,
    // which the negate bit can still turn into true.
    const bool r = test == 0 ? !flag : test == 1 ? flag : false;
    return r != CondItem_IsNegated(item);
}

}  // namespace

bool PSCCF_HeldObject_StateActive(Agent* agent, ConditionScratch*, const SCCondition* item) {
    uint32_t state = 0;
    // States 1 to 7 count as active, while 0 and values above 7 do not. Having no held object
    // counts as inactive, so test 0 holds for empty hands.
    return CondHeldTest(item, CondHeldState(CondHeldObject(agent), &state) && state >= 1 && state <= 7);
}

bool PSCCF_HeldObject_HasLinkedInstance(Agent* agent, ConditionScratch*, const SCCondition* item) {
    Instance* held = CondHeldObject(agent);
    return CondHeldTest(item, held != nullptr && INSTANCE_Query(held, kCondQueryHeldLinked) != 0);
}

bool PSCCF_HeldObject_Flag2(Agent* agent, ConditionScratch*, const SCCondition* item) {
    Instance* held = CondHeldObject(agent);
    const uintptr_t record = held != nullptr ? INSTANCE_Query(held, kCondQueryHeldRecord) : 0;
    uint32_t word = 0;
    // The query's result is the address of the record, and its first 32-bit word is copied out.
    // With no object or no record the word stays 0 and the flag reads clear.
    if (record != 0) std::memcpy(&word, reinterpret_cast<const void*>(record), sizeof word);
    return CondHeldTest(item, (word & 0x2u) != 0);
}

bool PSCCF_HeldObject_StateIs5(Agent* agent, ConditionScratch*, const SCCondition* item) {
    uint32_t state = 0;
    // State 5 also lies in the range that PSCCF_HeldObject_StateActive accepts, so both conditions
    // hold for it.
    return CondHeldTest(item, CondHeldState(CondHeldObject(agent), &state) && state == 5);
}
