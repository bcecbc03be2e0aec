// The search behaviours on a small enemy with a search tuning (near distance
// 500, far 1500, a start animation), its four children hung under it by
// hand, driven directly; and the ground search's point choice.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "ai/behavior/enemy_behavior_context.h"
#include "ai/behavior/enemy_behavior_search.h"
#include "ai/behavior/enemy_behavior_search_idle.h"
#include "ai/behavior/enemy_behavior_search_start.h"
#include "ai/behavior/enemy_behavior_search_to_last_known_pos.h"
#include "ai/behavior/enemy_behavior_search_to_possible_pos.h"
#include "ai/enemy_body_fixture.h"
#include "ai/enemy_senses.h"
#include "ai/target_slot_manager.h"
#include "support/nav_kit_fixture.h"

namespace {

using namespace enemy_body;

// `closeCombat`: the enemy also fights close in; `attackTiming`: it may hold
// target slots.
datagen::ObjectDefinitionSpec SearchDefinition(bool closeCombat = false, bool attackTiming = false) {
    datagen::ObjectDefinitionSpec spec = BodyDefinition({Entry(kLoop, 1, -1)});
    datagen::EnemyComponentSetSpec& set = spec.enemyData->sets[0];
    // The tuning starts out zeroed, so it has neither a movement definition nor a hit filter;
    // tests below rely on both gaps.
    EnemySearchTuning tuning{};
    tuning.startAnim = kOnce;
    tuning.nearDistance = 500;
    tuning.farDistance = 1500;
    tuning.reachRadius = 50.0f;
    tuning.reachHeight = 50.0f;
    if (closeCombat) {
        datagen::EnemyComponentSetSpec::CloseCombat close;
        close.entry = EnemyCloseCombatEntry{{0, 0}, 0, 0, 0, 1};
        set.closeCombat = close;
    }
    if (attackTiming)
        set.otherSlots[kEnemySlotAttackTiming] = RecordBytes(EnemyAttackTiming{20.0f, 7.0f, 0.0f, 0.0f, 0.0f});
    std::vector<uint8_t> bytes(sizeof tuning);
    std::memcpy(bytes.data(), &tuning, sizeof tuning);
    set.otherSlots[kEnemySlotSearch] = bytes;
    // Gives the enemy a hit filter of its own, so that the filter test can tell it from the search
    // tuning's missing one.
    set.hitFilter = datagen::EnemyComponentSetSpec::HitFilter{false, {}};
    return spec;
}

class SearchTest : public BodyTest {
protected:
    // Links the tree by hand: root, below it search, below that start, lastKnown, idle and
    // possible in sibling order. lastChildOrParent leads from each of the four up to search, and
    // from search to root. Init() comes last, when the links, the type ids and the context's root
    // are in place.
    SearchTest() : searchObject(SearchDefinition()), target(searchObject, false) {
        block().selector.current = searchObject.Set(0);
        root.firstChild = &search;
        search.lastChildOrParent = &root;
        search.firstChild = &start;
        start.nextSibling = &lastKnown;
        lastKnown.nextSibling = &idle;
        idle.nextSibling = &possible;
        for (EnemyBehavior* child : {static_cast<EnemyBehavior*>(&start), static_cast<EnemyBehavior*>(&lastKnown),
                                     static_cast<EnemyBehavior*>(&idle), static_cast<EnemyBehavior*>(&possible)})
            child->lastChildOrParent = &search;
        search.SetTypeId(53);
        idle.SetTypeId(54);
        start.SetTypeId(55);
        lastKnown.SetTypeId(56);
        possible.SetTypeId(57);
        Context().root = &root;
        search.Init(enemy.instance);
    }
    // The context and the targeting block outlive the members declared here, so their pointers to
    // root, to a leaf and to the target are cleared while these still exist.
    ~SearchTest() override {
        Context().root = nullptr;
        Context().activeLeaf = nullptr;
        block().targeting.current.Reset();
    }
    // With the enemy at the origin, y is the distance to the target.
    void TargetAt(float y) {
        target.instance->position = qel::Vector3(0.0f, y, 0.0f);
        block().targeting.current.SetInstance(target.instance, 1.0f);
    }
    // The event lives only for this call and is passed by address. The source may be null; the
    // search then takes it as a source different from the target.
    bool Stimulus(Instance* source, const qel::Vector3& point) {
        InstanceEventData event;
        event.pointA = point;
        event.source = source;
        return search.HandleMessage(enemy.instance, source, kEnemyMessageSenseEvent, reinterpret_cast<uintptr_t>(&event));
    }
    EnemyTestObject searchObject;
    EnemyTestInstance target;
    EnemyBehavior_Root root;
    EnemyBehavior_Search search;
    EnemyBehavior_SearchStart start;
    EnemyBehavior_SearchToLastKnownPos lastKnown;
    EnemyBehavior_SearchIdle idle;
    EnemyBehavior_SearchToPossiblePos possible;
};

TEST_F(SearchTest, ATargetNearerThanTheNearDistanceStartsNeitherStartNorTheWalk) {
    EXPECT_EQ(search.GetPriority(enemy.instance), -1) << "a tuning without a movement definition searches not";
    EXPECT_EQ(start.GetPriority(enemy.instance), -2);
    EXPECT_FALSE(start.CanEnter(enemy.instance)) << "no target";
    // 499 and 501 lie on the two sides of the near distance of 500. The near check comes before
    // the path probe, so the refusal at 499 leaves the probe idle. At 501 the walk stores its
    // target point, starts the probe and still says no, because the answer is not there yet.
    TargetAt(499.0f);
    EXPECT_FALSE(start.CanEnter(enemy.instance));
    EXPECT_FALSE(lastKnown.CanEnter(enemy.instance));
    EXPECT_EQ(block().routeRequest.state, PathProbe::kIdle) << "no probe either";
    TargetAt(501.0f);
    EXPECT_TRUE(start.CanEnter(enemy.instance));
    EXPECT_FALSE(lastKnown.CanEnter(enemy.instance)) << "the probe starts";
    EXPECT_EQ(lastKnown.targetPoint.y, 501.0f);
    EXPECT_EQ(block().routeRequest.state, PathProbe::kPending);
}

// The lookup is a plain function without context, so the test hands it the manager and the target
// through these globals. For any other instance it returns null.
TargetSlotManager* g_searchManager = nullptr;
const Instance* g_searchTarget = nullptr;
TargetSlotManager* LookupSearchManager(const Instance* instance) {
    return instance == g_searchTarget ? g_searchManager : nullptr;
}

// The mesh: a strip of three cells of 100 from the origin along +x; the
// enemy on its first cell, the target on its last (within reach) or far
// off it.
TEST_F(SearchTest, SearchingNeedsATargetNotSeenRecentlyAndOutOfReachOrUnreachable) {
    // The cells cover x from 0 to 300: the enemy stands at 50, a near target at 250, and a far one
    // at 5000 has no cell beneath it.
    navtest::Kit kit;
    ASSERT_GE(kit.Add(datagen::NavGridGraph(0, 0, 3, 1, 100)), 0);
    enemy.instance->position = qel::Vector3(50.0f, 50.0f, 0.0f);
    EnemyTestObject slotsObject(SearchDefinition(false, true));
    EnemyTestObject closeObject(SearchDefinition(true, true));
    TargetSlotManager manager;
    manager.SetOwner(target.instance);
    g_searchTarget = target.instance;
    TargetSlotManager_SetLookup(&LookupSearchManager);
    EnemySense& sense = block().senses.records[0];
    enum SenseKind { kNoSense, kSeen, kLost, kLostVisibleFlags };
    const struct Case {
        bool closeCombat;
        SenseKind sense;
        bool near;
        bool slotManager;
        bool expected;
        const char* why;
    } cases[] = {
        {false, kNoSense, false, false, true, "out of reach"},
        {false, kNoSense, true, false, false, "within reach and no slot to be had"},
        {false, kSeen, true, false, true, "seen recently"},
        {false, kLost, false, false, true, "lost and out of reach"},
        {false, kLost, true, true, true, "within reach, but a slot around it can be had"},
        {true, kLost, false, false, true, "a close fighter whose target is out of reach"},
        {true, kLost, true, true, false, "a close fighter whose target is within reach"},
        {true, kLostVisibleFlags, false, false, false, "no reach test with the flags: the slot decides"},
        {true, kLostVisibleFlags, false, true, true, "the slot can be had"},
        {true, kNoSense, false, true, true, "no sense: the slot decides"},
        {true, kNoSense, false, false, false, "no sense and no slot"},
    };
    for (const Case& c : cases) {
        // Holding a slot takes attack timing in the data as well as a manager, so the rows with a
        // manager use slotsObject or closeObject, which both have it.
        block().selector.current =
            c.closeCombat ? closeObject.Set(0) : c.slotManager ? slotsObject.Set(0) : searchObject.Set(0);
        g_searchManager = c.slotManager ? &manager : nullptr;
        target.instance->position = c.near ? qel::Vector3(250.0f, 50.0f, 0.0f) : qel::Vector3(5000.0f, 50.0f, 0.0f);
        // Clears what the row before left, the target before the sense, since a sensed target
        // points to the record.
        block().targeting.current.Reset();
        sense.Reset(nullptr);
        if (c.sense == kNoSense) {
            block().targeting.current.SetInstance(target.instance, 1.0f);
        } else {
            sense.Reset(target.instance);
            sense.targetPosition = target.instance->position;
            // The time is taken anew in each row, so the 301 added below puts the target just
            // beyond the 300 limit, however far earlier rows advanced.
            sense.lastSeenTime = g_enemyTime;
            // 300 without sense data, and no hold time.
            if (c.sense != kSeen) Advance(301.0f);
            if (c.sense == kLostVisibleFlags) sense.flags = 0x2000 | 0x1000;
            // A sensed target is reached through its record and not set as an instance, so after
            // Init() the type and the sense are filled in by hand.
            block().targeting.current.Init(enemy.instance);
            block().targeting.current.type = EnemyTarget::kSensed;
            block().targeting.current.sense.Set(&sense);
        }
        EXPECT_EQ(search.CanEnter(enemy.instance), c.expected) << c.why;
    }
    block().targeting.current.Reset();
    sense.Reset(nullptr);
    // manager is a local and the lookup is global, so the lookup and its globals are cleared
    // before the test ends. The selector goes back as well, because slotsObject and closeObject
    // die here too.
    TargetSlotManager_SetLookup(nullptr);
    g_searchManager = nullptr;
    g_searchTarget = nullptr;
    block().selector.current = searchObject.Set(0);
}

TEST_F(SearchTest, AStoredStimulusIsTheLastKnownPositionHoweverNearTheTargetIs) {
    TargetAt(100.0f);
    Stimulus(nullptr, qel::Vector3(0.0f, 2000.0f, 0.0f));
    // The false is the probe's, which has no answer yet, and not the refusal for nearness: with a
    // stimulus stored, the target at 100 no longer matters and targetPoint takes the stimulus.
    EXPECT_FALSE(lastKnown.CanEnter(enemy.instance));
    EXPECT_EQ(lastKnown.targetPoint.y, 2000.0f);
}

TEST_F(SearchTest, TheSameSourceRestartsOnlyFrom1580Point25) {
    struct Case {
        float distance;
        bool restarts;
    } cases[] = {{1580.24f, false}, {1580.25f, true}};
    for (const Case& c : cases) {
        search.Init(enemy.instance);
        Stimulus(target.instance, qel::Vector3(0.0f, 0.0f, 0.0f));
        // A restart sets both values to 0; if they survive, the stimulus did not restart the
        // search. The limit itself restarts: 1580.24 from the first point keeps them, 1580.25
        // clears them.
        search.childrenDone = 3;
        search.stopped = 1;
        Stimulus(target.instance, qel::Vector3(0.0f, c.distance, 0.0f));
        EXPECT_EQ(search.childrenDone == 0 && search.stopped == 0, c.restarts) << c.distance;
    }
    search.childrenDone = 3;
    Stimulus(nullptr, qel::Vector3(0.0f, 0.0f, 0.0f));
    EXPECT_EQ(search.childrenDone, 0) << "another source";
    EXPECT_TRUE(search.HandleMessage(enemy.instance, nullptr, kEnemyMessageSenseEvent, 0)) << "no record: handled";
}

TEST_F(SearchTest, IdleAndPossiblePositionAlternateOnceTheWalkIsDone) {
    // Activating the walk brings the count to 1. Each finished idle then moves it between 2 and 3
    // and not back to 1. The last Exit(), with other arguments, returns true and clears the count.
    search.Activate(enemy.instance, &lastKnown, true);
    EXPECT_EQ(search.childrenDone, 1);
    const int32_t expected[] = {2, 3, 2, 3};
    for (const int32_t e : expected) {
        EXPECT_FALSE(search.Exit(enemy.instance, &idle, true, true, nullptr, false));
        EXPECT_EQ(search.childrenDone, e);
    }
    EXPECT_TRUE(search.Exit(enemy.instance, &idle, false, false, nullptr, true));
    EXPECT_EQ(search.childrenDone, 0);
}

TEST_F(SearchTest, TheRadiusWalkClampsAtZeroAndTheDirectionTurnsOneDegree) {
    search.centre = qel::Vector3(0.0f, 0.0f, 0.0f);
    search.radius = 0.0f;
    search.side = 1;
    possible.goal = qel::Vector3(1000.0f, 0.0f, 0.0f);
    float lowest = 1e9f;
    for (int32_t i = 0; i < 20; ++i) {
        possible.Exit(enemy.instance, &possible, true, true, nullptr, true);
        lowest = std::fmin(lowest, search.radius);
        EXPECT_GE(search.radius, 0.0f);
    }
    // The direction is taken anew from centre to goal at each Exit() and then turned by one
    // degree, 0.0174533 radians. Turned on from call to call, it would stand at 20 degrees after
    // the loop and not at 1.
    EXPECT_NEAR(search.direction.x, std::cos(0.0174533f), 1e-5f);
    EXPECT_NEAR(search.direction.y, -std::sin(0.0174533f), 1e-5f) << "a set side turns by -1 degree";
    search.radius = 0.0f;
    // Centre and goal coincide, which leaves no direction to work with; Exit() must then keep the
    // radius as it is.
    possible.goal = search.centre;
    possible.Exit(enemy.instance, &possible, true, true, nullptr, true);
    EXPECT_EQ(search.radius, 0.0f) << "a goal at the centre changes nothing";
}

TEST_F(SearchTest, WhileSearchingHitsGoThroughTheSearchFilter) {
    const EnemyHitFilter* own = ENEMY_GetHitFilterList(enemy.instance);
    EXPECT_NE(own, nullptr) << "the enemy's own filter";
    // The active leaf decides: idle hangs under search, so the search tuning is asked for the
    // filter and not the enemy's own data. The destructor clears this pointer.
    Context().activeLeaf = &idle;
    EXPECT_EQ(ENEMY_GetHitFilterList(enemy.instance), nullptr) << "the search tuning has none";
}

TEST(FindPossibleSearchPosition, PicksTheBestPointPerSideAndNeedsANonZeroArea) {
    EnemyTestObject object(datagen::DemoEnemyDefinition());
    // The comma expression initialises the pool before the enemy is constructed.
    EnemyTestInstance enemy((INSTANCE_InitPool(), object));
    enemy.instance->position = qel::Vector3(0.0f, 0.0f, 0.0f);
    const qel::Vector3 centre(0.0f, 0.0f, 0.0f);
    const qel::Vector3 ahead(0.0f, -1.0f, 0.0f);
    // Distances are held against 1500: the first point is about 1404 away, 96 off, the second
    // about 2002, 502 off, so area 5 wins its side. The fourth, almost exactly 1500 away, would
    // come closest if it were not marked used.
    SearchCandidate candidates[] = {
        {qel::Vector3(-100.0f, -1400.0f, 0.0f), 5, 0},   // in front on the set side, 1400 away
        {qel::Vector3(-100.0f, -2000.0f, 0.0f), 6, 0},   // in front too, farther from 1500
        {qel::Vector3(100.0f, -1500.0f, 0.0f), 7, 0},    // the other side
        {qel::Vector3(-10.0f, -1500.0f, 0.0f), 8, 1},    // used
    };
    SearchPositionResult found;
    ASSERT_TRUE(FindPossibleSearchPosition(found, enemy.instance, candidates, 4, centre, ahead, 0.0f, true, 500.0f,
                                           1500.0f, false));
    EXPECT_EQ(found.frontArea, 5);
    EXPECT_EQ(found.otherArea, 7);
    for (SearchCandidate& c : candidates) c.area = 0;
    EXPECT_FALSE(FindPossibleSearchPosition(found, enemy.instance, candidates, 4, centre, ahead, 0.0f, true, 500.0f,
                                            1500.0f, false))
        << "every candidate of area 0";
    EXPECT_FALSE(FindPossibleSearchPosition(found, enemy.instance, candidates, 0, centre, ahead, 0.0f, true, 500.0f,
                                            1500.0f, false));
}

}  // namespace

