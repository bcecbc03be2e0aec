#include "game/player/inventory_packets.h"

#include <memory>

#include "data/objects/object_tracker.h"
#include "data/objects/player_banks.h"
#include "game/player/inventory.h"
#include "game/player/player_manager.h"
#include "instance/record/instance.h"
#include "net/network_manager.h"
#include "net/packets.h"
#include "core/tracker/game_flow_state.h"

namespace {

constexpr int32_t kWeaponList = 1;

template <class P, class... Args>
void Broadcast(const Player* player, Args... args) {
    uint16_t id = 0;
    if (!PLAYER_GetLocalNetworkId(player, &id)) return;
    if (NetworkManagerPC* net = GetNetworkManager()) net->BroadcastPacket(P(id, args...));
}

}  // namespace

bool PLAYER_GetLocalNetworkId(const Player* player, uint16_t* networkId) {
    if (player == nullptr || player->m_instance == nullptr || player->m_instance->localController == nullptr) return false;
    if (networkId) *networkId = player->m_instance->localController->networkId;
    return true;
}

void InvArtifactChangePacket_SendEquip(Player* player, int32_t slot, int32_t id) {
    if (player == nullptr) return;
    player->m_inventory->EquipArtifact(slot, id);
    Broadcast<InvArtifactChangePacket>(player, id, slot);
}

void InvRelicChangePacket_SendEquip(Player* player, int32_t id) {
    if (player == nullptr) return;
    player->m_inventory->EquipRelic(id);
    Broadcast<InvRelicChangePacket>(player, id);
}

bool InvWeaponChangePacket_PutApplies(int32_t player, int32_t weapon, bool forced) {
    if (PlayerManager::GetPlayer(player) == nullptr) return false;
    if (!forced && GameFlow::Mode() == GameFlow::kModePaused) return false;
    return PlayerBank_FindWeapon(weapon) != nullptr;
}

void InvWeaponChangePacket_SendPut(int32_t player, int32_t slot, int32_t weapon, bool forced) {
    if (!InvWeaponChangePacket_PutApplies(player, weapon, forced)) return;
    Player* p = PlayerManager::GetPlayer(player);
    const PlayerWeaponEntry* entry = PlayerBank_FindWeapon(weapon);
    p->m_inventory->AddItemByObjectId(entry->objects[0], false, false, slot);
    Broadcast<InvWeaponChangePacket>(p, slot, weapon, true);
}

void Inventory::SendEquipData() const {
    NetworkManagerPC* net = GetNetworkManager();
    if (net == nullptr || owner == nullptr || owner->localController == nullptr) return;
    const uint16_t id = owner->localController->networkId;
    {
        const ItemList& list = lists[kWeaponList];
        for (int32_t slot = 0; slot < list.entries.Count(); ++slot) {
            const Instance* item = list.entries[slot].first.Get();
            if (item == nullptr || item->object == nullptr) continue;
            // The weapon of the item's object, by the weapon bank's key.
            for (int32_t i = 0; const PlayerWeaponEntry* weapon = PlayerBank_WeaponAt(i); ++i) {
                if (weapon->objects[0] != item->object->objectId) continue;
                net->BroadcastPacket(InvWeaponChangePacket(id, slot, weapon->key, true));
                break;
            }
        }
    }
    for (int32_t slot = 0; slot < 2; ++slot)
        net->BroadcastPacket(InvArtifactChangePacket(id, artifactSlots[slot].id, slot));
    net->BroadcastPacket(InvRelicChangePacket(id, relicSlot.id));
    net->BroadcastPacket(SetCurWeaponFromSlotPacket(id, lists[kWeaponList].current));
}

void InvWeaponChangePacket_SendRemove(int32_t player, int32_t slot) {
    Player* p = PlayerManager::GetPlayer(player);
    if (p == nullptr) return;
    p->m_inventory->RemoveSlot(kWeaponList, slot);
    Broadcast<InvWeaponChangePacket>(p, slot, -1, false);
}
