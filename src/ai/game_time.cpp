#include "ai/game_time.h"

#include <algorithm>
#include <cmath>

GameTime g_enemyTime{0, GameTime::kClockStartWhole};

namespace {
GameTime s_second{0, GameTime::kClockStartWhole};

constexpr float kTwoTo32 = 4294967296.0f;
// The largest stamp as one count of 2^-20 units.
constexpr uint64_t kMaxTicks = (static_cast<uint64_t>(GameTime::kMaxWhole) << GameTime::kFractionBits) |
                               GameTime::kFractionMask;

// The value of a stamp, exact in a double (at most 52 significant bits).
double ValueOf(const GameTime& t) {
    constexpr double kFractionUnit = 1.0 / (1u << GameTime::kFractionBits);
    return static_cast<double>(t.whole) + static_cast<double>(t.fraction) * kFractionUnit;
}

// A non-negative amount below 2^32 split as the addition takes it: the whole
// part truncated towards zero, and the rest (computed in single precision) as
// truncated 2^-20 units.
struct SplitAmount {
    uint32_t whole;
    uint32_t fractionTicks;
};
SplitAmount Split(float amount) {
    const auto i = static_cast<uint32_t>(amount);
    const float f = amount - static_cast<float>(i);   // 0 <= f < 1
    return {i, static_cast<uint32_t>(static_cast<double>(f) * 1048576.0)};
}
}  // namespace

void GameTime::Add(uint32_t n) {
    whole = n < kMaxWhole - whole ? whole + n : kMaxWhole;
}

void GameTime::SetAndAdd(GameTime& out, const GameTime& time, uint32_t n) {
    out = time;
    out.Add(n);
}

GameTime GameTime::Plus(uint32_t n) const {
    GameTime copy = *this;
    copy.Add(n);
    return copy;
}

void GameTime::Add(float amount) {
    if (!std::isfinite(amount)) return;   // a broken frame time must not poison the clock
    if (amount < 0.0f) {
        // Nothing adds a negative amount on purpose; step back by the same
        // truncated amount a positive one would add, and stop at zero.
        const float back = -amount;
        const uint64_t now = (static_cast<uint64_t>(whole) << kFractionBits) + fraction;
        uint64_t step = now;
        if (back < kTwoTo32) {
            const SplitAmount s = Split(back);
            step = (static_cast<uint64_t>(s.whole) << kFractionBits) + s.fractionTicks;
        }
        // A hand-written "never" stamp (fraction above 2^20) stays a stamp.
        const uint64_t left = step >= now ? 0 : std::min(now - step, kMaxTicks);
        whole = static_cast<uint32_t>(left >> kFractionBits);
        fraction = static_cast<uint32_t>(left & kFractionMask);
        return;
    }
    if (amount >= kTwoTo32) {
        whole = kMaxWhole;
        return;
    }
    const SplitAmount s = Split(amount);
    // Summed in 64 bits so that even a fraction word above 2^20 (a "never"
    // stamp written by hand) carries instead of wrapping.
    const uint64_t t = static_cast<uint64_t>(fraction) + s.fractionTicks;
    const uint64_t sum = static_cast<uint64_t>(whole) + s.whole + (t >> kFractionBits);
    whole = sum < kMaxWhole ? static_cast<uint32_t>(sum) : kMaxWhole;
    fraction = static_cast<uint32_t>(t & kFractionMask);
}

float GameTime::Subtract(const GameTime& other) const {
    const auto a = static_cast<float>(ValueOf(*this));
    const auto b = static_cast<float>(ValueOf(other));
    return a - b;
}

float GameTime::SubtractScaled(const GameTime& other, float scale) const { return Subtract(other) / scale; }

GameTime& GetCurrentGameTime() { return g_enemyTime; }
GameTime& GetSecondGameClock() { return s_second; }

void ResetEnemyClocks() {
    g_enemyTime = GameTime{0, GameTime::kClockStartWhole};
    s_second = GameTime{0, GameTime::kClockStartWhole};
}

bool GameTime::IsAfterNow() const { return GetCurrentGameTime() < *this; }

float GameTime::Fraction(const GameTime& now, const GameTime& start, const GameTime& end) {
    if (start == end) return now.Less(start) ? 0.0f : 1.0f;
    const float f = static_cast<float>((ValueOf(now) - ValueOf(start)) / (ValueOf(end) - ValueOf(start)));
    return f < 0.0f ? 0.0f : (f > 1.0f ? 1.0f : f);
}
