/*
 * Checks the storage helpers built on the container allocator: how much they reserve and under
 * which tag, who owns a block, and what is freed or cleared at the end. Most tests construct an
 * AllocationRecorder first, so that its live count covers every block taken afterwards and a final
 * 0 means each was given back. Where destructors do the freeing, an inner scope ends before that
 * count is read. The handle tests use plain integers as reference counts instead.
 */
#include "core/containers/array_helpers.h"

#include <gtest/gtest.h>

#include <new>
#include <string>

#include "core/containers/allocation_recorder.h"

namespace qel {
namespace {

TEST(IndexPool, InitFillsTheFreeIndicesInOrder) {
    IndexPool pool;
    EXPECT_EQ(IndexPool::Init(&pool, 4, 24), 4);
    EXPECT_EQ(pool.itemSize, 24);
    EXPECT_EQ(pool.inUse, 0);
    ASSERT_NE(pool.items, nullptr);
    for (uint16_t i = 0; i < 4; ++i) EXPECT_EQ(pool.freeIndices[i], i);
    // A pool of no items takes no item storage, so items stays null.
    IndexPool empty;
    EXPECT_EQ(IndexPool::Init(&empty, 0, 24), 0);
    EXPECT_EQ(empty.items, nullptr);
}

struct Record12 {
    uint32_t a, b, c;
};

TEST(BoundedRecordList, ReservesExactlyAndFreesBothArrays) {
    test::AllocationRecorder spy;
    {
        BoundedRecordList<Record12> list(10, kMemTagContainer);
        EXPECT_EQ(list.records.Count(), 0);
        EXPECT_EQ(list.records.Capacity(), 10);
        EXPECT_EQ(spy.Last().tag, kMemTagContainer);
        EXPECT_EQ(spy.Last().size, 10 * sizeof(Record12));
        // Gives the companion array a block of its own, so the final count of 0 covers both arrays
        // and not just the records.
        list.companion.Append(1);
        // With no capacity nothing is allocated, and the tag stays in the data word.
        BoundedRecordList<Record12> none(0, kMemTagContainer);
        EXPECT_EQ(none.records.DataWord(), kMemTagContainer);

        // 17 bits need three bytes: two hold bits 0 to 15 and the third holds bit 16 alone.
        BoundedBitSet<Record12> bits(4, 17, kMemTagMisc);
        EXPECT_EQ(bits.ByteLength(), 3);
        EXPECT_EQ(bits.bytes[2], 0);
        EXPECT_EQ(bits.list.records.Capacity(), 4);
    }
    EXPECT_EQ(spy.live, 0);
}

TEST(InstanceRefArray, InitReservesTaggedStorageForTheOwner) {
    test::AllocationRecorder spy;
    // Only the address matters here. This is not a real Instance, so the test holds only while
    // Init stores the pointer without reading through it.
    auto* owner = reinterpret_cast<Instance*>(&spy);
    InstanceRefArray a;
    // Takes a first block so that Init has old storage to replace.
    a.refs.Append(nullptr);
    a.Init(owner, 6);
    EXPECT_EQ(a.owner, owner);
    EXPECT_EQ(a.refs.Count(), 0);
    EXPECT_EQ(a.refs.Capacity(), 6);
    EXPECT_EQ(spy.Last().tag, kMemTagContainer);
    EXPECT_EQ(spy.live, 1) << "the old storage was given back";
}

TEST(OwnedBlock, DestroyFreesOwnedBlocksAndOptionallyTheHolder) {
    test::AllocationRecorder spy;
    // The holder sits in a block from the same allocator, because Destroy(1) frees the holder as
    // well as what it holds. That makes two live blocks, and holder must not be used after the
    // call.
    void* raw = container_detail::AllocBlock(sizeof(OwnedBlock), kMemTagMisc);
    auto* holder = ::new (raw) OwnedBlock{container_detail::AllocBlock(64, kMemTagMisc), true};
    OwnedBlock borrowed{holder->block, false};
    borrowed.Destroy(0);
    EXPECT_EQ(spy.live, 2) << "a borrowed block stays";
    holder->Destroy(1);
    EXPECT_EQ(spy.live, 0);
}

TEST(DeleteOwnedPointerArray, DeletesElementsAndStorage) {
    DynArray<int*> a;
    // The helper deletes each element, so they have to come from new.
    for (int i = 0; i < 3; ++i) a.Append(new int(i));
    DeleteOwnedPointerArray(a);
    EXPECT_EQ(a.Count(), 0);
    EXPECT_EQ(a.Capacity(), 0);
}

}  // namespace
}  // namespace qel

