// The player's health callbacks, hit and death reactions, falling damage and
// the fatal-fall prediction.
#include <algorithm>
#include <cmath>
#include <memory>

#include "anim/anim_component.h"
#include "core/debug/debug_channels.h"
#include "core/math/scalar.h"
#include "core/tracker/game_tracker.h"
#include "data/objects/object_tracker.h"
#include "game/combat/health_component.h"
#include "game/player/player_damage.h"
#include "game/player/player_grapple.h"
#include "physics/body.h"
#include "game/player/player_manager.h"
#include "game/player/player_object_check.h"
#include "game/player/player_object_data.h"
#include "game/player/player_post_physics.h"
#include "game/player/player_setup.h"
#include "instance/record/instance.h"
#include "instance/messages/instance_message.h"
#include "instance/record/instance_pool.h"
#include "net/network_manager.h"
#include "net/packets.h"

namespace {

// Handles what happens to the player when hurt. PLAYER_DamageFilter edits an incoming hit (dead,
// blocked, resisted), then PLAYER_DamageTaken picks a death or hit reaction from the object data's
// reaction table by damage type and hit angle. A reaction either plays on the hit processor or is
// queued as a state in queuedReaction. Falls take a separate path: a height is turned into damage
// through three thresholds, and a fall that leaves no health goes through Kill. The fall
// prediction uses the same thresholds and damage formula, so forecast and landing agree on what
// kills.
constexpr uint32_t kFlags3NoHitReactions = 0x400;
constexpr uint32_t kDamageResistanceApplied = 0x4;   // the health component then leaves the death notice to us
constexpr int32_t kTargetingBlockStance = 1;         // bit 0x2 of the targeting's state bits
constexpr int32_t kPropertyHitReactionAllowed = 294;
constexpr int32_t kPropertyNoFatalFall = 357;
constexpr int32_t kMessageKilled = 89;
constexpr int32_t kMessageReactionState = 467;
constexpr int32_t kMessageReactionNoted = 468;
constexpr int32_t kHitProcessor = 4;
constexpr uint32_t kProcessorSide = kAnimProcessorUseMarkerB;   // the mirror / side bit (0x20)
constexpr uint32_t kInstanceFlagFallWatch = 0x10000;
constexpr float kDegrees45 = 0.7853982f;
constexpr float kDegrees90 = 1.5707964f;
constexpr float kDegrees135 = 2.3561945f;

// Null both for a player without an instance and for an instance without health; callers treat the
// two alike.
qel::HealthComponent* Health(const Player* player) {
    return player->m_instance != nullptr ? player->m_instance->health : nullptr;
}

bool Given(const qel::Vector3& v) { return v.x != 0.0f || v.y != 0.0f || v.z != 0.0f; }

AnimProcessor* Processor(Instance* instance, int32_t i) {
    return instance != nullptr && instance->anim != nullptr ? instance->anim->GetProcessor(i) : nullptr;
}

// The fall test of a height against the thresholds and the health left.
bool FatalAt(const Player* player, float height, float offset) {
    float t1 = 0.0f, t2 = 0.0f, t3 = 0.0f;
    player->GetFallDamageThresholds(0.0f, &t1, &t2, &t3);
    const qel::HealthComponent* health = Health(player);
    const float left = health != nullptr ? static_cast<float>(health->m_health) : 0.0f;
    // Fatal when damage equals the health left, matching ApplyFallingDamage, where only health
    // strictly above the damage survives. Without a health component the health left counts as 0,
    // so even zero damage passes the test.
    return height > t3 || player->ComputeFallDamage(height, offset, 1.0f) >= left;
}

// Shared by both play modes. Here a slot's second value is the animation id and its first only
// picks how it is requested, whereas QueueReactionState reads first as a state id. A null slot or
// a missing processor leaves everything as it was.
void PlayOnHitProcessor(Player* player, const PlayerReactionSlot* slot, bool mirrored, uint8_t mode) {
    AnimProcessor* p = slot != nullptr ? Processor(player->m_instance, kHitProcessor) : nullptr;
    if (p == nullptr) return;
    const int32_t id = slot->second;
    // All three tests are needed: hitReactionId keeps its value after the animation ends, so the
    // id alone would block the same reaction from ever playing again. On this early return the
    // mode and the mirror bit also stay as the running reaction set them.
    if (player->hitReactionId == id && p->IsPlayingRequest(0) && p->GetCurrentAnimTime() < p->GetCurrentAnimDuration())
        return;   // the same reaction still plays: it is not restarted before it blends out
    p->layerWeight = 1.0f;
    player->hitReactionMode = mode;
    const AnimRequestRecord record{slot->first == 1 ? kAnimPlayEntry : kAnimPlayRequest, static_cast<uint16_t>(id)};
    p->PlayAnimRequest(&record, nullptr, false);
    player->hitReactionId = id;
    if (mirrored)
        p->flags |= kProcessorSide;
    else
        p->flags &= ~kProcessorSide;
}

// Sets the side bit on processor 0, for reactions that run as queued states; those played on the
// hit processor get their bit in PlayOnHitProcessor.
void SetSide(Player* player, bool side) {
    if (AnimProcessor* p = Processor(player->m_instance, 0)) {
        if (side)
            p->flags |= kProcessorSide;
        else
            p->flags &= ~kProcessorSide;
    }
}

}  // namespace

