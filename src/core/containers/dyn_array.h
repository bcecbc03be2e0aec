// The engine's growable array {count, capacity, data}. Storage comes from the
// default allocator; appends double the capacity (1, 2, 4, 8 ...), while Reserve
// and Resize allocate exactly what is asked so callers that know their size
// leave no slack. The capacity never shrinks.
//
// While the capacity is 0 the array owns nothing and its data word is not a
// block of its own: it is null, a memory-category tag that the first allocation
// passes on (kMemTagContainer for most container storage), or storage lent by
// the creator. That word is never freed.
//
// One thread at a time; no locking.
#pragma once
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <iterator>
#include <new>
#include <type_traits>
#include <utility>

#include "core/containers/container_memory.h"

namespace qel {

template <class T>
class DynArray {
public:
    using value_type = T;
    using iterator = T*;
    using const_iterator = const T*;

    DynArray() = default;
    // An empty array whose first allocation is made with this category tag.
    explicit DynArray(MemTag tag) : m_word(tag) {}
    // count copies of value, allocated exactly (with tag) when count is not 0;
    // with count 0 the tag waits in the data word.
    DynArray(int32_t count, const T& value, MemTag tag = kMemTagMisc);
    // Count and capacity become the source's count. A source that owns nothing
    // passes its data word on (so a tag or lent storage carries over).
    DynArray(const DynArray& other);
    DynArray(DynArray&& other) noexcept;
    DynArray& operator=(const DynArray& other);
    DynArray& operator=(DynArray&& other) noexcept;
    ~DynArray() { ReleaseStorage(); }

    int32_t Count() const { return m_count; }
    int32_t Capacity() const { return m_capacity; }
    bool IsEmpty() const { return m_count == 0; }
    // The tag or lent storage of an array that owns nothing; its block otherwise.
    uintptr_t DataWord() const { return m_word; }
    // Sets the tag (or lent storage) of an array that owns nothing; ignored once
    // the array owns storage.
    void SetDataWord(uintptr_t word) {
        if (m_capacity == 0) m_word = word;
    }

    // Null for an empty array that owns nothing, so a tag is never dereferenced.
    // (Tested field by field: one wide test of both counts right after an append
    // has written the count stalls on store forwarding.)
    T* Data() {
        if (m_capacity != 0) return Storage();
        return m_count != 0 ? Storage() : nullptr;
    }
    const T* Data() const { return const_cast<DynArray*>(this)->Data(); }
    T* begin() { return Data(); }
    T* end() { return Data() + m_count; }
    const T* begin() const { return Data(); }
    const T* end() const { return Data() + m_count; }
    // i in [0, count): the data word then always holds the elements.
    T& operator[](int32_t i) { return reinterpret_cast<T*>(m_word)[i]; }
    const T& operator[](int32_t i) const { return reinterpret_cast<const T*>(m_word)[i]; }
    T& Back() { return (*this)[m_count - 1]; }

    // Capacity becomes at least n; exactly n when it grows.
    void Reserve(int32_t n);
    // Appends a copy of value (which may live in this array), doubling the
    // capacity when full. Returns the new element.
    T& Append(const T& value) { return Emplace(value); }
    T& Append(T&& value) { return Emplace(std::move(value)); }
    template <class... Args>
    T& Emplace(Args&&... args);
    // Growing reserves exactly n and fills with copies of fill; shrinking destroys
    // the elements past n and keeps the capacity. Returns the end of the elements.
    T* Resize(int32_t n, const T& fill = T());
    // For trivially copyable elements written straight into the spare capacity:
    // the count becomes n (0 to the capacity) and the storage is left as it is.
    void SetCountInPlace(int32_t n)
        requires std::is_trivially_copyable_v<T>
    {
        m_count = std::clamp(n, 0, m_capacity);
    }
    // Destroys every element; the storage stays.
    void Clear() {
        if (m_capacity != 0) Destroy(Data(), Data() + m_count);
        m_count = 0;
    }
    // Inserts copies of [first, last) before position (the range may lie in this
    // array). Returns the first inserted element, in the new storage when it moved.
    T* InsertRange(T* position, const T* first, const T* last);
    // Inserts n copies of value before position. Returns the first of them.
    T* InsertCopies(T* position, int32_t n, const T& value);
    // Removes [first, last), moving the later elements down and destroying the
    // vacated ones. Returns first.
    T* EraseRange(T* first, T* last);
    T* Erase(T* position) { return EraseRange(position, position + 1); }
    // The position of the first element equal to value; -1 when absent.
    int32_t IndexOf(const T& value) const {
        for (int32_t i = 0; i < m_count; ++i)
            if ((*this)[i] == value) return i;
        return -1;
    }

private:
    static constexpr bool kTrivial = std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>;
    // Small trivial elements go to the growth path by value, so the append fast
    // path never has to keep its argument in memory.
    static constexpr bool kPassByValue = kTrivial && sizeof(T) <= 2 * sizeof(void*);

