/*
 * Turns one damage event into an enemy's reaction. ENEMY_HandleDamage copies the event into an
 * EnemyHitRecord, tells the history, behaviours, neighbours and states about it, then picks an
 * entry from the enemy's current reaction set. That entry steers a chain of attempts, from ragdoll
 * through animation event, launch and death to a hit state, which stops at the first route that
 * applies. Accepted hit requests write a cooldown per damage kind and the last entry into the
 * block, and both decide how the next hit is treated. Angles in the reaction data are in degrees
 * and are converted where they are used.
 */
#include "ai/enemy_hit_reaction.h"

#include <cmath>
#include <cstring>

#include "ai/enemy_components.h"
#include "ai/enemy_script_types.h"
#include "ai/enemy_data_block.h"
#include "ai/enemy_requests.h"
#include "ai/enemy_senses.h"
#include "ai/enemy_services.h"
#include "ai/enemy_state_tests.h"
#include "ai/instance_proximity_list.h"
#include "ai/state/enemy_hit_services.h"
#include "ai/state/enemy_regenerate.h"
#include "core/math/random.h"
#include "game/combat/damage.h"
#include "game/combat/health_component.h"
#include "instance/messages/instance_sound_set.h"
#include "instance/record/instance.h"
#include "script/script_object.h"
#include "script/script_type.h"

