/*
 * Packs jump data into wire records on the sending side and, on the receiving side, turns those
 * records into changes on the matching instance. Constructors fill the record fields; Receive
 * decodes them, refuses non-finite floats before any lookup, finds the target by network id or
 * markup id, and then either calls an installed function pointer or stores the values on the
 * target's remote controller. The function pointers and drop counters are static, so they are
 * shared by all packets of a type, and the two attach packets share one handler. Receive returns
 * true for applied and dropped packets alike, except for an enemy fall whose replica cannot be
 * found yet.
 */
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

// The record's position field carries the velocity here, and Velocity() reads it back from there.
JumpPacketMid::JumpPacketMid(const qel::Vector3& velocity, uint16_t networkId) : TPacket(kWireId) {
    Record().position.v[0].Set(velocity.x);
    Record().position.v[1].Set(velocity.y);
    Record().position.v[2].Set(velocity.z);
    Record().networkId.Set(networkId);
}

// jumpSent limits this to one broadcast per jump: a second call returns false until the mark is
// cleared elsewhere. The cast to PlayerLocalController also turns away instances whose local
// controller is missing or of another kind.
bool JumpPacketMid::Send(Player* player, Instance* instance) {
    if (player == nullptr || instance == nullptr) return false;
    PlayerLocalController* local = PlayerLocalController::Cast(instance->localController);
    if (local == nullptr || local->jumpSent != 0)
        return false;
    // The stored velocity is three consecutive floats in the instance's own axes. It is turned by
    // the instance's rotation before sending, so the receiver can use it without knowing which way
    // the sender's instance faced at that moment.
    const float* m = &instance->motion[kInstanceMotionVelocity];
    qel::Matrix4 r;
    qel::Matrix4BuildRotationZYX(r, instance->rotation);
    qel::Vector3 world;
    qel::Matrix4TransformVector(world, r, qel::Vector3(m[0], m[1], m[2]));
    // The packet carries the local controller's network id, which the receiver looks up to find
    // its own instance. The mark below is set whether or not a manager was there to broadcast.
    if (NetworkManagerPC* net = GetNetworkManager()) net->BroadcastPacket(JumpPacketMid(world, local->networkId));
    local->jumpSent = 1;
    return true;
}

qel::Vector3 JumpPacketMid::Velocity() const {
    const net_wire::F32x3& p = Record().position;
    return qel::Vector3(p.v[0].Get(), p.v[1].Get(), p.v[2].Get());
}

// The velocity is tested first because a NaN or infinity handed to the handler would spread
// through whatever motion is computed from it.
Instance* JumpPacketMid::AcceptedInstance() const {
    const qel::Vector3 v = Velocity();
    if (!std::isfinite(v.x) || !std::isfinite(v.y) || !std::isfinite(v.z)) return nullptr;
    const NetworkManagerPC* net = GetNetworkManager();
    return net != nullptr ? net->GetInstanceByNetworkId(NetworkId(), 255) : nullptr;
}

bool JumpPacketMid::Receive(NetworkPlayer*) {
    Instance* instance = AcceptedInstance();
    if (instance == nullptr) {
        ++s_ignored;
        return true;
    }
    // Without an installed handler an accepted packet has no effect and is not counted in
    // s_ignored, which counts refused packets alone.
    if (s_receiveHandler != nullptr) s_receiveHandler(instance, Velocity());
    return true;
}

// ---- The attach agreement ----

JumpPacketA::SectionResolver JumpPacketA::s_sectionResolver = nullptr;
// Also called by JumpPacketB::Receive, so installing it once serves both ways of naming a markup
// item.
JumpPacketA::ReceiveHandler JumpPacketA::s_receiveHandler = nullptr;
int32_t JumpPacketA::s_ignored = 0;
int32_t JumpPacketB::s_ignored = 0;

namespace {

// The constant false lets a bool check log and fail in one return statement; callers that return
// something else ignore it.
bool Refuse(const char* packet, const char* reason) {
    QEL_DPRINTF(g_dcOnlineMP, "%s dropped: %s\n", packet, reason);
    return false;
}

}  // namespace

