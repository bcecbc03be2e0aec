// Writes music files (sound/music_format.h): the sequence file with its
// tables, instruments, presets, labels and sequences, and the sample file of
// the music's sample banks; and the demo's music.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "datagen/res_writer.h"
#include "sound/music_format.h"

namespace datagen {

struct MusicSpec {
    struct Sequence {
        int32_t id = 1;
        uint32_t tempoUs = 500000;
        uint32_t ticksPerBeat = kMusicDefaultTicksPerBeat;
        std::vector<Bytes> tracks;   // MIDI event streams
    };
    struct Preset {
        uint8_t bank = 0;
        uint8_t program = 0;
        std::vector<MusicPresetZone> zones;
    };
    struct Sample {
        Bytes bank;                  // a sample bank
        int32_t loopStart = 0;
        int32_t loopEnd = 0;
        uint8_t rootKey = 60;
        int8_t fineTune = 0;
    };
    int32_t version = kMusicFileVersion;
    std::vector<Sequence> sequences;
    std::vector<uint32_t> labels;    // track byte offsets
    std::vector<MusicStreamGroup> streamGroups;
    std::vector<std::vector<MusicInstrumentZone>> instruments;
    std::vector<Preset> presets;
    std::vector<Sample> samples;
};

Bytes BuildMusicFile(const MusicSpec& spec);
Bytes BuildSampleFile(const MusicSpec& spec);

// Track bytes: a delta time and events.
void PutDelta(Bytes& track, uint32_t ticks);
// An instrument zone of the whole key and velocity range playing `sample`
// with root key `root`: a fast attack, full sustain and a short release.
MusicInstrumentZone PlainZone(int32_t sample, int32_t root);
// A preset zone of the whole range naming `instrument`.
MusicPresetZone WholePresetZone(int32_t instrument);

// The demo's music "demo": one sequence (tempo 500,000 us, one track: program
// 0, note 69 at velocity 100 for one beat, then register 3 set and a jump back
// to label 0), one 440 Hz sample of root key 69. Under the data folder:
// "music\demo\demo.mus" and "music\demo\demo.sam".
inline constexpr const char* kDemoMusicName = "demo";
inline constexpr const char* kDemoMusicSequencePath = "music\\demo\\demo.mus";
inline constexpr const char* kDemoMusicSamplePath = "music\\demo\\demo.sam";
MusicSpec DemoMusic();

}  // namespace datagen
