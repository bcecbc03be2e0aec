/*
 * Takes instances out of play in two stages. Kill, Remove and ScriptRemove only set bits on the
 * record and tell scripts and sounds; INSTANCE_DestroyKilled or INSTANCE_RemoveUnitInstances later
 * walks the active list and hands killed records to INSTANCE_Destroy. That function blocks pool
 * allocation, tells the outside world, returns the record to the pool and then frees its
 * components through ReleaseComponents. The order inside the tear-down matters, because later
 * steps still read the record and its definition. Service and game hooks may be unset, and each is
 * tested before it is called.
 */
#include "instance/birth/instance_kill.h"
#include "instance/record/instance_geometries.h"

#include "instance/model/anim_graph_holder.h"
#include "instance/model/bone_motion.h"
#include "instance/model/instance_collision_shapes.h"

#include "instance/messages/instance_events.h"
#include "instance/messages/trigger_watchers.h"
#include "instance/markup/markup_manager.h"
#include "instance/birth/spline_player.h"

#include "anim/anim_component.h"
#include "core/memory/allocator.h"
#include "data/objects/object_definition.h"
#include "data/objects/object_tracker.h"
#include "instance/record/tracked_instances.h"
#include "instance/record/game_notifier.h"
#include "instance/messages/instance_attach.h"
#include "instance/birth/instance_birth.h"
#include "instance/record/instance_game_hooks.h"
#include "instance/messages/instance_message.h"
#include "instance/record/instance_pool.h"
#include "instance/values/instance_script.h"
#include "instance/record/instance_services.h"
#include "render/layer/dynamic_light.h"
#include "render/layer/instance_drawable.h"
#include "script/script_caller.h"
#include "script/script_dispatcher_manager.h"
#include "script/script_object.h"

