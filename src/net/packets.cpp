/*
 * Fills wire records from typed values, reads them back, and applies received packets to the local
 * session. A sender constructs a packet and the constructor writes its record; on the other
 * machine Receive finds the instance through the network manager or passes the packet to a static
 * hook. Receive returns true once a packet is finished with, even if nothing changed, and false to
 * have it offered again later. Hooks start null and are tested before each call, and a missing
 * network manager consumes the packet. Paired writers and readers must keep the same field order
 * and widths.
 */
#include "net/packets.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/debug/debug_channel.h"
#include "core/debug/debug_channels.h"
#include "data/stream/stream_unit.h"
#include "instance/messages/instance_attach.h"
#include "instance/record/instance.h"
#include "instance/record/instance_pool.h"
#include "net/network_manager.h"
#include "net/wire_bytes.h"

namespace {

// Component order must match LoadVector, because the WarpPacket constructor writes with this and
// Payload() reads with the other.
void StoreVector(net_wire::F32x3& out, const qel::Vector3& v) {
    out.v[0].Set(v.x);
    out.v[1].Set(v.y);
    out.v[2].Set(v.z);
}
qel::Vector3 LoadVector(const net_wire::F32x3& in) { return qel::Vector3(in.v[0].Get(), in.v[1].Get(), in.v[2].Get()); }

}  // namespace

// The record speaks of target and attacker where the payload says owner and source, so the ids and
// the parts cross names here; Load has to undo exactly the same mapping. Signed values travel as
// the unsigned bits of equal width: an amount of -5 is stored as 4294967291 and Load's cast makes
// it -5 again.
void DamageResponsePayload::Store(DamageResponsePacketData& out) const {
    out.damage.attackerId.Set(sourceId);
    out.damage.targetId.Set(ownerId);
    out.damage.targetPart = ownerSubPart;
    out.damage.attackerPart = sourceSubPart;
    out.damage.amount.Set(static_cast<uint32_t>(amount));
    out.damage.remaining.Set(static_cast<uint32_t>(resultHitPoints));
    out.damage.damageType = damageType;
    out.damage.damageKind = kind;
    for (int32_t i = 0; i < 3; ++i) out.damage.position.v[i].Set(hit[i]);
    out.damage.repeat.Set(static_cast<uint16_t>(repeatDelay));
    out.direction = impactAngle;
    out.extra[0] = extra[0];
    out.extra[1] = extra[1];
}

// Overwrites every field of the payload, so none of its defaults survive. ResultHitPoints() reads
// the remaining field directly from the record and must stay in step with the cast used here.
DamageResponsePayload DamageResponsePayload::Load(const DamageResponsePacketData& in) {
    DamageResponsePayload p;
    p.sourceId = in.damage.attackerId.Get();
    p.ownerId = in.damage.targetId.Get();
    p.ownerSubPart = in.damage.targetPart;
    p.sourceSubPart = in.damage.attackerPart;
    p.amount = static_cast<int32_t>(in.damage.amount.Get());
    p.resultHitPoints = static_cast<int32_t>(in.damage.remaining.Get());
    p.damageType = in.damage.damageType;
    p.kind = in.damage.damageKind;
    for (int32_t i = 0; i < 3; ++i) p.hit[i] = in.damage.position.v[i].Get();
    p.repeatDelay = static_cast<int16_t>(in.damage.repeat.Get());
    p.impactAngle = in.direction;
    p.extra[0] = in.extra[0];
    p.extra[1] = in.extra[1];
    return p;
}

DamageResponsePacket::ReceiveHandler DamageResponsePacket::s_receiveHandler = nullptr;

bool DamageResponsePacket::Receive(NetworkPlayer*) {
    NetworkManagerPC* net = GetNetworkManager();
    if (net == nullptr) return true;
    const uint16_t targetId = Record().damage.targetId.Get();
    const uint8_t part = Record().damage.targetPart;
    // Consumed instead of returning false: the lookup below could not succeed on any retry.
    if (targetId == 0) return true;   // no controller ever has id 0
    if (net->FindController(targetId) == nullptr) return false;
    // Null too for a section the composite does not have (yet).
    Instance* target = net->GetInstanceByNetworkId(targetId, part);
    // Past this line the handler can rely on a target with a health component. The attacker gets
    // no such check, so the handler must accept null for it.
    if (target == nullptr || target->health == nullptr) return false;
    Instance* attacker = net->GetInstanceByNetworkId(Record().damage.attackerId.Get(), Record().damage.attackerPart);
    if (s_receiveHandler != nullptr) s_receiveHandler(*this, target, attacker);
    return true;
}

HealthSetPacket::HealthSetPacket(uint16_t networkId, uint8_t subPart, int32_t health) : TPacket(kWireId) {
    Record().networkId.Set(networkId);
    Record().part = subPart;
    Record().health.Set(static_cast<uint32_t>(health));
}

