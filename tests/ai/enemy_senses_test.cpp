// The enemies' senses: which record a new instance takes, what an update
// perceives (zones and the notice cone, the close radius, the believed point's
// ten-unit rule), the admission counts, the sense events and the readers of
// outside data that must not trust it (list A's count, a clear-shot length of
// 0, a non-finite aim answer).
#include "ai/enemy_senses.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "ai/enemy_data_block.h"
#include "ai/enemy_fixture.h"
#include "ai/enemy_object_data.h"
#include "ai/instance_proximity_list.h"
#include "core/math/quat.h"
#include "instance/record/instance.h"
#include "physics/geometry.h"
#include "physics/multibody_system.h"
#include "physics/sweep_and_prune.h"

using qel::Vector3;

namespace {

// The base tuning, from which a test changes one value or two. The notice cone's values are -1, so
// it takes zone A's 3000, 60 and 45, and the two limits of -1 refuse nobody. The eye sits 150
// above the enemy's position, which target heights below are worked out from.
SenseParams DemoParams() {
    SenseParams p{};
    p.zoneA = SenseZone{3000, 60, 45};
    p.notice = SenseZone{-1, -1, -1};
    p.closeRadius = 200;
    p.eyeHeight = 150.0f;
    p.clearShotLength = 2000.0f;
    p.clearShots = 1;
    p.sameObjectLimit = -1;
    p.enemyLimit = -1;
    for (int16_t& h : p.hearing) h = 2000;
    return p;
}

// Targets answer the sense queries from these tables, by instance.
struct Answers {
    uintptr_t sensable = 1;
    uintptr_t category = 2;
    qel::Matrix4 aim;
    bool answersAim = false;
};
// Query 11 answers with the address of a matrix inside this vector, and Target() appends to it, so
// such an answer holds only until the next target is made.
std::vector<std::pair<const Instance*, Answers>>& AnswerTable() {
    static std::vector<std::pair<const Instance*, Answers>> table;
    return table;
}
std::vector<int32_t>& Posted() {
    static std::vector<int32_t> messages;
    return messages;
}

// A linear search where the first entry of an instance wins, which is why SetUp empties the table:
// an entry left by an earlier test would answer for a new target at the same address. An unlisted
// instance or another query gets 0.
uintptr_t TargetQuery(Instance* instance, int32_t query) {
    for (auto& [who, a] : AnswerTable()) {
        if (who != instance) continue;
        switch (query) {
        case 30: return a.sensable;
        case 215: return a.category;
        case 11: return a.answersAim ? reinterpret_cast<uintptr_t>(&a.aim) : 0;
        default: return 0;
        }
    }
    return 0;
}
uintptr_t TargetMessage(Instance*, int32_t message, uintptr_t) {
    Posted().push_back(message);
    return 0;
}

class Senses : public ::testing::Test {
protected:
    void SetUp() override {
        INSTANCE_InitPool();
        AnswerTable().clear();
        Posted().clear();
        g_enemyTime = GameTime{0, 2000};
        list.broadPhase = SweepAndPrune::Create(InstanceProximityList::kBroadPhaseBoxes,
                                                InstanceProximityList::kBroadPhasePairs);
        InstanceProximityList::Set(&list);
    }
    void TearDown() override {
        InstanceProximityList::Set(nullptr);
        SweepAndPrune::Destroy(list.broadPhase);
        ResetEnemyClocks();
    }
    // With lists null the category slot stays empty, the case of an enemy without category lists.
    // The records go into the spec as bytes, so the arguments need not outlive the call.
    static datagen::EnemyDataSpec Data(const SenseParams& params, const SenseCategoryLists* lists) {
        datagen::EnemyDataSpec data;
        data.sets.resize(1);
        data.sets[0].otherSlots[kEnemySlotSenseMode0] = RecordBytes(params);
        if (lists != nullptr) data.sets[0].otherSlots[kEnemySlotSenseCategories] = RecordBytes(*lists);
        return data;
    }
    // An enemy at the origin facing +y (its forward is its frame's -y).
    static void Face(Instance* enemy) {
        // A turn of pi about z carries the frame's -y onto the world's +y, so targets with
        // positive y stand in front and those with negative y behind. The set is selected before
        // SetSenseMode, since the mode's parameters sit in a slot of that set.
        enemy->position = Vector3(0.0f, 0.0f, 0.0f);
        enemy->rotation = Vector3(0.0f, 0.0f, 3.14159265f);
        EnemyDataBlock* block = ENEMY_GetData(enemy);
        block->selector.current = static_cast<const EnemyObjectDataRecord*>(enemy->objectData)->sets.Get()[0].Get();
        block->senses.SetSenseMode(0);
    }
    // The answers are stored before the instance is returned because AddSense already sorts a
    // target into hostile or friendly: tests read those flags without an Update.
    Instance* Target(const Vector3& at, Answers answers = {}) {
        Instance* t = INSTANCE_Alloc();
        t->position = at;
        t->queryHandler = &TargetQuery;
        t->messageHandler = &TargetMessage;
        AnswerTable().push_back({t, answers});
        return t;
    }
    InstanceProximityList list;
};

SenseCategoryLists PlayersHostile() {
    SenseCategoryLists lists{};
    lists.countA = 1;
    lists.listA[0] = SenseCategoryEntry{2, 1.0f, 100, 0};
    return lists;
}

}  // namespace

