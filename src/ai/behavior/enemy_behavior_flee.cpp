// The flee and panic behaviours: Flee, PanicRun and PanicDive.
#include "ai/behavior/enemy_behavior_flee.h"

#include "ai/behavior/enemy_behavior_despawn.h"
#include "ai/behavior/enemy_behavior_helpers.h"
#include "ai/behavior/enemy_behavior_panic_dive.h"
#include "ai/behavior/enemy_behavior_panic_run.h"
#include "ai/behavior/enemy_behavior_search.h"
#include "ai/behavior/enemy_placement.h"
#include "ai/behavior/enemy_stimulus.h"
#include "ai/behavior/enemy_tactical_search.h"
#include "ai/enemy_components.h"
#include "ai/enemy_data_block.h"
#include "ai/enemy_reactions.h"
#include "ai/enemy_services.h"
#include "ai/state/enemy_state_machine.h"
#include "ai/state/enemy_state_records.h"
#include "core/math/random.h"
#include "instance/record/instance.h"

namespace {

// Turns the despawn facing limit from degrees into radians: 90 becomes about 1.571.
constexpr float kDegreesToRadians = 0.0174533f;

// Hands the search its own copy of the weights, so the query does not depend on the tuning's
// layout.
FleeSearchTerms TermsOf(const EnemyFleeTuning& tuning) {
    FleeSearchTerms terms;
    terms.recentCost = tuning.recentCost;
    terms.scoreLimit = tuning.scoreLimit;
    terms.preferredThreatDistance = tuning.preferredThreatDistance;
    terms.threatDistanceWeight = tuning.threatDistanceWeight;
    terms.preferredEnemyDistance = tuning.preferredEnemyDistance;
    terms.enemyDistanceWeight = tuning.enemyDistanceWeight;
    terms.noShieldPenalty = tuning.noShieldPenalty;
    return terms;
}

// The panic record's time lies before now.
bool PanicDue(const EnemyPanicRecord& panic) { return panic.time < EnemyGameTime(); }

}  // namespace

// The tuning is looked up on each call and not stored, so a change of hit filter takes effect at
// the next test. Null means this enemy has nothing to flee with.
const EnemyFleeTuning* FindFleeTuning(const Instance* instance) {
    const EnemyHitFilter* filter = ENEMY_GetHitFilterList(instance);
    return filter != nullptr ? filter->flee.Get() : nullptr;
}

// ---- Flee ----

void EnemyBehavior_Flee::Init(Instance* instance) {
    const EnemyDataBlock* block = ENEMY_GetData(instance);
    // Hits taken before the setup are counted as seen, so an old hit does not start a flee.
    lastHitSeen = block != nullptr ? block->lastHit.time : GameTime{};
    setUpTime = EnemyGameTime();
    fleeCount = 0;
}

int32_t EnemyBehavior_Flee::GetPriority(Instance* instance) {
    const EnemyDataBlock* block = ENEMY_GetData(instance);
    const EnemyFleeTuning* tuning = FindFleeTuning(instance);
    if (block == nullptr || tuning == nullptr) return -1;
    // Both tests have to pass: the hit must be later than the last one handled, and its mark must
    // still be set. Handling a hit undoes both.
    if (!(block->lastHit.time > lastHitSeen) || block->lastHit.hitSince == 0) return -1;
    // The limit is a signed byte: below 0 it never limits, 0 forbids.
    const int32_t limit = tuning->maxFlees;
    // With a limit of 2, counts of 0 and 1 still allow a flee and a count of 2 refuses it.
    return limit < 0 || fleeCount < limit ? -2 : -1;
}

