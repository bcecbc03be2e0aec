// The replicated state change: a player whose local network controller sends
// transitions broadcasts the number of each transition it takes, and the
// partner's copy of that player takes the same record. Main thread only.
#pragma once
#include <cstdint>
#include <memory>

#include "net/packets.h"

struct Instance;

// {network id, transition number (15 bits), agent bit}.
class TransitionPacket : public TPacket<Packet, TransitionData> {
public:
    static constexpr uint8_t kWireId = 9;
    static constexpr int32_t kSize = kRecordSize;
    static constexpr const char* kName = "TransitionPacket";
    TransitionPacket() : TPacket(kWireId) {}
    TransitionPacket(uint16_t networkId, uint8_t linkFlag, int32_t number);
    uint16_t NetworkId() const { return Record().networkId.Get(); }
    uint8_t LinkFlag() const { return Record().agent & 1u; }
    int32_t Number() const { return Record().index.Get() & 0x7FFF; }
    // Finds the controller of the id (local ones first), waits while its
    // instance is busy with a network transition of its own, and makes agent
    // slot 1 for link flag 1 (else slot 0) of the instance's player take the
    // numbered record; no controller, player or agent, or a number outside
    // the agent's run: consumed, nothing taken.
    bool Receive(NetworkPlayer* player) override;
    // Installed by the uber object code: the instance's network-transition
    // byte is set.
    static bool (*s_instanceBusy)(const Instance* instance);
    // Whether the last Receive took the transition (tests).
    static bool LastReceiveTook();
};

// Broadcasts a TransitionPacket through the network manager (none: nothing).
void SC_SendTransition(uint16_t networkId, uint8_t linkFlag, int32_t number);
// Installs the take-control packet's transition sender (TransitionPacket to
// every player, this machine included) and the transition's kind in the
// packet catalogue.
void SC_InstallTakeControlTransitions();
