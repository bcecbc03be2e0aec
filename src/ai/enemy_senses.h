// An enemy's senses: the control that admits what the enemy may sense into its
// twelve sense records (list "AddSenses"), the records that follow a target
// (list "Sense") and the believed-position refresh (list "FirstThings").
// Least forms: the records follow nothing yet and the turns do nothing; the
// control keeps its mode and the sense parameters of that mode, which the
// component selection re-selects. Main thread only.
#pragma once
#include <cstdint>

#include "ai/enemy_process.h"

struct Instance;
struct EnemyComponentSet;

// One sense record: joins "Sense" while it follows a target.
class EnemySense : public EnemyProcess {
public:
    explicit EnemySense(Instance* owner = nullptr) : EnemyProcess(owner) { cost = 1.0f; }
    void Update() override {}
    qel::InstanceHandle target;   // empty while free
};

// Sense modes: 0 relaxed, 1 and 2 alert levels, 3 napping, 4 investigating.
inline constexpr int32_t kEnemySenseModes = 5;

class EnemySensesControl : public EnemyProcess {
public:
    static constexpr int32_t kRecords = 12;
    // Registers the control in "AddSenses" (cost 1.0).
    explicit EnemySensesControl(Instance* owner);
    // The records leave their lists, the twelfth first, then the control.
    ~EnemySensesControl() override;
    void Update() override {}

    // mode := 2 while forceAlertMode is set, else `mode`; params := that mode's
    // sense parameters from the enemy's current component set onward, mode
    // 0's when the data has none for it.
    void SetSenseMode(int32_t mode);
    // The current mode again (after the component set changed).
    void ReselectSenseParams() { SetSenseMode(mode); }

    EnemySense records[kRecords];
    int32_t mode = 0;
    uint8_t forceAlertMode = 0;
    uint8_t ignoreLineOfSight = 0;
    uint32_t flags = 0;             // 0x100: no grounding while attached
    const void* params = nullptr;   // the current mode's sense parameters, or null
    uint32_t timers[2] = {0, 0};    // loaded from the global default by SetSenseMode at birth
};

// Keeps the believed positions of hostile targets current ("FirstThings",
// phase 0, cost 0; registered by its constructor). Least form: its turn does
// nothing.
class EnemySensesPositionUpdate : public EnemyProcess {
public:
    explicit EnemySensesPositionUpdate(Instance* owner) : EnemyProcess(owner) {
        RegisterEnemyProcess(owner, this, "FirstThings", 0);
    }
    void Update() override {}
};

// The sense parameters of `mode` found along the chain from `set` (null when
// the data has none for it; modes 3 and 4 go through the first word of the
// nap and investigate behaviour data).
const void* ENEMY_FindSenseParams(const EnemyComponentSet* set, int32_t mode);
