// A small table of weak references to looping effects, each under a key: the
// effects stay alive only as long as their objects exist, and a dead one is
// replaced the next time its key is asked for. Main thread only.
#pragma once
#include <cstdint>

#include "core/containers/weak_ref.h"

class LoopEffect;

// Points target at source's object (releasing what target held).
void AssignWeakRef(qel::WeakRef& target, const qel::WeakRef& source);
// Both dead or empty, or both naming the same live object.
bool SameWeakRef(qel::WeakRef& a, qel::WeakRef& b);

class KeyedRefs {
public:
    static constexpr int32_t kCapacity = 8;
    static constexpr int32_t kFree = -1;
    struct Entry {
        int32_t key = kFree;
        qel::WeakRef ref;
    };

    // A reference to the key's object; empty when the key is absent.
    qel::WeakRef FindKeyedRef(int32_t key);
    // The entry now holding the key (its reference emptied): the first entry
    // that is free, dead or empty, else the next unused one; -1 when all eight
    // hold live references.
    int32_t AddKeyedRef(int32_t key);
    // Stores the reference at index; -1 beyond the entries in use. An empty
    // reference frees the entry's key.
    int32_t SetKeyedRef(int32_t index, const qel::WeakRef& reference);
    // Frees the key's entry; its index, or -1 when absent.
    int32_t ClearKeyedRef(int32_t key);
    // Lets go of every reference (keys stay).
    void ReleaseKeyedRefs();

    // Stops every live effect of the table (argument 4) and empties it.
    static void StopAll(KeyedRefs& table);
    // Stops the target's effects, then moves the source's live references into
    // it (dead ones are dropped from the source).
    static void TakeOver(KeyedRefs& target, KeyedRefs& source);

    int32_t count = 0;
    Entry entries[kCapacity];
};

// The effect of a key, or null when absent or dead.
LoopEffect* KeyedRefs_GetEffect(KeyedRefs& table, int32_t key);