// An exact damage type wins wherever it stands in the table; the first any-type entry is only the
// fallback. With entries [any, 3, any], type 3 gives the second entry and type 5 the first. Null
// damage gives null, so callers that got an entry may use the damage without testing it.
const PlayerReactionEntry* Player::FindDamageReaction(const qel::DamageCallbackData* damage) const {
    const PlayerObjectData* data = PLAYER_GetObjectData(m_instance);
    if (data == nullptr || damage == nullptr) return nullptr;
    const PlayerReactionEntry* any = nullptr;
    for (uint32_t i = 0; i < data->damage.reactionCount; ++i) {
        const PlayerReactionEntry& entry = data->damage.reactions.Get()[i];
        if (entry.damageType == damage->damageType) return &entry;
        if (entry.damageType == kPlayerReactionAnyType && any == nullptr) any = &entry;
    }
    return any;
}

// The hit's own force comes first; without one the direction is derived from the positions of the
// source and the player. The vector is not normalized. A false result may still have written a
// zero vector to out, so test the result before using it.
bool Player::GetDamageDirection(const qel::DamageCallbackData* damage, qel::Vector3* out) const {
    if (out == nullptr || damage == nullptr) return false;
    if (Given(damage->force)) {
        *out = damage->force;
        return true;
    }
    if (damage->source == nullptr || m_instance == nullptr) return false;
    *out = qel::Vector3DiffXYZ(m_instance->position, damage->source->position);
    return Given(*out);
}

bool Player::TestBlock(const qel::Vector3& direction, int32_t /*damageType*/) const {
    if (m_targeting == nullptr || !m_targeting->TestFlag(kTargetingBlockStance) || m_instance == nullptr) return false;
    qel::Vector3 facing;
    qel::Vector3FromHeading(facing, m_instance->rotation.z);
    // Blocks only hits whose direction runs against the facing in the horizontal plane. Facing (0,
    // 1) and a push of (0, -1) give -1 and block; a push from exactly the side gives 0 and does
    // not.
    return qel::Vector3DotXY(facing, direction) < 0.0f;
}

bool Player::CanBlockHit(const qel::DamageCallbackData* damage) const {
    qel::Vector3 direction;
    return GetDamageDirection(damage, &direction) && TestBlock(direction, damage->damageType);
}

// The signed angle between the push and the player's heading, so near 0 means pushed forwards,
// that is, hit from behind. Unlike GetDamageDirection it does not fall back to the source's
// position: a hit without force counts as angle 0.
float Player::GetHitAngle(const qel::DamageCallbackData* damage) const {
    if (damage == nullptr || !Given(damage->force) || m_instance == nullptr) return 0.0f;
    return qel::AngleDifference(qel::Vector3ToYaw(damage->force), m_instance->rotation.z);
}

// Stores the angle and returns its sign as the side to mirror to; an angle of exactly 0 is not
// mirrored.
bool Player::SetHitAngleParam(const qel::DamageCallbackData* damage) {
    const float angle = GetHitAngle(damage);
    hitAngleParam = angle;
    return angle > 0.0f;
}

// Slot 0 is for hits from the front, slot 1 from behind, slots 2 and 3 for the negative and
// positive side. How many slots are in use decides how finely the angle is split: one, two halves
// or four quarters.
const PlayerReactionSlot* Player::ChooseReactionSlot(const PlayerReactionSlot* slots,
                                                     const qel::DamageCallbackData* damage) const {
    if (slots == nullptr) return nullptr;
    if (slots[1].second == kPlayerReactionSlotUnused) return &slots[0];
    const float angle = GetHitAngle(damage);
    const float a = std::fabs(angle);
    // Both side slots must be filled for the four-way choice. Then 30 degrees gives slot 1, 100
    // gives slot 3, -100 gives slot 2 and 170 gives slot 0. With only one side filled, 100 degrees
    // falls through to the two-way split and gives slot 0.
    if (slots[2].second != kPlayerReactionSlotUnused && slots[3].second != kPlayerReactionSlotUnused) {
        if (a < kDegrees45) return &slots[1];
        if (a < kDegrees135) return angle > 0.0f ? &slots[3] : &slots[2];
        return &slots[0];
    }
    return a < kDegrees90 ? &slots[1] : &slots[0];
}

