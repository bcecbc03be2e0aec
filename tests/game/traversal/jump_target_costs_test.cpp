// The cost of a landing, its destinations and the final rules over the
// chosen one.
#include "game/traversal/jump_target_search_fixture.h"

#include "game/traversal/jump_search.h"

#include <gtest/gtest.h>

#include <cmath>

#include "game/player/player_accessors.h"

namespace {

// Adds builders for destination lists and landings to the search fixture, so that the scoring
// functions can be called directly with known numbers as well as through a whole search.
class JumpCosts : public JumpTargetSearch {
protected:
    // A destination list in the fixture's blocks: its flags, bit numbers
    // and entries of {markup type, state} without validators; no type list.
    JumpDestinationList* Destinations(uint32_t flags, std::initializer_list<uint32_t> bits,
                                      std::initializer_list<std::pair<int32_t, int32_t>> entries) {
        auto* list = static_cast<JumpDestinationList*>(Alloc(sizeof(JumpDestinationList)));
        *list = JumpDestinationList{};
        list->flags = flags;
        // One element more than needed keeps the block from being empty when no bits are given;
        // the entry slots below do the same.
        auto* bitArray = static_cast<uint32_t*>(Alloc(sizeof(uint32_t) * (bits.size() + 1)));
        uint32_t n = 0;
        for (uint32_t b : bits) bitArray[n++] = b;
        list->bits = bitArray;
        list->bitCount = n;
        // The list holds references to entries, not the entries themselves, so each entry gets a
        // block of its own that must live as long as the list.
        auto* slots = static_cast<qel::Ref32<JumpDestinationEntry>*>(
            Alloc(sizeof(qel::Ref32<JumpDestinationEntry>) * (entries.size() + 1)));
        uint32_t k = 0;
        for (const auto& e : entries) {
            auto* entry = static_cast<JumpDestinationEntry*>(Alloc(sizeof(JumpDestinationEntry)));
            *entry = JumpDestinationEntry{e.first, e.second, {}};
            slots[k++] = entry;
        }
        list->entries = slots;
        list->entryCount = k;
        return list;
    }
    // A scored landing on `bar` 500 ahead and 60 up, reached at time 5 by
    // the arc 100 forward and 30 up from the origin, tagged with bit 3.
    JumpScore Landing(MarkupItem* bar) {
        // Filled by hand rather than by a search, so the cost tests do not depend on which
        // candidates are found.
        JumpScore r;
        r.item = bar;
        r.segment = 0;
        r.time = 5.0f;
        r.point = Vector3(500, 0, 60);
        r.arc.start = Vector3(0, 0, 0);
        r.arc.velocity = Vector3(100, 0, 30);
        r.arc.gravity = kJumpGravity;
        r.arc.timeLimit = 20.0f;
        r.destinationBits = 1u << 3;
        return r;
    }
    // The angle between the player's facing and the way to the landing.
    float FacingAngle() {
        // Axis 1 of the model points backward, hence the sign. The landing lies along +x, so once
        // the facing is flat and of unit length its x is the cosine of the angle.
        Vector3 facing = PLAYER_ModelAxis(instance, 1) * -1.0f;
        facing.z = 0.0f;
        qel::Vector3Normalize(facing);
        // Rounding can push the cosine just past 1, where acos would give NaN.
        return std::acos(std::fmax(-1.0f, std::fmin(1.0f, facing.x)));
    }
};

}  // namespace