namespace qel {
namespace {

TEST(ThreeBufferRecord, ResetFreesOwnedBuffersAndClearsEverything) {
    test::AllocationRecorder spy;
    ThreeBufferRecord r;
    r.id = 12;
    // A nonzero pattern, so that flags left alone by Reset would show.
    for (uint8_t& f : r.flags) f = 0xAA;
    r.word = 5;
    r.trailing = 9;
    r.buffers[0] = container_detail::AllocBlock(16, kMemTagMisc);
    r.owned[0] = true;
    char lent[8];
    r.buffers[1] = lent;  // not owned: forgotten, never freed
    r.buffers[2] = container_detail::AllocBlock(32, kMemTagMisc);
    r.owned[2] = true;
    r.Reset();
    EXPECT_EQ(spy.live, 0) << "both owned buffers freed";
    EXPECT_EQ(r.id, -1);
    for (uint8_t f : r.flags) EXPECT_EQ(f, 0);
    EXPECT_EQ(r.word, 0u);
    EXPECT_EQ(r.trailing, 0u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(r.buffers[i], nullptr);
        EXPECT_FALSE(r.owned[i]);
    }
}

// The range is half-open, so records + 2 is left out and one of three blocks survives the first
// call. No owned flag is set here, yet the buffers are freed: unlike Reset, the range release does
// not depend on the flags, so a record with a lent buffer must not be passed to it.
TEST(ThreeBufferRecord, ReleaseRangeFreesEveryBufferOfEveryRecord) {
    test::AllocationRecorder spy;
    ThreeBufferRecord records[3];
    records[0].buffers[0] = container_detail::AllocBlock(8, kMemTagMisc);
    records[1].buffers[2] = container_detail::AllocBlock(8, kMemTagMisc);
    records[2].buffers[1] = container_detail::AllocBlock(8, kMemTagMisc);
    ReleaseThreeBufferRange(records, records + 2);
    EXPECT_EQ(spy.live, 1) << "the record outside the range keeps its buffer";
    EXPECT_EQ(records[0].buffers[0], nullptr);
    EXPECT_EQ(records[1].buffers[2], nullptr);
    ReleaseThreeBufferRange(records + 2, records + 3);
    EXPECT_EQ(spy.live, 0);
}

// A handle that counts the references its target holds.
struct CountedHandle {
    int* target = nullptr;
    CountedHandle() = default;
    CountedHandle(const CountedHandle& o) : target(o.target) {
        if (target) ++*target;
    }
    CountedHandle& operator=(const CountedHandle& o) {
        // Takes the new reference before dropping the old one. On self-assignment a count of 1
        // goes to 2 and back to 1, never through 0.
        if (o.target) ++*o.target;
        if (target) --*target;
        target = o.target;
        return *this;
    }
    ~CountedHandle() {
        if (target) --*target;
    }
};

TEST(CountedRefRecord, AssignCopiesTheWordsAndMovesTheHandlesReference) {
    // Declared before the records, since the handles' destructors still write to these counts.
    int areaA = 0, areaB = 0;
    CountedRefRecord<CountedHandle> a, b;
    for (int i = 0; i < 7; ++i) a.head[i] = uint32_t(i + 1);
    for (int i = 0; i < 8; ++i) a.tail[i] = uint32_t(100 + i);
    a.handle = CountedHandle{};
    // Setting target directly bypasses the counting, so the count is set to 1 by hand to match.
    a.handle.target = &areaA;
    areaA = 1;
    b.handle.target = &areaB;
    areaB = 1;
    b.Assign(a);
    EXPECT_EQ(b.head[6], 7u);
    EXPECT_EQ(b.tail[7], 107u);
    EXPECT_EQ(b.handle.target, &areaA);
    EXPECT_EQ(areaA, 2);
    EXPECT_EQ(areaB, 0) << "the old target lost its reference";
    b.Assign(b);
    EXPECT_EQ(areaA, 2) << "self-assignment changes nothing";

    CountedRefRecord<CountedHandle> range[2];
    range[0].Assign(a);
    range[1].Assign(a);
    EXPECT_EQ(areaA, 4);
    // The handles of a, b and the two range records make four references; clearing the range drops
    // two.
    CountedRefRecord<CountedHandle>::ClearRange(range, range + 2);
    EXPECT_EQ(areaA, 2);
    EXPECT_EQ(range[1].handle.target, nullptr);
    EXPECT_EQ(range[0].head[0], 0u);
    EXPECT_EQ(range[1].tail[7], 0u);
}

TEST(RangeHelpers, NullDestinationsConstructNothing) {
    const std::string source[2] = {"a", "bb"};
    // The result is null itself, not null advanced by two elements.
    EXPECT_EQ(UninitializedCopy<std::string>(nullptr, source, source + 2), nullptr);
    int32_t* none = nullptr;
    EXPECT_EQ(UninitializedFill<int32_t>(none, none, 7), none);
    int32_t slots[4] = {};
    // The end is exclusive: slots 0 to 2 are filled, slot 3 keeps its 0, and the end is returned.
    EXPECT_EQ(UninitializedFill<int32_t>(slots, slots + 3, 7), slots + 3);
    EXPECT_EQ(slots[2], 7);
    EXPECT_EQ(slots[3], 0);
}

}  // namespace
}  // namespace qel
