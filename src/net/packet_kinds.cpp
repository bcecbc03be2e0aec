#include "net/packet_kinds.h"

#include "net/network_manager.h"

void AimingPacket::BeforeSend() {
    NetworkManagerPC* net = GetNetworkManager();
    InstanceNetworkController* controller = net != nullptr ? net->FindController(NetworkId()) : nullptr;
    if (controller == nullptr) return;
    controller->aimSendSequence.Advance();
    Header().sequence = controller->aimSendSequence.Value();
}

bool AimingPacket::IsNewer() const {
    const InstanceNetworkController* controller = RemoteController();
    if (controller == nullptr) return false;
    return !controller->aimReceivedSeen || SequenceNumber::IsNewer(Sequence(), controller->aimReceivedSequence.Value());
}

void AimingPacket::StoreSequence() {
    InstanceNetworkController* controller = RemoteController();
    if (controller == nullptr) return;
    controller->aimReceivedSequence.Set(Sequence());
    controller->aimReceivedSeen = true;
}

void AimingPacket::Apply(NetworkPlayer*) {
    InstanceNetworkController* controller = RemoteController();
    if (controller == nullptr || (controller->stateBits & InstanceNetworkController::kFlagPlayerRemote) == 0) return;
    controller->replicatedAim[0] = NET_FractionFromByte(Record().aimX);
    controller->replicatedAim[1] = NET_FractionFromByte(Record().aimY);
}
