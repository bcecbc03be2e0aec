// The packet a player's machine sends its partner when its player attaches
// to a movable object (push-pull or ball roll).
#pragma once
#include <cstdint>
#include <memory>

#include "net/packets.h"

struct Instance;

// {16-bit network id of the attaching player, 16-bit network id of the
// object (for a section of an uber object: its composite's), section byte
// (255: the object as a whole)}. The two ids travel little-endian.
class ObjectAttachPacket : public TPacket<Packet, ObjectAttachPacketData> {
public:
    static constexpr uint8_t kWireId = 78;
    static constexpr int32_t kSize = kRecordSize;
    static constexpr const char* kName = "ObjectAttachPacket";
    static constexpr uint8_t kNoSection = 255;
    ObjectAttachPacket() : TPacket(kWireId) {}
    ObjectAttachPacket(uint16_t playerId, uint8_t section, uint16_t objectId);
    uint16_t PlayerId() const { return Record().playerId.Get(); }
    uint16_t ObjectId() const { return Record().objectId.Get(); }
    uint8_t Section() const { return Record().section; }
    // Rebuilt from received bytes (exactly kSize, led by kWireId); null otherwise.
    static std::unique_ptr<ObjectAttachPacket> FromBytes(const uint8_t* bytes, int32_t size) {
        return PACKET_FromBytes<ObjectAttachPacket>(bytes, size);
    }
    // The attaching player's and the object's instances; false (with a line
    // on the network channel) when either id is unknown or the section is
    // not one of the composite's.
    bool Resolve(Instance** player, Instance** object) const;
    // Hands a resolved packet to the handler; others are dropped and counted.
    bool Receive(NetworkPlayer* player) override;

    // The instance of section `section` of the composite whose controller
    // has `networkId` (installed by the player code; null: sections are
    // unknown, so a packet naming one is dropped).
    using SectionResolver = Instance* (*)(uint16_t networkId, uint8_t section);
    static SectionResolver s_sectionResolver;
    // Installed by the player code: mirrors the attachment on the replica.
    using ReceiveHandler = void (*)(Instance* player, Instance* object);
    static ReceiveHandler s_receiveHandler;
    static int32_t s_ignored;
};