JumpPacketA::JumpPacketA(uint16_t ownerId, uint8_t section, uint16_t itemIndex, float parameter, float second,
                         uint8_t mode)
    : TPacket(kWireId) {
    Record().networkId.Set(ownerId);
    Record().section = section;
    Record().index.Set(itemIndex);
    Record().first.Set(parameter);
    Record().second.Set(second);
    Record().mode = mode;
}

// The checks run from the owner to its section to the item, each relying on the one before. out is
// written only after the last check passes, so a refused packet leaves it as it was.
bool JumpPacketA::Resolve(ReceivedAttach& out) const {
    if (!std::isfinite(Parameter()) || !std::isfinite(Second())) return Refuse("JumpPacketA", "values not finite");
    const NetworkManagerPC* net = GetNetworkManager();
    Instance* owner = net != nullptr ? net->GetInstanceByNetworkId(OwnerId(), 255) : nullptr;
    if (owner == nullptr) return Refuse("JumpPacketA", "unknown owner");
    // For a section other than 255, owner is replaced by that section's instance, so the item
    // index below counts in the section's markup list and not in the list of the instance found by
    // id.
    if (Section() != kNoSection) {
        // This early test needs both a controller under the id and an installed sectionCount hook.
        // If either is missing, the section resolver alone decides.
        const InstanceNetworkController* named = net->FindController(OwnerId());
        if (named != nullptr && NetworkManager::s_tableHooks.sectionCount != nullptr &&
            !named->HasSection(Section()))
            return Refuse("JumpPacketA", "no such section");
        // With no resolver installed, every section other than 255 is refused.
        owner = s_sectionResolver != nullptr ? s_sectionResolver(OwnerId(), Section()) : nullptr;
        if (owner == nullptr) return Refuse("JumpPacketA", "no such section");
    }
    const MarkupList* list = owner->markup;
    // The index is compared with count before it is used: with a count of 4, index 3 is looked up
    // and 4 is refused. An empty slot inside the list is refused as well, so a resolved item is
    // never null.
    if (list == nullptr || list->items == nullptr || ItemIndex() >= list->count || list->items[ItemIndex()] == nullptr)
        return Refuse("JumpPacketA", "item index past the owner's markup");
    out = ReceivedAttach{list->items[ItemIndex()], Parameter(), Second(), Mode()};
    return true;
}

bool JumpPacketA::Receive(NetworkPlayer*) {
    ReceivedAttach data;
    if (!Resolve(data)) {
        ++s_ignored;
        return true;
    }
    if (s_receiveHandler != nullptr) s_receiveHandler(data);
    return true;
}

JumpPacketB::JumpPacketB(uint16_t markupId, float parameter, float second, uint8_t mode) : TPacket(kWireId) {
    Record().markupId.Set(markupId);
    Record().first.Set(parameter);
    Record().second.Set(second);
    Record().mode = mode;
}

// The cast to a signed 16-bit id matters for the upper half of the range: 65534 on the wire is
// looked up as -2. As in JumpPacketA, out is written only on success.
bool JumpPacketB::Resolve(ReceivedAttach& out) const {
    if (!std::isfinite(Parameter()) || !std::isfinite(Second())) return Refuse("JumpPacketB", "values not finite");
    const VQMarkupManager* manager = GetMarkupManager();
    // The id travels as 16 bits; the records keep it signed.
    MarkupItem* item = manager != nullptr ? manager->FindMarkup(static_cast<int16_t>(MarkupId()), 0) : nullptr;
    if (item == nullptr) return Refuse("JumpPacketB", "unknown markup id");
    out = ReceivedAttach{item, Parameter(), Second(), Mode()};
    return true;
}

bool JumpPacketB::Receive(NetworkPlayer*) {
    ReceivedAttach data;
    if (!Resolve(data)) {
        ++s_ignored;
        return true;
    }
    // Once resolved, the data no longer shows which packet named the item, so the same handler
    // takes it.
    if (JumpPacketA::s_receiveHandler != nullptr) JumpPacketA::s_receiveHandler(data);
    return true;
}

