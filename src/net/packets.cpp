#include "net/packets.h"

#include <cstdio>
#include <cstring>

#include "core/debug/debug_channels.h"
#include "core/debug/debug_channel.h"
#include "net/network_manager.h"
#include "net/wire_bytes.h"

namespace {

using net_wire::LoadBE16;
using net_wire::LoadBE32;
using net_wire::StoreBE16;
using net_wire::StoreBE32;
using net_wire::LoadFloatBE;
using net_wire::StoreFloatBE;

using net_wire::LoadLE32;
using net_wire::StoreLE32;

int32_t s_achievements[64] = {};

}  // namespace

void DamageResponsePayload::Store(uint8_t out[kSize]) const {
    StoreBE16(out + 0, sourceId);
    StoreBE16(out + 2, ownerId);
    out[4] = ownerSubPart;
    out[5] = sourceSubPart;
    StoreBE32(out + 6, static_cast<uint32_t>(amount));
    StoreBE32(out + 10, static_cast<uint32_t>(resultHitPoints));
    out[14] = damageType;
    out[15] = kind;
    StoreFloatBE(out + 16, hit[0]);
    StoreFloatBE(out + 20, hit[1]);
    StoreFloatBE(out + 24, hit[2]);
    StoreBE16(out + 28, static_cast<uint16_t>(repeatDelay));
    out[30] = impactAngle;
    out[31] = extra[0];
    out[32] = extra[1];
}

DamageResponsePayload DamageResponsePayload::Load(const uint8_t in[kSize]) {
    DamageResponsePayload p;
    p.sourceId = LoadBE16(in + 0);
    p.ownerId = LoadBE16(in + 2);
    p.ownerSubPart = in[4];
    p.sourceSubPart = in[5];
    p.amount = static_cast<int32_t>(LoadBE32(in + 6));
    p.resultHitPoints = static_cast<int32_t>(LoadBE32(in + 10));
    p.damageType = in[14];
    p.kind = in[15];
    p.hit[0] = LoadFloatBE(in + 16);
    p.hit[1] = LoadFloatBE(in + 20);
    p.hit[2] = LoadFloatBE(in + 24);
    p.repeatDelay = static_cast<int16_t>(LoadBE16(in + 28));
    p.impactAngle = in[30];
    p.extra[0] = in[31];
    p.extra[1] = in[32];
    return p;
}

DamageResponsePacket::ReceiveHandler DamageResponsePacket::s_receiveHandler = nullptr;

DamageResponsePacket::DamageResponsePacket(const DamageResponsePayload& payload) { payload.Store(m_bytes); }

int32_t DamageResponsePacket::ResultHitPoints() const { return static_cast<int32_t>(LoadBE32(m_bytes + 10)); }

void DamageResponsePacket::Receive() {
    if (s_receiveHandler != nullptr) s_receiveHandler(*this);
}

HealthSetPacket::HealthSetPacket(uint16_t networkId, uint8_t subPart, int32_t health) {
    StoreBE16(m_bytes, networkId);
    m_bytes[2] = subPart;
    StoreBE32(m_bytes + 3, static_cast<uint32_t>(health));
}

RandomSeedPacket::ReceiveHandler RandomSeedPacket::s_receiveHandler = nullptr;

RandomSeedPacket::RandomSeedPacket(uint32_t seed) { StoreBE32(m_bytes, seed); }
uint32_t RandomSeedPacket::Seed() const { return LoadBE32(m_bytes); }
void RandomSeedPacket::Receive() {
    if (s_receiveHandler) s_receiveHandler(Seed());
}

void LevelLoadSyncPacket::Receive() {
    if (NetworkManagerPC* network = GetNetworkManager()) network->AddReadyPlayer();
}

GamePlayHandshakePacket::GamePlayHandshakePacket(uint8_t kind, uint32_t first, uint32_t second, uint8_t flag) {
    m_bytes[0] = kind;
    StoreLE32(m_bytes + 1, first);
    StoreLE32(m_bytes + 5, second);
    m_bytes[9] = flag;
}

std::unique_ptr<GamePlayHandshakePacket> GamePlayHandshakePacket::WithTime(uint8_t kind, uint64_t time) {
    return std::make_unique<GamePlayHandshakePacket>(kind, static_cast<uint32_t>(time), static_cast<uint32_t>(time >> 32),
                                                     0);
}

uint32_t GamePlayHandshakePacket::First() const { return LoadLE32(m_bytes + 1); }
uint32_t GamePlayHandshakePacket::Second() const { return LoadLE32(m_bytes + 5); }

void GamePlayHandshakePacket::Receive() {
    if (NetworkManagerPC* network = GetNetworkManager()) network->ReceiveGameplayHandshake(*this);
}

BufferHeaderPacket::ReceiveHandler BufferHeaderPacket::s_receiveHandler = nullptr;

