#include "core/math/random.h"

#include <cmath>

#include "core/math/scalar.h"

namespace qel {

uint32_t RandomGenerator::Next() {
    // An owner that never seeded the positions would index outside the table.
    if (i < 1 || i > 55) i = 55;
    if (j < 1 || j > 55) j = 55;
    table[j] += table[i];
    const uint32_t result = table[j];
    --j;
    --i;
    if (j == 0) {
        j = 55;
        // Seeds that start both indices together bring them to 0 together.
        if (i == 0) i = 55;
    } else if (i == 0) {
        i = 55;
    }
    return result;
}

void RandomGenerator::Seed(uint32_t s) {
    i = static_cast<int32_t>(s % 55 + 1);
    j = static_cast<int32_t>(s % 18 + 1);
    lastSeed = s;
    uint64_t x = s;
    for (int k = 55; k >= 1; --k) {
        table[k] = static_cast<uint32_t>(x);
        x = (x * 16807u) % 2147483647u;
    }
}

RandomGenerator& GlobalRandomGenerator() {
    static RandomGenerator generator = [] {
        RandomGenerator g;
        g.Seed(1);
        return g;
    }();
    return generator;
}

int32_t RandomGenerator::NextInt(int32_t min, int32_t max) {
    const uint32_t span = static_cast<uint32_t>(max) - static_cast<uint32_t>(min) + 1u;
    const uint32_t n = Next();
    return static_cast<int32_t>(static_cast<uint32_t>(min) + (span ? n % span : n));
}

float RandomGenerator::NextFloat(float min, float max) {
    const float fraction = static_cast<float>(Next() & 0x7FFFFFu) / 8388607.0f;
    return min + (max - min) * fraction;
}

namespace {
uint32_t s_randomSineSeed = 0;
}  // namespace

void SetRandomSineSeed(uint32_t seed) { s_randomSineSeed = seed; }

uint32_t GetRandomSineSeed() { return s_randomSineSeed; }

uint32_t NextRandomSineSeed() {
    s_randomSineSeed = s_randomSineSeed * 1103515245u + 12345u;
    return s_randomSineSeed;
}

float RandomSine(float lo, float hi) {
    const double u = static_cast<double>((NextRandomSineSeed() >> 16) & 0x7FFFu) / 32767.0;
    const float s = static_cast<float>(std::sin(u * kPi));
    return lo + (hi - lo) * s;
}

namespace {
uint32_t s_randSeed = 1;
}  // namespace

int32_t Rand() {
    s_randSeed = s_randSeed * 214013u + 2531011u;
    return static_cast<int32_t>((s_randSeed >> 16) & 0x7FFFu);
}

void SeedRand(uint32_t seed) { s_randSeed = seed; }

}  // namespace qel