namespace {

constexpr float kDegreesToRadians = 0.017453292f;
constexpr float kRadiansToDegrees = 57.29578f;
constexpr float kHalfPi = 1.5707964f;
constexpr float kDefaultLaunchGravity = 3.0f;
// The roll runs from 0 to 99, so a chance of 100 passes each time. It applies when no entry was
// chosen.
constexpr int32_t kDefaultRagdollChance = 100;
// The request mode of a move hit: the move's data stays beneath it.
constexpr int32_t kMoveHitMode = EnemyStateMachine::kPush;

qel::Vector3 Facing(const Instance* enemy) {
    // A yaw of 0 faces along negative y, and a yaw of a quarter turn faces along positive x. The
    // launch and the angle bands both rely on this convention.
    const float yaw = enemy->rotation.z;
    return qel::Vector3(std::sin(yaw), -std::cos(yaw), 0.0f, 0.0f);
}

bool IsPlayer(const Instance* instance) { return instance != nullptr && (instance->flags & kInstanceFlagPlayer); }

// An enemy without a health component counts as alive.
bool IsAlive(const Instance* enemy) { return enemy->health == nullptr || enemy->health->m_health > 0; }

bool PassesBandAndDamage(const EnemyHitReactionEntry& entry, const EnemyHitRecord& hit, float x) {
    if (entry.damageKind != 0 && entry.damageKind != hit.damageKind) return false;
    // The cosine falls as the angle grows, so the far angle gives the lower limit. A band from 0
    // to 60 degrees accepts x from 0.5 to 1: a hit from 45 degrees (0.707) passes, one from the
    // side (0) does not.
    const float lowest = std::cos(entry.farAngle * kDegreesToRadians);
    const float highest = std::cos(entry.nearAngle * kDegreesToRadians);
    if (!(x >= lowest && x <= highest)) return false;
    // The damage range applies only when the minimum is below the maximum, and both ends are
    // included. Equal values switch the test off.
    if (entry.minDamage < entry.maxDamage && !(hit.amount >= entry.minDamage && hit.amount <= entry.maxDamage))
        return false;
    return true;
}

bool ListsGroup(const EnemyHitReactionEntry& entry, uint8_t group) {
    const uint8_t* groups = entry.boneGroups.Get();
    for (uint32_t i = 0; i < entry.boneGroupCount && groups != nullptr; ++i)
        if (groups[i] == group) return true;
    return false;
}

// Keeps the index inside the cooldown array. Kinds out of range share slot 0, so they also share
// its cooldown.
int32_t KindSlot(int32_t kind) { return kind >= 0 && kind < EnemyHitReactionState::kKinds ? kind : 0; }

bool CooldownPassed(const EnemyDataBlock& block, int32_t kind) {
    return EnemyGameTime().GreaterOrEqual(block.hitReaction.cooldownUntil[KindSlot(kind)]);
}

void StartCooldown(EnemyDataBlock& block, int32_t kind, const EnemyHitReactionEntry* entry) {
    // Without a positive cooldown the slot is set to the current time, which CooldownPassed
    // already accepts, so the next hit of this kind is not held back.
    GameTime until = EnemyGameTime();
    if (entry != nullptr && entry->cooldown > 0.0f) until.Add(entry->cooldown);
    block.hitReaction.cooldownUntil[KindSlot(kind)] = until;
    // MayReact reads this entry to decide whether the running reaction may be cut short. A null
    // entry lifts that limit.
    block.hitReaction.lastEntry = entry;
}

// Step 2: the attacker is made known to the enemy and its neighbours. True
// when the hit started an ambush window.
bool AlertToSource(Instance* enemy, EnemyDataBlock& block, const EnemyHitReactionDef* set, Instance* source) {
    // The alert is for players only, and not for one the enemy is standing on.
    if (source == nullptr || source == block.grounding.stoodOn.Get() || !IsPlayer(source)) return false;
    InstanceProximityList* proximity = InstanceProximityList::Get();
    // Looked up before a sense is added further down, so the code can tell a player already
    // tracked from one who is new.
    EnemySense* sense = block.senses.FindSenseTracking(source);
    bool ambush = false;
    // An ambush needs a living enemy that has not detected the player yet. A sense that exists
    // without the detected flag still qualifies.
    if (IsAlive(enemy) && (sense == nullptr || !(sense->flags & kSenseDetected)) && set != nullptr) {
        const float dx = source->position.x - enemy->position.x;
        const float dy = source->position.y - enemy->position.y;
        // The distance is measured on the ground plane, so a player high above can still count as
        // near. The limit itself is included.
        if (std::sqrt(dx * dx + dy * dy) <= set->ambushDistance) {
            EnemyAmbushNotice notice{enemy, source};
            if (proximity != nullptr)
                proximity->BroadcastMessage(enemy, kEnemyMessageAmbush, reinterpret_cast<uintptr_t>(&notice));
            AmbushWindow& window = block.combat.ambush;
            window.Start(EnemyGameTime(), set->ambushDuration);
            window.player = qel::InstanceHandle{};
            window.player.Set(source);
            ambush = true;
        }
    }
    const bool existed = sense != nullptr;
    // The sense is added in the ambush case too, so the enemy tracks the attacker from this hit
    // on.
    if (sense == nullptr) sense = block.senses.AddSense(source);
    // The event is sent just for a player who was tracked before this hit. A sense created a
    // moment ago has no earlier knowledge to share.
    if (!ambush && existed && sense != nullptr) {
        InstanceEventData event;
        event.pointA = sense->targetPosition;
        event.pointB = sense->knownPoint;
        event.source = source;
        event.type = 0;
        ENEMY_BroadcastSenseEvent(kEnemyMessageSenseEvent, enemy, reinterpret_cast<uintptr_t>(&event));
    }
    // Neighbours are told of the hit with or without an ambush, and the enemy itself is the
    // payload.
    if (proximity != nullptr)
        proximity->BroadcastMessage(enemy, kEnemyMessageEnemyHit, reinterpret_cast<uintptr_t>(enemy));
    return ambush;
}

// The tilt from upright of the enemy's rotation (radians).
float Tilt(const Instance* enemy) {
    // The product of the cosines is the upward part of the enemy's own up axis. A roll of 60
    // degrees without pitch gives 0.5, which acos turns back into 60 degrees. The clamp keeps the
    // argument inside acos's range.
    const float up = std::cos(enemy->rotation.x) * std::cos(enemy->rotation.y);
    return std::acos(std::fmax(-1.0f, std::fmin(1.0f, up)));
}

bool TryRagdoll(Instance* enemy, const EnemyHitReactionDef* set, const EnemyHitReactionEntry* entry) {
    if (set == nullptr || set->ragdollBlocked) return false;
    // Radians here, degrees for the limit. The fall is started with a quarter turn minus this
    // tilt, so an upright enemy gets the full 90 degrees and one leaning by 30 gets 60.
    const float tilt = Tilt(enemy);
    if (tilt * kRadiansToDegrees > set->ragdollTiltLimit) return false;
    const int32_t chance = entry != nullptr ? entry->ragdollChance : kDefaultRagdollChance;
    // The number is drawn only after the block and tilt tests, so moving this line would change
    // the sequence other users of the global generator see.
    const int32_t roll = static_cast<int32_t>(qel::GlobalRandomGenerator().Next() % 100u);
    // A dead enemy ignores a failed roll, since the chance only spares the living.
    if (!(roll < chance) && IsAlive(enemy)) return false;
    // The main layer lets go only for a fall that starts: an enemy that
    // cannot fall keeps its state and takes the hit otherwise.
    if (!ENEMY_StartPhysicalFall(enemy, 1, kHalfPi - tilt, -1.0f)) return false;
    ENEMY_MarkStateLayerDone(enemy, 0);
    return true;
}

float LaunchGravity(const EnemyHitReactionDef* set, int32_t kind) {
    // At most four rows are read whatever the count says, and the first row for the damage kind
    // wins.
    if (set != nullptr)
        for (uint32_t i = 0; i < set->gravityCount && i < 4; ++i)
            if (set->gravities[i].damageKind == kind) return set->gravities[i].gravity;
    return kDefaultLaunchGravity;
}

bool TryLaunch(Instance* enemy, const EnemyHitReactionDef* set, const EnemyHitReactionEntry* entry,
               const EnemyHitRecord& hit) {
    if (entry == nullptr || !(entry->flags & kHitReactionLaunches)) return false;
    if (!IsAlive(enemy) && !(entry->flags & kHitReactionLaunchesDead)) return false;
    if (!hit.directionValid) return false;
    // A distance given by the hit itself takes precedence over the entry's.
    const float distance = hit.launchDistance > 0.0f ? hit.launchDistance : entry->launchDistance;
    qel::Vector3 d = hit.direction;
    const float length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    // The direction is divided by its length next, so zero and NaN have to leave here.
    if (!(length > 0.0f)) return false;
    d = qel::Vector3(d.x / length, d.y / length, d.z / length, 0.0f);
    float horizontal = std::sqrt(d.x * d.x + d.y * d.y);
    float elevation = std::atan2(d.z, horizontal);
    // Lifts flat or downward hits into the entry's range and lowers steep ones. With limits of 20
    // and 60 degrees, an elevation of -10 becomes 20 and one of 75 becomes 60.
    elevation = std::fmax(entry->launchMinAngle * kDegreesToRadians,
                          std::fmin(entry->launchMaxAngle * kDegreesToRadians, elevation));
    const float gravity = LaunchGravity(set, hit.damageKind);
    float speed = 0.0f;
    if (!ENEMY_LaunchSpeed(gravity, distance, elevation, speed)) return false;
    // Straight up or down has no course of its own: the enemy goes back
    // from its facing.
    float hx = d.x, hy = d.y;
    // The horizontal part is 0 here and is divided by below. Setting it to 1 fits the facing
    // vector, which has unit length.
    if (!(horizontal > 0.0f)) {
        const qel::Vector3 facing = Facing(enemy);
        hx = -facing.x;
        hy = -facing.y;
        horizontal = 1.0f;
    }
    // Dividing by the horizontal part makes the course a unit vector before the speed is applied.
    // For a direction of (0.6, 0, 0.8), an elevation clamped to 45 degrees and a speed of 10, c is
    // about 11.79, which gives a velocity of about (7.07, 0, 7.07).
    const float c = std::cos(elevation) * speed / horizontal;
    const qel::Vector3 velocity(hx * c, hy * c, std::sin(elevation) * speed, 0.0f);
    // The flight gets the same gravity the speed was computed with. A different one would land the
    // enemy short of the distance or beyond it.
    return ENEMY_Launch(enemy, velocity, 0, false, gravity);
}

// Not while a reaction that may not be cut short plays, while getting up,
// changing posture, diving or in another state a hit must not break.
bool MayReact(const Instance* enemy, const EnemyDataBlock& block) {
    // This is the entry of the last hit request that was accepted. Ragdolls, launches and
    // animation events do not change it.
    const EnemyHitReactionEntry* last = block.hitReaction.lastEntry;
    if ((ENEMY_IsInState(enemy, "Hit") || ENEMY_IsInState(enemy, "MoveHit")) && last != nullptr &&
        !(last->flags & kHitReactionInterrupts))
        return false;
    // States are matched by name, so a renamed state has to be renamed here too, or hits will
    // start to break it.
    static constexpr const char* kBlocking[] = {"Getup",     "CrouchToStand",  "StandToCrouch", "PanicDive",
                                                "Sidestep",  "GrappledTugged", "Vaulted",       "Stunned"};
    for (const char* name : kBlocking)
        if (ENEMY_IsInState(enemy, name)) return false;
    return !ENEMY_IsDying(enemy) && !ENEMY_IsFalling(enemy);
}

// The damage as every holder of message 285 reads it: the hit point, the
// hit direction and the source's position where given.
DamageMessageData* HitMessage(const EnemyHitRecord& hit, const qel::DamageCallbackData& damage) {
    // Null is passed for a point, direction or position the hit did not carry, so a reader can
    // tell a missing value from a zero one.
    const float point[4] = {hit.point.x, hit.point.y, hit.point.z, 0.0f};
    const float direction[4] = {hit.direction.x, hit.direction.y, hit.direction.z, 0.0f};
    const float from[4] = {hit.sourcePosition.x, hit.sourcePosition.y, hit.sourcePosition.z, 0.0f};
    return DamageMessageData_Create(hit.pointValid ? point : nullptr, hit.directionValid ? direction : nullptr,
                                    hit.hasSource ? from : nullptr, hit.source.Get(), damage.second,
                                    damage.damageType, nullptr, nullptr, hit.amount, nullptr, nullptr);
}

bool LeftWithoutHealth(const Instance* enemy, uint32_t data) {
    // Takes both the caller's death flag and an empty health component. An enemy without health
    // does not take this path.
    return (data & kHitDataDeathFlag) != 0 && enemy->health != nullptr && enemy->health->m_health < 1;
}

bool ProcessDeath(Instance* enemy, const EnemyHitRecord& hit, int32_t damageType) {
    return ENEMY_ProcessDeath(enemy, hit.direction, 0, damageType, 0, 0, 0, hit.source.Get());
}

bool RequestHit(Instance* enemy, EnemyDataBlock& block, const EnemyHitReactionDef* set,
                const EnemyHitReactionEntry* entry, const EnemyHitRecord& hit) {
    // A full hit needs an entry, unlike a move hit, and it respects the cooldown of its damage
    // kind.
    if (set == nullptr || entry == nullptr || !CooldownPassed(block, hit.damageKind)) return false;
    EnemyHitSwitchData payload;
    payload.attacker = hit.source.Get();
    payload.reactionRecord = set;
    payload.hitInfo = HitInfo::From(hit);
    if (!ENEMY_RequestHit(enemy, payload, EnemyStateMachine::kReplace)) return false;
    // Started only after the request was accepted. A refused one leaves the slot untouched, so the
    // next hit can try again.
    StartCooldown(block, hit.damageKind, entry);
    return true;
}

bool RequestMoveHit(Instance* enemy, EnemyDataBlock& block, const EnemyHitReactionDef* set,
                    const EnemyHitReactionEntry* entry, const EnemyHitRecord& hit) {
    // The entry may be null here: the request is still made, and StartCooldown then sets no
    // waiting time. Forced hits and an enemy being pulled by a grapple are turned away.
    if (set == nullptr || hit.forced || block.flags.Test(kEnemyFlagGrapplePull)) return false;
    if (!CooldownPassed(block, hit.damageKind)) return false;
    EnemyMoveHitSwitchData payload;
    payload.attacker = hit.source.Get();
    payload.hitDirection = hit.direction;
    payload.reactionRecord = set;
    payload.hitType = hit.damageKind;
    payload.hitInfo = HitInfo::From(hit);
    // Pushed on top, where RequestHit replaces, so the interrupted move can go on afterwards.
    if (!ENEMY_RequestMoveHit(enemy, payload, kMoveHitMode)) return false;
    StartCooldown(block, hit.damageKind, entry);
    return true;
}

}  // namespace

