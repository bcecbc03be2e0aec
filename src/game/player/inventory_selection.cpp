// The inventory's selection and pool steps that scripts drive.
#include <memory>

#include "core/util/routines.h"
#include "game/player/inventory.h"
#include "game/player/inventory_packets.h"
#include "game/player/player_manager.h"
#include "instance/instance.h"
#include "instance/instance_message.h"
#include "net/network_manager.h"
#include "net/packets.h"

namespace {
constexpr int32_t kWeaponList = 1;
constexpr int32_t kMessageWeaponDeselected = 345;
}  // namespace

void Inventory::SelectItem(int32_t list, int32_t entry, bool /*equip*/) {
    if (list < 0 || list >= kInventoryListCount) return;
    InventoryList& l = lists[list];
    if (entry < 0 || entry >= l.entries.Count()) return;
    l.selected = entry;
}

void Inventory::SetCurrentWeaponFromSlot(Player* player, int32_t entry) {
    if (player == nullptr) return;
    Inventory& inventory = *player->m_inventory;
    if (inventory.weaponListMode == 1)
        if (Instance* current = inventory.GetItemInstance(kWeaponList)) INSTANCE_PostMessage(current, kMessageWeaponDeselected, 0);
    inventory.SelectItem(kWeaponList, entry, true);
    uint16_t networkId = 0;
    if (!PLAYER_GetLocalNetworkId(player, &networkId)) return;
    if (NetworkManagerPC* net = GetNetworkManager())
        net->BroadcastPacket(std::make_unique<SetCurWeaponFromSlotPacket>(networkId, entry));
}

void Inventory::AddCounterClamped(int32_t counter, int32_t delta) {
    if (counter < 0 || counter >= kCounters) return;
    Counter& c = counters[counter];
    const int64_t value = static_cast<int64_t>(c.current) + delta;
    const int64_t top = c.maximum > 0 ? c.maximum : 0;
    c.current = static_cast<int32_t>(value < 0 ? 0 : (value > top ? top : value));
}

float Inventory::PoolFraction() const {
    qel::CounterPair pair;
    pair.dividend = counters[0].current > 0 ? static_cast<uint32_t>(counters[0].current) : 0;
    pair.divisor = counters[0].maximum > 0 ? static_cast<uint32_t>(counters[0].maximum) : 0;
    return qel::CounterPair_GetFraction(pair);
}
