/*
 * Builds and receives the packets that keep uber object sections, bodies, joints and spawns alike
 * on both machines. Constructors write their arguments into the wire record, and the receiving
 * side hands the packet to an installed handler. Handlers for section states and transitions can
 * ask for a retry by returning false; the other Receive methods here always consume. Body packets
 * take another path: BeforeSend numbers them per section, and IsNewer and StoreSequence compare
 * and keep the last received number in the remote controller, while Apply calls the handler.
 */
#include "net/controller_announce_packets.h"

#include <cmath>
#include <cstring>

#include "core/debug/debug_channels.h"
#include "net/network_manager.h"
#include "net/wire_bytes.h"

UberObjectEnterStatePacket::UberObjectEnterStatePacket(uint16_t networkId, uint8_t section, int8_t state,
                                                       bool actionFlag)
    : TPacket(kWireId) {
    Record().networkId.Set(networkId);
    Record().section = section;
    Record().state = state;
    Record().action = actionFlag ? 1 : 0;
}

UberObjectEnterStatePacket::ReceiveHandler UberObjectEnterStatePacket::s_receiveHandler = nullptr;
UberObjectFollowTransitionPacket::ReceiveHandler UberObjectFollowTransitionPacket::s_receiveHandler = nullptr;
AnimatedObjectSyncPacket::ReceiveHandler AnimatedObjectSyncPacket::s_receiveHandler = nullptr;

bool UberObjectEnterStatePacket::Receive(NetworkPlayer*) {
    // With no handler installed the packet counts as handled, so it does not wait for a retry that
    // nothing could satisfy.
    return s_receiveHandler == nullptr || s_receiveHandler(*this);
}

UberObjectFollowTransitionPacket::UberObjectFollowTransitionPacket(uint16_t networkId, uint8_t section,
                                                                   int8_t transition, int8_t state)
    : TPacket(kWireId) {
    Record().networkId.Set(networkId);
    Record().section = section;
    Record().transition = transition;
    Record().state = state;
}

bool UberObjectFollowTransitionPacket::Receive(NetworkPlayer*) {
    return s_receiveHandler == nullptr || s_receiveHandler(*this);
}

AnimatedObjectSyncPacket::AnimatedObjectSyncPacket(uint16_t networkId, uint8_t section, const float position[3])
    : TPacket(kWireId) {
    Record().networkId.Set(networkId);
    Record().section = section;
    for (int32_t i = 0; i < 3; ++i) Record().position.v[i].Set(position[i]);
}

namespace {

// A position from the partner that is not a number would carry NaN into the
// world: such a packet is consumed and moves nothing.
bool FinitePoint(float x, float y, float z, const char* kind, uint16_t id) {
    if (std::isfinite(x) && std::isfinite(y) && std::isfinite(z)) return true;
    QEL_DPRINTF(g_dcOnlineMP, "%s dropped: a position that is not a number (network id %u)\n", kind,
                static_cast<unsigned>(id));
    return false;
}

}  // namespace

bool AnimatedObjectSyncPacket::Receive(NetworkPlayer*) {
    if (!FinitePoint(Position(0), Position(1), Position(2), kName, NetworkId())) return true;
    if (s_receiveHandler != nullptr) s_receiveHandler(*this);
    return true;
}

JointAnchorUpdatePacket::JointAnchorUpdatePacket(uint16_t networkId, uint8_t joint, const float anchor[3])
    : TPacket(kWireId) {
    Record().networkId.Set(networkId);
    Record().joint = joint;
    for (int32_t i = 0; i < 3; ++i) Record().anchor.v[i].Set(anchor[i]);
}

JointAnchorUpdatePacket::ReceiveHandler JointAnchorUpdatePacket::s_receiveHandler = nullptr;

bool JointAnchorUpdatePacket::Receive(NetworkPlayer*) {
    if (!FinitePoint(Anchor(0), Anchor(1), Anchor(2), kName, NetworkId())) return true;
    if (s_receiveHandler != nullptr) s_receiveHandler(*this);
    return true;
}