BufferHeaderPacket::BufferHeaderPacket(const char* levelName, uint32_t recordBytes, const float unitRecord[3],
                                       bool noResponse)
    : m_recordBytes(recordBytes), m_noResponse(noResponse ? 1 : 0) {
    // At most 127 characters and always terminated.
    std::snprintf(m_name, sizeof m_name, "%s", levelName != nullptr ? levelName : "");
    for (int32_t i = 0; i < 3; ++i) m_unitRecord[i] = unitRecord != nullptr ? unitRecord[i] : 0.0f;
}

void BufferHeaderPacket::Receive() {
    if (s_receiveHandler != nullptr) s_receiveHandler(*this);
}

CurrentBufferPacket::ReceiveHandler CurrentBufferPacket::s_receiveHandler = nullptr;

CurrentBufferPacket::CurrentBufferPacket(uint32_t offset, const uint8_t* bytes, uint32_t length, uint8_t phase)
    : m_offset(offset), m_phase(phase) {
    if (bytes != nullptr) m_bytes.assign(bytes, bytes + length);
}

void CurrentBufferPacket::Receive() {
    if (s_receiveHandler == nullptr || s_receiveHandler(*this)) return;
    if (NetworkManagerPC* network = GetNetworkManager()) network->RetryLater(Clone());
}

SaveBufferResponsePacket::AnnounceHandler SaveBufferResponsePacket::s_announceControllers = nullptr;
WarpPacket::ReceiveHandler WarpPacket::s_receiveHandler = nullptr;

void SaveBufferResponsePacket::Receive() {
    NetworkManagerPC* network = GetNetworkManager();
    if (network == nullptr) return;
    if (s_announceControllers != nullptr) s_announceControllers();
    network->AllowSends();
    // The host's ready signal for the partner that took its buffer.
    network->BroadcastPacket(std::make_unique<LevelLoadSyncPacket>(1));
}

InstanceCreationNoControllerPacket::InstanceCreationNoControllerPacket(uint16_t networkId, uint32_t introUniqueId,
                                                                       uint16_t objectId) {
    StoreBE16(m_bytes, networkId);
    StoreBE32(m_bytes + 2, introUniqueId);
    StoreBE16(m_bytes + 6, objectId);
}
uint16_t InstanceCreationNoControllerPacket::NetworkId() const { return LoadBE16(m_bytes); }
uint32_t InstanceCreationNoControllerPacket::IntroUniqueId() const { return LoadBE32(m_bytes + 2); }
uint16_t InstanceCreationNoControllerPacket::ObjectId() const { return LoadBE16(m_bytes + 6); }

InstanceCreationCheckpointPacket::InstanceCreationCheckpointPacket(uint16_t networkId, uint16_t recordId,
                                                                   uint32_t introUniqueId) {
    StoreBE16(m_bytes, networkId);
    StoreBE32(m_bytes + 2, introUniqueId);
    StoreBE16(m_bytes + 6, recordId);
}
uint16_t InstanceCreationCheckpointPacket::NetworkId() const { return LoadBE16(m_bytes); }
uint32_t InstanceCreationCheckpointPacket::IntroUniqueId() const { return LoadBE32(m_bytes + 2); }
uint16_t InstanceCreationCheckpointPacket::RecordId() const { return LoadBE16(m_bytes + 6); }

ObjectiveRequestPacket::ReceiveHandler ObjectiveRequestPacket::s_receiveHandler = nullptr;

ObjectiveRequestPacket::ObjectiveRequestPacket(int32_t player, int32_t level, int32_t kind, int32_t index,
                                               int32_t extra) {
    const int32_t fields[5] = {player, level, kind, index, extra};
    for (int32_t i = 0; i < 5; ++i) StoreBE32(m_bytes + 4 * i, static_cast<uint32_t>(fields[i]));
}
int32_t ObjectiveRequestPacket::Field(int32_t i) const { return static_cast<int32_t>(LoadBE32(m_bytes + 4 * i)); }
void ObjectiveRequestPacket::Receive() {
    if (s_receiveHandler) s_receiveHandler(*this);
}

void PCAchievements::UnlockAchievement(int32_t id) { ACHIEVEMENT_GiveAchievement(nullptr, id); }

uint16_t HealthSetPacket::NetworkId() const { return LoadBE16(m_bytes); }
int32_t HealthSetPacket::Health() const { return static_cast<int32_t>(LoadBE32(m_bytes + 3)); }

void ACHIEVEMENT_GiveAchievement(Instance* /*player*/, int32_t id) {
    if (id >= 0 && id < 64) ++s_achievements[id];
}
AchievementPacket::AchievementPacket(uint16_t networkId, int32_t achievement) {
    StoreBE16(m_bytes, networkId);
    StoreBE32(m_bytes + 2, static_cast<uint32_t>(achievement));
}
uint16_t AchievementPacket::NetworkId() const { return LoadBE16(m_bytes); }
int32_t AchievementPacket::Achievement() const { return static_cast<int32_t>(LoadBE32(m_bytes + 2)); }
// The achievement is the local user's whichever player it names, so the
// network identifier only says whose deed it was.
void AchievementPacket::Receive() { ACHIEVEMENT_GiveAchievement(nullptr, Achievement()); }

