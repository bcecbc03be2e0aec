// The input controller: events into button and axis records, the stick jump
// filter, transitions, saved states across a pause, and the controller-level
// entry points.
#include "input/input_controller.h"

#include <gtest/gtest.h>

#include <cfloat>

#include "core/debug/debug_channel.h"
#include "core/debug/trace.h"
#include "support/fake_input_device.h"
#include "input/input_action_map.h"
#include "input/input_freeze.h"
#include "input/input_mode.h"
#include "support/binding_table_fixture.h"
#include "support/input_controllers.h"

namespace {

using testsupport::ClockAt;
using testsupport::FakeInputDevice;

// The tests set the clock through ClockAt, and clearing it here covers a test that stops early on
// a failed ASSERT.
class ControllerTest : public ::testing::Test {
protected:
    void TearDown() override { qel::ClearTestClock(); }
};

TEST_F(ControllerTest, WithoutADeviceThereAre16ButtonsAnd4AxesAndUpdatesOnlyClearTheForcedPoll) {
    InputController c(nullptr);
    EXPECT_EQ(c.buttonCount, 16u);
    EXPECT_EQ(c.axisCount, 4u);
    EXPECT_TRUE(c.flushed);
    c.buttons[2].value = 1.0f;
    c.axes[1].value = 0.5f;
    ClockAt(5000);
    // Without a device the update clears the flag and goes no further: it does not take the clock,
    // so lastTick stays 0 at 5000 ms, and it does not copy value into previous. Other tests rely
    // on this when they write button values by hand.
    c.Update();
    EXPECT_FALSE(c.flushed);
    EXPECT_EQ(c.lastTick, 0u);
    EXPECT_EQ(c.buttons[2].value, 1.0f);
    EXPECT_EQ(c.buttons[2].previous, 0.0f);
    EXPECT_EQ(c.axes[1].value, 0.5f);
}

TEST_F(ControllerTest, EventsPastTheCountsOrOfOtherKindsAreDropped) {
    FakeInputDevice device(8, 2);
    InputController c(&device);
    device.Button(8, 1.0f);
    device.Button(-1, 1.0f);
    device.Axis(2, 1.0f);
    // Kind 3 is neither button nor axis. Its index 0 is valid, so only the kind can cause the
    // event to be dropped.
    device.Queue({3, 0, 0, 1.0f, kInputSourcePad});
    device.Button(7, 1.0f, kInputSourceKeyboard);
    device.Axis(1, -0.25f);
    ClockAt(100);
    c.Update();
    // Button 7 and axis 1 are the last valid ones and do change; the rest must stay 0, which shows
    // that a dropped event was not written to another record.
    for (uint32_t i = 0; i < 7; ++i) EXPECT_EQ(c.buttons[i].value, 0.0f) << i;
    EXPECT_EQ(c.buttons[7].value, 1.0f);
    EXPECT_EQ(c.buttons[7].sources, kInputSourceKeyboard);
    EXPECT_EQ(c.axes[0].value, 0.0f);
    EXPECT_EQ(c.axes[1].value, -0.25f);
}

TEST_F(ControllerTest, AFullBatchIsReadAgainAndAShortOneIsNot) {
    const struct {
        int32_t events;
        int32_t polls;
    } cases[] = {{511, 1}, {512, 2}, {1024, 3}, {1030, 3}, {0, 1}};
    // A poll takes up to 512 events, and a full batch means there may be more. 512 events need a
    // second poll that returns none; 1024 make 512 + 512 + 0 and 1030 make 512 + 512 + 6, three
    // polls each. Only a short batch ends the loop.
    for (const auto& k : cases) {
        FakeInputDevice device;
        InputController c(&device);
        for (int32_t i = 0; i < k.events; ++i) device.Queue({kInputEventButton, i % 300, 0, 1.0f, kInputSourcePad});
        c.Update();
        EXPECT_EQ(device.polls, k.polls) << k.events;
        EXPECT_TRUE(device.queue.empty());
    }
}

TEST_F(ControllerTest, APairThatMovesWithinTheSameMillisecondIsHeldBackForThatUpdate) {
    FakeInputDevice device;
    InputController c(&device);
    ClockAt(1000);
    c.Update();
    ClockAt(1033);
    device.Axis(0, 0.4f);
    c.Update();
    EXPECT_EQ(c.axes[0].value, 0.4f) << "time passed: no limit";
    device.Axis(1, 0.9f);
    // The clock has not moved since 1033 ms, so frames is 0 and no change is allowed. The reading
    // is kept, not lost: the update at 1066 ms shows 0.9 without a new event.
    c.Update();  // same millisecond: frames 0
    EXPECT_EQ(c.frames, 0.0f);
    EXPECT_EQ(c.axes[0].value, 0.4f);
    EXPECT_EQ(c.axes[1].value, 0.0f) << "held back";
    ClockAt(1066);
    c.Update();
    EXPECT_EQ(c.axes[1].value, 0.9f) << "shown one update later";
}

TEST_F(ControllerTest, WithAJumpLimitASpikeIsNeverSeenAndARealMoveShowsOneUpdateLate) {
    FakeInputDevice device;
    InputController c(&device);
    // Only axis 0 gets the limit. A move from 0 to 1.0 is far beyond 0.1, so the controller waits
    // for the next reading to tell whether the stick stayed there.
    c.SetAxisJumpLimit(0, 0.1f);
    ClockAt(1000);
    c.Update();
    ClockAt(1033);
    device.Axis(0, 1.0f);
    c.Update();
    EXPECT_EQ(c.axes[0].value, 0.0f);
    ClockAt(1066);
    device.Axis(0, 0.0f);
    c.Update();
    // The second reading is back at 0, so the 1.0 held from the update before is dropped without
    // being shown.
    EXPECT_EQ(c.axes[0].value, 0.0f) << "the spike never shows";

    ClockAt(1100);
    device.Axis(0, 1.0f);
    c.Update();
    EXPECT_EQ(c.axes[0].value, 0.0f);
    ClockAt(1133);
    // No event is queued here: the stick is still at 1.0 from the last reading, and being
    // confirmed once is enough to let it through.
    c.Update();
    EXPECT_EQ(c.axes[0].value, 1.0f) << "a lasting move shows one update late";
    EXPECT_EQ(c.axes[1].value, 0.0f);
}

TEST_F(ControllerTest, FramesAreTheMillisecondsInThirtiethsOfASecond) {
    FakeInputDevice device;
    InputController c(&device);
    ClockAt(4000);
    // This first update only sets the starting tick, so the next one measures 100 ms and not the
    // time since 0. 100 ms at 30 frames a second gives 100 * 30 / 1000 = 3.
    c.Update();
    ClockAt(4100);
    c.Update();
    EXPECT_FLOAT_EQ(c.frames, 3.0f);
    EXPECT_EQ(c.lastTick, 4100u);
}

TEST_F(ControllerTest, ButtonTransitionsAreDownFromHalfAValue) {
    InputController c(nullptr);
    const struct {
        float previous, value;
        // Down means 0.5 or more, tested on previous and on value. From 0.75 to 0.2 gives 0x28,
        // the release bit 0x20 with the up bit 8; an action's release, by contrast, reads 0x20
        // alone. From 0.5 to 1.0 both sides are down, so it is a hold.
        int32_t code;
    } cases[] = {{0.0f, 0.5f, 0x14}, {0.0f, 0.49f, 8}, {0.5f, 1.0f, 4}, {0.75f, 0.2f, 0x28}, {0.0f, 0.0f, 8}};
    for (const auto& k : cases) {
        c.buttons[0].previous = k.previous;
        c.buttons[0].value = k.value;
        EXPECT_EQ(c.GetButtonTransition(0), k.code) << k.previous << " -> " << k.value;
    }
}

TEST_F(ControllerTest, AnyButtonQueriesTestTheTransitionsAndTheSources) {
    FakeInputDevice device;
    InputController c(&device);
    ClockAt(10);
    c.Update();
    EXPECT_FALSE(c.AnyButtonInState(0x10));
    device.Button(200, 1.0f, kInputSourceKeyboard);
    ClockAt(43);
    c.Update();
    EXPECT_TRUE(c.AnyButtonInState(0x10));
    // The sources are a mask, and one shared bit is enough: the keyboard matches keyboard or
    // mouse.
    EXPECT_TRUE(c.AnyButtonFromSourcesInState(0x10, kInputSourceKeyboard | kInputSourceMouse));
    EXPECT_FALSE(c.AnyButtonFromSourcesInState(0x10, kInputSourcePad));
    ClockAt(76);
    c.Update();  // held, but no event touched it this update
    EXPECT_TRUE(c.AnyButtonInState(4));
    // A button's sources are those of this update's events and are cleared at the next update. A
    // key that is simply held still counts as down but no longer as coming from the keyboard.
    EXPECT_FALSE(c.AnyButtonFromSourcesInState(4, kInputSourceKeyboard));
}

// A plain press of button 0 drives action 1; a hold of button 1 (500 ms)
// drives action 2.
datagen::BindingTableSpec PressAndHold() {
    datagen::BindingTableSpec t;
    datagen::AddBinding(t, 1, 0, {datagen::ButtonCondition(0)});
    datagen::AddBinding(t, 2, 0, {datagen::ButtonCondition(1, 0, 0, 0, 500)});
    return t;
}

TEST_F(ControllerTest, AButtonHeldAcrossAPauseReadsAsHeldAndAHoldKeepsItsLength) {
    testsupport::ArenaBindingTable table(PressAndHold());
    FakeInputDevice first, second;
    testsupport::ScopedInputControllers controllers(table.Get(), &first, &second);
    InputController& c = controllers[0];
    INPUT_ClearAllControllers();
    ClockAt(1000);
    // The presses are read at 1000 ms, the start for both the down time and the 500 ms hold traced
    // below.
    first.Button(0, 1.0f);
    first.Button(1, 1.0f);
    INPUT_UpdateAllControllers();
    EXPECT_EQ(controllers.Action(0, 1).state, 0x14u);
    ClockAt(1300);
    INPUT_UpdateAllControllers();
    EXPECT_EQ(controllers.Action(0, 1).state, 4u);
    EXPECT_EQ(controllers.Action(0, 2).state, 8u) << "held 300 of 500 ms";

    // The states are saved at 1300 ms. That moment is what the resume measures the pause from.
    INPUT_Suspend();
    EXPECT_EQ(gInputStateDepth, 1);
    ClockAt(60000);  // the pause
    INPUT_UpdateAllControllers();
    // The resume restores the saved states and moves their times by the pause, 60000 - 1300 =
    // 58700 ms. Without the shift the hold would seem to have lasted 59000 ms and would fire at
    // once. It also polls with force, since no update comes between it and the check of
    // forcedPolls.
    INPUT_Resume();
    EXPECT_EQ(gInputStateDepth, 0);
    EXPECT_EQ(first.forcedPolls, 2) << "the first poll after the reset and after the restore";
    EXPECT_EQ(c.GetButtonTransition(0), kButtonHeld);
    EXPECT_EQ(controllers.Action(0, 1).state, 4u) << "held, not newly pressed";
    // The press at 1000 ms now reads as 59700 ms, 300 ms before the resume, just as it was 300 ms
    // before the suspend.
    EXPECT_EQ(controllers.Action(0, 1).downTime, 1000u + (60000u - 1300u)) << "times move with the pause";

    ClockAt(60150);
    INPUT_UpdateAllControllers();
    EXPECT_EQ(controllers.Action(0, 2).state, 8u) << "450 of 500 ms";
    // 300 ms before the pause and 210 after it make 510, past the required 500. At 60150 ms it was
    // 300 + 150 = 450.
    ClockAt(60210);
    INPUT_UpdateAllControllers();
    EXPECT_EQ(controllers.Action(0, 2).state, 0x14u) << "the hold's 500 ms, not 500 after the pause";
}

TEST_F(ControllerTest, SuspensionsNestTwoDeepAndAResumeWithoutOneDoesNothing) {
    testsupport::ScopedInputControllers controllers;
    INPUT_ClearAllControllers();
    // With the depth at 0 there is nothing to restore, and the depth must not go below 0.
    INPUT_Resume();
    EXPECT_EQ(gInputStateDepth, 0);
    controllers[0].buttons[0].value = 1.0f;
    INPUT_Suspend();
    controllers[0].buttons[0].value = 0.25f;
    INPUT_Suspend();
    // The two slots work as a stack. This call neither saves nor raises the depth, so the first
    // resume brings back 0.25 from the second suspend, and the next one 1.0 from the first. The
    // controllers have no device, so no poll changes the values in between.
    INPUT_Suspend();  // no third slot: nothing saved
    EXPECT_EQ(gInputStateDepth, 2);
    controllers[0].buttons[0].value = 0.0f;
    INPUT_Resume();
    EXPECT_EQ(controllers[0].buttons[0].value, 0.25f);
    INPUT_Resume();
    EXPECT_EQ(controllers[0].buttons[0].value, 1.0f);
    EXPECT_EQ(gInputStateDepth, 0);
}

TEST_F(ControllerTest, DefaultGroupsAreAllButEighteen) {
    testsupport::ArenaBindingTable table(PressAndHold());
    InputController c(nullptr);
    c.SetBindingTable(table.Get(), 1);
    ASSERT_NE(c.actionMap, nullptr);
    EXPECT_EQ(c.actionMap->enabledGroups, 0xFFFFFFFFu);
    c.EnableActionGroups();
    // A new map has all 32 groups on. The default mask turns off bit 18 alone: 0xFFFFFFFF less
    // 0x00040000 is 0xFFFBFFFF.
    EXPECT_EQ(c.actionMap->enabledGroups, 0xFFFBFFFFu);
    // Only players 0 and 1 have bindings. For any other number the old map is dropped, not kept,
    // so the call after it has to cope with having no map.
    c.SetBindingTable(table.Get(), 2);  // no such player: no map
    EXPECT_EQ(c.actionMap, nullptr);
    c.EnableActionGroups();
}

TEST_F(ControllerTest, SelectingATableIsBoundedByTheBanksCount) {
    testsupport::ArenaBindingTable zero(PressAndHold());
    datagen::BindingTableSpec one = PressAndHold();
    datagen::AddBinding(one, 3, 0, {datagen::ButtonCondition(2)});
    testsupport::ArenaBindingTable other(one);
    // A Ref32 takes four bytes, so two tables need 8. The bank refers to this array rather than
    // owning it: the test frees it, and only after the bank has been set to null.
    auto* refs = static_cast<qel::Ref32<BindingTableHeader>*>(qel::GetDefaultAllocator()->Alloc(8, qel::kMemTagMisc));
    refs[0] = zero.Get();
    refs[1] = other.Get();
    INPUT_SetBindingTables(refs, 2);
    testsupport::ScopedInputControllers controllers(zero.Get());
    // Set to 1 so that the check for 0 shows that a successful selection discards saved states,
    // which belong to the old maps.
    gInputStateDepth = 1;
    EXPECT_TRUE(INPUT_SelectBindingTable(1));
    EXPECT_EQ(INPUT_GetSelectedBindingTable(), 1);
    EXPECT_EQ(controllers[0].actionMap->table, other.Get());
    EXPECT_EQ(controllers[1].actionMap->EntryCount(), 3u);
    EXPECT_EQ(gInputStateDepth, 0);
    EXPECT_EQ(controllers.Action(1, 3).state, 8u) << "reset";
    // 2 equals the count and is the first number that is too high. A refused selection returns
    // before it touches any controller, so both keep playing with table 1.
    for (int32_t n : {2, -1, 1000}) {
        EXPECT_FALSE(INPUT_SelectBindingTable(n)) << n;
        EXPECT_EQ(controllers[0].actionMap->table, other.Get()) << "the current maps stay";
    }
    EXPECT_EQ(INPUT_GetBindingTable(2), nullptr);
    INPUT_SetBindingTables(nullptr, 0);
    qel::GetDefaultAllocator()->Free(refs);
}

std::string g_log;
// A plain function cannot carry an object to write to, so the text collects in the global above,
// which the test empties before use.
void Capture(const qel::DebugChannel*, const char* text) { g_log += text; }

TEST_F(ControllerTest, ATableThatDoesNotFitIsNamedWhenItsMapsAreBuilt) {
    datagen::BindingTableSpec big;
    for (int32_t i = 0; i < 300; ++i) big.entries.push_back({1, 0, 0, kBindingNoCondition});
    big.conditions = {datagen::ButtonCondition(0)};
    testsupport::ArenaBindingTable table(big);
    auto* refs = static_cast<qel::Ref32<BindingTableHeader>*>(qel::GetDefaultAllocator()->Alloc(4, qel::kMemTagMisc));
    refs[0] = table.Get();
    INPUT_SetBindingTables(refs, 1);
    testsupport::ScopedInputControllers controllers;
    g_log.clear();
    const qel::DebugSink old = qel::SetDebugSink(&Capture);
    const int32_t threshold = qel::GetDebugLogThreshold();
    // The threshold is raised so that both messages reach the sink. Sink and threshold are global,
    // so the old values are saved first and put back before the checks.
    qel::SetDebugLogThreshold(9);
    // A table that does not fit is still selected and works with its first 256 entries. Both
    // players build a map from it, yet the message is expected once.
    EXPECT_TRUE(INPUT_SelectBindingTable(0));
    EXPECT_FALSE(INPUT_SelectBindingTable(1));
    qel::SetDebugLogThreshold(threshold);
    qel::SetDebugSink(old);
    EXPECT_EQ(g_log,
              "Binding table 0 does not fit the action map: 256 of its 300 entries are used\n"
              "INPUT_SelectBindingTable: there is no binding table 1 (1 tables)\n");
    EXPECT_EQ(controllers[1].actionMap->EntryCount(), 256u);
    INPUT_SetBindingTables(nullptr, 0);
    qel::GetDefaultAllocator()->Free(refs);
}

TEST_F(ControllerTest, StickPushTestsReadTheirAxesRadiusAndThreshold) {
    testsupport::ScopedInputControllers controllers(nullptr, nullptr, nullptr);
    FakeInputDevice pad;
    InputController c(&pad);
    gInputControllers[1] = &c;
    c.axes[8].value = 0.6f;
    c.axes[9].value = 0.0f;
    c.axes[2].value = -0.3f;
    c.axes[3].value = 0.4f;
    // Stick 1 reads axes 8 and 9 and has length 0.6; stick 2 reads axes 2 and 3 and has length
    // 0.5, from 0.3 and 0.4. The radius is compared with that length. The threshold looks only at
    // the size of the first axis: stick 2 passes 0.3 with its -0.3 but fails 0.35, although its
    // second axis is at 0.4. Sticks 0 and 3 do not exist and fail even at 0.
    const struct {
        int32_t stick;
        float radius, threshold;
        bool pushed;
    } cases[] = {
        {1, 0.5f, 0.0f, true},   {1, 0.7f, 0.0f, false}, {1, 0.5f, 0.5f, true},  {1, 0.5f, -0.5f, true},
        {1, 0.5f, 0.65f, false}, {1, 0.1f, 1.5f, false}, {2, 0.5f, 0.0f, true},  {2, 0.5f, 0.3f, true},
        {2, 0.5f, 0.35f, false}, {3, 0.0f, 0.0f, false}, {0, 0.0f, 0.0f, false},
    };
    for (const auto& k : cases)
        EXPECT_EQ(INPUT_IsStickPushed(1, k.stick, k.radius, k.threshold), k.pushed)
            << k.stick << " " << k.radius << " " << k.threshold;
    EXPECT_FALSE(INPUT_IsStickPushed(0, 1, 0.0f, 0.0f)) << "four axes without a device: no stick 1";
    // There is no controller 2, so the index is refused before any axis is read.
    EXPECT_FALSE(INPUT_IsStickPushed(2, 1, 0.0f, 0.0f));
    EXPECT_TRUE(INPUT_IsControllerActive(1));
    pad.available = false;
    EXPECT_FALSE(INPUT_IsControllerActive(1));
    EXPECT_FALSE(INPUT_IsControllerActive(0)) << "no device";
}

TEST_F(ControllerTest, FlushingClearsTheDepthLetsThePlayerReadInputAndUpdatesOnce) {
    FakeInputDevice pad;
    testsupport::ScopedInputControllers controllers(nullptr, &pad);
    // The hook is a lambda without a capture, which can reach a static variable but not a local
    // one. A static keeps its value if the test runs again, so it is set to 0 separately.
    static int allowed = 0;
    allowed = 0;
    INPUT_SetPlayerInputAllowedHook([] { ++allowed; });
    gInputStateDepth = 2;
    ClockAt(700);
    InputFlushControllers();
    EXPECT_EQ(gInputStateDepth, 0);
    EXPECT_EQ(allowed, 1);
    EXPECT_EQ(pad.polls, 1);
    // The flush forces its one poll, and lastTick shows that this was a full update at 700 ms.
    EXPECT_TRUE(pad.lastForce);
    EXPECT_EQ(controllers[0].lastTick, 700u);
    INPUT_SetPlayerInputAllowedHook(nullptr);
}

TEST_F(ControllerTest, TheInputModeReadsPlayerZerosSources) {
    FakeInputDevice pad;
    testsupport::ScopedInputControllers controllers(nullptr, &pad);
    ClockAt(10);
    INPUT_UpdateAllControllers();
    EXPECT_FALSE(INPUT_ReadActivity(gInputControllers[0]).keyboardOrMouse);
    EXPECT_FALSE(INPUT_ReadActivity(gInputControllers[0]).pad);
    pad.Button(70, 1.0f, kInputSourcePad);
    ClockAt(43);
    INPUT_UpdateAllControllers();
    EXPECT_TRUE(INPUT_ReadActivity(gInputControllers[0]).pad);
    pad.Button(200, 1.0f, kInputSourceKeyboard);
    ClockAt(76);
    INPUT_UpdateAllControllers();
    // Button 70 is still held but had no event in this update, while the key was just pressed, so
    // the activity belongs to the keyboard.
    const InputActivity both = INPUT_ReadActivity(gInputControllers[0]);
    EXPECT_TRUE(both.keyboardOrMouse);
    EXPECT_FALSE(both.pad) << "the keyboard wins";
    pad.Axis(3, 0.2f);
    // Releasing the key is also a keyboard event, but it does not count as use of the keyboard, or
    // it would win over the stick again.
    pad.Button(200, 0.0f, kInputSourceKeyboard);
    ClockAt(109);
    INPUT_UpdateAllControllers();
    EXPECT_TRUE(INPUT_ReadActivity(gInputControllers[0]).pad) << "a stick off centre";
}

TEST_F(ControllerTest, TheTraceWritesEachPlayersUpdate) {
    testsupport::ArenaBindingTable table(PressAndHold());
    FakeInputDevice pad;
    testsupport::ScopedInputControllers controllers(table.Get(), &pad);
    controllers[0].EnableActionGroups();
    INPUT_ClearAllControllers();
    qel::SetTraceSwitch("input");
    ClockAt(1000);
    // This update sets player 0's tick to 1000 ms, so the traced one covers 100 ms, or 3 frames.
    // Its own trace lines come before the capture starts and are not compared.
    INPUT_UpdateAllControllers();
    pad.Button(0, 1.0f);
    ClockAt(1100);
    testing::internal::CaptureStderr();
    INPUT_UpdateAllControllers();
    const std::string lines = testing::internal::GetCapturedStderr();
    qel::SetTraceSwitch(nullptr);
    // Player 1 has no device, so its tick and frames stay 0. Its groups are still all on, because
    // the default mask was set for player 0 alone. Both maps hold the two entries of the shared
    // table.
    EXPECT_EQ(lines,
              "trace input 0 tick 1100 frames 3.0000 groups fffbffff entries 2 pressed 1\n"
              "trace input 1 tick 0 frames 0.0000 groups ffffffff entries 2 pressed -\n");
}

}  // namespace
