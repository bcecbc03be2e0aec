// Which instance an enemy fights and which one it merely investigates: its
// targeting process in the list "Targeting" (phase 1, cost 1.0). Each turn it
// scores every hostile, noticed sense record and keeps a current, a previous,
// a noticed and an override target (forced by script, an alarm or the
// partner machine); a change of the current target restarts the tactic
// tracker's history and is told to the partner. Main thread only.
#pragma once
#include <cstdint>

#include "ai/enemy_process.h"
#include "ai/enemy_senses.h"
#include "ai/game_time.h"
#include "core/math/vector.h"
#include "instance/record/instance_handle.h"

struct Instance;

// A target the enemy senses, an instance it was given, or a fixed point.
struct EnemyTarget {
    static constexpr int32_t kNone = -1;
    static constexpr int32_t kSensed = 0;
    static constexpr int32_t kInstance = 1;
    static constexpr int32_t kPoint = 2;

    Instance* owner = nullptr;
    int32_t type = kNone;
    qel::Vector3 point;
    qel::InstanceHandle instance;
    EnemySenseHandle sense;
    float score = 0.0f;
    GameTime lastDamagedTime{};   // when this target last damaged the enemy
    // kTargetOwnStamp: the target's own attack stamp gates attacks on it;
    // kTargetNoMovingAttacks: none while moving.
    static constexpr uint32_t kTargetOwnStamp = 0x40;
    static constexpr uint32_t kTargetNoMovingAttacks = 0x200 | 0x800;
    uint32_t flags = 0;
    GameTime attackStamp{};

    // The owner set, everything else cleared.
    void Init(Instance* holder);
    // Everything but the owner and lastDamagedTime cleared (type none).
    void Reset();
    // A sensed target through the record, when the record's holder still
    // lives; else an empty one.
    void SetFromSense(EnemySense* record, float targetScore);
    // An instance target; an empty one for null.
    void SetInstance(Instance* target, float targetScore);
    // Sensed: the handle is valid and set; an instance: it lives; a point:
    // always; none (or any other type): never.
    bool IsValid() const;
    float EffectiveScore() const { return IsValid() ? score : 0.0f; }
    // The instance target, a sensed one's live target, else null.
    Instance* GetInstance() const;
    // Sensed: the record's targetPosition; an instance: its position; a point:
    // the point. Otherwise the owner's tactic tracker's newest target point
    // when it has one, else a point ahead of the owner along its facing.
    qel::Vector3 GetPosition() const;
    // Same type and, by type, the same record (two empty handles match), the
    // same instance, equal points; two none targets match.
    bool IsSame(const EnemyTarget& other) const;
    // A sensed target's sense damage scale while its handle is valid, else 1.0.
    float GetDamageScale() const;
    void Copy(const EnemyTarget& other) { *this = other; }
    // The target's instance (GetInstance) exists and is a player (bit 3 of
    // its flags).
    bool IsInstanceFlagged() const;
};

struct EnemyAimInfo;

class EnemyTargeting : public EnemyProcess {
public:
    // The targeting distance without senses data (or with none above 0).
    static constexpr float kDefaultMaxDistance = 63210.0f;
    // The override score of an alarm (a type-3 sense event).
    static constexpr float kAlarmScore = 50.0f;
    // Registers the process in "Targeting" (cost 1.0).
    explicit EnemyTargeting(Instance* owner);
    // Steps 1-6: drop lost targets, rescore the current one, decay the
    // provocation, select. Nothing while the partner drives the enemy.
    void Update() override;

