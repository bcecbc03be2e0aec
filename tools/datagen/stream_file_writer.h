// Writes multiplexed stream files (sound/multiplex_stream_format.h): the
// header area with its record, then 16-aligned blocks of audio (IMA ADPCM
// units per channel), cinematic data and skipped kinds.
#pragma once
#include <cstdint>
#include <vector>

#include "datagen/res_writer.h"
#include "sound/multiplex_stream_format.h"

namespace datagen {

struct StreamBlockSpec {
    uint32_t kind = kStreamBlockAudio;
    Bytes payload;
};

struct MultiplexStreamSpec {
    MultiplexStreamHeader header{};
    std::vector<StreamBlockSpec> blocks;
};

// The header record of a stream of `channels` at `rate` whose audio ends at
// `end` samples and lasts `frames` frames; no loop, no resume, gains 1.
MultiplexStreamHeader StreamHeader(int32_t rate, uint32_t channels, int32_t end, float frames);
// The 36-byte units of `samples` (a last partial unit filled with silence).
Bytes AdpcmUnits(const std::vector<int16_t>& samples);
// An audio block: its audio header and each channel's units in turn (the
// channels' shares must be equal).
StreamBlockSpec AudioBlock(const std::vector<Bytes>& channelUnits);
Bytes BuildMultiplexStreamFile(const MultiplexStreamSpec& spec);

// The demo's streams, in the language folder: "audio\streams\demo_speech.mul"
// (one channel, 22,050 Hz, 2 s of a 660 Hz tone in four audio blocks with a
// skipped block after the first) and "cinstream\demo_cine.mul" (a full
// cinematic: 2.2 s of audio and the demo cinematic's data, DemoCinematicData,
// in two blocks) with its resource file "cinstream\demo_cine.res" (no sections).
inline constexpr const char* kDemoSpeechStreamPath = "audio\\streams\\demo_speech.mul";
inline constexpr const char* kDemoCinematicStreamPath = "cinstream\\demo_cine.mul";
inline constexpr const char* kDemoCinematicResourcePath = "cinstream\\demo_cine.res";
MultiplexStreamSpec DemoSpeechStream();
MultiplexStreamSpec DemoCinematicStream();

}  // namespace datagen
