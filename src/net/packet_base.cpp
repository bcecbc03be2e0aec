/*
 * Keeps unreliable streams moving forward only: sending stamps a packet with its controller's next
 * sequence, and receiving applies it only if it is newer than the last one stored. The counters
 * live in the controllers, so packets themselves stay plain bytes.
 */
#include "net/packet_base.h"

#include "net/network_manager.h"

InstanceNetworkController* BasicUnreliablePacket::RemoteController() const {
    NetworkManagerPC* net = GetNetworkManager();
    return net != nullptr ? net->FindNetworkObject(NetworkId()) : nullptr;
}

bool BasicUnreliablePacket::Receive(NetworkPlayer* player) {
    if (IsNewer()) {
        StoreSequence();
        Apply(player);
    }
    return true;
}

void BasicUnreliablePacket::BeforeSend() {
    NetworkManagerPC* net = GetNetworkManager();
    InstanceNetworkController* controller = net != nullptr ? net->FindController(NetworkId()) : nullptr;
    if (controller == nullptr) return;
    // Advancing comes before the read, so a counter at 0 sends 1 and one at 255 sends 0.
    controller->sendSequence.Advance();
    Header().sequence = controller->sendSequence.Value();
}

bool BasicUnreliablePacket::IsNewer() const {
    const InstanceNetworkController* controller = RemoteController();
    if (controller == nullptr) return false;
    // The seen flag is tested first because a first packet may carry any sequence, even one that
    // equals the stored value and would otherwise be refused.
    return !controller->receivedSeen || SequenceNumber::IsNewer(Sequence(), controller->receivedSequence.Value());
}

void BasicUnreliablePacket::StoreSequence() {
    InstanceNetworkController* controller = RemoteController();
    if (controller == nullptr) return;
    controller->receivedSequence.Set(Sequence());
    controller->receivedSeen = true;
}
