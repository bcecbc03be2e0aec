// The host's arbitration of claims both machines may make at nearly the same
// moment (damage dealt to one target, a sensor both players fire): each claim
// becomes an event, collected for a short window and settled in the order of
// the host-clock times the claims carry. Main thread only.
#pragma once
#include <cstdint>

#include "net/packets.h"

class DamageRequestPacket;
class SensorRequestPacket;

namespace qel {

class ArbitrationEvent {
public:
    // How long a claim waits for a competing one (host-clock milliseconds).
    static constexpr uint64_t kWindowMs = 100;
    static constexpr int32_t kKindBase = 0;
    static constexpr int32_t kKindDamage = 1;
    static constexpr int32_t kKindSensor = 2;

    virtual ~ArbitrationEvent() = default;
    virtual int32_t GetKind() const { return kKindBase; }
    // Sends the outcome to every player, this machine included.
    virtual void Resolve() {}
    // Resolves this event and then the other.
    virtual void Supersede(ArbitrationEvent& other) {
        Resolve();
        other.Resolve();
    }
    // Both are of the same kind and concern the same thing.
    virtual bool Matches(const ArbitrationEvent&) const { return false; }
    // The claim's host-clock time stamp.
    virtual uint64_t GetTime() const { return 0; }
};

// A damage claim: the fields of its request. Two match when their target and
// target part are equal.
class ArbitrationEventDamage : public ArbitrationEvent {
public:
    explicit ArbitrationEventDamage(const DamageRequestPacket& request);
    int32_t GetKind() const override { return kKindDamage; }
    // The remaining health is the claim's hint, or, when the target's
    // instance (of that part) has health, its health less the damage, at
    // least 0; the response goes to every player.
    void Resolve() override;
    bool Matches(const ArbitrationEvent& other) const override;
    uint64_t GetTime() const override { return m_time; }
    const DamageResponsePayload& Claim() const { return m_claim; }

private:
    DamageResponsePayload m_claim;
    uint32_t m_time = 0;
};

// A sensor claim: {player id, sensor id, trigger, host time}. Two match when
// their sensor id is equal.
class ArbitrationEventSensor : public ArbitrationEvent {
public:
    explicit ArbitrationEventSensor(const SensorRequestPacket& request);
    int32_t GetKind() const override { return kKindSensor; }
    void Resolve() override;
    bool Matches(const ArbitrationEvent& other) const override;
    uint64_t GetTime() const override { return m_time; }
    uint16_t SensorId() const { return m_sensorId; }

private:
    uint16_t m_playerId = 0;
    uint16_t m_sensorId = 0;
    uint8_t m_trigger = 0;
    uint64_t m_time = 0;
};

}  // namespace qel

// What arbitration reads of the instances, installed by the game: the
// instance of a part of the object under a network id (255: the object itself;
// null: none), and an instance's current health (false: it has none).
struct ArbitrationHooks {
    Instance* (*partInstance)(uint16_t networkId, uint8_t part) = nullptr;
    bool (*health)(const Instance* instance, int32_t* health) = nullptr;
};
void NET_SetArbitrationHooks(const ArbitrationHooks& hooks);
