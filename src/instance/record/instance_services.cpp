/*
 * Keeps one table of function pointers through which the instance code calls the layers above it.
 * Each layer merges its own entries in, and callers read the table by reference and test an entry
 * before calling it.
 */
#include "instance/record/instance_services.h"

namespace {
InstanceServiceHooks s_hooks;

// A null leaves the earlier entry standing, so layers can install in turn; a later non-null entry
// replaces the earlier one.
template <class T>
void Merge(T& into, T from) {
    if (from != nullptr) into = from;
}
}  // namespace

// A new hook needs its own line here, or it stays null whatever a layer passes.
void INSTANCE_SetServiceHooks(const InstanceServiceHooks& h) {
    Merge(s_hooks.handleFlagMessages, h.handleFlagMessages);
    Merge(s_hooks.setAnimPlayMode, h.setAnimPlayMode);
    Merge(s_hooks.playAnimFromObject, h.playAnimFromObject);
    Merge(s_hooks.destroyPhysics, h.destroyPhysics);
    Merge(s_hooks.isNetworkedKind, h.isNetworkedKind);
    Merge(s_hooks.removeDynamicLights, h.removeDynamicLights);
    Merge(s_hooks.releaseDrawable, h.releaseDrawable);
    Merge(s_hooks.releaseSceneEntity, h.releaseSceneEntity);
    Merge(s_hooks.setSceneDrawable, h.setSceneDrawable);
    Merge(s_hooks.moveSceneEntity, h.moveSceneEntity);
    Merge(s_hooks.destroyCloth, h.destroyCloth);
    Merge(s_hooks.createCloth, h.createCloth);
    Merge(s_hooks.removeDistanceWeighted, h.removeDistanceWeighted);
    Merge(s_hooks.destroyRagdoll, h.destroyRagdoll);
    Merge(s_hooks.isOnline, h.isOnline);
    Merge(s_hooks.isHost, h.isHost);
    Merge(s_hooks.dropControllers, h.dropControllers);
    Merge(s_hooks.dropController, h.dropController);
    Merge(s_hooks.removeMarkup, h.removeMarkup);
    Merge(s_hooks.saveInstance, h.saveInstance);
}

void INSTANCE_ClearServiceHooks() { s_hooks = InstanceServiceHooks{}; }

const InstanceServiceHooks& INSTANCE_GetServiceHooks() { return s_hooks; }
