// The player's markup conditions: kinds and flags of the attached item and
// the jump targets, the segment's slope class and angle, what the lookahead
// and the clearance left, and the conditions' per-pass caches, on hand-made
// markup items.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "../../instance/markup_test_support.h"
#include "game/player/markup_attach_state.h"
#include "game/player/player_conditions_fixture.h"
#include "game/statecontrol/sc_markup_conditions.h"
#include "instance/record/instance.h"
#include "instance/markup/markup_segment_helpers.h"

using qel::Vector3;

namespace {

// Bit 0 of a condition's flags inverts its answer. Several conditions return false before they
// reach the inversion, for instance when there is no item to measure, so the tests below often ask
// both with and without it.
constexpr uint8_t kNegate = 1;
// The 1 is unsigned, so n may run from 0 to 31 without shifting into a sign bit. kBit(22), for
// example, is 0x400000.
constexpr uint32_t kBit(int n) { return 1u << n; }

// Both agents share one owner instance, and the markup items live in the fixture. The player and
// the agents hold plain pointers to these members while a test runs, so a test may attach, swap or
// drop items freely and leave the clearing to TearDown.
class MarkupConditions : public PlayerConditions {
protected:
    void SetUp() override {
        PlayerConditions::SetUp();
        agent->owner = &owner;
        upper->owner = &owner;
    }
    // The owner and the markup items are destroyed with the fixture, after TearDown has run. The
    // pointers to them are cleared first, so the base teardown sees a player and agents that refer
    // to nothing of this class.
    void TearDown() override {
        player->m_support = nullptr;
        player->m_jumpTarget.item = nullptr;
        player->m_jumpTarget2.item = nullptr;
        agent->owner = nullptr;
        upper->owner = nullptr;
        PlayerConditions::TearDown();
    }
    // The flags go in through Add, but the kind is a field of the item's shape and is written
    // afterwards. By default an item has kind 1 and no flags, so a test that passes neither gets
    // an item on which the flag tests find nothing.
    MarkupItem* Item(std::initializer_list<Vector3> points, uint32_t flags = 0, int8_t type = 1) {
        MarkupItem* item = markup.Add(points, flags);
        item->shape->type = type;
        return item;
    }
    // The whole part of the position picks the segment and the fraction is the way along it: 0.5
    // is the middle of segment 0, 1.5 the middle of segment 1. The attach point is left alone, so
    // a test that depends on it has to set it.
    void Attach(MarkupItem* item, float position = 0.5f) {
        player->m_support = item;
        player->supportPosition = position;
    }
    // Condition `id` with a tuning-named operand (marker 1000).
    bool TestNamed(int16_t id, int16_t index, uint8_t flags = 0) {
        // A new stamp starts a new pass, so nothing cached by an earlier call can answer this one.
        ++agent->stamp;
        // The marker takes the first field, where a plain condition holds 0. The field that
        // normally carries the comparison then holds the index of the tuning name.
        const SCCondition item{kSCConditionTuningMarker, id, index, flags, 0};
        return agent->links[id].condition(agent, &agent->links[id].scratch, &item);
    }
    // Condition `id` on the current stamp (no new pass).
    bool Again(int16_t id, int16_t comparison, uint8_t flags = 0) {
        // The stamp is left as it is and the link's own scratch is passed again, so a value cached
        // earlier in the pass is what gets compared. Callers raise the stamp once by hand before
        // the first call.
        const SCCondition item{0, id, comparison, flags, 0};
        return agent->links[id].condition(agent, &agent->links[id].scratch, &item);
    }

