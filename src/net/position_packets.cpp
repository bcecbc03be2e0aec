/*
 * Turns received positions into the target a remote controller follows, and keeps the anchor both
 * machines measure offsets from. An anchor packet carries a full position; one that arrives while
 * ackPending is set is adopted and acknowledged, and the acknowledgement lets the owner switch to
 * 16-bit offsets. Taking an offset sets ackPending again, so the next full position starts a new
 * anchor. In the player and enemy kinds the position step comes first, because the motion and
 * heading code reads the target it leaves behind.
 */
#include "net/position_packets.h"

#include <cmath>

#include "core/debug/debug_channels.h"
#include "core/tracker/game_tracker.h"
#include "instance/record/instance.h"
#include "net/network_manager.h"

namespace {

constexpr float kPi = 3.14159265358979323846f;
constexpr uint32_t kStampCounts = 32768u;

bool Finite(float x, float y, float z) { return std::isfinite(x) && std::isfinite(y) && std::isfinite(z); }

void Refuse(const char* kind, uint16_t id, const char* reason) {
    QEL_DPRINTF(g_dcOnlineMP, "%s dropped: %s (network id %u)\n", kind, reason, static_cast<unsigned>(id));
}

void StepTarget(InstanceRemoteController* c, const float position[3]) {
    for (int k = 0; k < 4; ++k) c->previousTarget[k] = c->target[k];
    for (int k = 0; k < 3; ++k) c->target[k] = position[k];
    c->target[3] = 0.0f;
}

}  // namespace

// ---- encodings -------------------------------------------------------------------------

int8_t NET_FractionByte(float value) { return PlayerLocalController::Quantise(value); }

float NET_FractionFromByte(int8_t b) {
    if (b == 127) return 1.0f;
    if (b == -127) return -1.0f;
    return static_cast<float>(b) / 127.0f;
}

// Truncation goes toward zero, so 0.5 becomes 63 and returns as about 0.496. Values are held to
// -128..127 before the casts; -1.2 sends -128, which comes back slightly below -1.
int8_t NET_PlainFractionByte(float value) {
    if (!(value == value)) return 0;
    const float scaled = value * 127.0f;
    if (scaled >= 127.0f) return 127;
    if (scaled <= -128.0f) return -128;
    return static_cast<int8_t>(static_cast<int32_t>(scaled));
}

float NET_PlainFractionFromByte(int8_t b) { return static_cast<float>(b) / 127.0f; }

int16_t NET_OffsetOf(float difference) {
    if (!(difference == difference)) return 0;
    if (difference >= 32767.0f) return 32767;
    if (difference <= -32768.0f) return -32768;
    return static_cast<int16_t>(difference);
}

// The scale starts at -pi, unlike the player's heading byte, which starts at 0: yaw 0 gives 127.5,
// sent as 127. A yaw outside -pi to pi is held at the nearer end.
uint8_t NET_EnemyHeadingByte(float yaw) {
    if (!std::isfinite(yaw)) return 0;
    const float turns = (yaw + kPi) / (2.0f * kPi) * 255.0f;
    if (turns <= 0.0f) return 0;
    if (turns >= 255.0f) return 255;
    return static_cast<uint8_t>(static_cast<int32_t>(turns));
}

// Undoes the player's HeadingByte except for its truncation: a quarter turn travels as 63 and
// comes back as about 1.552, not 1.571.
float NET_HeadingRadians(uint8_t b) { return static_cast<float>(b) * (360.0f / 255.0f) * (kPi / 180.0f); }

// Bit 0 is an epoch that flips when the 15-bit millisecond count wraps. From a stored count of
// 32,760 to a received 10 with the other epoch, the smaller count is newer and lies 10 + 32,768 -
// 32,760 = 18 ms later. A stamp that is not newer, an equal one included, reports 0 ms, so the
// caller can add the result without a test.
bool NET_TimeStampNewer(uint16_t received, uint16_t stored, uint32_t* elapsedMs) {
    const uint32_t count = received >> 1u, before = stored >> 1u;
    bool newer = false;
    uint32_t difference = 0;
    if ((received & 1u) == (stored & 1u)) {
        newer = count > before;
        difference = newer ? count - before : 0;
    } else {
        newer = count < before;
        difference = (count + kStampCounts - before) % kStampCounts;
    }
    if (elapsedMs != nullptr) *elapsedMs = newer ? difference : 0;
    return newer;
}

