#include "ai/behavior/enemy_cover_spot.h"

#include "core/math/random.h"

int32_t CoverSpot_Draw(int32_t min, int32_t max) {
    if (max < min) return min;
    const uint64_t span = static_cast<uint64_t>(static_cast<int64_t>(max) - min) + 1;
    const uint64_t r = qel::GlobalRandomGenerator().Next();
    return static_cast<int32_t>(min + static_cast<int64_t>(r % span));
}

void RestartSecondStamp(CoverSpot& spot, int32_t min, int32_t max) {
    const int32_t seconds = CoverSpot_Draw(min, max);
    spot.secondStamp = EnemyGameTime();
    // The tuning's "seconds" are whole clock units, as the stamps count them.
    if (seconds > 0) spot.secondStamp.Add(static_cast<uint32_t>(seconds));
    else if (seconds < 0) spot.secondStamp.Add(static_cast<float>(seconds));
}

bool IsHoldOver(const CoverSpot& spot) { return spot.holdUntil < EnemyGameTime(); }
