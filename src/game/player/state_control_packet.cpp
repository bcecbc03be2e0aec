/*
 * Turns a transition number into a packet and, on arrival, back into a transition taken by the
 * matching agent. Receive goes from network id to controller, instance, player and agent, and any
 * missing link consumes the packet without effect. A false return means the packet must be offered
 * again later.
 */
#include "game/player/state_control_packet.h"

#include "game/player/player_manager.h"
#include "game/player/state_control.h"
#include "instance/record/instance.h"
#include "net/instance_control_packets.h"
#include "net/network_manager.h"
#include "net/packet_catalogue.h"

namespace {
bool s_lastTook = false;
}  // namespace

TransitionPacket::TransitionPacket(uint16_t networkId, uint8_t linkFlag, int32_t number) : TPacket(kWireId) {
    Record().networkId.Set(networkId);
    // Only 15 bits travel, so 0x8001 would arrive as 1.
    Record().index.Set(static_cast<uint16_t>(number & 0x7FFF));
    Record().agent = linkFlag & 1u;
}

bool (*TransitionPacket::s_instanceBusy)(const Instance* instance) = nullptr;

bool TransitionPacket::Receive(NetworkPlayer*) {
    // Cleared before the early returns, so a dropped or postponed packet never reports an earlier
    // packet's result.
    s_lastTook = false;
    const NetworkManagerPC* net = GetNetworkManager();
    InstanceNetworkController* controller = net != nullptr ? net->FindController(NetworkId()) : nullptr;
    Instance* instance = controller != nullptr ? controller->instance : nullptr;
    if (instance == nullptr) return true;
    // An uber section that took a network transition this frame takes the
    // next one in a later frame.
    if (s_instanceBusy != nullptr && s_instanceBusy(instance)) return false;
    // Looked up only once the instance is free, so the number is resolved against the agent as it
    // stands when the packet is handled.
    Player* player = INSTANCE_GetPlayer(instance);
    PlayerStateControl* control = player != nullptr ? player->m_stateControl : nullptr;
    Agent* agent = control != nullptr ? control->GetAgent(LinkFlag() == 1 ? 1 : 0) : nullptr;
    const SCTransition* t = agent != nullptr ? agent->TransitionByNumber(Number()) : nullptr;
    if (t != nullptr) s_lastTook = agent->TakeTransition(t);
    return true;
}

bool TransitionPacket::LastReceiveTook() { return s_lastTook; }

void SC_SendTransition(uint16_t networkId, uint8_t linkFlag, int32_t number) {
    if (NetworkManagerPC* manager = GetNetworkManager())
        manager->BroadcastPacket(TransitionPacket(networkId, linkFlag, number));
}

void SC_InstallTakeControlTransitions() {
    // A hand-over asks the second controller's instance to take a transition
    // on both machines, so this machine's copy goes through the loop-back.
    InstanceTakeControlPacket::s_transitionSender = [](uint16_t networkId, uint32_t flag, uint16_t index) {
        // Without a network manager the request is dropped, local copy included.
        if (NetworkManagerPC* manager = GetNetworkManager())
            manager->SendToAllPlayers(
                TransitionPacket(networkId, static_cast<uint8_t>(flag), static_cast<int32_t>(index)));
    };
    PACKET_InstallKind<TransitionPacket>();
}

