#include "ai/game_time.h"

#include <cmath>

namespace {
GameTime s_current;
GameTime s_second;
}  // namespace

GameTime GameTime::FromTicks(int64_t ticks) {
    GameTime t;
    t.whole = static_cast<int32_t>(ticks >> kFractionBits);   // arithmetic shift: floor
    t.fraction = static_cast<uint32_t>(ticks & kFractionMask);
    return t;
}

void GameTime::Add(GameTime& stamp, float amount) {
    if (!std::isfinite(amount)) return;   // a broken frame time must not poison the clock
    const auto delta = static_cast<int64_t>(std::llround(static_cast<double>(amount) * (1 << kFractionBits)));
    stamp = FromTicks(stamp.Ticks() + delta);
}

float GameTime::Subtract(const GameTime& stamp, const GameTime& other) {
    return static_cast<float>(static_cast<double>(stamp.Ticks() - other.Ticks()) / (1 << kFractionBits));
}

GameTime& GetCurrentGameTime() { return s_current; }
GameTime& GetSecondGameClock() { return s_second; }
