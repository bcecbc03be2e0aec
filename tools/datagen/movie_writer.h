// Writes the movie files the movie player opens: a clip of uncompressed
// pictures (24-bit, bottom-up) and 16-bit PCM sound tracks in an AVI container,
// which the video layer reads through FFmpeg without any encoder; and the
// movie's subtitle file (".sch").
#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "datagen/res_writer.h"

namespace datagen {

struct MovieClipSpec {
    uint32_t width = 64;
    uint32_t height = 48;
    uint32_t framesPerSecond = 30;
    // One solid colour (0xRRGGBB) per frame.
    std::vector<uint32_t> frameColours;
    // Sound tracks, each mono 16-bit at soundRate, in file order.
    int32_t soundRate = 22050;
    std::vector<std::vector<int16_t>> soundTracks;
};

// The clip as an AVI file.
Bytes BuildMovieClip(const MovieClipSpec& spec);
// `seconds` of a sine tone at `hertz` (amplitude 8000).
std::vector<int16_t> MovieTone(int32_t rate, float hertz, float seconds);

// A subtitle file: one line per (language key, cue text), the text in double quotes.
std::string BuildSubtitleFile(const std::vector<std::pair<std::string, std::string>>& lines);

// The demo's intro: 1 s, 30 frames of one colour, a 330 Hz tone, and its
// subtitles ("Hello" and "World" from 0.5 s in English).
MovieClipSpec DemoIntroMovie();
std::string DemoIntroSubtitles();
inline constexpr const char* kDemoIntroMoviePath = "movies/intro.bik";
inline constexpr const char* kDemoIntroSubtitlePath = "movies/intro.sch";

}  // namespace datagen
