// The player's small records: expired timed entries, keyed target filters,
// the first-listener notice, the reticle mask, the stop of a weakly held
// object and limb-lock entries.
#include "game/player/player_small_records.h"

#include <gtest/gtest.h>

#include <vector>

#include "core/tracker/game_tracker.h"
#include "instance/record/instance.h"

namespace {

// Checks the player's small helper records one by one: each test fills a record by hand, calls one
// operation and reads the fields back. Some operations reach state that outlives the test, namely
// the clock in gGT, the listener registry and the reticle mask, so the tests restore or empty it.
// Instance handles and weak references are tried both with a live object and after it is gone,
// because the helpers must release what no longer resolves.
TEST(TimedEntryList, PurgeExpiredRemovesEntriesAtOrBeforeTheClockAndKeepsTheRest) {
    const GameTracker saved = gGT;
    gGT.gameTimeMs = 100;
    TimedEntryList list;
    const uint32_t times[] = {50, 200, 100, 300, 99};
    for (uint32_t t : times) list.entries[list.count++].time = t;
    list.PurgeExpired();
    std::vector<uint32_t> left;
    for (int32_t i = 0; i < list.count; ++i) left.push_back(list.entries[i].time);
    // With the clock at 100, 50 goes and 99 takes its place; 99 goes too and 300 moves in; then
    // 100 goes as the last one. A moved entry has to be tested again in its new place, or 99 would
    // survive.
    EXPECT_EQ(left, (std::vector<uint32_t>{300, 200})) << "the last entry takes each removed one's place";
    list.count = TimedEntryList::kCapacity + 5;
    list.PurgeExpired();
    EXPECT_LE(list.count, TimedEntryList::kCapacity) << "a count past the entries reads no further";
    gGT = saved;
}

TEST(KeyedTargetList, FilterByKeyCopiesMatchesAndEmptiesGoneInstances) {
    Instance alive, gone;
    alive.serial = 3;
    gone.serial = 4;
    KeyedTargetList list;
    KeyedTarget a, b, c;
    a.key = 1;
    a.instance.Set(&alive);
    b.key = 2;
    b.instance.Set(&alive);
    c.key = 1;
    c.instance.Set(&gone);
    for (const KeyedTarget& e : {a, b, c}) list.entries.Append(e);
    gone.serial = 5;   // recycled: the stored handle is stale
    // The addresses are compared: the key for everything hands back the list's own array, not a
    // filtered copy.
    EXPECT_EQ(&KeyedTargetList_Filter(list, kKeyedTargetAll), &list.entries);
    // This reference points at a result list that later filter calls empty and fill again, so its
    // entries are checked before the next call.
    const qel::DynArray<KeyedTarget>& ones = KeyedTargetList_Filter(list, 1);
    ASSERT_EQ(ones.Count(), 2);
    EXPECT_EQ(ones[0].instance.Get(), &alive);
    EXPECT_EQ(ones[1].instance.instance, nullptr) << "a stale handle is copied empty";
    EXPECT_EQ(KeyedTargetList_Filter(list, 2).Count(), 1) << "the result list is emptied first";
    EXPECT_EQ(KeyedTargetList_Filter(list, 9).Count(), 0);
}

std::vector<int32_t> s_heard;
void HearA(int32_t v) { s_heard.push_back(v); }
// Adds 1000 so that the recorded number tells which listener heard it: 6 heard by this one is
// stored as 1006.
void HearB(int32_t v) { s_heard.push_back(1000 + v); }

TEST(ListenerList, OnlyTheFirstListenerOfTheKeyHearsTheValue) {
    s_heard.clear();
    ASSERT_TRUE(ListenerList_Register(7, &HearA));
    ASSERT_TRUE(ListenerList_Register(7, &HearB));
    EXPECT_TRUE(ListenerList_Notify(7, 5));
    EXPECT_FALSE(ListenerList_Notify(8, 5));
    // With the first listener gone the second moves up for key 7 and hears the next value.
    ListenerList_Unregister(7, &HearA);
    EXPECT_TRUE(ListenerList_Notify(7, 6));
    ListenerList_Unregister(7, &HearB);
    EXPECT_FALSE(ListenerList_Notify(7, 7));
    EXPECT_EQ(s_heard, (std::vector<int32_t>{5, 1006}));
}

// Of the six numbers, 1, 31 and 5 set their bits; 0, 32 and -1 are ignored. Bit 0 is refused
// although a 32-bit mask has room for it.
TEST(ReticleMask, SetBitTakesOnlyOneToThirtyOne) {
    ReticleMask_Clear();
    for (int32_t n : {0, 1, 31, 32, -1, 5}) ReticleMask_SetBit(n);
    EXPECT_EQ(ReticleMask_Get(), (1u << 1) | (1u << 31) | (1u << 5));
    ReticleMask_Clear();
}

class Stoppable final : public StoppableTarget {
public:
    void Stop(int32_t mode) override { stops.push_back(mode); }
    std::vector<int32_t> stops;
};

// The inner scope destroys the target while the holder still refers to it. The second stop must
// notice this, call nothing and leave the holder empty.
TEST(WeakRefHolder, StopStopsALiveObjectAndLetsGoOfADeadOne) {
    qel::WeakRef holder;
    {
        Stoppable target;
        holder.Assign(&target);
        WeakRefHolder_Stop(holder);
        EXPECT_EQ(target.stops, (std::vector<int32_t>{kWeakStopMode}));
    }
    WeakRefHolder_Stop(holder);
    EXPECT_FALSE(holder.IsValid());
}

// The entry starts with leftover flags and a weight to show that Init clears them. Latch takes a
// new value while pending is set and clears both pending and second, so one request latches once.
TEST(LimbLockEntry, InitEnablesAFreshEntryAndLatchActsOnlyWhilePending) {
    LimbLockEntry entry;
    entry.flags = 0xFF;
    entry.weights[1] = 0.5f;
    entry.Init(nullptr, 2.0f, 3);
    EXPECT_EQ(entry.flags, 0u);
    EXPECT_EQ(entry.weights[1], 0.0f);
    EXPECT_EQ(entry.enable, 1);
    EXPECT_EQ(entry.kind, 3);
    entry.Latch(9.0f);
    EXPECT_EQ(entry.value, 2.0f) << "not pending";
    entry.pending = entry.second = 1;
    entry.Latch(9.0f);
    EXPECT_EQ(entry.value, 9.0f);
    EXPECT_EQ(entry.pending, 0);
    EXPECT_EQ(entry.second, 0);
}

}  // namespace
