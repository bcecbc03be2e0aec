// Waiting for a unit's load on the game thread and moving instances between
// units through a portal entry.
#include <gtest/gtest.h>

#include <vector>

#include "core/shell/shell_services.h"
#include "data/stream/stream_wait.h"
#include "instance/birth/instance_kill.h"
#include "instance/messages/instance_attach.h"
#include "instance/record/instance_pool.h"
#include "instance/record/instance_services.h"
#include "instance/record/instance_unit_move.h"
#include "stream_test_support.h"

namespace streamtest {
namespace {

// The shell as the wait sees it: each service step may finish the reads (or
// drop the unit), each waiting frame is counted, and the game loop can stop.
class WaitShell : public IShellServices {
public:
    // Keeps a reference to the fixture's file system stack, so that a service step can finish the
    // reads the test has queued.
    explicit WaitShell(restest::FsStack& stack) : m_stack(stack) {}
    void UpdateWhileWaiting(bool) override {
        ++frames;
        // The frame is counted before the limit is checked, so a limit of 3 stops the loop during
        // the third frame. A negative limit never stops it.
        if (stopAfterFrames >= 0 && frames >= stopAfterFrames) running = false;
    }
    bool ServiceFileSystem() override {
        ++services;
        // The drop comes before the drain and is repeated on every service step while the pointer
        // is set.
        if (dropOnService != nullptr) STREAM_DumpUnit(dropOnService, false);
        if (completeReads) m_stack.Drain();
        return false;
    }
    bool FrameUpdate(float) override { return true; }
    bool IsRunning() override { return running; }

