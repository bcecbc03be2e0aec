// The point lists' picks the combat states make: a list's target, chosen at
// most once between two updates of the lists, and whether an instance is a
// target a list accepts now.
#include "game/player/player_point_lists.h"

#include "instance/instance.h"
#include "instance/instance_message.h"

namespace {

constexpr int32_t kQueryTargetable = 30;
// Second flag word: switched off, and out of targeting.
constexpr uint32_t kFlags2SwitchedOff = 1u << 21;
constexpr uint32_t kFlags2Untargetable = 1u << 25;
// Second flag word: the instance is some list's choice.
constexpr uint32_t kFlags2Chosen = 1u << 26;

bool Targetable(Instance* instance) {
    if (instance == nullptr) return false;
    if ((instance->flags2 & (kFlags2SwitchedOff | kFlags2Untargetable)) != 0) return false;
    return INSTANCE_Query(instance, kQueryTargetable) != 0;
}

}  // namespace

Instance* PlayerPointLists::PickTarget(int32_t list) { return GetTarget(list); }

Instance* PlayerPointLists::GetTarget(int32_t list) {
    if (list < 0 || list >= kLists) return nullptr;
    ListChoice& c = choices[list];
    if (c.chosen.instance != nullptr) {
        Instance* chosen = c.chosen.Get();
        // Gone altogether: the lists' update lets go of it.
        if (chosen == nullptr) return nullptr;
        if (!Targetable(chosen)) {
            chosen->flags2 &= ~kFlags2Chosen;
            c.flags &= ~(kChosenFromOutside | kChosenOut);
            c.chosen = qel::InstanceHandle{};
        }
    }
    const bool nothingChosen = c.chosen.Get() == nullptr;
    if ((c.flags & kChosenFromOutside) == 0 && ((c.flags & kLocked) == 0 || nothingChosen))
        SetChosen(list, ChooseBest(list));
    return c.chosen.Get();
}

bool PlayerPointLists::IsValidTarget(Instance* instance, int32_t list) {
    if (list < 0 || list >= kLists || instance == nullptr) return false;
    if (!Contains(instance)) return false;
    // Every registered point is in sight until the lists test lines of sight.
    return Targetable(instance);
}

Instance* PlayerPointLists::ChooseBest(int32_t list) {
    if (list < 0 || list >= kLists) return nullptr;
    choices[list].flags |= kChosenFromOutside;
    const Instance* self = owner.Get();
    for (const qel::InstanceHandle* h = m_instances.begin(); h != m_instances.end(); ++h) {
        Instance* candidate = h->Get();
        if (candidate != nullptr && candidate != self && Targetable(candidate)) return candidate;
    }
    return nullptr;
}

void PlayerPointLists::SetChosen(int32_t list, Instance* instance) {
    if (list < 0 || list >= kLists) return;
    ListChoice& c = choices[list];
    if (Instance* previous = c.chosen.Get(); previous != nullptr && previous != instance)
        previous->flags2 &= ~kFlags2Chosen;
    c.chosen.Set(instance);
    if (Instance* chosen = c.chosen.Get()) chosen->flags2 |= kFlags2Chosen;
    c.flags |= kChosenFromOutside;
}
