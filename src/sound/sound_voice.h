// Voices: one per playing mixer channel (at most 512), each tied to a wave and
// a parameter node. Every frame a voice turns its node's volume, pitch, send
// and pause bit into channel settings and places the channel by its
// positioning mode; voices that start together begin on one DSP sample. Main
// thread only.
#pragma once
#include <cstdint>
#include <vector>

#include "core/math/vector.h"
#include "platform/audio/audio_system.h"
#include "sound/sound_params.h"

namespace qel {
struct Wave;
}
struct SoundListener;
struct Instance;

inline constexpr int32_t kSoundVoiceLimit = 512;

struct SoundVoice {
    qel::audio::Channel channel;
    qel::audio::DspConnection* send = nullptr;   // the reverb send (null: none)
    qel::audio::Dsp* reverb = nullptr;           // the reverb it sends to
    qel::Wave* wave = nullptr;
    float defaultFrequency = 0.0f;
    float lastVolume = -1.0f;
    SoundParams* node = nullptr;                 // its volume, pitch, send and 3D values (node->resolved)
    bool waiting = false;                        // for a synchronised start
    bool keepAudible = false;
    bool finished = false;
    float spare = -1.0f;
    float gain = 1.0f;                           // a stream's own factor on its node's volume (music's stream groups)
    float lastPosition[3] = {};
    float lastAttenuation = 0.0f;
};

struct SoundVoiceManager {
    qel::audio::ChannelGroup* master = nullptr;
    // Cleared when the mixer refuses a play, set when one succeeds and when a
    // voice goes. It starts set: with it clear nothing could play until a
    // stream or music started.
    bool channelFree = true;
    std::vector<SoundVoice*> voices;
    int32_t count = 0;
    int32_t highest = 0;
};
SoundVoiceManager& SOUND_GetVoiceManager();

// A voice playing a loaded wave, paused and prepared for a synchronised start;
// null at 512 voices or when the mixer refuses.
SoundVoice* SoundVoice_Create(SoundVoiceManager& manager, qel::Wave* wave);
void SoundVoice_Release(SoundVoice* voice);
// 0, or while waiting 1 (ready) or 2 (its channel is virtual). `instance` is
// the instance the frame's sound update was given (the listener's; may be
// null): the voice's settings come from its node and the listener record, so
// no step reads it.
int32_t SoundVoice_Update(SoundVoice* voice, const Instance* instance);
// For a channel still paused: a start delayed to the DSP clock plus the
// mixer's buffered length.
void SoundVoice_PrepareSyncStart(SoundVoice* voice);
// Every voice updated; the ready ones start together when none is virtual.
void SoundVoiceManager_Update(SoundVoiceManager& manager, const Instance* instance);

// Positioning, exposed for the tests. The factor of a voice's volume by its
// mode (the block's, else the sound info's default, else 1), setting the
// channel's mode, pan, speaker mix or 3D position on the way.
float SoundVoice_Position(SoundVoice* voice);
// Modes 1 and 3: the listener-space position (`rel`, y negated) and the factor
// (distance x rear) of a source for a block.
float SOUND_Attenuate(const SoundListener& listener, const qel::Vector4& source, const Sound3DBlock& block,
                      float rel[3]);
// Mode 2: the eight speaker gains of a source at P heard at L, R the block's
// largest audible distance (negative: the sound info's default). Always finite.
void SOUND_SpeakerPositionMix(const SoundListener& listener, const qel::Vector4& P, float R, float gains[8]);
