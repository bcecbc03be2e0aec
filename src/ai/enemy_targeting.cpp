/*
 * Scores the instances an enemy senses and picks the one it fights and the one it merely keeps an
 * eye on. Update drops a current or noticed target whose record lost its flag, rescores the
 * current one, lets provocation fade and hands over to Select, which compares results of
 * TargetScore. A switch goes through ChangeTarget, which restarts the tactic history and may send
 * a packet to the partner machine. There ENEMY_ReceiveTargetChange enters the same ChangeTarget
 * with sending suppressed. AddDamageThreat raises or lowers the provocation that TargetScore
 * reads, so damage taken sways a later selection.
 */
#include "ai/enemy_targeting.h"

#include <cmath>

#include "ai/enemy_components.h"
#include "ai/enemy_data_block.h"
#include "ai/enemy_senses.h"
#include "ai/enemy_tactic_tracker.h"
#include "core/debug/trace.h"
#include "core/math/matrix.h"
#include "data/objects/object_tracker.h"
#include "data/stream/stream_unit.h"
#include "instance/messages/instance_message.h"
#include "instance/record/instance.h"
#include "instance/record/instance_pool.h"
#include "net/network_manager.h"
#include "net/packet_kinds.h"

namespace {

// The query a target answers non-zero to count as a hundred times farther
// (and never as a provoker).
constexpr int32_t kQueryTargetingDistant = 350;
// How far ahead of its owner a target with no position of its own stands.
constexpr float kAheadDistance = 0.790125f;
constexpr float kDegreesToRadians = 3.14159265f / 180.0f;

qel::Vector3 Facing(const Instance* enemy) {
    qel::Matrix4 m;
    qel::Matrix4BuildRotationZYX(m, enemy->rotation);
    qel::Vector3 facing;
    qel::Matrix4TransformVector(facing, m, qel::kWorldForward);
    return facing;
}

const SenseParams* CurrentSenseParams(const Instance* enemy) {
    const EnemyDataBlock* block = ENEMY_GetData(enemy);
    return block != nullptr ? block->senses.Params() : nullptr;
}

// False for null, so an empty candidate or a fixed point passes the check in Select.
bool InUnloadedUnit(const Instance* target) {
    return target != nullptr && STREAM_GetStreamUnitWithID(target->streamUnitID) == nullptr;
}

// Null when the instance has neither controller; ChangeTarget then sends nothing.
InstanceNetworkController* AnyController(const Instance* instance) {
    return instance->localController != nullptr ? instance->localController : instance->netController;
}

}  // namespace

void EnemyTarget::Init(Instance* holder) {
    *this = EnemyTarget{};
    // Set last, because the assignment above wipes the owner as well.
    owner = holder;
}

void EnemyTarget::Reset() {
    type = kNone;
    point = qel::Vector3();
    instance = qel::InstanceHandle{};
    sense = EnemySenseHandle{};
    score = 0.0f;
    flags = 0;
    attackStamp = GameTime{};
}

void EnemyTarget::SetFromSense(EnemySense* record, float targetScore) {
    // Cleared before the check, so a refused record leaves an empty target and not the earlier
    // one.
    Reset();
    if (record == nullptr || record->Owner() == nullptr) return;
    type = kSensed;
    score = targetScore;
    sense.Set(record);
}

void EnemyTarget::SetInstance(Instance* target, float targetScore) {
    Reset();
    if (target == nullptr) return;
    type = kInstance;
    score = targetScore;
    instance.Set(target);
}

bool EnemyTarget::IsValid() const {
    switch (type) {
    case kSensed: return sense.IsValid();
    case kInstance: return instance.Get() != nullptr;
    case kPoint: return true;
    default: return false;
    }
}

Instance* EnemyTarget::GetInstance() const {
    if (type == kInstance) return instance.Get();
    if (type == kSensed) {
        const EnemySense* record = sense.Get();
        return record != nullptr ? record->Target() : nullptr;
    }
    return nullptr;
}