namespace {

// Definition second word.
constexpr uint32_t kDefinitionKeepSavedRecord = 0x80;
// Written by INSTANCE_Destroy into the object's definition, not into the instance, so it outlives
// the record that caused it.
constexpr uint32_t kDefinitionLeftBirthUnit = 0x10000000;
// Definition first word.
constexpr uint32_t kDefinitionTrackedByFlag = 0x40000;
// Tested against the low byte of the definition's first word; INSTANCE_ScriptRemove then sends a
// message in place of removing.
constexpr uint8_t kDefinitionFirstByteFamilyRemoves = 0x4;
// Two bits of the instance's flags2, set together when a ragdoll is destroyed with
// markSwitchedOff.
constexpr uint32_t kRagdollSwitchedOff = 0x80200000u;

// Does not own the instances: INSTANCE_Destroy takes a record out by address, so a reused record
// is not listed under its former object.
qel::DynArray<Instance*>* s_trackedByFlag = nullptr;

// The getter returns a const block, while the destroy pass has to set a bit in the definition's
// second word.
ObjectDefinitionBlock* MutableBlock(const Instance* instance) {
    return const_cast<ObjectDefinitionBlock*>(INSTANCE_GetDefinitionBlock(instance));
}

void Free(void* block) {
    if (block != nullptr) qel::GetDefaultAllocator()->Free(block);
}

// The script hears of the destruction while its object still works; only then is it stopped, its
// data freed and its binding to the instance cut. The hold is released before the pointer is
// cleared. An instance that answers the keep-bound query with non-zero keeps its script object
// untouched.
void ReleaseScriptObject(Instance* instance) {
    qel::ScriptObject* object = instance->scriptObject;
    if (object == nullptr) return;
    if (INSTANCE_Query(instance, kQueryKeepScriptBound) != 0) return;
    qel::ScriptCaller(object).CallInstanceDestroyed();
    object->StopObject();
    object->FreeData();
    INSTANCE_BindScriptInstance(object, nullptr);
    instance->scriptHold.Release();
    instance->scriptObject = nullptr;
}

// Frees the per-chain buffers first, then the array, then the holder, since each is reached
// through the next. Buffers of a chain without the active bit are not freed here.
void FreeChains(Instance* instance) {
    InstanceChains* chains = instance->chains;
    if (chains == nullptr) return;
    for (int32_t i = 0; i < chains->count && chains->chains != nullptr; ++i) {
        InstanceChain& c = chains->chains[i];
        if (c.flags & kInstanceChainActive) {
            Free(c.current);
            // Both pointers may name the same buffer, which must be freed once only.
            if (c.previous != c.current) Free(c.previous);
        }
    }
    Free(chains->chains);
    Free(chains);
    instance->chains = nullptr;
}

// One allocation is freed and the four matrix pointers are only cleared. The two buffering bits go
// with them, so no flag describes buffers that are no longer there.
void FreeBoneBuffers(Instance* instance) {
    Free(instance->boneBlock);
    instance->boneBlock = nullptr;
    instance->boneBufferA = instance->boneBufferB = nullptr;
    instance->boneMatrices = instance->prevBoneMatrices = nullptr;
    instance->matrixFlags &= static_cast<uint8_t>(~(kMatrixFlagDoubleBuffered | kMatrixFlagFlippedWhileDoubleBuffered));
}

// Steps after the record is back on the free list: the components.
void ReleaseComponents(Instance* instance, const InstanceServiceHooks& hooks) {
    // Runs while allocation is still blocked, so the record can't be handed out although it is
    // already back in the pool. Pointers are cleared after their release, which keeps the next
    // user of the record from finding old components.
    FreeChains(instance);
    if (void* cloth = INSTANCE_RemoveComponentFromMap(instance, kComponentCloth)) {
        if (hooks.destroyCloth != nullptr) hooks.destroyCloth(instance, cloth);
    }
    if (hooks.removeDistanceWeighted != nullptr) hooks.removeDistanceWeighted(instance);
    AnimComponent::Destroy(instance->anim);
    instance->anim = nullptr;
    INSTANCE_DestroyAnimGraph(instance);
    // False: the instance is going away, so the switched-off bits are not wanted.
    INSTANCE_DestroyRagdoll(instance, false);
    INSTANCE_ReleaseDrawable(instance);
    MARKUP_FreeList(instance);
    instance->geometryHolder = nullptr;
    // Its short-lived collision shapes go back to the world with their records.
    INSTANCE_ReleaseShapeTable(instance);
    INSTANCE_DestroyBoneMotion(instance);
    WATCHERS_ReleaseInstance(instance);
    // Its sounds are let go (they fade out on their own) before the component
    // that tracks them goes.
    const InstanceGameHooks& game = INSTANCE_GetGameHooks();
    // The hook needs the sound component, so the pointer is cleared only after the call.
    if (instance->sound != nullptr && game.releaseSounds != nullptr) game.releaseSounds(instance);
    instance->sound = nullptr;
    Free(instance->modelState);
    instance->modelState = nullptr;
    // A light left naming the record would follow whatever reuses it.
    INSTANCE_RemoveDynamicLights(instance, -1);
    FreeBoneBuffers(instance);
    INSTANCE_DestroyGeometries(instance);
    // Either of the two physics pointers is enough to call the hook, and it is called once even
    // when both are set.
    if ((instance->rigidBody != nullptr || instance->physicsProxy != nullptr) && hooks.destroyPhysics != nullptr)
        hooks.destroyPhysics(instance);
    Free(instance->extra);
    instance->extra = nullptr;
    INSTANCE_DestroySplinePlayer(instance);
    if (game.destroyHealth != nullptr) game.destroyHealth(instance);
    if (game.familyRelease != nullptr) game.familyRelease(instance);
    Free(instance->extra2);
    instance->extra2 = nullptr;
}

}  // namespace

// Made on first use, so a caller may ask at any time and gets an empty list before anything was
// tracked.
qel::DynArray<Instance*>& INSTANCE_GetTrackedByFlagList() {
    // Never destroyed: the engine arena behind its storage may be gone at exit.
    if (s_trackedByFlag == nullptr) s_trackedByFlag = new qel::DynArray<Instance*>();
    return *s_trackedByFlag;
}

// Does nothing for a null instance, one without a sound component, or when no hook is installed.
void INSTANCE_CommandSounds(Instance* instance, int32_t command) {
    const auto send = INSTANCE_GetGameHooks().commandSounds;
    if (instance != nullptr && instance->sound != nullptr && send != nullptr) send(instance, command);
}

