// The allocator registry, the allocator list, global operator new, the arena,
// the out-of-memory report and start and exit order of statics.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "core/memory/allocator.h"
#include "core/memory/arena.h"
#include "core/memory/fixed_allocator.h"
#include "core/memory/game_heap.h"
#include "core/memory/heap_allocator.h"
#include "core/memory/ref32.h"
#include "support/refusing_allocator.h"

namespace qel {
namespace {

// The fatal path ends with a non-zero code (which one depends on the thread).
bool ExitsNonZero(int status) { return WIFEXITED(status) && WEXITSTATUS(status) != 0; }

// Runs during static initialisation, before main and before any test code:
// the registry must already serve it.
struct StaticAllocation {
    // Takes one block straight from the default allocator and a vector through global new, and
    // gives neither back, so the first test can read both once main is running.
    StaticAllocation() {
        block = static_cast<char*>(GetDefaultAllocator()->Alloc(64, kMemTagContainer));
        std::strcpy(block, "built before main");
        buffer = new std::vector<int>(1000, 7);
    }
    char* block;
    std::vector<int>* buffer;
};
// The language leaves the order of initialisers in different source files open, so this
// constructor may run before the registry's own file is initialised. The registry therefore has to
// come into being on first use.
StaticAllocation s_staticAllocation;

// at() checks its index, so reading element 999 also proves that all 1000 elements survived.
TEST(AllocRegistry, ServesAllocationsMadeByStaticInitialisers) {
    EXPECT_STREQ(s_staticAllocation.block, "built before main");
    EXPECT_EQ(s_staticAllocation.buffer->at(999), 7);
    EXPECT_TRUE(ArenaContains(s_staticAllocation.block));
}

// Holds the pointers from the first call and compares them with later ones. A registry rebuilt on
// some call would hand out other allocators, and blocks taken earlier would then be freed to the
// wrong heap.
TEST(AllocRegistry, IsBuiltOnceWithItsAllocators) {
    AllocGlobals* g = AllocGlobals::Get();
    Allocator* heap = g->m_gameHeapAllocator;
    StackAllocator* stack = g->m_stackAllocator;
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(AllocGlobals::Get(), g);
        EXPECT_EQ(GetDefaultAllocator(), heap);
        EXPECT_EQ(g->m_gameHeapAllocator, heap);
        EXPECT_EQ(g->m_stackAllocator, stack);
    }
    EXPECT_EQ(g->m_version, 5208u);
    EXPECT_EQ(g->m_categoryCount, 256u);
    EXPECT_EQ(g->m_trackingFlags, 0u);
    EXPECT_STREQ(GetMemCategoryName(kMemTagMisc), "Misc");
    EXPECT_STREQ(GetMemCategoryName(kMemTagDebug), "Debug");
    EXPECT_STREQ(GetMemCategoryName(kMemTagContainer), "Container");
    EXPECT_STREQ(GetMemCategoryName(kMemTagAlloc), "Alloc");
    // A category number without a name gives null, not an empty text, so callers must test the
    // result before printing it.
    EXPECT_EQ(GetMemCategoryName(3), nullptr);
    EXPECT_STREQ(heap->GetName(), "Heap");
    EXPECT_EQ(heap->GetKind(), kAllocatorKindHeap);
    EXPECT_EQ(heap->GetAlignment(), 16u);
    EXPECT_GE(static_cast<GameHeapAllocator*>(heap)->GetCapacity(), size_t(256) << 20);
}

// Constructing an allocator appends it to the registry's list and destroying it unlinks it. The
// three deletes cover the middle entry, the tail, and the entry that then becomes the tail.
TEST(AllocRegistry, AllocatorListUnlinksInAnyOrder) {
    AllocGlobals* g = AllocGlobals::Get();
    auto* a = new FixedAllocator(16, 1, 0, 0);
    auto* b = new FixedAllocator(16, 1, 0, 0);
    auto* c = new FixedAllocator(16, 1, 0, 0);
    EXPECT_EQ(g->m_lastAllocator, c);
    EXPECT_EQ(c->GetPrev(), b);
    EXPECT_EQ(b->GetNext(), c);
    // Taking out the middle entry must join both neighbours, a to c and c to a, while the tail
    // pointer stays on c.
    delete b;
    EXPECT_EQ(a->GetNext(), c);
    EXPECT_EQ(c->GetPrev(), a);
    EXPECT_EQ(g->m_lastAllocator, c);
    delete c;
    EXPECT_EQ(g->m_lastAllocator, a);
    EXPECT_EQ(a->GetNext(), nullptr);
    // Read before the delete, since a cannot be asked afterwards. It is whatever allocator was
    // last before this test, so the final check shows that the list is left as it was found.
    Allocator* beforeA = a->GetPrev();
    delete a;
    EXPECT_EQ(g->m_lastAllocator, beforeA);
}

TEST(AllocRegistry, CheckTagsFailsOnceAWalkableBlockExists) {
    std::vector<uint8_t> memory(64 * 1024);
    // The heap manages the vector's 65536 bytes and does not own them. The vector is declared
    // first and so outlives the heap.
    MemHeapAllocator heap(memory.data(), memory.size(), 16);
    EXPECT_TRUE(heap.CheckTags());  // nothing to walk
    void* b = heap.Alloc(100, kMemTagMisc);
    EXPECT_FALSE(heap.CheckTags());  // tag 0 is not below the tag limit 0
    heap.Free(b);
    EXPECT_TRUE(heap.CheckTags());
}

TEST(AllocRegistry, MismatchingSettingsAreFatal) {
    // This style starts the test binary afresh for each death test, so the child builds its own
    // statics and registry and does not inherit a fork of a threaded process.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    AllocGlobals other;
    // One below the 5208 that the registry carries. The process ends in the child only, so the
    // parent goes on to check the real settings below.
    other.m_version = 5207;
    EXPECT_EXIT(CheckAllocatorSettings(other), ExitsNonZero,
                "Mismatching allocator settings! Check compile flags!");
    CheckAllocatorSettings(*AllocGlobals::Get());  // the real one passes
}

// The language lets null be passed to delete, so the replaced operators must accept it in the
// plain, array and aligned forms. Getting to the end is the whole test.
TEST(GlobalNew, DeleteOfNullDoesNothing) {
    int* none = nullptr;
    delete none;
    delete[] none;
    ::operator delete(nullptr);
    ::operator delete(nullptr, std::align_val_t(64));
    SUCCEED();
}

#if !defined(VEMRA_SANITIZE)
// Plain, array, nothrow and aligned requests resolve to different operator overloads. One left
// unreplaced would take its memory from the C++ runtime, outside the arena.
TEST(GlobalNew, EveryFormUsesTheGameHeap) {
    // An alignment of 64 is above what plain operator new promises on common platforms, so new and
    // delete of this type pick the align_val_t overloads. Its 200 bytes are padded to a size of
    // 256.
    struct alignas(64) Wide {
        char bytes[200];
    };
    std::vector<void*> blocks;
    int* single = new int(5);
    int* array = new int[300];
    int* nothrow = new (std::nothrow) int(6);
    Wide* wide = new Wide;
    Wide* wideArray = new Wide[3];
    // The alignment is far larger than the 24 bytes asked for, so the address has to come from the
    // alignment argument and not from the size.
    void* aligned = ::operator new(24, std::align_val_t(4096));
    void* alignedNothrow = ::operator new(24, std::align_val_t(256), std::nothrow);
    // A request for zero bytes must still give a non-null pointer that can be deleted.
    void* zero = ::operator new(0);
    for (void* p : {static_cast<void*>(single), static_cast<void*>(array), static_cast<void*>(nothrow),
                    static_cast<void*>(wide), static_cast<void*>(wideArray), aligned, alignedNothrow, zero})
        EXPECT_TRUE(ArenaContains(p)) << p;
    EXPECT_EQ(reinterpret_cast<uintptr_t>(wide) % 64, 0u);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(wideArray) % 64, 0u);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(aligned) % 4096, 0u);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(alignedNothrow) % 256, 0u);
    EXPECT_NE(zero, ::operator new(0));  // every request gets its own block
    delete single;
    delete[] array;
    delete nothrow;
    delete wide;
    delete[] wideArray;
    ::operator delete(aligned, std::align_val_t(4096));
    ::operator delete(alignedNothrow, std::align_val_t(256), std::nothrow);
    ::operator delete(zero);
}

