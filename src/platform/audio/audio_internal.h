// The mixer's inner records, shared by its two source files. Not for callers.
#pragma once
#include <cstdint>

#include "platform/audio/audio_system.h"

namespace qel::audio {

struct ChannelSlot {
    uint32_t index = 0;
    uint32_t generation = 1;
    bool inUse = false;
    bool finished = false;     // ended in the mix; reaped by System::update
    Sound* sound = nullptr;    // the playable sound, or null for a DSP
    Dsp* source = nullptr;     // playDSP's unit
    Dsp* unit = nullptr;       // the channel's own unit (Dsp::Role::ChannelUnit)
    ChannelGroup* group = nullptr;
    float volume = 1.0f;
    float frequency = 48000.0f;
    float levels[kMaxSpeakers] = {};   // the 2D levels (from the pan or the speaker mix)
    uint32_t mode = kMode2D;
    float position[3] = {};
    float minDistance = 1.0f;
    float maxDistance = 10000.0f;
    float panLevel = 1.0f;
    bool paused = false;
    int32_t priority = 128;
    uint64_t startClock = 0;
    void* userData = nullptr;
    Channel::EndCallback callback = nullptr;
    bool isVirtual = false;
    uint64_t position32 = 0;   // in source samples, 32.32 fixed point
    int32_t loopsLeft = -1;
    uint64_t order = 0;        // when it started, for ties
    int32_t cachedUnit = -1;   // ADPCM: the unit in `cache`
    int16_t cache[64] = {};
};

// The block processing (audio_mix.cpp). Every function runs under the system's lock.
struct Mixer {
    // The unit's output for the current block (m_tick), processed once.
    static const float* Process(System& system, Dsp* dsp, uint32_t frames);
    static void RenderChannel(System& system, ChannelSlot& slot, float* out, uint32_t frames);
    // User streams.
    static void StreamFill(Sound& sound, uint64_t first, uint64_t last);
    static float StreamSample(const Sound& sound, uint64_t index);
    static void RenderStream(ChannelSlot& slot, Sound& sound, float* out, int32_t channels, uint32_t first,
                             uint32_t frames, uint64_t step, const float* gains);
    // The channel's levels on the output's channels, volume and groups included.
    static void Gains(const System& system, const ChannelSlot& slot, float* gains);
    static bool EffectivelyPaused(const ChannelSlot& slot);
    static float GroupVolume(const ChannelGroup* group);
    static void RunEffect(System& system, Dsp* dsp, float* buffer, uint32_t frames);
    static void DestroyEffectState(Dsp* dsp);
    static void InitEffect(System& system, Dsp* dsp);
};

}  // namespace qel::audio
