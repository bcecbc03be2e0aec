// The mixer's result codes, modes and enumerations. The numbers are the ones
// the sound layer passes and tests for; they are this mixer's own.
#pragma once
#include <cstdint>

namespace qel::audio {

enum Result : int32_t {
    kOk = 0,
    kErrInvalidParam = 37,
    kErrInvalidHandle = 36,   // a channel that stopped or was taken by another sound
    kErrChannelAlloc = 7,     // every channel busy with sounds at least as important
    kErrFormat = 25,          // sample data the mixer cannot read
    kErrMemory = 43,          // the memory pool is full
    kErrUninitialized = 71,   // the call needs System::init first
    kErrInitialized = 72,     // the call must come before System::init
    kErrOutputInit = 57,      // the output could not start
    kErrOutputCreateBuffer = 58,   // the output could not open in the speaker mode asked for
    kErrNeedsSoftware = 62,
};

// Speaker modes; the value is also the output's channel layout (see
// SpeakerCount).
enum class SpeakerMode : int32_t { Raw = 0, Mono = 1, Stereo = 2, Quad = 3, Surround = 4, FivePointOne = 5, SevenPointOne = 6 };
int32_t SpeakerCount(SpeakerMode mode);

// Speakers of an eight-speaker mix, in the order of Channel::setSpeakerMix.
enum Speaker : int32_t { kFrontLeft, kFrontRight, kCentre, kLowFrequency, kBackLeft, kBackRight, kSideLeft, kSideRight };
inline constexpr int32_t kMaxSpeakers = 8;

enum class OutputType : int32_t {
    Auto = 0,      // SDL's audio output (or the test output installed in its place)
    NoSound = 2,   // mixes in step with the monotonic clock at each System::update, outputs nothing
    Sdl = 10,
    Manual = 11,   // mixes only when System::render is called
};

// Driver capability bits.
inline constexpr uint32_t kCapsHardwareEmulated = 0x2;   // the driver's acceleration is off

enum class SampleFormat : int32_t { Pcm16 = 2, PcmFloat = 5 };
enum class Resampler : int32_t { Linear = 1 };

// Mode bits of sounds and channels.
inline constexpr uint32_t kModeLoopOff = 0x1;
inline constexpr uint32_t kModeLoopNormal = 0x2;
inline constexpr uint32_t kMode2D = 0x8;
inline constexpr uint32_t kMode3D = 0x10;
inline constexpr uint32_t kModeSoftware = 0x40;
// With kModeOpenUser: the sound is a stream whose samples the caller's read
// callback supplies as the play position needs them (CreateSoundInfo).
inline constexpr uint32_t kModeCreateStream = 0x80;
inline constexpr uint32_t kModeCreateCompressedSample = 0x200;
inline constexpr uint32_t kModeOpenUser = 0x400;
inline constexpr uint32_t kModeOpenMemory = 0x800;
inline constexpr uint32_t kModeOpenRaw = 0x1000;   // headerless samples described by the CreateSoundInfo
inline constexpr uint32_t kMode3DHeadRelative = 0x40000;
inline constexpr uint32_t kModeIgnoreTags = 0x2000000;
inline constexpr uint32_t kModeLowMemory = 0x8000000;
// The sound plays the caller's memory in place (raw 16-bit mono): bytes the
// caller writes there later are heard when the play position reaches them.
// The memory must outlive the sound; it is never copied or freed.
inline constexpr uint32_t kModeOpenMemoryPoint = 0x10000000;
inline constexpr uint32_t kModeVirtualPlayFromStart = 0x80000000u;   // a channel coming back from virtual restarts

// Sound types.
inline constexpr int32_t kSoundTypeUnknown = 0;
inline constexpr int32_t kSoundTypeSampleBank = 8;   // our sample bank (sample_bank.h)

// DSP unit types.
enum class DspType : int32_t {
    Unknown = 0,
    Mixer = 1,        // sums its inputs (channel group heads, channel units)
    Oscillator = 2,   // parameter 0 waveform (0 sine, 1 square, 2 saw up, 3 saw down, 4 triangle, 5 noise), 1 rate in Hz
    // The effects of audio_effects.h (their parameters there).
    LowPass = 3,
    HighPass = 5,
    Echo = 6,
    Flange = 7,
    Distortion = 8,
    Normalize = 9,
    ParamEq = 10,
    PitchShift = 11,
    Chorus = 12,
    Reverb = 13,
    Compressor = 17,
    SfxReverb = 18,   // parameters in sfx_reverb.h
};

// System::init flags (kept; none changes how this mixer works).
inline constexpr uint32_t kInitNormal = 0;

// playSound's channel argument.
inline constexpr int32_t kChannelFree = -1;
inline constexpr int32_t kChannelReuse = -2;

inline constexpr int32_t kAdvancedSettingsSize = 72;
struct AdvancedSettings {
    int32_t size = kAdvancedSettingsSize;   // the caller's record size; checked
    int32_t maxMpegCodecs = 16;
    int32_t maxAdpcmCodecs = 32;
    int32_t maxXmaCodecs = 32;
    int32_t maxPcmCodecs = 16;
};

class Sound;

// What createSound needs beside the bytes.
struct CreateSoundInfo {
    // A user stream's supplier: fills `bytes` bytes of 16-bit PCM at `data`
    // and answers kOk (anything else plays silence). Runs on the mixing
    // thread with the mixer's lock held: it must not call into the mixer.
    using PcmReadCallback = Result (*)(Sound* sound, void* data, uint32_t bytes);

    int32_t size = sizeof(CreateSoundInfo);
    uint32_t length = 0;             // bytes of data
    int32_t channels = 1;
    int32_t defaultFrequency = 0;    // 0: the sample bank's (raw sounds: required)
    SampleFormat format = SampleFormat::Pcm16;   // raw sounds: only 16-bit PCM is read
    void* userData = nullptr;
    int32_t suggestedSoundType = kSoundTypeUnknown;
    // User streams: the supplier, and the most samples it is asked for at
    // once (0: 4,096).
    PcmReadCallback pcmReadCallback = nullptr;
    uint32_t decodeBufferSize = 0;
};

}  // namespace qel::audio
