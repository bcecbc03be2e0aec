#include "platform/audio/audio_output.h"

#include <SDL.h>

#include <cstring>

#include "platform/window/window_system.h"

namespace qel::audio {
namespace {

OutputFactory s_factory = nullptr;

class SdlOutput final : public Output {
public:
    ~SdlOutput() override {
        Close();
        if (m_subsystem) SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }

    int32_t DriverCount() override {
        // A headless run needs no sound card: it takes the no-sound output,
        // which mixes in step with the game's clock.
        if (qel::IsHeadless() || !StartSubsystem()) return 0;
        const int n = SDL_GetNumAudioDevices(0);
        // -1: the driver cannot list its devices but has a default one.
        return n < 0 ? 1 : n;
    }

    void DriverInfo(int32_t id, std::string* name, uint32_t* caps, SpeakerMode* mode) override {
        const char* device = StartSubsystem() ? SDL_GetAudioDeviceName(id, 0) : nullptr;
        if (name) *name = device != nullptr ? device : "default";
        // Mixed in software and handed to the system's sound server: nothing
        // is emulated in the sense of a driver without acceleration.
        if (caps) *caps = 0;
        if (mode) *mode = SpeakerMode::Stereo;
    }

    Result Open(int32_t rate, int32_t channels, uint32_t bufferFrames, MixSource* source) override {
        Close();
        if (!StartSubsystem()) return kErrOutputInit;
        SDL_AudioSpec want;
        std::memset(&want, 0, sizeof want);
        want.freq = rate;
        want.format = AUDIO_F32SYS;
        want.channels = static_cast<Uint8>(channels);
        want.samples = static_cast<Uint16>(bufferFrames > 0 && bufferFrames <= 8192 ? bufferFrames : 1024);
        want.callback = &SdlOutput::Callback;
        want.userdata = this;
        m_source = source;
        SDL_AudioSpec have;
        // SDL converts to whatever the device takes; only a layout it cannot
        // open at all fails.
        m_device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
        if (m_device == 0) {
            m_source = nullptr;
            return channels > 2 ? kErrOutputCreateBuffer : kErrOutputInit;
        }
        m_channels = channels;
        SDL_PauseAudioDevice(m_device, 0);
        return kOk;
    }

    void Close() override {
        if (m_device != 0) {
            // Closing waits for a running callback to end.
            SDL_CloseAudioDevice(m_device);
            m_device = 0;
        }
        m_source = nullptr;
    }

private:
    bool StartSubsystem() {
        if (!m_subsystem) m_subsystem = SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
        return m_subsystem;
    }

    static void Callback(void* self, Uint8* stream, int len) {
        auto* out = static_cast<SdlOutput*>(self);
        const uint32_t frames = static_cast<uint32_t>(len) / (sizeof(float) * static_cast<uint32_t>(out->m_channels));
        out->m_source->Mix(reinterpret_cast<float*>(stream), frames);
    }

    SDL_AudioDeviceID m_device = 0;
    MixSource* m_source = nullptr;
    int32_t m_channels = 2;
    bool m_subsystem = false;
};

}  // namespace

std::unique_ptr<Output> MakeSdlOutput() { return std::make_unique<SdlOutput>(); }

void SetAutoOutputFactory(OutputFactory factory) { s_factory = factory; }

std::unique_ptr<Output> MakeAutoOutput() { return s_factory != nullptr ? s_factory() : MakeSdlOutput(); }

}  // namespace qel::audio
