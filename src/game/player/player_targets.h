// Each player's target registry: the instances a player may target, each
// under a list number with a mask bit and a value, held by handle so that a
// destroyed instance simply stops resolving. Memory only, main thread only.
#pragma once
#include <cstdint>
#include <vector>

#include "instance/record/instance_handle.h"

// The list and mask a unit script registers its targets under.
inline constexpr int32_t kTargetListUnit = 1;
inline constexpr uint32_t kTargetMaskUnit = 2;

class PlayerTargetRegistry {
public:
    struct Entry {
        qel::InstanceHandle instance;
        int32_t list = 0;
        uint32_t mask = 0;
        uint32_t value = 0;
    };

    // Registers the instance under `list`; the same instance and value under
    // the same list is kept once (its mask is or-ed in). Null or dead: nothing.
    void Register(Instance* instance, int32_t list, uint32_t mask, uint32_t value);
    // Removes every entry of the instance under `list`.
    void Remove(const Instance* instance, int32_t list);
    // Live entries of a list.
    int32_t Count(int32_t list) const;
    bool Holds(const Instance* instance, int32_t list) const;
    const std::vector<Entry>& Entries() const { return m_entries; }
    void Clear() { m_entries.clear(); }

private:
    std::vector<Entry> m_entries;
};

// Player i's registry; null when the player manager has no player i.
PlayerTargetRegistry* PLAYER_GetTargetRegistry(int32_t player);

// The markup item player i targets (the targeting code sets it and clears it
// before the item goes); null without one or without player i.
struct MarkupItem;
MarkupItem* PLAYER_GetTargetMarkup(int32_t player);
void PLAYER_SetTargetMarkup(int32_t player, MarkupItem* item);
