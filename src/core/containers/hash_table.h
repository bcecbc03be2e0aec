// A chained hash table whose bucket counts come from a fixed table of primes.
// Every node carries its 32-bit hash, so growing re-links nodes into the new
// buckets without hashing a key again or moving a node. A node links to the next
// of its bucket by a 32-bit arena offset, so the link and the hash share one
// 8-byte word: a table of 4-byte keys and values has 16-byte nodes, which come
// from the game heap's 16-byte pool. The table grows (never
// shrinks) when an insertion would put more elements than buckets, unless its
// may-grow flag is cleared. Buckets and nodes come from the default allocator.
//
// One thread at a time; no locking.
#pragma once
#include <cstdint>
#include <functional>
#include <new>
#include <type_traits>
#include <utility>

#include "core/containers/dyn_array.h"
#include "core/memory/arena.h"

namespace qel {

// Bucket counts, ascending.
inline constexpr uint32_t kHashTablePrimes[28] = {
    53u,        97u,        193u,       389u,       769u,        1543u,       3079u,
    6151u,      12289u,     24593u,     49157u,     98317u,      196613u,     393241u,
    786433u,    1572869u,   3145739u,   6291469u,   12582917u,   25165843u,   50331653u,
    100663319u, 201326611u, 402653189u, 805306457u, 1610612741u, 3221225473u, 4294967291u};

// The largest bucket count a table can hold: its buckets live in a DynArray,
// whose count is an int32.
inline constexpr uint32_t kHashTableMaxBuckets = 1610612741u;

// The smallest prime of the table not below request. A request above
// kHashTableMaxBuckets ends the process with a clear message instead of asking
// for billions of buckets.
uint32_t HashTable_BucketCountFor(uint32_t request);

// Default hash: integers, enums and pointers folded to 32 bits. Tables of other
// keys pass their own hasher.
template <class Key>
struct HashTableHasher {
    uint32_t operator()(const Key& key) const {
        if constexpr (std::is_pointer_v<Key>) {
            const uint64_t v = reinterpret_cast<uintptr_t>(key) >> 4;  // blocks are 16-aligned
            return static_cast<uint32_t>(v ^ (v >> 32));
        } else {
            static_assert(std::is_integral_v<Key> || std::is_enum_v<Key>, "pass a hasher for this key type");
            const uint64_t v = static_cast<uint64_t>(key);
            return static_cast<uint32_t>(v ^ (v >> 32));
        }
    }
};

// Where a node at an arena offset lies; never called with 0. Nodes exist only
// after the default allocator (and so the arena) is built.
inline void* HashNodeAt(uint32_t offset) { return reinterpret_cast<void*>(detail::g_arenaBase + offset); }
// The arena offset of a node, checked: nodes come from the default allocator,
// whose blocks all lie in the arena above its base.
uint32_t HashNodeOffset(const void* node);

template <class Payload>
struct HashNode {
    uint32_t nextOffset;  // arena offset of the next node of the bucket; 0 at its end
    uint32_t hash;
    Payload payload;

    HashNode* Next() const { return nextOffset ? static_cast<HashNode*>(HashNodeAt(nextOffset)) : nullptr; }
    void SetNext(const HashNode* node) { nextOffset = node ? HashNodeOffset(node) : 0; }
};

template <class Key, class Value, class Hasher = HashTableHasher<Key>, class KeyEqual = std::equal_to<Key>>
class HashTable {
public:
    struct Entry {
        Key key;
        Value value;
    };
    using Node = HashNode<Entry>;

    // {node, table}; the node is null at the end.
    class Iterator {
    public:
        Iterator(Node* node, const HashTable* table) : m_node(node), m_table(table) {}
        Entry& operator*() const { return m_node->payload; }
        Entry* operator->() const { return &m_node->payload; }
        Node* GetNode() const { return m_node; }
        Iterator& operator++() {
            if (HashTable::Node* next = m_node->Next()) {
                m_node = next;
            } else {
                m_node = m_table->FirstNodeFrom(m_table->BucketOf(m_node->hash) + 1);
            }
            return *this;
        }
        bool operator==(const Iterator& other) const { return m_node == other.m_node; }
        bool operator!=(const Iterator& other) const { return m_node != other.m_node; }

    private:
        Node* m_node;
        const HashTable* m_table;
    };

    HashTable() = default;
    HashTable(const HashTable&) = delete;
    HashTable& operator=(const HashTable&) = delete;
    ~HashTable() { Clear(); }

    int32_t Count() const { return m_count; }
    uint32_t BucketCount() const { return static_cast<uint32_t>(m_buckets.Count()); }
    bool MayGrow() const { return m_mayGrow; }
    void SetMayGrow(bool mayGrow) { m_mayGrow = mayGrow; }

