#include "ai/enemy_senses.h"

#include "ai/enemy_components.h"
#include "ai/enemy_data_block.h"
#include "core/memory/ref32.h"

EnemySensesControl::EnemySensesControl(Instance* owner) : EnemyProcess(owner) {
    for (EnemySense& record : records) record.owner.Set(owner);
    cost = 1.0f;
    RegisterEnemyProcess(owner, this, "AddSenses", 1);
}

EnemySensesControl::~EnemySensesControl() {
    for (int32_t i = kRecords - 1; i >= 0; --i)
        if (records[i].list != nullptr) records[i].list->Remove(&records[i]);
    if (list != nullptr) list->Remove(this);
}

const void* ENEMY_FindSenseParams(const EnemyComponentSet* set, int32_t mode) {
    switch (mode) {
    case 0: return ENEMY_FindComponent(set, kEnemySlotSenseMode0);
    case 1: return ENEMY_FindComponent(set, kEnemySlotSenseMode1);
    case 2: return ENEMY_FindComponent(set, kEnemySlotSenseMode2);
    case 3:
    case 4: {
        // The nap and investigate behaviour data begin with a reference to
        // their sense parameters.
        const auto* behavior = static_cast<const qel::Ref32<void>*>(
            ENEMY_FindComponent(set, mode == 3 ? kEnemySlotNapBehavior : kEnemySlotInvestigateBehavior));
        return behavior != nullptr ? behavior->Get() : nullptr;
    }
    default: return nullptr;
    }
}

void EnemySensesControl::SetSenseMode(int32_t newMode) {
    mode = forceAlertMode ? 2 : newMode;
    const EnemyComponentSet* set = ENEMY_GetCurrentComponentSet(Owner());
    params = ENEMY_FindSenseParams(set, mode);
    if (params == nullptr) params = ENEMY_FindSenseParams(set, 0);
}
