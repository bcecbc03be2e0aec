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
// shot stands west of the hero's start, where the game camera stands
// behind the hero once the walkthrough has turned it east (pass 30 to 34),
// and looks east along the yard at the hero and the crate beyond it; it
// moves slowly in and down, always looking due east, so the walkthrough's
// stick, which the camera turns, means what it means under the game
// camera. The track is flagged active on every frame, with a field of view
// of 75 degrees across the display's width (about the game camera's 60
// degrees up and down on a 4:3 display).
inline constexpr int32_t kDemoCinematicFrames = 60;
inline constexpr int32_t kDemoCinematicEventId = 7;
inline constexpr int32_t kDemoCinematicEventKey = 9950;
inline constexpr uint32_t kDemoCinematicCameraTrack = 40;
inline constexpr uint32_t kDemoCinematicEventChannel = 56;
inline constexpr float kDemoCinematicShotFrom[3] = {-878.0f, -200.0f, 346.0f};
inline constexpr float kDemoCinematicShotTo[3] = {-700.0f, -200.0f, 300.0f};
inline constexpr float kDemoCinematicShotLook[3] = {0.0f, -200.0f, 150.0f};
inline constexpr float kDemoCinematicFov = 1.3090f;
Bytes DemoCinematicData();
// The camera track's place and Euler angles on a frame (0 .. 59).
struct DemoCinematicShot {
    float position[3] = {};
    float angles[3] = {};
};
DemoCinematicShot DemoCinematicShotAt(int32_t frame);

}  // namespace datagen
