// An enemy's senses: the control that admits what the enemy may sense into its
// twelve sense records (list "AddSenses"), the records that each follow one
// target and decide, a sample point at a time, whether the enemy detects it,
// merely notices it or has lost it, where it believes the target is and
// whether a shot would be clear (list "Sense"), and the believed-position
// refresh at the start of every frame (list "FirstThings"). Sense events
// (noises, shots, alarms) reach the enemies in hearing range through message
// 193. Records hold instance handles and stamps of the enemy clock. Main
// thread only; no allocation.
#pragma once
#include <cstdint>

#include "ai/enemy_process.h"
#include "ai/game_time.h"
#include "core/math/matrix.h"
#include "core/math/vector.h"
#include "instance/record/instance_handle.h"

struct Instance;
struct EnemyComponentSet;
struct SenseParams;
class EnemySensesControl;

// The message that carries a sense event to an enemy, and its record.
inline constexpr int32_t kEnemyMessageSenseEvent = 193;
struct InstanceEventData {
    qel::Vector3 pointA;
    qel::Vector3 pointB;
    Instance* source = nullptr;
    Instance* second = nullptr;
    int32_t type = 0;              // 0 to 3; hearing ranges are per type
    const void* data = nullptr;
};

// The payload of message 288 (this enemy is alerted to the receiver).
struct SenseAlertPayload {
    Instance* enemy;
    uintptr_t zero;
};

// Sense flags.
inline constexpr uint32_t kSenseDetected = 0x1;
inline constexpr uint32_t kSenseNoticed = 0x2;
inline constexpr uint32_t kSenseHostile = 0x4;
inline constexpr uint32_t kSenseFriendly = 0x8;
inline constexpr uint32_t kSenseDetectedNow = 0x10;
inline constexpr uint32_t kSenseNoticedNow = 0x20;
inline constexpr uint32_t kSenseZoneVisible = 0x40;
inline constexpr uint32_t kSenseConeVisible = 0x80;
inline constexpr uint32_t kSenseKnownInView = 0x100;
inline constexpr uint32_t kSenseKnownSearched = 0x200;
inline constexpr uint32_t kSenseKnownBehindMover = 0x400;
inline constexpr uint32_t kSenseFriendlyInLine = 0x800;
inline constexpr uint32_t kSenseRightClear = 0x1000;
inline constexpr uint32_t kSenseCentreClear = 0x2000;
inline constexpr uint32_t kSenseLeftClear = 0x4000;
inline constexpr uint32_t kSenseZoneEver = 0x8000;
inline constexpr uint32_t kSenseRightPeekClear = 0x10000;
inline constexpr uint32_t kSenseLeftPeekClear = 0x20000;
inline constexpr uint32_t kSenseClearShotTested = 0x40000;
inline constexpr uint32_t kSenseForcedTarget = 0x80000;

// The ray flag word of sight and clear-shot rays.
inline constexpr uint32_t kSenseRayFlags = 0x042C13ABu;

// One sense record: joins "Sense" (budget 6) while it follows a target.
class EnemySense : public EnemyProcess {
public:
    static constexpr int32_t kSamples = 5;
    explicit EnemySense(Instance* owner = nullptr) : EnemyProcess(owner) { cost = 1.0f; }
    // Steps 1-12 of a record's turn.
    void Update() override;

    // Free again: a player target that was alerted hears 284; every field
    // back to its start value; the record leaves its list.
    void Clear();
    // Follows `instance` from now on, with every perception field cleared.
    void Reset(Instance* instance);
    // Flags 0x4/0x8 and the category weight and value from the category lists.
    void Classify();
    // Forgets what was perceived (0x1, 0x2, 0x10-0x200, 0x8000); an alerted
    // player target hears 284.
    void Forget();
    // 288 {enemy, 0} on 0 -> 1, 284 on 1 -> 0.
    void SetAlerted(bool on);
    // The believed point and its stamps (the 10-unit rule while unseen).
    void UpdateKnownPosition(const qel::Vector3& point, bool seen);