RandomSeedPacket::ReceiveHandler RandomSeedPacket::s_receiveHandler = nullptr;

bool RandomSeedPacket::Receive(NetworkPlayer*) {
    // The seed is not kept here, so one that arrives before the script system installs its handler
    // has no effect later.
    if (s_receiveHandler) s_receiveHandler(Seed());
    return true;
}

bool LevelLoadSyncPacket::Receive(NetworkPlayer*) {
    // The call carries neither the sender nor Value(), so each receipt counts once whatever the
    // byte holds.
    if (NetworkManagerPC* network = GetNetworkManager()) network->AddReadyPlayer();
    return true;
}

GamePlayHandshakePacket::GamePlayHandshakePacket(uint8_t kind, uint32_t first, uint32_t second, uint8_t flag)
    : TPacket(kWireId) {
    Record().kind = kind;
    Record().first.Set(first);
    Record().second.Set(second);
    Record().flag = flag;
}

// The first value takes the low 32 bits and the second the high 32, which Time() joins again. A
// time of 4294967301 travels as first 5 and second 1, and (1 << 32) | 5 restores it. The flag is
// always 0 in this form.
GamePlayHandshakePacket GamePlayHandshakePacket::WithTime(uint8_t kind, uint64_t time) {
    return GamePlayHandshakePacket(kind, static_cast<uint32_t>(time), static_cast<uint32_t>(time >> 32), 0);
}

bool GamePlayHandshakePacket::Receive(NetworkPlayer*) {
    if (NetworkManagerPC* network = GetNetworkManager()) network->ReceiveGameplayHandshake(*this);
    return true;
}

BufferHeaderPacket::ReceiveHandler BufferHeaderPacket::s_receiveHandler = nullptr;

// A null level name becomes an empty one, and a null unit record becomes three zeros, so a caller
// may leave out either. Passing the name through a format of its own keeps percent signs in it
// literal.
BufferHeaderPacket::BufferHeaderPacket(const char* levelName, uint32_t recordBytes, const float unitRecord[3],
                                       bool noResponse)
    : TPacket(kWireId) {
    // At most 127 characters and always terminated.
    std::snprintf(Record().name, sizeof Record().name, "%s", levelName != nullptr ? levelName : "");
    Record().recordBytes.Set(recordBytes);
    for (int32_t i = 0; i < 3; ++i) Record().unitRecord.v[i].Set(unitRecord != nullptr ? unitRecord[i] : 0.0f);
    Record().noResponse = noResponse ? 1 : 0;
}

// The base must fill the record first, or its copy would overwrite the terminator. LevelName()
// hands out the raw field, so string functions depend on this write. The byte count returned is
// the base's, unchanged by the cut.
int32_t BufferHeaderPacket::Deserialize(const uint8_t* buffer) {
    const int32_t read = TPacket::Deserialize(buffer);
    // A sender that filled the field leaves no terminator; the receiver cuts it.
    Record().name[sizeof Record().name - 1] = '\0';
    return read;
}

bool BufferHeaderPacket::Receive(NetworkPlayer*) {
    if (s_receiveHandler != nullptr) s_receiveHandler(*this);
    return true;
}

CurrentBufferPacket::ReceiveHandler CurrentBufferPacket::s_receiveHandler = nullptr;

// With no handler the chunk is consumed; otherwise the handler's answer decides. A handler that
// returns false will see the same chunk again, so it must not count it as taken.
bool CurrentBufferPacket::Receive(NetworkPlayer*) { return s_receiveHandler == nullptr || s_receiveHandler(*this); }

SaveBufferResponsePacket::AnnounceHandler SaveBufferResponsePacket::s_announceControllers = nullptr;

bool SaveBufferResponsePacket::Receive(NetworkPlayer*) {
    NetworkManagerPC* network = GetNetworkManager();
    if (network == nullptr) return true;
    // The order matters: the controllers are announced first, then creation packets and state
    // sends are allowed, and the ready signal goes last, when both permissions are in place.
    // Without a network manager the function has already returned and the hook does not run.
    if (s_announceControllers != nullptr) s_announceControllers();
    network->AllowCreationPacketSends();
    network->AllowSends();
    // The host's ready signal for the partner that took its buffer.
    network->BroadcastPacket(LevelLoadSyncPacket(1));
    return true;
}

void (*EventPacket::s_playerEvent)(Instance*, int32_t) = nullptr;

