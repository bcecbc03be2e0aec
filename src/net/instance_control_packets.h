// The packets that move control of a shared instance between the two
// machines: the machine that controls an instance hands it to its partner
// (take-control), and the machine that takes it announces the local
// controller it made (switch). Fields in network byte order. Main thread only.
#pragma once
#include <cstdint>
#include <memory>

#include "net/packets.h"

// {identifier 27, network id of the instance, network id of a
// second controller (0: none), 32-bit transition flag, 16-bit transition
// index}.
class InstanceTakeControlPacket : public TPacket<Packet, InstanceTakeControlData> {
public:
    static constexpr uint8_t kWireId = 27;
    static constexpr int32_t kSize = kRecordSize;
    static constexpr const char* kName = "InstanceTakeControlPacket";
    InstanceTakeControlPacket() : TPacket(kWireId) {}
    InstanceTakeControlPacket(uint16_t networkId, uint16_t secondId, uint32_t flag, uint16_t index);
    uint16_t NetworkId() const { return Record().networkId.Get(); }
    uint16_t SecondId() const { return Record().secondId.Get(); }
    uint32_t Flag() const { return Record().flag.Get(); }
    uint16_t Index() const { return Record().index.Get(); }
    // Rebuilt from received bytes: exactly kSize bytes starting with kWireId;
    // null (with a line on the network channel) otherwise.
    static std::unique_ptr<InstanceTakeControlPacket> FromBytes(const uint8_t* bytes, int32_t size) {
        return PACKET_FromBytes<InstanceTakeControlPacket>(bytes, size);
    }
    // The partner gives up an instance: taken only when this machine holds
    // that instance's remote controller (the partner controls it); anything
    // else is dropped with a line and counted.
    bool Receive(NetworkPlayer* player) override;

    // Installed by the player code: sends the transition the hand-over asks
    // the second controller's instance to take, to every player (this
    // machine too).
    using TransitionSender = void (*)(uint16_t networkId, uint32_t flag, uint16_t index);
    static TransitionSender s_transitionSender;
    static int32_t s_ignored;
};

// The creation fields {identifier 26, new network id, 32-bit -1, network id under which
// the partner knows the instance}.
class InstanceSwitchPacket : public TPacket<CreationPacket, InstanceSwitchData> {
public:
    static constexpr uint8_t kWireId = 26;
    static constexpr int32_t kSize = kRecordSize;
    static constexpr const char* kName = "InstanceSwitchPacket";
    InstanceSwitchPacket() : TPacket(kWireId) {}
    InstanceSwitchPacket(uint16_t networkId, uint16_t knownId);
    uint16_t KnownId() const { return Record().knownId.Get(); }
    // The same checks as the take-control packet's, and the word between the
    // ids must be -1.
    static std::unique_ptr<InstanceSwitchPacket> FromBytes(const uint8_t* bytes, int32_t size);
    // The partner now controls the instance it knows by KnownId: this machine
    // follows it with a remote controller. An instance this machine controls
    // itself stays under its control (the partner only switches what it was
    // handed); unknown ids are dropped. Both are counted.
    bool Receive(NetworkPlayer* player) override;
    static int32_t s_ignored;
};