TEST_F(Senses, AThirteenthInstanceTakesOverOtherThenFriendlyThenHostileRecordsAndNoneWhileFlag8) {
    EnemyTestObject object(Data(DemoParams(), nullptr));
    EnemyTestInstance enemy(object);
    Face(enemy.instance);
    EnemySensesControl& senses = enemy.block->senses;
    std::vector<Instance*> targets;
    for (int32_t i = 0; i < EnemySensesControl::kRecords; ++i) {
        targets.push_back(Target(Vector3(0.0f, 100.0f * (i + 1), 0.0f)));
        ASSERT_NE(senses.AddSense(targets.back()), nullptr);
    }
    EXPECT_TRUE(senses.records[0].IsListed()) << "a busy record joins the list";
    // Record 0 is far but hostile, record 1 friendly and near, record 2 other
    // and nearest among the rest: the other kinds go first.
    senses.records[0].flags = kSenseHostile;
    senses.records[1].flags = kSenseFriendly;
    for (int32_t i = 2; i < EnemySensesControl::kRecords; ++i) senses.records[i].flags = kSenseHostile;
    senses.records[5].flags = 0;
    // Record 0 is now by far the most distant, yet it must not be the one given up: the category
    // is weighed before the distance.
    targets[0]->position = Vector3(0.0f, 90000.0f, 0.0f);
    Instance* newcomer = Target(Vector3(0.0f, 50.0f, 0.0f));
    EXPECT_EQ(senses.AddSense(newcomer), &senses.records[5]) << "the record of no category first";
    Instance* second = Target(Vector3(0.0f, 60.0f, 0.0f));
    // Marked hostile by hand so that no record without a category is left and record 1 becomes the
    // first choice.
    senses.records[5].flags = kSenseHostile;
    EXPECT_EQ(senses.AddSense(second), &senses.records[1]) << "a friendly one before a hostile one";
    // The flag goes on the enemy that owns the records, not on a target. The records are all still
    // busy, so a null result shows that the take-over itself is refused.
    enemy.instance->flags |= kInstanceFlagPlayer;
    EXPECT_EQ(senses.AddSense(Target(Vector3())), nullptr) << "flag 0x8: none is taken over";
}

TEST_F(Senses, ANegativeNoticeValueIsZoneAsValueByValue) {
    SenseParams params = DemoParams();
    // The cone keeps zone A's range and vertical half-angle but is 20 degrees wide.
    params.notice = SenseZone{-1, 20, -1};
    EnemyTestObject object(Data(params, nullptr));
    EnemyTestInstance enemy(object);
    Face(enemy.instance);
    enemy.block->senses.ignoreLineOfSight = 1;
    // atan(400 / 1000) is 21.8 degrees, outside the cone's 20 but inside zone A's 60, while the
    // second target's atan(100 / 1000) is 5.7 and inside both. Had one -1 made the whole cone fall
    // back to zone A, the first target would be in the cone too.
    EnemySense* wide = enemy.block->senses.AddSense(Target(Vector3(400.0f, 1000.0f, 150.0f)));     // ~22 degrees
    EnemySense* narrow = enemy.block->senses.AddSense(Target(Vector3(100.0f, 1000.0f, 150.0f)));   // ~6 degrees
    for (int32_t i = 0; i < 5; ++i) {
        wide->Update();
        narrow->Update();
    }
    EXPECT_EQ(wide->flags & (kSenseZoneVisible | kSenseConeVisible), kSenseZoneVisible);
    EXPECT_EQ(narrow->flags & (kSenseZoneVisible | kSenseConeVisible), kSenseZoneVisible | kSenseConeVisible);
    EXPECT_TRUE(narrow->flags & kSenseDetected);
}

