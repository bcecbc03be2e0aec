/*
 * Builds an uncompressed AVI clip in memory, plus the tone and subtitle text that go with it.
 * Chunks are opened with a placeholder size and patched when closed, so nested ones must be closed
 * innermost first. The clip writer emits the stream headers, then a movie list in which each
 * solid-colour frame is followed by its share of every sound track, and collects index entries
 * along the way for the closing index chunk. Stream 0 is the video and the sound tracks follow in
 * order, a numbering that the headers and the data chunk tags must share.
 */
#include "datagen/movie_writer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace datagen {

namespace {

// Stores the low 16 bits, low byte first, as RIFF files require; higher bits are dropped.
void Put16(Bytes& b, uint32_t v) {
    b.push_back(static_cast<uint8_t>(v));
    b.push_back(static_cast<uint8_t>(v >> 8));
}
void Put32(Bytes& b, uint32_t v) {
    Put16(b, v & 0xFFFF);
    Put16(b, v >> 16);
}
void PutTag(Bytes& b, const char* tag) { b.insert(b.end(), tag, tag + 4); }
void Set32(Bytes& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// Starts a chunk (or a LIST when `list` is set) and returns where its size goes.
size_t Open(Bytes& b, const char* tag, const char* list = nullptr) {
    PutTag(b, list != nullptr ? "LIST" : tag);
    const size_t at = b.size();
    Put32(b, 0);
    if (list != nullptr) PutTag(b, list);
    return at;
}
// The size counts neither the tag nor the size field itself, nor the padding byte that keeps
// chunks on even positions. With the size field at 100 and 3 payload bytes, the buffer ends at
// 107, so 3 is stored and one zero follows. An enclosing list, closed later, does count that zero.
void Close(Bytes& b, size_t sizeAt) {
    Set32(b, sizeAt, static_cast<uint32_t>(b.size() - sizeAt - 4));
    if (b.size() % 2 != 0) b.push_back(0);
}

void StreamHeader(Bytes& b, const char* type, const char* handler, uint32_t scale, uint32_t rate, uint32_t length,
                  uint32_t bufferSize, uint32_t sampleSize, uint32_t width, uint32_t height) {
    const size_t at = Open(b, "strh");
    PutTag(b, type);
    if (handler != nullptr) {
        PutTag(b, handler);
    } else {
        Put32(b, 0);
    }
    Put32(b, 0);      // flags
    Put32(b, 0);      // priority, language
    Put32(b, 0);      // initial frames
    // Rate divided by scale gives the units per second, and length is counted in those units:
    // frames for video, samples for sound.
    Put32(b, scale);
    Put32(b, rate);
    Put32(b, 0);      // start
    Put32(b, length);
    Put32(b, bufferSize);
    Put32(b, 0xFFFFFFFFu);  // quality
    Put32(b, sampleSize);
    Put16(b, 0);
    Put16(b, 0);
    Put16(b, width);
    Put16(b, height);
    Close(b, at);
}

}  // namespace

Bytes BuildMovieClip(const MovieClipSpec& spec) {
    // Bitmap rows are padded to a multiple of four bytes: a width of 5 needs 15 bytes and takes
    // 16.
    const uint32_t rowBytes = (spec.width * 3 + 3) & ~3u;
    const uint32_t imageBytes = rowBytes * spec.height;
    const uint32_t frames = static_cast<uint32_t>(spec.frameColours.size());
    const uint32_t tracks = static_cast<uint32_t>(spec.soundTracks.size());
    // Zero falls back to 30, which also protects the divisions by fps below.
    const uint32_t fps = spec.framesPerSecond > 0 ? spec.framesPerSecond : 30;
    Bytes b;
    PutTag(b, "RIFF");
    Put32(b, 0);
    PutTag(b, "AVI ");
    const size_t hdrl = Open(b, nullptr, "hdrl");
    {
        const size_t avih = Open(b, "avih");
        // Microseconds per frame, rounded down: 33333 at 30 frames per second.
        Put32(b, 1000000 / fps);
        Put32(b, imageBytes * fps);
        Put32(b, 0);
        Put32(b, 0x10);  // has an index
        Put32(b, frames);
        Put32(b, 0);
        Put32(b, 1 + tracks);
        Put32(b, imageBytes);
        Put32(b, spec.width);
        Put32(b, spec.height);
        for (int i = 0; i < 4; ++i) Put32(b, 0);
        Close(b, avih);
    }
    {
        const size_t strl = Open(b, nullptr, "strl");
        StreamHeader(b, "vids", "DIB ", 1, fps, frames, imageBytes, 0, spec.width, spec.height);
        const size_t strf = Open(b, "strf");
        Put32(b, 40);
        Put32(b, spec.width);
        Put32(b, spec.height);  // positive: bottom-up rows
        Put16(b, 1);
        Put16(b, 24);
        Put32(b, 0);  // uncompressed
        Put32(b, imageBytes);
        for (int i = 0; i < 4; ++i) Put32(b, 0);
        Close(b, strf);
        Close(b, strl);
    }
    for (const std::vector<int16_t>& track : spec.soundTracks) {
        const size_t strl = Open(b, nullptr, "strl");
        const uint32_t rate = static_cast<uint32_t>(spec.soundRate);
        // Scale 2 with rate * 2 reduces to the plain sample rate. The sample size of 2 bytes marks
        // fixed-size samples, whereas the video stream passes 0 because each of its chunks is one
        // frame.
        StreamHeader(b, "auds", nullptr, 2, rate * 2, static_cast<uint32_t>(track.size()), rate * 2 / fps + 2, 2, 0,
                     0);
        const size_t strf = Open(b, "strf");
        Put16(b, 1);  // PCM
        Put16(b, 1);
        Put32(b, rate);
        Put32(b, rate * 2);
        Put16(b, 2);
        Put16(b, 16);
        Put16(b, 0);
        Close(b, strf);
        Close(b, strl);
    }
    Close(b, hdrl);

    struct IndexEntry {
        char tag[5];
        uint32_t offset, size;
    };
    std::vector<IndexEntry> index;
    const size_t movi = Open(b, nullptr, "movi");
    // Index offsets count from the list's "movi" tag, which sits just after the size field. The
    // first frame's chunk follows that four-byte tag, so its offset is 4.
    const size_t moviTag = movi + 4;
    // Per track, the number of samples already written.
    std::vector<size_t> soundAt(tracks, 0);
    for (uint32_t f = 0; f < frames; ++f) {
        const uint32_t colour = spec.frameColours[f];
        const size_t chunk = Open(b, "00db");
        const size_t payload = b.size();
        for (uint32_t y = 0; y < spec.height; ++y) {
            for (uint32_t x = 0; x < spec.width; ++x) {
                b.push_back(static_cast<uint8_t>(colour));        // blue
                b.push_back(static_cast<uint8_t>(colour >> 8));   // green
                b.push_back(static_cast<uint8_t>(colour >> 16));  // red
            }
            for (uint32_t pad = spec.width * 3; pad < rowBytes; ++pad) b.push_back(0);
        }
        // The recorded offset points at the chunk's tag, 4 bytes before its size field. The entry
        // is made before closing so that its size leaves out any padding byte.
        index.push_back({"00db", static_cast<uint32_t>(chunk - 4 - moviTag), static_cast<uint32_t>(b.size() - payload)});
        Close(b, chunk);
        for (uint32_t t = 0; t < tracks; ++t) {
            const std::vector<int16_t>& samples = spec.soundTracks[t];
            // The end is computed from the start of the clip, not added up per frame, so rounding
            // never accumulates: 1000 samples per second at 30 frames per second ends at 33, 66,
            // then 100. The last frame takes whatever is left of the track.
            const size_t end = f + 1 == frames ? samples.size()
                                               : std::min(samples.size(), static_cast<size_t>(spec.soundRate) * (f + 1) / fps);
            // A track that has run out gets no chunk for this frame, not an empty one.
            if (end <= soundAt[t]) continue;
            char tag[5];
            // Sound tracks are numbered from 1 because stream 0 is the video, so the first track's
            // chunks are tagged "01wb".
            std::snprintf(tag, sizeof tag, "%02uwb", t + 1);
            const size_t sound = Open(b, tag);
            const size_t start = b.size();
            for (size_t i = soundAt[t]; i < end; ++i) Put16(b, static_cast<uint16_t>(samples[i]));
            IndexEntry e{};
            std::memcpy(e.tag, tag, 5);
            e.offset = static_cast<uint32_t>(sound - 4 - moviTag);
            e.size = static_cast<uint32_t>(b.size() - start);
            index.push_back(e);
            Close(b, sound);
            soundAt[t] = end;
        }
    }
    Close(b, movi);
    const size_t idx1 = Open(b, "idx1");
    for (const IndexEntry& e : index) {
        PutTag(b, e.tag);
        Put32(b, 0x10);  // key frame
        Put32(b, e.offset);
        Put32(b, e.size);
    }
    Close(b, idx1);
    // The outer RIFF size is patched last, when the total is known; it leaves out the 8 bytes of
    // its own tag and size field.
    Set32(b, 4, static_cast<uint32_t>(b.size() - 8));
    return b;
}

// The sample count is rounded down. The peak of 8000 is about a quarter of the 16-bit range, so
// the conversion cannot overflow.
std::vector<int16_t> MovieTone(int32_t rate, float hertz, float seconds) {
    const size_t count = static_cast<size_t>(static_cast<float>(rate) * seconds);
    std::vector<int16_t> samples(count);
    for (size_t i = 0; i < count; ++i)
        samples[i] = static_cast<int16_t>(8000.0 * std::sin(2.0 * M_PI * hertz * static_cast<double>(i) / rate));
    return samples;
}

std::string BuildSubtitleFile(const std::vector<std::pair<std::string, std::string>>& lines) {
    std::string text;
    // Keys and cues are copied without escaping, so a backslash followed by n in a cue reaches the
    // file as those two characters.
    for (const auto& [key, cues] : lines) text += key + " = \"" + cues + "\"\r\n";
    return text;
}

MovieClipSpec DemoIntroMovie() {
    MovieClipSpec spec;
    // The colour is 0xRRGGBB and is written blue first, so each pixel becomes the bytes C0 60 30.
    // At 30 frames per second the 30 frames last as long as the one-second tone.
    spec.frameColours.assign(30, 0x3060C0u);
    spec.soundTracks.push_back(MovieTone(spec.soundRate, 330.0f, 1.0f));
    return spec;
}

std::string DemoIntroSubtitles() { return BuildSubtitleFile({{"lang_english", "\\(0.5)Hello\\nWorld"}}); }

}  // namespace datagen
