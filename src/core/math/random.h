// The small random sources of gameplay code. Neither is thread-safe; both are
// driven from the game thread.
#pragma once
#include <cstdint>

namespace qel {

// Additive lagged Fibonacci generator over table[1..55]. Its owner seeds the
// table and places i and j before the first call.
struct RandomGenerator {
    int32_t i = 0;
    int32_t j = 0;
    uint32_t table[56] = {};
    uint32_t lastSeed = 0;

    uint32_t Next();
    // i = s mod 55 + 1, j = s mod 18 + 1, table[55] down to table[1] = s,
    // s * 16807, ... (mod 2^31 - 1).
    void Seed(uint32_t s);
    // min + Next() mod (max - min + 1) in unsigned 32-bit arithmetic; over the
    // full 32-bit range (a divisor of 0) min + Next().
    int32_t NextInt(int32_t min, int32_t max);
    // min + (max - min) * (low 23 bits of Next()) / 8388607: max is reachable.
    float NextFloat(float min, float max);
};

// The game's global generator, seeded with 1 when first used; its owner may
// seed it again.
RandomGenerator& GlobalRandomGenerator();

// lo + (hi - lo) * sin(u * pi), u uniform in [0, 1]: values near hi are the most
// likely. Advances one shared seed.
float RandomSine(float lo, float hi);
void SetRandomSineSeed(uint32_t seed);
uint32_t GetRandomSineSeed();
// Advances the shared seed (seed x 1103515245 + 12345) and returns the new one.
// Every draw of that generator goes through here (RandomSine, AddRandomSpread,
// the instance-event spreads, the decal angles), so they form one sequence.
// Game thread only.
uint32_t NextRandomSineSeed();
// Bits 16-30 of the next shared seed: 0 to 0x7FFF. Used by the visual
// effects.
inline uint32_t NextRandom15() { return (NextRandomSineSeed() >> 16) & 0x7FFFu; }

// The C run time's generator as the game was built against it (seed x 214013 +
// 2531011, bits 16-30 of the new seed), so that code which draws with rand()
// gets the same range (0 to kRandMax) and the same sequence on every platform.
// Game thread only.
inline constexpr int32_t kRandMax = 0x7FFF;
int32_t Rand();
void SeedRand(uint32_t seed);

}  // namespace qel
