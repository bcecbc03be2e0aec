// A sorted array of fixed-size records keyed by their first 32-bit word: the
// record-sized sibling of VectorMap, for tables keyed by a unit. Traits give the
// record size, how keys compare, the default record and where the value part
// starts:
//
//   struct Traits {
//       static constexpr size_t kRecordSize;
//       static constexpr size_t kValueOffset;
//       static bool Less(uint32_t a, uint32_t b);
//       static void FillDefault(uint8_t* record, uint32_t key);
//   };
//
// Storage comes from the default allocator; pointers into the records are valid
// until the next insertion. Main thread only.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "core/memory/allocator.h"

namespace qel {

template <class Traits>
class SortedRecordMap {
public:
    static constexpr size_t kRecordSize = Traits::kRecordSize;
    static_assert(kRecordSize >= 4 && kRecordSize % 4 == 0);

    SortedRecordMap() = default;
    SortedRecordMap(const SortedRecordMap&) = delete;
    SortedRecordMap& operator=(const SortedRecordMap&) = delete;
    ~SortedRecordMap() { Clear(); }

    int32_t Count() const { return m_count; }
    uint32_t Capacity() const { return m_capacity; }
    uint8_t* Record(int32_t i) { return m_records + static_cast<size_t>(i) * kRecordSize; }
    const uint8_t* Record(int32_t i) const { return m_records + static_cast<size_t>(i) * kRecordSize; }
    uint32_t KeyAt(int32_t i) const {
        uint32_t k;
        std::memcpy(&k, Record(i), 4);
        return k;
    }

    // Index of the record with this key, else where it would be inserted.
    int32_t LowerBound(uint32_t key) const {
        if (m_count == 0) return 0;
        int32_t lo = 0;
        int32_t hi = m_count;
        do {
            const int32_t mid = lo + (hi - lo) / 2;
            const uint32_t k = KeyAt(mid);
            if (Traits::Less(k, key)) {
                lo = mid + 1;
            } else if (k == key) {
                return mid;
            } else {
                hi = mid;
            }
        } while (lo < hi);
        return lo;
    }

    // The value part of the record with this key, null when there is none.
    uint8_t* Find(uint32_t key) {
        const int32_t i = LowerBound(key);
        if (i >= m_count || KeyAt(i) != key) return nullptr;
        return Record(i) + Traits::kValueOffset;
    }

    // The value part of the record with this key; a default record is inserted
    // in sorted position when there is none.
    uint8_t* FindOrInsert(uint32_t key) {
        int32_t i = LowerBound(key);
        if (i == m_count || KeyAt(i) != key) {
            uint8_t record[kRecordSize];
            Traits::FillDefault(record, key);
            i = InsertRange(i, record, record + kRecordSize);
        }
        return Record(i) + Traits::kValueOffset;
    }

    // Inserts the whole records in [first, last) before `position`; returns the
    // index of the first inserted one. The caller keeps the order sorted.
    int32_t InsertRange(int32_t position, const uint8_t* first, const uint8_t* last) {
        const int32_t k = static_cast<int32_t>(static_cast<size_t>(last - first) / kRecordSize);
        if (position < 0) position = 0;
        if (position > m_count) position = m_count;
        if (k <= 0) return position;
        const uint32_t needed = static_cast<uint32_t>(m_count) + static_cast<uint32_t>(k);
        if (needed > m_capacity) {
            uint32_t grown = m_capacity == 0 ? 1u : m_capacity * 2u;
            if (grown < needed) grown = needed;
            auto* storage = static_cast<uint8_t*>(GetDefaultAllocator()->Alloc(grown * kRecordSize, kMemTagContainer));
            uint8_t* out = CopyRange(storage, m_records, Record(position));
            out = CopyRange(out, first, first + static_cast<size_t>(k) * kRecordSize);
            CopyRange(out, Record(position), Record(m_count));
            if (m_capacity != 0) GetDefaultAllocator()->Free(m_records);
            m_records = storage;
            m_capacity = grown;
        } else {
            // Back to front, so nothing is overwritten before it has moved.
            for (int32_t i = m_count - 1; i >= position; --i) {
                std::memcpy(Record(i + k), Record(i), kRecordSize);
            }
            CopyRange(Record(position), first, first + static_cast<size_t>(k) * kRecordSize);
        }
        m_count += k;
        return position;
    }

    // Copies whole records; returns the end of the destination.
    // An empty range may be two null pointers (a map that never held a
    // record): no offset is ever added to them.
    static uint8_t* CopyRange(uint8_t* destination, const uint8_t* first, const uint8_t* last) {
        const size_t bytes = static_cast<size_t>(last - first) / kRecordSize * kRecordSize;
        if (bytes == 0) return destination;
        std::memmove(destination, first, bytes);
        return destination + bytes;
    }

    void Clear() {
        if (m_capacity != 0) GetDefaultAllocator()->Free(m_records);
        m_records = nullptr;
        m_count = 0;
        m_capacity = 0;
    }

private:
    int32_t m_count = 0;
    uint32_t m_capacity = 0;
    uint8_t* m_records = nullptr;
};

// Keys compared as signed 32-bit values.
struct SignedKeyOrder {
    static bool Less(uint32_t a, uint32_t b) { return static_cast<int32_t>(a) < static_cast<int32_t>(b); }
};
// Keys compared as unsigned 32-bit values.
struct UnsignedKeyOrder {
    static bool Less(uint32_t a, uint32_t b) { return a < b; }
};

}  // namespace qel
