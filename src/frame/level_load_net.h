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
// The session's part of the level-load step before the level loads: no
// start is awaited yet and the handshake begins anew (with a partner, and
// unless the host's start for this level already came); a client in a lobby
// or session then waits, updating the network and the waiting game every
// 50 ms, until the host's sticky data (or its word that none follows) is in,
// the game quits or the error watch reports an error, and takes the sticky
// tables from the saved save buffer. Nothing outside a lobby or session.
void LEVEL_SessionLoadBegin();
// The session's part after the level's main unit is in: the "player" object
// and each of the four slots' character objects are asked for (the slot's
// character from the session, else the level's player start for that slot,
// else its first one), so the players' introduction does not wait for them
// one by one. Nothing outside a lobby or session.
struct StreamUnit;
void LEVEL_SessionRequestCharacters(const StreamUnit* unit);
// Installs the partner's LevelLoadPacket receipt: the level starts by name
// with the packet's four options.
void NET_InstallLevelLoadHandlers();
