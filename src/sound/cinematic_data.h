// The cinematic data a multiplexed stream carries in its kind-1 blocks (or a
// whole cinematic held in memory): a preamble, the header with the origins,
// actors, camera tracks and event channels, then 16-byte aligned frames of
// run-length coded float channels with per-frame subtitle text. All words are
// 32-bit little-endian, floats IEEE single. The bytes are outside data: every
// count, offset and size is checked against what is there before it is used,
// and data that cannot be right is refused with the reason, never read past.
// Main thread only.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/math/matrix.h"

// Layout of the preamble and the header (offsets from the data's start).
inline constexpr uint32_t kCinematicPreambleBytes = 12;   // two unread words, then H
inline constexpr uint32_t kCinematicHeaderSkip = 64;      // unread bytes at the header's start
inline constexpr uint32_t kCinematicMaxCameraTracks = 8;
inline constexpr uint32_t kCinematicOriginChannels = 9;
inline constexpr uint32_t kCinematicBoneChannels = 14;
inline constexpr uint32_t kCinematicActorExtraChannels = 3;
inline constexpr uint32_t kCinematicAttachmentChannels = 10;
inline constexpr uint32_t kCinematicCameraChannels = 16;
inline constexpr uint32_t kCinematicFrameAlign = 16;
inline constexpr int32_t kCinematicEndMarker = -1;
// Run words: flags in the top 4 bits, length in the low 28.
inline constexpr uint32_t kCinematicRunLengthMask = 0x0FFFFFFFu;
inline constexpr uint32_t kCinematicRunFlagsMask = 0xF0000000u;
// A subtitle length at or above this is bad data.
inline constexpr uint32_t kCinematicBadSubtitleLength = 4095;
inline constexpr size_t kCinematicSubtitleCharacters = 255;
// A camera track's 16 channels from its first: position (0-2), Euler angles
// in radians (3-5), scale (6-8; a negative component turns the explicit
// angles off), field of view in radians (9), the freeze flag (10: bit 0, read
// on the first track only), the track flags (11: 0x4 the active track, 0x8
// find the stream unit under the camera), 12-15 reserved (written 0).
inline constexpr uint32_t kCinematicCameraPosition = 0;
inline constexpr uint32_t kCinematicCameraAngles = 3;
inline constexpr uint32_t kCinematicCameraScale = 6;
inline constexpr uint32_t kCinematicCameraFov = 9;
inline constexpr uint32_t kCinematicFreezeChannelOffset = 10;
inline constexpr uint32_t kCinematicCameraFlags = 11;
// Actor object ids of the two players (objects whose names begin
// "co_kestra" and "co_orrun" become these).
inline constexpr int32_t kCinematicPlayer0 = -1;
inline constexpr int32_t kCinematicPlayer1 = -2;

struct CinematicOriginEntry {
    int32_t unitId = 0;
    int32_t objectId = 0;
    int32_t firstChannel = 0;
};

struct CinematicAttachmentEntry {
    int32_t ids[2] = {};
    bool flag = false;
    int32_t words[3] = {};
};

struct CinematicActorEntry {
    int32_t objectId = 0;
    int32_t introId = -1;   // -1: the actor is the object itself
    int32_t kept = 0;       // the word kept with the actor
    int32_t firstChannel = 0;   // where its channels begin in the table (laid out in header order)
    std::vector<qel::Matrix4> bones;   // last column forced to 0, 0, 0, 1
    std::vector<CinematicAttachmentEntry> attachments;
    int32_t extraChannels = 0;
    bool hasEnd = false;
    float endPosition[3] = {};
    float endOrientation[3] = {};
};

struct CinematicEventEntry {
    int32_t eventId = 0;
    int32_t channel = 0;
};

struct CinematicHeader {
    uint32_t headerEnd = 0;   // H: where the first frame begins (before alignment)
    int32_t unitId = 0;
    std::vector<CinematicOriginEntry> origins;
    std::vector<CinematicActorEntry> actors;
    std::vector<int32_t> cameraTracks;   // each track's first channel
    int32_t eventReceiverKey = 0;
    std::vector<CinematicEventEntry> events;
    uint32_t channelCount = 0;
};

