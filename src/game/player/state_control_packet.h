// The replicated state change: a player whose local network controller sends
// transitions broadcasts the number of each transition it takes, and the
// partner's copy of that player takes the same record. Main thread only.
#pragma once
#include <cstdint>
#include <memory>

#include "net/packets.h"

class TransitionPacket : public Packet {
public:
    TransitionPacket(uint16_t networkId, uint8_t linkFlag, int32_t number)
        : m_networkId(networkId), m_linkFlag(linkFlag), m_number(number) {}
    uint16_t NetworkId() const { return m_networkId; }
    uint8_t LinkFlag() const { return m_linkFlag; }
    int32_t Number() const { return m_number; }
    // Finds the player by network id, takes agent slot 1 for link flag 1 (else
    // slot 0) and changes its state by the numbered record; a number outside
    // the agent's run (or no such player or agent) is refused.
    void Receive() override;
    std::unique_ptr<Packet> Clone() const override { return std::make_unique<TransitionPacket>(*this); }
    // Whether the last Receive took the transition (tests).
    static bool LastReceiveTook();

private:
    uint16_t m_networkId;
    uint8_t m_linkFlag;
    int32_t m_number;
};

// Broadcasts a TransitionPacket through the network manager (none: nothing).
void SC_SendTransition(uint16_t networkId, uint8_t linkFlag, int32_t number);
// Installs the take-control packet's transition sender (TransitionPacket to
// every player, this machine included).
void SC_InstallTakeControlTransitions();
