/*
 * Moves each packet kind between the network and the handler installed for it. Incoming packets go
 * through Hand, which calls the kind's static handler; outgoing ones take SendToHostAsClient for
 * the pop-up states or Broadcast for values either machine may announce. Both routes drop the
 * packet when there is no network manager or no partner, so callers need not check for a session
 * first.
 */
#include "net/screen_packets.h"

#include "net/network_manager.h"

ObjectivePopupPacket::ReceiveHandler ObjectivePopupPacket::s_receiveHandler = nullptr;
TutorialPopupPacket::ReceiveHandler TutorialPopupPacket::s_receiveHandler = nullptr;
ModeStartPausePacket::ReceiveHandler ModeStartPausePacket::s_receiveHandler = nullptr;
WaitingUnpausePacket::ReceiveHandler WaitingUnpausePacket::s_receiveHandler = nullptr;
ChangeScreenPacket::ReceiveHandler ChangeScreenPacket::s_receiveHandler = nullptr;
PlayerReadyPacket::ReceiveHandler PlayerReadyPacket::s_receiveHandler = nullptr;
UpdateCostumeIndexPacket::ReceiveHandler UpdateCostumeIndexPacket::s_receiveHandler = nullptr;
MovieSkipPacket::ReceiveHandler MovieSkipPacket::s_receiveHandler = nullptr;

namespace {

// Kind is the concrete class, so the handler gets its own typed packet. The result is true with or
// without a handler, so it doesn't tell the caller whether anything acted.
template <class Kind>
bool Hand(const Kind& packet) {
    if (Kind::s_receiveHandler != nullptr) Kind::s_receiveHandler(packet);
    return true;
}

// A client's pop-up states go to the host, which decides for both.
template <class Kind>
void SendToHostAsClient(uint8_t state) {
    NetworkManagerPC* network = GetNetworkManager();
    if (network == nullptr || network->IsHost() || !network->HasPartner()) return;
    // The zero is the host-echo flag: it marks this as a client's request rather than the host's
    // echo.
    network->SendToHost(Kind(state, 0));
}

// Takes a temporary, so callers can build the packet in the call itself. Unlike the pop-up route,
// it sends from host and client alike.
void Broadcast(Packet&& packet) {
    if (NetworkManagerPC* network = GetNetworkManager(); network != nullptr && network->HasPartner())
        network->BroadcastPacket(packet);
}

}  // namespace

bool ObjectivePopupPacket::Receive(NetworkPlayer*) { return Hand(*this); }
void ObjectivePopupPacket::SendState0() { SendToHostAsClient<ObjectivePopupPacket>(0); }
void ObjectivePopupPacket::SendState1() { SendToHostAsClient<ObjectivePopupPacket>(1); }

bool TutorialPopupPacket::Receive(NetworkPlayer*) { return Hand(*this); }
void TutorialPopupPacket::SendState0() { SendToHostAsClient<TutorialPopupPacket>(0); }
void TutorialPopupPacket::SendState1() { SendToHostAsClient<TutorialPopupPacket>(1); }
void TutorialPopupPacket::SendState2() { SendToHostAsClient<TutorialPopupPacket>(2); }

bool ModeStartPausePacket::Receive(NetworkPlayer*) { return Hand(*this); }

bool WaitingUnpausePacket::Receive(NetworkPlayer*) { return Hand(*this); }
void WaitingUnpausePacket::SendReady() { Broadcast(WaitingUnpausePacket()); }

bool ChangeScreenPacket::Receive(NetworkPlayer*) { return Hand(*this); }

bool PlayerReadyPacket::Receive(NetworkPlayer*) { return Hand(*this); }
void PlayerReadyPacket::Send(uint8_t ready) { Broadcast(PlayerReadyPacket(ready)); }

bool UpdateCostumeIndexPacket::Receive(NetworkPlayer*) { return Hand(*this); }
void UpdateCostumeIndexPacket::Send(int32_t index) { Broadcast(UpdateCostumeIndexPacket(index)); }

bool MovieSkipPacket::Receive(NetworkPlayer*) { return Hand(*this); }
