// The enemy process scheduler: every enemy thinks through small work items
// (senses, targeting, behaviour, grounding, routing ...) that live in its own
// records and take turns in fifteen named lists. Each list belongs to one of
// the four enemy phases of the gameplay frame and has a budget per frame; a
// phase runs its lists one after the other, and a list runs its processes
// round robin from where it stopped the frame before until its budget is
// spent or it has gone once round. Processes far from the camera may skip
// turns (EnemyCameraDistPrioritizedProcess).
//
// Lists hold plain pointers to processes they never own; a process leaves its
// list when it is destroyed. The lists are built before main in an order that
// gives the phases their run order, and live until exit. Main thread only; no
// allocation.
#pragma once
#include <cstdint>

#include "ai/game_time.h"
#include "instance/record/instance_handle.h"

struct Instance;
class EnemyProcessList;

// A budget that is never used up.
inline constexpr float kEnemyProcessUnlimitedBudget = 1e15f;
inline constexpr int32_t kEnemyProcessPhases = 4;

class EnemyProcess {
public:
    explicit EnemyProcess(Instance* owner = nullptr);
    // Leaves its list when listed.
    virtual ~EnemyProcess();
    EnemyProcess(const EnemyProcess&) = delete;
    EnemyProcess& operator=(const EnemyProcess&) = delete;

    // Asked before each turn; a refusal calls Skipped instead of Update and
    // costs the list nothing.
    virtual bool ShouldRun() { return true; }
    virtual void Update() = 0;
    virtual void AfterUpdate() {}
    virtual void Skipped() {}

    // Before each run: the expected time to the next turn, from how many
    // turns the list's budget spreads its members over, scaled by the owner's
    // last state-machine update interval (both at least 1 frame).
    void UpdateRunInterval();

    Instance* Owner() const { return owner.Get(); }
    bool IsListed() const { return list != nullptr; }

    int32_t listPosition = 0;              // its slot in `list`, valid while listed
    EnemyProcessList* list = nullptr;      // null while not listed
    GameTime nextRun{};                    // enemy clock of the expected next turn
    float runInterval = 0.0f;              // enemy-clock frames between turns
    float cost = 0.0f;                     // charged to the list's budget per run
    qel::InstanceHandle owner;
    // After a run the list's cursor moves past the process only while set.
    uint8_t advance = 1;
};

// A process that skips turns while its enemy is far from the camera that views
// the first player: band i (the first whose squared-distance limit the enemy
// is inside) skips skipFrames[i] turns between runs. Beyond the last limit the
// band is 0, so a very distant enemy runs on every turn again.
class EnemyCameraDistPrioritizedProcess : public EnemyProcess {
public:
    // Skips {0, 1, 2} within 6321, 15802.5 and 31605 units.
    explicit EnemyCameraDistPrioritizedProcess(Instance* owner);
    // Skips {0, middleSkip, farSkip} within nearDistance, farDistance and
    // everywhere else.
    EnemyCameraDistPrioritizedProcess(Instance* owner, float nearDistance, float farDistance, uint32_t middleSkip,
                                      uint32_t farSkip);

    bool ShouldRun() override;
    void AfterUpdate() override { skipCounter = 0; }
    void Skipped() override { ++skipCounter; }
    int32_t GetDistanceBand(const Instance* owner) const;

    uint32_t skipFrames[3];
    float bandLimits[3];      // squared distances, ascending
    uint32_t skipCounter = 0; // turns skipped since the last run
};

class EnemyProcessList {
public:
    static constexpr int32_t kSlots = 4096;
    static constexpr uint32_t kFlagHoles = 0x1;   // compact before the next run

    // A list of phase 0-3 joins the head of that phase's chain; any other
    // phase makes a list of no phase (tests).
    EnemyProcessList(const char* name, int32_t phase, float budget);
    // Leaves its chain. A process must not outlive the list that holds it.
    ~EnemyProcessList();
    EnemyProcessList(const EnemyProcessList&) = delete;
    EnemyProcessList& operator=(const EnemyProcessList&) = delete;

    // False when the end has reached the last slot, even with holes (they
    // close only when the phase next runs the list). A process held by
    // another list moves here; one already here stays (true).
    bool Add(EnemyProcess* process);
    // Only a process this list holds; its slot becomes a hole.
    void Remove(EnemyProcess* process);
    // Closes the holes keeping the order; the cursor stays on the process it
    // pointed at, or the next one after a hole, wrapping.
    void Compact();
    // One frame's turn of the list (compaction first when holes were left).
    void Run();

    int32_t Count() const { return static_cast<int32_t>(count); }
    EnemyProcess* At(int32_t slot) const { return slot >= 0 && slot < end ? slots[slot] : nullptr; }

    const char* name;
    EnemyProcessList* next = nullptr;   // the next list of the same phase
    float budget;
    uint32_t flags = 0;
    int32_t cursor = 0;                 // where the next run starts
    int32_t end = 0;                    // after the last used slot
    EnemyProcess* slots[kSlots] = {};
    uint32_t count = 0;                 // processes held, holes not counted
    int32_t phase;
};

// The list of that name in the phase's chain (names compared exactly), or
// null.
EnemyProcessList* FindEnemyProcessList(const char* name, int32_t phase);
// Adds the process to the named list of the phase; false (nothing registered)
// for a name the phase does not hold or a full list. `owner` is not used.
bool RegisterEnemyProcess(Instance* owner, EnemyProcess* process, const char* name, int32_t phase);
// Runs the phase's lists in chain order; other phases do nothing.
void RunProcessPhase(int32_t phase);
// The first list of a phase's chain (the one run first), or null.
EnemyProcessList* EnemyProcessPhaseHead(int32_t phase);

// The owner's last state-machine update interval in enemy-clock frames (0
// without one): the scale of every process's run interval.
float ENEMY_GetLastUpdateInterval(const Instance* owner);
