// The mixer the sound layer plays through: set up by SOUND_InitFMOD, released
// by SOUND_Shutdown. Every path into the mixer tests for it first. Main thread.
#pragma once
#include <cstdint>

namespace qel::audio {
class System;
class ChannelGroup;
class Dsp;
}  // namespace qel::audio

// The mixer, null until set up and after shutdown.
qel::audio::System* SOUND_GetAudioSystem();
// Its master channel group (the voice manager's), null without a mixer.
qel::audio::ChannelGroup* SOUND_GetMasterChannelGroup();
// Set at the end of a complete set-up, cleared at shutdown.
bool SOUND_IsReady();
// The mixer's sample rate, read back after set-up (0 before).
int32_t SOUND_GetMixerRate();
// The DSP clock (0 without a mixer).
uint64_t SOUND_GetDspClock();
// The reverb unit at the master group's head (null without a mixer).
qel::audio::Dsp* SOUND_GetReverbDsp();
