// The family trace's fields of the small families.
#include <cstdio>

#include "instance/record/instance.h"
#include "objects/small/collectable_holder.h"
#include "instance/messages/instance_message.h"
#include "instance/record/instance_pool.h"
#include "objects/family/object_state.h"
#include "objects/small/small_families.h"
#include "objects/small/spawner.h"

// Writes at most one field, cut to size by snprintf. When no branch applies, out is left
// untouched, so the caller has to put a valid string there first.
void SMALLFAM_TraceText(const Instance* instance, char* out, size_t size) {
    if (instance == nullptr || out == nullptr || size == 0) return;
    auto* i = const_cast<Instance*>(instance);
    // A fade object without a record ends here with no text; the later branches are not tried.
    if (INSTANCE_HasFamily(i, kFamilyFadeObject)) {
        if (const auto* record = static_cast<const FadeObjectRecord*>(OBJSTATE_Get(i)))
            std::snprintf(out, size, " fade %.4f", static_cast<double>(record->value));
    } else if (const HolderRecord* holder = HOLDER_Get(i)) {
        std::snprintf(out, size, " hstate %d health %.2f", holder->state, static_cast<double>(holder->health));
    } else if (INSTANCE_HasFamily(i, kFamilySpawner)) {
        // The count comes through the spawner's query 364, not from its state directly.
        std::snprintf(out, size, " spawned %d", static_cast<int32_t>(INSTANCE_Query(i, 364)));
    }
}