    qel::Vector3 GetTargetAimPoint() const;
    qel::Vector3 GetSamplePoint(int32_t i) const;
    qel::Vector3 GetBestVisiblePoint() const;
    // The point of the first sample both seen and clear to shoot at (query
    // 223), else GetTargetAimPoint.
    qel::Vector3 GetBoneAimPoint() const;
    // Flags 0x2000 with 0x1000 or 0x4000 (a clear shot); 0x2000 with 0x1000
    // and 0x10000, or with 0x4000 and 0x20000 (a clear peek). False for null.
    static bool TestFlags2000And1000Or4000(const EnemySense* sense);
    static bool TestFlags2000And11000Or24000(const EnemySense* sense);

    // The visibility test of `point` seen from `eye` through `view`; see the
    // update. `inCone`/`inZone` null: not asked for.
    bool TestVisibility(const qel::Vector3& point, const qel::Vector3& eye, const qel::Matrix4& view,
                        Instance** blocking, qel::Vector3* hit, bool* inCone, bool* inZone, bool* lineOfSight);
    // Five rays from `start` toward `point`; true when the shot is clear.
    bool TestClearShot(const qel::Vector3& point, const qel::Vector3& start, bool stopEarly);
    bool HasClearShot() const {
        return (flags & kSenseCentreClear) && (flags & (kSenseRightClear | kSenseLeftClear));
    }

    EnemySensesControl* Control() const;
    Instance* Target() const { return target.Get(); }

    qel::Vector3 targetPosition;
    qel::Vector3 knownPoint;
    qel::Vector3 lastSeenPosition;
    qel::Vector3 previousKnownPoint;
    qel::Vector3 blockerOffset;
    int32_t targetUnitId = 0;
    uint32_t flags = 0;
    uint8_t alerted = 0;
    GameTime lastSeenTime{};
    GameTime lastUnseenUpdateTime{};
    GameTime lastNotVisibleTime{};
    GameTime sightMemoryUntil{};
    // How long (units) a sighting holds the target: the combat branches give
    // a target up after twice this, or the sense data's lost time.
    float holdTime = 0.0f;
    qel::InstanceHandle target;   // empty while free
    qel::InstanceHandle blocker;
    uint32_t sampleIndex = 0;
    uint8_t sampleVisible[kSamples] = {};
    uint8_t sampleClearShot[kSamples] = {};
    GameTime nextClearShotTime{};
    float categoryWeight = 0.0f;
    float categoryValue = 0.0f;
    // What the enemy's attacks on this target are scaled by.
    float damageScale = 1.0f;

private:
    bool AllySeesTarget() const;
    bool FriendlyInLine(const qel::Vector3& eye) const;
};

// A handle on a sense record: it stays valid while the enemy that holds the
// record lives (the record itself may follow another target by then).
struct EnemySenseHandle {
    EnemySense* record = nullptr;
    qel::InstanceHandle holder;
    void Set(EnemySense* sense) {
        record = sense;
        holder = qel::InstanceHandle{};
        if (sense != nullptr) holder.Set(sense->Owner());
        if (holder.Get() == nullptr) record = nullptr;
    }
    bool IsSet() const { return record != nullptr; }
    bool IsValid() const { return record != nullptr && holder.Get() != nullptr; }
    // The record while valid, else null.
    EnemySense* Get() const { return IsValid() ? record : nullptr; }
};

// Sense modes: 0 relaxed, 1 and 2 alert levels, 3 napping, 4 investigating.
inline constexpr int32_t kEnemySenseModes = 5;

// The blend of the head's look-at in and out: running while it blends or
// holds, fading while it blends out; progress moves by `rate` per unit.
struct EnemyLookAtBlend {
    static constexpr uint32_t kRunning = 0x1;
    static constexpr uint32_t kFading = 0x2;
    uint32_t flags = 0;
    float progress = 0.0f;
    float rate = 0.0f;
};

