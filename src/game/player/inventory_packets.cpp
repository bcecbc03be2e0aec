/*
 * Keeps a player's gear the same on both co-op machines. The Send functions change the local
 * inventory first and then broadcast the change; the Receive functions turn a packet's network id
 * into an inventory, check the values and apply them without broadcasting themselves.
 * SendEquipData resends the whole equipment as a series of the same packets, in an order the
 * receiving checks depend on. PLAYER_InstallGearPacketHandlers connects the receiving side and
 * must run before incoming gear packets can have any effect.
 */
#include "game/player/inventory_packets.h"

#include <cstdint>
#include <memory>

#include "core/debug/debug_channel.h"
#include "core/debug/debug_channels.h"

#include "data/objects/object_tracker.h"
#include "data/objects/player_banks.h"
#include "game/player/inventory.h"
#include "game/player/player_manager.h"
#include "instance/record/instance.h"
#include "net/network_manager.h"
#include "net/gear_packets.h"
#include "net/packets.h"
#include "core/tracker/game_flow_state.h"

namespace {

constexpr int32_t kWeaponList = 1;

// Builds packet P from the player's network id followed by `args`. Without a local controller or a
// network manager nothing is sent, and the change the caller has already made locally stands.
template <class P, class... Args>
void Broadcast(const Player* player, Args... args) {
    uint16_t id = 0;
    if (!PLAYER_GetLocalNetworkId(player, &id)) return;
    if (NetworkManagerPC* net = GetNetworkManager()) net->BroadcastPacket(P(id, args...));
}

}  // namespace

// `networkId` may be null when only the answer matters, and it is left untouched on false.
bool PLAYER_GetLocalNetworkId(const Player* player, uint16_t* networkId) {
    if (player == nullptr || player->m_instance == nullptr || player->m_instance->localController == nullptr) return false;
    if (networkId) *networkId = player->m_instance->localController->networkId;
    return true;
}

// Takes slot before id, while EquipArtifact and the packet take id before slot. All are plain
// integers, so a swapped pair would still compile.
void InvArtifactChangePacket::SendEquip(Player* player, int32_t slot, int32_t id) {
    if (player == nullptr) return;
    player->m_inventory->EquipArtifact(id, slot);
    Broadcast<InvArtifactChangePacket>(player, id, slot);
}

void InvRelicChangePacket::SendEquip(Player* player, int32_t id) {
    if (player == nullptr) return;
    player->m_inventory->EquipRelic(id);
    Broadcast<InvRelicChangePacket>(player, id);
}

bool InvWeaponChangePacket_PutApplies(int32_t player, int32_t weapon, bool forced) {
    if (PlayerManager::GetPlayer(player) == nullptr) return false;
    if (!forced && GameFlow::Mode() == GameFlow::kModePaused) return false;
    return PlayerBank_FindWeapon(weapon) != nullptr;
}

// PutApplies has already shown that the player and the bank entry exist, which is why neither
// lookup is checked again.
void InvWeaponChangePacket::SendPut(int32_t player, int32_t slot, int32_t weapon, bool forced) {
    if (!InvWeaponChangePacket_PutApplies(player, weapon, forced)) return;
    Player* p = PlayerManager::GetPlayer(player);
    const PlayerWeaponEntry* entry = PlayerBank_FindWeapon(weapon);
    // Waits for the object to load, so the packet leaves only afterwards. The result is not
    // consulted: the packet goes out whether or not the item was given.
    p->m_inventory->AddItemByObjectId(entry->objects[0], false, false, slot);
    Broadcast<InvWeaponChangePacket>(p, slot, weapon, true);
}

namespace {

// The wire names a weapon by its bank key (what the scripts' puts name);
// an item whose object is no weapon of the bank goes by its object id.
int32_t WireWeaponOf(int32_t objectId) {
    // The loop ends at the first index for which the bank returns null. If a weapon with key 12
    // has 840 as its first object, 840 goes out as 12; an object 900 that no entry lists goes out
    // as 900.
    for (int32_t i = 0; const PlayerWeaponEntry* weapon = PlayerBank_WeaponAt(i); ++i)
        if (weapon->objects[0] == objectId) return weapon->key;
    return objectId;
}
// The reverse of WireWeaponOf: key 12 becomes object 840 again, and a number that is no bank key
// is taken as the object id itself.
int32_t ObjectOfWireWeapon(int32_t weapon) {
    const PlayerWeaponEntry* entry = PlayerBank_FindWeapon(weapon);
    return entry != nullptr ? entry->objects[0] : weapon;
}

}  // namespace