// Only records the request; nothing here starts the state. A later call overwrites an earlier one,
// while a null slot leaves the earlier one standing.
void Player::QueueReactionState(const PlayerReactionSlot* slot) {
    if (slot == nullptr) return;
    queuedReaction.pending = 1;
    queuedReaction.flag = 0;
    queuedReaction.target = -1;
    queuedReaction.objectWord = m_instance != nullptr ? reinterpret_cast<uintptr_t>(m_instance->object) : 0;
    queuedReaction.stateId = slot->first;
}

void Player::PlayHitReaction(const PlayerReactionSlot* slot, bool mirrored) { PlayOnHitProcessor(this, slot, mirrored, 1); }

void Player::PlayHitReactionMode2(const PlayerReactionSlot* slot, bool mirrored) {
    PlayOnHitProcessor(this, slot, mirrored, 2);
}

// The entry's kind selects the main response; events and the death effect are then handled apart
// from it, so one entry can do several things. Nothing happens while the invulnerable time is
// nonzero.
void Player::HitReaction(const qel::DamageCallbackData* damage) {
    if ((m_flags3 & kFlags3NoHitReactions) != 0 || m_invulnerableTime != 0.0f) return;
    const PlayerReactionEntry* entry = FindDamageReaction(damage);
    if (entry == nullptr) return;
    // hitAngleParam is refreshed only for entries that use the side; for others it keeps the value
    // of an earlier hit.
    const bool side = (entry->flags & kPlayerReactionUseSide) != 0 ? SetHitAngleParam(damage) : false;
    switch (entry->kind) {
    case 2:
        PlayHitReactionMode2(ChooseReactionSlot(entry->slots, damage), side);
        break;
    case 3: {
        bool found = false;
        const bool allowed = GetSCPropertyBool(kPropertyHitReactionAllowed, 0, &found);
        // A missing property counts as permission; only one that is present and false stops the
        // reaction.
        if (!found || allowed) PlayHitReaction(ChooseReactionSlot(entry->slots, damage), side);
        break;
    }
    case 4:
        QueueReactionState(ChooseReactionSlot(entry->slots, damage));
        INSTANCE_PostMessage(m_instance, kMessageReactionState, static_cast<uint32_t>(damage->damageType));
        SetSide(this, side);
        break;
    case 5:
        QueueReactionState(ChooseReactionSlot(entry->slots, damage));
        StartFollowUpReaction(entry, damage->damageType);
        SetSide(this, side);
        break;
    case 6:
        if (m_targeting != nullptr) m_targeting->attacker.Set(damage->source);
        INSTANCE_PostMessage(m_instance, kMessageReactionNoted, static_cast<uint32_t>(damage->damageType));
        break;
    default:
        break;
    }
    // Kind 1 has no case above because its whole response is these events; other kinds fire them
    // only with the flag set.
    if (entry->kind == 1 || (entry->flags & kPlayerReactionFireEvents) != 0) {
        // The count comes from data, so it is capped to the entry's array size. An event of 255
        // marks an empty place and is skipped.
        const int32_t n = std::min<int32_t>(entry->eventCount, kPlayerReactionEvents);
        for (int32_t i = 0; i < n; ++i)
            if (entry->events[i] != 255) TriggerAnimEvent(entry->events[i], 255, 0);
    }
    // -1 means the entry has no effect, and an effect that is already current is not requested
    // again.
    if (entry->deathEffect != -1 && deathEffect != nullptr && entry->deathEffect != deathEffect->currentId)
        deathEffect->pendingId = entry->deathEffect;
}

void Player::DeathReaction(const qel::DamageCallbackData* damage) {
    const PlayerReactionEntry* entry = FindDamageReaction(damage);
    if (entry == nullptr) return;
    QueueReactionState(ChooseReactionSlot(entry->slots, damage));
}

// Does not touch the health. The killed message is posted even when the table has no reaction for
// this damage type.
void Player::Kill(int32_t damageType) {
    qel::DamageCallbackData damage;
    damage.amount = 0;
    damage.damageType = damageType;
    DeathReaction(&damage);
    INSTANCE_PostMessage(m_instance, kMessageKilled, 0);
}

