// IMA ADPCM in 36-byte units of one channel: bytes 0-1 the first sample
// (int16), byte 2 the step index (0-88), byte 3 unused, bytes 4-35 the codes,
// two a byte, low nibble first. A unit decodes to exactly 64 samples; sample 0
// is the header sample, code 0 is ignored and codes 1-63 give samples 1-63.
// The decode tables are built once (AdpcmBuildTables); the decoders build them
// on first use when nobody has.
#pragma once
#include <cstdint>

namespace qel::audio {

inline constexpr uint32_t kAdpcmUnitBytes = 36;
inline constexpr uint32_t kAdpcmUnitSamples = 64;

struct AdpcmTables {
    int16_t step[89];        // the standard step table, entries above 8191 taken as 8191, times 4
    int16_t nibble[16];      // the difference factor of a code: (2 x (c & 7) + 1) x 2048, negated by bit 3
    int32_t pair[256][2];    // the nibble factors of a code byte: low nibble, high nibble
    int8_t indexStep[8];     // how the step index moves for c & 7
    bool built = false;
};

// Builds the tables (idempotent).
void AdpcmBuildTables();
const AdpcmTables& AdpcmGetTables();

// Decodes one unit into 64 samples, four lanes at a time: the differences
// from tables of every (step index, code) pair, then each group of four
// summed with saturating 16-bit additions in two passes. A step index byte
// above 88 (it comes from the file) is taken as 88.
void AdpcmDecodeUnit(const uint8_t* unit, int16_t* out);
// The same rules one sample at a time (multiplying each difference out and
// summing each sample on its own): what the fast decoder must equal, for the
// tests and the benchmark.
void AdpcmDecodeUnitReference(const uint8_t* unit, int16_t* out);
// Encodes 64 samples (fewer: the rest are taken as the last one) into one unit
// that AdpcmDecodeUnit reads back closely; for the demo builder and tests.
void AdpcmEncodeUnit(const int16_t* samples, uint32_t count, uint8_t* unit);

}  // namespace qel::audio
