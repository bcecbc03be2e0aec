/*
 * Keeps a separate list of target entries for each player index and resolves their handles
 * whenever it is searched. Entries whose instance has gone are skipped by the searches but stay
 * stored until the next removal or clear. The markup functions keep their pointer on the player
 * itself, not in the registry.
 */
#include "game/player/player_targets.h"

#include <algorithm>

#include "game/player/player_manager.h"

void PlayerTargetRegistry::Register(Instance* instance, int32_t list, uint32_t mask, uint32_t value) {
    if (instance == nullptr || instance->serial == 0) return;
    for (Entry& e : m_entries) {
        // Instance, list and value together form the key. Registering masks 2 and then 4 under one
        // key leaves a single entry with mask 6; a different value adds a second entry.
        if (e.instance.Get() != instance || e.list != list || e.value != value) continue;
        e.mask |= mask;
        return;
    }
    Entry entry;
    entry.instance.Set(instance);
    entry.list = list;
    entry.mask = mask;
    entry.value = value;
    m_entries.push_back(entry);
}

void PlayerTargetRegistry::Remove(const Instance* instance, int32_t list) {
    // Entries whose instance is gone go too: nothing can resolve them again.
    std::erase_if(m_entries, [&](const Entry& e) {
        Instance* held = e.instance.Get();
        // The dead entries of every list go, not just those of `list`.
        return held == nullptr || (held == instance && e.list == list);
    });
}

int32_t PlayerTargetRegistry::Count(int32_t list) const {
    return static_cast<int32_t>(std::count_if(m_entries.begin(), m_entries.end(), [&](const Entry& e) {
        return e.list == list && e.instance.Get() != nullptr;
    }));
}

bool PlayerTargetRegistry::Holds(const Instance* instance, int32_t list) const {
    // Without the null test, a dead entry, which resolves to null, would match a null instance.
    return instance != nullptr && std::any_of(m_entries.begin(), m_entries.end(), [&](const Entry& e) {
               return e.list == list && e.instance.Get() == instance;
           });
}

PlayerTargetRegistry* PLAYER_GetTargetRegistry(int32_t player) {
    if (player < 0 || player >= PlayerManager::kMaxPlayers || PlayerManager::GetPlayer(player) == nullptr)
        return nullptr;
    // The registries are static, so entries outlast the player object at that index.
    static PlayerTargetRegistry s_registries[PlayerManager::kMaxPlayers];
    return &s_registries[player];
}

MarkupItem* PLAYER_GetTargetMarkup(int32_t player) {
    const Player* p = PlayerManager::GetPlayer(player);
    return p != nullptr ? p->targetMarkup : nullptr;
}

void PLAYER_SetTargetMarkup(int32_t player, MarkupItem* item) {
    if (Player* p = PlayerManager::GetPlayer(player)) p->targetMarkup = item;
}