bool EnemyBehavior_Flee::CanEnter(Instance* instance) {
    EnemyDataBlock* block = ENEMY_GetData(instance);
    const EnemyFleeTuning* tuning = FindFleeTuning(instance);
    if (block == nullptr || tuning == nullptr) return false;
    // 1.
    startPoint = instance->position;
    // This is the nav layer for a run to a tactical point; the despawn branch replaces it with the
    // enemy's area value.
    startArea = block->navLayer.layer;
    facingTolerance = -1.0f;
    const int32_t a = tuning->pointChance;
    const int32_t b = tuning->despawnChance;
    // The extra chance counts when a despawn requester is still there; otherwise it adds nothing.
    const int32_t c = block->despawn.requester.Get() != nullptr ? tuning->extraDespawnChance : 0;
    // 2.
    const int32_t r = static_cast<int32_t>(qel::GlobalRandomGenerator().Next() % 100u);
    // The roll lies between 0 and 99. With chances of 40, 20 and 10, a roll of 0 to 39 picks a
    // tactical point, 40 to 69 a despawn point and 70 to 99 neither. Without a requester the
    // second band ends at 59.
    const EnemyMoveDef* def = EnemyMoveDef::From(tuning->moveDef.Get());
    // A roll in this band does not fall back on the despawn point. When there is no valid target
    // or no point is found, the flee fails and the hit is consumed below.
    if (r < a) {
        // 3.
        if (block->targeting.current.IsValid()) {
            const FleeSearchTerms terms = TermsOf(*tuning);
            const FleeQuery query{block->targeting.current.GetPosition(), instance->position, &terms, -1, -1};
            TacticalSearchResult found;
            if (FindFleePoint(instance, query, found)) {
                targetPoint = found.position;
                targetArea = found.area;
                moveDef = def;
                toDespawn = 0;
                // Returning here skips step 5, so the hit stays open until Activate closes it.
                return UpdatePathProbe(instance, moveDef, targetPoint);
            }
        }
    } else if (r < a + b + c) {
        // 4.
        const auto* spawn =
            ENEMY_FindComponentAs<EnemySpawnComponent>(ENEMY_GetCurrentComponentSet(instance), kEnemySlotSpawn);
        // Both animations have to be set before a despawn point is looked for. The search writes
        // straight into the members that Enter uses.
        if (spawn != nullptr && spawn->spawnAnim.IsSet() && spawn->despawnAnim.IsSet() &&
            FindDespawnPoint(targetPoint, targetOrientation, targetArea, instance)) {
            // When the point can be aligned, the enemy also has to face the right way at the end;
            // a limit of 30 degrees becomes about 0.52 radians. Otherwise the tolerance keeps the
            // -1 set above.
            if (AlignDespawnPoint(targetPoint, targetOrientation, instance))
                facingTolerance = spawn->despawnMaxFacingDegrees * kDegreesToRadians;
            startArea = InstanceAreaValue(instance);
            moveDef = def;
            toDespawn = 1;
            return UpdatePathProbe(instance, moveDef, targetPoint);
        }
    }
    // 5. The roll is made once per hit: a failed one consumes it.
    block->lastHit.hitSince = 0;
    // With the time stored and the mark cleared, GetPriority answers -1 until a later hit arrives.
    lastHitSeen = block->lastHit.time;
    return false;
}

void EnemyBehavior_Flee::Enter(Instance* instance) {
    EnemyMoveSwitchData payload = MakeBehaviorMoveRequest(instance, targetPoint, moveDef);
    // The locomotion states turn to a direction at the end: the one the
    // orientation faces.
    qel::Vector3 facing;
    // Rotating the world's forward axis by the orientation gives the direction to face; w is then
    // cleared because this is a direction and not a position.
    qel::QuatRotateVector(targetOrientation, facing, qel::kWorldForward);
    facing.w = 0.0f;
    payload.finalFacing = facing;
    payload.facingTolerance = facingTolerance;
    payload.startPoint = startPoint;
    RequestMove(instance, payload);
}

void EnemyBehavior_Flee::Activate(Instance* instance, EnemyBehavior*, bool) {
    EnemyDataBlock* block = ENEMY_GetData(instance);
    if (block == nullptr) return;
    // The hit is consumed when the flee really becomes active, so a refused attempt does not raise
    // the count that GetPriority compares with the limit.
    block->lastHit.hitSince = 0;
    lastHitSeen = block->lastHit.time;
    ++fleeCount;
    // The request is written now, before the enemy arrives, so the destination and orientation are
    // already in place when the run ends.
    if (toDespawn == 1) {
        block->despawn.flag = 1;
        block->despawn.destination = targetPoint;
        block->despawn.orientation = targetOrientation;
    }
}

