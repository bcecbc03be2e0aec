/*
 * Checks single jump rules through JumpRule_Test and whole sets through JumpRuleSet_Check, against
 * a candidate at (30, 40, 12) reached at time 2. The JumpRules fixture links context to query to
 * descriptor by pointer, so a test changes the conditions by writing descriptor or candidate
 * before the call. Sets come from RuleSetFixture, which copies rules and tags into the engine
 * arena, and Build must run again after either vector changes. Set checks can also write to the
 * candidate: tags of passing rules end up in destinationBits.
 */
#include "game/traversal/jump_rules.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/memory/allocator.h"

#include "game/traversal/jump_query.h"

using qel::Vector3;

namespace {

// The default flags make the rule active and let it read x; passing flags replaces both, so a case
// without kJumpRuleUseX has to leave it out on purpose.
JumpRule Rule(int32_t type, int32_t a, int32_t b, float x, uint8_t flags = kJumpRuleActive | kJumpRuleUseX) {
    JumpRule rule{};
    rule.type = type;
    rule.pointA = a;
    rule.pointB = b;
    rule.x = x;
    rule.flags = flags;
    return rule;
}

// Arena copies of the records a set refers to (references are arena
// offsets), freed with the fixture.
struct ArenaBlocks {
    // Owns each block until destruction, so a set or rule holding a reference from Copy must not
    // be used after this object is gone.
    std::vector<void*> blocks;
    ~ArenaBlocks() {
        for (void* block : blocks) qel::GetDefaultAllocator()->Free(block);
    }
    template <typename T>
    qel::Ref32<T> Copy(const std::vector<T>& records) {
        // An empty list gives a null reference and allocates nothing.
        if (records.empty()) return qel::Ref32<T>();
        void* block = qel::GetDefaultAllocator()->Alloc(sizeof(T) * records.size(), qel::kMemTagMisc);
        blocks.push_back(block);
        // A bytewise copy, so T has to be trivially copyable. Later edits to the source vector do
        // not reach the arena.
        std::memcpy(block, records.data(), sizeof(T) * records.size());
        return qel::Ref32<T>(static_cast<T*>(block));
    }
};

// A set over `rules`; the test point (the given vector, kind 5) is its
// default point, as the candidate names no item.
struct RuleSetFixture {
    ArenaBlocks arena;
    std::vector<JumpRule> rules;
    std::vector<uint32_t> tags;
    JumpRuleSet set{};
    // Starts from a cleared set on each call and returns a pointer to the member, so a second
    // Build changes what an earlier pointer sees. Blocks from earlier builds stay allocated until
    // the fixture ends.
    JumpRuleSet* Build(uint8_t flags = kJumpRuleSetActive) {
        set = JumpRuleSet{};
        set.flags = flags;
        set.ruleCount = static_cast<uint32_t>(rules.size());
        set.rules = arena.Copy(rules);
        set.tagCount = static_cast<uint32_t>(tags.size());
        set.tags = arena.Copy(tags);
        set.defaultPoint[0] = 30.0f;
        set.defaultPoint[1] = 40.0f;
        return &set;
    }
};

class JumpRules : public ::testing::Test {
protected:
    JumpCandidate candidate;
    JumpQuery query;
    JumpDescriptor descriptor{};
    JumpRuleContext context;
    void SetUp() override {
        // These are pointers to the fixture's own members, which is why setting descriptor.flags
        // in the middle of a test affects the next check.
        query.descriptor = &descriptor;
        context.query = &query;
        context.baseArc.velocity = Vector3(100, 0, 30);
        context.baseArc.gravity = kJumpGravity;
        candidate.point = Vector3(30, 40, 12);
        candidate.time = 2.0f;
    }
};

// The distances follow from the points: origin to (30, 40, 12) is sqrt(900 + 1600 + 144) = 51.42,
// and 50 when height is ignored. Unknown types fail even with an x of 1e9, and negating them turns
// that failure into a pass. An inactive rule passes whatever its type.
TEST_F(JumpRules, TypesCompareTheReferencePointsAndUnknownTypesFail) {
    // Kind 0 is the instance position (none: the origin), kind 4 the
    // candidate point, kind 5 the test point (30, 40, 0).
    struct Case {
        const char* what;
        JumpRule rule;
        bool passes;
    } cases[] = {
        {"distance under x", Rule(0, 0, 4, 51.5f), true},   // 51.42
        {"distance over x", Rule(0, 0, 4, 51.4f), false},
        {"horizontal distance", Rule(1, 0, 4, 50.5f), true},
        {"at most x higher", Rule(4, 4, 0, 12.0f), true},
        {"more than x higher", Rule(4, 4, 0, 11.0f), false},
        {"at most x lower", Rule(5, 0, 4, 12.0f), true},
        {"more than x lower", Rule(5, 0, 4, 11.0f), false},
        {"time under x", Rule(14, 0, 0, 2.5f), true},
        {"time over x", Rule(14, 0, 0, 1.5f), false},
        {"same heading", Rule(6, 4, 5, 1.0f), true},
        {"the given vector less the point", Rule(1, 12, 0, 12.1f), true},
        {"type 8", Rule(8, 0, 0, 1e9f), false},
        {"type 8 negated", Rule(8, 0, 0, 0.0f, kJumpRuleActive | kJumpRuleNegate), true},
        {"type 42", Rule(42, 0, 0, 1e9f), false},
        {"a negative type", Rule(-1, 0, 0, 1e9f), false},
        {"a negative type negated", Rule(-1, 0, 0, 0.0f, kJumpRuleActive | kJumpRuleNegate), true},
        {"an inactive rule", Rule(8, 0, 0, 0.0f, 0), true},
        {"a passing rule negated", Rule(14, 0, 0, 2.5f, kJumpRuleActive | kJumpRuleNegate), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(JumpRule_Test(c.rule, candidate, context, Vector3(30, 40, 0)), c.passes) << c.what;
}

// Without kJumpClassifyLandings the candidate's status of 5 is ignored and read as 0, so the rule
// for low statuses passes and the one for 5 fails. Setting the flag reverses both results with the
// candidate unchanged.
TEST_F(JumpRules, StatusTestsReadTheLandingOnlyWhenTheJumpClassifiesIt) {
    candidate.status = 5;
    const JumpRule landsOnFive = Rule(20, 0, 0, 0.0f);
    const JumpRule landsLow = Rule(18, 0, 0, 0.0f);   // statuses 0-2 and 12
    EXPECT_FALSE(JumpRule_Test(landsOnFive, candidate, context, Vector3()));
    EXPECT_TRUE(JumpRule_Test(landsLow, candidate, context, Vector3()));   // unclassified: 0
    descriptor.flags = kJumpClassifyLandings;
    EXPECT_TRUE(JumpRule_Test(landsOnFive, candidate, context, Vector3()));
    EXPECT_FALSE(JumpRule_Test(landsLow, candidate, context, Vector3()));
}

TEST_F(JumpRules, TheFallingTestWithoutAValueDependsOnTheApexFlag) {
    // At time 2 the player still rises at 30 - 11.45 = 18.6.
    const JumpRule noValue = Rule(12, 0, 0, 0.0f, kJumpRuleActive);
    EXPECT_TRUE(JumpRule_Test(noValue, candidate, context, Vector3()));
    descriptor.flags = kJumpApexMode;
    EXPECT_TRUE(JumpRule_Test(noValue, candidate, context, Vector3()));
    // Gravity takes about 5.72 off the rise per time unit, so 30 - 57.2 gives the fall of 27. Only
    // the rule without a value fails here; the same type with kJumpRuleUseX and x = 0 passes.
    candidate.time = 10.0f;   // falling at 27 a second
    EXPECT_FALSE(JumpRule_Test(noValue, candidate, context, Vector3()));
    EXPECT_TRUE(JumpRule_Test(Rule(12, 0, 0, 0.0f), candidate, context, Vector3()));
}

// A set with no rules fails instead of passing for want of a failing rule, and a set without its
// active flag fails in both modes although its one rule would pass.
TEST_F(JumpRules, InactiveAndEmptySetsFail) {
    RuleSetFixture f;
    EXPECT_FALSE(JumpRuleSet_Check(nullptr, candidate, context, true));
    EXPECT_FALSE(JumpRuleSet_Check(f.Build(), candidate, context, true));   // empty
    f.rules = {Rule(14, 0, 0, 5.0f)};
    EXPECT_FALSE(JumpRuleSet_Check(f.Build(0), candidate, context, true));
    EXPECT_FALSE(JumpRuleSet_Check(f.Build(0), candidate, context, false));
    EXPECT_TRUE(JumpRuleSet_Check(f.Build(), candidate, context, true));
}

TEST_F(JumpRules, StrictStopsAtTheFirstFailureWhileTheOtherModeRunsEveryRule) {
    RuleSetFixture f;
    JumpRule tagging = Rule(14, 0, 0, 5.0f);
    tagging.tagCount = 1;
    tagging.tags = f.arena.Copy(std::vector<uint32_t>{17});   // bit 1 of the word
    // The failing rule comes first on purpose: strict mode must stop before the tagging rule,
    // which would otherwise leave its bit in the candidate.
    f.rules = {Rule(8, 0, 0, 0.0f), tagging};
    f.tags = {4};

    EXPECT_FALSE(JumpRuleSet_Check(f.Build(), candidate, context, true));
    EXPECT_EQ(candidate.destinationBits, 0);
    EXPECT_FALSE(JumpRuleSet_Check(f.Build(), candidate, context, false));
    EXPECT_EQ(candidate.destinationBits, 0x2);   // the later rule ran and tagged; the set did not

    // Cleared so that the bits left by the previous check cannot satisfy the next expectation.
    candidate.destinationBits = 0;
    f.rules = {tagging, tagging};
    EXPECT_TRUE(JumpRuleSet_Check(f.Build(), candidate, context, true));
    // Tag 17 from the rules gives 0x2 and tag 4 from the set gives 0x10, together 0x12. Both rules
    // name tag 17, yet its bit is simply set once.
    EXPECT_EQ(candidate.destinationBits, 0x12);
}

TEST_F(JumpRules, ACandidateWithoutAnItemIsTestedAtTheSetsPoint) {
    RuleSetFixture f;
    // Kind 5 is the test point: (30, 40, 0) from the set, 50 from the origin.
    f.rules = {Rule(0, 0, 5, 50.5f)};
    // The limit of 50.5 tells the two points apart: the set's point is 50 from the origin, while
    // the candidate's own point would be 51.42 away and fail.
    EXPECT_TRUE(JumpRuleSet_Check(f.Build(), candidate, context, true));
    f.rules = {Rule(0, 0, 5, 49.5f)};
    EXPECT_FALSE(JumpRuleSet_Check(f.Build(), candidate, context, true));
}

}  // namespace
