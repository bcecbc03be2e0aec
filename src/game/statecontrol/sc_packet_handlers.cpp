/*
 * Points the jump and limbo packets' static receive handlers at player functions and leaves object
 * attach to its own installer.
 */
#include "game/statecontrol/sc_packet_handlers.h"

#include "game/statecontrol/sc_death_revive.h"
#include "game/statecontrol/sc_in_air.h"
#include "game/statecontrol/sc_push_pull.h"
#include "net/jump_packets.h"
#include "net/packets.h"

void SC_InstallPacketHandlers() {
    // Assignment replaces any handler set earlier, so the last installer wins.
    JumpPacketMid::s_receiveHandler = &PLAYER_ApplyJumpPacketMid;
    LimboPacket::s_receiveHandler = &PLAYER_ReceiveLimbo;
    PLAYER_InstallObjectAttachPacket();
}