EnemyHitRecord EnemyHitRecord::From(const qel::DamageCallbackData& damage) {
    EnemyHitRecord hit;
    // w is cleared before the zero test, so stray data in it cannot make an empty point look
    // valid. The direction below is treated the same way.
    hit.point = damage.hit;
    hit.point.w = 0.0f;
    hit.pointValid = qel::Vector3IsZero(hit.point) ? 0 : 1;
    hit.direction = damage.force;
    hit.direction.w = 0.0f;
    hit.directionValid = qel::Vector3IsZero(hit.direction) ? 0 : 1;
    // A source with serial 0 is left out, and the hit then counts as having none. The position is
    // copied because the source may move or be gone when it is read later.
    if (damage.source != nullptr && damage.source->serial != 0) {
        hit.source.Set(damage.source);
        hit.sourcePosition = damage.source->position;
        hit.hasSource = 1;
    }
    hit.amount = static_cast<float>(damage.amount);
    hit.launchDistance = damage.launchDistance;
    hit.damageKind = damage.damageType;
    hit.bone = damage.hitBone;
    hit.forced = damage.forcedHit != 0 ? 1 : 0;
    return hit;
}

const EnemyHitReactionDef* GetHitReactionSet(const Instance* enemy) {
    return ENEMY_FindComponentAs<EnemyHitReactionDef>(ENEMY_GetCurrentComponentSet(enemy), kEnemySlotHitReactions);
}

