// The inventory changes a player's machine makes and sends its co-op partner:
// each changes the local player's inventory and, when the player's instance
// has a local controller, broadcasts the matching packet (net/packets.h).
// Main thread only.
#pragma once
#include <cstdint>

class Player;

// The network identifier of the player's local controller; false without one.
bool PLAYER_GetLocalNetworkId(const Player* player, uint16_t* networkId);

// Equips artifact `id` in `slot` (Inventory::EquipArtifact), then {id, slot,
// id >= 0}.
void InvArtifactChangePacket_SendEquip(Player* player, int32_t slot, int32_t id);
// Inventory::EquipRelic(id), then {0, id, id >= 0}.
void InvRelicChangePacket_SendEquip(Player* player, int32_t id);
// Puts the weapon's item into weapon slot `slot` of player i (through
// Inventory::AddItemByObjectId, the object loading first), then {slot,
// weapon, 1}. Not forced while the game is paused: nothing. A weapon key
// the weapon bank does not have: nothing.
void InvWeaponChangePacket_SendPut(int32_t player, int32_t slot, int32_t weapon, bool forced);
// Takes both item instances of weapon slot `slot` out of play and empties
// it, then {slot, -1, 0}.
void InvWeaponChangePacket_SendRemove(int32_t player, int32_t slot);
// Whether a put of player i would change anything now (a player, not paused
// unless forced, a known weapon).
bool InvWeaponChangePacket_PutApplies(int32_t player, int32_t weapon, bool forced);

// Every player whose instance has a local controller resends its equipment
// (Inventory::SendEquipData): after a level load, and when the partner asks.
void PLAYER_SendAllEquipment();
// The receive handlers of the inventory kinds and the equipment request.
void PLAYER_InstallGearPacketHandlers();
