/*
 * Packs spear throws, spear sticks and equipment requests into wire records, and turns received
 * ones into calls on static hooks. Constructors write the record and the getters undo the same
 * conversions, so each pair must change together. On arrival, Receive passes the data to its hook,
 * resolving a spear id to an instance first where the hook needs one. True means the packet is
 * consumed, even if no hook is installed; false keeps it waiting.
 */
#include "net/gear_packets.h"

#include <bit>

#include "core/debug/debug_channel.h"
#include "core/debug/debug_channels.h"
#include "net/network_manager.h"

namespace {

// Component order must match LoadVector; w travels too, so a vector comes back with all four
// values.
void StoreVector(net_wire::F32x4& out, const qel::Vector4& v) {
    out.v[0].Set(v.x);
    out.v[1].Set(v.y);
    out.v[2].Set(v.z);
    out.v[3].Set(v.w);
}

qel::Vector4 LoadVector(const net_wire::F32x4& in) {
    return qel::Vector4(in.v[0].Get(), in.v[1].Get(), in.v[2].Get(), in.v[3].Get());
}

}  // namespace

SpearPacket::ReceiveHandler SpearPacket::s_receiveHandler = nullptr;
SpearAttachPacket::ReceiveHandler SpearAttachPacket::s_receiveHandler = nullptr;
RequestEquipDataPacket::SendHandler RequestEquipDataPacket::s_sendEquipment = nullptr;
AddToInventoryPacket::ReceiveHandler AddToInventoryPacket::s_receiveHandler = nullptr;

// Sets only three launch words; the fourth, the position and the direction stay as the default
// record has them.
SpearPacket::SpearPacket(uint16_t spearId, uint16_t throwerId, uint16_t objectId, int32_t originBone,
                         const float aim[3], float speed)
    : TPacket(kWireId) {
    // The float's bits travel in an integer field, so 1.0f goes as 0x3F800000 and LaunchVector
    // casts it back. A numeric conversion would lose fractions, turning 0.5f into 0.
    for (int32_t i = 0; i < 3; ++i) Record().launchVector[i].Set(std::bit_cast<uint32_t>(aim[i]));
    Record().throwerId.Set(throwerId);
    Record().spearId.Set(spearId);
    Record().inventoryList.Set(kWeaponList);
    Record().objectId.Set(objectId);
    Record().birthParameter.Set(static_cast<uint32_t>(originBone));
    Record().factor.Set(speed);
}

SpearPacket::SpearPacket(uint16_t spearId, uint16_t throwerId, int32_t objectId, int32_t birthParameter,
                         const qel::Vector4& launchVector, const qel::Vector4& position, const qel::Vector4& direction,
                         float factor)
    : TPacket(kWireId) {
    const float words[4] = {launchVector.x, launchVector.y, launchVector.z, launchVector.w};
    for (int32_t i = 0; i < 4; ++i) Record().launchVector[i].Set(std::bit_cast<uint32_t>(words[i]));
    StoreVector(Record().position, position);
    StoreVector(Record().direction, direction);
    Record().throwerId.Set(throwerId);
    Record().spearId.Set(spearId);
    Record().inventoryList.Set(kWeaponList);
    Record().objectId.Set(static_cast<uint32_t>(objectId));
    // The sign survives the unsigned field: -1 goes as 0xFFFFFFFF and BirthParameter casts it back
    // to -1.
    Record().birthParameter.Set(static_cast<uint32_t>(birthParameter));
    Record().factor.Set(factor);
}

qel::Vector4 SpearPacket::LaunchVector() const {
    const auto& v = Record().launchVector;
    const auto word = [&v](int32_t i) { return std::bit_cast<float>(v[i].Get()); };
    return qel::Vector4(word(0), word(1), word(2), word(3));
}
qel::Vector4 SpearPacket::Position() const { return LoadVector(Record().position); }
qel::Vector4 SpearPacket::Direction() const { return LoadVector(Record().direction); }

bool SpearPacket::Receive(NetworkPlayer* player) {
    if (s_receiveHandler != nullptr) s_receiveHandler(*this, player);
    return true;
}

SpearAttachPacket::SpearAttachPacket(uint16_t spearId, uint16_t stuckInId, const qel::Vector4& position)
    : TPacket(kWireId) {
    Record().spearId.Set(spearId);
    Record().stuckInId.Set(stuckInId);
    StoreVector(Record().position, position);
}

qel::Vector4 SpearAttachPacket::Position() const { return LoadVector(Record().position); }

bool SpearAttachPacket::Receive(NetworkPlayer*) {
    // The id is resolved on arrival, so a report that comes before its spear is registered is
    // lost, not retried.
    if (Instance* spear = NET_FindSpear(SpearId()); spear != nullptr && s_receiveHandler != nullptr)
        s_receiveHandler(spear, StuckInId(), Position());
    return true;
}

// Null also when there is no network manager or the controller holds no instance. The lookup goes
// by id alone and does not check what kind of instance it finds.
Instance* NET_FindSpear(uint16_t spearId) {
    const NetworkManagerPC* network = GetNetworkManager();
    const InstanceNetworkController* controller = network != nullptr ? network->FindController(spearId) : nullptr;
    return controller != nullptr ? controller->instance : nullptr;
}

// Only the host asks back, which ends the exchange: if both sides did, each answer would trigger
// another request without end.
bool RequestEquipDataPacket::Receive(NetworkPlayer*) {
    NetworkManagerPC* network = GetNetworkManager();
    if (network == nullptr) return true;
    // Asked before this machine's level is up: answered once it is.
    if (!network->GameInProgress()) return false;
    QEL_DPRINTF(g_dcOnlineMP, "Received RequestEquipDataPacket\n");
    if (s_sendEquipment != nullptr) s_sendEquipment();
    // The partner answers with its own; not being host, it asks nothing back.
    if (network->IsHost()) network->BroadcastPacket(RequestEquipDataPacket());
    return true;
}
