// The player's damage: the health component's callbacks (PLAYER_DamageFilter
// and PLAYER_DamageTaken, declared with the set-up that installs them), the
// hit and death reactions and the falling damage are `Player` members
// (player_manager.h). Main thread only.
#pragma once
#include <cstdint>

// The damage type of falls, and the limbo type a fatal fall sends.
inline constexpr int32_t kDamageTypeFalling = 8;