// Only marks the record; it stays in the active list and usable until a destroy pass reaches it.
// Killing twice sets the same bit again, but on a client the settle hook also runs again.
void INSTANCE_Kill(Instance* instance) {
    if (instance == nullptr) return;
    // A co-op client settles the sections of a composite it kills that have
    // not entered a state yet, as the host's sections have.
    const InstanceServiceHooks& hooks = INSTANCE_GetServiceHooks();
    // A missing isOnline hook counts as offline; a missing isHost hook counts as not being the
    // host, so the sections are then settled.
    if (hooks.isOnline != nullptr && hooks.isOnline() && (hooks.isHost == nullptr || !hooks.isHost())) {
        if (const auto settle = INSTANCE_GetGameHooks().settleCompositeSections) settle(instance);
    }
    instance->flags |= kInstanceFlagKilled;
}

// Dying is separate from killed: the destroy passes ignore it, but INSTANCE_Destroy reports the
// intro as dead only when it is set. Returns its argument, null included.
Instance* INSTANCE_SetDying(Instance* instance) {
    if (instance != nullptr) instance->flags |= kInstanceFlagDying;
    return instance;
}

void INSTANCE_Remove(Instance* instance) {
    if (instance == nullptr) return;
    // Must go first: INSTANCE_DestroyKilled takes the killed bit off anything that still has the
    // kept-in-play bit, and the removal would be lost.
    instance->flags &= ~kInstanceFlagKeptInPlay;
    // An id of zero means nothing is held. The held instance is looked up by id, so one that has
    // gone already is simply skipped.
    if (instance->attachment.heldID != 0) {
        if (Instance* held = INSTANCE_FindByIntroUniqueID(instance->attachment.heldID)) held->flags &= ~kInstanceFlagHeld;
    }
    // The script and the dispatchers are told before the dying and killed bits are set by this
    // call.
    if (qel::ScriptObject* object = instance->scriptObject) {
        qel::ScriptCaller(object).CallInstanceRemoved();
        if (qel::ScriptDispatcherManager* manager = qel::GetDispatcherManager()) manager->BroadcastInstanceDied(object);
    }
    INSTANCE_SetDying(instance);
    INSTANCE_Kill(instance);
}

// Guards against running the removed event and the broadcast a second time for an instance that
// waits for the destroy pass.
void INSTANCE_RemoveIfAlive(Instance* instance) {
    if (instance == nullptr || (instance->flags & kInstanceFlagKilled)) return;
    INSTANCE_Remove(instance);
}

void INSTANCE_ScriptRemove(Instance* instance) {
    if (instance == nullptr) return;
    const ObjectDefinitionBlock* block = INSTANCE_GetDefinitionBlock(instance);
    if (block != nullptr && (static_cast<uint8_t>(block->flags) & kDefinitionFirstByteFamilyRemoves)) {
        // Such an object is left alone here: no sound command, no dying bit, no kill. What follows
        // depends on how it handles the message.
        INSTANCE_PostMessage(instance, kMsgRemoveSpecial, 0);
        return;
    }
    const InstanceServiceHooks& hooks = INSTANCE_GetServiceHooks();
    INSTANCE_CommandSounds(instance, kSoundCommandStop);
    const bool online = hooks.isOnline != nullptr && hooks.isOnline();
    const bool networked = hooks.isNetworkedKind != nullptr && hooks.isNetworkedKind(instance);
    // Offline, or for a kind that isn't networked, the instance is removed outright. Online and
    // networked, it is removed only without a net controller and with netOrigin other than 2. For
    // example, no controller and netOrigin 2 gives only the dying bit, so the destroy pass leaves
    // the record in place.
    if (!online || !networked || (instance->netController == nullptr && instance->netOrigin != 2)) {
        INSTANCE_Remove(instance);
    } else {
        INSTANCE_SetDying(instance);
    }
}