qel::Vector3 EnemyTarget::GetPosition() const {
    if (type == kSensed) {
        if (const EnemySense* record = sense.Get()) return record->targetPosition;
    } else if (type == kInstance) {
        if (const Instance* target = instance.Get()) return target->position;
    } else if (type == kPoint) {
        return point;
    }
    const EnemyDataBlock* block = ENEMY_GetData(owner);
    if (block != nullptr && block->tacticTracker.HasTargetHistory()) return block->tacticTracker.GetCurrentTargetPoint();
    if (owner == nullptr) return qel::Vector3();
    const qel::Vector3 facing = Facing(owner);
    return qel::Vector3(owner->position.x + facing.x * kAheadDistance, owner->position.y + facing.y * kAheadDistance,
                        owner->position.z + facing.z * kAheadDistance);
}

bool EnemyTarget::IsSame(const EnemyTarget& other) const {
    if (type != other.type) return false;
    switch (type) {
    case kSensed: return sense.record == other.sense.record;
    // Compares what the handles resolve to, so two instance targets that are both gone match as
    // null.
    case kInstance: return instance.Get() == other.instance.Get();
    case kPoint: return point.x == other.point.x && point.y == other.point.y && point.z == other.point.z;
    case kNone: return true;
    default: return false;
    }
}

EnemyTargeting::EnemyTargeting(Instance* owner) : EnemyProcess(owner) {
    current.Init(owner);
    previous.Init(owner);
    noticed.Init(owner);
    override.Init(owner);
    cost = 1.0f;
    RegisterEnemyProcess(owner, this, "Targeting", 1);
}

void EnemyTargeting::Update() {
    Instance* enemy = Owner();
    if (enemy == nullptr || ENEMY_IsRemoteControlled(enemy)) return;
    EnemyTarget empty;
    empty.Init(enemy);
    // 2
    if (switchingEnabled && current.type == EnemyTarget::kSensed) {
        // With switching off, an undetected target is kept. A handle that no longer resolves is
        // not reset here; the target then counts as score 0 in Select, where a candidate can
        // replace it.
        const EnemySense* record = current.sense.Get();
        if (record != nullptr && (record->flags & kSenseDetected) == 0) {
            ChangeTarget(current, empty, false);
            // ChangeTarget leaves current as it was when given an invalid target, so it has to be
            // emptied here.
            current.Reset();
        }
    }
    // 3
    if (noticedTrackingEnabled && noticed.type == EnemyTarget::kSensed) {
        const EnemySense* record = noticed.sense.Get();
        if (record != nullptr && (record->flags & kSenseNoticed) == 0) {
            ChangeTarget(noticed, empty, false);
            noticed.Reset();
        }
    }
    // 4
    if (current.IsValid()) {
        const EnemySense* record = current.type == EnemyTarget::kSensed ? current.sense.Get() : nullptr;
        const float weight = record != nullptr ? record->categoryWeight : 1.0f;
        // A sensed target is scored at the record's aim point, as the
        // selection scores it, so equal standings compare equal.
        const qel::Vector3 at = record != nullptr ? record->GetTargetAimPoint() : current.GetPosition();
        // Select compares candidates with this stored score, so it must be fresh: a target that
        // scored 80 up close and now merits 40 would otherwise still hold off a candidate at 60.
        current.score = TargetScore(enemy, current.GetInstance(), at, weight);
    }
    // 5
    const EnemyTargetingParams* params = GetTargetingParams(enemy);
    if (params != nullptr && params->damageThreat != 0) {
        // A decay rate of 2 over an elapsed time of 0.5 takes off 1. This runs after the rescoring
        // above, so a current provoker that sinks to the threshold in this turn keeps its 100
        // through Select and loses it on the next turn.
        provocation -= g_enemyTime.Subtract(lastDecayTime) * params->decayRate;
        if (provocation <= 0.0f) {
            provocation = 0.0f;
            provoker = qel::InstanceHandle{};
        }
        lastDecayTime = g_enemyTime;
    }
    // 6
    Select(enemy);
}