const EnemyHitFilter* GetHitFilter(const Instance* enemy) {
    return ENEMY_FindComponentAs<EnemyHitFilter>(ENEMY_GetCurrentComponentSet(enemy), kEnemySlotHitFilter);
}

uint8_t ENEMY_HitBoneGroup(const EnemyHitReactionDef* set, int32_t bone) {
    // A negative bone carries the group number itself, so -3 means group 3 and needs no table.
    if (bone < 0) return static_cast<uint8_t>(-bone);
    // A bone beyond the table, or a missing table, gives the no-group value instead of reading out
    // of bounds.
    if (set == nullptr || set->boneTable.IsNull() || static_cast<uint32_t>(bone) >= set->boneTableCount)
        return kHitBoneNoGroup;
    return set->boneTable.Get()[bone];
}

namespace {

const EnemyHitReactionEntry* ChooseEntry(const Instance* enemy, const EnemyHitReactionDef* set,
                                         const EnemyHitRecord& hit) {
    if (set == nullptr) return nullptr;
    // A forced hit skips the bone, angle and damage tests and takes the default entry.
    if (hit.forced) return &set->defaultEntry;
    const uint8_t group = ENEMY_HitBoneGroup(set, hit.bone);
    // 1 is the cosine of a hit straight from the front, so a hit without a direction is judged as
    // frontal.
    float x = 1.0f;
    const float length = std::sqrt(hit.direction.x * hit.direction.x + hit.direction.y * hit.direction.y +
                                   hit.direction.z * hit.direction.z);
    if (hit.directionValid && length > 0.0f) {
        const qel::Vector3 facing = Facing(enemy);
        // The hit direction runs from the attacker into the enemy, hence the minus sign. Facing
        // (0, -1, 0) and struck along (0, 2, 0), x is 2 / 2 = 1, a frontal hit. A blow to the back
        // gives -1.
        x = -(facing.x * hit.direction.x + facing.y * hit.direction.y + facing.z * hit.direction.z) / length;
    }
    const EnemyHitReactionEntry* chosen = nullptr;
    const EnemyHitReactionEntry* specific = set->boneSpecific.Get();
    // There is no early exit, so the last matching bone entry wins. The generic list below stops
    // at its first match, so the order of the data means opposite things in the two lists.
    for (uint32_t i = 0; i < set->boneSpecificCount && specific != nullptr; ++i)
        if (PassesBandAndDamage(specific[i], hit, x) && ListsGroup(specific[i], group)) chosen = &specific[i];
    if (chosen != nullptr) return chosen;
    const EnemyHitReactionEntry* generic = set->generic.Get();
    for (uint32_t i = 0; i < set->genericCount && generic != nullptr; ++i)
        if (PassesBandAndDamage(generic[i], hit, x)) return &generic[i];
    return nullptr;
}

}  // namespace