// A scope may stand another allocator in as the default (one that hands its
// requests on, as the tests' refusing allocator does): global new and delete
// stay on the game heap meanwhile, and the stand-in serves the default's callers.
TEST(GlobalNew, StaysOnTheGameHeapWhileAnotherAllocatorIsTheDefault) {
    {
        // From here to the end of the scope this object is the default allocator. It answers the
        // first request for 4321 bytes with null and hands later ones on.
        testsupport::RefuseFirstBlockOfSize refusing(4321);
        int* array = new int[300];
        std::vector<int> grown;
        for (int i = 0; i < 5000; ++i) grown.push_back(i);
        std::string text(200, 'x');
        EXPECT_TRUE(ArenaContains(array));
        EXPECT_TRUE(ArenaContains(grown.data()));
        EXPECT_TRUE(ArenaContains(text.data()));
        EXPECT_EQ(GetDefaultAllocator()->Alloc(4321, kMemTagMisc), nullptr);
        void* second = GetDefaultAllocator()->Alloc(4321, kMemTagMisc);
        EXPECT_TRUE(ArenaContains(second));
        EXPECT_EQ(refusing.refused, 1);
        GetDefaultAllocator()->Free(second);
        delete[] array;
    }
    // Leaving the scope must put the game heap back as the default, or later tests would call a
    // destroyed object.
    EXPECT_EQ(GetDefaultAllocator(), static_cast<Allocator*>(AllocGlobals::Get()->m_gameHeapAllocator));
}

