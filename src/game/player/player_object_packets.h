// The partner player's engagement with shared objects and the effects it
// shows, as their packets bring them (net/object_packets.h, PlayerFXPacket).
// Main thread only.
#pragma once

#include <cstdint>

class ObjectEngagePacket;
struct Instance;

// The partner's player engages the object at the packet's engage point
// with the second object, or (no object) lets go. False while the object
// has no engage points yet; an index past its list engages nothing.
bool PLAYER_ReceiveEngage(const ObjectEngagePacket& packet, Instance* player, Instance* object, Instance* second);
// Installs the engage and player effect handlers.
void PLAYER_InstallObjectPacketHandlers();
