// The intro dependency manager: intros wait for the intros they name until
// those are handled in a loaded unit; loops are broken with a warning.
#include <gtest/gtest.h>

#include "data/stream/intro_deps_manager.h"
#include "stream_test_support.h"

namespace streamtest {
namespace {

// Sets the id, name and dependency ids and leaves the other spec fields at their defaults; a test
// that needs an option sets it on the returned value, as the loading test does.
datagen::LevelIntroSpec Intro(int32_t id, std::vector<int32_t> deps, const char* name) {
    datagen::LevelIntroSpec intro;
    intro.uniqueId = id;
    intro.name = name;
    intro.dependencies = std::move(deps);
    return intro;
}

// Fixture with one loaded main unit per test. Loading and registering are separate steps:
// LoadWithIntros hands back the unit, and the tests pass it to AddUnit themselves, so a table can
// be set in between.
class IntroDeps : public StreamTest {
protected:
    void SetUp() override {
        StreamTest::SetUp();
        m_manager = CreateIntroDepsManager();
        m_manager->Clear();
    }
    void TearDown() override {
        DestroyIntroDepsManager();
        // The loading flag is global, so it is put back here even if a test left early with it
        // set; otherwise intros with the wait option would be held in later tests.
        STREAM_SetLevelLoading(false);
        StreamTest::TearDown();
    }
    StreamUnit* LoadWithIntros(const std::string& name, int32_t id, std::vector<datagen::LevelIntroSpec> intros) {
        datagen::LevelSpec spec;
        spec.unitId = id;
        spec.cells.push_back({});
        spec.intros = std::move(intros);
        WriteUnit(name, spec);
        return LoadMain(name);
    }
    // Null when no loaded unit has the id. Handle dereferences the result unchecked, so it may be
    // used just for intros of units already loaded.
    static LevelIntro* Find(int32_t id) { return STREAM_FindIntroInLoadedUnits(id, nullptr); }
    // Sets the state bit alone and does not tell the manager; the tests call Resolve afterwards to
    // let the waiting intros go.
    static void Handle(int32_t id) { Find(id)->state |= kIntroStateHandled; }

