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
// (channels 0-8, at the world's origin: it names no object), the demo point
// crate object as its one actor with 2 bones (channels 9-39), one camera
// track (40-55) and one event channel (56, event id 7 rising on frame 10,
// receiver key kDemoCinematicEventKey); 60 frames, the subtitle "Guide: demo
// line" in language 0 on frame 5, the end marker. The stream takes the
// camera (its config byte 0 is set), so player 0 looks through the
// cinematic camera for those frames (passes 30 to 90 of the demo run). The
// shot starts where the game camera has settled behind the hero by then
// (the pictures' view, demo_render::kViewPosition), looking at the point 150
// above the hero's start; it holds there to frame kDemoCinematicHoldFrames,
// then pushes slowly in along its line of sight (a tenth of the way by the
// last frame), so it keeps the game camera's heading (due south) and its
// right axis (west) all along. The track is flagged active on every frame;
// its field of view across the display's width is the game camera's 60
// degrees up and down on the demo's 4:3 display.
inline constexpr int32_t kDemoCinematicFrames = 60;
inline constexpr int32_t kDemoCinematicEventId = 7;
inline constexpr int32_t kDemoCinematicEventKey = 9950;
inline constexpr uint32_t kDemoCinematicCameraTrack = 40;
inline constexpr uint32_t kDemoCinematicEventChannel = 56;
inline constexpr int32_t kDemoCinematicHoldFrames = 32;
inline constexpr float kDemoCinematicPushIn = 0.1f;
inline constexpr float kDemoCinematicFov = 1.3121067f;
Bytes DemoCinematicData();
// The camera track's place and Euler angles on a frame (0 .. 59).
struct DemoCinematicShot {
    float position[3] = {};
    float angles[3] = {};
};
DemoCinematicShot DemoCinematicShotAt(int32_t frame);

}  // namespace datagen