// Parses the preamble and header at the start of `data` (`size` bytes, at
// least H). `maxFrameBytes` is the most one frame may take (the ring's
// capacity): a channel table no frame could carry is refused. False with the
// reason in `why` for anything that does not fit.
bool CINE_ParseHeader(const uint8_t* data, uint32_t size, uint32_t maxFrameBytes, CinematicHeader* header,
                      std::string* why);

// Where the first frame begins: H rounded up to 16.
uint32_t CINE_FirstFrameOffset(uint32_t headerEnd);

// One channel: its previous and current value (both the first frame's after
// the first frame) and its run.
struct CinematicChannelState {
    float previous = 0.0f;
    float current = 0.0f;
    uint32_t framesLeft = 0;
    uint32_t flags = 0;
};

// Bytes the decoder reads frames from: a ring (size a power of two) or a
// linear block (mask 0), read from `read` while `available` bytes are there.
struct CinematicBytes {
    const uint8_t* base = nullptr;
    uint32_t size = 0;
    uint32_t mask = 0;        // size - 1 for a ring, 0 for a linear block
    uint32_t read = 0;        // offset of the next byte (ring: wrapped by the mask)
    uint32_t available = 0;   // bytes present from read on
};

// What a frame gives its caller: subtitle lines by language, the events that
// rose and the freeze flag.
class ICinematicFrameSink {
public:
    virtual ~ICinematicFrameSink() = default;
    // One line of a subtitle entry (the speaker before ": " dropped).
    virtual void SubtitleLine(int32_t language, const char* line) = 0;
    // The length was 4095 or more: the text is skipped.
    virtual void BadSubtitle() = 0;
    virtual void Event(int32_t eventId) = 0;
};

class CinematicFrameDecoder {
public:
    enum class Result { kDecoded, kWaiting, kEnd, kBad };
    // The channel table of `header`, all zero.
    void Reset(const CinematicHeader& header);
    // Decodes the next frame from `bytes` (its read position at the frame's
    // 16-byte boundary, `offset` bytes from the data's start): kWaiting when
    // the frame is not all there yet (nothing consumed), kEnd at the end
    // marker (the values stay), kBad (with `why`) for a frame that is larger
    // than `maxFrameBytes` or does not cover its runs. On kDecoded and kEnd
    // the read position moves past the frame and its padding. A frame whose
    // size word, body and padding could not all be in the ring at once is bad.
    Result Decode(CinematicBytes& bytes, uint64_t& offset, uint32_t maxFrameBytes, ICinematicFrameSink* sink,
                  std::string* why);

    const std::vector<CinematicChannelState>& Channels() const { return m_channels; }
    float Previous(uint32_t channel) const { return channel < m_channels.size() ? m_channels[channel].previous : 0.0f; }
    float Current(uint32_t channel) const { return channel < m_channels.size() ? m_channels[channel].current : 0.0f; }
    int32_t FrameNumber() const { return m_frameNumber; }
    bool ActorsFrozen() const { return m_frozen; }
    int32_t FramesDecoded() const { return m_decoded; }

private:
    const CinematicHeader* m_header = nullptr;
    std::vector<CinematicChannelState> m_channels;
    int32_t m_frameNumber = 0;
    int32_t m_decoded = 0;
    bool m_frozen = false;
};

// The stream time smoother: the last 10 (time, frame time) pairs predict the
// time now; the time used moves 0.15 of the way from the prediction toward the
// stream's time, held within one frame of it and never going back.
class CinematicTimeSmoother {
public:
    static constexpr int32_t kPairs = 10;
    static constexpr float kStep = 0.15f;
    // The time to decode to, given the stream's time and the frame time.
    float Next(float streamTime, float frameTime);
    // The mean of the stored times plus the mean rate between consecutive
    // ones times (frame time + half the summed frame times); the last stored
    // time with less than 0.001 summed.
    float Predict(float frameTime) const;
    int32_t Stored() const { return m_stored; }

private:
    void Store(float time, float frameTime);
    float m_times[kPairs] = {};
    float m_frameTimes[kPairs] = {};
    int32_t m_count = 0;    // pairs held (at most kPairs)
    int32_t m_next = 0;     // slot the next pair goes to
    int32_t m_stored = 0;   // pairs stored since start
    float m_last = 0.0f;
};
