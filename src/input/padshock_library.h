// The rumble library file ("padshocklib.tfb"): named effects of up to eight
// tracks of keys, read by the input layer and written by the demo-data
// builder. All words little-endian:
//
//   0            a word not read
//   4            count: number of effects
//   8 + 8 i      entry i: a word not read, then the offset of effect i's
//                record from the start of the file
//
// Entries are sorted by effect name, ascending without regard to case (the
// look-up halves the range). An effect record, from its start:
//
//   0            8 bytes not read
//   8            name, NUL-terminated within its 64 bytes
//   72           trackCount (at most 8)
//   76           loopMode: 0 plays once, 1 loops between loopStart and loopEnd
//   80, 84       loopStart, loopEnd (float seconds)
//   96           the tracks, one after the other
//
// A track: keyCount n, kind (1 keys joined linearly, 2 each key holds until
// the next), a word not read, bias, gain (floats), then n keys {time, value}
// (floats): 5 + 2 n words.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace padshock {

constexpr uint32_t kCountOffset = 4;
constexpr uint32_t kDirectoryOffset = 8;
constexpr uint32_t kEntrySize = 8;
constexpr uint32_t kNameOffset = 8;
constexpr uint32_t kNameSize = 64;
constexpr uint32_t kTrackCountOffset = 72;
constexpr uint32_t kLoopModeOffset = 76;
constexpr uint32_t kLoopStartOffset = 80;
constexpr uint32_t kLoopEndOffset = 84;
constexpr uint32_t kTracksOffset = 96;
constexpr uint32_t kTrackHeaderWords = 5;
constexpr uint32_t kMaxTracks = 8;

constexpr uint32_t kTrackLinear = 1;
constexpr uint32_t kTrackStep = 2;

struct Key {
    float time = 0.0f;
    float value = 0.0f;
};

struct Track {
    uint32_t kind = 0;
    float bias = 0.0f;
    float gain = 1.0f;
    std::vector<Key> keys;
};

struct Effect {
    std::string name;
    uint32_t loopMode = 0;
    float loopStart = 0.0f;
    float loopEnd = 0.0f;
    std::vector<Track> tracks;
};

// Reads a whole library file. Every count and offset is checked against the
// size before it is followed; false (with the reason in `why`) for a file
// that does not hold what it says.
bool ParseLibrary(const uint8_t* data, uint32_t size, std::vector<Effect>* out, std::string* why);

}  // namespace padshock