bool EnemyBehavior_Flee::Exit(Instance* instance, EnemyBehavior*, bool, bool stateEndedFlag, EnemyBehavior* newLeaf,
                              bool) {
    EnemyDataBlock* block = ENEMY_GetData(instance);
    // The request stays when the run ended well and no other behaviour follows. Runs to a tactical
    // point made no request and leave the despawn data alone.
    if (block == nullptr || toDespawn != 1 || (stateEndedFlag && newLeaf == nullptr)) return true;
    const bool despawnNext = newLeaf != nullptr && EnemyBehavior_Despawn::s_typeId != -1 &&
                             newLeaf->GetTypeId() == EnemyBehavior_Despawn::s_typeId;
    // Another behaviour taking over withdraws the request, so the enemy does not despawn later for
    // a flee that was abandoned. Despawn itself needs the data and keeps it.
    if (!despawnNext) block->despawn.Clear();
    return true;
}

void EnemyBehavior_Flee::Relocate(const qel::Vector3& offset) {
    // The end of the run and its start are both world positions, so they take the same offset.
    startPoint = startPoint + offset;
    targetPoint = targetPoint + offset;
}

// ---- PanicRun ----

int32_t EnemyBehavior_PanicRun::GetPriority(Instance* instance) {
    const EnemyDataBlock* block = ENEMY_GetData(instance);
    if (block == nullptr || GetThreatReactionComponent(instance) == nullptr) return -1;
    // The record has to be of the run kind and its time has to lie before now; a record set for
    // later waits until then.
    return block->panic.kind == EnemyPanicRecord::kRun && PanicDue(block->panic) ? -2 : -1;
}

bool EnemyBehavior_PanicRun::CanEnter(Instance* instance) {
    const EnemyDataBlock* block = ENEMY_GetData(instance);
    // The goal and definition come from the panic record, so nothing is chosen here: the path
    // probe alone decides.
    return block != nullptr && UpdatePathProbe(instance, block->panic.moveDef, block->panic.goalPoint);
}

void EnemyBehavior_PanicRun::Enter(Instance* instance) {
    const EnemyDataBlock* block = ENEMY_GetData(instance);
    if (block == nullptr) return;
    // Layer 0 is marked done before the run is requested, with no look at the priority of the
    // state on it.
    ENEMY_MarkStateLayerDone(instance, 0);
    const EnemyPanicRecord& panic = block->panic;
    EnemyMoveSwitchData payload = MakeBehaviorMoveRequest(instance, panic.goalPoint, panic.moveDef);
    payload.startPoint = panic.startPoint;
    // The threat is tracked during the run, while the record's second instance is passed on as the
    // goal instance.
    payload.trackInstance.Set(panic.threat.Get());
    payload.goalInstance.Set(panic.second.Get());
    RequestMove(instance, payload);
}

// ---- PanicDive ----

int32_t EnemyBehavior_PanicDive::GetPriority(Instance* instance) {
    const EnemyDataBlock* block = ENEMY_GetData(instance);
    if (block == nullptr || GetThreatReactionComponent(instance) == nullptr || !PanicDue(block->panic)) return -1;
    // The kind of panic is not tested here. A due run record with a live threat also gives -2, and
    // CanEnter then turns it down.
    return block->panic.threat.Get() != nullptr ? -2 : -1;
}

bool EnemyBehavior_PanicDive::CanEnter(Instance* instance) {
    const EnemyDataBlock* block = ENEMY_GetData(instance);
    return block != nullptr && block->panic.kind == EnemyPanicRecord::kDive;
}

void EnemyBehavior_PanicDive::Enter(Instance* instance) {
    EnemyDataBlock* block = ENEMY_GetData(instance);
    if (block == nullptr) return;
    // The threat is fetched again because it may have gone since the priority was asked; without
    // it no dive is tried.
    if (Instance* threat = block->panic.threat.Get())
        ENEMY_TryPanicDive(0.0f, instance, threat, GetThreatReactionComponent(instance), nullptr, 0.0f);
    // The record is cleared whether or not the dive was tried, so one record leads to one attempt
    // at most.
    ClearPanicRecord(block->panic);
}
