// The player's target point lists: the instances whose points the player may
// aim at, grab or interact with. Least form: the fourteen category lists, their
// groups and their choosing are not built; the record keeps which instances are
// registered, so the level start and the point-list code share one record.
// Main thread only.
#pragma once
#include <cstdint>

#include "core/containers/dyn_array.h"
#include "instance/instance_handle.h"

// The owner flag that lets a player character into the point lists.
inline constexpr uint32_t kPlayerOwnerAllowsPoints = 0x8;

class PlayerPointLists {
public:
    // Registers the instance's points; the owner itself and an instance already
    // registered are not added again. Null does nothing.
    void AddInstance(Instance* instance);
    // AddInstance, except that a player character is added only when its
    // owner has flag 8.
    void AddInstanceChecked(Instance* instance);
    // Drops the instance's entries.
    void RemoveInstance(const Instance* instance);
    // Whether the instance is registered and still live.
    bool Contains(const Instance* instance) const;
    // The player's own character.
    qel::InstanceHandle owner;

private:
    qel::DynArray<qel::InstanceHandle> m_instances;
};