bool EventPacket::Receive(NetworkPlayer*) {
    NetworkManagerPC* network = GetNetworkManager();
    InstanceNetworkController* remote = network != nullptr ? network->FindNetworkObject(NetworkId()) : nullptr;
    // The flag keeps events off players this machine drives. A mirrored player's 0x15 (remote,
    // character remote, player remote) has bit 0x10 and passes; a local player's 0x2A does not and
    // is dropped.
    if (remote == nullptr || (remote->flags & InstanceNetworkController::kFlagPlayerRemote) == 0 ||
        remote->instance == nullptr) {
        QEL_DPRINTF(g_dcOnlineMP, "EventPacket dropped: no mirrored player under network id %u\n",
                    static_cast<unsigned>(NetworkId()));
        // Not retried: an event that arrives before its mirrored player exists is lost, whereas a
        // warp waits for its controller.
        return true;
    }
    if (s_playerEvent != nullptr) s_playerEvent(remote->instance, EventId());
    return true;
}

WarpPacket::Hooks WarpPacket::s_hooks;

WarpPacket::WarpPacket(const WarpPacketPayload& payload) : TPacket(kWireId) {
    Record().networkId.Set(payload.networkId);
    Record().section = payload.subPart;
    // Only ids 1 to 255 survive the trip: 300 arrives as 44, and 256 as 0, which Receive takes as
    // no unit.
    Record().unitId = static_cast<uint8_t>(payload.unitId);
    StoreVector(Record().from, payload.from);
    StoreVector(Record().to, payload.to);
    StoreVector(Record().rotation, payload.rotation);
}

WarpPacketPayload WarpPacket::Payload() const {
    WarpPacketPayload p;
    p.networkId = Record().networkId.Get();
    p.subPart = Record().section;
    p.unitId = Record().unitId;
    p.from = LoadVector(Record().from);
    p.to = LoadVector(Record().to);
    p.rotation = LoadVector(Record().rotation);
    return p;
}

bool WarpPacket::Receive(NetworkPlayer*) {
    NetworkManagerPC* network = GetNetworkManager();
    if (network == nullptr) return true;
    const WarpPacketPayload warp = Payload();
    InstanceNetworkController* controller = network->FindController(warp.networkId);
    if (controller == nullptr) return false;
    Instance* instance = network->GetInstanceByNetworkId(warp.networkId, warp.subPart);
    if (instance == nullptr) return false;
    if (warp.unitId == 0 || STREAM_GetStreamUnitWithID(warp.unitId) == nullptr) return true;
    const auto finite = [](const qel::Vector3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); };
    // Infinities are refused as well as NaN. The test comes before the first change to the
    // instance, so a refused warp leaves position, unit and rotation as they were.
    if (!finite(warp.from) || !finite(warp.to) || !finite(warp.rotation)) {
        QEL_DPRINTF(g_dcOnlineMP, "WarpPacket refused: a position that is not a number (network id %u)\n",
                    static_cast<unsigned>(warp.networkId));
        return true;
    }
    // The hook is asked first. When it returns true the direct placement must be skipped, or the
    // player would land on the destination at once instead of walking there from its starting
    // point.
    if (s_hooks.playerWarp == nullptr || !s_hooks.playerWarp(instance, warp.from, warp.to)) {
        qel::Vector3 to = warp.to;
        INSTANCE_SetPosition(instance, &to);
    }
    // From here both paths join: a warped player and a directly placed instance alike get the
    // unit, the rotation and the screen transition.
    INSTANCE_SetStreamUnitID(instance, warp.unitId);
    qel::Vector3 rotation = warp.rotation;
    INSTANCE_SetRotation(instance, &rotation);
    if (s_hooks.screenTransition != nullptr) s_hooks.screenTransition();
    return true;
}

// The intro id comes before the object id here, the reverse of InstanceCreationPacket's
// constructor; all are integers, so swapped arguments would still compile.
InstanceCreationNoControllerPacket::InstanceCreationNoControllerPacket(uint16_t networkId, uint32_t introUniqueId,
                                                                       uint16_t objectId)
    : TPacket(kWireId) {
    Record().base.base.networkId.Set(networkId);
    Record().base.base.objectId.Set(objectId);
    Record().base.introUniqueId.Set(introUniqueId);
}

InstanceCreationCheckpointPacket::InstanceCreationCheckpointPacket(uint16_t networkId, uint16_t recordId,
                                                                   uint32_t introUniqueId)
    : TPacket(kWireId) {
    Record().base.networkId.Set(networkId);
    // This kind stores the intro unique id in the inherited object id field. IntroUniqueId() reads
    // it from there, and the inherited ObjectId() would return that same number, not an object id.
    Record().base.objectId.Set(introUniqueId);
    Record().recordId.Set(recordId);
}

ObjectiveRequestPacket::ReceiveHandler ObjectiveRequestPacket::s_receiveHandler = nullptr;

