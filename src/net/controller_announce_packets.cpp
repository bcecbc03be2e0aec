#include "net/controller_announce_packets.h"

#include <cstring>

#include "net/network_manager.h"
#include "net/wire_bytes.h"

using net_wire::LoadBE16;
using net_wire::LoadBE32;
using net_wire::LoadFloatBE;
using net_wire::StoreBE16;
using net_wire::StoreBE32;
using net_wire::StoreFloatBE;

CreationPacket::CreationPacket(uint16_t networkId, int32_t objectId) {
    StoreBE16(m_bytes, networkId);
    StoreBE32(m_bytes + 2, static_cast<uint32_t>(objectId));
}
uint16_t CreationPacket::NetworkId() const { return LoadBE16(m_bytes); }
int32_t CreationPacket::ObjectId() const { return static_cast<int32_t>(LoadBE32(m_bytes + 2)); }

CreateRemoteControllerPacket::CreateRemoteControllerPacket(uint16_t networkId, uint32_t introUniqueId) {
    StoreBE16(m_bytes, networkId);
    StoreBE32(m_bytes + 2, introUniqueId);
}
uint16_t CreateRemoteControllerPacket::NetworkId() const { return LoadBE16(m_bytes); }
uint32_t CreateRemoteControllerPacket::IntroUniqueId() const { return LoadBE32(m_bytes + 2); }

UberObjectEnterStatePacket::UberObjectEnterStatePacket(uint16_t networkId, uint8_t section, int8_t state,
                                                       bool actionFlag) {
    StoreBE16(m_bytes, networkId);
    m_bytes[2] = section;
    m_bytes[3] = static_cast<uint8_t>(state);
    m_bytes[4] = actionFlag ? 1 : 0;
}
uint16_t UberObjectEnterStatePacket::NetworkId() const { return LoadBE16(m_bytes); }

UberObjectEnterStatePacket::ReceiveHandler UberObjectEnterStatePacket::s_receiveHandler = nullptr;
UberObjectFollowTransitionPacket::ReceiveHandler UberObjectFollowTransitionPacket::s_receiveHandler = nullptr;
AnimatedObjectSyncPacket::ReceiveHandler AnimatedObjectSyncPacket::s_receiveHandler = nullptr;

void UberObjectEnterStatePacket::Receive() {
    if (s_receiveHandler == nullptr || s_receiveHandler(*this)) return;
    if (NetworkManagerPC* network = GetNetworkManager()) network->RetryLater(Clone());
}

UberObjectFollowTransitionPacket::UberObjectFollowTransitionPacket(uint16_t networkId, uint8_t section,
                                                                   int8_t transition, int8_t state) {
    StoreBE16(m_bytes, networkId);
    m_bytes[2] = section;
    m_bytes[3] = static_cast<uint8_t>(transition);
    m_bytes[4] = static_cast<uint8_t>(state);
}
uint16_t UberObjectFollowTransitionPacket::NetworkId() const { return LoadBE16(m_bytes); }

void UberObjectFollowTransitionPacket::Receive() {
    if (s_receiveHandler == nullptr || s_receiveHandler(*this)) return;
    if (NetworkManagerPC* network = GetNetworkManager()) network->RetryLater(Clone());
}

AnimatedObjectSyncPacket::AnimatedObjectSyncPacket(uint16_t networkId, uint8_t section, const float position[3]) {
    StoreBE16(m_bytes, networkId);
    m_bytes[2] = section;
    for (int32_t i = 0; i < 3; ++i) StoreFloatBE(m_bytes + 3 + 4 * i, position[i]);
}
uint16_t AnimatedObjectSyncPacket::NetworkId() const { return LoadBE16(m_bytes); }
float AnimatedObjectSyncPacket::Position(int32_t axis) const {
    return axis >= 0 && axis < 3 ? LoadFloatBE(m_bytes + 3 + 4 * axis) : 0.0f;
}

