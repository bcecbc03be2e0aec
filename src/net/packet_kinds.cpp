/*
 * Numbers outgoing aim packets from the local controller and checks, records and applies received
 * ones on the remote controller, so the aim stream has its own sequence on each side.
 */
#include "net/packet_kinds.h"

#include "net/network_manager.h"

void AimingPacket::BeforeSend() {
    NetworkManagerPC* net = GetNetworkManager();
    PlayerLocalController* controller =
        PlayerLocalController::Cast(net != nullptr ? net->FindLocalController(NetworkId()) : nullptr);
    // Without a local player controller the header keeps the sequence it already had.
    if (controller == nullptr) return;
    controller->aimSendSequence.Advance();
    Header().sequence = controller->aimSendSequence.Value();
}

bool AimingPacket::IsNewer() const {
    const PlayerRemoteController* controller = PlayerRemoteController::Cast(RemoteController());
    if (controller == nullptr) return false;
    // The first packet is accepted whatever its number, as there is no earlier one to compare it
    // with.
    return !controller->aimReceivedSeen || SequenceNumber::IsNewer(Sequence(), controller->aimReceivedSequence.Value());
}

void AimingPacket::StoreSequence() {
    PlayerRemoteController* controller = PlayerRemoteController::Cast(RemoteController());
    if (controller == nullptr) return;
    controller->aimReceivedSequence.Set(Sequence());
    controller->aimReceivedSeen = true;
}

void AimingPacket::Apply(NetworkPlayer*) {
    PlayerRemoteController* controller = PlayerRemoteController::Cast(RemoteController());
    if (controller == nullptr) return;
    controller->replicatedAim[0] = NET_FractionFromByte(Record().aimX);
    controller->replicatedAim[1] = NET_FractionFromByte(Record().aimY);
}