uint8_t ENEMY_SelectHitReactionEntry(const EnemyHitReactionEntry*& outEntry, const EnemyHitRecord& hit,
                                     const EnemyHitReactionDef* record, const Instance* enemy) {
    // The output is written on every call and is null when nothing matches. The returned 1 marks
    // an entry that knocks the enemy down.
    outEntry = ChooseEntry(enemy, record, hit);
    return outEntry != nullptr && (outEntry->flags & kHitReactionKnocksDown) ? 1 : 0;
}

const char* ENEMY_HitBarkName(int32_t damageKind) {
    switch (damageKind) {
    case 3:
    case 8: return "heavy hit";
    case 7:
    case 10: return "explosion";
    // Any kind not listed falls back to the light sound, so a new damage kind is not silent for
    // lack of a name.
    default: return "light hit";
    }
}

bool ENEMY_LaunchSpeed(float gravity, float distance, float elevation, float& speed) {
    // Solves the flat-ground range, distance = speed² * sin(2 * elevation) / gravity, for the
    // speed. Gravity 3, distance 12 and 45 degrees give 36 and a speed of 6. Level and vertical
    // shots have no positive sine worth dividing by and fail.
    const float s = std::sin(2.0f * elevation);
    if (!(s > 0.0f)) return false;
    const float squared = gravity * distance / s;
    // A negative product would give NaN from the root. A distance of 0 passes and gives a speed of
    // 0.
    if (!(squared >= 0.0f) || !std::isfinite(squared)) return false;
    speed = std::sqrt(squared);
    return true;
}