// Callers cast the result to InstanceRemoteController, so a controller that is not remote has to
// give null even when the flag is 0.
InstanceNetworkController* NET_RemoteControllerWith(uint16_t networkId, uint32_t flag) {
    const NetworkManagerPC* net = GetNetworkManager();
    InstanceNetworkController* c = net != nullptr ? net->FindNetworkObject(networkId) : nullptr;
    if (c == nullptr || !c->IsRemote()) return nullptr;
    return flag == 0 || (c->flags & flag) != 0 ? c : nullptr;
}

// ---- the anchor handshake --------------------------------------------------------------

InstanceRemoteController* BaseAnchorPosPacket::TakeAnchor(uint32_t flag) const {
    const float p[3] = {Position(0), Position(1), Position(2)};
    auto* c = static_cast<InstanceRemoteController*>(NET_RemoteControllerWith(NetworkId(), flag));
    if (c == nullptr) return nullptr;
    if (!Finite(p[0], p[1], p[2])) {
        Refuse(kName, NetworkId(), "a position that is not a number");
        return nullptr;
    }
    StepTarget(c, p);
    // Later anchors move the target alone until TakeOffsets sets ackPending again; otherwise the
    // anchor could change under offsets the owner still measures from the acknowledged one.
    if (c->ackPending != 0) {
        c->ackPending = 0;
        for (int k = 0; k < 3; ++k) c->anchor[k] = p[k];
        c->anchor[3] = 0.0f;
        if (NetworkManagerPC* net = GetNetworkManager()) net->BroadcastPacket(BaseAnchorAckPacket(c->networkId, p));
    }
    return c;
}

void BaseAnchorPosPacket::Apply(NetworkPlayer*) { TakeAnchor(0); }

BaseAnchorAckPacket::BaseAnchorAckPacket(uint16_t networkId, const float position[3]) : TPacket(kWireId) {
    Record().networkId.Set(networkId);
    for (int k = 0; k < 3; ++k) Record().position.v[k].Set(position[k]);
}

bool BaseAnchorAckPacket::Receive(NetworkPlayer*) {
    const NetworkManagerPC* net = GetNetworkManager();
    InstanceNetworkController* c = net != nullptr ? net->FindLocalController(NetworkId()) : nullptr;
    if (c == nullptr || !c->IsLocal()) return true;
    const float p[3] = {Position(0), Position(1), Position(2)};
    if (!Finite(p[0], p[1], p[2])) {
        Refuse(kName, NetworkId(), "a position that is not a number");
        return true;
    }
    auto* local = static_cast<InstanceLocalController*>(c);
    // The owner takes the position echoed by the partner, not its own latest one, since it may
    // have moved on while the packets travelled. State 1 lets SendState use offsets from here.
    for (int k = 0; k < 3; ++k) local->anchorPosition[k] = p[k];
    local->anchorPosition[3] = 0.0f;
    local->anchorState = 1;
    return true;
}

// ---- offsets ---------------------------------------------------------------------------

void BaseOffsetPosPacket::SetOffsets(const float anchor[4], const qel::Vector3& p) {
    const float d[3] = {p.x - anchor[0], p.y - anchor[1], p.z - anchor[2]};
    // Offsets are whole units: from an anchor at 1000.5, a position of 1010.9 travels as 10 and is
    // rebuilt as 1010.5. Offset casts the unsigned value back, so -3 travels as 65,533.
    for (int k = 0; k < 3; ++k) BaseRecord().offset[k].Set(static_cast<uint16_t>(NET_OffsetOf(d[k])));
}

InstanceRemoteController* BaseOffsetPosPacket::TakeOffsets(uint32_t flag) const {
    auto* c = static_cast<InstanceRemoteController*>(NET_RemoteControllerWith(NetworkId(), flag));
    if (c == nullptr) return nullptr;
    const float p[3] = {c->anchor[0] + Offset(0), c->anchor[1] + Offset(1), c->anchor[2] + Offset(2)};
    if (!Finite(p[0], p[1], p[2])) return nullptr;
    StepTarget(c, p);
    // An offset shows that the owner received the acknowledgement, so its next full position means
    // a new anchor is wanted.
    c->ackPending = 1;
    return c;
}

// ---- players ---------------------------------------------------------------------------