// Writes the three fall heights, each pointer optional. Without object data all three are 0, and
// any height above 0 then exceeds the top threshold.
void Player::GetFallDamageThresholds(float /*ignored*/, float* t1, float* t2, float* t3) const {
    const PlayerObjectData* data = PLAYER_GetObjectData(m_instance);
    float h[3] = {0.0f, 0.0f, 0.0f};
    if (data != nullptr) {
        for (int32_t i = 0; i < 3; ++i) h[i] = data->fallThresholds.heights[i];
        // While attached, the first entry of the same kind that has thresholds replaces all three
        // heights; with no such entry the general ones stay.
        if (m_attachRecord.kind != 0)
            for (uint32_t i = 0; i < data->damage.attachKindCount; ++i) {
                const PlayerAttachKindEntry& entry = data->damage.attachKinds.Get()[i];
                if (entry.kind != m_attachRecord.kind || entry.thresholds.IsNull()) continue;
                for (int32_t k = 0; k < 3; ++k) h[k] = entry.thresholds.Get()->heights[k];
                break;
            }
    }
    if (t1 != nullptr) *t1 = h[0];
    if (t2 != nullptr) *t2 = h[1];
    if (t3 != nullptr) *t3 = h[2];
}

// Two linear bands that meet at half the maximum health. With thresholds 4, 8, 12 and a maximum of
// 100 at factor 1, a height of 6 costs 25, 8 costs 50, 10 costs 75 and anything above 12 costs
// 100. The factor scales the bands but not the full loss above the top threshold.
float Player::ComputeFallDamage(float height, float offset, float factor) const {
    float t1 = 0.0f, t2 = 0.0f, t3 = 0.0f;
    GetFallDamageThresholds(offset, &t1, &t2, &t3);
    const qel::HealthComponent* health = Health(this);
    const float m = health != nullptr ? static_cast<float>(health->m_maximum) : 0.0f;
    // Each band is tested only when it is not empty, so equal thresholds
    // never divide by zero.
    if (height > t3) return m;
    if (height > t2) return factor * 0.5f * m * (1.0f + (height - t2) / (t3 - t2));
    if (height > t1) return factor * 0.5f * m * (height - t1) / (t2 - t1);
    return 0.0f;
}

// Returns true when the fall killed the player, false when it did no damage or was survived.
bool Player::ApplyFallingDamage(float height, float offset, float factor) {
    qel::HealthComponent* health = Health(this);
    const float d = ComputeFallDamage(height, offset, factor);
    // Written as a negation so that a NaN damage is also turned away.
    if (!(d > 0.0f) || health == nullptr) return false;
    // A fatal fall reports the player killed even though the kill leaves the
    // health as it was (and a replica is killed by its own machine), so the
    // callers skip what only a survivor does.
    bool fatal = false;
    if (static_cast<float>(health->m_health) > d) {
        qel::DamageInfo damage;
        // Truncates, so 25.9 takes 25 health, while the survival test above uses the untruncated
        // value.
        damage.amount = static_cast<int32_t>(d);
        damage.damageType = kDamageTypeFalling;
        health->TakeDamage(damage, nullptr);
    } else {
        fatal = true;
        // A remotely controlled replica skips the kill and the packet but still returns true.
        if (PLAYER_ActiveController(m_instance, InstanceNetworkController::kStateRemoteControlled) == nullptr) {
            Kill(kDamageTypeFalling);
            if (const InstanceNetworkController* local = m_instance->localController) {
                if (NetworkManagerPC* net = GetNetworkManager())
                    net->BroadcastPacket(LimboPacket(local->networkId, kDamageTypeFalling));
                const char* name = m_instance->object != nullptr && m_instance->object->name != nullptr
                                       ? m_instance->object->name
                                       : "?";
                QEL_DPRINTF(g_dcOnlineMP,
                            "Player::ApplyFallingDamage - Sent limbo packet of type DamageType_Falling to %s\n", name);
            }
        }
    }
    return fatal || health->m_health <= 0;
}