    // Makes `target` current (restarting the tactic history) when valid;
    // otherwise clears the look-at flag. Unless suppressed, an enemy with a
    // local controller tells the partner of a target that has a network
    // controller. True when the new target is valid.
    bool ChangeTarget(const EnemyTarget& previousTarget, const EnemyTarget& target, bool sendSuppressed);
    // Changes to an empty target, then resets current (a sensed current
    // target's record forgets first).
    void ClearTarget();
    void SetOverrideFromSense(EnemySense* record, float targetScore) { override.SetFromSense(record, targetScore); }
    void SetOverrideInstance(Instance* target, float targetScore) { override.SetInstance(target, targetScore); }
    // 0 without an enemy; 100 for a provoker above the threshold (unless it
    // answers query 350) and for an aim point at the enemy's position; else
    // 100 less the weighted distance's share of the targeting distance, less
    // the off-arc penalty. Can be negative.
    static float TargetScore(const Instance* enemy, Instance* target, const qel::Vector3& aimPoint, float weight);
    // The current target's record while its handle is valid, else null.
    EnemySense* GetCurrentTargetSense() const;
    Instance* CurrentTarget() const { return current.GetInstance(); }

    // The aim queries (ai/enemy_aim.cpp) on the first target, `current`;
    // the second, `previous`, is its fallback.
    // Fills `info` by the first target's kind (see EnemyAimInfo); false, with
    // everything zeroed, for a sensed target without a valid sense, an
    // instance target whose instance is gone or another kind.
    bool GetAimInfo(EnemyAimInfo& info, int32_t aimMode, float parameter, float heightReference,
                    float heightTolerance, float swayAmplitude, float swayPeriod) const;
    // The aim point from GetTargetPoint (false when that fails); unless aim
    // mode 2, moved by the sway and the target's query-222 offset and, with
    // a tolerance not negative, its height clamped around the reference.
    bool RefineAimPoint(EnemyAimInfo& info, int32_t aimMode, float parameter, float heightReference,
                        float heightTolerance, float swayAmplitude, float swayPeriod) const;
    // Where on the first target to aim: by the aim table while the target
    // stands in the enemy's markup volume, else by the sense (mode 0 its bone
    // aim point, 2 its instance, 1 fails), else the target's position.
    bool GetTargetPoint(qel::Vector3& out, int32_t aimMode) const;
    // Sideways of the line to `point`, swinging with the period (zero
    // unless amplitude and period are positive).
    qel::Vector3 GetSwayOffset(const qel::Vector3& point, float amplitude, float period) const;
    // The target's position lies on the navigation within `radius` across and
    // `height` along the up axis of the area the target stands in (its own
    // tracked area, else the closest one), and that area is reached from the
    // enemy's (ai/behavior/enemy_attack_queries.cpp).
    bool IsTargetWithinReach(float radius, float height) const;
    // The secondary sense's believed point while its handle is valid, else
    // the first target's position.
    qel::Vector3 GetTargetPosition() const;
    const EnemyTarget& GetActiveTarget() const { return current.IsValid() ? current : previous; }
    bool FirstTargetValid() const { return current.IsValid(); }
    bool SecondTargetValid() const { return previous.IsValid(); }
    Instance* GetTargetInstance() const { return current.GetInstance(); }
    Instance* OverrideTarget() const { return override.GetInstance(); }

    // Damage from `source` adds provocation by the targeting parameters
    // (nothing unless they enable it): the provoker's own damage adds to the
    // level; another source takes over when the level is below its threat
    // (keeping the difference), else the level drops by it; without a
    // provoker the source becomes it.
    void AddDamageThreat(Instance* source, float amount);

    EnemyTarget current;
    EnemyTarget previous;
    EnemyTarget noticed;
    EnemyTarget override;
    int32_t words[2] = {0, 0};
    uint8_t switchingEnabled = 1;
    uint8_t noticedTrackingEnabled = 1;
    qel::InstanceHandle provoker;
    float provocation = 0.0f;
    GameTime lastDecayTime{};
    // The sense the aim queries read the target's position from, and when
    // the aim's sway started.
    EnemySenseHandle secondarySense;
    GameTime swayStart{};
    // 0 while a melee attack runs: its target is kept.
    uint8_t retarget = 1;

private:
    void Select(Instance* enemy);
};

// Trace "target": one line per enemy and frame with its current target, the
// target's score and the tactic flags.
void ENEMY_TraceTargets(int32_t frame);

// The partner's AITargetChangedPacket: the enemy takes the target (none:
// its current target is cleared) without telling the partner again.
void ENEMY_ReceiveTargetChange(Instance* enemy, Instance* target);
void ENEMY_InstallTargetPacketHandler();
