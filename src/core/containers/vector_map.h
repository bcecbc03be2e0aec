// A map kept as a sorted DynArray of {int32 key, value} entries (keys unique,
// ascending by signed comparison), searched by halving. Lookups are cheap and
// cache-friendly; insertions move the entries behind the new one, so it suits
// tables that are read often and changed rarely. Values are full-size (pointers
// stay pointers).
#pragma once
#include <cstdint>

#include "core/containers/dyn_array.h"

namespace qel {

template <class V>
struct VectorMapEntry {
    int32_t key;
    V value;
};

template <class V>
class VectorMap {
public:
    using Entry = VectorMapEntry<V>;

    VectorMap() = default;
    explicit VectorMap(MemTag tag) : m_entries(tag) {}

    int32_t Count() const { return m_entries.Count(); }
    bool IsEmpty() const { return m_entries.IsEmpty(); }
    Entry* begin() { return m_entries.begin(); }
    Entry* end() { return m_entries.end(); }
    const Entry* begin() const { return m_entries.begin(); }
    const Entry* end() const { return m_entries.end(); }
    const DynArray<Entry>& Entries() const { return m_entries; }

    // Index of the entry with this key when present, else where it would be
    // inserted (0 for an empty map).
    int32_t LowerBound(int32_t key) const {
        const Entry* entries = m_entries.Data();
        int32_t lo = 0;
        int32_t hi = m_entries.Count();
        while (lo < hi) {
            const int32_t mid = lo + (hi - lo) / 2;
            const int32_t k = entries[mid].key;
            if (k < key) {
                lo = mid + 1;
            } else if (k == key) {
                return mid;
            } else {
                hi = mid;
            }
        }
        return lo;
    }

    V* Find(int32_t key) {
        const int32_t i = LowerBound(key);
        if (i >= Count()) return nullptr;
        Entry& e = m_entries[i];
        return e.key == key ? &e.value : nullptr;
    }
    const V* Find(int32_t key) const { return const_cast<VectorMap*>(this)->Find(key); }

    // Stores value under key, replacing the value of an existing entry. Returns
    // the stored value.
    V& Insert(int32_t key, const V& value) {
        const int32_t i = LowerBound(key);
        if (i < Count() && m_entries[i].key == key) {
            m_entries[i].value = value;
            return m_entries[i].value;
        }
        const Entry entry{key, value};
        return m_entries.InsertRange(m_entries.Data() + i, &entry, &entry + 1)->value;
    }

    // False when the key is absent.
    bool Erase(int32_t key) {
        const int32_t i = LowerBound(key);
        if (i >= Count() || m_entries[i].key != key) return false;
        m_entries.Erase(m_entries.Data() + i);
        return true;
    }

    void Clear() { m_entries.Clear(); }

private:
    DynArray<Entry> m_entries;
};

// An entry of a table sorted by key, then key2.
struct KeyPair {
    uint32_t key;
    uint32_t key2;
};

// Index of the entry equal to pair in entries sorted by (key, key2); count when
// absent, and also for a count of 0 or less.
int32_t BinarySearchPairs(const KeyPair* entries, KeyPair pair, int32_t count);

// The first element of the sorted range [first, last) not below key; last when none.
const uint32_t* LowerBoundU32(const uint32_t* first, const uint32_t* last, uint32_t key);

}  // namespace qel
