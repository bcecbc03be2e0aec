/*
 * Keeps up to eight weak references under integer keys, in a flat array of which the first count
 * entries are in use. A caller takes a slot with AddKeyedRef and fills it with SetKeyedRef;
 * lookups scan from the front, so the first entry with a key wins. Freed entries stay inside count
 * and are taken again later. StopAll and TakeOver also act on the effects behind the references.
 */
#include "instance/record/keyed_refs.h"

#include "render/layer/loop_effect.h"

namespace {
constexpr int32_t kStopArgument = 4;
}  // namespace

void AssignWeakRef(qel::WeakRef& target, const qel::WeakRef& source) { target = source; }

bool SameWeakRef(qel::WeakRef& a, qel::WeakRef& b) { return a.Get() == b.Get(); }

qel::WeakRef KeyedRefs::FindKeyedRef(int32_t key) {
    for (int32_t i = 0; i < count; ++i)
        if (entries[i].key == key) return entries[i].ref;
    return qel::WeakRef();
}

// Does not look for an entry that already has the key. Until SetKeyedRef stores a live reference
// the slot still counts as empty, so a second call in between gets the same index.
int32_t KeyedRefs::AddKeyedRef(int32_t key) {
    int32_t index = -1;
    for (int32_t i = 0; i < count && index < 0; ++i) {
        if (entries[i].key == kFree || entries[i].ref.Get() == nullptr) index = i;
    }
    if (index < 0) {
        if (count == kCapacity) return -1;
        index = count++;
    }
    entries[index].key = key;
    entries[index].ref = qel::WeakRef();
    return index;
}

int32_t KeyedRefs::SetKeyedRef(int32_t index, const qel::WeakRef& reference) {
    if (index < 0 || index >= count) return -1;
    AssignWeakRef(entries[index].ref, reference);
    // A reference whose object is already dead frees the key too; count stays, leaving a hole for
    // AddKeyedRef.
    if (entries[index].ref.Get() == nullptr) entries[index].key = kFree;
    return index;
}

int32_t KeyedRefs::ClearKeyedRef(int32_t key) {
    for (int32_t i = 0; i < count; ++i) {
        if (entries[i].key != key) continue;
        entries[i].key = kFree;
        entries[i].ref = qel::WeakRef();
        return i;
    }
    return -1;
}

void KeyedRefs::ReleaseKeyedRefs() {
    for (Entry& e : entries) e.ref = qel::WeakRef();
}

void KeyedRefs::StopAll(KeyedRefs& table) {
    for (int32_t i = 0; i < table.count; ++i) {
        Entry& e = table.entries[i];
        if (e.key == kFree) continue;
        if (auto* effect = e.ref.Get<LoopEffect>()) effect->Stop(kStopArgument);
        e.ref = qel::WeakRef();
    }
    // Keys past count may keep old values; nothing reads them before AddKeyedRef or TakeOver
    // overwrites them.
    table.count = 0;
}

void KeyedRefs::TakeOver(KeyedRefs& target, KeyedRefs& source) {
    StopAll(target);
    for (int32_t i = 0; i < source.count; ++i) {
        Entry& e = source.entries[i];
        if (e.key == kFree) continue;
        if (e.ref.Get() == nullptr) {
            // Only the reference is emptied; the key stays in the source.
            e.ref = qel::WeakRef();
            continue;
        }
        if (target.count == kCapacity) break;
        Entry& to = target.entries[target.count++];
        to.key = e.key;
        to.ref = e.ref;
    }
}

LoopEffect* KeyedRefs_GetEffect(KeyedRefs& table, int32_t key) {
    for (int32_t i = 0; i < table.count; ++i)
        if (table.entries[i].key == key) return table.entries[i].ref.Get<LoopEffect>();
    return nullptr;
}
