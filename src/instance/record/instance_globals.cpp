/*
 * Keeps the instance system's process-wide state and the slots of resettable objects in two
 * file-level statics. The release empties the first in a fixed order and leaves the slots alone,
 * since their objects belong to whoever registered them.
 */
#include "instance/record/instance_globals.h"

#include "core/memory/allocator.h"
#include "instance/record/instance_game_hooks.h"
#include "physics/multibody_system.h"
#include "physics/sweep_and_prune.h"

namespace {
InstanceGlobals s_globals;
ResettableGlobal* s_resettable[kResettableGlobalCount] = {};
}  // namespace

InstanceGlobals& GetInstanceGlobals() { return s_globals; }

void ReleaseInstanceGlobals() {
    if (const auto release = INSTANCE_GetGameHooks().releaseSharedEnemyRecord) release();
    SweepAndPrune::Destroy(s_globals.broadPhase);
    s_globals.broadPhase = nullptr;
    ReleaseMultibodySystem();
    for (void*& block : s_globals.blocks) {
        if (block != nullptr) qel::GetDefaultAllocator()->Free(block);
        block = nullptr;
    }
    // The global is cleared before Cleanup runs, so code called from there finds null instead of
    // an object about to be deleted.
    if (InstanceSystemObject* object = s_globals.object) {
        s_globals.object = nullptr;
        object->Cleanup();
        delete object;
    }
    s_globals.flags = 0;
}

void SetResettableGlobal(int32_t slot, ResettableGlobal* object) {
    if (slot >= 0 && slot < kResettableGlobalCount) s_resettable[slot] = object;
}

ResettableGlobal* GetResettableGlobal(int32_t slot) {
    return slot >= 0 && slot < kResettableGlobalCount ? s_resettable[slot] : nullptr;
}

void ResetGlobalObjects() {
    for (ResettableGlobal* object : s_resettable) {
        if (object != nullptr) object->Reset();
    }
}
