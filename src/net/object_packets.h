// The packets that mirror a player's engagement with a shared object: which
// object (or section of an uber object) and which of its engage points the
// partner's player engages, and the detach kind nothing sends. Each on its
// catalogue record; the ids travel in host (little-endian) order. Main
// thread only.
#pragma once
#include <cstdint>

#include "core/math/vector.h"
#include "net/packets.h"

// {player's network id, engaged object's id (0: none, the player lets go)
// and section byte (255: whole), a second object's id (0: none) and section
// byte, the engage point's index in the object's list, engage position}.
class ObjectEngagePacket : public TPacket<Packet, ObjectEngagePacketData> {
public:
    static constexpr uint8_t kWireId = 77;
    static constexpr int32_t kSize = kRecordSize;
    static constexpr const char* kName = "ObjectEngagePacket";
    ObjectEngagePacket() : TPacket(kWireId) {}
    ObjectEngagePacket(uint16_t playerId, uint16_t objectId, uint8_t section, uint16_t secondId,
                       uint8_t secondSection, uint16_t point, const qel::Vector3& position);
    uint16_t PlayerId() const { return Record().playerId.Get(); }
    uint16_t ObjectId() const { return Record().objectId.Get(); }
    uint8_t Section() const { return Record().section; }
    uint16_t SecondId() const { return Record().secondId.Get(); }
    uint8_t SecondSection() const { return Record().secondSection; }
    uint16_t Point() const { return Record().point.Get(); }
    qel::Vector3 Position() const {
        return qel::Vector3(Record().position.v[0].Get(), Record().position.v[1].Get(), Record().position.v[2].Get());
    }
    // The objects it names (an id with no controller here: none); waits
    // while the engaged object has no engage points yet.
    bool Receive(NetworkPlayer* player) override;
    // Installed by the player code: the partner's player engages `object`
    // (null: lets go). False: wait for the object's engage points.
    using ReceiveHandler = bool (*)(const ObjectEngagePacket& packet, Instance* player, Instance* object,
                                    Instance* second);
    static ReceiveHandler s_receiveHandler;
};

// {a network id, a section byte}: accepted and looked up, never acted on.
class ObjectDetachPacket : public TPacket<Packet, ObjectDetachPacketData> {
public:
    static constexpr uint8_t kWireId = 79;
    static constexpr int32_t kSize = kRecordSize;
    static constexpr const char* kName = "ObjectDetachPacket";
    ObjectDetachPacket() : TPacket(kWireId) {}
    bool Receive(NetworkPlayer* player) override;
};

// The instance a controller id and section byte name: the section of the
// controller's composite, else (255, or a section it has not) the
// controller's own instance; null without a controller under the id.
Instance* NET_SectionInstance(uint16_t networkId, uint8_t section);
