#include "core/containers/array_helpers.h"

#include <gtest/gtest.h>

#include <new>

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
        list.companion.Append(1);
        BoundedRecordList<Record12> none(0, kMemTagContainer);
        EXPECT_EQ(none.records.DataWord(), kMemTagContainer);

        BoundedBitSet<Record12> bits(4, 17, kMemTagMisc);
        EXPECT_EQ(bits.ByteLength(), 3);
        EXPECT_EQ(bits.bytes[2], 0);
        EXPECT_EQ(bits.list.records.Capacity(), 4);
    }
    EXPECT_EQ(spy.live, 0);
}

TEST(InstanceRefArray, InitReservesTaggedStorageForTheOwner) {
    test::AllocationRecorder spy;
    auto* owner = reinterpret_cast<Instance*>(&spy);
    InstanceRefArray a;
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
    for (int i = 0; i < 3; ++i) a.Append(new int(i));
    DeleteOwnedPointerArray(a);
    EXPECT_EQ(a.Count(), 0);
    EXPECT_EQ(a.Capacity(), 0);
}

}  // namespace
}  // namespace qel