void AnimatedObjectSyncPacket::Receive() {
    if (s_receiveHandler != nullptr) s_receiveHandler(*this);
}

JointAnchorUpdatePacket::JointAnchorUpdatePacket(uint16_t networkId, uint8_t joint, const float anchor[3]) {
    m_bytes[0] = static_cast<uint8_t>(networkId & 0xFF);
    m_bytes[1] = static_cast<uint8_t>(networkId >> 8);
    m_bytes[2] = joint;
    for (int32_t i = 0; i < 3; ++i) std::memcpy(m_bytes + 3 + 4 * i, &anchor[i], sizeof(float));
}
uint16_t JointAnchorUpdatePacket::NetworkId() const { return static_cast<uint16_t>(m_bytes[0] | (m_bytes[1] << 8)); }
float JointAnchorUpdatePacket::Anchor(int32_t i) const {
    float x = 0.0f;
    if (i >= 0 && i < 3) std::memcpy(&x, m_bytes + 3 + 4 * i, sizeof x);
    return x;
}

JointAnchorUpdatePacket::ReceiveHandler JointAnchorUpdatePacket::s_receiveHandler = nullptr;

void JointAnchorUpdatePacket::Receive() {
    if (s_receiveHandler != nullptr) s_receiveHandler(*this);
}

ApplyExternalForcesPacket::ApplyExternalForcesPacket(uint16_t networkId, uint8_t section, const float vectors[4][3],
                                                     int32_t kind) {
    StoreBE16(m_bytes, networkId);
    m_bytes[2] = section;
    for (int32_t v = 0; v < 4; ++v)
        for (int32_t a = 0; a < 3; ++a) StoreFloatBE(m_bytes + 3 + 12 * v + 4 * a, vectors[v][a]);
    StoreBE32(m_bytes + 51, static_cast<uint32_t>(kind));
}
ApplyExternalForcesPacket::ApplyExternalForcesPacket(const uint8_t bytes[kPayloadSize]) {
    std::memcpy(m_bytes, bytes, kPayloadSize);
}
uint16_t ApplyExternalForcesPacket::NetworkId() const { return LoadBE16(m_bytes); }
float ApplyExternalForcesPacket::Value(int32_t v, int32_t a) const {
    if (v < 0 || v >= 4 || a < 0 || a >= 3) return 0.0f;
    return LoadFloatBE(m_bytes + 3 + 12 * v + 4 * a);
}
int32_t ApplyExternalForcesPacket::Kind() const { return static_cast<int32_t>(LoadBE32(m_bytes + 51)); }

ApplyExternalForcesPacket::ReceiveHandler ApplyExternalForcesPacket::s_receiveHandler = nullptr;

void ApplyExternalForcesPacket::Receive() {
    if (s_receiveHandler != nullptr) s_receiveHandler(*this);
}

BodyPacket::BodyPacket(const BodyStateBlock& b) {
    StoreBE16(m_bytes, b.networkId);
    StoreBE32(m_bytes + 2, b.hostTime);
    m_bytes[6] = b.key;
    const int16_t* groups[4] = {b.position, b.orientation, b.linear, b.angular};
    for (int32_t g = 0; g < 4; ++g)
        for (int32_t a = 0; a < 3; ++a) StoreBE16(m_bytes + 7 + 6 * g + 2 * a, static_cast<uint16_t>(groups[g][a]));
}
BodyStateBlock BodyPacket::Block() const {
    BodyStateBlock b;
    b.networkId = LoadBE16(m_bytes);
    b.hostTime = LoadBE32(m_bytes + 2);
    b.key = m_bytes[6];
    int16_t* groups[4] = {b.position, b.orientation, b.linear, b.angular};
    for (int32_t g = 0; g < 4; ++g)
        for (int32_t a = 0; a < 3; ++a) groups[g][a] = static_cast<int16_t>(LoadBE16(m_bytes + 7 + 6 * g + 2 * a));
    return b;
}

