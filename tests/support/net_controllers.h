// Controllers of a test's instances, made by the network manager as the game
// makes them: a remote one under a chosen id (the partner's instance), or a
// local one under a chosen id (an instance this machine took over), each
// stored in its instance's slot. The manager owns them; RemoveInstance or
// the manager's end frees them.
#pragma once
#include <cstdint>

#include "instance/record/instance.h"
#include "instance/record/instance_pool.h"
#include "net/network_manager.h"

namespace test_net {

// The partner's controller of `instance` under `id`, of the class `kind`
// gives (kPlayer: PlayerRemoteController, kAI: AIRemoteController).
template <class T = InstanceRemoteController>
T* FollowPartner(NetworkManager* net, Instance* instance, uint16_t id,
                 NetworkControllerKind kind = NetworkControllerKind::kPlain) {
    InstanceNetworkController* made = net->CreateRemoteController(instance, id, kind);
    INSTANCE_SetRemoteController(instance, made);
    return dynamic_cast<T*>(made);
}
inline PlayerRemoteController* FollowPartnerPlayer(NetworkManager* net, Instance* instance, uint16_t id) {
    return FollowPartner<PlayerRemoteController>(net, instance, id, NetworkControllerKind::kPlayer);
}

// This machine's controller of `instance` under `id` (needs a local player:
// a session set up by hand). What it announced is taken from the test's
// record of sends.
inline InstanceLocalController* Own(NetworkManagerPC* net, Instance* instance, uint16_t id) {
    InstanceNetworkController* made = net->CreateLocalControllerWithId(instance, id, id);
    INSTANCE_SetLocalController(instance, made);
    net->TakeSentPackets();
    return InstanceLocalController::Cast(made);
}

// This machine's player controller of `instance` under the next id (on the
// host: a joining machine would wait for its block).
inline PlayerLocalController* OwnPlayer(NetworkManagerPC* net, Instance* instance) {
    InstanceNetworkController* made = net->CreatePlayerLocalController(instance, ControllerCreationData{});
    INSTANCE_SetLocalController(instance, made);
    net->TakeSentPackets();
    return PlayerLocalController::Cast(made);
}

}  // namespace test_net
