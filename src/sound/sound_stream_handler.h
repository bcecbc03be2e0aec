// The audio consumer of a multiplexed stream: it takes the audio payload of
// the stream's blocks, decodes its IMA ADPCM units into a decode ring per
// channel and keeps one looping voice per channel fed from them. Each voice
// plays its voice buffer in place (a mixer sound over the buffer's memory),
// so the handler follows the play position, refills behind it, handles the
// loop, notices starvation and reports prebuffering, the end and how loud
// each channel is. Main thread only.
#pragma once
#include <cstdint>
#include <optional>

#include "sound/media_stream.h"
#include "sound/stream_reading.h"
#include "sound/wave_section.h"

struct MultiplexStreamHeader;
struct SoundParams;
struct Sound3DBlock;
struct SoundBus;
struct SoundVoice;

namespace qel {

class MultiplexStreamImpl;
class RingBufferChain;

class SoundStreamHandler : public MediaStreamHandler {
public:
    virtual bool StartVoices() = 0;
    // True when done (the voices could be let go now).
    virtual bool ReleaseVoices() = 0;
    virtual bool IsPrebuffered() const = 0;
    virtual bool IsBeforeEnd() const = 0;
};

class SoundStreamHandlerImpl final : public SoundStreamHandler {
public:
    static constexpr int32_t kMaxChannels = 12;
    static constexpr uint32_t kReadBytesPerChannel = 54000;
    static constexpr int32_t kPrebufferSamples = 144000;
    static constexpr uint32_t kDecodeRingBytes = 11904;     // 93 decoded units of 128 bytes
    static constexpr uint32_t kVoiceBufferBytes = 288000;   // 144,000 16-bit samples
    static constexpr uint32_t kChannelBlockBytes = kDecodeRingBytes + kVoiceBufferBytes + 32;
    static constexpr uint32_t kDecodedUnitBytes = 128;
    // A voice buffer with less than this ahead of its play position holds
    // the stream up: no channel is fed that frame and the stream buffers.
    static constexpr uint32_t kShortBytes = 256;
    // The stream sound: the buffer's memory played in place, raw, low memory,
    // tags ignored, software, looping.
    static constexpr uint32_t kSoundMode = 0x1A041042;

    explicit SoundStreamHandlerImpl(MultiplexStreamImpl* stream) : m_stream(stream) {}
    ~SoundStreamHandlerImpl() override;
    SoundStreamHandlerImpl(const SoundStreamHandlerImpl&) = delete;
    SoundStreamHandlerImpl& operator=(const SoundStreamHandlerImpl&) = delete;

    // One voice per channel from its stream sound; false at the first channel
    // that gets none (those before keep theirs). More than one channel: they
    // start together on one mixer clock.
    bool StartVoices() override;
    bool ReleaseVoices() override;
    bool IsPrebuffered() const override;
    bool IsBeforeEnd() const override;

    // At the header: the read size (channels x 54,000 bytes) and the buffer
    // count (2); false with both 0 when the channels' blocks could not be had
    // from the stream buffer heap (none is kept then).
    bool AllocateBuffers(const MultiplexStreamHeader& header, uint32_t* readSize, uint32_t* bufferCount);
    // A channel's sound parameters, 3D block and bus, for its voice; an index
    // at or past the count is ignored.
    void SetChannelParams(int32_t channel, SoundParams* params, const Sound3DBlock* block, SoundBus* bus);
    // An audio block begins: the bytes of its payload (its channel data must
    // lie inside them).
    void BeginBlock(uint32_t payloadBytes) { m_blockLeft = payloadBytes; }
    // The demultiplexer's audio payload: bytes taken of the `count` offered
    // (at most the bytes left in the block). Audio whose channel data does
    // not split into whole units per channel inside the block stops the
    // stream; the rest of such a block is taken and dropped.
    uint32_t Feed(RingBufferChain& chain, uint32_t count);
    // Per frame: follows the play positions, feeds the voice buffers from the
    // decode rings and sets the stream's buffering flag.
    void Update(float dt);