class EnemySensesControl : public EnemyProcess {
public:
    static constexpr int32_t kRecords = 12;
    // Registers the control in "AddSenses" (cost 1.0).
    explicit EnemySensesControl(Instance* owner);
    // The records leave their lists, the twelfth first, then the control.
    ~EnemySensesControl() override;
    // Finds new instances near the enemy and gives each a record.
    void Update() override;

    // mode := 2 while forceAlertMode is set, else `mode`; params := that mode's
    // sense parameters from the enemy's current component set onward, mode
    // 0's when the data has none for it.
    void SetSenseMode(int32_t mode);
    // The current mode again (after the component set changed).
    void ReselectSenseParams() { SetSenseMode(mode); }

    EnemySense* FindSenseTracking(const Instance* instance);
    EnemySense* AddSense(Instance* instance);
    bool CanSense(Instance* instance) const;
    bool WithinTrackLimits(Instance* instance) const;

    // The eye point and the view frame (translation = eye).
    qel::Vector3 EyePoint(qel::Matrix4* view) const;
    const SenseParams* Params() const { return static_cast<const SenseParams*>(params); }

    EnemySense records[kRecords];
    uint8_t ignoreLineOfSight = 0;
    uint8_t peekOffsetsScaled = 0;
    float peekOffsetRight = 0.0f;
    float peekOffsetLeft = 0.0f;
    const void* params = nullptr;   // the current mode's SenseParams, or null
    int32_t mode = 0;
    uint8_t forceAlertMode = 0;
    uint32_t flags = 0;             // 0x100: no grounding while attached
    uint32_t timers[2] = {0, 0};
    EnemyLookAtBlend lookAtBlend;
};

// Keeps the believed positions of hostile targets current ("FirstThings",
// phase 0, cost 0; registered by its constructor).
class EnemySensesPositionUpdate : public EnemyProcess {
public:
    explicit EnemySensesPositionUpdate(Instance* owner) : EnemyProcess(owner) {
        RegisterEnemyProcess(owner, this, "FirstThings", 0);
    }
    void Update() override;
};

// The sense parameters of `mode` found along the chain from `set` (null when
// the data has none for it; modes 3 and 4 go through the first word of the
// nap and investigate behaviour data).
const void* ENEMY_FindSenseParams(const EnemyComponentSet* set, int32_t mode);

// Zone test: inside `range` of the frame's translation, with heading and
// elevation in the frame (forward is the frame's -y) inside the half-angles
// (degrees).
bool ViewConeContains(const qel::Matrix4& frame, const qel::Vector3& point, float range, float horizontal,
                      float vertical);

// The instance's record (a record whose target died is cleared first), else a
// new one; a record with a live target is alerted and believes the instance
// where it is.
EnemySense* ENEMY_EnsureSenseAlerted(EnemySensesControl* control, Instance* instance);
void ENEMY_DisableSenses(Instance* enemy);
void ENEMY_ForgetInstance(Instance* enemy, const Instance* instance);
void ENEMY_ClearHostileSenses(Instance* enemy);
EnemySense* ENEMY_AddSenseIfSensable(Instance* enemy, Instance* instance);
// Message `kind` with `event` (an InstanceEventData for 193) to every enemy of
// the proximity list but `source`.
void ENEMY_BroadcastSenseEvent(int32_t kind, Instance* source, uintptr_t event);
void ENEMY_HandleSenseEvent(Instance* enemy, const InstanceEventData& event);
void ENEMY_HandleInstanceSenseEvent(Instance* enemy, Instance* instance);
// The sense events broadcast since start (the exit line's count).
int64_t ENEMY_CountSenseEvents();
// The target is the enemy's current target and the behaviour that holds a
// target is active: its record is not forgotten. No behaviour holds targets
// yet, so nothing is held.
bool ENEMY_SenseTargetHeld(const Instance* enemy, const Instance* target);
// Trace "sense": one line per busy record of every enemy.
void ENEMY_TraceSenses(int32_t frame);
