// The "MoveByCombat" behaviour (type id 30 once a built tree holds it): plans
// and supervises a hit-and-run move-by. It picks a point beside the target
// (a target slot, or an offset point when the target has no slot manager),
// lets its children run there (MoveBy), strike in passing (MoveByMelee) or
// wait there (MoveByIdle), and holds the plan they read. Timing and
// distances come from the cover-and-flank component's move-by timing. It
// joins its tree's message list (201 delays the next plan).
#pragma once
#include <cstdint>

#include "ai/behavior/enemy_behavior.h"
#include "ai/game_time.h"
#include "core/math/vector.h"
#include "instance/record/instance_handle.h"

struct EnemyAttackDef;
struct EnemyCoverFlankComponent;

struct MoveByPlan {
    static constexpr int32_t kPlanned = 0;
    static constexpr int32_t kMoving = 1;
    static constexpr int32_t kArrived = 2;
    static constexpr int32_t kStruck = 3;
    static constexpr int32_t kFailed = 4;
    static constexpr int32_t kTargetLost = 5;
    static constexpr int32_t kStrikeFailed = 6;
    // Cooldown table slots of the two passing attacks.
    static constexpr int32_t kFrontSlot = 5;
    static constexpr int32_t kBackSlot = 4;
    // The least wait after a failed run (whole units).
    static constexpr int32_t kMinRetryAfterFailedRun = 15;

    GameTime delayStart{};
    int32_t delay = 0;
    qel::Vector3 validatedPoint;
    int32_t targetLayer = 0;
    qel::Vector3 startPosition;
    qel::Vector3 goal;
    const void* timing = nullptr;   // the move-by movement definition (an EnemyMoveDef)
    const EnemyAttackDef* attack = nullptr;
    int32_t attackSlot = kFrontSlot;
    qel::InstanceHandle target;
    int32_t state = kPlanned;
    GameTime deadline{};
    uint8_t front = 0;
};

// The enemy's cover-and-flank component (its move-by timing), or null.
const EnemyCoverFlankComponent* FindMoveByTiming(const Instance* instance);
// min + r mod (max - min) for a random r; the minimum when the range is
// empty or reversed.
int32_t MoveByRandomDelay(int32_t minimum, int32_t maximum);

// The plan starts afresh: its delay from how the last one ended (after a
// failed run at least 15, after a failed strike the strike retry range,
// else 0), now as its start, no target or attack, state 0, the deadline the
// plan duration ahead; the enemy's combat slot stops attacking.
void ResetMoveByPlan(Instance* instance, MoveByPlan& plan);
// Move-bys are not switched off (data-block flag 0x40000000, no cover
// tactics) and the timing names a passing attack without its flag 0x8.
bool MoveByAllowed(const Instance* instance);
// The front attack (slot 5) when the target lies ahead of the enemy, else
// the back one (slot 4).
void ChooseMoveByAttack(Instance* instance, MoveByPlan& plan, const Instance* target);
// The point beside the target: a reservation of its slot manager (kind 3 in
// front, 2 behind) or, without one, an offset point. False while nothing is
// found or a reservation waits.
class EnemyBehavior_MoveByCombat;
bool ChooseMoveByGoal(Instance* instance, EnemyBehavior_MoveByCombat& moveBy, Instance* target, bool keep);
// The target is still tracked, the goal lies in the guard zone and the way
// there probes within the path range; `validatedPoint` is where it ended.
bool ValidateMoveByGoal(Instance* instance, MoveByPlan& plan);

class EnemyBehavior_MoveByCombat final : public EnemyBehaviorClass<EnemyBehavior_MoveByCombat> {
public:
    void Init(Instance* instance) override;
    int32_t GetPriority(Instance* instance) override;
    bool CanEnter(Instance* instance) override;
    int32_t GetActivePriority(Instance* instance) override;
    bool CanContinue(Instance* instance) override;
    void Update(Instance* instance) override;
    void Activate(Instance* instance, EnemyBehavior* leaf, bool newlyActive) override;
    bool Exit(Instance* instance, EnemyBehavior* oldLeaf, bool stateEnded, bool stateEndedFlag, EnemyBehavior* newLeaf,
              bool leaving) override;
    bool AllowChild(Instance*, EnemyBehavior*, bool) override { return true; }
    bool HandleMessage(Instance* instance, Instance* sender, int32_t messageId, uintptr_t data) override;
    void Relocate(const qel::Vector3& offset) override;
    bool WantsMessages() const override { return true; }

    // The MoveByCombat parent of a child node, or null.
    static EnemyBehavior_MoveByCombat* ParentOf(const EnemyBehavior* child);

    MoveByPlan plan;
    uint8_t activated = 0;   // set by the first activation
};
