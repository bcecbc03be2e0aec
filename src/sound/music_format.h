// Music files: the sequence file (".mus") and the sample file (".sam") of a
// music NAME, found as "music\NAME\NAME.mus" and ".sam" under the data root;
// a streamed file "music\NAME\NAME.mul" under the data folder may go with
// them. The demo builder writes them from this header and the music loader
// reads them; this is the one definition. All words little-endian; every
// offset counts from the start of the sequence file.
//
// Sequence file:
//   +0..+7   zero
//   +8       int32 version (276; another version loads all the same)
//   +12..+23 zero
//   +24      int32 sequence count      +28 int32 stream-group count
//   +32      zero                      +36 int32 offset of the stream-group table
//   +40      zero                      +44 int32 offset of the label table (int32
//            track byte offsets; a label's index must keep its word inside the file)
//   +48      int32 sample count        +52 int32 instrument count
//   +56      int32 preset count
//   +60      the sequence table {int32 id, int32 offset} x sequence count, then
//            the instrument offsets, the preset offsets, then the sample
//            descriptors (MusicSampleDescriptor) back to back.
// Preset (at its offset): 20 bytes zero, +20 u8 bank, +24 u8 program, +28 int32
//   zone count, then MusicPresetZone x count from +32.
// Instrument: 20 bytes zero, +20 int32 zone count, MusicInstrumentZone x count from +24.
// Stream group: MusicStreamGroup, one per group of consecutive channels of
//   the streamed file.
// Sequence: "QSMa", +4 int32 tempo in microseconds per quarter note, +8 int32
//   ticks per quarter note (0: 96), +12 u16 track count, +14 u16 zero, from +16
//   one int32 offset per track from the sequence's start. A track is a MIDI
//   event stream (meta events: 0xFF, a type byte, a one-byte length, data)
//   running at most to the end of the file.
// Sample file: the bytes of every sample, each descriptor's range one sample
//   bank (platform/audio/sample_bank.h).
#pragma once
#include <cstddef>
#include <cstdint>

inline constexpr int32_t kMusicFileVersion = 276;
inline constexpr uint32_t kMusicHeaderBytes = 60;
inline constexpr uint32_t kMusicDefaultTicksPerBeat = 96;

struct MusicFileHeader {
    uint32_t reserved0[2];
    int32_t version;              // 8
    uint32_t reserved12[3];
    int32_t sequenceCount;        // 24
    int32_t streamGroupCount;     // 28
    uint32_t reserved32;
    int32_t streamGroups;         // 36
    uint32_t reserved40;
    int32_t labels;               // 44
    int32_t sampleCount;          // 48
    int32_t instrumentCount;      // 52
    int32_t presetCount;          // 56
};
static_assert(sizeof(MusicFileHeader) == kMusicHeaderBytes);
static_assert(offsetof(MusicFileHeader, streamGroups) == 36 && offsetof(MusicFileHeader, labels) == 44 &&
              offsetof(MusicFileHeader, presetCount) == 56);

struct MusicSequenceEntry {
    int32_t id;
    int32_t offset;
};

struct MusicSampleDescriptor {
    uint32_t reserved0[5];
    int32_t dataOffset;           // 20: in the sample file
    int32_t loopStart;            // 24: in samples
    int32_t dataSize;             // 28
    int32_t loopEnd;              // 32: 0 = no loop
    uint8_t rootKey;              // 36: the sample's root key
    int8_t fineTune;              // 37: in 1/256 semitone
    uint8_t reserved38[10];
    uint32_t wave;                // 48: written zero; the loader keeps the waves apart
};
static_assert(sizeof(MusicSampleDescriptor) == 52);
static_assert(offsetof(MusicSampleDescriptor, dataOffset) == 20 && offsetof(MusicSampleDescriptor, loopEnd) == 32 &&
              offsetof(MusicSampleDescriptor, wave) == 48);

inline constexpr uint32_t kMusicPresetBankOffset = 20;
inline constexpr uint32_t kMusicPresetProgramOffset = 24;
inline constexpr uint32_t kMusicPresetZoneCountOffset = 28;
inline constexpr uint32_t kMusicPresetZonesOffset = 32;
inline constexpr uint32_t kMusicInstrumentZoneCountOffset = 20;
inline constexpr uint32_t kMusicInstrumentZonesOffset = 24;

struct MusicPresetZone {
    uint32_t reserved;
    uint8_t keyLow, keyHigh, velocityLow, velocityHigh;
    int32_t instrument;
};
static_assert(sizeof(MusicPresetZone) == 12);

struct MusicInstrumentZone {
    int32_t tune;                 // 0: 1/256 semitone
    int32_t unused4;
    float pan;                    // 8: 0..1
    int32_t keyScaling;           // 12: cents per key from key 60
    int32_t keyScalesDecay;       // 16
    float delay, attack, hold;    // 20, 24, 28
    float decay;                  // 32: seconds per 100 levels
    float sustain;                // 36
    float release;                // 40: seconds per 100 levels
    float attenuation;            // 44: x 0.375 levels
    float vibratoDelay;           // 48
    float vibratoRate;            // 52: Hz
    float vibratoDepth;           // 56: 1/256 semitone
    int32_t rootKey;              // 60: above 127 the sample's
    uint8_t keyLow, keyHigh, velocityLow, velocityHigh;   // 64
    int32_t sample;               // 68
    float priority;               // 72: 0..1
    float modDelay, modAttack, modHold, modDecay, modSustain, modRelease;   // 76..96
    float modPitch;               // 100: 1/256 semitone at full modulation
};
static_assert(sizeof(MusicInstrumentZone) == 104);
static_assert(offsetof(MusicInstrumentZone, rootKey) == 60 && offsetof(MusicInstrumentZone, sample) == 68 &&
              offsetof(MusicInstrumentZone, modDelay) == 76 && offsetof(MusicInstrumentZone, modPitch) == 100);

struct MusicStreamGroup {
    uint32_t reserved0[2];
    int32_t channels;             // 8: below 2 one mono channel, panned
    uint32_t reserved12[3];
    int32_t beatMs;               // 24: written at run time
    float volumeA;                // 28
    float volumeB;                // 32
    float volumeBTarget;          // 36
    float volumeBRate;            // 40
    float volumeBSeconds;         // 44
    int32_t volumeBActive;        // 48
    float volumeC;                // 52
    uint32_t reserved56;
    float pan;                    // 60
    float panTarget;              // 64
    float panRate;                // 68
    float panSeconds;             // 72
    int32_t panActive;            // 76
    uint32_t runtime80[2];        // 80: the group's sound values at run time (kept apart)
};
static_assert(sizeof(MusicStreamGroup) == 88);
static_assert(offsetof(MusicStreamGroup, beatMs) == 24 && offsetof(MusicStreamGroup, volumeC) == 52 &&
              offsetof(MusicStreamGroup, pan) == 60 && offsetof(MusicStreamGroup, panActive) == 76);

inline constexpr uint32_t kMusicSequenceHeaderBytes = 16;