TEST_F(Senses, InsideTheCloseRadiusOutOfEveryZoneTheTargetIsPerceivedWithoutSight) {
    EnemyTestObject object(Data(DemoParams(), nullptr));
    EnemyTestInstance enemy(object);
    Face(enemy.instance);
    // Behind the enemy, 100 from its eye: no zone holds it, so no ray is cast.
    // (Without sample points its aim point, 400 above, is sampled.)
    EnemySense* record = enemy.block->senses.AddSense(Target(Vector3(0.0f, -100.0f, -250.0f)));
    record->Update();
    // The mask 0xF3 leaves out 0x4 and 0x8. 0x33 then means that 0x1, 0x2, 0x10 and 0x20 are set
    // while 0x40 and 0x80 are clear.
    EXPECT_EQ(record->flags & 0xF3u, 0x33u);
    EXPECT_EQ(record->sampleVisible[record->sampleIndex], 0) << "never seen";
    // Out of the close radius it is lost again (0x10 and 0x20 cleared, 0x1 and 0x2 stay).
    record->Target()->position = Vector3(0.0f, -1000.0f, -250.0f);
    record->Update();
    EXPECT_EQ(record->flags & 0xF3u, 0x03u);
}

TEST_F(Senses, AnUnseenTargetsBelievedPointFollowsForTenUnitsThenStays) {
    EnemyTestObject object(Data(DemoParams(), nullptr));
    EnemyTestInstance enemy(object);
    Face(enemy.instance);
    EnemySense* record = enemy.block->senses.AddSense(Target(Vector3(0.0f, 500.0f, 0.0f)));
    // The sighting starts the ten-unit window. The unseen update 9 units later follows to 700, and
    // the one at 11 units does not move on to 900. That one comes only 2 units after the update
    // before it, so the window runs from the last sighting and not from the last update.
    record->UpdateKnownPosition(Vector3(0.0f, 500.0f, 0.0f), true);
    EXPECT_EQ(record->lastSeenTime, g_enemyTime);
    record->Target()->position = Vector3(0.0f, 700.0f, 0.0f);
    g_enemyTime.Add(9u);
    record->UpdateKnownPosition(Vector3(0.0f, 700.0f, 0.0f), false);
    EXPECT_EQ(record->knownPoint.y, 700.0f) << "within 10 units it follows";
    record->Target()->position = Vector3(0.0f, 900.0f, 0.0f);
    g_enemyTime.Add(2u);
    record->UpdateKnownPosition(Vector3(0.0f, 900.0f, 0.0f), false);
    EXPECT_EQ(record->knownPoint.y, 700.0f) << "later it stays";
    EXPECT_EQ(record->lastUnseenUpdateTime, g_enemyTime);
}

TEST_F(Senses, WithoutCategoryListsOnlyTheTwoCountsAdmit) {
    SenseParams params = DemoParams();
    params.enemyLimit = 1;
    params.sameObjectLimit = -1;
    EnemyTestObject object(Data(params, nullptr));
    EnemyTestInstance enemy(object);
    Face(enemy.instance);
    EnemySensesControl& senses = enemy.block->senses;
    EnemyTestInstance other(object, false);   // an enemy of the enemy's own object
    Instance* crate = Target(Vector3());
    EXPECT_TRUE(senses.WithinTrackLimits(other.instance));
    EXPECT_TRUE(senses.WithinTrackLimits(crate));
    senses.AddSense(other.instance);
    EXPECT_FALSE(senses.WithinTrackLimits(other.instance)) << "the one enemy record is used";
    EXPECT_FALSE(senses.WithinTrackLimits(crate)) << "the count is reached for every newcomer";
    // A hostile record does not count.
    senses.FindSenseTracking(other.instance)->flags |= kSenseHostile;
    EXPECT_TRUE(senses.WithinTrackLimits(crate));
    // A limit of 0 refuses every enemy at once.
    SenseParams none = DemoParams();
    none.enemyLimit = 0;
    senses.params = &none;
    // The one tracked enemy is hostile by now, so the count is 0 against a limit of 0. That
    // refuses an enemy but still admits the crate, unlike the limit of 1 above, which refused the
    // crate too once it was reached.
    EXPECT_FALSE(senses.WithinTrackLimits(other.instance));
    EXPECT_TRUE(senses.WithinTrackLimits(crate));
}