namespace {

bool IsZero(const float v[3]) { return v[0] == 0.0f && v[1] == 0.0f && v[2] == 0.0f; }

// Whole units toward zero, held within 16 bits (a point that is not a number
// goes as 0).
uint16_t PointOffset(float value) {
    if (!(value == value)) return 0;
    // Clamping comes before the cast because converting a float outside the int16_t range is
    // undefined. 40000 is held at 32767 and -2.7 becomes -2.
    const float held = value < -32768.0f ? -32768.0f : (value > 32767.0f ? 32767.0f : value);
    return static_cast<uint16_t>(static_cast<int16_t>(held));
}

}  // namespace

ApplyExternalForcesPacket::ApplyExternalForcesPacket(uint16_t networkId, uint8_t section, const float vectors[4][3],
                                                     int32_t kind, const float origin[3])
    : TPacket(kWireId) {
    Record().networkId.Set(networkId);
    Record().section = section;
    uint8_t which = kVectorForce;
    // Force is the default. If impulse, force and torque are all zero, the torque branch is taken
    // and a zero vector travels.
    const float* sent = vectors[2];
    if (!IsZero(vectors[1])) {
        which = kVectorImpulse;
        sent = vectors[1];
    } else if (IsZero(vectors[2])) {
        which = kVectorTorque;
        sent = vectors[3];
    }
    // The high four bits name the vector and the low four hold the kind: an impulse of kind 3 is
    // stored as 0x13.
    Record().type = static_cast<uint8_t>((which << 4) | (static_cast<uint32_t>(kind) & 0x0Fu));
    for (int32_t a = 0; a < 3; ++a) {
        Record().vector.v[a].Set(sent[a]);
        // The point is made relative before it is cut to 16 bits, which keeps far-off positions in
        // range: 40005.7 with origin 40000 goes as 5. A null origin leaves it absolute.
        Record().point[a].Set(PointOffset(vectors[0][a] - (origin != nullptr ? origin[a] : 0.0f)));
    }
}

float ApplyExternalForcesPacket::Value(int32_t v, int32_t a) const {
    if (v < 0 || v >= 4 || a < 0 || a >= 3) return 0.0f;
    if (v == 0) return static_cast<float>(static_cast<int16_t>(Record().point[a].Get()));
    // Vector v of the record's order: 1 impulse, 2 force, 3 torque.
    static constexpr int32_t kVectorOf[3] = {2, 1, 3};
    const int32_t which = Record().type >> 4;
    // The received nibble can be as large as 15, so the range test must precede the table lookup.
    // For type 0x13 it is 1, so Value(1, a) returns the vector while Value(2, a) and Value(3, a)
    // return 0.
    if (which > 2 || kVectorOf[which] != v) return 0.0f;
    return Record().vector.v[a].Get();
}

ApplyExternalForcesPacket::ReceiveHandler ApplyExternalForcesPacket::s_receiveHandler = nullptr;

bool ApplyExternalForcesPacket::Receive(NetworkPlayer*) {
    if (s_receiveHandler != nullptr) s_receiveHandler(*this);
    return true;
}

BodyPacket::BodyPacket(const BodyStateBlock& b) : TPacket(kWireId) {
    SetHeader(b.networkId, 0);
    // Just the low 16 bits of the time travel: 70000 arrives as 4464, and Block returns that short
    // value.
    Record().hostTime.Set(static_cast<uint16_t>(b.hostTime));
    Record().section = b.key;
    for (int32_t a = 0; a < 3; ++a) {
        Record().offset[a].Set(static_cast<uint16_t>(b.position[a]));
        Record().orientation[a].Set(static_cast<uint16_t>(b.orientation[a]));
        Record().linear[a].Set(static_cast<uint16_t>(b.linear[a]));
        Record().angular[a].Set(static_cast<uint16_t>(b.angular[a]));
    }
}

