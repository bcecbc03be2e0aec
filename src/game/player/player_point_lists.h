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

    // Each list's choice: the chosen target, its lock time (counted down
    // while above 0; -1 a lock without time-out) and its flags (bit 0
    // locked, bit 1 chosen from outside). Least form: nothing chooses by the
    // lists' tests yet, so a choice stands until it is cleared or dies.
    static constexpr int32_t kLists = 14;
    static constexpr uint32_t kLocked = 0x1, kChosenFromOutside = 0x2;
    // The chosen-target handle of list i; null outside 0-13.
    qel::InstanceHandle* ChosenTarget(int32_t list);
    // List 0's chosen target (the pick aiming goes toward), null without one.
    Instance* PickTarget();
    // Chooses the instance from outside, locked without time-out.
    void ChooseInstance(int32_t list, Instance* instance);
    void ClearChosen(int32_t list);
    // The lock value 0 and the lock bit cleared.
    void ClearLock(int32_t list);
    // Lock times count down by dt; a dead chosen target is dropped.
    void Update(float dt);
    struct ListChoice {
        qel::InstanceHandle chosen;
        float lockTime = 0.0f;
        uint32_t flags = 0;
    };
    ListChoice choices[kLists];

    // ---- Picks for the combat states (player_point_targets.cpp) ----
    // List bit 3: the chosen target sits in the out group.
    static constexpr uint32_t kChosenOut = 0x8;
    // List i's target for the owner's player: a chosen target that became
    // untargetable (flags2 bit 21 or 25, or query 30 answering 0) is dropped
    // first; then, unless a choice was made since the last Update (bit 1) or
    // a locked choice stands, the best registered target is chosen. A chosen
    // instance that no longer exists gives null and stays for Update. Null
    // outside 0-13.
    Instance* PickTarget(int32_t list);
    Instance* GetTarget(int32_t list);
    // Whether `instance` is a registered, live and targetable entry that the
    // player can see for list i.
    bool IsValidTarget(Instance* instance, int32_t list);
    // The first live, targetable registered instance (sets bit 1), or null.
    Instance* ChooseBest(int32_t list);
    // Makes `instance` list i's choice (null: none) and sets bit 1.
    void SetChosen(int32_t list, Instance* instance);

private:
    qel::DynArray<qel::InstanceHandle> m_instances;
};