bool ENEMY_HandleDamage(Instance* enemy, const qel::DamageCallbackData& damage, bool allowReaction, uint32_t data) {
    EnemyDataBlock* block = ENEMY_GetData(enemy);
    if (block == nullptr) return false;
    // 1: the hit record, the history and the behaviours.
    const EnemyHitRecord hit = EnemyHitRecord::From(damage);
    Instance* source = hit.source.Get();
    // Written before any decision about a reaction, so the last hit is on record even when the
    // enemy shows nothing.
    block->lastHit.attacker = hit.source;
    block->lastHit.time = EnemyGameTime();
    block->lastHit.damageType = damage.damageType;
    block->lastHit.hitSince = 1;
    EnemyDamageHit record;
    record.source = hit.source;
    record.kind = hit.damageKind;
    record.amount = damage.amount;
    record.damageType = damage.damageType;
    block->combat.damageHistory.Record(EnemyGameTime(), record, &block->targeting);
    EnemyBehaviorTreeContext& context = block->behaviorContext;
    // One message object serves both the behaviours here and the states in step 3.
    const auto message = reinterpret_cast<uintptr_t>(HitMessage(hit, damage));
    context.BroadcastToBehaviors(enemy, source, kEnemyMessageHit, message);
    // 2
    const EnemyHitReactionDef* set = GetHitReactionSet(enemy);
    const bool ambush = AlertToSource(enemy, *block, set, source);
    // 3: the states hear of the damage.
    block->stateMachine.HandleMessage(enemy, context, EnemyMessage{source, kEnemyMessageHit, message});
    // 4, 5
    INSTANCE_PlaySoundSetSound(enemy, ENEMY_HitBarkName(hit.damageKind));
    if (ENEMY_ScriptIsEnemyType(enemy)) qel::ScriptObjectHandle(enemy->scriptObject).Call(0);
    // 6
    const EnemyHitReactionEntry* entry = nullptr;
    // Just the entry is needed here, so the knock-down result is dropped.
    ENEMY_SelectHitReactionEntry(entry, hit, set, enemy);
    // Stored for the ambush window as well, and it is null when no entry fits this hit.
    if (ambush) block->combat.ambush.reactionEntry = entry;
    bool reacts = true;
    if (entry != nullptr && (entry->flags & kHitReactionThreshold)) {
        // Damage of one kind adds up until it reaches the threshold. With a threshold of 50, hits
        // of 20, 20 and 15 inside the window react on the third, at 55. The sum grows even when
        // allowReaction is false, and a total of 0 does not react even at a threshold of 0.
        const int32_t total =
            block->combat.damageByKind.Accumulate(hit.damageKind, damage.amount, entry->thresholdWindow);
        reacts = total >= entry->threshold && total > 0;
    }
    // 7
    bool requested = false;
    if (allowReaction && reacts) {
        // Tried before MayReact, so a ragdoll can break states that other reactions have to
        // respect.
        if (TryRagdoll(enemy, set, entry)) {
            requested = true;
        } else if (entry != nullptr && entry->kind == kHitReactionAnimEvent) {
            // The event counts as the reaction without asking whether it had an effect, so neither
            // a hit state nor the fallback follows.
            INSTANCE_TriggerAnimEvent(enemy, entry->animEvent, 255, 0, nullptr);
            requested = true;
        } else if (MayReact(enemy, *block)) {
            // The launch comes before the death test, so a dying enemy whose entry allows it is
            // thrown and does not just drop.
            if (TryLaunch(enemy, set, entry, hit)) requested = true;
            else if (LeftWithoutHealth(enemy, data)) requested = ProcessDeath(enemy, hit, damage.damageType);
            else requested = RequestHit(enemy, *block, set, entry, hit);
        } else if (LeftWithoutHealth(enemy, data)) {
            requested = ProcessDeath(enemy, hit, damage.damageType);
        } else {
            // The enemy is busy with something a full hit must not break, so the lighter hit is
            // laid over it.
            requested = RequestMoveHit(enemy, *block, set, entry, hit);
        }
    }
    // 8
    if (!requested) {
        // The result is not kept: the function still returns false after a death handled here,
        // because it reports whether a reaction was requested. The filter is matched only when no
        // death check was asked for.
        if (data & kHitDataDeathCheck) ProcessDeath(enemy, hit, damage.damageType);
        else if (const EnemyHitFilter* filter = GetHitFilter(enemy))
            ENEMY_MatchHitFilter(enemy, hit.damageKind, filter);
    }
    return requested;
}

