// Where the mixer's output goes. SDL's audio device pulls the mix on SDL's
// audio thread; the no-sound output and the manual render pull it on the
// caller's thread (System::update and System::render). Tests may put an
// output of their own in the place of SDL's.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "platform/audio/audio_types.h"

namespace qel::audio {

// What an output pulls from: mixes `frames` frames, interleaved in the
// output's channel count, into `out`. Thread-safe.
class MixSource {
public:
    virtual ~MixSource() = default;
    virtual void Mix(float* out, uint32_t frames) = 0;
};

class Output {
public:
    virtual ~Output() = default;
    virtual int32_t DriverCount() = 0;
    // Driver `id`'s name, capability bits and the speaker mode its system
    // settings ask for.
    virtual void DriverInfo(int32_t id, std::string* name, uint32_t* caps, SpeakerMode* mode) = 0;
    // Opens the device and starts pulling from `source`. kErrOutputCreateBuffer
    // when it cannot open with `channels` channels.
    virtual Result Open(int32_t rate, int32_t channels, uint32_t bufferFrames, MixSource* source) = 0;
    // Stops pulling; no Mix call is running or made once this returns.
    virtual void Close() = 0;
};

// SDL's audio output (SDL_AUDIODRIVER picks the driver; headless, none is
// listed, so the caller takes the no-sound output).
std::unique_ptr<Output> MakeSdlOutput();

// Makes the output OutputType::Auto stands for; null puts SDL's back.
using OutputFactory = std::unique_ptr<Output> (*)();
void SetAutoOutputFactory(OutputFactory factory);
std::unique_ptr<Output> MakeAutoOutput();

}  // namespace qel::audio
