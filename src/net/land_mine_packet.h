// The land mine's trigger sent to the partner: {network id, three state
// bytes}. Least form of the sender: the partner's receipt (setting the
// player's remote-trigger byte) comes with the co-op mine handling.
#pragma once
#include <cstdint>

// Broadcasts LandMinePacket {networkId, first, second, third}; nothing
// without a network manager.
void LandMinePacket_Broadcast(uint16_t networkId, uint8_t first, uint8_t second, uint8_t third);
