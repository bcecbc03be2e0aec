// What the replication controllers send on their intervals and what the
// remote ones start from. Main thread only.
#include <cmath>

#include "core/math/quat.h"
#include "core/tracker/game_tracker.h"
#include "instance/record/instance.h"
#include "instance/record/instance_pool.h"
#include "net/network_manager.h"
#include "net/packet_catalogue.h"
#include "net/packet_kinds.h"
#include "net/position_packets.h"
#include "net/wire_bytes.h"

int32_t InstanceLocalController::s_live = 0;
int32_t InstanceRemoteController::s_live = 0;
void (*PlayerLocalController::s_blendValues)(const Instance* instance, float out[2]) = nullptr;

namespace {

constexpr float kPi = 3.14159265358979323846f;
constexpr float kTwoPi = 2.0f * kPi;

NetworkManagerPC* Net() { return GetNetworkManager(); }

// Each axis is tested by itself and the edge counts as inside. The negated comparison puts NaN
// outside, so such a position is not sent as an offset.
bool InsideAnchorBox(const float anchor[4], const qel::Vector3& p) {
    const float d[3] = {p.x - anchor[0], p.y - anchor[1], p.z - anchor[2]};
    for (const float v : d)
        if (!(std::fabs(v) <= InstanceLocalController::kAnchorBox)) return false;
    return true;
}

// The offset from the anchor as it travels: truncated to 16 bits.
template <class Data>
void SetOffset(Data& base, const float anchor[4], const qel::Vector3& p) {
    const float d[3] = {p.x - anchor[0], p.y - anchor[1], p.z - anchor[2]};
    for (int k = 0; k < 3; ++k) base.offset[k].Set(static_cast<uint16_t>(NET_OffsetOf(d[k])));
}

template <class Data>
void SetPosition(Data& base, const qel::Vector3& p) {
    base.position.v[0].Set(p.x);
    base.position.v[1].Set(p.y);
    base.position.v[2].Set(p.z);
}


}  // namespace

// ---- local controllers ---------------------------------------------------------------

void InstanceLocalController::SetNetworkId(uint16_t id) {
    // The stored creation packet still carries the old id, so it is serialised, given the new id
    // in bytes 1 and 2, and rebuilt. If the rebuild yields nothing, the existing packet stays.
    InstanceNetworkController::SetNetworkId(id);
    if (creationPacket == nullptr) return;
    // Every creation kind carries the new controller's id big-endian after
    // its kind byte.
    uint8_t bytes[kPacketBlockSize];
    const int32_t size = creationPacket->GetSize();
    // Below 3 bytes there is no room for a kind byte and an id; above the block size the buffer
    // would overflow.
    if (size < 3 || static_cast<size_t>(size) > sizeof bytes) return;
    creationPacket->Serialize(bytes);
    net_wire::StoreBE16(bytes + 1, id);
    if (std::unique_ptr<Packet> rebuilt = PACKET_FromWire(bytes, static_cast<size_t>(size)))
        creationPacket = std::move(rebuilt);
}

void InstanceLocalController::Update(uint32_t elapsedMs) {
    sendCountdown -= static_cast<int64_t>(elapsedMs);
    if (sendCountdown > 0) return;
    SendState();
    // Adding the interval instead of assigning it carries the overshoot: with 30 ms left, 50
    // elapsed and an interval of 100, the countdown reaches -20 and then 80.
    sendCountdown += GetSendInterval();
}

// The sending half of NET_TimeStampNewer: count 32,760 plus 18 ms wraps to 10, and the flipped
// epoch bit tells the partner that the smaller count is later.
uint16_t PlayerLocalController::AdvanceTimeStamp(uint16_t stamp, uint32_t elapsed) {
    const uint32_t count = stamp >> 1;
    const uint32_t next = (count + elapsed) % 32768u;
    uint16_t epoch = stamp & 1u;
    if (next < count) epoch ^= 1u;
    return static_cast<uint16_t>((next << 1) | epoch);
}

uint8_t PlayerLocalController::HeadingByte(const qel::Quat& orientation) {
    // An unrotated orientation faces along -y, and the negations with the quarter turn below make
    // that yaw 0. A yaw of 90 degrees gives 63.75, sent as 63.
    const qel::Vector3 facing = qel::QuatRotated(orientation, qel::Vector3(0.0f, -1.0f, 0.0f));
    float yaw = std::atan2(-facing.y, -facing.x) - kPi / 2.0f;
    // An infinite yaw would never leave the loops and NaN has no defined integer value, so both
    // stop here.
    if (!std::isfinite(yaw)) return 0;
    while (yaw < 0.0f) yaw += kTwoPi;
    while (yaw >= kTwoPi) yaw -= kTwoPi;
    const float degrees = yaw * 180.0f / kPi;
    return static_cast<uint8_t>(static_cast<int32_t>(degrees / 360.0f * 255.0f));
}

PlayerLocalController* PlayerLocalController::Of(const Instance* instance) {
    return Cast(instance != nullptr ? INSTANCE_GetNetController(instance) : nullptr);
}

PlayerRemoteController* PlayerRemoteController::Of(const Instance* instance) {
    return Cast(instance != nullptr ? INSTANCE_GetNetController(instance) : nullptr);
}

