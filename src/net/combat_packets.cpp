/*
 * Turns received combat packets into calls on handlers that the game code installs. The Receive
 * methods look up the instance behind a network id and return true when the packet is done with,
 * or false to keep it for another try. Deaths, land mines and heals are dropped when their
 * instance is missing, while target changes and health values wait for it. The handlers are static
 * and start out null; a packet that finds its instance is then consumed without effect.
 */
#include "net/combat_packets.h"

#include <cmath>

#include "core/debug/debug_channels.h"
#include "instance/record/instance.h"
#include "net/network_manager.h"
#include "net/value_packets.h"

DeathPacket::ReceiveHandler DeathPacket::s_receiveHandler = nullptr;
LandMinePacket::ReceiveHandler LandMinePacket::s_receiveHandler = nullptr;
AITargetChangedPacket::ReceiveHandler AITargetChangedPacket::s_receiveHandler = nullptr;
HealthSetPacket::ReceiveHandler HealthSetPacket::s_receiveHandler = nullptr;
HealPacket::HealHandler HealPacket::s_healHandler = nullptr;
HealPacket::PlayerEventHandler HealPacket::s_playerEvent = nullptr;

// Byte 128 gives 3.154, which is above pi and wraps to -3.129; byte 255 is a full turn and comes
// back as 0, the same as byte 0.
float NET_DamageDirectionAngle(uint8_t direction) {
    constexpr float kPi = 3.14159265f;
    const float angle = static_cast<float>(direction) / 255.0f * (2.0f * kPi);
    return angle > kPi ? angle - 2.0f * kPi : angle;
}

bool DeathPacket::Receive(NetworkPlayer*) {
    NetworkManagerPC* net = GetNetworkManager();
    if (net == nullptr) return true;
    const DamageFields& damage = Record().damage;
    const uint16_t targetId = damage.targetId.Get();
    Instance* target =
        net->FindController(targetId) != nullptr ? net->GetInstanceByNetworkId(targetId, damage.targetPart) : nullptr;
    if (target == nullptr || target->health == nullptr) {
        QEL_DPRINTF(g_dcOnlineMP, "%s dropped: no target under network id %u part %u\n", kName,
                    static_cast<unsigned>(targetId), static_cast<unsigned>(damage.targetPart));
        return true;
    }
    // The attacker is optional: an unknown id reaches the handler as null and the death still
    // runs.
    InstanceNetworkController* attacker = net->FindController(damage.attackerId.Get());
    if (s_receiveHandler != nullptr) s_receiveHandler(*this, target, attacker != nullptr ? attacker->instance : nullptr);
    return true;
}

bool LandMinePacket::Receive(NetworkPlayer*) {
    NetworkManagerPC* net = GetNetworkManager();
    InstanceNetworkController* remote = net != nullptr ? net->FindNetworkObject(NetworkId()) : nullptr;
    // A missing manager leaves remote null, so it ends in this drop as well.
    if (remote == nullptr || (remote->flags & InstanceNetworkController::kFlagPlayerRemote) == 0 ||
        remote->instance == nullptr) {
        QEL_DPRINTF(g_dcOnlineMP, "%s dropped: no mirrored player under network id %u\n", kName,
                    static_cast<unsigned>(NetworkId()));
        return true;
    }
    if (s_receiveHandler != nullptr) s_receiveHandler(remote->instance, Record().state);
    return true;
}

bool AITargetChangedPacket::Receive(NetworkPlayer*) {
    NetworkManagerPC* net = GetNetworkManager();
    if (net == nullptr) return true;
    // No controller ever has id 0: waiting for one would never end.
    if (EnemyId() == 0) return true;
    InstanceNetworkController* enemy = net->FindController(EnemyId());
    if (enemy == nullptr || enemy->instance == nullptr) return false;
    // An unknown target is not waited for; the handler gets null, just as for kNoTarget.
    InstanceNetworkController* target = TargetId() != kNoTarget ? net->FindController(TargetId()) : nullptr;
    if (s_receiveHandler != nullptr) s_receiveHandler(enemy->instance, target != nullptr ? target->instance : nullptr);
    return true;
}

bool HealthSetPacket::Receive(NetworkPlayer*) {
    NetworkManagerPC* net = GetNetworkManager();
    if (net == nullptr) return true;
    // A sender without a controller of its own sends id 0, which nothing
    // here will ever have.
    if (NetworkId() == 0) return true;
    Instance* instance =
        net->FindController(NetworkId()) != nullptr ? net->GetInstanceByNetworkId(NetworkId(), SubPart()) : nullptr;
    // A missing instance makes the packet wait, whereas an instance without a health component
    // consumes it below.
    if (instance == nullptr) return false;
    if (instance->health != nullptr && s_receiveHandler != nullptr) s_receiveHandler(instance, Health());
    return true;
}

bool HealPacket::Receive(NetworkPlayer*) {
    NetworkManagerPC* net = GetNetworkManager();
    InstanceNetworkController* controller = net != nullptr ? net->FindController(NetworkId()) : nullptr;
    Instance* instance = controller != nullptr ? controller->instance : nullptr;
    if (instance == nullptr) {
        QEL_DPRINTF(g_dcOnlineMP, "%s dropped: no instance under network id %u\n", kName,
                    static_cast<unsigned>(NetworkId()));
        return true;
    }
    if (instance->health != nullptr && s_healHandler != nullptr) s_healHandler(instance, Amount());
    // The player event does not depend on the health component or the heal handler, so it fires
    // for a player even when no health was added.
    if ((instance->flags & kInstanceFlagPlayer) != 0 && s_playerEvent != nullptr) s_playerEvent(instance, kHealAnimEvent);
    return true;
}
