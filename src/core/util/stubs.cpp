/*
 * Small routines on raw memory, flag words and random values; the first three return what they
 * were given or changed.
 */
#include "core/util/stubs.h"

#include <cstring>
#include <new>

#include "core/math/random.h"

namespace qel {

void* ZeroTwoWords(void* object) {
    // The object must have at least 8 writable bytes.
    std::memset(object, 0, 2 * sizeof(uint32_t));
    return object;
}

void* FreeSecondArgument(void* first, void* second) {
    // Releases raw storage only; no destructor runs.
    if (second) ::operator delete(second);
    return first;
}

uint32_t ClearFlagBit15(uint32_t& flags) {
    if (flags & 0x8000u) flags &= ~0x8000u;
    return flags;
}

float AddRandomSpread(float a, float b) {
    // No spread draws no seed, and a negative a is returned unclamped.
    if (b == 0.0f) return a;
    const uint32_t seed = NextRandomSineSeed();
    const float r = float((seed >> 16) & 0x7FFFu);
    // Maps r from 0..32767 to a - b..a + b: with a 10 and b 2, 0 gives 8 and 32767 gives 12.
    const float result = a + (-b + r / 32767.0f * (2.0f * b));
    return result < 0.0f ? 0.0f : result;
}

}  // namespace qel