ObjectiveRequestPacket::ObjectiveRequestPacket(int32_t player, int32_t level, int32_t kind, int32_t index,
                                               int32_t extra)
    : TPacket(kWireId) {
    Record().player.Set(static_cast<uint32_t>(player));
    // The positions are fixed by the accessors: Level() reads entry 0, Kind() 1, Index() 2 and
    // Extra() 3.
    const int32_t fields[4] = {level, kind, index, extra};
    for (int32_t i = 0; i < 4; ++i) Record().record[i].Set(static_cast<uint32_t>(fields[i]));
}

bool ObjectiveRequestPacket::Receive(NetworkPlayer*) {
    if (s_receiveHandler) s_receiveHandler(*this);
    return true;
}

bool AchievementPacket::Receive(NetworkPlayer*) {
    const NetworkManagerPC* net = GetNetworkManager();
    // Sub-part 255 asks for the controller's own instance, not a section of it; the effect, limbo
    // and revival receipts look up theirs the same way.
    Instance* instance = net != nullptr ? net->GetInstanceByNetworkId(NetworkId(), 255) : nullptr;
    if (instance != nullptr && INSTANCE_GetPlayer(instance) != nullptr) ACHIEVEMENT_GiveAchievement(instance, Achievement());
    return true;
}

bool PlayerFXPacket::Receive(NetworkPlayer*) {
    const NetworkManagerPC* net = GetNetworkManager();
    Instance* instance = net != nullptr ? net->GetInstanceByNetworkId(NetworkId(), 255) : nullptr;
    // The hook takes the event before the effect id, while the packet's constructor takes them the
    // other way round. The event is only 8 bits wide, so a swap would cut the 16-bit effect id.
    if (instance != nullptr && INSTANCE_GetPlayer(instance) != nullptr && s_receiveHandler != nullptr)
        s_receiveHandler(instance, Event(), EffectId());
    return true;
}

LimboPacket::ReceiveHandler LimboPacket::s_receiveHandler = nullptr;
int32_t LimboPacket::s_ignored = 0;

bool LimboPacket::Receive(NetworkPlayer*) {
    const NetworkManagerPC* net = GetNetworkManager();
    Instance* instance = net != nullptr ? net->GetInstanceByNetworkId(NetworkId(), 255) : nullptr;
    // A missing network manager also ends up here and is counted. A missing handler is not
    // counted.
    if (instance == nullptr) {
        ++s_ignored;
        QEL_DPRINTF(g_dcOnlineMP, "LimboPacket::Receive - no instance with network id %u\n",
                    static_cast<unsigned>(NetworkId()));
        return true;
    }
    // Unlike the achievement and effect receipts, nothing here checks that the instance is a
    // player, so the handler may be given any instance.
    if (s_receiveHandler != nullptr) s_receiveHandler(instance, Type());
    return true;
}

RevivalPacket::ReceiveHandler RevivalPacket::s_receiveHandler = nullptr;
int32_t RevivalPacket::s_ignored = 0;

bool RevivalPacket::Receive(NetworkPlayer*) {
    const NetworkManagerPC* net = GetNetworkManager();
    Instance* instance = net != nullptr ? net->GetInstanceByNetworkId(NetworkId(), 255) : nullptr;
    if (instance == nullptr) {
        ++s_ignored;
        QEL_DPRINTF(g_dcOnlineMP, "RevivalPacket::Receive - no instance with network id %u\n",
                    static_cast<unsigned>(NetworkId()));
        return true;
    }
    // As with limbo, the handler gets the instance without a player check.
    if (s_receiveHandler != nullptr) s_receiveHandler(instance);
    return true;
}

CharacterPacket::ReceiveHandler CharacterPacket::s_receiveHandler = nullptr;

bool CharacterPacket::Receive(NetworkPlayer*) {
    if (s_receiveHandler != nullptr) s_receiveHandler(*this);
    return true;
}

// Without a partner nothing is sent or kept for later, so the call has to come once the partner is
// there. The packet is marked as the sender's own character.
void CharacterPacket::SendLocalCharacter(uint16_t objectId) {
    if (NetworkManagerPC* network = GetNetworkManager(); network != nullptr && network->HasPartner())
        network->BroadcastPacket(CharacterPacket(objectId, true));
}

SaveBufferPacket::ReceiveHandler SaveBufferPacket::s_receiveHandler = nullptr;

bool SaveBufferPacket::Receive(NetworkPlayer*) { return s_receiveHandler == nullptr || s_receiveHandler(*this); }

bool InstancesIntroducedPacket::Receive(NetworkPlayer*) {
    if (NetworkManagerPC* network = GetNetworkManager()) network->SetPartnerInstancesIntroduced(true);
    return true;
}

bool FinishedReceivingSaveBuffersPacket::Receive(NetworkPlayer*) {
    // Withdraws what AllowSends grants in SaveBufferResponsePacket::Receive; the creation-packet
    // permission granted beside it has no matching call here.
    if (NetworkManagerPC* network = GetNetworkManager()) network->DisallowSends();
    return true;
}
