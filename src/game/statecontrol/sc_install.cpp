/*
 * Connects the player's state control to the systems that call it through pointers. One function
 * fills two hook structures, handing each over once complete, and registers a native for animation
 * expressions; the other assigns the co-op packets' receive handlers. Both just register functions
 * and tables, and neither touches a player while it runs.
 */
#include "game/statecontrol/sc_install.h"

#include "game/player/player_expr_table.h"
#include "game/player/state_control.h"
#include "game/statecontrol/sc_activities.h"
#include "game/statecontrol/sc_generic_conditions.h"
#include "game/statecontrol/sc_properties_generic.h"
#include "game/statecontrol/sc_death_revive.h"
#include "game/statecontrol/sc_in_air.h"
#include "game/statecontrol/sc_push_pull.h"
#include "game/statecontrol/sc_ride_actions.h"
#include "game/statecontrol/sc_support_routines.h"
#include "game/traversal/traversal_hooks.h"
#include "game/player/player_manager.h"
#include "net/combat_packets.h"
#include "net/jump_packets.h"
#include "net/packets.h"
#include "net/value_packets.h"

void SC_InstallRuntimeHooks() {
    SCRuntimeHooks hooks;
    hooks.sharedConditions = SC_GetGenericConditionTable();
    hooks.sharedProperties = SC_GetDefaultPropertyTable();
    hooks.agentConditions = &PLAYER_GetConditionTable;
    hooks.agentProperties = &PLAYER_GetPropertyTable;
    hooks.agentActivities = &PLAYER_GetActivityTable;
    hooks.handleMessage = &SC_HandlePlayerMessage;
    SC_SetRuntimeHooks(hooks);
    PLAYER_SetExprNative(kPlayerExprCombatDirection, &PlayerSC_ExprMoveDirSector);
    TraversalStateHooks traversal;
    // The same function FallProcessGeneric runs each frame, so both paths update the blends alike.
    traversal.inAirUpdateAnimation = &InAir_UpdateAnimation;
    traversal.beginTurn = &PSCAF_BeginTurn;
    traversal.steerToward = &PSCAF_SteerToward;
    TRAVERSAL_SetStateHooks(traversal);
}

void SC_InstallPacketHandlers() {
    JumpPacketMid::s_receiveHandler = &PLAYER_ApplyJumpPacketMid;
    LimboPacket::s_receiveHandler = &PLAYER_ReceiveLimbo;
    // An event for an instance without a player is dropped.
    HealPacket::s_playerEvent = [](Instance* instance, int32_t event) {
        if (Player* player = INSTANCE_GetPlayer(instance)) player->TriggerAnimEvent(event, 255, 0);
    };
    // The three received bytes replace the stored triggers outright; nothing of the old state is
    // merged in.
    LandMinePacket::s_receiveHandler = [](Instance* instance, const uint8_t state[3]) {
        Player* player = INSTANCE_GetPlayer(instance);
        if (player == nullptr) return;
        for (int32_t i = 0; i < 3; ++i) player->mineRemoteTrigger[i] = state[i];
    };
    PLAYER_InstallObjectAttachPacket();
}
