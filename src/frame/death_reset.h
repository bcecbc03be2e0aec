// The player death reset: the level goes back to the last committed save
// state without the front end (instances removed, save restored, units that
// do not belong to the checkpoint area dumped, the level reloaded behind at
// least three seconds of loading frames, instances introduced again, each
// player's death penalty charged). Main thread only.
#pragma once
#include <cstdint>

#include "ui/ui_level_resets.h"

struct GameTracker;
struct StreamUnit;

namespace Gameloop {
void ResetAfterPlayerDeath(GameTracker* tracker);
}  // namespace Gameloop
// 1 while the reset runs.
bool PlayerDeathResetRunning();
// 1 while the reset waits for the co-op gameplay start.
bool PlayerDeathResetWaitingForGameplayTimer();

// Kills every instance of the secondary pool living in the unit.
void INSTANCE_KillSecondaryUnitInstances(const StreamUnit* unit);

// Cancels the queued object loads of a player's items: the object of every
// item that still lives is cancelled while it is still loading.
class Inventory;
void INVENTORY_CancelItemLoads(Inventory* inventory);


// How long the reset shows its loading frames at least.
constexpr uint64_t kDeathResetMinimumMs = 3000;
