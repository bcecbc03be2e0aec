/*
 * Tests two kinds of reference that can outlast their target. An InstanceHandle stores a pointer
 * with the serial the instance had at Set, and yields the pointer just while the two serials
 * agree, so a freed or reused record gives null. A UnitRef stores a unit id with its own copy of
 * the unit's name, looked up in the global slot table when the id is set, and sits in a global
 * list until it is destroyed. Tests that fill a slot must empty it again.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <iterator>

#include "instance/record/instance_handle.h"
#include "data/stream/unit_ref.h"
#include "data/stream/stream_unit.h"

namespace qel {
namespace {

TEST(InstanceHandle, ResolvesOnlyWhileTheSerialMatches) {
    Instance pooled;
    pooled.serial = 41;
    InstanceHandle handle;
    EXPECT_EQ(handle.Set(&pooled), &pooled);
    EXPECT_EQ(handle.serial, 41);
    EXPECT_EQ(handle.Get(), &pooled);

    pooled.serial = 0;  // freed
    EXPECT_EQ(handle.Get(), nullptr);
    pooled.serial = 42;  // reused for another instance
    EXPECT_EQ(handle.Get(), nullptr);
    // The static form takes the handle by pointer and treats a null handle like one whose instance
    // is gone.
    EXPECT_EQ(InstanceHandle::Get(&handle), nullptr);
    EXPECT_EQ(InstanceHandle::Get(nullptr), nullptr);

    // Serials of the secondary pool use the top bits.
    pooled.serial = 0xC0000001u;
    handle.Set(&pooled);
    EXPECT_EQ(handle.Get(), &pooled);
}

TEST(InstanceHandle, SetOfNullOrDeadInstanceStoresTheEmptyHandle) {
    // A default Instance has serial 0, the value of a free record. Set still returns its argument
    // but stores the empty handle, so the return value does not tell whether the handle will
    // resolve.
    Instance dead;
    InstanceHandle handle;
    Instance live;
    live.serial = 5;
    handle.Set(&live);
    EXPECT_EQ(handle.Set(&dead), &dead);
    EXPECT_EQ(handle.instance, nullptr);
    EXPECT_EQ(handle.serial, 0);
    handle.Set(&live);
    EXPECT_EQ(handle.Set(nullptr), nullptr);
    EXPECT_EQ(handle.Get(), nullptr);

    InstanceHandle range[3];
    for (InstanceHandle& h : range) h.Set(&live);
    // The end is exclusive. The entries were set to a live instance first, so the empty values
    // below show that all three were overwritten.
    InstanceHandle::ConstructRange(range, range + 3);
    for (const InstanceHandle& h : range) {
        EXPECT_EQ(h.instance, nullptr);
        EXPECT_EQ(h.serial, 0);
    }
}

StreamUnit& LoadUnit(int32_t slot, int32_t id, const char* name) {
    StreamUnit& unit = *STREAM_GetUnitSlot(slot);
    unit.unitId = id;
    unit.loadState = kStreamUnitLoaded;
    // Copies at most size - 1 characters, so the last byte of the name is left alone and a long
    // name stays terminated if the slot was empty before.
    std::strncpy(unit.name, name, sizeof unit.name - 1);
    return unit;
}

TEST(UnitRef, SetUnitCopiesTheLoadedUnitsNameAndKeepsItOtherwise) {
    StreamUnit& unit = LoadUnit(3, 70, "cliffs");
    UnitRef ref;
    ref.SetUnit(70);
    EXPECT_EQ(ref.GetUnitID(), 70);
    ASSERT_NE(ref.GetName(), nullptr);
    EXPECT_STREQ(ref.GetName(), "cliffs");
    EXPECT_NE(ref.GetName(), unit.name) << "a copy of its own";

    // The id changes even though no unit is found, while the name keeps its last known value; the
    // two may then belong to different units.
    ref.SetUnit(71);  // not loaded
    EXPECT_EQ(ref.GetUnitID(), 71);
    EXPECT_STREQ(ref.GetName(), "cliffs");

    unit.loadState = kStreamUnitLoading;  // only loaded units are found
    ref.SetUnit(70);
    EXPECT_STREQ(ref.GetName(), "cliffs");
    unit.loadState = kStreamUnitLoaded;
    std::strcpy(unit.name, "cliffs2");
    // Setting the id it already has looks the unit up again, which is how a changed name is picked
    // up.
    ref.SetUnit(70);
    EXPECT_STREQ(ref.GetName(), "cliffs2");
    unit = StreamUnit{};
}

TEST(UnitRef, LivesInTheGlobalListAndDestructionReleasesItsHandle) {
    const auto count = [] {
        return std::distance(UnitRef::GetUnitRefs().begin(), UnitRef::GetUnitRefs().end());
    };
    // Counted relative to what is already in the list, since references made elsewhere may be
    // alive.
    const auto before = count();
    GCObject script;
    const GCNode* node = GC_GetNode(script.GetGCNode());
    {
        UnitRef a;
        UnitRef b;
        EXPECT_EQ(count(), before + 2);
        // New references go to the end, so b, made second, is at index before + 1.
        EXPECT_EQ(*std::next(UnitRef::GetUnitRefs().begin(), before + 1), &b);
        a.ScriptHandle().Assign(&script);
        // The handle count is a bit field inside flags; masking and dividing by the step turns it
        // into a plain number.
        EXPECT_EQ((node->flags & kGCHandleMask) / kGCHandleStep, 1u);
    }
    EXPECT_EQ(count(), before);
    EXPECT_EQ((node->flags & kGCHandleMask) / kGCHandleStep, 0u);
}

}  // namespace
}  // namespace qel