int32_t ACHIEVEMENT_TimesGiven(int32_t id) { return id >= 0 && id < 64 ? s_achievements[id] : 0; }
void ACHIEVEMENT_ResetCounts() {
    for (int32_t& count : s_achievements) count = 0;
}

InventoryChangePacket::InventoryChangePacket(uint16_t networkId, int32_t first, int32_t second, uint8_t flag) {
    StoreBE16(m_bytes, networkId);
    StoreBE32(m_bytes + 2, static_cast<uint32_t>(first));
    StoreBE32(m_bytes + 6, static_cast<uint32_t>(second));
    m_bytes[10] = flag;
}
uint16_t InventoryChangePacket::NetworkId() const { return LoadBE16(m_bytes); }
int32_t InventoryChangePacket::First() const { return static_cast<int32_t>(LoadBE32(m_bytes + 2)); }
int32_t InventoryChangePacket::Second() const { return static_cast<int32_t>(LoadBE32(m_bytes + 6)); }

SetCurWeaponFromSlotPacket::SetCurWeaponFromSlotPacket(uint16_t networkId, int32_t entry) {
    StoreBE16(m_bytes, networkId);
    StoreBE32(m_bytes + 2, static_cast<uint32_t>(entry));
}
uint16_t SetCurWeaponFromSlotPacket::NetworkId() const { return LoadBE16(m_bytes); }
int32_t SetCurWeaponFromSlotPacket::Entry() const { return static_cast<int32_t>(LoadBE32(m_bytes + 2)); }

LimboPacket::LimboPacket(uint16_t networkId, uint8_t type) {
    StoreBE16(m_bytes, networkId);
    m_bytes[2] = type;
}
uint16_t LimboPacket::NetworkId() const { return LoadBE16(m_bytes); }

LimboPacket::ReceiveHandler LimboPacket::s_receiveHandler = nullptr;
int32_t LimboPacket::s_ignored = 0;

void LimboPacket::Receive() {
    const NetworkManagerPC* net = GetNetworkManager();
    Instance* instance = net != nullptr ? net->FindInstance(NetworkId()) : nullptr;
    if (instance == nullptr) {
        ++s_ignored;
        QEL_DPRINTF(g_dcOnlineMP, "LimboPacket::Receive - no instance with network id %u\n",
                    static_cast<unsigned>(NetworkId()));
        return;
    }
    if (Type() != kTypeFalling) {
        ++s_ignored;
        QEL_DPRINTF(g_dcOnlineMP, "LimboPacket::Receive - unknown limbo type %u\n", static_cast<unsigned>(Type()));
        return;
    }
    if (s_receiveHandler != nullptr) s_receiveHandler(instance, Type());
}

PlayerFXPacket::PlayerFXPacket(uint16_t networkId, uint16_t effectId, uint8_t event) {
    StoreBE16(m_bytes, networkId);
    StoreBE16(m_bytes + 2, effectId);
    m_bytes[4] = event;
}
uint16_t PlayerFXPacket::NetworkId() const { return LoadBE16(m_bytes); }
uint16_t PlayerFXPacket::EffectId() const { return LoadBE16(m_bytes + 2); }

EventPacket::EventPacket(uint16_t networkId, int32_t eventId) {
    StoreBE16(m_bytes, networkId);
    StoreBE32(m_bytes + 2, static_cast<uint32_t>(eventId));
}
uint16_t EventPacket::NetworkId() const { return LoadBE16(m_bytes); }
int32_t EventPacket::EventId() const { return static_cast<int32_t>(LoadBE32(m_bytes + 2)); }

RevivalPacket::RevivalPacket(uint16_t networkId) { StoreBE16(m_bytes, networkId); }
uint16_t RevivalPacket::NetworkId() const { return LoadBE16(m_bytes); }

RevivalPacket::ReceiveHandler RevivalPacket::s_receiveHandler = nullptr;
int32_t RevivalPacket::s_ignored = 0;

void RevivalPacket::Receive() {
    const NetworkManagerPC* net = GetNetworkManager();
    Instance* instance = net != nullptr ? net->FindInstance(NetworkId()) : nullptr;
    if (instance == nullptr) {
        ++s_ignored;
        QEL_DPRINTF(g_dcOnlineMP, "RevivalPacket::Receive - no instance with network id %u\n",
                    static_cast<unsigned>(NetworkId()));
        return;
    }
    if (s_receiveHandler != nullptr) s_receiveHandler(instance);
}