void PlayerLocalController::ResetSend() {
    InstanceLocalController::ResetSend();
    // The controller is the player's again: its input is forwarded.
    flags |= kFlagPlayerLocal;
    // Starting the clock and the position afresh keeps time and distance from before the reset out
    // of the next state.
    lastStateSend = gGT.gameTimeMs;
    if (instance != nullptr) sentPosition = instance->position;
}

void PlayerLocalController::Update(uint32_t) {
    const uint32_t now = gGT.gameTimeMs;
    // SendState reads lastStateSend to advance the time stamp, so it has to run before that is
    // moved to now. The unsigned subtraction stays right when the clock wraps.
    if (now - lastStateSend > static_cast<uint32_t>(sendIntervalMs)) {
        SendState();
        lastStateSend = now;
    }
    if (now - lastAimSend > 60u) {
        if (NetworkManagerPC* net = Net()) net->BroadcastPacket(AimingPacket(networkId, sentAim[0], sentAim[1]));
        lastAimSend = now;
        lastSentAim[0] = sentAim[0];
        lastSentAim[1] = sentAim[1];
    }
}

void PlayerLocalController::SendState() {
    NetworkManagerPC* net = Net();
    if (enabled == 0 || net == nullptr) return;
    timeStamp = AdvanceTimeStamp(timeStamp, gGT.gameTimeMs - lastStateSend);
    float blend[2] = {0.0f, 0.0f};
    if (s_blendValues != nullptr && instance != nullptr) s_blendValues(instance, blend);
    const auto fillMotion = [&](PlayerMotionFields& m) {
        m.timeStamp.Set(timeStamp);
        m.moveX = sentMove[0];
        m.moveY = sentMove[1];
        m.blend1 = NET_PlainFractionByte(blend[0]);
        m.blend2 = NET_PlainFractionByte(blend[1]);
        m.heading = HeadingByte(sentRotation);
    };
    if (anchorState == 1 && InsideAnchorBox(anchorPosition, sentPosition)) {
        PlayerOffsetPosPacket packet;
        packet.SetHeader(networkId, 0);
        SetOffset(packet.Record().base, anchorPosition, sentPosition);
        fillMotion(packet.Record().motion);
        net->BroadcastPacket(packet);
        return;
    }
    // Outside the box the anchor is given up: full positions follow until BaseAnchorAckPacket sets
    // the state to 1 again.
    anchorState = 0;
    PlayerAnchorPosPacket packet;
    packet.SetHeader(networkId, 0);
    SetPosition(packet.Record().base, sentPosition);
    fillMotion(packet.Record().motion);
    net->BroadcastPacket(packet);
}

void AILocalController::SendState() {
    NetworkManagerPC* net = Net();
    if (enabled == 0 || net == nullptr || instance == nullptr) return;
    if ((instance->flags & kInstanceFlagNoSend) != 0) return;
    // The player's controller sends its sentPosition and sentRotation copies; this one reads the
    // instance directly, hence the null test above.
    const uint8_t heading = NET_EnemyHeadingByte(instance->rotation.z);
    if (anchorState == 1 && InsideAnchorBox(anchorPosition, instance->position)) {
        AIOffsetPosPacket packet;
        packet.SetHeader(networkId, 0);
        SetOffset(packet.Record().base, anchorPosition, instance->position);
        packet.Record().heading = heading;
        net->BroadcastPacket(packet);
        return;
    }
    anchorState = 0;
    AIAnchorPosPacket packet;
    packet.SetHeader(networkId, 0);
    SetPosition(packet.Record().base, instance->position);
    packet.Record().heading = heading;
    net->BroadcastPacket(packet);
}

// ---- remote controllers --------------------------------------------------------------

InstanceRemoteController::InstanceRemoteController(const Instance* of) {
    flags = kFlagRemote;
    ++s_live;
    bodySequences.reserve(2);
    bodyCorrections.reserve(2);
    if (of == nullptr) return;
    const float p[4] = {of->position.x, of->position.y, of->position.z, 0.0f};
    // All three start where the instance stands, so the target is not the origin before the first
    // packet.
    for (int k = 0; k < 4; ++k) anchor[k] = target[k] = previousTarget[k] = p[k];
}

void AIRemoteController::OnNewTarget() {
    // Set even without an instance, in which case the earlier start values stay. Otherwise they
    // record where the enemy stands as the new state arrives.
    newTarget = 1;
    if (instance == nullptr) return;
    startYaw = instance->rotation.z;
    startPosition = instance->position;
}

// ---- the end of a player's warp -----------------------------------------------------

bool WarpAckPacket::Receive(NetworkPlayer*) {
    NetworkManagerPC* net = Net();
    if (net == nullptr) return true;
    InstanceNetworkController* controller = net->FindController(NetworkId());
    // An id with no controller here returns false, not handled yet, whereas a missing manager
    // consumes the packet.
    if (controller == nullptr) return false;
    // The owner's SendState runs again from here, while the mirroring side waits until
    // NET_ApplyPlayerMotion accepts a motion and clears the state.
    if (PlayerLocalController* local = PlayerLocalController::Cast(controller)) local->enabled = 1;
    if (PlayerRemoteController* remote = PlayerRemoteController::Cast(controller))
        remote->replicationState = PlayerRemoteController::kReplicationWaiting;
    return true;
}
