// The action map over a binding table: entries started by a press, the
// condition phases of plain presses, chords, taps, holds and sequences, enable
// groups, and binding data that does not fit or names what is not there.
#include "input/input_action_map.h"

#include <gtest/gtest.h>

#include <vector>

#include "core/debug/debug_channel.h"
#include "support/fake_input_device.h"
#include "input/input_controller.h"
#include "support/binding_table_fixture.h"

namespace {

using datagen::AddBinding;
using datagen::AxisCondition;
using datagen::ButtonCondition;
using testsupport::ClockAt;
using testsupport::FakeInputDevice;

// A controller over a fake pad with the map of player 0 built from a table,
// reset at 1000 ms; the test presses buttons and steps the clock.
class ActionMapTest : public ::testing::Test {
protected:
    // Update runs before Reset, so the controller has already taken 1000 ms as its last tick when
    // the first Step comes. Every action then starts in state 8. A test may call Build again,
    // which replaces both table and controller but keeps the pad and its queued events.
    void Build(const datagen::BindingTableSpec& spec) {
        m_table = std::make_unique<testsupport::ArenaBindingTable>(spec);
        m_controller = std::make_unique<InputController>(&m_pad);
        m_controller->SetBindingTable(m_table->Get(), 0);
        ClockAt(m_now = 1000);
        m_controller->Update();
        m_controller->Reset();
    }
    // The controller goes first, while the table and pad it refers to still exist. The test clock
    // is not part of the fixture, so it has to be cleared by hand.
    void TearDown() override {
        m_controller.reset();
        qel::ClearTestClock();
    }
    // Advances the clock and updates; returns the action's state.
    uint32_t Step(uint32_t ms, int32_t action) {
        // The clock moves before the update, so m_now is the time the update saw. A press queued
        // before the first Step(33) is therefore read at 1033 ms, and stamps can be compared with
        // m_now directly.
        ClockAt(m_now += ms);
        m_controller->Update();
        return State(action);
    }
    uint32_t State(int32_t action) const { return Map().actions[action].state; }
    InputActionMap& Map() const { return *m_controller->actionMap; }