void EnemyTargeting::Select(Instance* enemy) {
    struct Bucket {
        EnemySense* record = nullptr;
        float score = 0.0f;
    } buckets[4];
    for (EnemySense& record : ENEMY_GetData(enemy)->senses.records) {
        Instance* target = record.Target();
        if (target == nullptr) continue;
        if ((record.flags & (kSenseHostile | kSenseNoticed)) != (kSenseHostile | kSenseNoticed)) continue;
        const float score = TargetScore(enemy, target, record.GetTargetAimPoint(), record.categoryWeight);
        // Detected records land in 2 or 3 and merely noticed ones in 0 or 1; the odd bucket of
        // each pair holds those with kSenseKnownSearched.
        const int32_t b = ((record.flags & kSenseDetected) ? 2 : 0) + ((record.flags & kSenseKnownSearched) ? 1 : 0);
        // A negative score never reaches the bucket's start of 0.
        if (score >= buckets[b].score) {
            // A tie goes to the later record. With the records in the same order the same one wins
            // next turn, so two equal targets do not alternate.
            buckets[b].record = &record;
            buckets[b].score = score;
        }
    }
    EnemyTarget candidate;
    candidate.Init(enemy);
    // Bucket 3 counts only when 2 is empty, whatever the scores: a detected record at 10 in bucket
    // 2 beats one at 90 in bucket 3.
    const Bucket* chosen = buckets[2].record != nullptr ? &buckets[2] : buckets[3].record != nullptr ? &buckets[3] : nullptr;
    if (chosen != nullptr) candidate.SetFromSense(chosen->record, chosen->score);
    // The override wins ties. Without a sensed candidate the score to match is 0, so a valid
    // override with a score of 0 or more is taken.
    if (override.IsValid() && !(candidate.EffectiveScore() > override.EffectiveScore())) candidate.Copy(override);
    // This also drops an override, and the sensed candidate it displaced is not tried again in
    // this turn.
    if (InUnloadedUnit(candidate.GetInstance())) candidate.Reset();
    if (candidate.type != EnemyTarget::kNone && switchingEnabled && !candidate.IsSame(current) &&
        !(current.EffectiveScore() > candidate.EffectiveScore())) {
        // The old target must be saved before current is overwritten, since its damage time, flags
        // and attack stamp are copied along with it. Equal scores let the candidate in, whereas
        // noticed below needs a strictly higher one.
        previous.Copy(current);
        current.Copy(candidate);
        ChangeTarget(previous, candidate, false);
    }
    EnemyTarget noticedCandidate;
    noticedCandidate.Init(enemy);
    const Bucket* seen = buckets[0].record != nullptr ? &buckets[0] : buckets[1].record != nullptr ? &buckets[1] : nullptr;
    if (seen != nullptr) noticedCandidate.SetFromSense(seen->record, seen->score);
    // Update does not rescore noticed, so a newcomer is measured against the score noticed was
    // taken with. A plain copy is enough, as neither the tactic history nor the partner follows
    // this target.
    if (noticedTrackingEnabled && noticed.EffectiveScore() < noticedCandidate.EffectiveScore())
        noticed.Copy(noticedCandidate);
}

