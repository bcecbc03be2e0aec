// Aim points on targets, the aim cone and the reticle's screen position
// (members of Player, declared in player_manager.h), and the attack range
// with a target's bonus.
#pragma once
#include <cstdint>

#include "core/math/vector.h"
#include "instance/record/instance_handle.h"

class Player;

// What the aim cone asks of a target: the direction it gives (false: none)
// and its key (0: no key).
struct AimConeTarget {
    virtual ~AimConeTarget() = default;
    virtual bool GetDirection(qel::Vector3& out) const = 0;
    virtual int32_t GetKey() const = 0;
};

// GetTargetAimPoint of the handle's instance while it is live and does not
// stand in for another instance (instance flag 0x80000); else `out` is left
// as it was. Returns whether `out` was written.
bool PLAYER_GetHandleTargetAimPoint(const Player* player, qel::Vector3& out, const qel::InstanceHandle& target,
                                    int32_t bone);
// The point of an instance something aims at: zero without an instance;
// the query-224 point of `bone` (bone >= 0) or else the query-347 point;
// else the position plus the query-221 offset when it gives one.
qel::Vector3& GetInstanceAimPoint(qel::Vector3& out, Instance* instance, int32_t bone);

// The range table's entries (index 0-11) the attacks read.
inline constexpr int32_t kTargetRangeCount = 12;
extern const float kTargetRangeTable[kTargetRangeCount];
// Entry `index` of the range table (0 outside it) plus the third float of
// the target's query-333 answer (0 without a target or an answer).
float GetRangeWithTargetBonus(const qel::InstanceHandle* target, int32_t index);

// Trace `reticle`: while the player has a current target, its aim point and
// where the reticle for it sits ("trace reticle pass P player I target X Y Z
// screen SX SY on 0|1 front 0|1").
void PLAYER_TraceReticle(Player* player);

// An enemy (object class 4) with enemy data lets its reservation around its
// target go and is marked as cancelled; anything else is left alone.
void CancelEnemyTargetSlot(Instance* instance);