TEST_F(JumpCosts, EachCostTermMeasuresItsOwnPartOfTheLanding) {
    MarkupItem* bar = AddBar(500.0f);
    const JumpScore r = Landing(bar);
    JumpQuery query;
    const JumpRuleContext search = Search(query);
    // The arc is 78.444625 up at time 5: 18.444625 above the landing, over
    // the 503.587 of the way there.
    const float drop = 18.444625f;
    // About 18.44 / 503.59 = 0.0366. The straight distance to the landing is the divisor, whereas
    // the height terms divide by the landing's height of 60.
    const float ratio = drop / std::sqrt(500.0f * 500.0f + 60.0f * 60.0f);
    const float angle = FacingAngle();
    struct Case {
        const char* name;
        JumpScoreTerm term;
        float measure;
    };
    // A term holds its kind, the expected value and its weight, which is 1 here so that the bare
    // measure shows. With the scale of 10 passed below, the first row is (5 - 2) / 10 = 0.3.
    // Expected angles are in degrees. The facing angle is divided by a full turn, but the angle
    // across the bar by a half turn: 90 / 180 = 0.5.
    const Case cases[] = {
        {"time from 2 over the scale", {0, 2.0f, 1.0f}, 0.3f},
        {"facing angle", {1, 0.0f, 1.0f}, angle / 6.2831853f},
        {"facing angle a turn more is none", {1, angle * 57.29578f + 360.0f, 1.0f}, 0.0f},
        {"deviation", {2, 0.0f, 1.0f}, ratio},
        {"height below the arc over the height", {3, 0.0f, 1.0f}, drop / 60.0f},
        {"height as expected", {3, -drop, 1.0f}, 0.0f},
        {"squared deviation", {4, 0.0f, 1.0f}, ratio * ratio},
        {"tag set", {5, 3.0f, 1.0f}, 1.0f},
        {"tag taken modulo 16", {5, 19.0f, 1.0f}, 1.0f},
        {"tag clear", {5, 4.0f, 1.0f}, 0.0f},
        {"across the bar", {6, 0.0f, 1.0f}, 0.5f},
        // The bar runs a quarter turn to the left of the way to it.
        {"a quarter turn measured off", {6, -90.0f, 1.0f}, 0.0f},
        {"a quarter turn the other way is a half turn", {6, 90.0f, 1.0f}, 1.0f},
        {"unknown kind", {7, 1.0f, 1.0f}, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_NEAR(JUMP_ScoreTerm(c.term, r, search, 10.0f), c.measure, 1e-4f);
    }
}

TEST_F(JumpCosts, TheCostWeighsItsTermsOverTheTimeScaleAndAddsTheLandingsPriority) {
    MarkupItem* bar = AddBar(500.0f);
    const JumpScore r = Landing(bar);
    JumpQuery query;
    query.maxTime = 20;
    const JumpRuleContext search = Search(query);
    auto* data = const_cast<PlayerObjectData*>(PLAYER_GetObjectData(instance));
    // This is the fallback for items without a priority of their own.
    data->jumpDefaultPriority = 0.25f;
    JumpDescriptor* d = Descriptor();

    // No terms: time over the time in the air, the angle over pi, the
    // jumper's default priority; the descriptor's time scale when it has one.
    const float angle = FacingAngle();
    EXPECT_NEAR(JumpCandidate_Score(r, search), 5.0f / 20.0f + angle / 3.14159265f + 0.25f, 1e-5f);
    // Replaces the query's 20 as the divisor of the time: 5 / 10 = 0.5.
    d->timeScale = 10;
    EXPECT_NEAR(JumpCandidate_Score(r, search), 0.5f + angle / 3.14159265f + 0.25f, 1e-5f);

    auto* terms = static_cast<JumpScoreTerm*>(Alloc(2 * sizeof(JumpScoreTerm)));
    // Time with weight 2 gives 2 x (5 - 2) / 10 = 0.6, and the set tag 3 with weight 0.5 gives
    // 0.5. With the priority of 0.25 the cost is 1.35. Once there are terms, the default time and
    // angle parts drop out.
    terms[0] = JumpScoreTerm{0, 2.0f, 2.0f};
    terms[1] = JumpScoreTerm{5, 3.0f, 0.5f};
    d->terms = terms;
    d->termCount = 2;
    EXPECT_NEAR(JumpCandidate_Score(r, search), 2.0f * 0.3f + 0.5f + 0.25f, 1e-5f);
    // Takes the place of the default instead of adding to it, so the cost is 0.6 + 0.5 + 2 = 3.1.
    bar->shape->jumpPriority = 2.0f;   // the item's own priority wins
    EXPECT_NEAR(JumpCandidate_Score(r, search), 2.0f * 0.3f + 0.5f + 2.0f, 1e-5f);
    bar->shape->jumpPriority = 0.0f;
    // The terms lie in the fixture's blocks, so the descriptor lets go of them before those are
    // freed.
    d->terms = decltype(d->terms)();
    d->termCount = 0;
    d->timeScale = 0;
}

// The lowest cost wins. The nearer bar is reached sooner and is chosen at first; a priority of 1
// then outweighs what it saves in time.
TEST_F(JumpCosts, TheItemsPriorityCanTurnTheChoiceToTheFartherLanding) {
    MarkupItem* farther = AddBar(500.0f);
    MarkupItem* nearer = AddBar(300.0f);
    ASSERT_TRUE(JUMP_SearchTargets(player, player->m_jumpTarget, kJump));
    EXPECT_EQ(player->m_jumpTarget.item, nearer);
    nearer->shape->jumpPriority = 1.0f;
    ASSERT_TRUE(JUMP_SearchTargets(player, player->m_jumpTarget, kJump));
    EXPECT_EQ(player->m_jumpTarget.item, farther);
    nearer->shape->jumpPriority = 0.0f;
}

// The final rules are applied to the landing already chosen. If the set passes, the rule's tag 6
// shows up as bit 6 of the target's tags; if not, the landing is dropped.
TEST_F(JumpCosts, TheFinalRulesRefuseTheChosenLandingOrTagIt) {
    MarkupItem* bar = AddBar(500.0f);
    auto* tag = static_cast<uint32_t*>(Alloc(sizeof(uint32_t)));
    *tag = 6;
    auto* rule = static_cast<JumpRule*>(Alloc(sizeof(JumpRule)));
    auto* types = static_cast<int8_t*>(Alloc(2));
    // typeCount decides how much of this list is seen: with 1 only type 9, so the bar is unlisted,
    // and with 2 the bar's type as well.
    types[0] = 9;
    types[1] = kBarType;
    auto* set = static_cast<JumpRuleSet*>(Alloc(sizeof(JumpRuleSet)));
    struct Case {
        const char* name;
        uint8_t ruleFlags;
        uint8_t setFlags;
        uint32_t typeCount;
        bool lands;
    };
    // In the set flags 0x4 turns on the check of the target's type and 0x8 reverses it. 0xFF is
    // only this table's mark for a set without the active flag; such a set refuses the landing
    // even though its rule would pass.
    const Case cases[] = {
        {"a failing rule", 0, 0, 0, false},
        {"its negation", kJumpRuleNegate, 0, 0, true},
        {"target type listed", kJumpRuleNegate, 0x4, 2, true},
        {"target type unlisted", kJumpRuleNegate, 0x4, 1, false},
        {"target type listed and excluded", kJumpRuleNegate, 0x4 | 0x8, 2, false},
        {"an inactive set", kJumpRuleNegate, 0xFF, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        *rule = JumpRule{};
        rule->type = 8;
        rule->flags = static_cast<uint8_t>(kJumpRuleActive | c.ruleFlags);
        rule->tagCount = 1;
        rule->tags = tag;
        *set = JumpRuleSet{};
        set->flags = c.setFlags == 0xFF ? 0 : static_cast<uint8_t>(kJumpRuleSetActive | c.setFlags);
        set->ruleCount = 1;
        set->rules = rule;
        set->typeCount = c.typeCount;
        set->types = types;
        Descriptor()->finalRules = set;
        // Clears the item and tags left by the row before, which would otherwise hide a refused
        // landing.
        player->m_jumpTarget.Init(instance);
        // Unattached, a refused landing gives way to a free jump (into
        // nothing here: it answers false).
        EXPECT_EQ(JUMP_SearchTargets(player, player->m_jumpTarget, kJump), c.lands);
        EXPECT_EQ(player->m_jumpTarget.item, c.lands ? bar : nullptr);
        if (c.lands) {
            EXPECT_EQ(player->m_jumpTarget.tags, 1u << 6);
        }
    }
    Descriptor()->finalRules = decltype(Descriptor()->finalRules)();
}

TEST_F(JumpCosts, APrefilterKeepsOnlyWhatItsDestinationsTakeAndTheTaggingListMarksTheLanding) {
    MarkupItem* bar = AddBar(500.0f);
    JumpDescriptor* d = Descriptor();
    struct Case {
        const char* name;
        JumpDestinationList* prefilter;
        JumpDestinationList* tagging;
        bool lands;
        uint16_t tags;
    };
    const uint32_t any = kJumpTypeFilterExclude;   // no types listed, none refused
    // In an entry -1 stands for any type or any state. Bit numbers wrap at 16, so the 20 in the
    // tagging list sets bit 4.
    const Case cases[] = {
        {"no lists", nullptr, nullptr, true, 0},
        {"a destination of another type", Destinations(any | kJumpDestinationPrefilter, {1}, {{9, -1}}), nullptr,
         false, 0},
        {"a destination of the bar's type", Destinations(any | kJumpDestinationPrefilter, {1}, {{kBarType, -1}}),
         nullptr, true, 1u << 1},
        {"no pre-filter flag: only the types", Destinations(any, {1}, {{9, -1}}), nullptr, true, 0},
        {"tagged by two destinations", nullptr, Destinations(any, {2, 20}, {{-1, -1}, {kBarType, -1}}), true,
         (1u << 2) | (1u << 4)},
        {"a destination of another state tags nothing", nullptr, Destinations(any, {2}, {{-1, 77}}), true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The list is installed as the descriptor's type filter. Its pre-filter flag decides
        // whether its destinations are matched too or only its types are looked at.
        d->typeFilter = c.prefilter;
        d->destinations = c.tagging;
        player->m_jumpTarget.Init(instance);
        EXPECT_EQ(JUMP_SearchTargets(player, player->m_jumpTarget, kJump), c.lands);
        EXPECT_EQ(player->m_jumpTarget.item, c.lands ? bar : nullptr);
        if (c.lands) {
            EXPECT_EQ(player->m_jumpTarget.tags, c.tags);
        }
    }
    d->typeFilter = decltype(d->typeFilter)();
    d->destinations = decltype(d->destinations)();
}

TEST_F(JumpCosts, MatchingADestinationCollectsOncePerEntryUnlessItStopsAtTheFirst) {
    MarkupItem* bar = AddBar(500.0f);
    JumpQuery query;
    JumpRuleContext search = Search(query);
    qel::DynArray<JumpCandidate> extra;
    // Matches are collected here, so the array has to outlive each use of search.
    search.extraCandidates = &extra;
    JumpDestinationList* list = Destinations(kJumpTypeFilterExclude, {0}, {{-1, -1}, {9, -1}, {kBarType, -1}});
    JumpCandidate c;
    c.item = bar;
    EXPECT_TRUE(JUMP_MatchDestination(list, search, c, true, false));
    // The first entry takes any type and the third the bar's, so two copies are collected; the
    // second asks for type 9 and adds none. Both set the same bit 0.
    EXPECT_EQ(extra.Count(), 2);
    EXPECT_EQ(c.destinationBits, 1u);
    extra.Clear();
    EXPECT_TRUE(JUMP_MatchDestination(list, search, c, true, true));
    EXPECT_EQ(extra.Count(), 1);
    // Not collected, and refused outright on the query's exclusion list.
    EXPECT_TRUE(JUMP_MatchDestination(list, search, c, false, false));
    EXPECT_EQ(extra.Count(), 1);
    // Appended after search was made, and still seen by it: the context refers to the query
    // instead of keeping a copy.
    query.exclusions.Append({bar, -1});
    EXPECT_FALSE(JUMP_MatchDestination(list, search, c, true, false));
    EXPECT_EQ(extra.Count(), 1);
    // Without the pre-filter flag the pre-filter keeps nothing.
    query.exclusions.Clear();
    qel::DynArray<JumpCandidate> gathered;
    gathered.Append(c);
    extra.Clear();
    JUMP_PrefilterCandidates(list, search, gathered);
    EXPECT_EQ(extra.Count(), 0);
    list->flags |= kJumpDestinationPrefilter;
    JUMP_PrefilterCandidates(list, search, gathered);
    // One and not two, although two entries match: the pre-filter stops at the first, so a
    // gathered candidate is kept once.
    EXPECT_EQ(extra.Count(), 1);
}