// With a targeting distance of 20, a target 5 away scores 75 at weight 1. At weight 0.5 it counts
// as 10 away and scores 50. From a weighted distance of 20 on the distance part stays at 0, and
// the arc penalty can push the total below that.
float EnemyTargeting::TargetScore(const Instance* enemy, Instance* target, const qel::Vector3& aimPoint, float weight) {
    if (enemy == nullptr) return 0.0f;
    const EnemyDataBlock* block = ENEMY_GetData(enemy);
    const EnemyTargetingParams* params = GetTargetingParams(enemy);
    const bool distant = target != nullptr && INSTANCE_Query(target, kQueryTargetingDistant) != 0;
    if (params != nullptr && params->damageThreat != 0 && block != nullptr && target != nullptr &&
        block->targeting.provoker.Get() == target && params->threshold < block->targeting.provocation && !distant)
        return 100.0f;
    const qel::Vector3 to(aimPoint.x - enemy->position.x, aimPoint.y - enemy->position.y,
                          aimPoint.z - enemy->position.z, 0.0f);
    if (!qel::Vector3CanNormalize(to)) return 100.0f;
    const SenseParams* senses = CurrentSenseParams(enemy);
    // A targeting distance of 0 or less would divide by it: such data counts
    // as none.
    float maxDistance = kDefaultMaxDistance;
    if (senses != nullptr && senses->targetingFalloff > 0.0f) maxDistance = senses->targetingFalloff;
    if (weight < 0.1f) weight = 0.1f;
    // Applied after the lower limit of 0.1, so the weight of a distant target can go down to
    // 0.001.
    if (distant) weight *= 0.01f;
    const float distance = qel::Vector3Length(to);
    float effective = distance / weight;
    if (effective > maxDistance) effective = maxDistance;
    if (effective < 0.0f) effective = 0.0f;
    float score = 100.0f - effective * (100.0f / maxDistance);
    if (senses != nullptr && senses->targetingPenalty > 0.0f && senses->targetingArc < 360.0f) {
        qel::Vector3 dir;
        qel::Vector3GetNormalized(to, dir);
        float c = qel::Vector3Dot(Facing(enemy), dir);
        // Rounding can push the dot product slightly past 1, where acos returns NaN and would
        // spoil every comparison of the score.
        if (c > 1.0f) c = 1.0f;
        if (c < -1.0f) c = -1.0f;
        // The arc is a full width in degrees, the excess is in radians. With an arc of 90 the free
        // half is 45 degrees; a target 90 degrees off exceeds it by about 0.785, which a penalty
        // of 20 turns into 15.7 points.
        const float excess = std::acos(c) - senses->targetingArc * kDegreesToRadians * 0.5f;
        if (excess > 0.0f) score -= excess * senses->targetingPenalty;
    }
    return score;
}

bool EnemyTargeting::ChangeTarget(const EnemyTarget& previousTarget, const EnemyTarget& target, bool sendSuppressed) {
    (void)previousTarget;
    Instance* enemy = Owner();
    EnemyDataBlock* block = ENEMY_GetData(enemy);
    const bool valid = target.IsValid();
    if (valid) {
        // Filling the history with the new target's position keeps the old target's path from
        // being read as movement of the new one.
        if (block != nullptr) block->tacticTracker.ResetTargetHistory(target.GetPosition());
        current.Copy(target);
    } else if (block != nullptr) {
        block->stateMachine.lookControl &= ~EnemyStateMachine::kLookAtTarget;
    }
    if (sendSuppressed || enemy == nullptr) return valid;
    InstanceNetworkController* own = enemy->localController;
    // An empty target or a fixed point has no instance, so clearing a target or aiming at a point
    // sends no packet.
    const Instance* targetInstance = target.GetInstance();
    if (own == nullptr || !own->IsLocal() || targetInstance == nullptr) return valid;
    const InstanceNetworkController* theirs = AnyController(targetInstance);
    NetworkManagerPC* network = GetNetworkManager();
    if (theirs == nullptr || network == nullptr) return valid;
    AITargetChangedPacket packet;
    packet.Record().enemyId.Set(own->networkId);
    packet.Record().targetId.Set(theirs->networkId);
    network->BroadcastPacket(packet);
    return valid;
}

