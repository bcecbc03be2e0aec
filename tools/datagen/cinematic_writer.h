// Writes cinematic data (sound/cinematic_data.h): the preamble and header from
// a spec, frames from raw channel words or from per-frame channel values
// (run-length coded: a held value as one run, changing values as a run that
// carries a float every frame), and the end marker.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "datagen/res_writer.h"
#include "sound/cinematic_data.h"

namespace datagen {

// The header's records as the reader gives them back; channel counts follow
// from them. Actors' end positions are written when `withEnds` is set.
struct CinematicSpec {
    CinematicHeader header;
    bool withEnds = false;
};

// Preamble and header, padded to the first frame's 16-byte boundary.
Bytes BuildCinematicHeader(const CinematicSpec& spec);
// One frame at `offset` (its start, a multiple of 16): size, number, the
// channel words, the subtitle length and text, padding to 16.
Bytes BuildCinematicFrame(int32_t number, const std::vector<uint32_t>& channelWords, const std::string& subtitle);
// The end marker frame.
Bytes BuildCinematicEnd();
// Float bits as a word.
uint32_t FloatWord(float value);
// Run-length codes `values[frame][channel]` into frames 0.., each with its
// subtitle (empty: none), and the end marker.
Bytes BuildCinematicFrames(const std::vector<std::vector<float>>& values, const std::vector<std::string>& subtitles);
// Header, frames and end marker in one block.
Bytes BuildCinematicData(const CinematicSpec& spec, const std::vector<std::vector<float>>& values,
                         const std::vector<std::string>& subtitles);

// The demo's cinematic ("cinstream\demo_cine.mul"): unit 1 with one origin
// (channels 0-8), the demo point crate object as its one actor with 2 bones
// (channels 9-39) and one event channel (40, event id 7 rising on frame 10,
// receiver key kDemoCinematicEventKey); no camera track, so the player's
// camera stays the game camera; 60 frames, the subtitle "Guide: demo line"
// in language 0 on frame 5, the end marker.
inline constexpr int32_t kDemoCinematicFrames = 60;
inline constexpr int32_t kDemoCinematicEventId = 7;
inline constexpr int32_t kDemoCinematicEventKey = 9950;
Bytes DemoCinematicData();

}  // namespace datagen
