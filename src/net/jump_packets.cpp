#include "net/jump_packets.h"

#include <cmath>

#include "core/debug/debug_channels.h"
#include "core/math/matrix.h"
#include "instance/record/instance.h"
#include "instance/markup/markup_item.h"
#include "instance/markup/markup_manager.h"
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

// ---- The attach agreement ----

JumpPacketA::SectionResolver JumpPacketA::s_sectionResolver = nullptr;
JumpPacketA::ReceiveHandler JumpPacketA::s_receiveHandler = nullptr;
int32_t JumpPacketA::s_ignored = 0;
int32_t JumpPacketB::s_ignored = 0;

namespace {

bool Refuse(const char* packet, const char* reason) {
    QEL_DPRINTF(g_dcOnlineMP, "%s dropped: %s\n", packet, reason);
    return false;
}

}  // namespace

JumpPacketA::JumpPacketA(uint16_t ownerId, uint8_t section, uint16_t itemIndex, float parameter, float second,
                         uint8_t mode) {
    StoreBE16(m_bytes, ownerId);
    m_bytes[2] = section;
    StoreBE16(m_bytes + 3, itemIndex);
    StoreFloatBE(m_bytes + 5, parameter);
    StoreFloatBE(m_bytes + 9, second);
    m_bytes[13] = mode;
}

uint16_t JumpPacketA::OwnerId() const { return LoadBE16(m_bytes); }
uint16_t JumpPacketA::ItemIndex() const { return LoadBE16(m_bytes + 3); }
float JumpPacketA::Parameter() const { return LoadFloatBE(m_bytes + 5); }
float JumpPacketA::Second() const { return LoadFloatBE(m_bytes + 9); }

std::unique_ptr<JumpPacketA> JumpPacketA::FromBytes(const uint8_t* bytes, int32_t size) {
    if (bytes == nullptr || size != kSize) return nullptr;
    std::unique_ptr<JumpPacketA> packet(new JumpPacketA());
    std::memcpy(packet->m_bytes, bytes, kSize);
    return packet;
}

bool JumpPacketA::Resolve(ReceivedAttach& out) const {
    if (!std::isfinite(Parameter()) || !std::isfinite(Second())) return Refuse("JumpPacketA", "values not finite");
    const NetworkManagerPC* net = GetNetworkManager();
    Instance* owner = net != nullptr ? net->FindInstance(OwnerId()) : nullptr;
    if (owner == nullptr) return Refuse("JumpPacketA", "unknown owner");
    if (Section() != kNoSection) {
        owner = s_sectionResolver != nullptr ? s_sectionResolver(OwnerId(), Section()) : nullptr;
        if (owner == nullptr) return Refuse("JumpPacketA", "no such section");
    }
    const MarkupList* list = owner->markup;
    if (list == nullptr || list->items == nullptr || ItemIndex() >= list->count || list->items[ItemIndex()] == nullptr)
        return Refuse("JumpPacketA", "item index past the owner's markup");
    out = ReceivedAttach{list->items[ItemIndex()], Parameter(), Second(), Mode()};
    return true;
}

void JumpPacketA::Receive() {
    ReceivedAttach data;
    if (!Resolve(data)) {
        ++s_ignored;
        return;
    }
    if (s_receiveHandler != nullptr) s_receiveHandler(data);
}

JumpPacketB::JumpPacketB(uint16_t markupId, float parameter, float second, uint8_t mode) {
    StoreBE16(m_bytes, markupId);
    StoreFloatBE(m_bytes + 2, parameter);
    StoreFloatBE(m_bytes + 6, second);
    m_bytes[10] = mode;
}

uint16_t JumpPacketB::MarkupId() const { return LoadBE16(m_bytes); }
float JumpPacketB::Parameter() const { return LoadFloatBE(m_bytes + 2); }
float JumpPacketB::Second() const { return LoadFloatBE(m_bytes + 6); }

std::unique_ptr<JumpPacketB> JumpPacketB::FromBytes(const uint8_t* bytes, int32_t size) {
    if (bytes == nullptr || size != kSize) return nullptr;
    std::unique_ptr<JumpPacketB> packet(new JumpPacketB());
    std::memcpy(packet->m_bytes, bytes, kSize);
    return packet;
}

