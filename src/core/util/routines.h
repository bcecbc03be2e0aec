// Small value helpers shared by gameplay, effects and the render backend.
#pragma once
#include <cstdint>

#include "core/math/vector.h"

namespace qel {

// Unpacks 0xAARRGGBB into (red, green, blue, alpha), each byte times 1/255.
Vector4& ColorFromARGB(Vector4& out, uint32_t argb);

// Two unsigned counters read as a ratio.
struct CounterPair {
    uint32_t dividend = 0;
    uint32_t divisor = 0;
};
// dividend / divisor, or 0 while the divisor is 0.
float CounterPair_GetFraction(const CounterPair& pair);

// True when b is greater than a.
bool UInt64IsGreater(uint64_t a, uint64_t b);

struct BoundingBox {
    Vector3 minimum;
    Vector3 maximum;
    // Grows the box to take in the point (x, y, z).
    void Extend(const Vector3& point);
};

// Parameter t of the projection of p onto the line a-b (0 for a zero-length line)
// and the point a + t(b - a). With clamp, t <= 0 gives exactly a (t = 0) and
// t >= 1 exactly b (t = 1); otherwise t is returned unclamped.
float ClosestPointOnLine(Vector3& out, const Vector3& a, const Vector3& b, const Vector3& p, bool clamp);

// Four summed sine waves over the ground plane, one per lane.
struct WaveSet {
    Vector4 waveNumberX;
    Vector4 waveNumberY;
    Vector4 amplitude;
    Vector4 phase;
};
// Sum of amplitude x (sin(kx x + ky y + phase) - 1): the surface never rises
// above 0 and dips by up to twice the summed amplitudes.
float WaveSet_GetHeight(const WaveSet& waves, const Vector3& position);

// True when any of x, y, z differs from the kept position (w ignored).
bool PositionChanged(const Vector3& kept, const Vector3& position);

// A record of accumulated effects: six values, two four-lane vectors and three
// flag bytes.
struct AccumulationRecord {
    float values[6] = {};
    Vector4 vectors[2];
    uint8_t flags[3] = {};

    // Adds the other's values and vectors and ORs its flags in.
    AccumulationRecord& Add(const AccumulationRecord& other);
};

// A walk over packed 16-bit entries: the low 12 bits are an index, the top
// four a kind. Entries of 4096 or more (a kind other than 0) are not indices
// and Next skips them.
class PackedEntryIterator {
public:
    PackedEntryIterator(const uint16_t* entries, int32_t count, int32_t base)
        : m_at(entries), m_end(entries != nullptr && count > 0 ? entries + count : entries), m_base(base) {}
    bool Done() const { return m_at == m_end; }
    uint16_t Entry() const { return *m_at; }
    int32_t Index() const { return *m_at & 0xFFF; }
    int32_t Kind() const { return *m_at >> 12; }
    int32_t PlusBase() const { return *m_at + m_base; }
    // Moves to the next entry below 4096 (or the end).
    void Next() {
        if (m_at == m_end) return;
        ++m_at;
        while (m_at != m_end && *m_at >= 0x1000) ++m_at;
    }

private:
    const uint16_t* m_at;
    const uint16_t* m_end;
    int32_t m_base;
};

// A span of a buffer: {start, 0 used, start + length}.
struct ByteSpan {
    uint8_t* start = nullptr;
    int32_t used = 0;
    uint8_t* end = nullptr;
};
ByteSpan MakeByteSpan(uint8_t* start, int32_t length);

// value + amount kept within [low, high] (a NaN sum gives low).
float AddAndClamp(float value, float amount, float low, float high);

// A table row found by two 16-bit keys.
struct KeyPairEntry {
    uint16_t key1 = 0;
    uint16_t key2 = 0;
    int32_t value = 0;
};
// The first of `count` rows with both keys; null when none has them (or the
// table is null or empty).
const KeyPairEntry* FindEntryByKeyPair(const KeyPairEntry* table, int32_t count, uint16_t key1, uint16_t key2);

// A slot's state record: two flag bytes, two words and the index of what the
// slot refers to (-1: nothing).
struct SlotStateRecord {
    uint8_t flagA = 0;
    uint8_t flagB = 0;
    int32_t wordA = 0;
    int32_t wordB = 0;
    int32_t index = -1;
    // Both bytes and both words 0, the index -1.
    void Reset();
};

// A state word whose value 2 (just started) settles to 1 (running); any other
// value is left alone. Null does nothing.
void SettleStartedState(int32_t* state);

// A flag word with the copy taken when it was last saved.
struct SavedFlagWord {
    uint32_t flags = 0;
    uint32_t saved = 0;
    void Save() { saved = flags; }
    // True while the flags still equal the saved copy.
    bool MatchesSaved() const { return flags == saved; }
};

// Four words of a record and four global words, kept together so that both
// return at once.
struct SavedWordSet {
    uint32_t words[4] = {};
    uint32_t globals[4] = {};
};
// Takes the record's four words and the four globals into the set. A null
// record or global slot is skipped (its saved value stays 0).
void SaveWordSet(SavedWordSet& set, const uint32_t* words, uint32_t* const globals[4]);
// Writes the set back into the record's four words and the four globals; null
// targets are skipped.
void RestoreWordSet(const SavedWordSet& set, uint32_t* words, uint32_t* const globals[4]);

}  // namespace qel
