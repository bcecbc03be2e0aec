/*
 * Exercises the engine hash table from the choice of a prime bucket count through insertion,
 * growth, lookup, erasure and traversal to two fatal exits. Many cases use an identity hash and
 * small integer keys, so a key's bucket can be worked out by hand as key modulo bucket count.
 * Where memory matters, a recorder is created before the calls under test and read after them.
 */
#include "core/containers/hash_table.h"

#include <gtest/gtest.h>

#include "core/fatal/fatal_error.h"

#include <set>

#include "core/containers/allocation_recorder.h"

namespace qel {
namespace {

// Hashes to the key itself so tests can place nodes in chosen buckets.
struct IdentityHash {
    uint32_t operator()(uint32_t key) const { return key; }
};
using Table = HashTable<uint32_t, int, IdentityHash>;

TEST(HashTable, BucketCountFor_TakesSmallestPrimeNotBelowRequest) {
    struct Case {
        uint32_t request;
        uint32_t buckets;
    };
    // A request that is itself in the prime list comes back unchanged, and one more moves to the
    // next entry: 53 gives 53, 54 gives 97.
    for (Case c : {Case{0, 53}, Case{1, 53}, Case{53, 53}, Case{54, 97}, Case{60, 97}, Case{100, 193},
                   Case{786433, 786433}, Case{786434, 1572869}, Case{1610612741u, 1610612741u}}) {
        EXPECT_EQ(HashTable_BucketCountFor(c.request), c.buckets) << "request " << c.request;
    }
}

TEST(HashTable, InitBuckets_AppendsPrimeCountOfNullBucketsTaggedContainer) {
    test::AllocationRecorder spy;
    Table t;
    t.InitBuckets(60);
    EXPECT_EQ(t.BucketCount(), 97u);
    EXPECT_EQ(spy.Last().tag, kMemTagContainer);
    EXPECT_EQ(spy.Last().size, 97 * sizeof(void*));
    EXPECT_EQ(t.Begin(), t.end()) << "every bucket empty";
    Table exact;
    exact.InitBuckets(53);
    EXPECT_EQ(exact.BucketCount(), 53u);
}

TEST(HashTable, InitBuckets_OnATableWithBucketsChangesNothing) {
    Table t;
    t.InitBuckets(53);
    for (uint32_t k = 1; k <= 20; ++k) t.Insert(k, int(k * 10));
    const uint32_t buckets = t.BucketCount();
    // Created after the inserts, so the zero checked below covers the second InitBuckets alone.
    test::AllocationRecorder spy;
    t.InitBuckets(1000);
    EXPECT_EQ(t.BucketCount(), buckets);
    EXPECT_EQ(spy.requestCount, 0u) << "nothing allocated";
    for (uint32_t k = 1; k <= 20; ++k) {
        ASSERT_NE(t.Find(k), nullptr) << k;
        EXPECT_EQ(*t.Find(k), int(k * 10));
    }
}

TEST(HashTable, Resize_RelinksEveryNodeUnderItsStoredHash) {
    Table t;
    t.SetMayGrow(false);
    t.InitBuckets(97);
    // 7919 is 62 modulo 97, so k and k + 97 share a bucket: 150 nodes in 97 buckets make 53 chains
    // of two, which the later resize to 193 has to split.
    for (uint32_t k = 0; k < 150; ++k) t.Insert(k * 7919u, static_cast<int>(k));
    EXPECT_EQ(t.BucketCount(), 97u) << "may-grow clear: no growth on insert";
    t.Resize(100);
    EXPECT_EQ(t.BucketCount(), 97u);
    t.SetMayGrow(true);
    t.Resize(100);
    EXPECT_EQ(t.BucketCount(), 193u);
    // 50 would need just 53 buckets, fewer than the 193 in place.
    t.Resize(50);
    EXPECT_EQ(t.BucketCount(), 193u) << "never shrinks";
    for (uint32_t k = 0; k < 150; ++k) {
        const int* v = t.Find(k * 7919u);
        ASSERT_NE(v, nullptr) << k;
        EXPECT_EQ(*v, static_cast<int>(k));
    }
    int visited = 0;
    for (auto it = t.Begin(); it != t.end(); ++it) {
        EXPECT_EQ(it.GetNode()->hash, it->key);
        ++visited;
    }
    EXPECT_EQ(visited, 150);
}

TEST(HashTable, Begin_FindsANodeInTheLastBucket) {
    Table t;
    t.InitBuckets(53);
    t.Insert(52, 1);
    auto it = t.Begin();
    ASSERT_NE(it, t.end());
    EXPECT_EQ(it->key, 52u);
    // Bucket 52 is the last of 53, so the step must stop at the end of the bucket array.
    ++it;
    EXPECT_EQ(it, t.end());
}

TEST(HashTable, InsertGrowsPastOneElementPerBucketAndEraseFreesNodes) {
    test::AllocationRecorder spy;
    {
        HashTable<uint64_t, uint64_t> t;
        // The low 33 bits of these keys are zero, so a hash of the low word alone would put them
        // all in one bucket. No InitBuckets call comes first, so the first insert has to create
        // the buckets.
        for (uint64_t k = 1; k <= 54; ++k) EXPECT_TRUE(t.Insert(k << 33, k).second);
        EXPECT_EQ(t.BucketCount(), 97u);
        auto again = t.Insert(uint64_t{5} << 33, 0);
        EXPECT_FALSE(again.second);
        EXPECT_EQ(*again.first, 5u) << "an existing value is kept";
        EXPECT_TRUE(t.Erase(uint64_t{5} << 33));
        EXPECT_FALSE(t.Erase(uint64_t{5} << 33));
        EXPECT_EQ(t.Find(uint64_t{5} << 33), nullptr);
        EXPECT_EQ(t.Count(), 53);
    }
    EXPECT_EQ(spy.live, 0);
}

TEST(HashTable, Erase_UnlinksANodeFromAnyPlaceInItsBucketChain) {
    // Keys 1, 54 and 107 share bucket 1 of 53; the chain runs newest first.
    for (uint32_t erased : {107u, 54u, 1u}) {
        Table t;
        t.InitBuckets(53);
        for (uint32_t k : {1u, 54u, 107u}) t.Insert(k, static_cast<int>(k));
        ASSERT_TRUE(t.Erase(erased));
        std::set<uint32_t> left;
        for (auto it = t.Begin(); it != t.end(); ++it) left.insert(it->key);
        std::set<uint32_t> expected{1u, 54u, 107u};
        expected.erase(erased);
        EXPECT_EQ(left, expected) << "erased " << erased;
        for (uint32_t k : expected) EXPECT_NE(t.Find(k), nullptr) << k;
        EXPECT_EQ(t.Find(erased), nullptr);
    }
}

TEST(HashTable, NodesHoldTheHashBesideTheLinkInOneWord) {
    // 4-byte keys and values make 16-byte nodes, the game heap's smallest pool.
    test::AllocationRecorder spy;
    HashTable<uint32_t, uint32_t> small;
    small.Insert(1, 2);
    // 8 bytes of link and hash plus two 4-byte fields give 16; with 8-byte fields it is 24. The
    // node is requested after the bucket array, so it is the last request seen.
    EXPECT_EQ(spy.Last().size, 16u);
    HashTable<uint64_t, uint64_t> wide;
    wide.Insert(1, 2);
    EXPECT_EQ(spy.Last().size, 24u);
}

TEST(HashTableDeath, RequestAboveTheLargestUsablePrimeIsFatal) {
    for (uint32_t request : {1610612742u, 3221225473u, 4294967295u}) {
        // EXPECT_EXIT runs the statement in a child process, so the loop goes on to the next
        // request. 1610612742 is one above the limit.
        EXPECT_EXIT(
            {
                Table t;
                t.InitBuckets(request);
            },
            testing::ExitedWithCode(kFatalExitCodeMainThread), "HashTable: [0-9]+ buckets requested, but a table holds at most 1610612741")
            << request;
    }
}

TEST(HashTableDeath, LinkingANodeFromOutsideTheArenaIsFatal) {
    // Nodes come from the default allocator; anything else cannot be linked.
    uint64_t onTheStack[3] = {};
    EXPECT_EXIT(HashNodeOffset(onTheStack), testing::ExitedWithCode(kFatalExitCodeMainThread),
                "HashTable: node at 0x[0-9a-f]+ lies outside the engine arena");
}

}  // namespace
}  // namespace qel