    // The data word as storage: only for an array that owns storage or lends it.
    T* Storage() const { return reinterpret_cast<T*>(m_word); }

    static T* AllocElements(int32_t n, MemTag tag) {
        return static_cast<T*>(container_detail::AllocBlock(static_cast<size_t>(n) * sizeof(T), tag));
    }
    MemTag FirstTag() const { return m_capacity == 0 ? container_detail::TagFromWord(m_word) : kMemTagMisc; }
    static int32_t CheckedCount(int64_t n) {
        if (n > INT32_MAX) container_detail::CountOverflow("DynArray", n);
        return static_cast<int32_t>(n);
    }
    // Moves n elements from src into raw storage at dst and destroys the sources.
    static void Relocate(T* dst, T* src, int32_t n) {
        if (n <= 0) return;
        if constexpr (kTrivial) {
            std::memcpy(static_cast<void*>(dst), static_cast<const void*>(src), static_cast<size_t>(n) * sizeof(T));
        } else {
            for (int32_t i = 0; i < n; ++i) {
                ::new (static_cast<void*>(dst + i)) T(std::move_if_noexcept(src[i]));
                src[i].~T();
            }
        }
    }
    static void Destroy(T* first, T* last) {
        if constexpr (!std::is_trivially_destructible_v<T>) {
            for (; first != last; ++first) first->~T();
        }
    }
    void ReleaseStorage() {
        if (m_capacity == 0) return;  // lent storage and tags are not ours
        T* data = Storage();
        Destroy(data, data + m_count);
        container_detail::FreeBlock(data);
        m_word = 0;
        m_capacity = 0;
        m_count = 0;
    }
    void CopyFrom(const DynArray& other);
    bool Aliases(const T* p) const {
        const T* data = Data();
        return data != nullptr && std::less_equal<const T*>()(data, p) && std::less<const T*>()(p, data + m_count);
    }
    template <class Source>
    T* InsertN(int32_t index, int32_t n, Source source);
    template <class... Args>
    T& GrowAndEmplace(Args&&... args);
    // Only for kPassByValue elements (instantiated only where they use it).
    T& GrowAndAppendValue(T value);
    // New storage of newCapacity elements holding the count elements, the old
    // storage freed when owned; the caller sets the count.
    T* GrowTo(int32_t newCapacity);

