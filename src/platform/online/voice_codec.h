// The online stand-in's voice: what the microphone records while recording
// runs, compressed for the wire, and the partner's frames back to samples.
//
// The game's side of voice is 16-bit mono at 11,025 Hz. The codec is Opus at
// 12 kHz (mono, 20 ms frames, made for speech); libswresample converts to and
// from 11,025 Hz. A compressed buffer is a run of records {length byte, that
// many bytes of one Opus packet}; a length of 0 never occurs.
//
// Capture is SDL's audio capture; a headless run (and a machine without a
// microphone) gets a 300 Hz tone instead, timed by the platform clock, so a
// driven clock gives the same samples on every run. Main thread only.
#pragma once
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

struct OpusEncoder;
struct OpusDecoder;
struct SwrContext;

namespace stm {

constexpr int32_t kVoiceRate = 11025;
constexpr int32_t kVoiceCodecRate = 12000;
constexpr int32_t kVoiceFrameSamples = kVoiceCodecRate / 50;   // 20 ms at the codec's rate
constexpr size_t kVoicePacketMax = 255;                        // one record's packet
constexpr int32_t kVoiceToneHz = 300;

// Where recorded samples come from (11,025 Hz, 16-bit mono).
class VoiceSource {
public:
    virtual ~VoiceSource() = default;
    // Up to `max` samples recorded since the last read.
    virtual size_t Read(int16_t* out, size_t max) = 0;
};
// SDL's capture device (null when none opens), or the tone from now on.
std::unique_ptr<VoiceSource> OpenCaptureDevice();
std::unique_ptr<VoiceSource> MakeToneSource();

// Samples in, records out.
class VoiceEncoder {
public:
    VoiceEncoder();
    ~VoiceEncoder();
    VoiceEncoder(const VoiceEncoder&) = delete;
    VoiceEncoder& operator=(const VoiceEncoder&) = delete;
    bool Ok() const { return m_encoder != nullptr && m_resampler != nullptr; }
    // Encodes every whole frame the samples complete.
    void Push(const int16_t* samples, size_t count);
    // Bytes of whole records waiting.
    size_t Available() const { return m_bytes; }
    // Takes whole records up to `capacity` bytes; false when the first does not fit.
    bool Take(uint8_t* out, size_t capacity, size_t* written);
    void Clear();

private:
    ::OpusEncoder* m_encoder = nullptr;
    ::SwrContext* m_resampler = nullptr;
    std::vector<int16_t> m_pending;                 // at the codec's rate
    std::deque<std::vector<uint8_t>> m_records;     // each with its length byte
    size_t m_bytes = 0;
};

// Records in, samples out.
class VoiceDecoder {
public:
    enum class Result { kOk, kCorrupt, kTooSmall };
    VoiceDecoder();
    ~VoiceDecoder();
    VoiceDecoder(const VoiceDecoder&) = delete;
    VoiceDecoder& operator=(const VoiceDecoder&) = delete;
    bool Ok() const { return m_decoder != nullptr && m_resampler != nullptr; }
    // Decodes the records of `bytes` into at most `capacity` bytes of samples
    // at `out`. A record that runs past the end or that Opus refuses makes
    // the whole buffer corrupt; output beyond `capacity` makes it too small.
    // Either way nothing is written.
    Result Decode(const uint8_t* bytes, size_t size, uint8_t* out, size_t capacity, size_t* written);

private:
    ::OpusDecoder* m_decoder = nullptr;
    ::SwrContext* m_resampler = nullptr;
};

}  // namespace stm
