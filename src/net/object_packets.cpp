/*
 * Packs a player's engagement with an object into a wire record and, on receipt, turns the network
 * ids in it back into instances for an installed handler. Both packet kinds resolve their ids
 * through NET_SectionInstance. The handler's answer is passed on as Receive's own, so it decides
 * whether the packet is offered again.
 */
#include "net/object_packets.h"

#include "net/network_manager.h"

ObjectEngagePacket::ReceiveHandler ObjectEngagePacket::s_receiveHandler = nullptr;

ObjectEngagePacket::ObjectEngagePacket(uint16_t playerId, uint16_t objectId, uint8_t section, uint16_t secondId,
                                       uint8_t secondSection, uint16_t point, const qel::Vector3& position)
    : TPacket(kWireId) {
    Record().playerId.Set(playerId);
    Record().objectId.Set(objectId);
    Record().section = section;
    Record().secondId.Set(secondId);
    Record().secondSection = secondSection;
    Record().point.Set(point);
    Record().position.v[0].Set(position.x);
    Record().position.v[1].Set(position.y);
    Record().position.v[2].Set(position.z);
}

Instance* NET_SectionInstance(uint16_t networkId, uint8_t section) {
    const NetworkManagerPC* network = GetNetworkManager();
    const InstanceNetworkController* controller = network != nullptr ? network->FindController(networkId) : nullptr;
    if (controller == nullptr) return nullptr;
    Instance* instance = network->GetInstanceByNetworkId(networkId, section);
    return instance != nullptr ? instance : controller->instance;
}

bool ObjectEngagePacket::Receive(NetworkPlayer*) {
    // Id 0 skips the lookup, and an id without a controller also gives null, so the handler sees
    // the same null object in both cases.
    Instance* object = ObjectId() != 0 ? NET_SectionInstance(ObjectId(), Section()) : nullptr;
    Instance* second = SecondId() != 0 ? NET_SectionInstance(SecondId(), SecondSection()) : nullptr;
    Instance* player = NET_SectionInstance(PlayerId(), 255);
    // True ends the packet here: a missing player or handler does not put it on the retry list.
    if (player == nullptr || s_receiveHandler == nullptr) return true;
    return s_receiveHandler(*this, player, object, second);
}

bool ObjectDetachPacket::Receive(NetworkPlayer*) {
    // What a detach would do is not settled: the lookup is all.
    (void)NET_SectionInstance(Record().networkId.Get(), Record().section);
    return true;
}
