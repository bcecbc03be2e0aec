// The join-in-progress transfer: when a partner joins the host's running game
// (or the host changes level during a session), the host sends its save buffer
// so that the partner's level state matches, and each side gives its ready
// signal once the buffer has been taken. Main thread only.
#pragma once
#include <cstdint>

class NetworkManagerPC;

// Host only (nothing on a client or without a partner): the characters of both
// player slots, the buffer header, the sticky region and the records from the
// progression record to the used end, in chunks of at most 630 bytes; creation
// sends stop until the partner answers. Clears the loading-save-game byte.
void NetworkManager_SendJoinInProgressPackets(NetworkManagerPC* network);

// Host, once the partner has taken the save buffer: every local controller
// is announced again (a player character's with its object, any other with
// its intro), an uber object's sections that are in a state send it, and the
// controllers of characters and enemies send a full position next.
void NET_AnnounceLocalControllers();
// Installs the receive side of the transfer's packets.
void NET_InstallJoinInProgressHandlers();
// The bytes of buffered records the partner announced (0: none expected).
uint32_t NET_ExpectedBufferBytes();
// Drops what was staged (a new session).
void NET_ResetJoinInProgress();
// Once this machine has reached its level start: a transfer whose last chunk
// came before it is taken now (the buffer restored and the ready signal and
// answer sent), and a save-buffer copy that ended before it is answered.
void NET_TakeWaitingTransfer();