    FakeInputDevice m_pad;
    std::unique_ptr<testsupport::ArenaBindingTable> m_table;
    std::unique_ptr<InputController> m_controller;
    uint32_t m_now = 0;
};

TEST_F(ActionMapTest, APlainPressGoesDownIsHeldThenReleasedForAFrame) {
    datagen::BindingTableSpec t;
    AddBinding(t, 7, 0, {ButtonCondition(2)});
    Build(t);
    // The states are bits: 8 is up, 4 down, 0x10 pressed in this update, 0x20 released in this
    // update. A press reads 0x10 | 4 = 0x14 for one update, then 4; a release reads 0x20 for one
    // update, then 0 and not 8.
    EXPECT_EQ(Step(33, 7), 8u);
    m_pad.Button(2, 1.0f);
    EXPECT_EQ(Step(33, 7), 0x14u);
    EXPECT_EQ(Map().actions[7].downTime, m_now);
    EXPECT_EQ(Map().actions[7].lastChange, m_now);
    EXPECT_EQ(Step(33, 7), 4u);
    EXPECT_EQ(Step(5000, 7), 4u) << "no hold limit";
    m_pad.Button(2, 0.0f);
    EXPECT_EQ(Step(33, 7), 0x20u);
    EXPECT_EQ(Map().actions[7].upTime, m_now);
    EXPECT_EQ(Step(33, 7), 0u);
}

TEST_F(ActionMapTest, AnEmptyTableLeavesEveryActionUp) {
    Build({});
    EXPECT_EQ(Map().EntryCount(), 0u);
    m_pad.Button(0, 1.0f);
    Step(33, 0);
    // State 8 is expected for every record although button 0 is down, since no entry links it to
    // an action.
    for (int32_t a = 0; a < kInputActionRecords; ++a) ASSERT_EQ(State(a), 8u) << a;
}

TEST_F(ActionMapTest, AnEntryWithoutAFirstConditionDrivesNothing) {
    datagen::BindingTableSpec t;
    AddBinding(t, 3, 0, {ButtonCondition(0), ButtonCondition(1)});
    t.entries[0].firstCondition = kBindingNoCondition;  // the second stays set
    Build(t);
    m_pad.Button(0, 1.0f);
    m_pad.Button(1, 1.0f);
    EXPECT_EQ(Step(33, 3), 8u);
    EXPECT_EQ(Step(33, 3), 8u);
    // No condition record is taken even for the second condition: without a first one the whole
    // entry is left out, so pressing both buttons starts nothing.
    EXPECT_EQ(Map().ConditionCount(), 0u);
}

TEST_F(ActionMapTest, TheLaterOfTwoEntriesOnOneActionWritesLast) {
    datagen::BindingTableSpec t;
    AddBinding(t, 9, 0, {ButtonCondition(0)});
    AddBinding(t, 9, 0, {ButtonCondition(1)});
    Build(t);
    m_pad.Button(0, 1.0f);
    EXPECT_EQ(Step(33, 9), 0x14u);
    EXPECT_EQ(Step(33, 9), 4u);
    m_pad.Button(1, 1.0f);
    // Entries write in table order within one update. Button 0 is still held, so the first entry
    // writes 4 and the second then replaces it with its own 0x14; an entry that is not running
    // leaves the action alone, as the steps before show.
    EXPECT_EQ(Step(33, 9), 0x14u) << "the first entry says held, the second pressed";
    m_pad.Button(1, 0.0f);
    EXPECT_EQ(Step(33, 9), 0x20u) << "the second's release over the first's hold";
}

TEST_F(ActionMapTest, DisablingAHeldGroupReleasesItAndOnlyANewPressStartsItAgain) {
    datagen::BindingTableSpec t;
    AddBinding(t, 12, 3, {ButtonCondition(5)});
    AddBinding(t, 13, 4, {ButtonCondition(5)});
    Build(t);
    m_pad.Button(5, 1.0f);
    EXPECT_EQ(Step(33, 12), 0x14u);
    // The return value is the group's bit before the call: true here, false when it is enabled
    // again below. The release is written inside the call, without an update, which is why action
    // 13 in group 4 still shows the 0x14 of the last step.
    EXPECT_TRUE(Map().SetActionEnabled(3, false));
    EXPECT_EQ(State(12), 0x20u);
    EXPECT_EQ(State(13), 0x14u) << "another group";
    EXPECT_EQ(Step(33, 12), 0u);
    EXPECT_FALSE(Map().SetActionEnabled(3, true));
    // An entry starts on the change from up to down, not on the level, so the button has to be
    // released and pressed again after the group comes back.
    EXPECT_EQ(Step(33, 12), 0u) << "held, but no new press";
    m_pad.Button(5, 0.0f);
    Step(33, 12);
    m_pad.Button(5, 1.0f);
    EXPECT_EQ(Step(33, 12), 0x14u);
    EXPECT_TRUE(Map().SetActionEnabled(3, true)) << "unchanged: answers the bit";
    EXPECT_FALSE(Map().SetActionEnabled(40, false)) << "no such group";
    EXPECT_EQ(Map().enabledGroups, 0xFFFFFFFFu);
}

TEST_F(ActionMapTest, AHoldReleasedEarlyNeverPressesAndOneHeldLongEnoughDoes) {
    datagen::BindingTableSpec t;
    // The arguments after the button are its step in a sequence, the delay allowed for a press,
    // the tap limit and the required hold, the last three in milliseconds.
    AddBinding(t, 19, 0, {ButtonCondition(2, 0, 0, 0, 500)});
    Build(t);
    m_pad.Button(2, 1.0f);
    EXPECT_EQ(Step(33, 19), 8u);
    EXPECT_EQ(Step(267, 19), 8u);
    m_pad.Button(2, 0.0f);
    EXPECT_EQ(Step(33, 19), 8u) << "released at 300 ms";
    m_pad.Button(2, 1.0f);
    EXPECT_EQ(Step(33, 19), 8u);
    // The press was read at 1366 ms. At 1865 ms it has lasted 499 ms and does nothing; at 1866 ms
    // it reaches 500 and presses, so the limit itself counts as long enough.
    EXPECT_EQ(Step(499, 19), 8u);
    EXPECT_EQ(Step(1, 19), 0x14u) << "500 ms";
}

TEST_F(ActionMapTest, AChordNeedsTheSecondPressWithinItsDelay) {
    datagen::BindingTableSpec t;
    AddBinding(t, 17, 0, {ButtonCondition(4, 0, 150), ButtonCondition(5, 0, 150)});
    Build(t);
    m_pad.Button(4, 1.0f);
    EXPECT_EQ(Step(33, 17), 8u);
    m_pad.Button(5, 1.0f);
    EXPECT_EQ(Step(100, 17), 0x14u);
    m_pad.Button(4, 0.0f);
    m_pad.Button(5, 0.0f);
    EXPECT_EQ(Step(33, 17), 0x20u);

    // Either button may start the chord, here the second one. It is read at 1199 ms; at 1349 ms
    // exactly 150 ms have passed and the entry still waits, and at 1350 ms it gives up. The action
    // stays at 0 while waiting, and the timeout sets it back to 8.
    m_pad.Button(5, 1.0f);
    EXPECT_EQ(Step(33, 17), 0u);
    EXPECT_EQ(Step(150, 17), 0u);
    EXPECT_EQ(Map().entries[0].state, kEntryStarted);
    EXPECT_EQ(Step(1, 17), 8u) << "timed out";
    EXPECT_EQ(Map().entries[0].state, kEntryIdle);
    // This press is read at 1383 ms, 184 ms after that of button 5, so the two no longer make a
    // chord.
    m_pad.Button(4, 1.0f);
    EXPECT_EQ(Step(33, 17), 8u) << "the held button gives no new start";
}

TEST_F(ActionMapTest, ATapReleasedInTimeIsTappedAndALongerOneIsOnlyReleased) {
    datagen::BindingTableSpec t;
    AddBinding(t, 18, 0, {ButtonCondition(3, 0, 0, 200)});
    Build(t);
    m_pad.Button(3, 1.0f);
    // A tap limit does not delay the press; it only decides on release whether bit 2 is added.
    EXPECT_EQ(Step(33, 18), 0x14u);
    m_pad.Button(3, 0.0f);
    // Read at 1033 ms and released at 1183 ms, the press lasted 150 of the 200 ms allowed, giving
    // 0x20 | 2 = 0x22. The later one lasts 250 ms and gives plain 0x20.
    EXPECT_EQ(Step(150, 18), 0x22u);
    EXPECT_EQ(Map().actions[18].downTime, m_now) << "a tap stamps the down time";
    EXPECT_EQ(Step(33, 18), 0u);
    m_pad.Button(3, 1.0f);
    EXPECT_EQ(Step(33, 18), 0x14u);
    m_pad.Button(3, 0.0f);
    EXPECT_EQ(Step(250, 18), 0x20u);
}

TEST_F(ActionMapTest, ASequencesSecondStepCountsItsDelayFromTheFirstStep) {
    datagen::BindingTableSpec t;
    AddBinding(t, 30, 0, {ButtonCondition(0), ButtonCondition(1, 1, 100)});
    Build(t);
    m_pad.Button(0, 1.0f);
    EXPECT_EQ(Step(33, 30), 8u);
    // The first step is met and the entry moves on in the same update, but the action stays up
    // until the last step is met.
    EXPECT_EQ(Map().entries[0].step, 1);
    m_pad.Button(1, 1.0f);
    // Button 0 was read at 1033 ms and button 1 at 1093 ms, 60 ms into the 100 allowed. In the
    // second round the gap is 120 ms, so the entry fails and goes idle although both buttons are
    // down.
    EXPECT_EQ(Step(60, 30), 0x14u);
    EXPECT_EQ(Step(33, 30), 4u);
    m_pad.Button(0, 0.0f);
    m_pad.Button(1, 0.0f);
    EXPECT_EQ(Step(33, 30), 0x20u);

    m_pad.Button(0, 1.0f);
    Step(33, 30);
    m_pad.Button(1, 1.0f);
    EXPECT_EQ(Step(120, 30), 8u) << "too late";
    EXPECT_EQ(Map().entries[0].state, kEntryIdle);
}

TEST_F(ActionMapTest, AxisRangesAreMetWhileInside) {
    datagen::BindingTableSpec t;
    AddBinding(t, 20, 1, {AxisCondition(0, 0.5f, 1.0f)});
    AddBinding(t, 21, 1, {AxisCondition(0, -1.0f, -0.5f)});
    Build(t);
    m_pad.Axis(0, 0.7f);
    EXPECT_EQ(Step(33, 20), 0x14u);
    EXPECT_EQ(State(21), 8u);
    m_pad.Axis(0, -0.6f);
    // The stick crosses from one range to the other in a single update, so one action is released
    // and the other pressed at the same time. The clock has to move for this: the controller holds
    // back a stick move when no time has passed.
    EXPECT_EQ(Step(33, 20), 0x20u);
    EXPECT_EQ(State(21), 0x14u);
}

TEST_F(ActionMapTest, NoHoldLimitIsWrittenIntoTheTableOnceAndKept) {
    datagen::BindingTableSpec t;
    AddBinding(t, 1, 0, {ButtonCondition(0)});
    AddBinding(t, 2, 0, {ButtonCondition(1, 0, 0, 200)});
    Build(t);
    // Building the map changes the table itself: a tap limit of 0 is replaced by the no-limit
    // value. Setting the same table again must recognise that value and leave it, as it must leave
    // a real limit of 200.
    EXPECT_EQ(m_table->Condition(0).maxHold, kBindingNoHoldLimit);
    EXPECT_EQ(m_table->Condition(1).maxHold, 200u);
    m_controller->SetBindingTable(m_table->Get(), 0);
    EXPECT_EQ(m_table->Condition(0).maxHold, kBindingNoHoldLimit);
    EXPECT_EQ(m_table->Condition(1).maxHold, 200u);
}

TEST_F(ActionMapTest, SavedStatesComeBackWithTheirTimesMoved) {
    datagen::BindingTableSpec t;
    AddBinding(t, 5, 0, {ButtonCondition(0)});
    Build(t);
    m_pad.Button(0, 1.0f);
    Step(33, 5);
    Map().SaveState(1);
    // Copied by value, because the release below overwrites the live record that the restore is
    // compared with.
    const InputActionRecord saved = Map().actions[5];
    const uint32_t stamp = Map().conditionPool[0].stamp;
    m_pad.Button(0, 0.0f);
    Step(33, 5);
    Map().RestoreState(1, 700);
    EXPECT_EQ(State(5), 0x14u);
    // With a press at 1033 ms and a shift of 700, both times come back as 1733. The condition's
    // stamp moves too, but pressAt counts from that stamp, so shifting it as well would move it
    // twice.
    EXPECT_EQ(Map().actions[5].lastChange, saved.lastChange + 700);
    EXPECT_EQ(Map().actions[5].downTime, saved.downTime + 700);
    EXPECT_EQ(Map().conditionPool[0].stamp, stamp + 700);
    EXPECT_EQ(Map().conditionPool[0].pressAt, 0u) << "relative to the stamp: kept";
    Map().RestoreState(2, 5);  // no such slot
    EXPECT_EQ(State(5), 0x14u);
}

// Binding data that does not fit the pools or names what is not there.

TEST_F(ActionMapTest, ATableLargerThanThePoolsIsCutAtTheFirstEntryThatDoesNotFit) {
    datagen::BindingTableSpec many;
    // Every entry takes a condition record of its own, here all of condition 0.
    for (int32_t i = 0; i < 300; ++i) many.entries.push_back({1, 0, 0, kBindingNoCondition});
    many.conditions = {ButtonCondition(0)};
    Build(many);
    EXPECT_TRUE(Map().WasCut());
    // The entries share one condition, yet each takes its own record, so 300 entries need 300
    // records and the map stops at 256.
    EXPECT_EQ(Map().EntryCount(), 256u);
    EXPECT_EQ(Map().ConditionCount(), 256u);

    datagen::BindingTableSpec pairs;
    // 129 pairs need 258 condition records. 128 pairs fill the 256 exactly, and the last pair is
    // dropped whole, not kept with one condition.
    for (int32_t i = 0; i < 129; ++i) AddBinding(pairs, 2, 0, {ButtonCondition(0), ButtonCondition(1)});
    // Condition indices are a byte: the pairs share the first 254 conditions.
    for (size_t i = 0; i < pairs.entries.size(); ++i) {
        // The remainder keeps the index below 254: pair 126 uses 252 and 253, and pair 127 wraps
        // round to 0 and 1. Sharing a condition in the table does not save a record in the pool.
        pairs.entries[i].firstCondition = static_cast<uint8_t>((2 * i) % 254);
        pairs.entries[i].secondCondition = static_cast<uint8_t>((2 * i + 1) % 254);
    }
    pairs.conditions.resize(254);
    Build(pairs);
    EXPECT_TRUE(Map().WasCut());
    EXPECT_EQ(Map().EntryCount(), 128u);
    EXPECT_EQ(Map().ConditionCount(), 256u);
    m_pad.Button(0, 1.0f);
    m_pad.Button(1, 1.0f);
    EXPECT_EQ(Step(33, 2), 0x14u) << "the entries that fit work";
}

TEST_F(ActionMapTest, AConditionIndexPastTheConditionsIsNone) {
    datagen::BindingTableSpec t;
    AddBinding(t, 1, 0, {ButtonCondition(0)});
    AddBinding(t, 2, 0, {ButtonCondition(1)});
    t.entries[0].firstCondition = 2;   // one past the two conditions
    t.entries[1].secondCondition = 9;  // a second that is not there
    Build(t);
    // The one record belongs to the second entry's first condition. A bad first index removes its
    // entry, while a bad second index only removes that condition.
    EXPECT_EQ(Map().ConditionCount(), 1u);
    m_pad.Button(0, 1.0f);
    m_pad.Button(1, 1.0f);
    EXPECT_EQ(Step(33, 1), 8u);
    EXPECT_EQ(State(2), 0x14u) << "its first condition alone";
}

TEST_F(ActionMapTest, AControlPastTheControllerOrAGroupAboveThirtyOneNeverTakesPart) {
    datagen::BindingTableSpec t;
    AddBinding(t, 1, 0, {ButtonCondition(384)});
    // The range covers the whole axis, so a resting stick at 0 would meet it; only the index, one
    // past the last axis 35, keeps action 2 up.
    AddBinding(t, 2, 0, {AxisCondition(36, -1.0f, 1.0f)});
    // The mask has bits 0 to 31, all set after Build. Button 0 also drives action 5, whose press
    // proves the event arrived, so actions 3 and 4 stay up because of their groups alone.
    AddBinding(t, 3, 32, {ButtonCondition(0)});
    AddBinding(t, 4, 255, {ButtonCondition(0)});
    AddBinding(t, 5, 0, {ButtonCondition(0)});
    Build(t);
    m_pad.Button(0, 1.0f);
    EXPECT_EQ(Step(33, 5), 0x14u);
    for (int32_t a = 1; a <= 4; ++a) EXPECT_EQ(State(a), 8u) << a;
    EXPECT_FALSE(Map().SetActionEnabled(32, false));
    EXPECT_EQ(State(3), 8u);
}

TEST_F(ActionMapTest, AHoldPastItsTapLimitFailsSoTheEntryCanStartAgain) {
    datagen::BindingTableSpec t;
    AddBinding(t, 6, 0, {ButtonCondition(0, 0, 0, 200, 500)});
    Build(t);
    m_pad.Button(0, 1.0f);
    Step(33, 6);
    EXPECT_EQ(Map().entries[0].state, kEntryStarted);
    // At 300 ms the press is past the 200 ms tap limit but short of the 500 ms hold, so it can no
    // longer succeed. The entry must go idle here; if it stayed started, the next press could not
    // begin a new attempt with its own start time.
    EXPECT_EQ(Step(300, 6), 8u);
    EXPECT_EQ(Map().entries[0].state, kEntryIdle) << "past 200 ms of tap limit";
    m_pad.Button(0, 0.0f);
    Step(33, 6);
    m_pad.Button(0, 1.0f);
    Step(33, 6);
    EXPECT_EQ(Map().entries[0].state, kEntryStarted);
    EXPECT_EQ(Map().entries[0].startTime, m_now) << "started by the new press";
}

}  // namespace
