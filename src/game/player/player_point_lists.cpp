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

qel::InstanceHandle* PlayerPointLists::ChosenTarget(int32_t list) {
    return list >= 0 && list < kLists ? &choices[list].chosen : nullptr;
}

Instance* PlayerPointLists::PickTarget() { return choices[0].chosen.Get(); }

void PlayerPointLists::ChooseInstance(int32_t list, Instance* instance) {
    if (list < 0 || list >= kLists) return;
    ListChoice& c = choices[list];
    c.chosen.Set(instance);
    if (c.chosen.Get() == nullptr) {
        c.flags = 0;
        return;
    }
    c.flags |= kLocked | kChosenFromOutside;
    c.lockTime = -1.0f;
}

void PlayerPointLists::ClearChosen(int32_t list) {
    if (list >= 0 && list < kLists) choices[list].chosen = qel::InstanceHandle{};
}

void PlayerPointLists::ClearLock(int32_t list) {
    if (list < 0 || list >= kLists) return;
    choices[list].lockTime = 0.0f;
    choices[list].flags &= ~kLocked;
}

void PlayerPointLists::Update(float dt) {
    for (ListChoice& c : choices) {
        if (c.lockTime > 0.0f) {
            c.lockTime -= dt;
            if (c.lockTime <= 0.0f) {
                c.lockTime = 0.0f;
                c.flags &= ~kLocked;
            }
        }
        c.flags &= ~kChosenFromOutside;
        if (c.chosen.Get() == nullptr) c.chosen = qel::InstanceHandle{};
    }
}
