// Anim targets: objects an animation processor applies to itself to steer its
// animation toward something in the world. The player code derives its own
// from AnimTarget; RandomTarget applies one of its entries, chosen at random,
// once.
#pragma once
#include <cstdint>

#include "core/containers/dyn_array.h"

class AnimProcessor;

// What applies one entry of a random target to a processor: the player code's
// routine over the entry's animation-step records, installed at start-up (null:
// entries are dropped unapplied).
using AnimTargetEntryRoutine = void (*)(AnimProcessor* processor, const void* entry);
void ANIM_SetTargetEntryRoutine(AnimTargetEntryRoutine routine);
AnimTargetEntryRoutine ANIM_GetTargetEntryRoutine();

namespace qel {

class AnimTarget {
public:
    AnimTarget() = default;
    // Frees the entries it still holds, then their storage.
    virtual ~AnimTarget() { ClearEntries(); }
    AnimTarget(const AnimTarget&) = delete;
    AnimTarget& operator=(const AnimTarget&) = delete;

    virtual void Apply(AnimProcessor*) {}

    // Frees every entry through the default allocator; the storage stays.
    void ClearEntries();

    DynArray<void*> entries;   // owned blocks from the default allocator
};

class RandomTarget : public AnimTarget {
public:
    // One entry, chosen by the global generator, goes to the entry routine;
    // then every entry is freed, so the target acts once.
    void Apply(AnimProcessor* processor) override;
};

// The empty target that exists for the whole run.
AnimTarget& AnimTarget_Empty();

}  // namespace qel