// ---- The in-air target ----

JumpPacketC::EnemyHandler JumpPacketC::s_enemyHandler = nullptr;
int32_t JumpPacketC::s_ignored = 0;

JumpPacketC::JumpPacketC(const qel::Vector3& target, float value, uint16_t networkId) : TPacket(kWireId) {
    Record().target.v[0].Set(target.x);
    Record().target.v[1].Set(target.y);
    Record().target.v[2].Set(target.z);
    Record().value.Set(value);
    Record().networkId.Set(networkId);
}

qel::Vector3 JumpPacketC::Target() const {
    const net_wire::F32x3& p = Record().target;
    return qel::Vector3(p.v[0].Get(), p.v[1].Get(), p.v[2].Get());
}

// The id may find any controller of the instance, but the data goes to the instance's
// netController. An instance without one is not mirrored here, and its packet is counted as
// ignored.
bool JumpPacketC::Receive(NetworkPlayer*) {
    const qel::Vector3 t = Target();
    if (!std::isfinite(t.x) || !std::isfinite(t.y) || !std::isfinite(t.z) || !std::isfinite(Value())) {
        Refuse(kName, "values not finite");
        ++s_ignored;
        return true;
    }
    const NetworkManagerPC* net = GetNetworkManager();
    InstanceNetworkController* controller = net != nullptr ? net->FindController(NetworkId()) : nullptr;
    Instance* instance = controller != nullptr ? controller->instance : nullptr;
    InstanceNetworkController* remote = instance != nullptr ? instance->netController : nullptr;
    if (remote == nullptr) {
        ++s_ignored;
        return true;
    }
    // Both the controller type and the instance's player flag must match; otherwise the packet
    // falls through to the enemy test.
    if (PlayerRemoteController* player = PlayerRemoteController::Cast(remote);
        player != nullptr && (instance->flags & kInstanceFlagPlayer) != 0) {
        player->inAirTarget = qel::Vector3(t.x, t.y, t.z, 0.0f);
        player->inAirValue = Value();
        // Marks the two values above as new. A later packet overwrites them even if they have not
        // been used.
        player->inAirPending = 1;
        return true;
    }
    // An enemy mirror with no handler installed falls through to the counter below, unlike the
    // other packets here, where a missing handler is not counted.
    if ((remote->flags & InstanceNetworkController::kFlagEnemyRemote) != 0 && s_enemyHandler != nullptr) {
        s_enemyHandler(instance, t);
        return true;
    }
    ++s_ignored;
    return true;
}

// ---- The flight ----

int32_t JumpPacketFlight::s_ignored = 0;

JumpPacketFlight::JumpPacketFlight(uint16_t networkId, const qel::Vector3& point, float time, int16_t startFrame)
    : TPacket(kWireId) {
    Record().networkId.Set(networkId);
    StoreFloatBE(Record().point, point.x);
    StoreFloatBE(Record().point + 4, point.y);
    StoreFloatBE(Record().point + 8, point.z);
    StoreFloatBE(Record().time, time);
    // The signed frame travels as its 16-bit pattern and StartFrame() casts it back: -1 is sent as
    // 0xFFFF and read as -1.
    Record().startFrame.Set(static_cast<uint16_t>(startFrame));
}

uint16_t JumpPacketFlight::NetworkId() const { return Record().networkId.Get(); }
qel::Vector3 JumpPacketFlight::Point() const {
    const uint8_t* p = Record().point;
    return qel::Vector3(LoadFloatBE(p), LoadFloatBE(p + 4), LoadFloatBE(p + 8));
}
float JumpPacketFlight::Time() const { return LoadFloatBE(Record().time); }
int16_t JumpPacketFlight::StartFrame() const { return static_cast<int16_t>(Record().startFrame.Get()); }