// 8 GiB is more than the arena can serve. The nothrow forms must return null here, whereas Alloc
// on the game heap ends the process when it runs out. The size_t cast keeps the shift from
// overflowing an int.
TEST(GlobalNew, NothrowReturnsNullWhenTheArenaCannotServe) {
    EXPECT_EQ(::operator new(size_t(8) << 30, std::nothrow), nullptr);
    EXPECT_EQ(::operator new(size_t(8) << 30, std::align_val_t(4096), std::nothrow), nullptr);
}
#endif

// Each figure is divided by 1024 once for kB and twice for MB, then rounded to one decimal:
// 3000000 / 1024 = 2929.69, shown as 2929.7, and 2929.69 / 1024 = 2.86, shown as 2.9. The second
// case does not fit in 32 bits, so it would expose a size cut short on its way to the text.
TEST(OutOfMemory, ReportShowsSizesInKilobytesAndMegabytes) {
    struct Case {
        size_t requested, totalFree;
        const char* text;
    };
    const Case cases[] = {
        {3000000, 1048576,
         "ERROR: Out of memory requesting 3000000 bytes (2929.7 kB 2.9 MB) (1048576 total free (1024.0 kB 1.0 MB))\n"},
        {size_t(5) << 30, 0,
         "ERROR: Out of memory requesting 5368709120 bytes (5242880.0 kB 5120.0 MB) (0 total free (0.0 kB 0.0 MB))\n"},
    };
    for (const Case& c : cases) {
        char text[256];
        FormatOutOfMemory(text, sizeof text, c.requested, c.totalFree);
        EXPECT_STREQ(text, c.text);
    }
}

TEST(OutOfMemory, GameHeapEndsTheProcessWithTheReport) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The text is matched as a regular expression, hence the escaped brackets. The free total
    // depends on what the process has allocated so far, so any digits are accepted.
    EXPECT_EXIT(GetDefaultAllocator()->Alloc(size_t(3) << 30, kMemTagMisc), ExitsNonZero,
                "ERROR: Out of memory requesting 3221225472 bytes \\(3145728.0 kB 3072.0 MB\\) \\([0-9]+ total free");
    auto* heap = static_cast<GameHeapAllocator*>(GetDefaultAllocator());
    // Alignment comes first and size second. The report must show the 2147483648 bytes asked for,
    // without anything added for alignment.
    EXPECT_EXIT(heap->AllocAligned(4096, size_t(1) << 31, kMemTagMisc), ExitsNonZero,
                "ERROR: Out of memory requesting 2147483648 bytes");
}

// 100000 bytes cannot fit in a heap of 65536. Both calls return null and the process lives on,
// unlike with the game heap, and the 1000-byte request shows that a failed one leaves the heap
// usable.
TEST(OutOfMemory, FullMemHeapAllocatorReturnsNullWithoutReport) {
    std::vector<uint8_t> memory(64 * 1024);
    MemHeapAllocator heap(memory.data(), memory.size(), 16);
    EXPECT_EQ(heap.Alloc(100000, kMemTagMisc), nullptr);
    EXPECT_EQ(heap.AllocAligned(64, 100000, kMemTagMisc), nullptr);
    EXPECT_NE(heap.Alloc(1000, kMemTagMisc), nullptr);
}

TEST(OutOfMemory, UnreservableAddressSpaceEndsTheProcess) {
#if defined(VEMRA_TSAN)
    GTEST_SKIP() << "the thread sanitizer's own mappings need more address space than the limit leaves";
#endif
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Runs in the death test's child, so the lowered limit does not reach the other tests. With 64
    // MB of address space allowed, a reservation of 256 MB must fail.
    auto reserveWithLittleAddressSpace = [] {
        const rlimit limit = {size_t(64) << 20, size_t(64) << 20};
        setrlimit(RLIMIT_AS, &limit);
        OSHeap heap(0, 0);
    };
    EXPECT_EXIT(reserveWithLittleAddressSpace(),
        testing::ExitedWithCode(255), "QEL: Unable to reserve 256MB of address space.");
}