TEST_F(SearchTest, ASearchedPointIsPendingUntilItsMoveEndsAndTheOldestIsForgottenFirst) {
    EnemyPositionTracker& tracker = block().positionTracker;
    const qel::Vector3 first(1000.0f, 0.0f, 0.0f);
    // A recorded point is pending first: IsSearched() already counts it, SearchedCount() does not.
    tracker.RecordSearchedPoint(first);
    EXPECT_TRUE(tracker.HasPendingSearch());
    EXPECT_EQ(tracker.SearchedCount(), 0);
    struct Case {
        qel::Vector3 point;
        bool searched;
    };
    // The radius is 100 and its edge lies outside: 1099 is 99 away and counts, 1100 does not.
    // Height counts too, as the point 150 above the first shows.
    const Case cases[] = {{first, true},
                          {qel::Vector3(1099.0f, 0.0f, 0.0f), true},
                          {qel::Vector3(1100.0f, 0.0f, 0.0f), false},   // exactly the radius away
                          {qel::Vector3(1000.0f, 0.0f, 150.0f), false}};
    for (const Case& c : cases) EXPECT_EQ(tracker.IsSearched(c.point), c.searched) << c.point.x << " " << c.point.z;
    // The walk's end flushes the pending point into the searched ones.
    possible.Exit(enemy.instance, &possible, true, true, nullptr, true);
    EXPECT_FALSE(tracker.HasPendingSearch());
    EXPECT_EQ(tracker.SearchedCount(), 1);
    EXPECT_TRUE(tracker.IsSearched(first));
    lastKnown.Exit(enemy.instance, nullptr, true, true, nullptr, true);
    EXPECT_EQ(tracker.SearchedCount(), 1) << "nothing pending: nothing flushed";
    // With first already stored, the loop's points are one too many, so first is pushed out and
    // the point of k = 1 stays. All the points lie at least 1000 apart, far beyond the radius of
    // 100, so none can pass for another.
    for (int32_t k = 1; k <= EnemyPositionTracker::kMaxSearchedPoints; ++k) {
        tracker.RecordSearchedPoint(qel::Vector3(0.0f, 1000.0f * static_cast<float>(k), 0.0f));
        lastKnown.Exit(enemy.instance, nullptr, true, true, nullptr, true);
    }
    EXPECT_EQ(tracker.SearchedCount(), EnemyPositionTracker::kMaxSearchedPoints);
    EXPECT_FALSE(tracker.IsSearched(first)) << "the oldest went first";
    EXPECT_TRUE(tracker.IsSearched(qel::Vector3(0.0f, 1000.0f, 0.0f)));
}