    // Gives a table without buckets the smallest prime not below request; a table
    // that has buckets keeps them (its nodes are placed by that count).
    void InitBuckets(uint32_t request) {
        if (m_buckets.Count() != 0) return;
        const uint32_t count = HashTable_BucketCountFor(request);
        m_buckets.SetDataWord(kMemTagContainer);
        m_buckets.InsertCopies(m_buckets.end(), static_cast<int32_t>(count), nullptr);
    }

    // Grows to the smallest prime not below request when that is above the
    // current bucket count and the table may grow; nodes keep their stored hash.
    void Resize(uint32_t request) {
        if (!m_mayGrow || request <= BucketCount()) return;
        const uint32_t count = HashTable_BucketCountFor(request);
        if (count <= BucketCount()) return;
        DynArray<Node*> fresh(static_cast<int32_t>(count), nullptr, kMemTagContainer);
        std::swap(m_buckets, fresh);
        for (Node* head : fresh) {
            while (head != nullptr) {
                Node* node = head;
                head = node->Next();
                Node*& bucket = m_buckets[static_cast<int32_t>(node->hash % count)];
                node->SetNext(bucket);
                bucket = node;
            }
        }
        // fresh now holds the old buckets and frees them on leaving.
    }

    Iterator Begin() const { return Iterator(FirstNodeFrom(0), this); }
    Iterator begin() const { return Begin(); }
    Iterator end() const { return Iterator(nullptr, this); }

    Value* Find(const Key& key) {
        Node* node = FindNode(key, Hasher()(key));
        return node ? &node->payload.value : nullptr;
    }
    const Value* Find(const Key& key) const { return const_cast<HashTable*>(this)->Find(key); }

    // Inserts {key, value} when the key is absent. Returns the stored value and
    // whether it was inserted (an existing value is left unchanged).
    std::pair<Value*, bool> Insert(const Key& key, const Value& value) {
        const uint32_t hash = Hasher()(key);
        uint32_t buckets = BucketCount();
        uint32_t index = 0;
        if (buckets != 0) {
            index = hash % buckets;
            for (Node* node = m_buckets[static_cast<int32_t>(index)]; node != nullptr; node = node->Next()) {
                if (node->hash == hash && KeyEqual()(node->payload.key, key)) return {&node->payload.value, false};
            }
        }
        if (buckets == 0) InitBuckets(static_cast<uint32_t>(m_count) + 1);
        if (static_cast<uint32_t>(m_count) >= BucketCount()) Resize(static_cast<uint32_t>(m_count) + 1);
        if (BucketCount() != buckets) {
            buckets = BucketCount();
            index = hash % buckets;
        }
        Node* node = static_cast<Node*>(container_detail::AllocBlock(sizeof(Node), kMemTagMisc));
        ::new (static_cast<void*>(&node->payload)) Entry{key, value};
        node->hash = hash;
        Node*& bucket = m_buckets[static_cast<int32_t>(index)];
        node->SetNext(bucket);
        bucket = node;
        ++m_count;
        return {&node->payload.value, true};
    }

    // False when the key is absent.
    bool Erase(const Key& key) {
        if (m_buckets.Count() == 0) return false;
        const uint32_t hash = Hasher()(key);
        Node* previous = nullptr;
        Node*& head = m_buckets[static_cast<int32_t>(BucketOf(hash))];
        for (Node* node = head; node != nullptr; previous = node, node = node->Next()) {
            if (node->hash == hash && KeyEqual()(node->payload.key, key)) {
                if (previous != nullptr) {
                    previous->nextOffset = node->nextOffset;
                } else {
                    head = node->Next();
                }
                FreeNode(node);
                --m_count;
                return true;
            }
        }
        return false;
    }

    // Frees every node; the buckets stay.
    void Clear() {
        for (Node*& head : m_buckets) {
            while (head != nullptr) {
                Node* node = head;
                head = node->Next();
                FreeNode(node);
            }
        }
        m_count = 0;
    }

private:
    uint32_t BucketOf(uint32_t hash) const { return hash % BucketCount(); }
    Node* FirstNodeFrom(uint32_t bucket) const {
        const uint32_t count = BucketCount();
        for (; bucket < count; ++bucket) {
            if (Node* node = m_buckets[static_cast<int32_t>(bucket)]) return node;
        }
        return nullptr;
    }
    Node* FindNode(const Key& key, uint32_t hash) const {
        const uint32_t count = BucketCount();
        if (count == 0) return nullptr;
        for (Node* node = m_buckets[static_cast<int32_t>(hash % count)]; node != nullptr; node = node->Next()) {
            if (node->hash == hash && KeyEqual()(node->payload.key, key)) return node;
        }
        return nullptr;
    }
    static void FreeNode(Node* node) {
        node->payload.~Entry();
        container_detail::FreeBlock(node);
    }

    DynArray<Node*> m_buckets;
    int32_t m_count = 0;
    bool m_mayGrow = true;
};

}  // namespace qel
