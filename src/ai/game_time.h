// Game-time stamps: whole units of 1/30-second frames and a 20-bit fraction,
// so that adding many small frame times neither drifts nor loses the fraction.
// Both words are unsigned; a stamp's value is whole + fraction * 2^-20.
#pragma once
#include <cstdint>

struct GameTime {
    static constexpr uint32_t kFractionBits = 20;
    static constexpr uint32_t kFractionMask = (1u << kFractionBits) - 1;
    static constexpr uint32_t kMaxWhole = 0xFFFFFFFFu;
    // Where the enemy clocks start, so that a zeroed stamp lies well in the past.
    static constexpr uint32_t kClockStartWhole = 1000;

    uint32_t fraction = 0;   // below 2^20 after any operation here
    uint32_t whole = 0;

    // Adds n whole units, saturating at kMaxWhole; the fraction is unchanged.
    // Pass an unsigned count (1u) or a float: a plain int literal is ambiguous.
    void Add(uint32_t n);
    // A copy with Add(n) applied.
    GameTime Plus(uint32_t n) const;
    // out = time, then out.Add(n).
    static void SetAndAdd(GameTime& out, const GameTime& time, uint32_t n);
    // Adds a fractional amount of units: the fraction is truncated to 2^-20
    // units and carried into whole, which saturates at kMaxWhole. A negative
    // amount moves the stamp back by the same truncated amount, stopping at
    // zero; a non-finite amount is ignored.
    void Add(float amount);

    // this - other in units: each stamp is rounded to a float first, so the
    // precision is that of a float at the clock's magnitude.
    float Subtract(const GameTime& other) const;
    // (this - other) / scale, the difference taken as in Subtract.
    float SubtractScaled(const GameTime& other, float scale) const;

    // The stamp in whole units (the fraction read as 2^-20 of a unit).
    float ToSeconds() const {
        return static_cast<float>(whole) + static_cast<float>(fraction) * 9.5367431640625e-07f;
    }
    // The stamp lies after the current game time (the enemy clock).
    bool IsAfterNow() const;
    // (now - start) / (end - start) clamped to 0..1, each stamp read as whole
    // units and fraction; with start equal to end, 0.0 before it and 1.0 at
    // or after it.
    static float Fraction(const GameTime& now, const GameTime& start, const GameTime& end);

    // Whole first, then fraction, both unsigned.
    bool Less(const GameTime& other) const {
        return whole < other.whole || (whole == other.whole && fraction < other.fraction);
    }
    bool GreaterOrEqual(const GameTime& other) const { return !Less(other); }


    friend bool operator<(const GameTime& a, const GameTime& b) { return a.Less(b); }
    friend bool operator>(const GameTime& a, const GameTime& b) { return b.Less(a); }
    friend bool operator==(const GameTime& a, const GameTime& b) {
        return a.whole == b.whole && a.fraction == b.fraction;
    }
};

// The two game clocks the enemy and combat steps advance once a frame; both
// start at kClockStartWhole whole units. The current game time is the enemy
// clock every enemy state reads as now (g_enemyTime; the accessors below all
// name this one clock).
extern GameTime g_enemyTime;
GameTime& GetCurrentGameTime();
GameTime& GetSecondGameClock();
inline GameTime& EnemyGameTime() { return GetCurrentGameTime(); }
// Both clocks back to {0, kClockStartWhole}: the enemy system's set-up at
// level start and the game flow's reset.
void ResetEnemyClocks();