// Predicts whether the current fall will kill, choosing the test by what is below or holding the
// player. The verdict is stored in m_fatalFall; apart from the property check, the early returns
// leave the previous verdict there.
bool Player::IsFallFatal(int32_t mode) {
    if (GetSCPropertyBool(kPropertyNoFatalFall, 0) || GetSCPropertyBool(kPropertyNoFatalFall, 1)) {
        m_fatalFall = 0;
        return false;
    }
    if (m_instance == nullptr) return false;
    const float r = m_fallStartZ, o = m_fallOffset, z = m_instance->position.z;
    const float g = m_attachRecord.groundHeight;
    if (!(m_instance->motion[kInstanceMotionVelocity + 2] < 0.0f && o + r - z < 0.0f)) return false;
    bool fatal = false;
    // With ground known below, the whole drop from the fall's start to that ground is judged, not
    // the part fallen so far: start 20, offset 0 and ground 5 test a height of 15.
    if (g > MarkupAttachRecord::kNothingBelow && m_attachRecord.item == nullptr) {
        fatal = FatalAt(this, o + r - g, o);
    } else if (g == MarkupAttachRecord::kNothingBelow && m_attachRecord.item == nullptr) {
        fatal = true;
    } else if (m_grapple != nullptr) {
        // On the rope: only a rope with a length limit and its user body can
        // let the player fall; the fall is fatal once the start height is
        // farther above the body than the rope may pay out.
        float bodyHeight = 0.0f, maxLength = 0.0f;
        if (!m_grapple->RopeFallLimit(&bodyHeight, &maxLength)) return false;
        fatal = r - bodyHeight > maxLength;
    } else if (mode != 0 || (m_instance->flags & kInstanceFlagFallWatch) != 0) {
        fatal = FatalAt(this, o + r - z, o);
    } else {
        return false;
    }
    m_fatalFall = fatal ? 1 : 0;
    return fatal;
}

// Fires once: the signalled flag is set last and blocks further calls until it is cleared
// elsewhere, so the effect counter rises by one per fall, not per call.
void Player::CheckFatalFall() {
    if (m_fatalFallCheck == 0 || m_fatalFallSignalled != 0 || !IsFallFatal(0)) return;
    deathSoundMuted = 1;
    ++fatalFallEffects;
    m_fatalFallSignalled = 1;
}

// Returns true on every path; a hit is cancelled by setting its amount to 0, not by the result.
bool PLAYER_DamageFilter(Instance* owner, qel::DamageCallbackData* data) {
    Player* player = INSTANCE_GetPlayer(owner);
    if (player == nullptr || data == nullptr) return true;
    if ((player->m_flags3 & Player::kFlags3Dead) != 0) {
        data->amount = 0;
        return true;
    }
    // Must come before the resistance step: a blocked hit returns here with amount 0 and without
    // the resistance bit in its kind.
    if (player->CanBlockHit(data)) {
        data->amount = 0;
        const PlayerObjectData* object = PLAYER_GetObjectData(owner);
        const uint16_t effect = object != nullptr ? static_cast<uint16_t>(object->damage.blockEffectId) : 0;
        const uint8_t event = object != nullptr ? object->damage.blockEvent : 255;
        NetworkManagerPC* net = GetNetworkManager();
        // Only the packet depends on the session; the block's own event below is triggered in
        // either case.
        if (net != nullptr && net->IsInOnlineSession())
            if (const InstanceNetworkController* controller = INSTANCE_GetNetController(owner))
                net->BroadcastPacket(PlayerFXPacket(controller->networkId, effect, event));
        player->TriggerAnimEvent(event, effect, 0);
        return true;
    }
    const float r = player->m_ammo.GetUpgradeValue(PlayerAmmo::kUpgradeResistance);
    // Set even when the resistance is 0, because it hands the death notice to PLAYER_DamageTaken
    // for each hit that gets this far.
    data->kind |= kDamageResistanceApplied;
    // A resistance above 1 would turn the hit into healing: it takes
    // everything away, never more.
    if (r != 0.0f)
        data->amount = std::max(0, static_cast<int32_t>(std::floor((1.0f - r) * static_cast<float>(data->amount))));
    return true;
}

void PLAYER_DamageTaken(Instance* owner, qel::DamageCallbackData* data) {
    Player* player = INSTANCE_GetPlayer(owner);
    if (player == nullptr || data == nullptr) return;
    qel::HealthComponent* health = owner->health;
    // The health is read after the hit, so below 1 means this hit left the player dead. The death
    // notice is sent here because the filter's bit keeps the health component from sending it.
    if (health != nullptr && health->m_health < 1) {
        player->DeathReaction(data);
        health->NotifyDeath(data->damageType);
    } else {
        player->HitReaction(data);
    }
    // Runs for deaths and hits alike, so the attacker is recorded even when no reaction was found
    // or reactions are switched off.
    if (player->m_targeting != nullptr) {
        player->m_targeting->ReleaseLinkedObject();
        player->m_targeting->attacker.Set(data->source);
        player->m_targeting->attackerTime = gGT.gameTimeMs;
    }
    player->m_score.CountDamage(data->amount);
}