PlayerRemoteController* JumpPacketFlight::AcceptedController() const {
    const qel::Vector3 p = Point();
    const float t = Time();
    if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) {
        Refuse("JumpPacketFlight", "a point that is not finite");
        return nullptr;
    }
    // Written as a negated range test so that NaN is refused too, since every comparison with NaN
    // is false. This is why the time needs no isfinite check; 0 and 3600 themselves pass.
    if (!(t >= 0.0f && t <= kMaxTime)) {
        Refuse("JumpPacketFlight", "a flight time outside 0..3600");
        return nullptr;
    }
    const NetworkManagerPC* net = GetNetworkManager();
    Instance* instance = net != nullptr ? net->GetInstanceByNetworkId(NetworkId(), 255) : nullptr;
    if (instance == nullptr) {
        Refuse("JumpPacketFlight", "an unknown sender");
        return nullptr;
    }
    // Only a replica of the partner's player takes a flight: a player this
    // machine drives flies its own.
    PlayerRemoteController* remote = PlayerRemoteController::Cast(instance->netController);
    const InstanceNetworkController* local = instance->localController;
    // A local controller alone does not rule the instance out; it does so when its
    // kStateLocallyControlled flag is set.
    if (remote == nullptr || (local != nullptr && (local->flags & InstanceNetworkController::kStateLocallyControlled) != 0)) {
        Refuse("JumpPacketFlight", "a sender that is not the partner's replica");
        return nullptr;
    }
    return remote;
}

bool JumpPacketFlight::Receive(NetworkPlayer*) {
    PlayerRemoteController* controller = AcceptedController();
    if (controller == nullptr) {
        ++s_ignored;
        return true;
    }
    // A reference to the controller's single flight slot: a second flight arriving before the
    // first is taken replaces it.
    PlayerRemoteController::ReceivedFlight& f = controller->receivedFlight;
    f.pending = 1;
    f.point = Point();
    f.time = Time();
    f.startFrame = StartFrame();
    return true;
}

// ---- An enemy's fall ----

JumpPacketAI::ReceiveHandler JumpPacketAI::s_receiveHandler = nullptr;
JumpPacketAI::DropReporter JumpPacketAI::s_dropReporter = nullptr;
int32_t JumpPacketAI::s_ignored = 0;

JumpPacketAI::JumpPacketAI(uint16_t networkId, const qel::Vector3& target, float apexHeight, float gravity)
    : TPacket(kWireId) {
    Record().target.v[0].Set(target.x);
    Record().target.v[1].Set(target.y);
    Record().target.v[2].Set(target.z);
    Record().first.Set(apexHeight);
    Record().second.Set(gravity);
    Record().networkId.Set(networkId);
}

qel::Vector3 JumpPacketAI::Target() const {
    const net_wire::F32x3& p = Record().target;
    return qel::Vector3(p.v[0].Get(), p.v[1].Get(), p.v[2].Get());
}

bool JumpPacketAI::IsFinite() const {
    const qel::Vector3 t = Target();
    return std::isfinite(t.x) && std::isfinite(t.y) && std::isfinite(t.z) && std::isfinite(ApexHeight()) &&
           std::isfinite(Gravity());
}

// Finiteness is checked before the lookup so that a packet that can never be applied is consumed
// at once instead of being retried.
bool JumpPacketAI::Receive(NetworkPlayer*) {
    if (!IsFinite()) {
        if (s_dropReporter != nullptr) s_dropReporter(NetworkId(), "values that are not finite");
        else Refuse("JumpPacketAI", "values that are not finite");
        ++s_ignored;
        return true;
    }
    const NetworkManagerPC* net = GetNetworkManager();
    InstanceNetworkController* controller = net != nullptr ? net->FindNetworkObject(NetworkId()) : nullptr;
    // False here means not yet, and s_ignored stays unchanged: the replica may still be created or
    // get its enemy-remote flag before the packet is tried again.
    if (controller == nullptr || (controller->flags & InstanceNetworkController::kFlagEnemyRemote) == 0 ||
        controller->instance == nullptr)
        return false;
    if (s_receiveHandler != nullptr)
        s_receiveHandler(controller->instance, Target(), ApexHeight(), Gravity());
    return true;
}