// The first walk settles the kept-in-play bits and finds out whether there is work; the second
// destroys. An instance with both bits loses its kill and doesn't count, so a frame with only such
// instances ends after one walk.
void INSTANCE_DestroyKilled() {
    bool any = false;
    for (Instance* i = INSTANCE_FirstActive(); i != nullptr; i = INSTANCE_NextActive(i)) {
        if ((i->flags & kInstanceFlagKeptInPlay) && (i->flags & kInstanceFlagKilled)) i->flags &= ~kInstanceFlagKilled;
        if (!(i->flags & kInstanceFlagKeptInPlay) && (i->flags & kInstanceFlagKilled)) any = true;
    }
    if (!any) return;
    for (Instance* i = INSTANCE_FirstActive(); i != nullptr;) {
        // Fetched before the destroy, which returns the record to the pool and takes it off the
        // list being walked.
        Instance* next = INSTANCE_NextActive(i);
        if (i->flags & kInstanceFlagKilled) INSTANCE_Destroy(i, false);
        i = next;
    }
}

void INSTANCE_Destroy(Instance* instance, bool unitUnload) {
    // A zero serial marks a record with nothing to tear down. This return comes before allocation
    // is blocked, so the block and unblock calls stay paired.
    if (instance == nullptr || instance->serial == 0) return;
    const InstanceServiceHooks& hooks = INSTANCE_GetServiceHooks();
    // The record goes back to the free list before its components are freed:
    // nothing may take it (or any other) while it is being torn down.
    INSTANCE_BlockAllocation(true);
    ReleaseScriptObject(instance);
    ObjectDefinitionBlock* block = MutableBlock(instance);
    // Compares the unit the instance lives in with the one it was born in; a difference is noted
    // on the definition.
    if (instance->streamUnitID != instance->birthUnitID && block != nullptr) block->flags2 |= kDefinitionLeftBirthUnit;
    if (instance->sceneEntity != nullptr && hooks.releaseSceneEntity != nullptr) hooks.releaseSceneEntity(instance);
    instance->sceneEntity = nullptr;
    INSTANCE_ClearBirthWatchersOf(instance);
    GetGameNotifier()->OnInstanceRemoved(instance);
    // Read into a local with zero for a missing definition, so without one the definition can't
    // ask for the saved record to be kept.
    const uint32_t second = block != nullptr ? block->flags2 : 0;
    // The saved record is dropped only when three things agree: this is no unit unload, the
    // definition lacks bit 0x80 and the instance lacks its own keep bit. Any one of them keeps it.
    if (!unitUnload && !(second & kDefinitionKeepSavedRecord) && !(instance->flags2 & kInstanceFlag2KeepSaved))
        if (const auto remove = INSTANCE_GetGameHooks().removeIntroRecord) remove(instance->introUniqueID);
    if (instance->markup != nullptr) {
        if (VQMarkupManager* markup = GetMarkupManager()) markup->RemoveInstanceMarkup(instance);
        if (hooks.removeMarkup != nullptr) hooks.removeMarkup(instance);
    }
    // Sent while the instance still has its attachments, its unique id and its components, so
    // handlers can still use them.
    INSTANCE_PostMessage(instance, kMsgDestroyed, 0);
    if (instance->attachment.parentInstance != nullptr) INSTANCE_Detach(&instance->attachment);
    if (instance->attachment.firstChild != nullptr) INSTANCE_DetachChildren(&instance->attachment);
    if (hooks.removeDynamicLights != nullptr) hooks.removeDynamicLights(instance);
    // Taken before the unregister call, because markDead needs the id after it.
    const uint32_t id = instance->introUniqueID;
    INSTANCE_UnregisterUniqueID(instance);
    // Only a dying instance is reported dead. A unit unload sets just the killed bit, so an
    // instance that was merely unloaded is not reported.
    if (const auto markDead = INSTANCE_GetGameHooks().markIntroDead; (instance->flags & kInstanceFlagDying) && markDead)
        markDead(id);
    // The class setup function runs a second time as the tear-down, told apart by the tearing-down
    // bit. An instance whose setup never finished skips it.
    if (instance->flags & kInstanceFlagSetupDone) {
        instance->flags |= kInstanceFlagTearingDown;
        INSTANCE_RunClassSetup(instance);
    }
    INSTANCE_ReturnToPool(instance);
    INSTANCE_UnlinkCategory(instance);
    ReleaseComponents(instance, hooks);
    // The definition is still needed here, which is why this stands before the object's user is
    // released.
    if (block != nullptr && (block->flags & kDefinitionTrackedByFlag)) {
        qel::DynArray<Instance*>& list = INSTANCE_GetTrackedByFlagList();
        for (Instance** p = list.begin(); p != list.end(); ++p) {
            if (*p != instance) continue;
            list.Erase(p);
            // Erasing shifts the array under the pointer, so the walk must not go on.
            break;
        }
    }
    // The second argument is true for an ordinary destroy and false for a unit unload.
    if (hooks.dropControllers != nullptr) hooks.dropControllers(instance, !unitUnload);
    instance->netController = instance->localController = nullptr;
    // The last instance of an object may take its file (and the definition)
    // with it: nothing below reads the definition.
    ObjectTracker_ReleaseUser(instance->object);
    INSTANCE_FreeAuxData(instance);
    // Last, so that no new instance can take the record while any part of the old one is being
    // freed.
    INSTANCE_BlockAllocation(false);
}

