// The cover spot an AtCover behaviour holds: the cover point, its point id
// and area (-1 none), the at-cover mode and its two time stamps, with the
// operations the rest behaviours use on it. Main thread only.
#pragma once
#include <cstdint>

#include "ai/game_time.h"
#include "core/math/vector.h"

struct CoverSpot {
    qel::Vector3 point;
    int32_t pointId = -1;
    int32_t area = -1;
    int32_t mode = 0;
    GameTime holdUntil{};
    GameTime secondStamp{};
};

// min + r mod (max - min + 1) for a random r; bounds from object data may be
// reversed, and then the draw gives min (no modulo of 0 or a negative span).
int32_t CoverSpot_Draw(int32_t min, int32_t max);
// secondStamp = now + a draw between min and max whole units (what the
// tuning calls seconds: the stamps' whole part).
void RestartSecondStamp(CoverSpot& spot, int32_t min, int32_t max);
// The enemy has settled at the spot: mode 4 or 5.
inline bool IsSettled(const CoverSpot& spot) { return spot.mode == 4 || spot.mode == 5; }
// holdUntil lies before now.
bool IsHoldOver(const CoverSpot& spot);
// holdUntil = now + a draw between min and max whole units (both ends).
void SetHoldTime(CoverSpot& spot, int32_t min, int32_t max);
struct Instance;
// The stand-up rule: mode 3 becomes 2; mode 4 becomes 1 at a low cover (its
// second stamp restarted from the at-cover data's second-stamp range), else
// 5; other modes stay.
void StandUpRule(const Instance* instance, CoverSpot& spot);
