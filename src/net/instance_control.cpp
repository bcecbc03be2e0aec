// Control of a shared instance moving between the machines: the hand-over of
// an instance this machine controls, taking one the partner hands over, and
// following the partner's switch. Both packets are checked against who
// controls the instance here before anything changes.
#include <cstring>
#include <memory>
#include <new>

#include "core/debug/debug_channels.h"
#include "instance/record/instance.h"
#include "instance/record/instance_pool.h"
#include "net/instance_control_packets.h"
#include "net/network_manager.h"
#include "net/wire_bytes.h"

using net_wire::WellFormed;

InstanceTakeControlPacket::TransitionSender InstanceTakeControlPacket::s_transitionSender = nullptr;
int32_t InstanceTakeControlPacket::s_ignored = 0;
int32_t InstanceSwitchPacket::s_ignored = 0;

namespace {

constexpr uint32_t kSwitchFiller = 0xFFFFFFFFu;

void RefuseControl(const char* packet, const char* reason, uint16_t id) {
    QEL_DPRINTF(g_dcOnlineMP, "%s dropped: %s (network id %u)\n", packet, reason, static_cast<unsigned>(id));
}

// A controller following the partner under the id (a remote entry, or a
// player's controller driven from the partner).
bool IsRemoteUnder(const InstanceNetworkController* controller, uint16_t id) {
    return controller != nullptr && controller->networkId == id &&
           (controller->flags & (InstanceNetworkController::kFlagRemote | InstanceNetworkController::kFlagPlayerRemote)) != 0;
}

}  // namespace

// ---- the packets ------------------------------------------------------------------

InstanceTakeControlPacket::InstanceTakeControlPacket(uint16_t networkId, uint16_t secondId, uint32_t flag,
                                                     uint16_t index)
    : TPacket(kWireId) {
    Record().networkId.Set(networkId);
    Record().secondId.Set(secondId);
    Record().flag.Set(flag);
    Record().index.Set(index);
}

bool InstanceTakeControlPacket::Receive(NetworkPlayer*) {
    static const char* const kName = "InstanceTakeControlPacket";
    NetworkManagerPC* net = GetNetworkManager();
    const uint16_t id = NetworkId();
    Instance* instance = net != nullptr && id != 0 ? net->GetInstanceByNetworkId(id, 255) : nullptr;
    if (instance == nullptr) {
        RefuseControl(kName, "unknown instance", id);
        ++s_ignored;
        return true;
    }
    // Only what the partner controls can be handed over: this machine must
    // follow the instance through a remote controller under that id.
    if (instance->localController != nullptr || !IsRemoteUnder(instance->netController, id)) {
        RefuseControl(kName, "the instance is not the partner's", id);
        ++s_ignored;
        return true;
    }
    net->RemoveInstance(instance, false);   // frees the remote controller and its id
    instance->netController = nullptr;
    InstanceNetworkController* local = net->CreateLocalControllerWithId(instance, id, id);
    INSTANCE_SetLocalController(instance, local);
    const uint16_t second = SecondId();
    if (second != 0 && net->GetInstanceByNetworkId(second, 255) != nullptr && s_transitionSender != nullptr)
        s_transitionSender(second, Flag(), Index());
    return true;
}

InstanceSwitchPacket::InstanceSwitchPacket(uint16_t networkId, uint16_t knownId) : TPacket(kWireId) {
    Record().base.networkId.Set(networkId);
    Record().base.objectId.Set(kSwitchFiller);
    Record().knownId.Set(knownId);
}

std::unique_ptr<InstanceSwitchPacket> InstanceSwitchPacket::FromBytes(const uint8_t* bytes, int32_t size) {
    if (!WellFormed("InstanceSwitchPacket", bytes, size, kSize, kWireId)) return nullptr;
    if (net_wire::LoadBE32(bytes + 3) != kSwitchFiller) {
        QEL_DPRINTF(g_dcOnlineMP, "InstanceSwitchPacket refused: filler word 0x%08x\n", net_wire::LoadBE32(bytes + 3));
        return nullptr;
    }
    auto packet = std::make_unique<InstanceSwitchPacket>();
    packet->Deserialize(bytes);
    return packet;
}

bool InstanceSwitchPacket::Receive(NetworkPlayer*) {
    static const char* const kName = "InstanceSwitchPacket";
    NetworkManagerPC* net = GetNetworkManager();
    const uint16_t known = KnownId();
    Instance* instance = net != nullptr && known != 0 ? net->GetInstanceByNetworkId(known, 255) : nullptr;
    if (instance == nullptr) {
        RefuseControl(kName, "unknown instance", known);
        ++s_ignored;
        return true;
    }
    if (instance->localController != nullptr) {
        RefuseControl(kName, "the instance is this machine's", known);
        ++s_ignored;
        return true;
    }
    // The partner's controller of it now goes under the new id; the old
    // name of it goes.
    const uint16_t id = NetworkId();
    if (IsRemoteUnder(instance->netController, id)) return true;
    if (Instance* holder = net->GetInstanceByNetworkId(id, 255); id == 0 || (holder != nullptr && holder != instance)) {
        RefuseControl(kName, "the new id is taken", id);
        ++s_ignored;
        return true;
    }
    const NetworkControllerKind kind = instance->netController != nullptr ? instance->netController->kind
                                                                          : NetworkControllerKind::kPlain;
    net->RemoveInstance(instance, false);
    INSTANCE_SetRemoteController(instance, net->CreateRemoteController(instance, id, kind));
    return true;
}

// ---- the manager's side -----------------------------------------------------------

void NetworkManager::TransferInstanceControl(InstanceNetworkController* controller, Instance* second, uint32_t flag,
                                             uint16_t index) {
    if (controller == nullptr) return;
    ++m_transferCount;
    m_lastTransferred = controller;
    if (!HasPartner()) return;
    const uint16_t id = controller->networkId;
    Instance* instance = FindLocalController(id) == controller ? controller->instance : nullptr;
    if (instance == nullptr || instance->localController != controller) {
        QEL_DPRINTF(g_dcOnlineMP, "TransferInstanceControl: controller %u holds no instance here\n",
                    static_cast<unsigned>(id));
        return;
    }
    const InstanceNetworkController* secondController = second != nullptr ? INSTANCE_GetNetController(second) : nullptr;
    const uint16_t secondId = secondController != nullptr ? secondController->networkId : 0;
    BroadcastPacket(InstanceTakeControlPacket(id, secondId, flag, index));
    // A remote controller the instance still had goes before the new one
    // takes the slot; attaching the new one drops the local controller.
    if (InstanceNetworkController* old = instance->netController; old != nullptr && old != controller) {
        instance->netController = nullptr;
        Unlink(old);
    }
    InstanceNetworkController* remote = CreateRemoteController(instance, id, controller->kind);
    if (remote == nullptr) {
        QEL_DPRINTF(g_dcOnlineMP, "TransferInstanceControl: no remote controller for %u\n", static_cast<unsigned>(id));
        return;
    }
    // The local controller goes here, whoever else hears of the change.
    instance->localController = nullptr;
    Unlink(controller);
    INSTANCE_SetRemoteController(instance, remote);
}