bool JumpPacketB::Resolve(ReceivedAttach& out) const {
    if (!std::isfinite(Parameter()) || !std::isfinite(Second())) return Refuse("JumpPacketB", "values not finite");
    const VQMarkupManager* manager = GetMarkupManager();
    // The id travels as 16 bits; the records keep it signed.
    MarkupItem* item = manager != nullptr ? manager->FindMarkup(static_cast<int16_t>(MarkupId()), 0) : nullptr;
    if (item == nullptr) return Refuse("JumpPacketB", "unknown markup id");
    out = ReceivedAttach{item, Parameter(), Second(), Mode()};
    return true;
}

void JumpPacketB::Receive() {
    ReceivedAttach data;
    if (!Resolve(data)) {
        ++s_ignored;
        return;
    }
    if (JumpPacketA::s_receiveHandler != nullptr) JumpPacketA::s_receiveHandler(data);
}

// ---- The flight ----

int32_t JumpPacketFlight::s_ignored = 0;

JumpPacketFlight::JumpPacketFlight(uint16_t networkId, const qel::Vector3& point, float time, int16_t startFrame) {
    StoreBE16(m_bytes, networkId);
    StoreFloatBE(m_bytes + 2, point.x);
    StoreFloatBE(m_bytes + 6, point.y);
    StoreFloatBE(m_bytes + 10, point.z);
    StoreFloatBE(m_bytes + 14, time);
    StoreBE16(m_bytes + 18, static_cast<uint16_t>(startFrame));
}

uint16_t JumpPacketFlight::NetworkId() const { return LoadBE16(m_bytes); }
qel::Vector3 JumpPacketFlight::Point() const {
    return qel::Vector3(LoadFloatBE(m_bytes + 2), LoadFloatBE(m_bytes + 6), LoadFloatBE(m_bytes + 10));
}
float JumpPacketFlight::Time() const { return LoadFloatBE(m_bytes + 14); }
int16_t JumpPacketFlight::StartFrame() const { return static_cast<int16_t>(LoadBE16(m_bytes + 18)); }

std::unique_ptr<JumpPacketFlight> JumpPacketFlight::FromBytes(const uint8_t* bytes, int32_t size) {
    if (bytes == nullptr || size != kSize) return nullptr;
    std::unique_ptr<JumpPacketFlight> packet(new JumpPacketFlight());
    std::memcpy(packet->m_bytes, bytes, kSize);
    return packet;
}

NetworkController* JumpPacketFlight::AcceptedController() const {
    const qel::Vector3 p = Point();
    const float t = Time();
    if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) {
        Refuse("JumpPacketFlight", "a point that is not finite");
        return nullptr;
    }
    if (!(t >= 0.0f && t <= kMaxTime)) {
        Refuse("JumpPacketFlight", "a flight time outside 0..3600");
        return nullptr;
    }
    const NetworkManagerPC* net = GetNetworkManager();
    Instance* instance = net != nullptr ? net->FindInstance(NetworkId()) : nullptr;
    if (instance == nullptr) {
        Refuse("JumpPacketFlight", "an unknown sender");
        return nullptr;
    }
    // Only a replica of the partner's player takes a flight: a player this
    // machine drives flies its own.
    NetworkController* remote = instance->netController;
    const NetworkController* local = instance->localController;
    if (remote == nullptr || (local != nullptr && (local->stateBits & NetworkController::kStateLocallyControlled) != 0)) {
        Refuse("JumpPacketFlight", "a sender that is not the partner's replica");
        return nullptr;
    }
    return remote;
}

void JumpPacketFlight::Receive() {
    NetworkController* controller = AcceptedController();
    if (controller == nullptr) {
        ++s_ignored;
        return;
    }
    NetworkController::ReceivedFlight& f = controller->receivedFlight;
    f.pending = 1;
    f.point = Point();
    f.time = Time();
    f.startFrame = StartFrame();
}
