/*
 * Applies the partner's action states to the local input records while input is shared, and sends
 * one closing state when sharing ends.
 */
#include "net/input_action_packet.h"

#include "input/input_action_map.h"
#include "input/input_controller.h"
#include "input/input_mode.h"
#include "net/network_manager.h"

bool InputActionPacket::Receive(NetworkPlayer*) {
    // Only a machine that shares the partner's input takes it.
    if (!IsRemoteInputShared()) return true;
    if (InputActionRecord* record = INPUT_GetActionRecord(kReceivingPlayer, Action())) record->state = State();
    return true;
}

void InputActionPacket::SendWhenFlagCleared(bool flag) {
    NetworkManagerPC* network = GetNetworkManager();
    if (IsRemoteInputShared() && !flag && network != nullptr && network->IsInOnlineSession()) {
        network->BroadcastPacket(InputActionPacket(kClearedAction, kClearedState));
    }
    // Must follow the check above, which needs the old setting: shared before and false now sends
    // once, and repeated false calls send nothing.
    SetRemoteInputShared(flag);
}
