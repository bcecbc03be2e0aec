// The enemy's side of melee moves another character performs on it:
// waiting aligned for the hit ("WaitForMeleeHit"), the special melee hit
// ("AdrenalineMeleeHit") and the finishing move on a stunned enemy
// ("StunnedFinishingMove"). Main thread only.
#pragma once
#include <cstdint>

#include "ai/enemy_message.h"

class EnemyState;
struct EnemyStateSwitchRequest;
struct Instance;

namespace enemy_melee_reaction {
void WaitEnter(Instance* instance, int32_t layer, const EnemyStateSwitchRequest* payload);
void WaitUpdate(Instance* instance, int32_t layer);
bool WaitHandleMessage(Instance* instance, int32_t layer, const EnemyMessage& message);

void AdrenalineEnter(Instance* instance, int32_t layer, const EnemyStateSwitchRequest* payload);
void AdrenalineUpdate(Instance* instance, int32_t layer);
bool AdrenalineHandleMessage(Instance* instance, int32_t layer, const EnemyMessage& message);
void AdrenalineExit(Instance* instance, int32_t layer);

void FinishingUpdate(Instance* instance, int32_t layer);
bool FinishingHandleMessage(Instance* instance, int32_t layer, const EnemyMessage& message);
void FinishingExit(Instance* instance, int32_t layer);
}  // namespace enemy_melee_reaction