TEST_F(Senses, ListAReadsAtMostItsEightEntries) {
    // A count of 9 would read list B's count, 1, as a ninth hostile category.
    SenseCategoryLists lists{};
    lists.countA = 9;
    lists.countB = 1;
    EnemyTestObject object(Data(DemoParams(), &lists));
    EnemyTestInstance enemy(object);
    Face(enemy.instance);
    Answers answers;
    // The target answers 1 to match that count. The eight real entries are zeroed and hold
    // category 0, so a hostile flag could come only from reading past the list.
    answers.category = 1;
    EnemySense* record = enemy.block->senses.AddSense(Target(Vector3(), answers));
    ASSERT_NE(record, nullptr);
    EXPECT_FALSE(record->flags & kSenseHostile);
}

TEST_F(Senses, AClearShotLengthOfZeroTestsWithTheDefaultLength) {
    SenseParams params = DemoParams();
    params.clearShotLength = 0.0f;
    EnemyTestObject object(Data(params, nullptr));
    EnemyTestInstance enemy(object);
    Face(enemy.instance);
    EnemySense* record = enemy.block->senses.AddSense(Target(Vector3(0.0f, 500.0f, 0.0f)));
    // Nothing stands in the way: with the default length every ray is clear.
    EXPECT_TRUE(record->TestClearShot(Vector3(0.0f, 500.0f, 100.0f), Vector3(0.0f, 0.0f, 100.0f), false));
    EXPECT_EQ(record->flags & 0x77000u, 0x77000u);
}

TEST_F(Senses, ANonFiniteAimAnswerAimsAtThePositionRaisedBy400) {
    EnemyTestObject object(Data(DemoParams(), nullptr));
    EnemyTestInstance enemy(object);
    Face(enemy.instance);
    Answers answers;
    answers.answersAim = true;
    // One bad component is enough to discard the whole matrix: x comes from the position, 10, and
    // z is 30 + 400 = 430 rather than the answered height less 100.
    answers.aim.m[3][0] = std::numeric_limits<float>::quiet_NaN();
    EnemySense* record = enemy.block->senses.AddSense(Target(Vector3(10.0f, 20.0f, 30.0f), answers));
    const Vector3 aim = record->GetTargetAimPoint();
    EXPECT_EQ(aim.x, 10.0f);
    EXPECT_EQ(aim.z, 430.0f);
    // A finite answer is lowered by 100.
    AnswerTable().back().second.aim.m[3][0] = 1.0f;
    AnswerTable().back().second.aim.m[3][2] = 500.0f;
    EXPECT_EQ(record->GetTargetAimPoint().z, 400.0f);
}

TEST_F(Senses, AFirstDetectionBroadcastsOnceAndAlertsThePlayer) {
    const SenseCategoryLists lists = PlayersHostile();
    EnemyTestObject object(Data(DemoParams(), &lists));
    EnemyTestInstance enemy(object);
    Face(enemy.instance);
    enemy.block->senses.ignoreLineOfSight = 1;
    Instance* player = Target(Vector3(0.0f, 800.0f, 150.0f));
    player->flags |= kInstanceFlagPlayer;
    EnemySense* record = enemy.block->senses.AddSense(player);
    ASSERT_TRUE(record->flags & kSenseHostile);
    const int64_t before = ENEMY_CountSenseEvents();
    for (int32_t i = 0; i < 6; ++i) record->Update();
    EXPECT_EQ(ENEMY_CountSenseEvents() - before, 1) << "once, on the first detection";
    EXPECT_EQ(record->flags & (kSenseDetected | kSenseZoneVisible), kSenseDetected | kSenseZoneVisible);
    EXPECT_EQ(record->alerted, 1);
    EXPECT_EQ(Posted(), std::vector<int32_t>{288});
    record->Forget();
    EXPECT_EQ(Posted(), (std::vector<int32_t>{288, 284})) << "an alerted player hears it is forgotten";
}

TEST_F(Senses, EventsNeedTheHearingRangeAndAnAlarmFromAPlayerOverridesTheTarget) {
    EnemyTestObject object(Data(DemoParams(), nullptr));
    EnemyTestInstance enemy(object);
    Face(enemy.instance);
    Instance* player = Target(Vector3(0.0f, 2000.0f, 0.0f));
    player->flags |= kInstanceFlagPlayer;
    InstanceEventData alarm;
    alarm.source = player;
    alarm.second = player;
    alarm.type = 3;
    ENEMY_HandleSenseEvent(enemy.instance, alarm);
    EXPECT_EQ(enemy.block->targeting.OverrideTarget(), nullptr) << "2000 away is not inside a range of 2000";
    player->position = Vector3(0.0f, 1999.0f, 0.0f);
    ENEMY_HandleSenseEvent(enemy.instance, alarm);
    EXPECT_EQ(enemy.block->targeting.OverrideTarget(), player);
    EXPECT_EQ(enemy.block->targeting.override.score, EnemyTargeting::kAlarmScore);
    // The test never calls AddSense: handling the event took the record for the player, and the
    // override refers to that same record.
    EnemySense* record = enemy.block->senses.FindSenseTracking(player);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(enemy.block->targeting.override.sense.Get(), record);
    EXPECT_EQ(record->alerted, 1);
}

