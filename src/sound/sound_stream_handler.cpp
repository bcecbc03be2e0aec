#include "sound/sound_stream_handler.h"

#include <algorithm>

#include "sound/multiplex_stream.h"
#include "sound/multiplex_stream_format.h"
#include "sound/sound_params.h"
#include "sound/stream_reading.h"

namespace qel {

namespace {
constexpr uint32_t kUnitBytes = 36;
constexpr uint32_t kUnitSamples = 64;
}  // namespace

bool SoundStreamHandlerImpl::AllocateBuffers(const MultiplexStreamHeader& header, uint32_t* readSize,
                                             uint32_t* bufferCount) {
    m_channels = static_cast<int32_t>(std::min<uint32_t>(header.channels, kMaxChannels));
    m_rate = header.sampleRate;
    m_end = header.end;
    *readSize = static_cast<uint32_t>(m_channels) * kReadBytesPerChannel;
    *bufferCount = 2;
    return m_channels > 0;
}

void SoundStreamHandlerImpl::SetChannelParams(int32_t channel, SoundParams* params, const Sound3DBlock*, SoundBus*) {
    if (channel < 0 || channel >= m_channels) return;
    m_params[channel] = params;
}

uint32_t SoundStreamHandlerImpl::Feed(RingBufferChain& chain, uint32_t count) {
    count = std::min(count, chain.Filled());
    chain.Read(nullptr, count);
    m_taken += count;
    return count;
}

int64_t SoundStreamHandlerImpl::GetPlayedSamples(int32_t) const { return static_cast<int64_t>(m_played); }

float SoundStreamHandlerImpl::GetChannelGain(int32_t channel) const {
    if (channel < 0 || channel >= m_channels || m_params[channel] == nullptr) return 1.0f;
    return m_params[channel]->combined.volume;
}

bool SoundStreamHandlerImpl::StartVoices() {
    m_started = true;
    return true;
}

bool SoundStreamHandlerImpl::ReleaseVoices() {
    m_started = false;
    if (releaseFrames > 0) {
        --releaseFrames;
        return false;
    }
    return true;
}

namespace {
// Samples a channel has had, counting its share of the bytes as whole units.
double Delivered(uint64_t taken, int32_t channels) {
    if (channels <= 0) return 0.0;
    return static_cast<double>(taken / static_cast<uint64_t>(channels) / kUnitBytes * kUnitSamples);
}
}  // namespace

bool SoundStreamHandlerImpl::IsPrebuffered() const {
    const double target = std::min(m_end, kPrebufferSamples);
    return Delivered(m_taken, m_channels) >= target || (m_stream != nullptr && m_stream->ReadingFinished());
}

bool SoundStreamHandlerImpl::IsBeforeEnd() const { return m_played < static_cast<double>(m_end); }

void SoundStreamHandlerImpl::Update(float dt) {
    if (m_started && dt > 0.0f) {
        const double delivered = m_stream != nullptr && m_stream->ReadingFinished() ? static_cast<double>(m_end)
                                                                                    : Delivered(m_taken, m_channels);
        m_played = std::min(m_played + static_cast<double>(dt) * m_rate, std::max(delivered, m_played));
    }
    if (m_taken > 0 && m_stream != nullptr) m_stream->SetBuffering(false);
}

}  // namespace qel