    int32_t m_count = 0;
    int32_t m_capacity = 0;
    uintptr_t m_word = 0;
};

template <class T>
DynArray<T>::DynArray(int32_t count, const T& value, MemTag tag) {
    if (count <= 0) {
        m_word = tag;
        return;
    }
    T* data = AllocElements(count, tag);
    for (int32_t i = 0; i < count; ++i) ::new (static_cast<void*>(data + i)) T(value);
    m_word = reinterpret_cast<uintptr_t>(data);
    m_count = m_capacity = count;
}

template <class T>
void DynArray<T>::CopyFrom(const DynArray& other) {
    const int32_t n = other.m_count;
    if (n == 0) {
        m_word = other.m_capacity == 0 ? other.m_word : 0;
        m_count = m_capacity = 0;
        return;
    }
    T* data = AllocElements(n, kMemTagMisc);
    const T* src = other.Data();
    if constexpr (kTrivial) {
        std::memcpy(static_cast<void*>(data), static_cast<const void*>(src), static_cast<size_t>(n) * sizeof(T));
    } else {
        for (int32_t i = 0; i < n; ++i) ::new (static_cast<void*>(data + i)) T(src[i]);
    }
    m_word = reinterpret_cast<uintptr_t>(data);
    m_count = m_capacity = n;
}

template <class T>
DynArray<T>::DynArray(const DynArray& other) {
    CopyFrom(other);
}

template <class T>
DynArray<T>::DynArray(DynArray&& other) noexcept
    : m_count(other.m_count), m_capacity(other.m_capacity), m_word(other.m_word) {
    if (other.m_capacity != 0) {
        other.m_word = 0;
        other.m_count = other.m_capacity = 0;
    }
}

template <class T>
DynArray<T>& DynArray<T>::operator=(const DynArray& other) {
    if (this == &other) return *this;
    if (m_capacity != 0 && other.m_count > 0 && Aliases(other.Data())) {
        DynArray copy(other);  // the source lives inside our own elements
        *this = std::move(copy);
        return *this;
    }
    ReleaseStorage();
    CopyFrom(other);
    return *this;
}

template <class T>
DynArray<T>& DynArray<T>::operator=(DynArray&& other) noexcept {
    if (this == &other) return *this;
    ReleaseStorage();
    m_count = other.m_count;
    m_capacity = other.m_capacity;
    m_word = other.m_word;
    if (other.m_capacity != 0) {
        other.m_word = 0;
        other.m_count = other.m_capacity = 0;
    }
    return *this;
}

template <class T>
void DynArray<T>::Reserve(int32_t n) {
    if (n <= m_capacity) return;
    GrowTo(n);
}

template <class T>
template <class... Args>
T& DynArray<T>::Emplace(Args&&... args) {
    // Fields are read once: a store of an int32-sized element may alias them.
    const int32_t count = m_count;
    if (count < m_capacity) [[likely]] {
        T* slot = Storage() + count;
        ::new (static_cast<void*>(slot)) T(std::forward<Args>(args)...);
        m_count = count + 1;
        return *slot;
    }
    if constexpr (kPassByValue && sizeof...(Args) == 1 &&
                  (std::is_same_v<std::remove_cvref_t<Args>, T> && ...)) {
        return GrowAndAppendValue(args...);
    } else {
        return GrowAndEmplace(std::forward<Args>(args)...);
    }
}

template <class T>
T* DynArray<T>::GrowTo(int32_t newCapacity) {
    const int32_t count = m_count;
    const int32_t capacity = m_capacity;
    T* old = Storage();
    T* fresh = AllocElements(newCapacity, capacity == 0 ? container_detail::TagFromWord(m_word) : kMemTagMisc);
    if (capacity != 0) {
        Relocate(fresh, old, count);
        container_detail::FreeBlock(old);
    } else {
        // Lent storage (count > 0): copy the elements, leave the lender's alone.
        for (int32_t i = 0; i < count; ++i) ::new (static_cast<void*>(fresh + i)) T(old[i]);
    }
    m_word = reinterpret_cast<uintptr_t>(fresh);
    m_capacity = newCapacity;
    return fresh;
}

template <class T>
__attribute__((noinline)) T& DynArray<T>::GrowAndAppendValue(T value) {
    const int32_t count = m_count;
    const int32_t capacity = m_capacity;
    // The first allocation (tag, lent storage) and doublings near the int32
    // limit take the general path.
    if (capacity == 0 || capacity > INT32_MAX / 2) [[unlikely]] return GrowAndEmplace(value);
    T* old = Storage();
    T* fresh = AllocElements(capacity * 2, kMemTagMisc);
    std::memcpy(static_cast<void*>(fresh), static_cast<const void*>(old), static_cast<size_t>(count) * sizeof(T));
    container_detail::FreeBlock(old);
    fresh[count] = value;
    m_word = reinterpret_cast<uintptr_t>(fresh);
    m_capacity = capacity * 2;
    m_count = count + 1;
    return fresh[count];
}

template <class T>
template <class... Args>
__attribute__((noinline)) T& DynArray<T>::GrowAndEmplace(Args&&... args) {
    const int32_t count = m_count;
    const int32_t capacity = m_capacity;
    const int32_t grown = capacity == 0 ? 1 : CheckedCount(int64_t{capacity} * 2);
    const int32_t newCapacity = std::max(grown, CheckedCount(int64_t{count} + 1));
    T* old = Storage();
    T* fresh = AllocElements(newCapacity, capacity == 0 ? container_detail::TagFromWord(m_word) : kMemTagMisc);
    // Construct the new element first: the arguments may refer to the old storage.
    ::new (static_cast<void*>(fresh + count)) T(std::forward<Args>(args)...);
    if (capacity != 0) {
        Relocate(fresh, old, count);
        container_detail::FreeBlock(old);
    } else {
        for (int32_t i = 0; i < count; ++i) ::new (static_cast<void*>(fresh + i)) T(old[i]);
    }
    m_word = reinterpret_cast<uintptr_t>(fresh);
    m_capacity = newCapacity;
    m_count = count + 1;
    return fresh[count];
}

template <class T>
T* DynArray<T>::Resize(int32_t n, const T& fill) {
    if (n < 0) n = 0;
    if (n > m_count) {
        if (n > m_capacity) {
            if (Aliases(&fill)) {
                T copy(fill);
                return Resize(n, copy);
            }
            Reserve(n);
        }
        T* data = Data();
        for (int32_t i = m_count; i < n; ++i) ::new (static_cast<void*>(data + i)) T(fill);
    } else if (m_capacity != 0) {
        T* data = Data();
        Destroy(data + n, data + m_count);
    }
    m_count = n;
    return Data() + n;
}

template <class T>
template <class Source>
T* DynArray<T>::InsertN(int32_t index, int32_t n, Source source) {
    const int32_t needed = CheckedCount(int64_t{m_count} + n);
    if (m_capacity < needed) {
        const int32_t doubled = m_capacity == 0 ? 1 : CheckedCount(int64_t{m_capacity} * 2);
        const int32_t newCapacity = std::max(doubled, needed);
        T* fresh = AllocElements(newCapacity, FirstTag());
        for (int32_t i = 0; i < n; ++i) ::new (static_cast<void*>(fresh + index + i)) T(source(i));
        T* old = Data();
        if (m_capacity != 0) {
            Relocate(fresh, old, index);
            Relocate(fresh + index + n, old + index, m_count - index);
            container_detail::FreeBlock(old);
        } else {
            for (int32_t i = 0; i < index; ++i) ::new (static_cast<void*>(fresh + i)) T(old[i]);
            for (int32_t i = index; i < m_count; ++i) ::new (static_cast<void*>(fresh + i + n)) T(old[i]);
        }
        m_word = reinterpret_cast<uintptr_t>(fresh);
        m_capacity = newCapacity;
        m_count = needed;
        return fresh + index;
    }

    T* data = Data();
    const int32_t tail = m_count - index;
    if (tail < n) {
        // Inserted elements that land past the old end are constructed there,
        // the tail is moved behind them, the rest overwrite the old tail slots.
        for (int32_t i = tail; i < n; ++i) ::new (static_cast<void*>(data + index + i)) T(source(i));
        for (int32_t i = 0; i < tail; ++i) ::new (static_cast<void*>(data + index + n + i)) T(std::move(data[index + i]));
        for (int32_t i = 0; i < tail; ++i) data[index + i] = source(i);
    } else {
        // The last n elements move into the raw storage past the end, the rest of
        // the tail shifts up by n from the back, and the n slots are assigned.
        for (int32_t i = 0; i < n; ++i) ::new (static_cast<void*>(data + m_count + i)) T(std::move(data[m_count - n + i]));
        std::move_backward(data + index, data + m_count - n, data + m_count);
        for (int32_t i = 0; i < n; ++i) data[index + i] = source(i);
    }
    m_count = needed;
    return data + index;
}

template <class T>
T* DynArray<T>::InsertRange(T* position, const T* first, const T* last) {
    const int32_t index = position == nullptr ? 0 : static_cast<int32_t>(position - Data());
    const int64_t n = last - first;
    if (n <= 0) return Data() + index;
    if (Aliases(first)) {
        DynArray copy(*this);  // the range lives in this array; insert from a copy
        const int32_t from = static_cast<int32_t>(first - Data());
        return InsertRange(Data() + index, copy.Data() + from, copy.Data() + from + n);
    }
    return InsertN(index, CheckedCount(n), [first](int32_t i) -> const T& { return first[i]; });
}

template <class T>
T* DynArray<T>::InsertCopies(T* position, int32_t n, const T& value) {
    const int32_t index = position == nullptr ? 0 : static_cast<int32_t>(position - Data());
    if (n <= 0) return Data() + index;
    const T copy(value);  // value may be one of our own elements
    return InsertN(index, n, [&copy](int32_t) -> const T& { return copy; });
}

template <class T>
T* DynArray<T>::EraseRange(T* first, T* last) {
    T* data = Data();
    const int32_t from = static_cast<int32_t>(first - data);
    const int32_t n = static_cast<int32_t>(last - first);
    if (n <= 0) return first;
    T* newEnd = std::move(last, data + m_count, first);
    Destroy(newEnd, data + m_count);
    m_count -= n;
    return data + from;
}

// Copy-constructs [first, last) into raw storage at destination; returns the end
// of the destination. A null destination (no storage) constructs nothing and
// gives null back.
template <class T>
T* UninitializedCopy(T* destination, const T* first, const T* last) {
    if (destination == nullptr) return nullptr;
    for (; first != last; ++first, ++destination) ::new (static_cast<void*>(destination)) T(*first);
    return destination;
}

// Constructs a copy of value in every slot of the raw storage [first, last);
// returns last. A null range start (no storage) constructs nothing.
template <class T>
T* UninitializedFill(T* first, T* last, const T& value) {
    if (first == nullptr) return last;
    for (T* slot = first; slot != last; ++slot) ::new (static_cast<void*>(slot)) T(value);
    return last;
}

}  // namespace qel