BodyStateBlock BodyPacket::Block() const {
    BodyStateBlock b;
    b.networkId = NetworkId();
    b.hostTime = Record().hostTime.Get();
    b.key = Record().section;
    for (int32_t a = 0; a < 3; ++a) {
        // The wire fields are unsigned, so the cast restores the sign: -5 travels as 65531 and is
        // read back as -5.
        b.position[a] = static_cast<int16_t>(Record().offset[a].Get());
        b.orientation[a] = static_cast<int16_t>(Record().orientation[a].Get());
        b.linear[a] = static_cast<int16_t>(Record().linear[a].Get());
        b.angular[a] = static_cast<int16_t>(Record().angular[a].Get());
    }
    return b;
}

BodyPacket::ReceiveHandler BodyPacket::s_receiveHandler = nullptr;

void BodyPacket::BeforeSend() {
    NetworkManagerPC* net = GetNetworkManager();
    InstanceLocalController* controller =
        InstanceLocalController::Cast(net != nullptr ? net->FindLocalController(NetworkId()) : nullptr);
    if (controller == nullptr) return;
    // Sections count separately, so traffic for one does not make another's packets look outdated.
    // Advance runs before the value is read, so the header carries the new number. Without a
    // record for the section the header stays unchanged.
    for (BodyPacketRecord& record : controller->bodyPackets) {
        if (record.key != Section()) continue;
        record.sequence.Advance();
        Header().sequence = record.sequence.Value();
        return;
    }
}

namespace {

// The controller must not be null. With make false an unknown section gives null and nothing is
// added; with make true it gets an entry whose seen flag is false.
InstanceRemoteController::SectionSequence* SectionOf(InstanceRemoteController* controller, uint8_t section, bool make) {
    for (InstanceRemoteController::SectionSequence& s : controller->bodySequences)
        if (s.section == section) return &s;
    if (!make) return nullptr;
    controller->bodySequences.push_back(InstanceRemoteController::SectionSequence{section, SequenceNumber(), false});
    return &controller->bodySequences.back();
}

}  // namespace

bool BodyPacket::IsNewer() const {
    InstanceRemoteController* controller = InstanceRemoteController::Cast(RemoteController());
    if (controller == nullptr) return false;
    const InstanceRemoteController::SectionSequence* s = SectionOf(controller, Section(), false);
    // The first packet for a section is accepted whatever its number, since there is no received
    // number to compare it with yet.
    return s == nullptr || !s->seen || SequenceNumber::IsNewer(Sequence(), s->received.Value());
}

void BodyPacket::StoreSequence() {
    InstanceRemoteController* controller = InstanceRemoteController::Cast(RemoteController());
    if (controller == nullptr) return;
    InstanceRemoteController::SectionSequence* s = SectionOf(controller, Section(), true);
    // IsNewer has to be asked before this, because afterwards the packet would be compared with
    // its own number.
    s->received.Set(Sequence());
    s->seen = true;
}

void BodyPacket::Apply(NetworkPlayer*) {
    if (s_receiveHandler != nullptr) s_receiveHandler(*this);
}

BaseAnchorPosPacket::BaseAnchorPosPacket(uint16_t networkId, const float position[3]) : TPacket(kWireId) {
    SetHeader(networkId, 0);
    for (int32_t a = 0; a < 3; ++a) Record().position.v[a].Set(position[a]);
}


InstanceUberSpawnPacket::InstanceUberSpawnPacket(uint16_t networkId, uint16_t parentId, uint8_t section,
                                                 uint32_t state, uint32_t actionPosition, uint32_t introUniqueId)
    : TPacket(kWireId) {
    // The new object's id goes into the creation part of the record, while parentId names the
    // controller whose section spawned it.
    Record().base.networkId.Set(networkId);
    Record().uberId.Set(parentId);
    Record().section = section;
    Record().stateIndex.Set(state);
    Record().entryIndex.Set(actionPosition);
    Record().parameter.Set(introUniqueId);
}

InstanceUberSpawnPacket::ReceiveHandler InstanceUberSpawnPacket::s_receiveHandler = nullptr;

bool InstanceUberSpawnPacket::Receive(NetworkPlayer*) {
    // The handler returns nothing, so the packet is consumed even if the parent id is unknown
    // here.
    if (s_receiveHandler != nullptr) s_receiveHandler(*this);
    return true;
}
