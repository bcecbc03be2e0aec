/*
 * Keeps the installed entry routine and the shared empty target, and lets a random target spend
 * its entries in one go.
 */
#include "anim/anim_target.h"

#include "core/math/random.h"
#include "core/memory/allocator.h"

namespace {

AnimTargetEntryRoutine s_entryRoutine = nullptr;

// Destroyed at exit like any static object.
qel::AnimTarget s_emptyTarget;

}  // namespace

void ANIM_SetTargetEntryRoutine(AnimTargetEntryRoutine routine) { s_entryRoutine = routine; }
AnimTargetEntryRoutine ANIM_GetTargetEntryRoutine() { return s_entryRoutine; }

namespace qel {

void AnimTarget::ClearEntries() {
    for (void* entry : entries) GetDefaultAllocator()->Free(entry);
    entries.Clear();
}

void RandomTarget::Apply(AnimProcessor* processor) {
    if (entries.Count() == 0) return;
    // The modulo needs the count above zero: a draw of 7 with 3 entries picks entry 1.
    const uint32_t i = GlobalRandomGenerator().Next() % static_cast<uint32_t>(entries.Count());
    if (s_entryRoutine != nullptr) s_entryRoutine(processor, entries[static_cast<int32_t>(i)]);
    // The routine must not keep the entry, which is freed here whether applied or not.
    ClearEntries();
}

AnimTarget& AnimTarget_Empty() { return s_emptyTarget; }

}  // namespace qel
