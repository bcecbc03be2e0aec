// The co-op side of starting a level: the host tells its partner which level
// to start, and the partner starts it. Main thread only.
#pragma once

// The host of a lobby or an online session tells its partner to start the
// level too: LevelLoadPacket with the options, then (with `noBuffers`)
// NotSendingBuffersPacket, flushed and followed by a network update. Nothing
// on a client or outside a session; true when it was sent.
bool LEVEL_HostBroadcastLevelLoad(const char* name, bool toStateTen, bool requireImmediateAdjacent, bool carryOver,
                                  bool grantItems, bool noBuffers);
// The host of a lobby or an online session says that no save buffers follow
// ("Sending NotSendingBuffersPacket"); flushed and followed by a network
// update. True when it was sent.
bool LEVEL_HostSendNotSendingBuffers();
// The host of a lobby or an online session changes level during play: the
// network manager is marked as in a level change (loading-save-game byte set,
// post-reset and joining bytes cleared, creation packets and sends held back
// until the partner has taken the save buffer), then LevelLoadPacket
// {name, 0, 1, 1, 0} goes out, flushed and followed by a network update.
bool LEVEL_HostAnnounceLevelChange(const char* name);
// Installs the partner's LevelLoadPacket receipt: the level starts by name
// with the packet's four options.
void NET_InstallLevelLoadHandlers();
