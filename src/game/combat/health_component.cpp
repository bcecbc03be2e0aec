/*
 * Keeps one instance's health and carries damage on to scripts, callbacks and the network.
 * TakeDamage filters and scales a hit, drops repeats through the records in m_damages, and passes
 * what is left to ApplyDamage, which changes health or, in an online session, sends or skips. A
 * null packet means the hit arose on this machine; a packet means its amount is already settled.
 * StepDamageRecords ages the same records and pays damage over time from them. Init must run
 * before the other methods, and RegisterDamageResponseHandler links incoming packets to them.
 */
#include "game/combat/health_component.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>

#include "core/debug/debug_channels.h"
#include "core/tracker/game_tracker.h"
#include "instance/messages/instance_message.h"
#include "net/network_manager.h"
#include "net/combat_packets.h"
#include "net/packets.h"
#include "net/value_packets.h"
#include "objects/family/network_identity.h"
#include "data/objects/object_data.h"
#include "script/script_caller.h"
#include "script/script_dispatcher_manager.h"
#include "data/objects/object_tracker.h"

namespace qel {

namespace {

constexpr uint32_t kInstancePlayer = 0x8;

// Health less a hit, taken wide and kept in int32 range: hits from object
// data or messages may be anywhere in it.
int32_t HealthAfter(int32_t health, int32_t amount) {
    const int64_t left = static_cast<int64_t>(health) - amount;
    return static_cast<int32_t>(std::clamp<int64_t>(left, INT32_MIN, INT32_MAX));
}
constexpr uint32_t kReplicatedWithoutDamage = 0x40000000;   // second flag word
constexpr uint8_t kObjectDataGatedSource = 0x1;
constexpr int32_t kMessageDeath = 4;

// Borrowed, not copied: the caller's table must stay alive while damage can be taken.
const SpecialDamageEntry* s_specialDamage = nullptr;
int32_t s_specialDamageCount = 0;

uint32_t Now() { return gGT.gameTimeMs; }

// Turns a delay into an absolute game time: 100 ms at time 5000 gives 5100. A negative delay gives
// -1, which readers take as never ending.
int32_t ExpiryAfter(int32_t delay) {
    return delay < 0 ? -1 : static_cast<int32_t>(Now() + static_cast<uint32_t>(delay));
}

bool SameHandle(const InstanceHandle& handle, const Instance* instance) {
    InstanceHandle other;
    other.Set(const_cast<Instance*>(instance));
    return handle.instance == other.instance && handle.serial == other.serial;
}

const char* NameOf(const Instance* instance) {
    if (instance == nullptr) return "NONE";
    return instance->object != nullptr && instance->object->name != nullptr ? instance->object->name : "?";
}
const char* KindName(int32_t kind) { return kind == 1 ? "LOCAL" : "REMOTE"; }

uint8_t AngleByte(float angle) {
    const float turn = 6.2831855f;
    float a = std::fmod(angle, turn);
    if (a < 0.0f) a += turn;
    const float f = std::clamp(a / turn, 0.0f, 1.0f);
    return static_cast<uint8_t>(std::floor(f * 255.0f));
}

uint8_t ClampByte(float v) {
    if (!(v > 0.0f)) return 0;
    return static_cast<uint8_t>(std::floor(std::min(v, 255.0f)));
}

}  // namespace

void SetSpecialDamageTable(const SpecialDamageEntry* entries, int32_t count) {
    s_specialDamage = entries;
    s_specialDamageCount = entries != nullptr ? count : 0;
}

// Null data leaves health and maximum at 0, so the owner counts as dead and TakeDamage ignores its
// hits. Both callbacks are cleared, so set them after this call.
void HealthComponent::Init(Instance* owner, const HealthData* healthData) {
    m_owner = owner;
    m_unused = 0;
    m_healthData = healthData;
    m_health = healthData != nullptr ? healthData->initial : 0;
    m_maximum = healthData != nullptr ? healthData->maximum : 0;
    m_invulnerableUntil = 0;
    m_damageCallback = nullptr;
    m_postDamageCallback = nullptr;
    m_damages.Clear();
    m_damages.Reserve(25);
}

bool HealthComponent::IsInvulnerable() const {
    return m_invulnerableUntil == -1 || static_cast<uint32_t>(m_invulnerableUntil) > Now();
}

// An early return leaves damage.result as the caller set it, and so does over-time damage, which
// is only recorded here. Callers that read result must therefore fill it first, as
// ApplyAttackHitVolumes does.
void HealthComponent::TakeDamage(DamageInfo& damage, const DamageResponsePacket* packet) {
    // 1. Attacks of gated sources on players wait until the session's game start.
    if ((m_owner->flags & kInstancePlayer) != 0 && damage.source != nullptr &&
        damage.source->objectData != nullptr &&
        (static_cast<const ObjectData*>(damage.source->objectData)->flags & kObjectDataGatedSource) != 0) {
        const NetworkManagerPC* net = GetNetworkManager();
        const bool gateOpen = net != nullptr && net->m_inGame != 0 && Now() >= net->m_inGameGateTime;
        if (!gateOpen) return;
    }
    if (m_health <= 0) return;

    const bool local = packet == nullptr;
    // Only local hits are scaled: the host sends the scaled amount, and scaling it again on
    // arrival would turn a 40 halved to 20 into 10. The first matching entry wins and the product
    // is cut toward zero.
    if (local && m_healthData != nullptr) {
        for (int32_t i = 0; i < m_healthData->multiplierCount; ++i) {
            if (m_healthData->multipliers[i].damageType == damage.damageType) {
                damage.amount = static_cast<int32_t>(static_cast<float>(damage.amount) *
                                                     m_healthData->multipliers[i].multiplier);
                break;
            }
        }
    }

    DamageCallbackData data = DamageCallbackData::From(damage);
    // Writes a share of maximum health into the callback's view, not into damage itself: 0.25 of
    // 200 gives 50. With several matching entries the last one stands.
    for (int32_t i = 0; i < s_specialDamageCount; ++i) {
        const SpecialDamageEntry& entry = s_specialDamage[i];
        if (entry.introUniqueId != m_owner->introUniqueID || entry.damageType != damage.damageType) continue;
        const int32_t before = data.amount;
        data.amount = static_cast<int32_t>(entry.fraction * static_cast<float>(m_maximum));
        QEL_DPRINTF(g_dcInstance, "ApplyDamage: HACK SPECIAL DAMAGE intro %s type %d: %d -> %d (%.2f * %d)",
                    NameOf(m_owner), damage.damageType, before, data.amount, static_cast<double>(entry.fraction),
                    m_maximum);
    }

    if (local) {
        // The callback's amount counts only when it returns true, but its kind is taken either
        // way.
        if (m_damageCallback != nullptr && m_damageCallback(m_owner, &data)) damage.amount = data.amount;
        damage.kind = data.kind;
        // A local hit equal in source, second, type and final amount to a recorded one is dropped;
        // 30 and then 40 from the same attacker both land. Expiry is not tested here, so a record
        // blocks until StepDamageRecords erases it. An over-time match starts its term again
        // instead of adding a second drain.
        for (DamageRecord& record : m_damages) {
            if (!SameHandle(record.source, damage.source) || !SameHandle(record.second, damage.second) ||
                record.damageType != damage.damageType || record.amount != damage.amount)
                continue;
            if (record.mode == kDamageModeOverTime) record.expiry = ExpiryAfter(damage.repeatDelay);
            return;
        }
    }

    // Over-time damage skips ApplyDamage and lives only in the record, so with a repeatDelay of 0
    // it is never paid. A refused hit leaves no record either, so the same attack can land as soon
    // as invulnerability ends.
    const bool applied = damage.mode == kDamageModeOverTime || ApplyDamage(damage, packet);
    if (!local || !applied || damage.repeatDelay == 0) return;
    if (m_damages.Count() == m_damages.Capacity()) m_damages.Reserve(m_damages.Capacity() == 0 ? 1 : m_damages.Capacity() * 2);
    DamageRecord record;
    record.amount = damage.amount;
    record.damageType = damage.damageType;
    record.mode = damage.mode;
    record.source.Set(damage.source);
    record.second.Set(damage.second);
    record.timeApplied = Now();
    record.expiry = ExpiryAfter(damage.repeatDelay);
    m_damages.Append(record);
}

// Returns false only when the hit is refused; true does not prove that m_health changed. An online
// hit without a packet sets damage.result to the expected health and leaves m_health alone, since
// the change is made by the call that carries a packet.
bool HealthComponent::ApplyDamage(DamageInfo& damage, const DamageResponsePacket* packet) {
    DamageCallbackData data = DamageCallbackData::From(damage);
    if (damage.amount <= 0 || (IsInvulnerable() && (damage.kind & kDamageIgnoresInvulnerability) == 0)) {
        if (m_damageCallback != nullptr) {
            data.amount = 0;
            m_damageCallback(m_owner, &data);
        }
        return false;
    }

    NetworkManagerPC* net = GetNetworkManager();
    const bool online = net != nullptr && net->IsInOnlineSession();
    if (online && (m_owner->flags2 & kReplicatedWithoutDamage) == 0) {
        NetworkIdentity source{-1, -1, 0};
        if (damage.source != nullptr) source = INSTANCE_GetNetworkIdentity(damage.source);
        const NetworkIdentity owner = INSTANCE_GetNetworkIdentity(m_owner);
        if (packet == nullptr) {
            const int32_t result = std::max(HealthAfter(m_health, damage.amount), 0);
            damage.result = result;
            if (net->IsHost()) {
                if (owner.id == 0) return true;
                DamageResponsePayload payload;
                payload.sourceId = static_cast<uint16_t>(source.id);
                payload.ownerId = static_cast<uint16_t>(owner.id);
                payload.ownerSubPart = static_cast<uint8_t>(owner.subPart);
                payload.sourceSubPart = static_cast<uint8_t>(source.subPart);
                payload.amount = damage.amount;
                payload.resultHitPoints = result;
                payload.damageType = static_cast<uint8_t>(damage.damageType);
                payload.kind = static_cast<uint8_t>(damage.kind);
                payload.hit[0] = damage.hit.x;
                payload.hit[1] = damage.hit.y;
                payload.hit[2] = damage.hit.z;
                payload.repeatDelay = static_cast<int16_t>(damage.repeatDelay);
                payload.impactAngle = AngleByte(damage.impactAngle);
                payload.extra[0] = ClampByte(damage.extra.x);
                payload.extra[1] = ClampByte(damage.extra.y);
                QEL_DPRINTF(g_dcOnlineMP,
                            "(%d)Send network damage - %s: %s:%d (%s) attacked %s (%s) resultHitpoint %d\n",
                            static_cast<int32_t>(Now()), "HOST", NameOf(damage.source), damage.amount,
                            KindName(source.kind), NameOf(m_owner), KindName(owner.kind), result);
                net->SendToAllPlayers(DamageResponsePacket(payload));
                return true;
            }
            QEL_DPRINTF(g_dcOnlineMP, "(%d)Skip network damage - %s: %s (%s) attacked %s (%s) rhp %d\n",
                        static_cast<int32_t>(Now()), "CLIENT", NameOf(damage.source), KindName(source.kind),
                        NameOf(m_owner), KindName(owner.kind), result);
            return true;
        }
    }

    // Online, the packet's result replaces the local value instead of being subtracted, so a
    // machine whose health had drifted falls back into line.
    m_health = (packet != nullptr && online) ? packet->ResultHitPoints() : HealthAfter(m_health, damage.amount);
    damage.result = m_health;
    if (m_health <= 0) {
        if ((damage.kind & kDamageNoDeathNotice) == 0) NotifyDeath(damage.damageType);
        // The hit took only the health there was: the overkill (-health)
        // comes off the amount the scripts and the callbacks are told.
        damage.amount = HealthAfter(damage.amount, -m_health);
        m_health = 0;
    }
    data.amount = damage.amount;

    // The attacker's script is told first, then the victim's, and neither when the victim has no
    // script object. The victim may get a null attacker.
    if (qel::ScriptObject* victim = m_owner->scriptObject) {
        qel::ScriptObject* attacker = damage.source != nullptr ? damage.source->scriptObject : nullptr;
        const float amount = static_cast<float>(damage.amount);
        if (attacker != nullptr) qel::ScriptCaller(attacker).CallDamageFunction(attacker, victim, amount, damage.damageType);
        qel::ScriptCaller(victim).CallDamageFunction(attacker, victim, amount, damage.damageType);
    }

    if (m_postDamageCallback != nullptr) m_postDamageCallback(m_owner, &data);
    return true;
}

// With 2500 ms elapsed and an amount of 10, whole seconds pay 20 and the fractional form pays 25;
// both restart the clock at now. The first payment needs more than 1000 ms, and expiry is tested
// before it, so a delay of 0 to 1000 pays nothing unless repeat hits renew it.
void HealthComponent::StepDamageRecords(bool wholeSeconds) {
    const uint32_t now = Now();
    for (int32_t i = 0; i < m_damages.Count();) {
        DamageRecord& record = m_damages[i];
        if (record.expiry >= 0 && static_cast<uint32_t>(record.expiry) < now) {
            // The next record moves into slot i, so i is not advanced.
            m_damages.Erase(m_damages.begin() + i);
            continue;
        }
        if (record.mode == kDamageModeOverTime && m_health > 0 && now - record.timeApplied > 1000) {
            const uint32_t elapsed = now - record.timeApplied;
            // The stored amount is already scaled, so this goes straight to ApplyDamage;
            // TakeDamage would scale it again and could drop it as a repeat. The new DamageInfo
            // has kind 0, so invulnerability stops the payment.
            DamageInfo damage;
            damage.damageType = record.damageType;
            damage.source = record.source.Get();
            damage.amount = wholeSeconds
                                ? static_cast<int32_t>(elapsed / 1000) * record.amount
                                : static_cast<int32_t>(static_cast<double>(elapsed) / 1000.0 * record.amount);
            // Set before ApplyDamage, whose callbacks and scripts may hit this owner again and
            // make TakeDamage grow the array; record must not be used after that call.
            record.timeApplied = now;
            ApplyDamage(damage, nullptr);
        }
        ++i;
    }
}

void HealthComponent::Update() { StepDamageRecords(true); }

void HealthComponent::UpdateDamageOverTime() { StepDamageRecords(false); }

// Caps at the maximum: 90 of 100 healed by 25 gives 100. A negative amount lowers health without
// any death notice.
void HealthComponent::Heal(int32_t amount) {
    // Summed wide: a heal from object data may be as large as int32 holds.
    const int64_t healed = static_cast<int64_t>(m_health) + amount;
    m_health = healed > m_maximum ? m_maximum : static_cast<int32_t>(std::max<int64_t>(healed, INT32_MIN));
}

// Takes a fraction from 0 to 1, not a percentage; anything else, NaN included, is ignored. Half of
// 75 is floored to 37. A result of 0 posts no death.
void HealthComponent::SetHealthPercentage(float fraction) {
    if (!(fraction >= 0.0f && fraction <= 1.0f)) return;
    m_health = static_cast<int32_t>(std::floor(fraction * static_cast<float>(m_maximum)));
    SendHealthSetPacket();
}

float HealthComponent::GetHealthFraction() const {
    if (m_maximum <= 0) return 0.0f;
    return static_cast<float>(m_health) / static_cast<float>(m_maximum);
}

// Sets the invulnerability end. A negative value lasts until set again, and 0 ends it at once.
void HealthComponent::SetExpiryAfter(int32_t milliseconds) { m_invulnerableUntil = ExpiryAfter(milliseconds); }

void HealthComponent::NotifyDeath(int32_t damageType) {
    INSTANCE_PostMessage(m_owner, kMessageDeath, static_cast<uintptr_t>(static_cast<uint32_t>(damageType)));
    if (m_owner->scriptObject != nullptr) FireScriptDeathEvent(m_owner->scriptObject);
}

void FireScriptDeathEvent(qel::ScriptObject* scriptObject) {
    if (scriptObject == nullptr) return;
    qel::ScriptCaller(scriptObject).CallDeathFunction();
    if (qel::ScriptDispatcherManager* dispatchers = qel::GetDispatcherManager()) {
        dispatchers->BroadcastInstanceDied(scriptObject);
    }
}

// Returns false and sends nothing outside an online session. An owner without its own controller
// goes under its parent's id, with subPart telling which part is meant; 255 stands for the owner
// itself or an unusable part number.
bool HealthComponent::SendHealthSetPacket() {
    NetworkManagerPC* net = GetNetworkManager();
    if (net == nullptr || !net->IsInOnlineSession()) return false;
    const InstanceNetworkController* own = m_owner->localController;
    const InstanceNetworkController* controller = own;
    if (controller == nullptr && m_owner->parent != nullptr) controller = m_owner->parent->localController;
    const uint16_t id = controller != nullptr ? controller->networkId : 0;
    uint8_t subPart = 255;
    if (own == nullptr) {
        const NetworkIdentity identity = INSTANCE_GetNetworkIdentity(m_owner);
        if (identity.subPart >= 0 && identity.subPart < 255) subPart = static_cast<uint8_t>(identity.subPart);
    }
    net->BroadcastPacket(HealthSetPacket(id, subPart, m_health));
    return true;
}

void RegisterDamageResponseHandler() {
    NetworkManagerPC::s_controllerAssigned = [](Instance* instance) {
        if (instance->health != nullptr) instance->health->SendHealthSetPacket();
    };
    // The packet goes along with the damage, so TakeDamage skips the scaling, the repeat check and
    // the record. The target needs a health component.
    DamageResponsePacket::s_receiveHandler = [](const DamageResponsePacket& packet, Instance* target,
                                                Instance* attacker) {
        const DamageResponsePayload payload = packet.Payload();
        DamageInfo damage;
        damage.source = attacker;
        damage.second = attacker;
        damage.amount = payload.amount;
        damage.damageType = payload.damageType;
        damage.kind = payload.kind;
        damage.hit = Vector3(payload.hit[0], payload.hit[1], payload.hit[2], 0.0f);
        damage.repeatDelay = payload.repeatDelay;
        damage.impactAngle = NET_DamageDirectionAngle(payload.impactAngle);
        damage.extra = Vector4(0.0f, static_cast<float>(payload.extra[0]), static_cast<float>(payload.extra[1]), 0.0f);
        damage.result = payload.resultHitPoints;
        target->health->TakeDamage(damage, &packet);
    };
    DeathPacket::s_receiveHandler = [](const DeathPacket& packet, Instance* target, Instance* attacker) {
        const DamageResponsePayload payload = packet.Payload();
        DamageInfo damage;
        damage.source = attacker;
        damage.amount = payload.amount;
        damage.damageType = payload.damageType;
        damage.hit = Vector3(payload.hit[0], payload.hit[1], payload.hit[2], 0.0f);
        damage.repeatDelay = payload.repeatDelay;
        target->health->HandleNetworkDeath(damage);
    };
    // SetHealth sends nothing, so a received value is not broadcast again.
    HealthSetPacket::s_receiveHandler = [](Instance* instance, int32_t health) { instance->health->SetHealth(health); };
    HealPacket::s_healHandler = [](Instance* instance, int32_t amount) { instance->health->Heal(amount); };
}

void HealthComponent::SetHealth(int32_t health) { m_health = health; }

// Ends a life without the damage steps: invulnerability, records and damage scripts are bypassed.
// If a damage packet already brought health to 0 the call does nothing, so death is announced
// once.
void HealthComponent::HandleNetworkDeath(DamageInfo& damage) {
    if (m_health <= 0) return;
    NotifyDeath(damage.damageType);
    m_health = 0;
    DamageCallbackData data = DamageCallbackData::From(damage);
    if (m_postDamageCallback != nullptr) m_postDamageCallback(m_owner, &data);
}

}  // namespace qel