void NET_ApplyPlayerMotion(PlayerRemoteController* c, const PlayerMotionFields& m, bool always) {
    if (c == nullptr) return;
    const uint16_t stamp = m.timeStamp.Get();
    uint32_t elapsed = 0;
    const bool newer = NET_TimeStampNewer(stamp, c->lastTimeStamp, &elapsed);
    c->accumulatedMs += elapsed;
    if (!always && (!newer || c->accumulatedMs == 0)) return;
    c->lastTimeStamp = stamp;
    if (c->replicationState == PlayerRemoteController::kReplicationWaiting) c->replicationState = 0;
    c->replicatedMove[0] = NET_FractionFromByte(m.moveX);
    c->replicatedMove[1] = NET_FractionFromByte(m.moveY);
    c->replicatedBlend[0] = NET_PlainFractionFromByte(m.blend1);
    c->replicatedBlend[1] = NET_PlainFractionFromByte(m.blend2);
    c->targetOrientation = qel::Vector3(0.0f, 0.0f, NET_HeadingRadians(m.heading));
    // The movement code follows the target at this velocity per millisecond.
    // No milliseconds yet (the first anchor, or the same stamp again): the
    // previous velocity stays.
    Instance* instance = c->instance;
    const qel::Vector3 target(c->target[0], c->target[1], c->target[2]);
    if (instance != nullptr && c->accumulatedMs != 0) {
        const float ms = static_cast<float>(c->accumulatedMs);
        // Measured from where the instance stands now, not from the previous target, so lag is
        // made up: 30 units in 60 ms gives 0.5 per millisecond.
        c->receivedVelocity = qel::Vector3((target.x - instance->position.x) / ms,
                                           (target.y - instance->position.y) / ms,
                                           (target.z - instance->position.z) / ms);
        c->receivedVelocity.w = 0.0f;
        c->accumulatedMs = 0;
    }
    c->receivedPosition = target;
    c->received = true;
    if (instance != nullptr && c->replicationState == 0 && c->turnAtOnce != 0)
        instance->rotation = c->targetOrientation;
}

namespace {

PlayerRemoteController* PlayerOf(InstanceRemoteController* c) {
    return c != nullptr && (c->flags & InstanceNetworkController::kFlagPlayerRemote) != 0
               ? static_cast<PlayerRemoteController*>(c)
               : nullptr;
}

void TakeEnemyHeading(InstanceRemoteController* c, uint8_t heading) {
    if ((c->flags & AIRemoteController::kStateAIRemote) == 0) return;
    auto* ai = static_cast<AIRemoteController*>(c);
    ai->receivedHeading = heading;
    ai->OnNewTarget();
    // The enemy's smoothing starts its move from here.
    ai->stateReceivedPosition = qel::Vector3(c->target[0], c->target[1], c->target[2]);
    // The smoothing measures the new state's age from the state before it.
    ai->receivedTimeMs = ai->lastStateMs;
    // Has to follow the copy above: with states at 1000 and 1100 ms, the second leaves
    // receivedTimeMs at 1000 and lastStateMs at 1100.
    ai->lastStateMs = gGT.gameTimeMs;
    ai->mode = AIRemoteController::kModeNewState;
    ai->active = 1;
}

}  // namespace

void PlayerAnchorPosPacket::Apply(NetworkPlayer*) {
    // An anchor applies its motion even with an older stamp, and that stamp becomes the one later
    // packets are compared with.
    NET_ApplyPlayerMotion(PlayerOf(TakeAnchor(InstanceNetworkController::kFlagPlayerRemote)), Record().motion, true);
}

void PlayerOffsetPosPacket::Apply(NetworkPlayer*) {
    NET_ApplyPlayerMotion(PlayerOf(TakeOffsets(InstanceNetworkController::kFlagPlayerRemote)), Record().motion, false);
}

// ---- enemies ---------------------------------------------------------------------------

void AIAnchorPosPacket::Apply(NetworkPlayer*) {
    if (InstanceRemoteController* c = TakeAnchor(InstanceNetworkController::kFlagEnemyRemote))
        TakeEnemyHeading(c, Record().heading);
}

void AIOffsetPosPacket::Apply(NetworkPlayer*) {
    if (InstanceRemoteController* c = TakeOffsets(InstanceNetworkController::kFlagEnemyRemote))
        TakeEnemyHeading(c, Record().heading);
}