// Does nothing outside an online session or for an owner without a local controller, so a machine
// resends only the players it controls.
void Inventory::SendEquipData() const {
    NetworkManagerPC* net = GetNetworkManager();
    if (net == nullptr || !net->IsInOnlineSession() || owner == nullptr || owner->localController == nullptr) return;
    const uint16_t id = owner->localController->networkId;
    // Only owned items are sent, and the receiver only adds them, so this part can never take an
    // item away from the partner's copy.
    for (int32_t i = 0; i < kResentItems; ++i) {
        if (HasArtifact(i)) net->BroadcastPacket(AddToInventoryPacket(id, AddToInventoryPacket::kKindArtifact, i));
        if (HasWeaponIndex(i)) net->BroadcastPacket(AddToInventoryPacket(id, AddToInventoryPacket::kKindWeapon, i));
        if (HasRelic(i)) net->BroadcastPacket(AddToInventoryPacket(id, AddToInventoryPacket::kKindRelic, i));
    }
    // Slot 0 is the character's own weapon, which the partner gives it too.
    const ItemList& weapons = lists[kWeaponList];
    // Ascending order matters because the receiver refuses a put beyond its own count. If it holds
    // one slot, puts to 1, 2 and 3 each append in turn, but 3 sent first would be refused. An
    // empty slot goes out with the flag clear, which the receiver treats as a removal.
    for (int32_t slot = 1; slot < weapons.entries.Count(); ++slot) {
        const Instance* item = weapons.entries[slot].first.Get();
        if (item != nullptr && item->object != nullptr && item->object->objectData != nullptr)
            net->BroadcastPacket(InvWeaponChangePacket(id, slot, WireWeaponOf(item->object->objectId), true));
        else
            net->BroadcastPacket(InvWeaponChangePacket(id, slot, 0, false));
    }
    // Sent after the weapon slots, because ReceiveCurrentWeapon refuses a slot its list does not
    // have yet.
    net->BroadcastPacket(SetCurWeaponFromSlotPacket(id, weapons.current));
    for (int32_t slot = 0; slot < 2; ++slot)
        net->BroadcastPacket(InvArtifactChangePacket(id, artifactSlots[slot].id, slot));
    // Flag set also for an empty slot: the receiver's equip of -1 empties it.
    InvRelicChangePacket relic(id, relicSlot.id);
    relic.Record().flag = 1;
    net->BroadcastPacket(relic);
    // Carries the whole count, not a difference; ReceiveAmmo works out the change.
    net->BroadcastPacket(AmmoUpdatePacket(id, counterValue[0]));
}

// Goes through all players and leaves it to SendEquipData to skip those without a local
// controller.
void PLAYER_SendAllEquipment() {
    for (int32_t i = 0; i < PlayerManager::kMaxPlayers; ++i)
        if (const Player* player = PlayerManager::GetPlayer(i); player != nullptr && player->m_inventory != nullptr)
            player->m_inventory->SendEquipData();
}

// ---- the partner's changes ----------------------------------------------------------

