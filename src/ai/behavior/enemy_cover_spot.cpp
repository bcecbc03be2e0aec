/*
 * Draws random waiting times for a cover spot, writes them as stamps counted from now, and moves
 * the spot's mode on when the enemy is to stand up.
 */
#include "ai/behavior/enemy_cover_spot.h"

#include "ai/behavior/enemy_tactical_points.h"
#include "core/math/random.h"

int32_t CoverSpot_Draw(int32_t min, int32_t max) {
    if (max < min) return min;
    // Worked out in 64 bits, because the full int32_t range has 2^32 values. For 2 to 5 the span
    // is 4, and a random 10 leaves remainder 2 and gives 4.
    const uint64_t span = static_cast<uint64_t>(static_cast<int64_t>(max) - min) + 1;
    const uint64_t r = qel::GlobalRandomGenerator().Next();
    return static_cast<int32_t>(min + static_cast<int64_t>(r % span));
}

namespace {

GameTime NowPlus(int32_t units) {
    GameTime stamp = EnemyGameTime();
    // The tuning's "seconds" are whole clock units, as the stamps count them.
    if (units > 0) stamp.Add(static_cast<uint32_t>(units));
    else if (units < 0) stamp.Add(static_cast<float>(units));
    return stamp;
}

}  // namespace

void RestartSecondStamp(CoverSpot& spot, int32_t min, int32_t max) { spot.secondStamp = NowPlus(CoverSpot_Draw(min, max)); }

void SetHoldTime(CoverSpot& spot, int32_t min, int32_t max) { spot.holdUntil = NowPlus(CoverSpot_Draw(min, max)); }

void StandUpRule(const Instance* instance, CoverSpot& spot) {
    if (spot.mode == 3) {
        spot.mode = 2;
    } else if (spot.mode == 4) {
        if (IsLowCoverSpot(instance, spot)) {
            spot.mode = 1;
            // Without at-cover data both bounds are 0, so the second stamp becomes now.
            const EnemyAtCoverData* data = GetAtCoverData(instance);
            RestartSecondStamp(spot, data != nullptr ? data->secondMin : 0, data != nullptr ? data->secondMax : 0);
        } else {
            spot.mode = 5;
        }
    }
}

// The comparison is strict: at exactly holdUntil the hold still counts.
bool IsHoldOver(const CoverSpot& spot) { return spot.holdUntil < EnemyGameTime(); }
