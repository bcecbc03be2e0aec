#include "net/jump_packets.h"

#include <cmath>

#include "core/math/matrix.h"
#include "instance/instance.h"
#include "net/network_manager.h"
#include "net/wire_bytes.h"

using namespace net_wire;

JumpPacketMid::ReceiveHandler JumpPacketMid::s_receiveHandler = nullptr;
int32_t JumpPacketMid::s_ignored = 0;

JumpPacketMid::JumpPacketMid(const qel::Vector3& velocity, uint16_t networkId) {
    StoreFloatBE(m_bytes, velocity.x);
    StoreFloatBE(m_bytes + 4, velocity.y);
    StoreFloatBE(m_bytes + 8, velocity.z);
    StoreBE16(m_bytes + 12, networkId);
}

bool JumpPacketMid::Send(Player* player, Instance* instance) {
    if (player == nullptr || instance == nullptr) return false;
    NetworkController* local = instance->localController;
    if (local == nullptr || (local->stateBits & NetworkController::kStateLocallyControlled) == 0 || local->jumpSent != 0)
        return false;
    const float* m = &instance->motion[kInstanceMotionVelocity];
    qel::Matrix4 r;
    qel::Matrix4BuildRotationZYX(r, instance->rotation);
    qel::Vector3 world;
    qel::Matrix4TransformVector(world, r, qel::Vector3(m[0], m[1], m[2]));
    if (NetworkManagerPC* net = GetNetworkManager()) net->BroadcastPacket(std::make_unique<JumpPacketMid>(world, local->networkId));
    local->jumpSent = 1;
    return true;
}

qel::Vector3 JumpPacketMid::Velocity() const {
    return qel::Vector3(LoadFloatBE(m_bytes), LoadFloatBE(m_bytes + 4), LoadFloatBE(m_bytes + 8));
}

uint16_t JumpPacketMid::NetworkId() const { return LoadBE16(m_bytes + 12); }

std::unique_ptr<JumpPacketMid> JumpPacketMid::FromBytes(const uint8_t* bytes, int32_t size) {
    if (bytes == nullptr || size != kSize) return nullptr;
    std::unique_ptr<JumpPacketMid> packet(new JumpPacketMid());
    std::memcpy(packet->m_bytes, bytes, kSize);
    return packet;
}

Instance* JumpPacketMid::AcceptedInstance() const {
    const qel::Vector3 v = Velocity();
    if (!std::isfinite(v.x) || !std::isfinite(v.y) || !std::isfinite(v.z)) return nullptr;
    const NetworkManagerPC* net = GetNetworkManager();
    return net != nullptr ? net->FindInstance(NetworkId()) : nullptr;
}

void JumpPacketMid::Receive() {
    Instance* instance = AcceptedInstance();
    if (instance == nullptr) {
        ++s_ignored;
        return;
    }
    if (s_receiveHandler != nullptr) s_receiveHandler(instance, Velocity());
}