    int32_t frames = 0;
    int32_t services = 0;
    int32_t stopAfterFrames = -1;
    bool completeReads = true;
    bool running = true;
    StreamUnit* dropOnService = nullptr;

private:
    restest::FsStack& m_stack;
};

// Puts a fresh WaitShell in place for each test, so the counters start at zero and the switches at
// their defaults: reads complete, the loop runs, nothing is dropped.
class StreamWait : public StreamTest {
protected:
    void SetUp() override {
        StreamTest::SetUp();
        SetShellServices(&shell);
    }
    void TearDown() override {
        // The shell is a member of the fixture and dies with it, so the global pointer to it is
        // cleared first.
        SetShellServices(nullptr);
        StreamTest::TearDown();
    }
    static datagen::LevelSpec Level(int32_t id) {
        datagen::LevelSpec spec;
        spec.unitId = id;
        spec.cells.push_back({});
        return spec;
    }
    // m_stack comes from the base fixture, so it is already built when the shell binds to it.
    WaitShell shell{m_stack};
};

TEST_F(StreamWait, AUnitStillReadingIsWaitedForOneServiceAndOneFrameATry) {
    WriteUnit("hall", Level(4));
    StreamUnit* unit = STREAM_LoadUnit("hall", nullptr, true);
    ASSERT_NE(unit, nullptr);
    // The unit must still be reading here, or the wait would have nothing to wait for and the
    // counts below would prove nothing.
    ASSERT_EQ(unit->loadState, kStreamUnitLoading);
    EXPECT_TRUE(STREAM_WaitForUnitIdle(unit, true));
    EXPECT_EQ(unit->loadState, kStreamUnitLoaded);
    EXPECT_GE(shell.services, 1);
    // Equal counts mean that the try whose service step finishes the load still runs its frame.
    EXPECT_EQ(shell.frames, shell.services);
}

TEST_F(StreamWait, TheWaitEndsWithFalseWhenTheGameLoopStopsOrTheSlotDropsTheUnit) {
    WriteUnit("hall", Level(4));
    StreamUnit* unit = STREAM_LoadUnit("hall", nullptr, true);
    ASSERT_NE(unit, nullptr);
    // With the reads held back the load cannot finish, which leaves the stopped loop as the only
    // way out of the first wait.
    shell.completeReads = false;
    shell.stopAfterFrames = 3;
    EXPECT_FALSE(STREAM_WaitForUnitIdle(unit, true));
    EXPECT_FALSE(STREAM_WaitForUnitIdle(unit, false)) << "not quiet: still nothing once the loop has stopped";
    // The first wait uses all 3 frames. The second finds the loop already stopped and adds none,
    // so the count stays at 3.
    EXPECT_EQ(shell.frames, 3);

    // A load that goes away while it is waited for (its file failed, the slot
    // freed) would otherwise be waited for for ever.
    shell.running = true;
    // The frame count is already 3, so with the old limit the next frame would stop the loop again
    // and the false result could not be put down to the drop.
    shell.stopAfterFrames = -1;
    shell.dropOnService = unit;
    EXPECT_FALSE(STREAM_WaitForUnitIdle(unit, false));
    // The slot can still be read through the old pointer after the drop; only its state says that
    // it is free.
    EXPECT_EQ(unit->loadState, kStreamUnitFree);
}

TEST_F(StreamWait, ASetUpUnitGoesStraightToTheLoaderAndNotQuietAsksItAgain) {
    WriteUnit("hall", Level(4));
    StreamUnit* unit = LoadMain("hall");
    ASSERT_EQ(unit->loadState, kStreamUnitLoaded);
    ASSERT_NE(unit->flags & kStreamUnitSetUp, 0);
    EXPECT_TRUE(STREAM_WaitForUnitIdle(unit, true));
    EXPECT_EQ(shell.frames, 0);

    StreamUnit* other = STREAM_LoadUnit("yard", nullptr, false);
    EXPECT_EQ(other, nullptr) << "no file";
    WriteUnit("yard", Level(5));
    other = STREAM_LoadUnit("yard", nullptr, false);
    ASSERT_NE(other, nullptr);
    EXPECT_TRUE(STREAM_WaitForUnitIdle(other, false));
    // Asking the loader again must find the same slot, not load the unit a second time under the
    // same name.
    EXPECT_EQ(STREAM_GetStreamUnitByName("yard"), other);
}

// Unit 1 ("m") has portal entries 0 toward "b" (unit 2) and 1 toward "gone"
// (unit 3, whose file does not exist).
class UnitMove : public StreamWait {
protected:
    // A fatal failure in here makes gtest skip the test body, but TearDown still runs.
    void SetUp() override {
        StreamWait::SetUp();
        INSTANCE_InitPool();
        datagen::LevelSpec m = Level(1);
        // The order of these two calls sets the entry numbers: Link(0) leads to "b" and Link(1) to
        // "gone".
        m.portals.push_back({"b", 2, 0, 0, {0, 0, 0}});
        m.portals.push_back({"gone", 3, 0, 0, {0, 0, 0}});
        WriteUnit("m", m);
        WriteUnit("b", Level(2));
        ASSERT_NE(LoadMain("m"), nullptr);
        InstanceServiceHooks hooks;
        hooks.saveInstance = [](Instance* i) { Saved().push_back(i); };
        INSTANCE_SetServiceHooks(hooks);
        Saved().clear();
    }
    void TearDown() override {
        INSTANCE_ClearServiceHooks();
        StreamWait::TearDown();
    }
    // The save hook captures nothing and so cannot reach the fixture; it records into this static
    // list instead. The list outlives each test, which is why SetUp empties it.
    static std::vector<Instance*>& Saved() {
        static std::vector<Instance*> s;
        return s;
    }
    // A new instance is its own owner and stands in unit 1, whose portal entries the links in
    // these tests refer to.
    Instance* Make(bool player) {
        Instance* i = INSTANCE_Alloc();
        i->attachment.ownerInstance = i;
        i->streamUnitID = 1;
        if (player) i->flags |= kInstanceFlagPlayer;
        return i;
    }
    static StreamUnitLink Link(int32_t entry) {
        StreamUnitLink link;
        link.entry = entry;
        return link;
    }
};

TEST_F(UnitMove, AnInstanceJoinsALoadedUnitAndLeavesTheTerrainItStoodOn) {
    ASSERT_NE(LoadNeighbour("b", 2), nullptr);
    Instance* crate = Make(false);
    // Only the address matters: the test needs a non-null group to see it cleared by the move.
    static const int group = 0;
    crate->standOnGroup = &group;
    EXPECT_EQ(INSTANCE_MoveToStreamUnit(crate, Link(0)), 1);
    EXPECT_EQ(crate->streamUnitID, 2);
    EXPECT_EQ(crate->standOnGroup, nullptr);
    // "b" was loaded beforehand, so the move has no reason to wait.
    EXPECT_EQ(shell.frames, 0);
    EXPECT_TRUE(Saved().empty());
    EXPECT_EQ(crate->flags & kInstanceFlagKilled, 0u);

    // An entry the unit does not have moves nothing.
    Instance* other = Make(false);
    // Unit 1 has entries 0 and 1, so 7 lies past the end and -1 before the start.
    INSTANCE_MoveToStreamUnit(other, Link(7));
    INSTANCE_MoveToStreamUnit(other, Link(-1));
    EXPECT_EQ(other->streamUnitID, 1);
}

TEST_F(UnitMove, APlayerWaitsForAUnitStillLoadingAndJoinsIt) {
    // The load is started but not finished, so the move itself has to wait. The shell completes
    // the reads at its first service step.
    ASSERT_NE(STREAM_LoadUnit("b", nullptr, true), nullptr);
    Instance* hero = Make(true);
    INSTANCE_MoveToStreamUnit(hero, Link(0));
    EXPECT_EQ(hero->streamUnitID, 2);
    EXPECT_GE(shell.frames, 1);
}

TEST_F(UnitMove, AUnitThatNeverLoadsKeepsThePlayerAndSavesAndKillsAnyOtherInstance) {
    Instance* hero = Make(true);
    INSTANCE_MoveToStreamUnit(hero, Link(1));
    EXPECT_EQ(hero->streamUnitID, 1) << "kept where it is";
    EXPECT_EQ(hero->flags & kInstanceFlagKilled, 0u);
    EXPECT_EQ(shell.frames, 0) << "no waiting on a load nobody started";

    Instance* crate = Make(false);
    Instance* lid = Make(false);
    // Only the crate is moved below, yet the attached lid shares its fate: both are saved, the
    // crate first, and both are killed.
    INSTANCE_AttachTo(&lid->attachment, crate, 0, -1, 0, -1);
    INSTANCE_MoveToStreamUnit(crate, Link(1));
    EXPECT_EQ(Saved(), (std::vector<Instance*>{crate, lid}));
    EXPECT_NE(crate->flags & kInstanceFlagKilled, 0u);
    EXPECT_NE(lid->flags & kInstanceFlagKilled, 0u);

    // A level that asks for it kills without saving.
    Saved().clear();
    gGT.levelFlags |= kLevelFlagNoSaveOnUnitMove;
    Instance* barrel = Make(false);
    INSTANCE_MoveToStreamUnit(barrel, Link(1));
    // The level flags are global, so the bit is cleared before the checks and cannot leak into
    // later tests.
    gGT.levelFlags &= ~kLevelFlagNoSaveOnUnitMove;
    EXPECT_TRUE(Saved().empty());
    EXPECT_NE(barrel->flags & kInstanceFlagKilled, 0u);
}

TEST_F(UnitMove, TheUnitSwitchRunsTheInstalledHandlerAndAPlayerMarksTheUnitEntered) {
    // Static so that the handler, which captures nothing, can reach it; cleared because it would
    // keep its entries if the test ran again in the same process.
    static std::vector<Instance*> switched;
    switched.clear();
    INSTANCE_SetUnitSwitchHandler([](Instance* i, StreamUnit* unit, LevelRecord* level) {
        EXPECT_EQ(level, unit->level);
        switched.push_back(i);
    });
    StreamUnit* unit = STREAM_GetStreamUnitWithID(1);
    ASSERT_NE(unit, nullptr);
    // Cleared first, so that the flag can only come from the calls below: the crate must leave it
    // clear and the player must set it.
    unit->flags &= ~kStreamUnitEntered;
    Instance* crate = Make(false);
    INSTANCE_CheckUnitSwitch(crate);
    EXPECT_EQ(unit->flags & kStreamUnitEntered, 0);
    Instance* hero = Make(true);
    INSTANCE_CheckUnitSwitch(hero);
    EXPECT_NE(unit->flags & kStreamUnitEntered, 0);
    EXPECT_EQ(switched, (std::vector<Instance*>{crate, hero}));
    Instance* lost = Make(true);
    // No unit with ID 9 is loaded, so the lookup finds nothing and the handler is not called, even
    // for a player.
    lost->streamUnitID = 9;
    INSTANCE_CheckUnitSwitch(lost);
    EXPECT_EQ(switched.size(), 2u) << "no unit, no switch";
    // The handler was installed by this test and not by SetUp, so it is removed here.
    INSTANCE_SetUnitSwitchHandler(nullptr);
}

}  // namespace
}  // namespace streamtest