// The unit an instance lives in decides over the one it was born in: with both equal to unitID it
// is destroyed, not just cut loose. A survivor is saved before its intro pointers are cleared.
void INSTANCE_RemoveUnitInstances(int32_t unitID, bool save) {
    const InstanceServiceHooks& hooks = INSTANCE_GetServiceHooks();
    bool any = false;
    for (Instance* i = INSTANCE_FirstActive(); i != nullptr; i = INSTANCE_NextActive(i)) {
        if (i->streamUnitID == unitID) {
            if (save && hooks.saveInstance != nullptr) hooks.saveInstance(i);
            i->flags |= kInstanceFlagKilled;
            any = true;
        } else if (i->birthUnitID == unitID) {
            if (save && hooks.saveInstance != nullptr) hooks.saveInstance(i);
            i->intro = nullptr;
            i->overrides = nullptr;
        }
    }
    if (!any) return;
    for (Instance* i = INSTANCE_FirstActive(); i != nullptr;) {
        Instance* next = INSTANCE_NextActive(i);
        // Goes by the killed bit alone, so instances killed earlier are destroyed in this walk
        // too, under the unload rules.
        if (i->flags & kInstanceFlagKilled) INSTANCE_Destroy(i, true);
        i = next;
    }
}

void TrackedInstances_KillAll() {
    TrackedInstances& list = GetTrackedInstances();
    // The handle yields null once its instance is gone, and such entries are only cleared. A live
    // instance is detached before its removal.
    for (qel::InstanceHandle& handle : list) {
        if (Instance* instance = handle.Get()) {
            INSTANCE_Detach(&instance->attachment);
            INSTANCE_RemoveIfAlive(instance);
        }
        handle = qel::InstanceHandle{};
    }
    list.Clear();
}

void INSTANCE_ReleaseDrawable(Instance* instance) {
    if (instance == nullptr || instance->drawable == nullptr) return;
    // Non-null only for the drawable kind made at birth, which is deleted directly; for the rest
    // the hook decides.
    if (qel::InstanceDrawable* own = qel::InstanceDrawable::FromDrawable(instance->drawable)) {
        delete own;
    } else if (const InstanceServiceHooks& hooks = INSTANCE_GetServiceHooks(); hooks.releaseDrawable != nullptr) {
        hooks.releaseDrawable(instance);
    }
    instance->drawable = nullptr;
}

bool INSTANCE_DestroyRagdoll(Instance* instance, bool markSwitchedOff) {
    void* ragdoll = instance->ragdoll;
    // Cleared before the hook runs, so a nested call finds no ragdoll and returns false instead of
    // destroying it twice.
    instance->ragdoll = nullptr;
    if (ragdoll == nullptr) return false;
    const InstanceServiceHooks& hooks = INSTANCE_GetServiceHooks();
    if (hooks.destroyRagdoll != nullptr) hooks.destroyRagdoll(instance, ragdoll);
    if (markSwitchedOff) instance->flags2 |= kRagdollSwitchedOff;
    return true;
}
