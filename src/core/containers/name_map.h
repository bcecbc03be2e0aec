// A map from text names to values kept as a DynArray of {owned copy of the
// name, value} sorted byte-wise (case-sensitive) and searched by halving. The
// name copies come from the same default allocator as the array that points
// at them, as every container block does. For
// tables filled once and read often: the node factory of animation graphs and
// the script system's string-keyed maps.
#pragma once
#include <cstdint>
#include <cstring>

#include "core/containers/container_memory.h"
#include "core/containers/dyn_array.h"

namespace qel {

template <class V>
struct NameMapEntry {
    char* name;
    V value;
};

template <class V>
class NameMap {
public:
    using Entry = NameMapEntry<V>;

    NameMap() = default;
    NameMap(const NameMap&) = delete;
    NameMap& operator=(const NameMap&) = delete;
    ~NameMap() {
        for (Entry& e : m_entries) container_detail::FreeBlock(e.name);
    }

    int32_t Count() const { return m_entries.Count(); }
    Entry& At(int32_t i) { return m_entries[i]; }
    const Entry& At(int32_t i) const { return m_entries[i]; }

    // The first entry whose name is not below `name`.
    int32_t LowerBound(const char* name) const {
        int32_t lo = 0, hi = m_entries.Count();
        while (lo < hi) {
            const int32_t mid = lo + (hi - lo) / 2;
            if (Less(m_entries[mid].name, name))
                lo = mid + 1;
            else
                hi = mid;
        }
        return lo;
    }
    // The entry of `name`, else Count().
    int32_t Find(const char* name) const {
        const int32_t i = LowerBound(name);
        return i < Count() && std::strcmp(m_entries[i].name, name) == 0 ? i : Count();
    }
    // The value slot of `name`, inserted with a default value when absent.
    V& FindOrInsert(const char* name) {
        const int32_t i = LowerBound(name);
        if (i < Count() && std::strcmp(m_entries[i].name, name) == 0) return m_entries[i].value;
        const size_t n = std::strlen(name) + 1;
        char* copy = static_cast<char*>(container_detail::AllocBlock(n, kMemTagContainer));
        std::memcpy(copy, name, n);
        if (m_entries.Count() == m_entries.Capacity())
            m_entries.Reserve(m_entries.Capacity() == 0 ? 1 : m_entries.Capacity() * 2);
        Entry entry{copy, V()};
        return m_entries.InsertCopies(m_entries.begin() + i, 1, entry)->value;
    }
    // Removes entries [first, last), freeing their names.
    void EraseRange(int32_t first, int32_t last) {
        if (first < 0) first = 0;
        if (last > Count()) last = Count();
        if (first >= last) return;
        for (int32_t i = first; i < last; ++i) container_detail::FreeBlock(m_entries[i].name);
        m_entries.EraseRange(m_entries.begin() + first, m_entries.begin() + last);
    }

private:
    static bool Less(const char* a, const char* b) {
        return std::strcmp(a, b) < 0;   // strcmp compares as unsigned bytes
    }
    DynArray<Entry> m_entries;
};

}  // namespace qel
