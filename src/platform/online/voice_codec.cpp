#include "platform/online/voice_codec.h"

#include <SDL.h>
#include <opus/opus.h>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/samplefmt.h>
#include <libswresample/swresample.h>
}

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/os/clock.h"
#include "platform/window/window_system.h"

namespace stm {
namespace {

constexpr int32_t kBitrate = 16000;
// Opus packets hold at most 120 ms.
constexpr int32_t kMaxDecodedSamples = kVoiceCodecRate * 120 / 1000;
constexpr double kToneAmplitude = 0.3 * 32767.0;
constexpr double kPi = 3.14159265358979323846;

SwrContext* MakeResampler(int32_t from, int32_t to) {
    SwrContext* context = nullptr;
    AVChannelLayout mono = AV_CHANNEL_LAYOUT_MONO;
    if (swr_alloc_set_opts2(&context, &mono, AV_SAMPLE_FMT_S16, to, &mono, AV_SAMPLE_FMT_S16, from, 0, nullptr) < 0)
        return nullptr;
    if (swr_init(context) < 0) {
        swr_free(&context);
        return nullptr;
    }
    return context;
}

// What the resampler gives for `count` samples (it may hold a few back).
std::vector<int16_t> Resample(SwrContext* context, const int16_t* samples, size_t count) {
    const int in = static_cast<int>(count);
    std::vector<int16_t> out(static_cast<size_t>(swr_get_out_samples(context, in)) + 16);
    const uint8_t* inPlanes[1] = {reinterpret_cast<const uint8_t*>(samples)};
    uint8_t* outPlanes[1] = {reinterpret_cast<uint8_t*>(out.data())};
    const int made = swr_convert(context, outPlanes, static_cast<int>(out.size()), inPlanes, in);
    out.resize(made > 0 ? static_cast<size_t>(made) : 0);
    return out;
}

class SdlCapture final : public VoiceSource {
public:
    bool Open() {
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
        m_subsystem = true;
        SDL_AudioSpec want;
        std::memset(&want, 0, sizeof want);
        want.freq = kVoiceRate;
        want.format = AUDIO_S16SYS;
        want.channels = 1;
        want.samples = 512;
        SDL_AudioSpec have;
        // SDL converts from whatever the device records.
        m_device = SDL_OpenAudioDevice(nullptr, 1, &want, &have, 0);
        if (m_device == 0) return false;
        SDL_PauseAudioDevice(m_device, 0);
        return true;
    }
    ~SdlCapture() override {
        if (m_device != 0) SDL_CloseAudioDevice(m_device);
        if (m_subsystem) SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
    size_t Read(int16_t* out, size_t max) override {
        return SDL_DequeueAudio(m_device, out, static_cast<Uint32>(max * sizeof(int16_t))) / sizeof(int16_t);
    }

private:
    SDL_AudioDeviceID m_device = 0;
    bool m_subsystem = false;
};

class ToneSource final : public VoiceSource {
public:
    ToneSource() : m_start(Now()) {}
    size_t Read(int16_t* out, size_t max) override {
        const int64_t due = (Now() - m_start) * kVoiceRate / 1000000;
        size_t count = due > m_made ? static_cast<size_t>(due - m_made) : 0;
        // A long gap between reads is not made up for beyond a second.
        if (count > static_cast<size_t>(kVoiceRate)) {
            m_made += static_cast<int64_t>(count) - kVoiceRate;
            count = kVoiceRate;
        }
        count = std::min(count, max);
        for (size_t i = 0; i < count; ++i, ++m_made)
            out[i] = static_cast<int16_t>(
                std::lround(kToneAmplitude * std::sin(2.0 * kPi * kVoiceToneHz * static_cast<double>(m_made) / kVoiceRate)));
        return count;
    }

private:
    static int64_t Now() { return qel::ClockTicksToMicroseconds(qel::QueryClockTicks()); }
    int64_t m_start;
    int64_t m_made = 0;
};

}  // namespace

std::unique_ptr<VoiceSource> OpenCaptureDevice() {
    if (qel::IsHeadless()) return nullptr;
    auto capture = std::make_unique<SdlCapture>();
    if (!capture->Open()) return nullptr;
    return capture;
}

std::unique_ptr<VoiceSource> MakeToneSource() { return std::make_unique<ToneSource>(); }

VoiceEncoder::VoiceEncoder() {
    int error = 0;
    m_encoder = opus_encoder_create(kVoiceCodecRate, 1, OPUS_APPLICATION_VOIP, &error);
    if (error != OPUS_OK) m_encoder = nullptr;
    if (m_encoder != nullptr) opus_encoder_ctl(m_encoder, OPUS_SET_BITRATE(kBitrate));
    m_resampler = MakeResampler(kVoiceRate, kVoiceCodecRate);
}

VoiceEncoder::~VoiceEncoder() {
    if (m_encoder != nullptr) opus_encoder_destroy(m_encoder);
    swr_free(&m_resampler);
}

void VoiceEncoder::Push(const int16_t* samples, size_t count) {
    if (!Ok() || count == 0) return;
    const std::vector<int16_t> converted = Resample(m_resampler, samples, count);
    m_pending.insert(m_pending.end(), converted.begin(), converted.end());
    size_t used = 0;
    while (m_pending.size() - used >= static_cast<size_t>(kVoiceFrameSamples)) {
        uint8_t packet[kVoicePacketMax];
        const opus_int32 n = opus_encode(m_encoder, m_pending.data() + used, kVoiceFrameSamples, packet,
                                         static_cast<opus_int32>(kVoicePacketMax));
        used += kVoiceFrameSamples;
        if (n <= 0) continue;
        std::vector<uint8_t> record(static_cast<size_t>(n) + 1);
        record[0] = static_cast<uint8_t>(n);
        std::memcpy(record.data() + 1, packet, static_cast<size_t>(n));
        m_bytes += record.size();
        m_records.push_back(std::move(record));
    }
    m_pending.erase(m_pending.begin(), m_pending.begin() + static_cast<std::ptrdiff_t>(used));
}

bool VoiceEncoder::Take(uint8_t* out, size_t capacity, size_t* written) {
    size_t n = 0;
    while (!m_records.empty() && n + m_records.front().size() <= capacity) {
        std::memcpy(out + n, m_records.front().data(), m_records.front().size());
        n += m_records.front().size();
        m_bytes -= m_records.front().size();
        m_records.pop_front();
    }
    *written = n;
    return n > 0 || m_records.empty();
}

void VoiceEncoder::Clear() {
    m_records.clear();
    m_pending.clear();
    m_bytes = 0;
}

VoiceDecoder::VoiceDecoder() {
    int error = 0;
    m_decoder = opus_decoder_create(kVoiceCodecRate, 1, &error);
    if (error != OPUS_OK) m_decoder = nullptr;
    m_resampler = MakeResampler(kVoiceCodecRate, kVoiceRate);
}

VoiceDecoder::~VoiceDecoder() {
    if (m_decoder != nullptr) opus_decoder_destroy(m_decoder);
    swr_free(&m_resampler);
}

VoiceDecoder::Result VoiceDecoder::Decode(const uint8_t* bytes, size_t size, uint8_t* out, size_t capacity,
                                          size_t* written) {
    *written = 0;
    if (!Ok() || bytes == nullptr || size == 0) return Result::kCorrupt;
    // The records are the partner's bytes: every length is checked before
    // any packet is decoded.
    for (size_t at = 0; at < size;) {
        const size_t length = bytes[at];
        if (length == 0 || length > size - at - 1) return Result::kCorrupt;
        at += 1 + length;
    }
    std::vector<int16_t> decoded;
    for (size_t at = 0; at < size;) {
        const size_t length = bytes[at];
        int16_t pcm[kMaxDecodedSamples];
        const int n = opus_decode(m_decoder, bytes + at + 1, static_cast<opus_int32>(length), pcm, kMaxDecodedSamples, 0);
        if (n < 0) return Result::kCorrupt;
        decoded.insert(decoded.end(), pcm, pcm + n);
        at += 1 + length;
    }
    const std::vector<int16_t> converted = Resample(m_resampler, decoded.data(), decoded.size());
    const size_t outBytes = converted.size() * sizeof(int16_t);
    if (outBytes > capacity) return Result::kTooSmall;
    if (outBytes > 0) std::memcpy(out, converted.data(), outBytes);
    *written = outBytes;
    return Result::kOk;
}

}  // namespace stm