qel::Vector3 HitInfo::GetSourceOffset(const Instance* instance) const {
    const Instance* object = source.Get();
    // Without a living source the offset is a short upward vector. It is not zero, so a caller can
    // still take a direction from it.
    if (object == nullptr) return qel::Vector3(0.0f, 0.0f, 0.1f, 0.0f);
    // The stored point is where the source stood when it hit. Using it keeps the direction steady
    // if the source has moved since.
    const qel::Vector3 from = useStoredPoint ? storedPoint : object->position;
    const qel::Vector3 to = useOwnReference ? reference : instance->position;
    return qel::Vector3(from.x - to.x, from.y - to.y, from.z - to.z, 0.0f);
}

qel::Vector3 HitInfo::GetPushDirection(const Instance* instance) const {
    if (hasPushDirection) return qel::Vector3(pushDirection.x, pushDirection.y, pushDirection.z, 0.0f);
    const qel::Vector3 offset = GetSourceOffset(instance);
    // With no direction from the hit, the push leads away from the source and keeps the offset's
    // length. A source at (5, 0, 0) and an enemy at (2, 0, 0) give (-3, 0, 0).
    return qel::Vector3(-offset.x, -offset.y, -offset.z, 0.0f);
}

HitInfo HitInfo::From(const EnemyHitRecord& hit) {
    HitInfo info;
    info.source = hit.source;
    info.storedPoint = hit.sourcePosition;
    // A hit with a source measures from the position saved with it, not from where the source is
    // now.
    info.useStoredPoint = hit.hasSource;
    info.pushDirection = hit.direction;
    info.hasPushDirection = hit.directionValid;
    info.filterKey = hit.damageKind;
    info.hitType = hit.damageKind;
    // The full record is kept next to the derived fields, so a state can read what they leave out,
    // such as the bone or the amount.
    info.record = hit;
    return info;
}
