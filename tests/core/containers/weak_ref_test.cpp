/*
 * Exercises weak references built on a process-wide table of counted slots. An object gets a slot
 * when it is first referenced; its own link holds one count and each attached WeakRef another. The
 * object's death drops its link only, and the slot stays taken until the remaining references let
 * go. Tests that need a new or a full table run in child processes, because the table is shared by
 * the whole process.
 */
#include "core/containers/weak_ref.h"

#include <gtest/gtest.h>

#include "core/fatal/fatal_error.h"

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace qel {
namespace {

// The base class carries the slot index, which is 0 until a WeakRef first points at the object.
struct Thing : WeakRefTarget {
    int value = 0;
};

int32_t CountOf(const WeakRefTarget& object) { return WeakRef::GetSlot(object.GetWeakRefSlotIndex())->count; }

// Runs in a freshly started copy of the test program (the death-test child of
// the "threadsafe" style), so the process-wide table is new.
[[noreturn]] void CheckFreshTableOrder() {
    // This has to be asked before the first AllocSlot, which sets the table up on demand.
    bool ok = !WeakRef::IsSlotTableReady();
    int a = 0;
    ok = ok && WeakRef::AllocSlot(&a) == 1 && WeakRef::AllocSlot(&a) == 2;
    {
        Thing t;
        WeakRef r(&t);  // the object takes slot 3 with its own link and r
        ok = ok && t.GetWeakRefSlotIndex() == 3 && CountOf(t) == 2;
    }
    // Slot 3 went back to the front of the free list: it is handed out before 4.
    ok = ok && WeakRef::AllocSlot(&a) == 3 && WeakRef::AllocSlot(&a) == 4;
    ok = ok && WeakRef::InitSlotTable(16) == 0;  // the table exists already
    std::fprintf(stderr, ok ? "fresh table ok\n" : "fresh table wrong\n");
    // _Exit skips static destructors and exit handlers, so nothing but the checks above decides
    // the exit code.
    std::_Exit(ok ? 0 : 1);
}

TEST(WeakRefDeath, FreshTableHandsOutSlotsInOrderAndReusesReleasedOnesFirst) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(CheckFreshTableOrder(), testing::ExitedWithCode(0), "fresh table ok");
}

TEST(WeakRefDeath, InitSlotTableReturnsUsableSlotCount) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // One entry is not usable, so 100 gives 99 and 1 gives 0. The result travels as an exit
    // status, which keeps only eight bits, so the size must stay small.
    EXPECT_EXIT(std::_Exit(static_cast<int>(WeakRef::InitSlotTable(100))), testing::ExitedWithCode(99), "");
    EXPECT_EXIT(std::_Exit(static_cast<int>(WeakRef::InitSlotTable(1))), testing::ExitedWithCode(0), "");
    EXPECT_EXIT(WeakRef::InitSlotTable(1u << 29), testing::ExitedWithCode(kFatalExitCodeMainThread),
                "slot indices are 16-bit");
}

TEST(WeakRef, SlotLivesUntilTheLastReferenceNoticesTheObjectDied) {
    auto object = std::make_unique<Thing>();
    WeakRef r1(object.get());
    const uint16_t slot = object->GetWeakRefSlotIndex();
    ASSERT_NE(slot, 0);
    EXPECT_EQ(WeakRef::GetSlot(slot)->count, 2) << "the object's link and r1";
    WeakRef r2(object.get());
    EXPECT_EQ(WeakRef::GetSlot(slot)->count, 3);
    EXPECT_EQ(r2.Get<Thing>(), object.get());

    // The object's own link goes, 3 to 2; the counts of r1 and r2 remain.
    object.reset();
    EXPECT_EQ(WeakRef::GetSlot(slot)->count, 2);
    // Asking about the dead object is what makes r1 give up its count and clear itself.
    EXPECT_FALSE(r1.IsValid());
    EXPECT_EQ(r1.Get(), nullptr);
    EXPECT_EQ(WeakRef::GetSlot(slot)->count, 1) << "r1 let go";
    EXPECT_EQ(r1.Get(), nullptr) << "a cleared reference touches no slot";
    EXPECT_EQ(WeakRef::GetSlot(slot)->count, 1);

    r2.Assign(nullptr);
    EXPECT_EQ(WeakRef::GetSlot(slot)->count, 0);
    int x = 0;
    EXPECT_EQ(WeakRef::AllocSlot(&x), slot) << "the freed slot is handed out first";
    // ReleaseObject sets the index it is given to 0, so a copy is used and slot keeps its number.
    uint16_t taken = slot;
    WeakRef::ObjectSlot(taken, &x);  // count the link, then give it back
    WeakRef::ReleaseObject(taken);
    EXPECT_EQ(taken, 0);
}