    Instance owner;
    MarkupTestItems markup;
};

TEST_F(MarkupConditions, FlagAndKindTestsReadTheAttachedItemAndADisabledItemCountsAsNone) {
    // The operand selects what is tested: 1 asks for any flags and 0 for none, while the others
    // name particular bits or a kind. The rows pair hits with near misses, such as bit 14 against
    // the test for bit 15.
    struct Case {
        uint32_t flags;
        int8_t type;
        int16_t test;
        bool expected;
        const char* what;
    } cases[] = {
        {kBit(15), 1, 71, true, "bit 15"},
        {kBit(14), 1, 71, false, "bit 14 is not 15"},
        {kBit(26), 1, 72, true, "bit 26"},
        {kBit(25), 1, 74, true, "bit 25"},
        {kBit(23), 1, 85, true, "85 bit 23"},
        {kBit(23), 1, 97, true, "97 bit 23"},
        {kBit(29), 1, 86, true, "86 bit 29"},
        {kBit(21), 1, 86, true, "86 bit 21"},
        {kBit(30), 1, 91, true, "91 any of its bits"},
        {kBit(16), 1, 91, false, "91 not bit 16"},
        {kBit(16), 1, 96, true, "96 bit 16"},
        {kBit(14), 1, 89, true, "89 bit 14"},
        {0, 23, 78, true, "kind 23"},
        {0, 22, 79, true, "kind 22"},
        {0, 1, 80, true, "kind 1"},
        {0, 24, 87, true, "kind 24"},
        {0, 1, 87, false, "kind 1 is not 24"},
        {kBit(15), 1, 1, true, "1: some flags"},
        {kBit(15), 1, 0, false, "0: no flags"},
        {kBit(15) | kMarkupFlagDisabled, 1, 71, false, "disabled: flags 0"},
        {kBit(15) | kMarkupFlagDisabled, 1, 0, true, "disabled: test 0 holds"},
    };
    // Each row attaches a fresh item, and Test begins a new pass, so the flags cached for the row
    // before cannot leak into this one.
    for (const Case& c : cases) {
        Attach(Item({{0, 0, 0}, {100, 0, 0}}, c.flags, c.type));
        EXPECT_EQ(Test(154, c.test), c.expected) << c.what;
        EXPECT_EQ(Test(154, c.test, kNegate), !c.expected) << c.what << " negated";
    }
    // A missing item reads like a disabled one: its flags count as 0, so operand 0 holds and
    // operand 1 fails.
    player->m_support = nullptr;
    EXPECT_TRUE(Test(154, 0)) << "no item";
    EXPECT_FALSE(Test(154, 1)) << "no item";
}

// The two items carry different bits, so the answer shows which item was read. Condition 153 finds
// the ladder's bit 15 through the jump target, 154 finds the beam's bit 25 through the attached
// item, and 156 goes to the second jump target.
TEST_F(MarkupConditions, EachItemConditionReadsItsOwnItem) {
    MarkupItem* ladder = Item({{0, 0, 0}, {0, 0, 300}}, kBit(15));
    MarkupItem* beam = Item({{0, 0, 0}, {100, 0, 0}}, kBit(25));
    Attach(beam);
    player->m_jumpTarget.item = ladder;
    player->m_jumpTarget2.item = nullptr;
    EXPECT_TRUE(Test(153, 71));
    EXPECT_FALSE(Test(154, 71));
    EXPECT_TRUE(Test(154, 74));
    EXPECT_TRUE(Test(156, 0)) << "no second target";
    player->m_jumpTarget2.item = beam;
    EXPECT_TRUE(Test(156, 74));
    // Agent 1 reads the attached item as well.
    EXPECT_TRUE(TestOn(upper, 154, 74));
}

// The top is at 300 and the margin is 101.136, so the limit lies at 198.864. The first two
// positions, 199.864 and 197.864, sit one unit on either side of it.
TEST_F(MarkupConditions, HigherEndTestNeedsBit22AndThePlayerAboveTheTopLessItsMargin) {
    Attach(Item({{0, 0, 0}, {0, 0, 300}}, kBit(22)));
    player->m_instance->position = Vector3(0, 0, 300.0f - 101.136f + 1.0f);
    EXPECT_TRUE(Test(154, 73));
    player->m_instance->position = Vector3(0, 0, 300.0f - 101.136f - 1.0f);
    EXPECT_FALSE(Test(154, 73));
    Attach(Item({{0, 0, 300}, {0, 0, 0}}, kBit(22)));
    player->m_instance->position = Vector3(0, 0, 250.0f);
    EXPECT_TRUE(Test(154, 73)) << "the higher end may be the first point";
    // The player is still at 250, well over the limit, so the missing bit 22 alone makes this
    // false.
    Attach(Item({{0, 0, 0}, {0, 0, 300}}, kBit(21)));
    EXPECT_FALSE(Test(154, 73));
}

TEST_F(MarkupConditions, ATuningNamedOperandReachesEveryTestAsTheUnhandledCode) {
    Attach(Item({{0, 0, 0}, {100, 0, 0}}, kBit(15)));
    // With clearance code 0, operand 0 of condition 165 would hold. A reader that took the name's
    // index 0 for the operand would therefore answer true in the loop below.
    player->attachState.clearanceResult = 0;
    const SCCondition named{kSCConditionTuningMarker, 154, 71, 0, 0};
    // The index 71 in this condition would match the item's bit 15 if it were read as a test. The
    // marker makes the reader return 193 instead, a code that none of the five conditions handles,
    // so they give false and the negate bit turns it to true.
    EXPECT_EQ(CondItem_GetTest(&named), 193);
    const int16_t ids[] = {154, 159, 160, 165, 184};
    for (int16_t id : ids) {
        EXPECT_FALSE(TestNamed(id, 0)) << id;
        EXPECT_TRUE(TestNamed(id, 0, kNegate)) << id;
    }
}

TEST_F(MarkupConditions, SlopeClassOfTheAttachedSegment) {
    const float t30 = std::tan(30.0f * 3.14159265358979f / 180.0f);
    // 30.01 degrees and a hair: a segment built in floats at exactly 30.01
    // measures 30.00999.
    const float t3001 = std::tan(30.011f * 3.14159265358979f / 180.0f);
    // The end point sets the slope from the origin. The sign of the rise does not matter: a drop
    // of 5 over 100 is about 2.9 degrees and falls in class 102, just as a small climb would.
    struct Case {
        Vector3 end;
        int16_t test;
        const char* what;
    } cases[] = {
        {{100, 0, 0}, 101, "flat"},
        {{0, 0, 100}, 105, "vertical"},
        {{0, 0, -100}, 105, "vertical down"},
        {{1000, 0, 1000 * t30}, 102, "30.00 degrees"},
        {{1000, 0, 1000 * t3001}, 103, "30.01 degrees"},
        {{100, 0, 100}, 103, "45 degrees"},
        {{100, 0, 300}, 104, "72 degrees"},
        {{100, 0, -5}, 102, "a small drop"},
    };
    for (const Case& c : cases) {
        Attach(Item({{0, 0, 0}, c.end}));
        // Asking for the five classes in turn shows that exactly one holds for a segment, so
        // neighbouring classes neither overlap nor leave a gap at the tried angles.
        for (int16_t test = 101; test <= 105; ++test) EXPECT_EQ(Test(159, test), test == c.test) << c.what << " " << test;
    }
    // A segment whose ends coincide has no slope: false whatever the negate bit.
    Attach(Item({{5, 5, 5}, {5, 5, 5}}));
    // Zero length gives no direction to measure. The condition gives up before the negate bit is
    // applied, which is why both forms are expected to be false.
    for (int16_t test = 101; test <= 105; ++test) {
        EXPECT_FALSE(Test(159, test)) << test;
        EXPECT_FALSE(Test(159, test, kNegate)) << test;
    }
    // No attached item, a disabled one, or a position past the segments.
    player->m_support = nullptr;
    EXPECT_FALSE(Test(159, 101, kNegate));
    Attach(Item({{0, 0, 0}, {100, 0, 0}}, kMarkupFlagDisabled));
    EXPECT_FALSE(Test(159, 101, kNegate));
    // Position 3.5 names segment 3, but an item built from two points has only segment 0.
    Attach(Item({{0, 0, 0}, {100, 0, 0}}), 3.5f);
    EXPECT_FALSE(Test(159, 101, kNegate));
}

// Condition 170 tests equal, 171 at least and 172 at most. The first call of an id in a pass
// compares the measured angle and caches it cut to whole degrees; later calls of that id compare
// the cached number. The order of the calls is therefore part of what is tested.
TEST_F(MarkupConditions, SegmentAngleComparesUnroundedFirstThenWholeDegreesInOnePass) {
    // 45.5 degrees: equal to 45 only once truncated.
    const float t = std::tan(45.5f * 3.14159265358979f / 180.0f);
    Attach(Item({{0, 0, 0}, {100, 0, 100 * t}}));
    // One stamp covers the five Again calls that follow, so the first use of each id measures and
    // the second use reads its cache.
    ++agent->stamp;
    EXPECT_TRUE(Again(171, 45)) << "45.5 at least 45";
    EXPECT_FALSE(Again(170, 45)) << "a new id measures anew: 45.5 is not 45";
    EXPECT_TRUE(Again(172, 46));
    // The same id again in the pass compares the cached whole degrees.
    EXPECT_TRUE(Again(170, 45)) << "cached 45";
    // Condition 172 measured on its earlier call, so this one compares the cached 45 with 44.
    EXPECT_FALSE(Again(172, 44));
    // A new pass measures again.
    EXPECT_FALSE(Test(170, 45));
}

// A vertical segment has no horizontal run to divide by, yet it must measure as 90 closely enough
// for the equal test to hold along with both bounds.
TEST_F(MarkupConditions, SegmentAngleOfAVerticalSegmentIsNinetyAndTheJumpTargetStandsIn) {
    Attach(Item({{0, 0, 0}, {0, 0, 200}}));
    EXPECT_TRUE(Test(170, 90));
    EXPECT_TRUE(Test(171, 90));
    EXPECT_TRUE(Test(172, 90));
    player->m_support = nullptr;
    player->m_jumpTarget.item = Item({{0, 0, 0}, {100, 0, 0}, {100, 0, 100}});
    // Position 1.25 lies on the second segment, which climbs from (100, 0, 0) to (100, 0, 100).
    // Moving it to 0.25 below selects the first, level segment, and the angle drops from 90 to 0.
    player->m_jumpTarget.position = 1.25f;
    EXPECT_TRUE(Test(170, 90)) << "segment 1 of the jump target";
    player->m_jumpTarget.position = 0.25f;
    EXPECT_TRUE(Test(170, 0));
    player->m_jumpTarget.item = nullptr;
    EXPECT_FALSE(Test(170, 0));
    EXPECT_FALSE(Test(170, 0, kNegate)) << "no item: false whatever the negate bit";
}

TEST_F(MarkupConditions, OneCachedValueServesEveryTransitionOfAPass) {
    MarkupItem* item = Item({{0, 0, 0}, {100, 0, 0}}, kBit(15));
    Attach(item);
    ++agent->stamp;
    EXPECT_TRUE(Again(154, 71));
    // The flags are replaced, not added to, so bit 15 is gone from the item. The next call can
    // still find it only in the value cached under the current stamp.
    item->flags = kBit(25);
    EXPECT_TRUE(Again(154, 71)) << "the flags of this pass are kept";
    EXPECT_FALSE(Again(154, 74));
    EXPECT_TRUE(Test(154, 74)) << "the next pass reads them again";
    // The clearance code too.
    player->attachState.clearanceResult = 5;
    ++agent->stamp;
    EXPECT_TRUE(Again(165, 116));
    player->attachState.clearanceResult = 12;
    // The stored code is now 12, which operand 113 would match, but this pass already cached 5.
    // Operand 1 asks only for a code other than 0.
    EXPECT_FALSE(Again(165, 113));
    EXPECT_TRUE(Again(165, 1));
}

TEST_F(MarkupConditions, ClearanceTestsNameEachCode) {
    // The table is indexed by clearance code and gives the one operand that should match it: code
    // 5 answers to 116 and code 12 to 113. Code 0 has the entry 0, which lies outside 113 to 124,
    // so none of those operands may hold for it.
    const int16_t testOfCode[13] = {0, 117, 115, 118, 119, 116, 120, 121, 122, 123, 124, 114, 113};
    for (int32_t code = 0; code <= 12; ++code) {
        player->attachState.clearanceResult = code;
        for (int16_t test = 113; test <= 124; ++test)
            EXPECT_EQ(Test(165, test), test == testOfCode[code]) << "code " << code << " test " << test;
        EXPECT_EQ(Test(165, 0), code == 0) << code;
        EXPECT_EQ(Test(165, 1), code != 0) << code;
    }
    EXPECT_FALSE(Test(165, 125));
    EXPECT_TRUE(Test(165, 125, kNegate)) << "unhandled: false, then negated";
}

TEST_F(MarkupConditions, LookaheadBitsOfAgentZeroAndOfItsFollower) {
    // Operands 106 to 110 each look at one bit, from 0x1 up to 0x10, and 111 accepts either 0x8 or
    // 0x10. Operands 0 and 1 are opposites: 0x20 makes 1 hold, while 0x40 alone still leaves 0
    // true.
    struct Case {
        uint32_t bits;
        int16_t test;
        bool expected;
    } cases[] = {
        {0, 0, true},       {0x40, 0, true},   {0x40, 1, false}, {0x20, 1, true},   {0x1, 106, true},
        {0x2, 106, false},  {0x2, 107, true},  {0x4, 108, true}, {0x8, 109, true},  {0x10, 110, true},
        {0x8, 111, true},   {0x10, 111, true}, {0x4, 111, false}, {0x7, 110, false},
    };
    for (const Case& c : cases) {
        agent->motion.lookahead.result = c.bits;
        // The follower's own result stays 0, so a true answer on the upper agent can only have
        // come from the first agent's bits.
        upper->motion.lookahead.result = 0;
        EXPECT_EQ(Test(160, c.test), c.expected) << c.bits << " " << c.test;
        EXPECT_EQ(TestOn(upper, 160, c.test), c.expected) << "agent 1 reads agent 0: " << c.bits << " " << c.test;
    }
}

// Both conditions ask whether the distance is at least the operand. The distance 120.7 is cut to
// 120 first, so 120 passes and 121 fails, and the negate bit works normally while the item counts.
TEST_F(MarkupConditions, LookaheadDistancesCountOnlyOnItemsThatWalkOrHang) {
    agent->motion.lookahead.distance = 120.7f;
    agent->motion.lookahead.sideDistance = -30.0f;
    Attach(Item({{0, 0, 0}, {100, 0, 0}}, kBit(25)));
    EXPECT_TRUE(Test(161, 120));
    EXPECT_FALSE(Test(161, 121)) << "truncated to 120";
    EXPECT_TRUE(Test(161, 121, kNegate));
    EXPECT_TRUE(Test(164, -30));
    EXPECT_TRUE(TestOn(upper, 161, 100)) << "agent 1 on agent 0's distance";
    Attach(Item({{0, 0, 0}, {100, 0, 0}}, kBit(15)));
    // A distance of 120 would pass operand 0, so this false comes from the item carrying bit 15
    // where bit 25 is needed. The negated call is false too, because the condition returns before
    // inverting.
    EXPECT_FALSE(Test(161, 0));
    EXPECT_FALSE(Test(161, 0, kNegate)) << "other items: false whatever the negate bit";
    player->m_support = nullptr;
    EXPECT_FALSE(Test(164, -100, kNegate));
}

// Condition 162 tests at least and 163 at most, so at 40 degrees both hold for operand 40. Once
// the bend is not valid, the stored 40 is ignored and the negate bit does nothing.
TEST_F(MarkupConditions, BendAngleTestsOnlyWhileTheBendIsValid) {
    agent->motion.lookahead.bendAngle = 40.0f;
    agent->motion.lookahead.bendValid = 1;
    EXPECT_TRUE(Test(162, 40));
    EXPECT_FALSE(Test(162, 41));
    EXPECT_TRUE(Test(163, 40));
    EXPECT_FALSE(Test(163, 39));
    agent->motion.lookahead.bendValid = 0;
    EXPECT_FALSE(Test(162, 0));
    EXPECT_FALSE(Test(162, 0, kNegate));
}

// Operand 1 asks whether the two items are the same and 0 whether they differ; 3 and 2 ask whether
// that has just become true or just stopped. Each Test call is one pass and shifts the remembered
// pair, so adding, dropping or reordering a call changes the later answers.
TEST_F(MarkupConditions, JumpTargetSameAsAttachedKeepsTheLastTwoPasses) {
    MarkupItem* a = Item({{0, 0, 0}, {100, 0, 0}});
    MarkupItem* b = Item({{0, 0, 0}, {0, 100, 0}});
    Attach(a);
    player->m_jumpTarget.item = b;
    EXPECT_TRUE(Test(184, 0));
    player->m_jumpTarget.item = a;
    EXPECT_TRUE(Test(184, 3)) << "became the same";
    EXPECT_TRUE(Test(184, 1));
    EXPECT_FALSE(Test(184, 3)) << "same twice is no change";
    player->m_jumpTarget.item = b;
    EXPECT_TRUE(Test(184, 2)) << "stopped being the same";
    EXPECT_FALSE(Test(184, 0, kNegate));
}

// Condition 157 looks at the attached item and 158 at the jump target. Operand 151 asks for an
// enabled item and 152 for a disabled one. Operands 148 and 149 look at the modifier and swap
// their answers when it goes from 0 to 2.
TEST_F(MarkupConditions, ModifierTestsReadTheAttachedOrTargetItemAndTheModifier) {
    MarkupItem* a = Item({{0, 0, 0}, {100, 0, 0}});
    MarkupItem* off = Item({{0, 0, 0}, {100, 0, 0}}, kMarkupFlagDisabled);
    Attach(a);
    player->m_jumpTarget.item = off;
    EXPECT_TRUE(Test(157, 151));
    EXPECT_FALSE(Test(157, 152));
    EXPECT_TRUE(Test(158, 152));
    EXPECT_FALSE(Test(157, 147)) << "world markup has no owner";
    player->attachState.markupModifier = 0;
    player->attachState.previousMarkupModifier = 0;
    EXPECT_TRUE(Test(157, 148));
    EXPECT_FALSE(Test(157, 149));
    player->attachState.markupModifier = 2;
    EXPECT_FALSE(Test(157, 148));
    EXPECT_TRUE(Test(157, 149));
    player->m_jumpTarget.item = nullptr;
    EXPECT_FALSE(Test(158, 151));
    EXPECT_TRUE(Test(158, 152, kNegate)) << "no item is neither enabled nor disabled";
}

TEST_F(MarkupConditions, TipAngleWithoutAnyItemIsFalseEvenNegated) {
    EXPECT_FALSE(Test(173, 0));
    EXPECT_FALSE(Test(173, 0, kNegate));
    // Markup fixed in the world does not tip.
    Attach(Item({{0, 0, 0}, {100, 0, 0}}));
    EXPECT_TRUE(Test(173, 0));
    EXPECT_FALSE(Test(174, 1));
}

// The normal leans 20 degrees from straight up, which lies between the whole-degree operands 19
// and 21. Condition 177 tests at least, 178 at most and 176 equal.
TEST_F(MarkupConditions, ContactSlopeInHundredthsOfADegree) {
    const float a = 20.0f * 3.14159265358979f / 180.0f;
    player->m_contactNormal = qel::Vector4(std::sin(a), 0.0f, std::cos(a), 0.0f);
    EXPECT_TRUE(Test(177, 19));
    EXPECT_FALSE(Test(177, 21));
    EXPECT_TRUE(Test(178, 21));
    player->m_contactNormal = qel::Vector4(0.0f, 0.0f, 1.0f, 0.0f);
    EXPECT_TRUE(Test(176, 0));
    // The arc cosine is undefined for 2, and a NaN would fail the equal test, so the value has to
    // be limited before the angle is taken.
    player->m_contactNormal = qel::Vector4(0.0f, 0.0f, 2.0f, 0.0f);
    EXPECT_TRUE(Test(176, 0)) << "a normal past unit length reads flat, not NaN";
}

TEST_F(MarkupConditions, RungAndSegmentLengthAreAtMostTheOperand) {
    // Segment 0 runs 30 by 40, so its length is 50, and segment 1 rises by 10. Each length is
    // tried at the operand that equals it and at one less, which shows that the bound includes
    // equality.
    Attach(Item({{0, 0, 0}, {30, 40, 0}, {30, 40, 10}}), 0.5f);
    EXPECT_TRUE(Test(186, 50));
    EXPECT_FALSE(Test(186, 49));
    player->supportPosition = 1.5f;
    EXPECT_TRUE(Test(186, 10));
    EXPECT_FALSE(Test(186, 9));
    // Not on a ladder: rung 0.
    EXPECT_TRUE(Test(185, 0));
    EXPECT_FALSE(Test(185, -1));
}

TEST_F(MarkupConditions, JumpTargetTagBits) {
    // The operand is a bit number, not a mask. 0x0005 has bits 0 and 2 set and 0x8000 has bit 15,
    // the highest that a 16-bit word holds.
    player->m_jumpTarget.tags = 0x0005;
    player->m_jumpTarget2.tags = 0x8000;
    EXPECT_TRUE(Test(190, 0));
    EXPECT_FALSE(Test(190, 1));
    EXPECT_TRUE(Test(190, 2));
    EXPECT_TRUE(Test(191, 15));
    EXPECT_FALSE(Test(191, 16)) << "past the record's one word of tags";
    EXPECT_TRUE(Test(190, 1, kNegate));
}

// The operands mean the same as for condition 184: 0 and 1 for the present value, 2 and 3 for
// having just lost or gained it. The first call records a pass without the lead, and the change in
// the next pass is measured against it.
TEST_F(MarkupConditions, LeaderAndPropertyConditionsReportTheirEdges) {
    player->m_singlePlayerData.m_leader = 0;
    EXPECT_TRUE(Test(150, 0));
    player->m_singlePlayerData.m_leader = 1;
    EXPECT_TRUE(Test(150, 3)) << "just became the leader";
    EXPECT_TRUE(Test(150, 1));
    player->m_singlePlayerData.m_leader = 0;
    EXPECT_TRUE(Test(150, 2));
}

// The tolerance is in degrees and is compared with the size of the slope, whatever its sign. A
// rise of about 17.6 over 100 gives the 10 degrees. A level item passes with tolerance 0, so the
// bound is inclusive, yet items without bit 25 or 27 fail even at 45.
TEST_F(MarkupConditions, SlopeWithinCountsOnlyWalkableAndHangableItems) {
    const float rise = 100.0f * std::tan(10.0f * 3.14159265358979f / 180.0f);
    struct Case {
        uint32_t flags;
        Vector3 end;
        float tolerance;
        bool within;
        const char* what;
    } cases[] = {
        {kBit(25), {100, 0, 0}, 0.0f, true, "level, bit 25"},
        {kBit(27), {100, 0, rise}, 15.0f, true, "10 degrees within 15"},
        {kBit(27), {100, 0, -rise}, 15.0f, true, "downhill alike"},
        {kBit(27), {100, 0, rise}, 5.0f, false, "10 degrees beyond 5"},
        {0, {100, 0, 0}, 45.0f, false, "another kind"},
        {kBit(15), {100, 0, 0}, 45.0f, false, "a ladder's kind"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MarkupItem::IsSlopeWithin(Item({{0, 0, 0}, c.end}, c.flags), c.tolerance), c.within) << c.what;
    EXPECT_FALSE(MarkupItem::IsSlopeWithin(nullptr, 90.0f));
    EXPECT_FALSE(MarkupItem::IsSlopeWithin(Item({}, kBit(25)), 90.0f)) << "no segment 0";
}

TEST(MarkupConditionHelpers, NearWholeNumbersLieStrictlyWithinFiveHundredths) {
    struct Case {
        float x;
        bool near;
    } cases[] = {{2.0f, true}, {2.97f, true}, {2.94f, false}, {3.04f, true}, {3.06f, false},
                 {0.5f, false}, {-1.02f, true}, {2.951f, true}, {2.949f, false}};
    for (const Case& c : cases) EXPECT_EQ(IsNearWholeNumber(c.x), c.near) << c.x;
}

}  // namespace

namespace {

// An item on a platform that moved 100 along +x in the last frame.
class MovingMarkupConditions : public MarkupConditions {
protected:
    // The frame time belongs to the global tracker, so the old value is kept here and put back in
    // TearDown; otherwise it would stay at 1 for whatever test runs next.
    void SetUp() override {
        MarkupConditions::SetUp();
        m_frameTime = gGT.frameTime;
        gGT.frameTime = 1.0f;
        // The four bounds, in degrees, become properties 134 to 137. The pairs 45 to 135 and -135
        // to -45 frame the sides, which leaves the directions within 45 degrees of the facing as
        // straight ahead.
        const float bounds[] = {45.0f, 135.0f, -135.0f, -45.0f};
        for (int16_t i = 0; i < 4; ++i) SetFloat(m_bounds[i], static_cast<int16_t>(134 + i), bounds[i]);
        // The matrix pointers start at element 1 of their arrays, so index 0 is the bone the
        // markup rides on and index -1 still falls inside the array.
        platform.boneMatrices = &now[1];
        platform.prevBoneMatrices = &before[1];
        platform.boneCountOverride = 1;
        qel::Matrix4SetTranslation(before[1], Vector3(-100, 0, 0));
        MarkupRecord* record = markup.records.One(1, {{0, 0, 0}, {0, 300, 0}}, kMarkupFlagPolyline);
        markup.manager->AddInstanceMarkup(&platform, record, 1, 0xFFFFFFFFu);
        // The manager holds just this one item so far, so the first used item is the platform's.
        // Adding another item before this line would break that.
        moving = markup.manager->FirstUsed();
    }
    // The links lose their pointers to the bounds, and the platform's markup is removed and freed,
    // while both are still alive. The base teardown comes last because it ends the state these
    // calls work on.
    void TearDown() override {
        for (int16_t i = 134; i <= 137; ++i) agent->links[i].propertyValue = nullptr;
        markup.manager->RemoveInstanceMarkup(&platform);
        MARKUP_FreeList(&platform);
        gGT.frameTime = m_frameTime;
        MarkupConditions::TearDown();
    }
    Instance platform;
    qel::Matrix4 now[2], before[2];
    MarkupItem* moving = nullptr;

private:
    SCProperty m_bounds[4];
    float m_frameTime = 0.0f;
};

TEST_F(MovingMarkupConditions, CarryDirectionGoesToTheSectorTestUnfloored) {
    ASSERT_TRUE(MarkupItem::IsAttachedToInstance(moving));
    Attach(moving);
    // The point is on the item itself, 100 along its 300-long segment.
    player->attachPoint = qel::Vector4(0, 100, 0, 0);
    // The carry (+x) lies 0.9 radians (52 degrees) to the left of the
    // facing: the left sector. Floored to whole radians it would read 0,
    // straight ahead.
    owner.rotation.z = qel::Vector3ToYaw(Vector3(1, 0, 0)) - 0.9f;
    EXPECT_TRUE(Test(180, 28));
    EXPECT_FALSE(Test(180, 26));
    // The carry against the way to the aim point (30-33): the aim point
    // straight along the carry reads forward.
    owner.position = Vector3(0, 0, 0);
    // The aim point lies along +x from the owner at the origin, the same way the platform carries,
    // so the angle between the two is 0.
    player->aimPoint = Vector3(500, 0, 0);
    EXPECT_TRUE(Test(180, 30));
    // A platform standing still carries nothing: the negate bit alone.
    before[1] = now[1];
    EXPECT_FALSE(Test(180, 28));
    EXPECT_TRUE(Test(180, 28, kNegate));
    // World markup carries nothing either.
    Attach(Item({{0, 0, 0}, {100, 0, 0}}));
    EXPECT_TRUE(Test(180, 26, kNegate));
}

TEST_F(MovingMarkupConditions, TipAngleOfAnItemThatMovesWithItsOwner) {
    // The platform's bone leans 30 degrees about x.
    const float a = 30.0f * 3.14159265358979f / 180.0f;
    // Identity clears what the setup left in this matrix before the four rotation terms are
    // written. Row 2, the bone's up axis, becomes (0, -sin a, cos a) and so stands 30 degrees off
    // the world's z.
    qel::Matrix4SetIdentity(now[1]);
    now[1].m[1][1] = std::cos(a);
    now[1].m[1][2] = std::sin(a);
    now[1].m[2][1] = -std::sin(a);
    now[1].m[2][2] = std::cos(a);
    EXPECT_NEAR(MarkupItem::GetTipAngle(moving), a, 1e-5f);
    // The helper returns radians, about 0.5236 here, while the conditions compare degrees. With
    // nothing attached they take the jump target's item: at least 29 holds, at least 31 does not,
    // and at most 31 does.
    player->m_support = nullptr;
    player->m_jumpTarget.item = moving;
    EXPECT_TRUE(Test(174, 29));
    EXPECT_FALSE(Test(174, 31));
    EXPECT_TRUE(Test(175, 31));
}

}  // namespace

namespace {
// A query handler is a plain function without a context argument, so the test hands it the answers
// through these globals. They outlive the test and must be null again when it ends.
Instance* g_condHeld = nullptr;
uintptr_t g_condHeldRecord = 0;
Instance* g_condHeldLinked = nullptr;
uintptr_t AnswerCondHeld(Instance*, int32_t query) {
    return query == 382 ? reinterpret_cast<uintptr_t>(g_condHeld) : 0;
}
// This handler sits on the held object, while the one above sits on the owner. A condition thus
// asks the owner for the held object first and then puts its second query to that object.
uintptr_t AnswerCondHeldQueries(Instance*, int32_t query) {
    if (query == 383) return g_condHeldRecord;
    return query == 389 ? reinterpret_cast<uintptr_t>(g_condHeldLinked) : 0;
}
}  // namespace

// Conditions 192 and 195 read the second word of the held object's family data, 193 asks the
// object query 389, and 194 looks at bit 1 of the record given by query 383. They all begin with
// the owner's answer to query 382.
TEST_F(MarkupConditions, HeldObjectConditionsReadItsStateWordAndItsQueries) {
    Instance held, linked;
    uint32_t state[2] = {0, 0};
    uint32_t record = 0;
    held.familyData = state;
    held.queryHandler = &AnswerCondHeldQueries;
    owner.queryHandler = &AnswerCondHeld;
    // Nothing held: every flag is clear; test 0 inverts, 1 keeps, others are false.
    for (int16_t id : {192, 193, 194, 195}) {
        SCOPED_TRACE(id);
        EXPECT_TRUE(Test(id, 0));
        EXPECT_FALSE(Test(id, 1));
        EXPECT_FALSE(Test(id, 2));
        EXPECT_TRUE(Test(id, 2, kNegate));
    }
    g_condHeld = &held;
    // The active flag follows bit 0 of the word, so 1, 5 and 7 count and 8 does not. The other
    // column holds for 5 but not for 7, so it compares more than the bits that 5 sets.
    struct Case {
        uint32_t state;
        bool active, five;
    } cases[] = {{0, false, false}, {1, true, false}, {5, true, true}, {7, true, false}, {8, false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state);
        state[1] = c.state;
        EXPECT_EQ(Test(192, 1), c.active);
        EXPECT_EQ(Test(192, 0), !c.active);
        EXPECT_EQ(TestOn(upper, 192, 1), c.active) << "agent 1 asks the same";
        EXPECT_EQ(Test(195, 1), c.five);
        EXPECT_EQ(Test(195, 1, kNegate), !c.five);
    }
    // Without family data the state reads as inactive. Condition 193 does not depend on it: it
    // turns true below as soon as a linked object is answered, with the family data still null.
    held.familyData = nullptr;
    EXPECT_FALSE(Test(192, 1)) << "a held object without its state record";
    EXPECT_FALSE(Test(193, 1));
    g_condHeldLinked = &linked;
    EXPECT_TRUE(Test(193, 1));
    EXPECT_TRUE(TestOn(upper, 193, 1));
    EXPECT_FALSE(Test(194, 1)) << "no query-383 record";
    g_condHeldRecord = reinterpret_cast<uintptr_t>(&record);
    record = 0x1;
    EXPECT_FALSE(Test(194, 1));
    record = 0x2;
    EXPECT_TRUE(Test(194, 1));
    EXPECT_TRUE(TestOn(upper, 194, 1));
    EXPECT_NE(upper->links[195].condition, agent->links[195].condition) << "195 is agent 0's only";
    owner.queryHandler = nullptr;
    // The two instances are locals of this test, so the globals must not go on pointing to them.
    g_condHeld = g_condHeldLinked = nullptr;
    g_condHeldRecord = 0;
}
