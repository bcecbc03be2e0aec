// Random operation sequences run against the engine containers and the standard
// ones side by side; after every step both must hold the same elements.
#include <gtest/gtest.h>

#include <list>
#include <map>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/containers/dyn_array.h"
#include "core/containers/hash_table.h"
#include "core/containers/linked_list.h"
#include "core/containers/allocation_recorder.h"
#include "core/containers/vector_map.h"

namespace qel {
namespace {

// Fixed seeds let a failing sequence be run again; each seed gets its own generator and fresh
// containers.
constexpr uint32_t kSeeds[] = {1, 2, 3, 20261216};

// Both ends are included and lo must not exceed hi, so callers that pick an index from 0 to n - 1
// first rule out n = 0.
int32_t Pick(std::mt19937& rng, int32_t lo, int32_t hi) {
    return std::uniform_int_distribution<int32_t>(lo, hi)(rng);
}

TEST(ContainerProperties, DynArrayMatchesVectorOverRandomEdits) {
    test::AllocationRecorder spy;
    for (uint32_t seed : kSeeds) {
        std::mt19937 rng(seed);
        {
            DynArray<std::string> a;
            std::vector<std::string> v;
            for (int step = 0; step < 2000; ++step) {
                const int32_t n = static_cast<int32_t>(v.size());
                const std::string value = "s" + std::to_string(Pick(rng, 0, 999)) + std::string(Pick(rng, 0, 20), 'x');
                // 0 to 5 have their own cases and 6 falls to default, which overwrites one
                // element.
                switch (Pick(rng, 0, 6)) {
                    case 0:
                        a.Append(value);
                        v.push_back(value);
                        break;
                    case 1: {
                        // The position may equal n, which inserts at the end, and the count may be
                        // 0, which must change nothing.
                        const int32_t at = Pick(rng, 0, n);
                        const int32_t count = Pick(rng, 0, 6);
                        a.InsertCopies(a.begin() + at, count, value);
                        v.insert(v.begin() + at, count, value);
                        break;
                    }
                    case 2: {
                        if (n == 0) break;
                        const int32_t from = Pick(rng, 0, n - 1);
                        const int32_t to = Pick(rng, from, n);
                        const int32_t at = Pick(rng, 0, n);
                        // std::vector does not allow inserting a range of itself, so its source is
                        // copied first. DynArray gets positions in its own storage and must give
                        // the same result even when the insertion shifts or reallocates it:
                        // elements 0 to 2 of a, b, c inserted at 1 give a, a, b, b, c.
                        const std::vector<std::string> range(v.begin() + from, v.begin() + to);
                        a.InsertRange(a.begin() + at, a.begin() + from, a.begin() + to);
                        v.insert(v.begin() + at, range.begin(), range.end());
                        break;
                    }
                    case 3: {
                        if (n == 0) break;
                        const int32_t from = Pick(rng, 0, n - 1);
                        // At most 8 elements go at once, and from == to gives an empty range that
                        // must remove nothing.
                        const int32_t to = Pick(rng, from, std::min(n, from + 8));
                        a.EraseRange(a.begin() + from, a.begin() + to);
                        v.erase(v.begin() + from, v.begin() + to);
                        break;
                    }
                    case 4: {
                        // A size below n truncates, down to empty; a larger one adds up to 10
                        // copies of value.
                        const int32_t size = Pick(rng, 0, n + 10);
                        a.Resize(size, value);
                        v.resize(static_cast<size_t>(size), value);
                        break;
                    }
                    case 5: {
                        // Copying out and assigning back must leave the contents as they were, so
                        // the vector is not touched.
                        DynArray<std::string> copy(a);
                        a = copy;
                        break;
                    }
                    default:
                        if (n > 0) {
                            const int32_t at = Pick(rng, 0, n - 1);
                            a[at] = value;
                            v[static_cast<size_t>(at)] = value;
                        }
                        break;
                }
                ASSERT_EQ(std::vector<std::string>(a.begin(), a.end()), v) << "seed " << seed << " step " << step;
                ASSERT_LE(a.Count(), a.Capacity());
            }
        }
        // Read after the block above has destroyed the array.
        EXPECT_EQ(spy.live, 0) << "every block given back";
    }
}

TEST(ContainerProperties, LinkedListMatchesListOverRandomEdits) {
    for (uint32_t seed : kSeeds) {
        std::mt19937 rng(seed);
        LinkedList<int> a;
        std::list<int> l;
        for (int step = 0; step < 3000; ++step) {
            // Half of the draws append and four in ten erase, so the list tends to grow; a 9
            // clears it one time in 21 and otherwise does nothing.
            const int op = Pick(rng, 0, 9);
            if (op < 5) {
                const int value = Pick(rng, 0, 1 << 20);
                a.PushBack(value);
                l.push_back(value);
            } else if (op < 9) {
                if (l.empty()) continue;
                const int32_t at = Pick(rng, 0, static_cast<int32_t>(l.size()) - 1);
                auto ai = std::next(a.begin(), at);
                auto li = std::next(l.begin(), at);
                ai = a.Erase(ai);
                li = l.erase(li);
                // end() cannot be dereferenced, so a returned end is compared as a position and
                // any other successor by value.
                if (li == l.end()) {
                    ASSERT_EQ(ai, a.end());
                } else {
                    ASSERT_EQ(*ai, *li);
                }
            } else if (Pick(rng, 0, 20) == 0) {
                a.Clear();
                l.clear();
            }
            ASSERT_EQ(std::vector<int>(a.begin(), a.end()), std::vector<int>(l.begin(), l.end()));
            ASSERT_EQ(a.IsEmpty(), l.empty());
        }
    }
}

TEST(ContainerProperties, VectorMapMatchesMapOverRandomEdits) {
    for (uint32_t seed : kSeeds) {
        std::mt19937 rng(seed);
        VectorMap<int64_t> a;
        std::map<int32_t, int64_t> m;
        for (int step = 0; step < 3000; ++step) {
            // Small keys repeat often. The multiplied ones reach 2,000,000,000 either way, which
            // still fits int32_t, while the difference of two such keys may not, so an ordering
            // made by subtraction would fail here.
            const int32_t key = Pick(rng, -200, 200) * (Pick(rng, 0, 1) ? 1 : 10000000);
            switch (Pick(rng, 0, 2)) {
                case 0:
                    // An existing key takes the new value, as the map assignment does; HashTable's
                    // Insert keeps the old one.
                    a.Insert(key, step);
                    m[key] = step;
                    break;
                case 1:
                    ASSERT_EQ(a.Erase(key), m.erase(key) == 1);
                    break;
                default: {
                    const int64_t* found = a.Find(key);
                    auto it = m.find(key);
                    ASSERT_EQ(found != nullptr, it != m.end());
                    if (found) {
                        ASSERT_EQ(*found, it->second);
                    }
                    // LowerBound gives an index, so the map's position is turned into the number
                    // of smaller keys: with keys -5, 0 and 7, a search for 3 gives 2, and one for
                    // 8 gives 3, the count.
                    const auto lb = std::distance(m.begin(), m.lower_bound(key));
                    ASSERT_EQ(a.LowerBound(key), lb);
                }
            }
            ASSERT_EQ(a.Count(), static_cast<int32_t>(m.size()));
        }
        // Both walks run in ascending key order, and the counts matched after the last step, so
        // this iterator does not pass the end.
        auto it = m.begin();
        for (const auto& e : a) {
            ASSERT_EQ(e.key, it->first);
            ASSERT_EQ(e.value, it->second);
            ++it;
        }
    }
}

TEST(ContainerProperties, HashTableMatchesUnorderedMapOverRandomEdits) {
    test::AllocationRecorder spy;
    for (uint32_t seed : kSeeds) {
        std::mt19937 rng(seed);
        {
            HashTable<uint32_t, uint32_t> a;
            std::unordered_map<uint32_t, uint32_t> m;
            for (int step = 0; step < 6000; ++step) {
                // A narrow key range early (collisions, erasures) then a wide one (growth).
                const uint32_t key = static_cast<uint32_t>(Pick(rng, 0, step < 2000 ? 300 : 1 << 30));
                switch (Pick(rng, 0, 3)) {
                    case 0:
                    case 1: {
                        // emplace, like Insert, leaves an existing value alone, and the returned
                        // pointer must lead to that older value.
                        const auto inserted = a.Insert(key, static_cast<uint32_t>(step));
                        const auto expected = m.emplace(key, static_cast<uint32_t>(step));
                        ASSERT_EQ(inserted.second, expected.second);
                        ASSERT_EQ(*inserted.first, expected.first->second);
                        break;
                    }
                    case 2:
                        ASSERT_EQ(a.Erase(key), m.erase(key) == 1);
                        break;
                    default: {
                        const uint32_t* found = a.Find(key);
                        auto it = m.find(key);
                        ASSERT_EQ(found != nullptr, it != m.end());
                        if (found) {
                            ASSERT_EQ(*found, it->second);
                        }
                    }
                }
                ASSERT_EQ(a.Count(), static_cast<int32_t>(m.size()));
                // An insert that would pass one element per bucket has to grow the table before it
                // returns.
                ASSERT_LE(a.Count(), static_cast<int32_t>(a.BucketCount()));
            }
            // The two tables need not walk in the same order, so the elements are collected into a
            // map whose comparison ignores order.
            std::unordered_map<uint32_t, uint32_t> walked;
            for (const auto& e : a) walked.emplace(e.key, e.value);
            EXPECT_EQ(walked, m);
        }
        EXPECT_EQ(spy.live, 0);
    }
}

}  // namespace
}  // namespace qel
