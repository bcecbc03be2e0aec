// Packets the instance script values send to the partner.
#pragma once
#include <cstdint>
#include <memory>

#include "net/animation_packet.h"
#include "net/packets.h"

// {network id, amount}: the host healed an instance.
class HealPacket : public TPacket<Packet, HealPacketData> {
public:
    static constexpr uint8_t kWireId = 70;
    static constexpr int32_t kSize = kRecordSize;
    static constexpr const char* kName = "HealPacket";
    HealPacket() : TPacket(kWireId) {}
    HealPacket(uint16_t networkId, int32_t amount) : TPacket(kWireId) {
        Record().networkId.Set(networkId);
        Record().amount.Set(static_cast<uint32_t>(amount));
    }
    uint16_t NetworkId() const { return Record().networkId.Get(); }
    int32_t Amount() const { return static_cast<int32_t>(Record().amount.Get()); }
    // The instance of the id's controller heals by the amount; a player
    // character also plays its heal event. Consumed when nothing has the id.
    bool Receive(NetworkPlayer* player) override;
    static constexpr int32_t kHealAnimEvent = 147;
    // Installed by the damage code and the player code.
    using HealHandler = void (*)(Instance* instance, int32_t amount);
    using PlayerEventHandler = void (*)(Instance* player, int32_t event);
    static HealHandler s_healHandler;
    static PlayerEventHandler s_playerEvent;
};

// AnimationPacket: net/animation_packet.h.