namespace {

// A world holding one wall across the line from the enemy to a target ahead.
class SensesBehindAWall : public Senses {
protected:
    // The world is made with the fixture object, before SetUp runs. TearDown undoes the steps in
    // reverse: the saved system is back in place before the world is destroyed, so the global is
    // not left pointing at a dead one.
    void SetUp() override {
        Senses::SetUp();
        saved = gMultibodySystem;
        gMultibodySystem = world;
    }
    void TearDown() override {
        gMultibodySystem = saved;
        MultibodySystem::Destroy(world);
        Senses::TearDown();
    }
    // A test calls this when it needs the wall, so it can first let a target be seen in the open.
    // The box is centred at y 400, halfway to the targets at y 800, and tall enough to cross the
    // line of sight at height 150.
    void Wall() {
        Geometry* g = world->CreateGeometry();
        qel::Quat q;
        qel::QuatFromAxisAngle(q, Vector3(0.0f, 0.0f, 1.0f, 0.0f), 0.0f);
        g->InitBox(Vector3(1000.0f, 20.0f, 1000.0f), Vector3(0.0f, 400.0f, 0.0f), q);
    }
    MultibodySystemImpl* world = MultibodySystem::Create(nullptr);
    MultibodySystemImpl* saved = nullptr;
};

}  // namespace

TEST_F(SensesBehindAWall, ALostLineOfSightStaysVisibleUntilTheSightMemoryEnds) {
    EnemyTestObject object(Data(DemoParams(), nullptr));
    EnemyTestInstance enemy(object);
    Face(enemy.instance);
    EnemySense* record = enemy.block->senses.AddSense(Target(Vector3(0.0f, 800.0f, -250.0f)));
    record->Update();
    ASSERT_TRUE(record->flags & kSenseZoneVisible) << "seen in the open";
    Wall();
    // The two updates fall 10 and 16 units after the last sight, on either side of the 15-unit
    // memory. The blocked ray at 10 shows that the visible flag is held by the memory and not by a
    // new sighting.
    g_enemyTime.Add(10u);
    record->Update();
    EXPECT_TRUE(record->flags & kSenseZoneVisible) << "within 15 units of the last sight";
    EXPECT_EQ(record->sampleVisible[record->sampleIndex], 0) << "the ray was blocked";
    g_enemyTime.Add(6u);
    record->Update();
    EXPECT_FALSE(record->flags & kSenseZoneVisible) << "the memory ran out";
    EXPECT_TRUE(record->flags & kSenseDetected) << "detection stays";
}

TEST_F(SensesBehindAWall, AFriendlyTargetIsNeverRayTested) {
    SenseCategoryLists lists{};
    lists.countB = 0;
    // List B follows the fixed part: a category list of one friendly entry.
    std::vector<uint8_t> bytes = RecordBytes(lists);
    const SenseCategoryEntry friendly{2, 1.0f, 50, 0};
    const auto* e = reinterpret_cast<const uint8_t*>(&friendly);
    bytes.insert(bytes.end(), e, e + sizeof(friendly));
    bytes[100] = 1;   // countB
    datagen::EnemyDataSpec data = Data(DemoParams(), nullptr);
    data.sets[0].otherSlots[kEnemySlotSenseCategories] = bytes;
    EnemyTestObject object(data);
    EnemyTestInstance enemy(object);
    Face(enemy.instance);
    Wall();
    EnemySense* record = enemy.block->senses.AddSense(Target(Vector3(0.0f, 800.0f, -250.0f)));
    ASSERT_TRUE(record->flags & kSenseFriendly);
    EXPECT_EQ(record->categoryValue, 0.5f);
    record->Update();
    EXPECT_TRUE(record->flags & kSenseZoneVisible);
    EXPECT_EQ(record->sampleVisible[record->sampleIndex], 1) << "seen through the wall";
    // A target of no category behind the same wall is not.
    EnemySense* other = enemy.block->senses.AddSense(Target(Vector3(10.0f, 800.0f, -250.0f), Answers{1, 7, {}, false}));
    other->Update();
    EXPECT_FALSE(other->flags & kSenseZoneVisible);
}
