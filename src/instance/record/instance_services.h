// What the instance model asks of the subsystems above it (object families,
// sound, the render layer, physics, networking, markup). Those libraries
// depend on this one, so each installs its entries at start-up
// (INSTANCE_SetServiceHooks merges the non-null ones); an entry left null does
// nothing and answers 0 or false.
#pragma once
#include <cstdint>

struct Instance;
class InstanceNetworkController;

struct InstanceServiceHooks {
    // Object families: the shared family message filter ({id, data}), the
    // play mode of an animation track, playing another instance's object
    // animation, and the instance's rigid body or proxy going away.
    uintptr_t (*handleFlagMessages)(Instance* instance, int32_t id, uintptr_t data) = nullptr;
    void (*setAnimPlayMode)(Instance* instance, int32_t track, int32_t mode) = nullptr;
    void (*playAnimFromObject)(Instance* instance, Instance* source, int32_t entry, int32_t start, int32_t blend,
                               int32_t mode) = nullptr;
    void (*destroyPhysics)(Instance* instance) = nullptr;
    // True for objects replicated in an online session (families 6, 47, 79 or
    // definition first byte bit 2).
    bool (*isNetworkedKind)(const Instance* instance) = nullptr;
    // Render layer and scene.
    void (*removeDynamicLights)(Instance* instance) = nullptr;
    void (*releaseDrawable)(Instance* instance) = nullptr;
    void (*releaseSceneEntity)(Instance* instance) = nullptr;
    void (*moveSceneEntity)(Instance* instance, int32_t unitID, bool global) = nullptr;
    // The scene entity draws the instance's drawable from now on (after the
    // drawable was replaced).
    void (*setSceneDrawable)(Instance* instance) = nullptr;
    // Physics: cloth (component 14) with its strands, the distance-weighted
    // registry, the ragdoll's bone bodies.
    void (*destroyCloth)(Instance* instance, void* cloth) = nullptr;
    // At birth: the cloth component of an object with cloth, stored by the
    // physics side in the component map and registered by distance.
    void (*createCloth)(Instance* instance) = nullptr;
    void (*removeDistanceWeighted)(Instance* instance) = nullptr;
    void (*destroyRagdoll)(Instance* instance, void* ragdoll) = nullptr;
    // Networking: the session's state and the drop of an instance's controllers.
    bool (*isOnline)() = nullptr;
    bool (*isHost)() = nullptr;
    void (*dropControllers)(Instance* instance, bool broadcast) = nullptr;
    // One controller the instance no longer holds leaves the manager's tables.
    void (*dropController)(InstanceNetworkController* controller) = nullptr;
    // Markup of the instance's model leaving the markup manager.
    void (*removeMarkup)(Instance* instance) = nullptr;
    // The instance's save into the save buffer when its unit is dumped.
    void (*saveInstance)(Instance* instance) = nullptr;
};

void INSTANCE_SetServiceHooks(const InstanceServiceHooks& hooks);
// Clears every entry (tests).
void INSTANCE_ClearServiceHooks();
const InstanceServiceHooks& INSTANCE_GetServiceHooks();
