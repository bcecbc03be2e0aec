#include "game/player/player_point_lists.h"

void PlayerPointLists::AddInstance(Instance* instance) {
    if (instance == nullptr || instance == owner.Get() || Contains(instance)) return;
    qel::InstanceHandle handle;
    handle.Set(instance);
    if (handle.Get() != nullptr) m_instances.Append(handle);
}

void PlayerPointLists::RemoveInstance(const Instance* instance) {
    for (qel::InstanceHandle* h = m_instances.begin(); h != m_instances.end();) {
        // Entries of instances that died since are dropped on the way.
        if (h->Get() == nullptr || h->Get() == instance) {
            h = m_instances.Erase(h);
        } else {
            ++h;
        }
    }
}

bool PlayerPointLists::Contains(const Instance* instance) const {
    if (instance == nullptr) return false;
    for (const qel::InstanceHandle* h = m_instances.begin(); h != m_instances.end(); ++h)
        if (h->Get() == instance) return true;
    return false;
}

void PlayerPointLists::AddInstanceChecked(Instance* instance) {
    if (instance == nullptr) return;
    const bool player = INSTANCE_GetPlayer(instance) != nullptr || (instance->flags & kInstanceFlagPlayer);
    if (player && (instance->owner == nullptr || !(instance->owner->flags & kPlayerOwnerAllowsPoints))) return;
    AddInstance(instance);
}