namespace {

// Null when there is no network manager, the id is unknown or the instance is not a player's. The
// receivers then drop the packet without logging it.
Inventory* InventoryOf(uint16_t networkId) {
    const NetworkManagerPC* net = GetNetworkManager();
    Instance* instance = net != nullptr ? net->GetInstanceByNetworkId(networkId, 255) : nullptr;
    Player* player = instance != nullptr ? INSTANCE_GetPlayer(instance) : nullptr;
    return player != nullptr ? player->m_inventory : nullptr;
}

// What the partner sends is outside data: a slot or item the inventory has
// no place for is refused before the inventory sees it.
void Refuse(const char* kind, int32_t slot, int32_t item) {
    QEL_DPRINTF(g_dcOnlineMP, "%s refused: slot %d, item %d\n", kind, static_cast<int>(slot), static_cast<int>(item));
}

// An artifact or relic id the owned sets hold, or -1 (none).
bool TreasureIdFits(int32_t id) { return id >= -1 && id < Inventory::kTreasureBits; }

// A clear flag removes and a set flag puts, and the two have different limits. With three slots, a
// removal accepts 0 to 2 and a put accepts 0 to 3.
void ReceiveWeaponChange(const InvWeaponChangePacket& packet) {
    Inventory* inventory = InventoryOf(packet.NetworkId());
    if (inventory == nullptr) return;
    const int32_t slot = packet.First();
    const int32_t count = inventory->lists[kWeaponList].entries.Count();
    if (packet.Flag() == 0) {
        if (slot < 0 || slot >= count) return Refuse(InvWeaponChangePacket::kName, slot, packet.Second());
        if (!inventory->RemoveWeapon(slot))
            QEL_DPRINTF(g_dcOnlineMP, "InvWeaponChangePacket - Inv_RemoveWeaponFromWeaponSlot did not remove the "
                                      "weapon for some unknown reason\n");
        return;
    }
    // A put one past the end appends here as it did on the sender; further
    // out it would land in another slot than the sender's.
    const int32_t objectId = ObjectOfWireWeapon(packet.Second());
    // Refusing negative slots also keeps AddItemByObjectId off its path for them, which picks the
    // next slot itself and records the weapon as owned.
    if (slot < 0 || slot > count || objectId <= 0) return Refuse(InvWeaponChangePacket::kName, slot, packet.Second());
    // Passes true for notify and releaseOld, where SendPut passes false for both. The call blocks
    // until the object and its dependencies are loaded.
    if (inventory->AddItemByObjectId(objectId, true, true, slot))
        inventory->RefreshSelectedWeaponLevels();
    else
        QEL_DPRINTF(g_dcOnlineMP, "InvWeaponChangePacket - Inv_PutWeaponIntoWeaponSlot did not give a weapon to the "
                                  "player for some unknown reason\n");
}

void ReceiveArtifactChange(const InvArtifactChangePacket& packet) {
    Inventory* inventory = InventoryOf(packet.NetworkId());
    if (inventory == nullptr) return;
    const int32_t slot = packet.First();
    // A clear flag means empty the slot, whatever id came with it: flag 0 with id 9 equips -1.
    const int32_t id = packet.Flag() != 0 ? packet.Second() : -1;
    if (slot < 0 || slot > 1 || !TreasureIdFits(id)) return Refuse(InvArtifactChangePacket::kName, slot, id);
    inventory->EquipArtifact(id, slot);
}

void ReceiveRelicChange(const InvRelicChangePacket& packet) {
    Inventory* inventory = InventoryOf(packet.NetworkId());
    if (inventory == nullptr) return;
    const int32_t slot = packet.First();
    const int32_t id = packet.Flag() != 0 ? packet.Second() : -1;
    // There is a single relic slot, so any slot but 0 is refused.
    if (slot != 0 || !TreasureIdFits(id)) return Refuse(InvRelicChangePacket::kName, slot, id);
    inventory->EquipRelic(id, slot);
}

void ReceiveCurrentWeapon(const SetCurWeaponFromSlotPacket& packet) {
    Inventory* inventory = InventoryOf(packet.NetworkId());
    if (inventory == nullptr) return;
    const int32_t slot = packet.Entry();
    // Stricter than a put: the slot must already exist, so one equal to the count is refused.
    if (slot < 0 || slot >= inventory->lists[kWeaponList].entries.Count())
        return Refuse(SetCurWeaponFromSlotPacket::kName, slot, 0);
    inventory->SelectWeaponSlot(slot);
}

// The packet holds the sender's total, but the counter is changed by an amount. With 50 held here
// and 30 received, -20 is added.
void ReceiveAmmo(const AmmoUpdatePacket& packet) {
    Inventory* inventory = InventoryOf(packet.NetworkId());
    if (inventory == nullptr) return;
    const int32_t current = inventory->counterValue[0];
    if (packet.Value() == current) return;
    // The difference of two 32-bit values may not fit one; the counter
    // ends clamped to its range whatever it is.
    const int64_t delta = static_cast<int64_t>(packet.Value()) - current;
    // For example, 2147483647 received against a held -1 differs by 2147483648, one more than 32
    // bits can hold, and is cut to 2147483647.
    const int64_t held = delta > INT32_MAX ? INT32_MAX : (delta < INT32_MIN ? INT32_MIN : delta);
    inventory->AddCounterClamped(0, static_cast<int32_t>(held));
}

void ReceiveOwnedItem(const AddToInventoryPacket& packet) {
    Inventory* inventory = InventoryOf(packet.NetworkId());
    if (inventory == nullptr) return;
    const int32_t item = packet.Item();
    // The same bound as the sending loop in SendEquipData. The log line shows the packet's kind in
    // the place of a slot.
    if (item < 0 || item >= Inventory::kResentItems) return Refuse(AddToInventoryPacket::kName, packet.Kind(), item);
    switch (packet.Kind()) {
    case AddToInventoryPacket::kKindArtifact: inventory->AddArtifact(item); break;
    case AddToInventoryPacket::kKindWeapon: inventory->AddWeaponByIndex(item); break;
    case AddToInventoryPacket::kKindRelic: inventory->AddRelic(item); break;
    // A kind not listed here is ignored without a log line.
    default: break;
    }
}

}  // namespace