void EnemyTargeting::ClearTarget() {
    EnemyTarget empty;
    empty.Init(Owner());
    ChangeTarget(current, empty, false);
    if (current.type == EnemyTarget::kSensed) {
        // Forget has to come before the Reset below, which drops the handle that leads to the
        // record.
        if (EnemySense* record = current.sense.Get()) record->Forget();
    }
    current.Reset();
}

EnemySense* EnemyTargeting::GetCurrentTargetSense() const {
    return current.type == EnemyTarget::kSensed ? current.sense.Get() : nullptr;
}

void EnemyTargeting::AddDamageThreat(Instance* source, float amount) {
    const EnemyTargetingParams* params = GetTargetingParams(Owner());
    if (params == nullptr || params->damageThreat == 0) return;
    const float threat = params->threatPerDamage * amount;
    Instance* holder = provoker.Get();
    if (holder == nullptr) {
        // Nobody holds the level, or its holder is gone: the leftover level is discarded and the
        // source starts with its own threat.
        provoker = qel::InstanceHandle{};
        if (source != nullptr) provoker.Set(source);
        provocation = threat;
    } else if (holder == source) {
        provocation += threat;
    } else if (provocation < threat) {
        provoker = qel::InstanceHandle{};
        if (source != nullptr) provoker.Set(source);
        // With A at 10, a threat of 15 from B makes B the provoker at 5, while a threat of 4
        // leaves A at 6. An equal threat of 10 leaves A at 0, and the next decay in Update then
        // forgets A.
        provocation = threat - provocation;
    } else {
        provocation -= threat;
    }
}

namespace {

const char* NameOf(const Instance* instance) {
    return instance->object != nullptr && instance->object->name != nullptr ? instance->object->name : "?";
}

}  // namespace

void ENEMY_TraceTargets(int32_t frame) {
    if (!qel::TraceEnabled("target")) return;
    for (Instance* instance = INSTANCE_FirstActive(); instance != nullptr; instance = instance->next) {
        const EnemyDataBlock* block = ENEMY_GetData(instance);
        if (block == nullptr) continue;
        const EnemyTarget& current = block->targeting.current;
        const Instance* target = current.GetInstance();
        const uint32_t tactics = block->tacticTracker.tacticFlags;
        if (target != nullptr && current.IsValid()) {
            qel::TracePrint("target", "frame %d %s%02u current %s%02u score %.9g tactics %x", frame, NameOf(instance),
                            instance->nameNumber, NameOf(target), target->nameNumber, current.score, tactics);
        } else {
            // Also covers a valid fixed point, which has no instance to name but still shows its
            // score; an invalid target shows 0.
            qel::TracePrint("target", "frame %d %s%02u current - score %.9g tactics %x", frame, NameOf(instance),
                            instance->nameNumber, current.EffectiveScore(), tactics);
        }
    }
}

float EnemyTarget::GetDamageScale() const {
    if (type != kSensed) return 1.0f;
    const EnemySense* record = sense.Get();
    return record != nullptr ? record->damageScale : 1.0f;
}

void ENEMY_ReceiveTargetChange(Instance* enemy, Instance* target) {
    EnemyDataBlock* block = ENEMY_GetData(enemy);
    if (block == nullptr) return;
    EnemyTargeting& targeting = block->targeting;
    EnemyTarget record;
    record.Init(enemy);
    // The score of 0 stands until an Update that runs on this machine rescores the target.
    if (target != nullptr) record.SetInstance(target, 0.0f);
    // The partner decided it: nothing goes back.
    targeting.ChangeTarget(targeting.current, record, true);
    // ChangeTarget does not touch current for an invalid target, so a null target is turned into
    // an empty current here.
    if (!record.IsValid()) targeting.current.Reset();
}

// The handler slot is static and the enemy arrives as an argument, so one installation serves all
// enemies.
void ENEMY_InstallTargetPacketHandler() { AITargetChangedPacket::s_receiveHandler = &ENEMY_ReceiveTargetChange; }