BodyPacket::ReceiveHandler BodyPacket::s_receiveHandler = nullptr;

void BodyPacket::Receive() {
    if (s_receiveHandler != nullptr) s_receiveHandler(*this);
}

BaseAnchorPosPacket::ReceiveHandler BaseAnchorPosPacket::s_receiveHandler = nullptr;

void BaseAnchorPosPacket::Receive() {
    if (s_receiveHandler != nullptr) s_receiveHandler(*this);
}

BaseAnchorPosPacket::BaseAnchorPosPacket(uint16_t networkId, const float position[3]) {
    StoreBE16(m_bytes, networkId);
    for (int32_t a = 0; a < 3; ++a) StoreFloatBE(m_bytes + 2 + 4 * a, position[a]);
}
uint16_t BaseAnchorPosPacket::NetworkId() const { return LoadBE16(m_bytes); }
float BaseAnchorPosPacket::Position(int32_t axis) const {
    return axis >= 0 && axis < 3 ? LoadFloatBE(m_bytes + 2 + 4 * axis) : 0.0f;
}

InstanceUberSpawnPacket::InstanceUberSpawnPacket(uint16_t networkId, uint16_t parentId, uint8_t section,
                                                 uint32_t state, uint32_t actionPosition, uint32_t introUniqueId) {
    StoreBE16(m_bytes, networkId);
    StoreBE16(m_bytes + 2, parentId);
    m_bytes[4] = section;
    StoreBE32(m_bytes + 5, state);
    StoreBE32(m_bytes + 9, actionPosition);
    StoreBE32(m_bytes + 13, introUniqueId);
}
uint16_t InstanceUberSpawnPacket::NetworkId() const { return LoadBE16(m_bytes); }
void InstanceUberSpawnPacket::SetNetworkId(uint16_t id) { StoreBE16(m_bytes, id); }
uint16_t InstanceUberSpawnPacket::ParentId() const { return LoadBE16(m_bytes + 2); }
uint32_t InstanceUberSpawnPacket::State() const { return LoadBE32(m_bytes + 5); }
uint32_t InstanceUberSpawnPacket::ActionPosition() const { return LoadBE32(m_bytes + 9); }
uint32_t InstanceUberSpawnPacket::IntroUniqueId() const { return LoadBE32(m_bytes + 13); }

InstanceUberSpawnPacket::ReceiveHandler InstanceUberSpawnPacket::s_receiveHandler = nullptr;

void InstanceUberSpawnPacket::Receive() {
    if (s_receiveHandler != nullptr) s_receiveHandler(*this);
}

SpearPacket::SpearPacket(uint16_t projectileId, uint16_t holderId, uint16_t objectId, int32_t originBone,
                         const float aim[3], float speed) {
    StoreBE16(m_bytes, projectileId);
    StoreBE16(m_bytes + 2, holderId);
    m_bytes[4] = 1;
    StoreBE16(m_bytes + 5, objectId);
    StoreBE32(m_bytes + 7, static_cast<uint32_t>(originBone));
    for (int32_t i = 0; i < 3; ++i) StoreFloatBE(m_bytes + 11 + 4 * i, aim[i]);
    StoreFloatBE(m_bytes + 23, speed);
}
uint16_t SpearPacket::ProjectileId() const { return LoadBE16(m_bytes); }
uint16_t SpearPacket::HolderId() const { return LoadBE16(m_bytes + 2); }
uint16_t SpearPacket::ObjectId() const { return LoadBE16(m_bytes + 5); }
int32_t SpearPacket::OriginBone() const { return static_cast<int32_t>(LoadBE32(m_bytes + 7)); }
float SpearPacket::Aim(int32_t axis) const { return axis >= 0 && axis < 3 ? LoadFloatBE(m_bytes + 11 + 4 * axis) : 0.0f; }
float SpearPacket::Speed() const { return LoadFloatBE(m_bytes + 23); }
