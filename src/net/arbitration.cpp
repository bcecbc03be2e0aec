/*
 * Settles competing damage and sensor claims on the host. Claims enter m_arbitration through
 * AddArbitrationEvent; RunArbitration takes those older than the window, pairs each with at most
 * one matching claim and resolves the pair in time order. Resolving builds a response from the
 * claim and sends it to the players. Damage results also read the target's health through g_hooks,
 * so until the hooks are installed the claim's own hint is sent.
 */
#include "net/arbitration.h"

#include <algorithm>

#include "net/network_manager.h"
#include "net/session_clock_packets.h"

namespace {
ArbitrationHooks g_hooks;
}  // namespace

void NET_SetArbitrationHooks(const ArbitrationHooks& hooks) { g_hooks = hooks; }

namespace qel {

ArbitrationEventDamage::ArbitrationEventDamage(const DamageRequestPacket& request)
    : m_claim(request.Claim()), m_time(request.HostTime()) {}

bool ArbitrationEventDamage::Matches(const ArbitrationEvent& other) const {
    // The kind test has to come first, because it is what makes the static_cast below valid.
    if (other.GetKind() != kKindDamage) return false;
    const auto& damage = static_cast<const ArbitrationEventDamage&>(other);
    return damage.m_claim.ownerId == m_claim.ownerId && damage.m_claim.ownerSubPart == m_claim.ownerSubPart;
}

void ArbitrationEventDamage::Resolve() {
    NetworkManagerPC* net = GetNetworkManager();
    if (net == nullptr) return;
    DamageResponsePayload response = m_claim;
    // An unknown target is still answered, with the claim's own hint.
    Instance* target = nullptr;
    if (m_claim.ownerSubPart == 255)
        target = net->GetInstanceByNetworkId(m_claim.ownerId, 255);
    else if (net->GetInstanceByNetworkId(m_claim.ownerId, 255) != nullptr && g_hooks.partInstance != nullptr)
        target = g_hooks.partInstance(m_claim.ownerId, m_claim.ownerSubPart);
    int32_t health = 0;
    // With health 30, a claim of 50 gives max(-20, 0) = 0 and one of 10 gives 20. Without a
    // target, hook or health value the copied hint stays.
    if (target != nullptr && g_hooks.health != nullptr && g_hooks.health(target, &health))
        response.resultHitPoints = std::max(health - m_claim.amount, 0);
    net->SendToAllPlayers(DamageResponsePacket(response));
}

ArbitrationEventSensor::ArbitrationEventSensor(const SensorRequestPacket& request)
    : m_playerId(request.PlayerId()), m_sensorId(request.SensorId()), m_trigger(request.Trigger()),
      m_time(request.HostTime()) {}

bool ArbitrationEventSensor::Matches(const ArbitrationEvent& other) const {
    return other.GetKind() == kKindSensor && static_cast<const ArbitrationEventSensor&>(other).m_sensorId == m_sensorId;
}

void ArbitrationEventSensor::Resolve() {
    if (NetworkManagerPC* net = GetNetworkManager()) net->SendToAllPlayers(SensorResponsePacket(m_playerId, m_sensorId, m_trigger));
}

}  // namespace qel

void NetworkManager::AddArbitrationEvent(std::unique_ptr<qel::ArbitrationEvent> event) {
    if (event != nullptr) m_arbitration.push_back(std::move(event));
}

void NetworkManager::RunArbitration(uint64_t now) {
    for (bool settled = true; settled;) {
        settled = false;
        for (auto e = m_arbitration.begin(); e != m_arbitration.end(); ++e) {
            // Time stamps after now are skipped first, since the unsigned difference would wrap to
            // a huge age. A claim exactly 100 ms old still waits.
            const uint64_t time = (*e)->GetTime();
            // A claim inside its window waits for a competing one.
            if (time > now || now - time <= qel::ArbitrationEvent::kWindowMs) continue;
            // The partner may still be inside its own window: at now 1101 a claim of 1000 is due
            // and takes a matching one of 1080 with it. The search precedes the move because the
            // predicate reads *e.
            auto f = std::find_if(m_arbitration.begin(), m_arbitration.end(),
                                  [&](const std::unique_ptr<qel::ArbitrationEvent>& other) {
                                      return other != *e && (*e)->Matches(*other);
                                  });
            // Moved out of the list first: an outcome delivered here may add claims.
            std::unique_ptr<qel::ArbitrationEvent> first = std::move(*e);
            m_arbitration.erase(e);
            if (f != m_arbitration.end()) {
                std::unique_ptr<qel::ArbitrationEvent> second = std::move(*f);
                m_arbitration.erase(f);
                // The earlier claim goes first (this one on a tie).
                if (second->GetTime() < first->GetTime()) std::swap(first, second);
                first->Supersede(*second);
            } else {
                first->Resolve();
            }
            // The scan restarts from the beginning, as the list has changed; the outer loop ends
            // after a pass that settles nothing.
            settled = true;
            break;
        }
    }
}