    // The mixer goes before the stream: voices and sounds let go while it
    // still exists (the buffers stay until the stream is freed).
    void ReleaseSounds();

    int32_t GetChannelCount() const { return m_channels; }
    // The channel's voice (null before StartVoices or when it got none).
    SoundVoice* GetChannel(int32_t channel) const;
    // Samples of the channel that have played: those delivered less those
    // still ahead of the play position.
    int64_t GetPlayedSamples(int32_t channel) const;
    int64_t GetDeliveredSamples(int32_t channel) const;
    // The channel's gain: its voice's last volume, or before it has one its
    // parameters' volume (1 without any).
    float GetChannelGain(int32_t channel) const;
    // The channel's decode ring and voice buffer (tests).
    const RingBuffer* DecodeRing(int32_t channel) const;
    const VoiceBuffer* GetVoiceBuffer(int32_t channel) const;
    bool VoicesStarted() const { return m_started; }
    // The volume and pan music gives a channel of its streamed file (pan below
    // 0: none); the volume scales the channel's voice and a pan (0 left .. 1
    // right) replaces its speaker mix, from the next start or frame on.
    void SetChannelVolume(int32_t channel, float gain, float pan) {
        if (channel < 0 || channel >= kMaxChannels) return;
        m_musicGain[channel] = gain;
        m_musicPan[channel] = pan;
    }
    float GetChannelMusicGain(int32_t channel) const {
        return channel >= 0 && channel < kMaxChannels ? m_musicGain[channel] : 1.0f;
    }
    // Releasing voices may take frames (their channels end in the mixer's
    // update): this many more asks answer not done. Tests set it.
    int32_t releaseFrames = 0;

private:
    struct Channel {
        Wave sound;                          // the stream sound: the mixer's sound over the voice buffer
        SoundParams* params = nullptr;
        const Sound3DBlock* block = nullptr;
        SoundBus* bus = nullptr;
        SoundVoice* voice = nullptr;
        std::optional<RingBuffer> decode;
        std::optional<VoiceBuffer> buffer;
        void* memory = nullptr;              // the block from the stream buffer heap
        uint32_t discard = 0;                // bytes to drop from the decode ring before the next move
        uint32_t toMove = 0;                 // bytes still to move before the end (or loop end)
        uint32_t padding = 0;                // decoded bytes after the channel's data, to drop
        uint32_t loopSkip = 0;
        uint32_t loopLength = 0;
        int64_t wrapPoint = 0;               // in samples
        int64_t played = 0;                  // samples moved into the voice buffer, kept inside the loop
        int64_t delivered = 0;
        uint32_t sourcePosition = 0;         // bytes of decoded source moved
        uint32_t playBytes = 0;              // the voice's play position last frame, in bytes
    };

    void FreeChannels();
    // Samples played: the played count less what the buffer still holds
    // (all of it counts as played once starved).
    int64_t Heard(const Channel& c) const;
    void Decode(RingBufferChain& chain, uint32_t* taken, uint32_t count);
    void Refuse(const char* why);

    MultiplexStreamImpl* m_stream;
    int32_t m_channels = 0;
    int32_t m_rate = 0;
    int32_t m_end = 0;
    int32_t m_loopStart = -1;
    bool m_started = false;
    bool m_refused = false;     // bad audio: everything offered is dropped
    uint8_t m_parse = 1;        // 1 the audio header next, 2 channel data
    uint32_t m_position = 0;    // in the block's channel data
    uint32_t m_share = 0;       // each channel's bytes of the block
    uint32_t m_blockLeft = 0;   // bytes of the current audio block not yet taken
    Channel m_channel[kMaxChannels];
    float m_musicGain[kMaxChannels] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
    void ApplyMusicPan(int32_t channel);
    float m_musicPan[kMaxChannels] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
};

}  // namespace qel