// Each round takes 16 to 715 bytes, marks the first byte with the thread's number, and grows the
// block to 900. A lost mark means that two threads were given the same memory or that Realloc did
// not carry the contents over. A thread holds one block at a time, so 4 MB cannot run short.
TEST(ThreadSafeMemHeapAllocator, SerialisesConcurrentUse) {
    std::vector<uint8_t> memory(4u << 20);
    ThreadSafeMemHeapAllocator heap(memory.data(), memory.size(), 16, "ThreadSafeMemHeapAllocator");
    EXPECT_STREQ(heap.GetName(), "ThreadSafeMemHeapAllocator");
    std::vector<std::thread> threads;
    std::atomic<int> failures{0};
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 5000; ++i) {
                auto* b = static_cast<uint8_t*>(heap.Alloc(size_t(16 + (i * 37) % 700), kMemTagMisc));
                if (!b) {
                    ++failures;
                    continue;
                }
                b[0] = uint8_t(t);
                b = static_cast<uint8_t*>(heap.Realloc(b, 900));
                if (b[0] != uint8_t(t)) ++failures;
                heap.Free(b);
            }
        });
    // All threads must have finished before the counter and the heap are judged, since a running
    // one could still hold a block.
    for (auto& t : threads) t.join();
    EXPECT_EQ(failures.load(), 0);
    EXPECT_TRUE(heap.IsEmpty());
    EXPECT_NE(heap.GetOwnerThread(), 0u);
}

// A reference is a 32-bit distance from the arena's base, and 0 is kept for null. No block may
// therefore sit at the base itself, which is why the offset is first checked to be non-zero.
TEST(Ref32, StoresArenaOffsetsAndNull) {
    auto* value = static_cast<int*>(GetDefaultAllocator()->Alloc(sizeof(int), kMemTagMisc));
    *value = 42;
    Ref32<int> ref(value);
    EXPECT_NE(ref.Offset(), 0u);
    EXPECT_EQ(ref.Offset(), uint32_t(reinterpret_cast<uintptr_t>(value) - ArenaBase()));
    EXPECT_EQ(ref.Get(), value);
    EXPECT_EQ(*ref, 42);
    EXPECT_TRUE(ref);
    EXPECT_EQ(Ref32<int>::FromOffset(ref.Offset()), ref);

    Ref32<int> none;
    EXPECT_FALSE(none);
    EXPECT_EQ(none.Get(), nullptr);
    EXPECT_EQ(none, nullptr);
    none = value;
    EXPECT_EQ(none.Get(), value);
    none = nullptr;
    EXPECT_TRUE(none.IsNull());
    EXPECT_EQ(Ref32<int>(static_cast<int*>(nullptr)).Offset(), 0u);
    GetDefaultAllocator()->Free(value);
}

TEST(Ref32, AddressOutsideTheArenaIsFatal) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    static int outside = 0;
    // Braces are needed: with round brackets this statement would declare a reference named
    // outside and construct nothing from the address.
    EXPECT_EXIT(Ref32<int>{&outside}, ExitsNonZero, "Arena reference out of range");
    // An offset can be taken over from a plain number, so the range must also be enforced on the
    // way back to a pointer. This one lies 16 bytes short of 4 GiB.
    EXPECT_EXIT(Ref32<int>::FromOffset(0xFFFFFFF0u).Get(), ExitsNonZero,
                "Arena reference out of range");
}

// Statics built in order register their exit-time destructors; at exit those
// run last-registered first and may still free through the default allocator.
struct ExitOrderProbe {
    // Keeps the pointer and does not copy the text, so the name must still be valid at exit.
    // String literals are.
    explicit ExitOrderProbe(const char* name) : m_name(name) {
        m_storage = GetDefaultAllocator()->Alloc(4096, kMemTagContainer);
    }
    // Frees, allocates and frees again before it prints, so its line appears only if the default
    // allocator still worked at that moment. It writes to stderr because that is the stream a
    // death test matches.
    ~ExitOrderProbe() {
        GetDefaultAllocator()->Free(m_storage);
        void* again = GetDefaultAllocator()->Alloc(32, kMemTagMisc);
        GetDefaultAllocator()->Free(again);
        std::fprintf(stderr, "destroyed %s\n", m_name);
    }
    const char* m_name;
    void* m_storage;
};

TEST(StaticOrder, ExitDestructorsRunInReverseWithTheHeapStillServing) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The statics are built in the child as control reaches them, and std::exit then destroys them
    // backwards. The pool goes between third and second with its block still out, and it prints
    // nothing, so three lines are expected.
    EXPECT_EXIT(
        {
            static ExitOrderProbe first("first");
            static ExitOrderProbe second("second");
            static FixedAllocator pool(176, 300, 0, 0);
            static ExitOrderProbe third("third");
            pool.Alloc(176, kMemTagMisc);
            std::exit(0);
        },
        testing::ExitedWithCode(0), "destroyed third\ndestroyed second\ndestroyed first\n");
}

}  // namespace
}  // namespace qel