    IntroDepsManager* m_manager = nullptr;
};

// The shortest loop, 1 -> 2 -> 1: neither intro may hold the other back, so no node is left after
// AddUnit, yet the unit still carries the registered flag.
TEST_F(IntroDeps, APairThatNamesEachOtherIsIntroducedAtOnce) {
    StreamUnit* unit = LoadWithIntros("pair", 1, {Intro(1, {2}, "a"), Intro(2, {1}, "b")});
    ASSERT_NE(unit, nullptr);
    m_manager->AddUnit(unit);
    EXPECT_TRUE(m_manager->IsEmpty());
    EXPECT_FALSE(IntroDepsManager::MustWait(Find(1)));
    EXPECT_FALSE(IntroDepsManager::MustWait(Find(2)));
    EXPECT_NE(unit->flags & kStreamUnitIntrosRegistered, 0);
}

TEST_F(IntroDeps, ALongerLoopDropsOnlyTheWaitThatClosesIt) {
    StreamUnit* unit = LoadWithIntros("loop", 1, {Intro(1, {2}, "a"), Intro(2, {3}, "b"), Intro(3, {1}, "c")});
    m_manager->AddUnit(unit);
    // 3 -> 1 would close the loop: 3 is free, 2 waits for 3, 1 for 2.
    EXPECT_FALSE(IntroDepsManager::MustWait(Find(3)));
    EXPECT_TRUE(IntroDepsManager::MustWait(Find(2)));
    EXPECT_TRUE(IntroDepsManager::MustWait(Find(1)));
    Handle(3);
    // Handling 3 ends one link of the chain: 2 is free, but 1 still waits because 2 itself is not
    // handled. The second round, after Handle(2), frees 1 and empties the manager.
    m_manager->Resolve();
    EXPECT_FALSE(IntroDepsManager::MustWait(Find(2)));
    EXPECT_TRUE(IntroDepsManager::MustWait(Find(1)));
    Handle(2);
    m_manager->Resolve();
    EXPECT_FALSE(IntroDepsManager::MustWait(Find(1)));
    EXPECT_TRUE(m_manager->IsEmpty());
}

TEST_F(IntroDeps, ADependencyInAUnitNotLoadedWaitsUntilItIsLoadedAndHandled) {
    StreamUnit* first = LoadWithIntros("first", 1, {Intro(1, {500}, "waiter")});
    // Intro 500 is in no loaded unit, and an id that cannot be found counts as still to be waited
    // for, not as met.
    m_manager->AddUnit(first);
    EXPECT_TRUE(IntroDepsManager::MustWait(Find(1)));
    // Adding a unit twice registers its intros once.
    m_manager->AddUnit(first);
    EXPECT_EQ(m_manager->NodeCount(), 1u);

    datagen::LevelSpec other;
    other.unitId = 2;
    other.cells.push_back({});
    other.intros = {Intro(500, {}, "awaited")};
    WriteUnit("second", other);
    StreamUnit* second = LoadNeighbour("second", 2);
    ASSERT_NE(second, nullptr);
    m_manager->AddUnit(second);
    EXPECT_TRUE(IntroDepsManager::MustWait(Find(1)));   // loaded, not handled yet
    Handle(500);
    m_manager->Resolve();
    EXPECT_FALSE(IntroDepsManager::MustWait(Find(1)));
}

TEST_F(IntroDeps, WaitWhileLoadingHoldsOnlyDuringALevelLoad) {
    datagen::LevelIntroSpec intro = Intro(9, {}, "late");
    intro.options = kIntroOptionWaitWhileLoading;
    LoadWithIntros("late", 1, {intro});
    // The intro names no dependencies, so the answer of MustWait changes here with the loading
    // flag alone.
    STREAM_SetLevelLoading(true);
    EXPECT_TRUE(IntroDepsManager::MustWait(Find(9)));
    STREAM_SetLevelLoading(false);
    EXPECT_FALSE(IntroDepsManager::MustWait(Find(9)));
}

TEST_F(IntroDeps, TableDependenciesJoinTheIntrosNode) {
    StreamUnit* unit = LoadWithIntros("table", 1, {Intro(1, {}, "a"), Intro(2, {}, "b")});
    LevelIntroDependency waitFor{};
    waitFor.uniqueId = 2;
    // The row gives intro 1 one dependency, intro 2, although both intros were written with empty
    // lists. The wait seen below can therefore come from the table alone.
    const IntroTableDependency table[] = {{{0, 0}, 1, 1, &waitFor}};
    // Set before AddUnit so that the row is already there when the unit's intros are registered.
    m_manager->SetDependencyTable(table, 1);
    m_manager->AddUnit(unit);
    EXPECT_TRUE(IntroDepsManager::MustWait(Find(1)));
    Handle(2);
    m_manager->Resolve();
    EXPECT_FALSE(IntroDepsManager::MustWait(Find(1)));
    // The table and waitFor are locals of this test, so the manager must let go of them before
    // they leave scope.
    m_manager->SetDependencyTable(nullptr, 0);
}

TEST_F(IntroDeps, IntroLookupsAcrossLoadedUnits) {
    StreamUnit* unit = LoadWithIntros("look", 4, {Intro(40, {}, "x")});
    LevelRecord* level = nullptr;
    // Besides the intro, the lookup reports the level record that holds it. The level argument may
    // be null, as in Find above.
    EXPECT_EQ(STREAM_FindIntroInLoadedUnits(40, &level), &unit->level->intros.first.Get()[0]);
    EXPECT_EQ(level, unit->level);
    EXPECT_EQ(STREAM_FindIntroInLoadedUnits(41, &level), nullptr);
    // A null level is accepted and gives no intro, the same answer as an id the level does not
    // have.
    EXPECT_EQ(STREAM_FindIntroByUniqueId(nullptr, 40), nullptr);
    EXPECT_EQ(STREAM_FindIntroByUniqueId(unit->level, 41), nullptr);
}

}  // namespace
}  // namespace streamtest