TEST(WeakRef, GetOrReleaseGivesTheLiveObjectAndDropsTheSlotOfADeadOne) {
    WeakRef holder;
    EXPECT_EQ(WeakRef_GetOrRelease(holder), nullptr) << "an empty holder";
    uint16_t slot = 0;
    {
        Thing t;
        holder.Assign(&t);
        // The index has to be read while the object lives; the checks after the block look at the
        // slot without it.
        slot = t.GetWeakRefSlotIndex();
        EXPECT_EQ(WeakRef_GetOrRelease(holder), &t);
        EXPECT_EQ(CountOf(t), 2) << "asking keeps the hold";
    }
    EXPECT_EQ(WeakRef::GetSlot(slot)->count, 1) << "the holder still counts the dead object's slot";
    EXPECT_EQ(WeakRef_GetOrRelease(holder), nullptr);
    EXPECT_EQ(WeakRef::GetSlot(slot)->count, 0) << "released: the slot is free";
    EXPECT_EQ(WeakRef_GetOrRelease(holder), nullptr) << "asking again is harmless";
}

TEST(WeakRef, AssignAndCopyKeepCountsBalanced) {
    Thing a;
    Thing b;
    WeakRef r(&a);
    r.Assign(&a);
    EXPECT_EQ(CountOf(a), 2) << "the same object again changes nothing";
    {
        WeakRef copy(r);
        WeakRef other;
        other = r;
        // Four counts: the object's link, r, copy and other.
        EXPECT_EQ(CountOf(a), 4);
        // A move hands over the count of its source, so the total stays at 4. At the end of the
        // block only other and moved have something to drop, which leads back to 2.
        WeakRef moved(std::move(copy));
        EXPECT_EQ(CountOf(a), 4);
        EXPECT_EQ(moved.Get(), &a);
    }
    EXPECT_EQ(CountOf(a), 2);
    r.Assign(&b);
    // Only a's own link is left; the slot stays taken as long as a lives.
    EXPECT_EQ(CountOf(a), 1);
    EXPECT_EQ(CountOf(b), 2);
    EXPECT_EQ(r.Get<Thing>(), &b);
    WeakRef none(nullptr);
    EXPECT_FALSE(none.IsValid());
    EXPECT_EQ(none.Get(), nullptr);
    // Were the slot index copied too, two objects would give up the same slot when they die.
    Thing copyOfA(a);
    EXPECT_EQ(copyOfA.GetWeakRefSlotIndex(), 0) << "a copied object is a new object";
}

TEST(WeakRefDeath, FullSlotTableIsFatal) {
    // Nothing is released in the loop, so the table runs out. It happens in a child, and the table
    // of this process keeps its free slots.
    EXPECT_EXIT(
        {
            static int object;
            for (uint32_t i = 0; i < kWeakRefSlotCount; ++i) WeakRef::AllocSlot(&object);
        },
        testing::ExitedWithCode(kFatalExitCodeMainThread), "Weak reference slot table is full: all 8191 slots are in use");
}

}  // namespace
}  // namespace qel
