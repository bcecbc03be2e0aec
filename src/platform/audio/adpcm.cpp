#include "platform/audio/adpcm.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace qel::audio {
namespace {

constexpr int16_t kStandardSteps[89] = {
    7,     8,     9,     10,    11,    12,    13,    14,    16,    17,    19,    21,    23,    25,    28,
    31,    34,    37,    41,    45,    50,    55,    60,    66,    73,    80,    88,    97,    107,   118,
    130,   143,   157,   173,   190,   209,   230,   253,   279,   307,   337,   371,   408,   449,   494,
    544,   598,   658,   724,   796,   876,   963,   1060,  1166,  1282,  1411,  1552,  1707,  1878,  2066,
    2272,  2499,  2749,  3024,  3327,  3660,  4026,  4428,  4871,  5358,  5894,  6484,  7132,  7845,  8630,
    9493,  10442, 11487, 12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767};

AdpcmTables s_tables;
std::once_flag s_once;

void Build() {
    for (int i = 0; i < 89; ++i) s_tables.step[i] = static_cast<int16_t>(std::min<int>(kStandardSteps[i], 8191) * 4);
    for (int c = 0; c < 16; ++c) {
        const int magnitude = ((c & 1) ? 6144 : 2048) + 8192 * ((c >> 1) & 3);
        s_tables.nibble[c] = static_cast<int16_t>((c & 8) ? -magnitude : magnitude);
    }
    for (int b = 0; b < 256; ++b) {
        s_tables.pair[b][0] = s_tables.nibble[b & 15];
        s_tables.pair[b][1] = s_tables.nibble[b >> 4];
    }
    const int8_t moves[8] = {-1, -1, -1, -1, 2, 4, 6, 8};
    std::memcpy(s_tables.indexStep, moves, sizeof moves);
    s_tables.built = true;
}

int16_t Saturate(int32_t v) { return static_cast<int16_t>(std::clamp(v, -32768, 32767)); }

}  // namespace

void AdpcmBuildTables() { std::call_once(s_once, Build); }

const AdpcmTables& AdpcmGetTables() {
    AdpcmBuildTables();
    return s_tables;
}

namespace {

// The difference a code makes at a step index: the high half of a signed
// 16 x 16-bit product, so it rounds towards minus infinity.
int16_t Difference(const AdpcmTables& t, int code, int index) {
    return static_cast<int16_t>((static_cast<int32_t>(t.nibble[code]) * t.step[index]) >> 16);
}

// One group of four samples from its lanes' differences: the first lane adds
// the previous group's last sample (the first group's holds the unit's first
// sample), then running sums in two passes, each lane taking its neighbours'
// values from before the pass.
void Group(const int16_t differences[4], int16_t start, bool first, int16_t out[4]) {
    int16_t lane[4] = {differences[0], differences[1], differences[2], differences[3]};
    lane[0] = first ? start : Saturate(lane[0] + start);
    const int16_t a[4] = {lane[0], lane[1], lane[2], lane[3]};
    for (int k = 1; k < 4; ++k) lane[k] = Saturate(a[k] + a[k - 1]);
    const int16_t b[4] = {lane[0], lane[1], lane[2], lane[3]};
    for (int k = 2; k < 4; ++k) lane[k] = Saturate(b[k] + b[k - 2]);
    for (int k = 0; k < 4; ++k) out[k] = lane[k];
}

}  // namespace

void AdpcmDecodeUnit(const uint8_t* unit, int16_t* out) {
    const AdpcmTables& t = AdpcmGetTables();
    int16_t differences[64];
    int index = std::min<int>(unit[2], 88);
    differences[0] = 0;
    for (int n = 1; n < 64; ++n) {
        const uint8_t byte = unit[4 + n / 2];
        const int code = (n & 1) ? (byte >> 4) : (byte & 15);
        differences[n] = Difference(t, code, index);
        index = std::clamp(index + t.indexStep[code & 7], 0, 88);
    }
    const int16_t first = static_cast<int16_t>(unit[0] | (unit[1] << 8));
    int16_t previous = first;
    for (int g = 0; g < 64; g += 4) {
        Group(differences + g, previous, g == 0, out + g);
        previous = out[g + 3];
    }
}

void AdpcmEncodeUnit(const int16_t* samples, uint32_t count, uint8_t* unit) {
    const AdpcmTables& t = AdpcmGetTables();
    int16_t in[64];
    for (uint32_t i = 0; i < 64; ++i) in[i] = count == 0 ? 0 : samples[std::min(i, count - 1)];
    std::memset(unit, 0, kAdpcmUnitBytes);
    unit[0] = static_cast<uint8_t>(in[0] & 0xFF);
    unit[1] = static_cast<uint8_t>((in[0] >> 8) & 0xFF);
    int index = 0;
    int guessIndex = 0;
    for (int n = 1; n < 64; ++n) {
        const int delta = std::abs(in[n] - in[n - 1]);
        while (guessIndex < 88 && t.step[guessIndex] / 4 < delta / 2) ++guessIndex;
        if (n == 1) index = guessIndex;
    }
    unit[2] = static_cast<uint8_t>(index);
    // A greedy encoder that tracks the decoder: each code is the one whose
    // decoded sample lands nearest the input, given the decoder's state (the
    // codes after it still 0, which cannot change it).
    int16_t differences[4] = {0, 0, 0, 0};
    int16_t previous = in[0];
    int16_t decoded[4];
    for (int n = 1; n < 64; ++n) {
        const int k = n % 4;
        int best = 0;
        int bestError = 1 << 30;
        for (int code = 0; code < 16; ++code) {
            differences[k] = Difference(t, code, index);
            for (int j = k + 1; j < 4; ++j) differences[j] = 0;
            Group(differences, previous, n < 4, decoded);
            const int error = std::abs(decoded[k] - in[n]);
            if (error < bestError) {
                bestError = error;
                best = code;
            }
        }
        differences[k] = Difference(t, best, index);
        index = std::clamp(index + t.indexStep[best & 7], 0, 88);
        const int shift = 4 * (n & 1);
        unit[4 + n / 2] = static_cast<uint8_t>((unit[4 + n / 2] & ~(15 << shift)) | (best << shift));
        if (k == 3) {
            Group(differences, previous, n < 4, decoded);
            previous = decoded[3];
            for (int16_t& d : differences) d = 0;
        }
    }
}

}  // namespace qel::audio
