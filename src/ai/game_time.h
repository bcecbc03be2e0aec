// Game-time stamps: whole units of 1/30-second frames and a 20-bit fraction,
// so that adding many small frame times neither drifts nor loses the fraction.
#pragma once
#include <cstdint>

struct GameTime {
    static constexpr uint32_t kFractionBits = 20;
    static constexpr uint32_t kFractionMask = (1u << kFractionBits) - 1;

    uint32_t fraction = 0;   // below 2^20
    int32_t whole = 0;

    // Adds a (possibly fractional, possibly negative) number of units.
    static void Add(GameTime& stamp, float amount);
    // stamp - other in units.
    static float Subtract(const GameTime& stamp, const GameTime& other);
    // The stamp as one number of 2^-20 units.
    int64_t Ticks() const { return (static_cast<int64_t>(whole) << kFractionBits) + fraction; }
    static GameTime FromTicks(int64_t ticks);

    friend bool operator<(const GameTime& a, const GameTime& b) { return a.Ticks() < b.Ticks(); }
    friend bool operator>(const GameTime& a, const GameTime& b) { return b < a; }
    friend bool operator==(const GameTime& a, const GameTime& b) { return a.Ticks() == b.Ticks(); }
};

// The two game clocks the enemy and combat steps advance once a frame.
GameTime& GetCurrentGameTime();
GameTime& GetSecondGameClock();
