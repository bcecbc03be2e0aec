/*
 * Checks how DynArray grows, inserts, erases, copies and gives back its storage. Two counters do
 * the bookkeeping: AllocationRecorder counts blocks held, and Tracked counts constructed elements,
 * so a leak or a double release shows as a wrong number. Much of the file turns on the data word,
 * which holds a tag or a lent address while the array owns nothing and the storage pointer once it
 * does. The other recurring theme is arguments that live inside the array being changed, whose
 * values must survive the move.
 */
#include "core/containers/dyn_array.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/containers/allocation_recorder.h"

namespace qel {
namespace {

template <class T>
std::vector<T> Items(const DynArray<T>& a) {
    return std::vector<T>(a.begin(), a.end());
}

// Reserving first lets the caller decide whether a later insertion must grow: three values with
// capacity 3 leave the array full, with 16 they leave room. The capacity should be at least the
// number of values, or Append will grow past it.
DynArray<int> Make(std::initializer_list<int> values, int32_t capacity) {
    DynArray<int> a;
    a.Reserve(capacity);
    for (int v : values) a.Append(v);
    return a;
}

// Counts live elements so tests can see that every constructed element is
// destroyed exactly once.
struct Tracked {
    static int live;
    int value;
    Tracked(int v = 0) : value(v) { ++live; }  // NOLINT
    Tracked(const Tracked& o) : value(o.value) { ++live; }
    // Assignment neither creates nor ends an element, so the count stays as it is.
    Tracked& operator=(const Tracked&) = default;
    ~Tracked() { --live; }
    bool operator==(const Tracked& o) const { return value == o.value; }
};
// Shared by all the tests that use Tracked; each must leave it at 0, because the next one compares
// against absolute counts.
int Tracked::live = 0;

// The first append goes from 0 to 1; after that only a full array grows, so the ninth append finds
// 8 of 8 used and moves to 16.
TEST(DynArray, Append_GrowsCapacityByDoublingFromOne) {
    DynArray<int> a;
    std::vector<int32_t> capacities;
    for (int i = 0; i < 9; ++i) {
        a.Append(i);
        capacities.push_back(a.Capacity());
    }
    EXPECT_EQ(capacities, (std::vector<int32_t>{1, 2, 4, 4, 8, 8, 8, 8, 16}));
    EXPECT_EQ(Items(a), (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8}));
}

// A record too large to be handed to the growth path by value.
struct Wide {
    int64_t words[4];
    // Comparing the first and last words is enough to notice a record copied only in part.
    bool operator==(const Wide& o) const { return words[0] == o.words[0] && words[3] == o.words[3]; }
};

// Four appends fill a capacity of 4, so the fifth, which passes a[0], has to grow to 8. The sixth
// passes the element just added and fits, which is why the expected list ends in make(1) twice.
template <class T>
void AppendOwnElementWhileFull(T (*make)(int)) {
    test::AllocationRecorder spy;
    DynArray<T> a;
    for (int i = 1; i <= 4; ++i) a.Append(make(i));
    ASSERT_EQ(a.Capacity(), 4);
    a.Append(a[0]);  // the source lives in the storage the append replaces
    a.Append(a.Back());
    EXPECT_EQ(a.Capacity(), 8);
    EXPECT_EQ(Items(a), (std::vector<T>{make(1), make(2), make(3), make(4), make(1), make(1)}));
    // Only the containers' own blocks are counted. Memory that std::string takes for its
    // characters does not reach the recorder, so 1 is right for every element type.
    EXPECT_EQ(spy.live, 1) << "the outgrown storage is freed";
}

TEST(DynArray, Append_OfItsOwnElementWhileFullCopiesItBeforeTheStorageMoves) {
    AppendOwnElementWhileFull<int>([](int i) { return i; });
    AppendOwnElementWhileFull<Wide>([](int i) { return Wide{{i, 0, 0, -i}}; });
    // Lengths 21 to 24 tell the elements apart and exceed the 15 characters libstdc++ keeps inside
    // the object, so there the copy involves heap memory too.
    AppendOwnElementWhileFull<std::string>([](int i) { return std::string(static_cast<size_t>(i) + 20, 'a'); });
}

TEST(DynArray, FirstAllocation_PassesTheTagInTheDataWordThenOwnsStorage) {
    test::AllocationRecorder spy;
    DynArray<int> a(kMemTagContainer);
    EXPECT_EQ(a.DataWord(), kMemTagContainer);
    // Data() hides the word while nothing is owned, so the tag is not mistaken for an address.
    EXPECT_EQ(a.Data(), nullptr);
    a.Append(7);
    ASSERT_EQ(spy.requestCount, 1u);
    EXPECT_EQ(spy.Last().tag, kMemTagContainer);
    EXPECT_EQ(spy.Last().size, sizeof(int));
    // Later growth is tagged 0: the tag lived only in the unowned data word.
    a.Append(8);
    EXPECT_EQ(spy.Last().tag, kMemTagMisc);
    EXPECT_EQ(spy.live, 1);
    EXPECT_EQ(reinterpret_cast<int*>(a.DataWord()), a.Data());
}

TEST(DynArray, InsertRange_GrowsToLargerOfDoubleAndNeeded) {
    struct Case {
        int32_t capacity;
        int32_t expectedCapacity;
    };
    const int inserted[5] = {10, 11, 12, 13, 14};
    // Three elements plus five need 8. Capacity 4 doubles to exactly 8, 6 doubles to 12, and 10
    // already fits and stays in place.
    for (Case c : {Case{4, 8}, Case{6, 12}, Case{10, 10}}) {
        DynArray<int> a = Make({1, 2, 3}, c.capacity);
        const int* oldData = a.Data();
        int* at = a.InsertRange(a.begin() + 1, inserted, inserted + 5);
        EXPECT_EQ(a.Capacity(), c.expectedCapacity) << "capacity " << c.capacity;
        EXPECT_EQ(a.Count(), 8);
        // The returned pointer refers to the storage after the insertion; the position passed in
        // is stale once the array has grown.
        EXPECT_EQ(at, a.begin() + 1);
        EXPECT_EQ(a.Data() == oldData, c.capacity == 10) << "in place only when it fits";
        EXPECT_EQ(Items(a), (std::vector<int>{1, 10, 11, 12, 13, 14, 2, 3}));
    }
}

TEST(DynArray, InsertInPlace_HandlesTailsShorterAndLongerThanTheInsertion) {
    // Position 1 of 4 elements: a tail of 3, inserting 2 (tail longer) and 5
    // (tail shorter), and inserting at the end (empty tail).
    struct Case {
        int32_t position;
        int32_t n;
        std::vector<int> expected;
    };
    // The old elements fill slots 0 to 3. Inserting 2 at 1 puts the copies over live slots 1 and
    // 2, and the tail in 3 to 5, of which 4 and 5 are raw. Inserting 5 puts copies in 1 to 5, so 4
    // and 5 are raw, and the whole tail lands in raw slots 6 to 8. Raw slots need construction and
    // live ones assignment; mixing them up upsets Tracked::live.
    const std::vector<Case> cases = {
        {1, 2, {1, 9, 9, 2, 3, 4}},
        {1, 5, {1, 9, 9, 9, 9, 9, 2, 3, 4}},
        {4, 2, {1, 2, 3, 4, 9, 9}},
        {0, 3, {9, 9, 9, 1, 2, 3, 4}},
    };
    for (const Case& c : cases) {
        DynArray<Tracked> a;
        // Room for 16 keeps every case in place, as the largest result has 9 elements.
        a.Reserve(16);
        for (int v : {1, 2, 3, 4}) a.Append(Tracked(v));
        a.InsertCopies(a.begin() + c.position, c.n, Tracked(9));
        std::vector<int> got;
        for (const Tracked& t : a) got.push_back(t.value);
        EXPECT_EQ(got, c.expected) << "position " << c.position << " n " << c.n;
        EXPECT_EQ(Tracked::live, a.Count());
    }
    EXPECT_EQ(Tracked::live, 0);
}

TEST(DynArray, InsertCopies_PlacesCopiesBeforeThePosition) {
    DynArray<int> a = Make({'a', 'b', 'c', 'd'}, 8);
    int* at = a.InsertCopies(a.begin() + 1, 2, 'v');
    EXPECT_EQ(at, a.begin() + 1);
    EXPECT_EQ(Items(a), (std::vector<int>{'a', 'v', 'v', 'b', 'c', 'd'}));
    EXPECT_EQ(a.Capacity(), 8);
}

TEST(DynArray, Insert_FromItsOwnElementsCopiesTheOldValues) {
    DynArray<int> full = Make({1, 2, 3}, 3);  // must grow
    full.InsertRange(full.begin(), full.begin(), full.end());
    EXPECT_EQ(Items(full), (std::vector<int>{1, 2, 3, 1, 2, 3}));

    DynArray<int> roomy = Make({1, 2, 3}, 16);  // in place
    // The source, slots 0 and 1, straddles the insertion point, so its second element moves when
    // the gap opens. The old values 1 and 2 must still be what is inserted.
    roomy.InsertRange(roomy.begin() + 1, roomy.begin(), roomy.begin() + 2);
    EXPECT_EQ(Items(roomy), (std::vector<int>{1, 1, 2, 2, 3}));
    // roomy[4] is 3 and itself moves to slot 6, yet both copies must be 3.
    roomy.InsertCopies(roomy.begin(), 2, roomy[4]);
    EXPECT_EQ(Items(roomy), (std::vector<int>{3, 3, 1, 1, 2, 2, 3}));

    DynArray<std::string> words;
    words.Append("alpha");
    words.Append(words[0]);  // grows while the argument lives in the old storage
    EXPECT_EQ(words[1], "alpha");
}

TEST(DynArray, EraseRange_ClosesTheGapAndDestroysTheVacatedElements) {
    DynArray<int> a = Make({'a', 'b', 'c', 'd'}, 4);
    int* at = a.EraseRange(a.begin() + 1, a.begin() + 3);
    EXPECT_EQ(at, a.begin() + 1);
    EXPECT_EQ(Items(a), (std::vector<int>{'a', 'd'}));
    EXPECT_EQ(a.Capacity(), 4);

    {
        DynArray<Tracked> t;
        for (int v = 0; v < 6; ++v) t.Append(Tracked(v));
        // Removes 1, 2 and 3, leaving 0, 4, 5. The survivors shift down and the three vacated
        // slots at the end are destroyed, hence a live count of 3.
        t.EraseRange(t.begin() + 1, t.begin() + 4);
        EXPECT_EQ(Tracked::live, 3);
        EXPECT_EQ(t[1].value, 4);
    }
    EXPECT_EQ(Tracked::live, 0);
}

TEST(DynArray, Resize_GrowsExactlyAndShrinkingKeepsCapacityButDestroys) {
    DynArray<Tracked> a;
    a.Append(Tracked(1));
    Tracked* end = a.Resize(5, Tracked(7));
    EXPECT_EQ(a.Capacity(), 5) << "exactly n, no doubling";
    EXPECT_EQ(end, a.end());
    EXPECT_EQ(a[4].value, 7);
    // Destroys three of the five elements but keeps the storage, which the next resize reuses.
    a.Resize(2);
    EXPECT_EQ(a.Count(), 2);
    EXPECT_EQ(a.Capacity(), 5);
    EXPECT_EQ(Tracked::live, 2);
    a.Resize(4, a[0]);  // fill value inside the array, no reallocation
    EXPECT_EQ(a[3].value, 1);
    // Nine elements exceed the capacity of 5, so a[1], which is 7, must be read before the old
    // storage goes.
    a.Resize(9, a[1]);  // and with reallocation
    EXPECT_EQ(a[8].value, 7);
    a.Clear();
    EXPECT_EQ(Tracked::live, 0);
}

TEST(DynArray, Copy_TakesExactCapacityOrCarriesTheUnownedDataWord) {
    test::AllocationRecorder spy;
    DynArray<int> owned = Make({1, 2, 3}, 8);
    DynArray<int> copy(owned);
    EXPECT_EQ(copy.Count(), 3);
    EXPECT_EQ(copy.Capacity(), 3);
    EXPECT_EQ(spy.Last().tag, kMemTagMisc);
    EXPECT_EQ(Items(copy), Items(owned));

    static int lent[4];
    DynArray<int> lender;
    // The word now holds a lent address while the capacity stays 0, which marks it as not owned.
    // The copy carries the same address, and neither array may free it.
    lender.SetDataWord(reinterpret_cast<uintptr_t>(lent));
    DynArray<int> borrower(lender);
    EXPECT_EQ(borrower.DataWord(), reinterpret_cast<uintptr_t>(lent));
    EXPECT_EQ(borrower.Capacity(), 0);

    DynArray<int> tagged(kMemTagContainer);
    DynArray<int> tagCopy(tagged);
    // The copy took the tag along, and its first allocation uses it.
    tagCopy.Append(1);
    EXPECT_EQ(spy.Last().tag, kMemTagContainer);

    DynArray<int> emptiedOwner = Make({1}, 4);
    // Clear leaves the capacity at 4, so the word is still an owned pointer. Copying it would give
    // one block two owners.
    emptiedOwner.Clear();
    DynArray<int> fromEmptied(emptiedOwner);
    EXPECT_EQ(fromEmptied.DataWord(), 0u) << "owned storage of count 0 is not shared";

    // Assignment frees the old storage; self-assignment changes nothing.
    const int64_t liveBefore = spy.live;
    copy = owned;
    const DynArray<int>& same = copy;
    // A self-assignment through a reference; freeing the old storage before copying would lose the
    // elements.
    copy = same;
    EXPECT_EQ(spy.live, liveBefore);
    EXPECT_EQ(Items(copy), (std::vector<int>{1, 2, 3}));
}

TEST(DynArray, CountValueConstructor_AllocatesExactlyWithTheTag) {
    test::AllocationRecorder spy;
    DynArray<int> a(4, 9, kMemTagContainer);
    EXPECT_EQ(spy.Last().tag, kMemTagContainer);
    EXPECT_EQ(Items(a), (std::vector<int>{9, 9, 9, 9}));
    EXPECT_EQ(a.Capacity(), 4);
    // A count of 0 allocates nothing, so the tag is still in the word for a later first
    // allocation.
    DynArray<int> none(0, 9, kMemTagContainer);
    EXPECT_EQ(none.DataWord(), kMemTagContainer);
}

TEST(DynArray, Destruction_FreesOwnedStorageAndDestroysElements) {
    test::AllocationRecorder spy;
    {
        DynArray<Tracked> a;
        for (int i = 0; i < 5; ++i) a.Append(Tracked(i));
        // The source must let go of the block. If both arrays kept it, it would be freed twice and
        // the live count would fall below 0.
        DynArray<Tracked> moved(std::move(a));
        EXPECT_EQ(a.Count(), 0);
        EXPECT_EQ(moved.Count(), 5);
    }
    EXPECT_EQ(spy.live, 0);
    EXPECT_EQ(Tracked::live, 0);
}

TEST(DynArray, UninitializedCopy_ConstructsIntoRawStorage) {
    const std::string source[3] = {"a", "bb", "ccc"};
    alignas(std::string) unsigned char raw[sizeof(std::string) * 3];
    auto* dst = reinterpret_cast<std::string*>(raw);
    std::string* end = UninitializedCopy(dst, source, source + 3);
    EXPECT_EQ(end, dst + 3);
    EXPECT_EQ(dst[2], "ccc");
    // The raw bytes have no destructor of their own for the strings, so each one is ended by hand.
    for (int i = 0; i < 3; ++i) dst[i].~basic_string();
}

// 10 elements plus INT32_MAX - 5 make 2147483652, five past the largest int32_t. The message shows
// the full sum, so it has to be formed in a wider type than the count.
TEST(DynArrayDeathTest, GrowthPastTheInt32CountIsFatal) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Asked for before any storage is taken: nothing near 2 GB is allocated.
    EXPECT_DEATH(
        {
            DynArray<char> a;
            a.Resize(10, 'a');
            a.InsertCopies(a.end(), INT32_MAX - 5, 'x');
        },
        "DynArray cannot hold 2147483652 elements");
}

#if defined(__SANITIZE_ADDRESS__)
TEST(DynArrayDeathTest, ReadPastTheStorageIsReportedBySanitizer) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    DynArray<int32_t> a;
    for (int32_t i = 0; i < 3; ++i) a.Append(i);  // capacity 4
    // volatile keeps the compiler from dropping reads whose result is unused.
    const volatile int32_t* data = a.Data();
    EXPECT_EQ(data[3 - 1], 2);
    // Index 4 is the first element past the block.
    EXPECT_DEATH((void)data[a.Capacity()], "use-after-poison");
    int32_t* stale = a.Data();
    a.Append(3);
    // The fourth append filled the capacity of 4, so this fifth one moves the elements and leaves
    // stale pointing at the old block.
    a.Append(4);  // moves to new storage: the old block is free
    EXPECT_DEATH((void)*static_cast<volatile int32_t*>(stale), "use-after-poison");
}
#endif

}  // namespace
}  // namespace qel