// The three change packets share a base template whose handler takes the base type, so each lambda
// casts down to the packet its wire id stands for. The other handlers already take their own
// packet type.
void PLAYER_InstallGearPacketHandlers() {
    InvWeaponChangePacket::s_receiveHandler = [](const InventoryChangePacket<InvWeaponChangePacket::kWireId>& p) {
        ReceiveWeaponChange(static_cast<const InvWeaponChangePacket&>(p));
    };
    InvArtifactChangePacket::s_receiveHandler = [](const InventoryChangePacket<InvArtifactChangePacket::kWireId>& p) {
        ReceiveArtifactChange(static_cast<const InvArtifactChangePacket&>(p));
    };
    InvRelicChangePacket::s_receiveHandler = [](const InventoryChangePacket<InvRelicChangePacket::kWireId>& p) {
        ReceiveRelicChange(static_cast<const InvRelicChangePacket&>(p));
    };
    SetCurWeaponFromSlotPacket::s_receiveHandler = &ReceiveCurrentWeapon;
    AmmoUpdatePacket::s_receiveHandler = &ReceiveAmmo;
    AddToInventoryPacket::s_receiveHandler = &ReceiveOwnedItem;
    // Lets the partner's request trigger a full resend without the packet code knowing about
    // players or inventories.
    RequestEquipDataPacket::s_sendEquipment = &PLAYER_SendAllEquipment;
}

// The packet is sent even if RemoveWeapon found nothing to remove. The -1 only fills the weapon
// field: with the flag clear, the receiver acts on the slot alone.
void InvWeaponChangePacket::SendRemove(int32_t player, int32_t slot) {
    Player* p = PlayerManager::GetPlayer(player);
    if (p == nullptr) return;
    p->m_inventory->RemoveWeapon(slot);
    Broadcast<InvWeaponChangePacket>(p, slot, -1, false);
}

// The free names the game's callers use.
void InvArtifactChangePacket_SendEquip(Player* player, int32_t slot, int32_t id) {
    InvArtifactChangePacket::SendEquip(player, slot, id);
}
void InvRelicChangePacket_SendEquip(Player* player, int32_t id) { InvRelicChangePacket::SendEquip(player, id); }
void InvWeaponChangePacket_SendPut(int32_t player, int32_t slot, int32_t weapon, bool forced) {
    InvWeaponChangePacket::SendPut(player, slot, weapon, forced);
}
void InvWeaponChangePacket_SendRemove(int32_t player, int32_t slot) { InvWeaponChangePacket::SendRemove(player, slot); }
