// The audio consumer of a multiplexed stream: it takes the audio payload of
// the stream's blocks and keeps one voice per channel fed. Least form until
// the stream voices exist: it takes every byte offered and counts it (each
// 36 bytes of a channel's share a unit of 64 samples), plays no voice, and
// advances its channels' played samples with the frames once started, up to
// what was delivered. Main thread only.
#pragma once
#include <cstdint>

#include "sound/media_stream.h"

struct MultiplexStreamHeader;
struct SoundParams;
struct Sound3DBlock;
struct SoundBus;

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

    explicit SoundStreamHandlerImpl(MultiplexStreamImpl* stream) : m_stream(stream) {}

    bool StartVoices() override;
    bool ReleaseVoices() override;
    bool IsPrebuffered() const override;
    bool IsBeforeEnd() const override;

    // At the header: the read size (channels x 54,000 bytes) and the buffer
    // count (2); false with both 0 when the buffers could not be had.
    bool AllocateBuffers(const MultiplexStreamHeader& header, uint32_t* readSize, uint32_t* bufferCount);
    // A channel's sound parameters, 3D block and bus, for its voice; an index
    // at or past the count is ignored.
    void SetChannelParams(int32_t channel, SoundParams* params, const Sound3DBlock* block, SoundBus* bus);
    // The demultiplexer's audio payload: bytes taken of the `count` offered.
    uint32_t Feed(RingBufferChain& chain, uint32_t count);
    // Per frame (`dt` seconds): the channels' played samples, and the
    // stream's buffering flag cleared once fed.
    void Update(float dt);

    int32_t GetChannelCount() const { return m_channels; }
    int64_t GetPlayedSamples(int32_t channel) const;
    // The channel's gain: its parameters' volume (1 without any).
    float GetChannelGain(int32_t channel) const;
    uint64_t BytesTaken() const { return m_taken; }
    // Releasing voices may take frames (their channels end in the mixer's
    // update): this many more asks answer not done. Tests set it.
    int32_t releaseFrames = 0;

private:
    MultiplexStreamImpl* m_stream;
    int32_t m_channels = 0;
    int32_t m_rate = 0;
    int32_t m_end = 0;
    bool m_started = false;
    uint64_t m_taken = 0;
    double m_played = 0.0;
    SoundParams* m_params[kMaxChannels] = {};
};

}  // namespace qel
