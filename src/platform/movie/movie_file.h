// The movie layer: one open movie file with its picture and one sound track,
// decoded frame by frame in step with the platform clock. Shaped after what the
// movie player expects of a video library: the size, frame rate, frame number
// and sound-track count of the file, a wait that says whether the next frame is
// due yet, a decode that says when a late frame should be skipped, a copy of the
// picture into a caller's buffer in one of several pixel formats, a volume and a
// pause. The sound of the chosen track is handed out as 16-bit mono samples for
// the caller's mixer. Main thread only.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace qel::movie {

// Pixel formats of CopyToBuffer (the byte order in memory is the little-endian
// word's: A8R8G8B8 is B, G, R, A).
inline constexpr uint32_t kCopyFormatR8G8B8 = 1;
inline constexpr uint32_t kCopyFormatX8R8G8B8 = 3;
inline constexpr uint32_t kCopyFormatA8R8G8B8 = 5;
inline constexpr uint32_t kCopyFormatA4R4G4B4 = 7;
inline constexpr uint32_t kCopyFormatX1R5G5B5 = 9;
inline constexpr uint32_t kCopyFormatR5G6B5 = 10;
// Or'ed into the format: copy every line (the only way copies are made here).
inline constexpr uint32_t kCopyAll = 0x80000000u;
// Bytes per pixel of a copy format; 0 for one this layer cannot write.
uint32_t CopyFormatBytes(uint32_t format);

// Sides above this are refused at open: nothing is allocated from a size the
// file claims beyond it.
inline constexpr uint32_t kMaxMovieSide = 8192;
// The full volume of SetVolume.
inline constexpr int32_t kFullVolume = 32768;

class MovieFile {
public:
    // Opens `path` (a path on disk) with sound track `soundTrack` (the n-th
    // sound stream of the file). Null, with the reason in `error`, when FFmpeg
    // refuses the file, it has no picture, or its size is 0 or above
    // kMaxMovieSide. A track the file does not have gives a movie without
    // sound whose HasSoundTrack(soundTrack) is false. Only plain files are
    // read: a file naming other resources (playlists, URLs) cannot reach them.
    static std::unique_ptr<MovieFile> Open(const std::string& path, int32_t soundTrack, std::string* error);
    ~MovieFile();
    MovieFile(const MovieFile&) = delete;
    MovieFile& operator=(const MovieFile&) = delete;

    uint32_t Width() const { return m_width; }
    uint32_t Height() const { return m_height; }
    // Frames per FrameRateDiv seconds.
    uint32_t FrameRate() const { return m_rateNum; }
    uint32_t FrameRateDiv() const { return m_rateDen; }
    // The frame DoFrame decodes next, from 0; reaches Frames() after the last.
    uint32_t FrameNum() const { return m_next; }
    // Frames in the file (as its header says, corrected when the data ends
    // earlier).
    uint32_t Frames() const { return m_frames; }
    int32_t SoundTrackCount() const { return m_trackCount; }
    bool HasSoundTrack(int32_t track) const { return track >= 0 && track < m_trackCount; }
    // The track whose sound plays (-1: none).
    int32_t SoundTrack() const { return m_track; }

    // True while the next frame is not due yet (always false while paused: a
    // paused movie does not advance, and its caller does not wait on it).
    bool Wait() const;
    // Decodes the frame FrameNum() names (after the last one: from the first
    // again). True when that frame is already more than a frame late and should
    // be skipped (NextFrame, then DoFrame again). A frame the data lacks ends
    // the movie there.
    bool DoFrame();
    // Moves on to the next frame.
    void NextFrame();
    // The decoded picture into `dest` (`destPitch` bytes per line, `destHeight`
    // lines) in `format` (kCopyFormat..., kCopyAll may be or'ed in). 0 on
    // success; -1 when nothing was decoded, the format is unknown or the
    // buffer is smaller than the picture.
    int32_t CopyToBuffer(void* dest, uint32_t destPitch, uint32_t destHeight, uint32_t format) const;
    // Volume of a track, kFullVolume = unchanged; only the playing track has one.
    void SetVolume(int32_t track, int32_t volume);
    int32_t Volume() const { return m_volume; }
    // Pausing holds the frame clock (the time paused is not counted).
    void Pause(bool paused);
    bool Paused() const { return m_paused; }

    // The sound decoded so far and not yet taken, 16-bit mono at SoundRate()
    // with the volume applied; returns the samples written (at most `count`).
    size_t ReadSound(int16_t* out, size_t count);
    size_t SoundAvailable() const;
    int32_t SoundRate() const { return m_soundRate; }

private:
    struct Impl;
    MovieFile();
    int64_t Now() const;
    int64_t DueTime(uint32_t frame) const;
    bool DecodeNext();
    void Rewind();
    std::unique_ptr<Impl> m_impl;
    uint32_t m_width = 0;
    uint32_t m_height = 0;
    uint32_t m_rateNum = 30;
    uint32_t m_rateDen = 1;
    uint32_t m_next = 0;
    uint32_t m_frames = 0;
    int32_t m_trackCount = 0;
    int32_t m_track = -1;
    int32_t m_volume = kFullVolume;
    int32_t m_soundRate = 0;
    bool m_paused = false;
    bool m_decoded = false;
    int64_t m_start = 0;  // clock microseconds at which the first frame was due (paused time added)
    int64_t m_pausedAt = 0;
    uint32_t m_clockFrames = 0;  // frames advanced since open, loops included
};

// The player's pause call on an open movie: non-zero pauses, 0 resumes. A
// null movie is ignored.
inline void BinkPause(MovieFile* movie, int32_t pause) {
    if (movie != nullptr) movie->Pause(pause != 0);
}


}  // namespace qel::movie
