/*
 * Answers questions about an enemy by comparing the name of the state on layer 0 of its state
 * machine with fixed lists. The names are the contract: renaming a state without changing its list
 * here silently turns the answer to false. An instance without a data block or a current state
 * matches no name.
 */
#include "ai/enemy_state_tests.h"

#include <cstring>

#include "ai/enemy_data_block.h"
#include "ai/state/enemy_state_records.h"

namespace {

const EnemyState* MainState(const Instance* instance) {
    const EnemyDataBlock* block = ENEMY_GetData(instance);
    return block != nullptr ? block->stateMachine.current[0] : nullptr;
}

bool RunsOneOf(const Instance* instance, std::initializer_list<const char*> names) {
    const EnemyState* state = MainState(instance);
    if (state == nullptr || state->name == nullptr) return false;
    for (const char* name : names)
        if (std::strcmp(state->name, name) == 0) return true;
    return false;
}

}  // namespace

bool ENEMY_IsInStateObject(const Instance* instance, const EnemyState* state) {
    // The null test keeps a null `state` from matching an enemy that has no current state.
    return state != nullptr && MainState(instance) == state;
}

bool ENEMY_IsDying(const Instance* instance) {
    return RunsOneOf(instance, {"Death", "LandDeath", "DeferredInstantDie", "DrownDeath", "Fade"});
}

bool ENEMY_IsFalling(const Instance* instance) {
    return RunsOneOf(instance, {"Fall", "Splat", "Land", "Getup", "FallDead"});
}

bool ENEMY_IsRegenerating(const Instance* instance) { return RunsOneOf(instance, {"RegenerateDeath", "Regenerate"}); }

bool ENEMY_IsVaulted(const Instance* instance) { return RunsOneOf(instance, {"Vaulted"}); }

// Built from negations, so an instance with no state at all counts as stable, and so does one in
// "RegenerateDeath", which ENEMY_IsDying does not list.
bool ENEMY_IsStable(const Instance* instance) {
    return !ENEMY_IsDying(instance) && !ENEMY_IsFalling(instance) &&
           !RunsOneOf(instance, {"JumpDownFall", "JumpUpLoop", "PanicDive"});
}

int32_t ENEMY_ChooseDeathKind(const Instance* instance, bool forced, int32_t kind) {
    if (forced) return 23;
    if (RunsOneOf(instance, {"PanicDive"})) return 21;
    if (RunsOneOf(instance, {"StunnedFinishingMove"})) return 24;
    if (RunsOneOf(instance, {"RegenerateDeath"})) return 26;
    // Kinds above 20 cannot be passed in: 20 stays 20, but 21 outside "PanicDive" becomes 0.
    return kind >= 1 && kind <= 20 ? kind : 0;
}

bool ENEMY_RequestDeath(Instance* instance, const char* stateName, const EnemyDeathSwitchData& payload,
                        int32_t priority) {
    EnemyDataBlock* block = ENEMY_GetData(instance);
    if (block == nullptr) return false;
    const EnemyStateSwitchRequest request = EnemyStateSwitchRequestFor(payload);
    return block->stateMachine.RequestStateByName(instance, block->behaviorContext, stateName, &request, priority);
}
