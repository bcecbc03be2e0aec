// What a unit's load end and dump do to the rest of the game: the players'
// controllers, the intros waiting for others, the effects the level started,
// orphaned effects and the world-change flag.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ai/level_records.h"
#include "data/objects/object_tracker.h"
#include "data/stream/intro_deps_manager.h"
#include "support/input_controllers.h"
#include "input/input_freeze.h"
#include "instance/record/instance.h"
#include "instance/record/level_keyed_registry.h"
#include "render/layer/fx_instance.h"
#include "stream_test_support.h"

namespace streamtest {
namespace {

datagen::LevelSpec Level(int32_t id) {
    datagen::LevelSpec spec;
    spec.unitId = id;
    spec.cells.push_back({});
    return spec;
}

datagen::LevelIntroSpec WaitingIntro(int32_t id, int32_t waitsFor) {
    datagen::LevelIntroSpec intro;
    intro.uniqueId = id;
    intro.name = "waiting";
    intro.dependencies = {waitsFor};
    return intro;
}

class StreamDump : public StreamTest {
protected:
    // The effect list and its pool are global and are reset together: a list head left behind
    // would point at entries the pool has taken back. Taking the world-change flag clears one left
    // over from an earlier test, which would otherwise read as a result of this one.
    void SetUp() override {
        StreamTest::SetUp();
        GetEffectPool().Reset();
        gActiveEffects = nullptr;
        STREAM_TakeWorldChange();
    }
    void TearDown() override {
        StreamTest::TearDown();
        gActiveEffects = nullptr;
        GetEffectPool().Reset();
        DestroyIntroDepsManager();
        ENEMY_ResetLevelRecords();
        INSTANCE_GetLevelKeyedRegistry().Clear();
    }
    // New effects go in at the head, so the list runs from the newest to the oldest. The tests
    // pass -1 for an effect that is tied to none of their units.
    FXInstance* AddEffect(int32_t unitId) {
        FXInstance* effect = GetEffectPool().Alloc();
        effect->unitId = unitId;
        effect->next = gActiveEffects;
        gActiveEffects = effect;
        return effect;
    }
    static int32_t ActiveEffects() {
        int32_t n = 0;
        for (FXInstance* e = gActiveEffects; e; e = e->next) ++n;
        return n;
    }
};

TEST_F(StreamDump, AMainUnitsLoadEndClearsTheControllersAndANeighboursDoesNot) {
    WriteUnit("hall", Level(1));
    WriteUnit("yard", Level(2));
    testsupport::ScopedInputControllers controllers;
    controllers.Action(0, 5).state = kActionPressed | kActionDown;
    INPUT_Suspend();
    ASSERT_NE(LoadMain("hall"), nullptr);
    EXPECT_EQ(controllers.Action(0, 5).state, kActionUp) << "a press made while loading does not act in the level";
    EXPECT_EQ(INPUT_GetSuspendCount(), 0);

    // The same press on another controller survives the neighbour's load, whereas the main unit's
    // load wiped the actions and brought the suspend count back to 0.
    controllers.Action(1, 5).state = kActionPressed | kActionDown;
    ASSERT_NE(LoadNeighbour("yard", 2), nullptr);
    EXPECT_EQ(controllers.Action(1, 5).state, kActionPressed | kActionDown);
}

TEST_F(StreamDump, ADumpedUnitsWaitingIntrosAreForgottenAndRegisteredAgainOnReload) {
    IntroDepsManager* deps = CreateIntroDepsManager();
    datagen::LevelSpec a = Level(1), b = Level(2);
    // Ids 99 and 98 belong to no intro in this test, so neither wait is ended by the other unit
    // and a node that goes away does so through the dump.
    a.intros = {WaitingIntro(10, 99)};
    b.intros = {WaitingIntro(20, 98)};
    WriteUnit("a", a);
    WriteUnit("b", b);
    StreamUnit* first = LoadMain("a");
    StreamUnit* other = LoadNeighbour("b", 2);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(other, nullptr);
    deps->AddUnit(first);
    deps->AddUnit(other);
    ASSERT_EQ(deps->NodeCount(), 2u);
    // Taken before the dump, because the unit is not to be used afterwards. The record itself
    // stays readable, as the file is still held.
    LevelIntro* intro = first->level->intros.first.Get();

    STREAM_DumpUnit(first, false);
    ASSERT_EQ(deps->NodeCount(), 1u) << "only the other unit's intro still waits";
    EXPECT_EQ(deps->Nodes().front().intro, other->level->intros.first.Get());
    EXPECT_EQ(intro->options2 & kIntro115WaitingForDeps, 0);

    // Loaded again from the file still held: its intro waits again.
    StreamUnit* again = LoadMain("a");
    ASSERT_NE(again, nullptr);
    deps->AddUnit(again);
    EXPECT_EQ(deps->NodeCount(), 2u);
    EXPECT_TRUE(IntroDepsManager::MustWait(again->level->intros.first.Get()));
}

TEST_F(StreamDump, ADumpEndsTheUnitsEffectsAndRaisesTheWorldChange) {
    WriteUnit("hall", Level(1));
    WriteUnit("yard", Level(2));
    StreamUnit* hall = LoadMain("hall");
    ASSERT_NE(hall, nullptr);
    AddEffect(1);
    // Four effects go in and three are left after the dump: the plain one of unit 1 ends. The kept
    // flag saves the other effect of that unit, and those of unit 2 and of no unit aren't touched.
    AddEffect(1)->flags = kFxFlagKept;
    AddEffect(2);
    AddEffect(-1);
    EXPECT_FALSE(STREAM_TakeWorldChange());

    STREAM_DumpUnit(hall, false);
    EXPECT_EQ(ActiveEffects(), 3);
    EXPECT_TRUE(STREAM_TakeWorldChange());
    EXPECT_FALSE(STREAM_TakeWorldChange()) << "taking the flag clears it";

    // A unit dumped while its file is still read changes nothing in the world.
    StreamUnit* yard = STREAM_LoadUnit("yard", nullptr, true);
    ASSERT_EQ(yard->loadState, kStreamUnitLoading);
    STREAM_DumpUnit(yard, false);
    EXPECT_FALSE(STREAM_TakeWorldChange());
}

TEST_F(StreamDump, ADumpAfterAnObjectsReleaseFreesTheOrphansAndClearsTheReleasedFlag) {
    WriteUnit("hall", Level(1));
    StreamUnit* hall = LoadMain("hall");
    ASSERT_NE(hall, nullptr);
    Instance gone;
    gone.serial = 8;
    // The owner pointer is still good, so only the serials tell that the effect is an orphan: it
    // remembers 7 while the slot now holds 8. Its unit id of -1 keeps the rule for the unit's own
    // effects out of play.
    FXInstance* orphan = AddEffect(-1);
    orphan->owner = &gone;
    orphan->ownerSerial = 7;   // its owner's slot was used again
    ObjectTracker_SetObjectsReleased(false);
    STREAM_DumpUnit(hall, false);
    EXPECT_EQ(ActiveEffects(), 1) << "no object was released: the orphan waits for the effect pass";
    ObjectTracker_SetObjectsReleased(true);
    // The first dump took the unit away, so it is loaded once more to have something to dump with
    // the released flag set.
    hall = LoadMain("hall");
    ASSERT_NE(hall, nullptr);
    STREAM_DumpUnit(hall, false);
    EXPECT_EQ(ActiveEffects(), 0);
    EXPECT_FALSE(ObjectTracker_ObjectsReleased());
}

TEST_F(StreamDump, ADumpReleasesTheLevelsRecordRegistrationsAndLevelKeyedEntries) {
    WriteUnit("hall", Level(1));
    WriteUnit("yard", Level(2));
    StreamUnit* hall = LoadMain("hall");
    StreamUnit* yard = LoadNeighbour("yard", 2);
    ASSERT_NE(hall, nullptr);
    ASSERT_NE(yard, nullptr);
    const auto* hallCell = hall->level->cells.first.Get();
    ENEMY_RegisterLevelRecord(hall->level);
    // A record inside the level is registered as well as the level itself, and both must go with
    // the hall. The count runs 3, then 2 after the yard, then 0.
    ENEMY_RegisterLevelRecord(hallCell);
    ENEMY_RegisterLevelRecord(yard->level);
    LevelKeyedRegistry& registry = INSTANCE_GetLevelKeyedRegistry();
    // The level stored in the value decides, not the key: keys 1 and 3 leave with the hall, key 2
    // with the yard. The second map holds an entry too, which shows that the release isn't
    // confined to the first.
    registry.Map(0)->Insert(1, {hall->level, nullptr});
    registry.Map(0)->Insert(2, {yard->level, nullptr});
    registry.Map(0)->Insert(3, {hall->level, nullptr});
    registry.Map(1)->Insert(1, {hall->level, nullptr});
    registry.currentLevel = hall->level;

    STREAM_DumpUnit(yard, false);
    EXPECT_EQ(registry.currentLevel, hall->level) << "another level's dump keeps the current one";
    EXPECT_EQ(ENEMY_GetLevelRecordCount(), 2);
    EXPECT_EQ(registry.Map(0)->Count(), 2);
    EXPECT_EQ(registry.Map(0)->Find(2), nullptr);

    STREAM_DumpUnit(hall, false);
    EXPECT_EQ(ENEMY_GetLevelRecordCount(), 0);
    EXPECT_TRUE(registry.Map(0)->IsEmpty());
    EXPECT_TRUE(registry.Map(1)->IsEmpty());
    EXPECT_EQ(registry.currentLevel, nullptr);
}

TEST_F(StreamDump, DumpingAllLevelsFreesTheEffectsWhoseOwnerIsGone) {
    WriteUnit("hall", Level(1));
    ASSERT_NE(LoadMain("hall"), nullptr);
    Instance owner;
    owner.serial = 3;
    FXInstance* live = AddEffect(-1);
    live->owner = &owner;
    live->ownerSerial = 3;
    FXInstance* orphan = AddEffect(-1);
    orphan->owner = &owner;
    orphan->ownerSerial = 2;

    STREAM_DumpAllLevels(nullptr, false);
    // The orphan was at the head, so the head must move on to the live effect. The pool count
    // shows that the orphan was given back and not merely unlinked.
    EXPECT_EQ(gActiveEffects, live);
    EXPECT_EQ(live->next, nullptr);
    EXPECT_EQ(GetEffectPool().InUseCount(), 1);
}

}  // namespace
}  // namespace streamtest
