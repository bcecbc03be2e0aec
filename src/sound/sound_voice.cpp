/*
 * Plays waves on mixer channels and keeps each channel in step with its parameter node.
 * SoundVoice_Create starts a channel paused, wires it to the reverb and lists it in a static
 * manager; SoundVoice_Release undoes this and frees the voice. Once a frame
 * SoundVoiceManager_Update runs SoundVoice_Update on the listed voices, which multiplies the
 * factor from SoundVoice_Position into the volume and reports whether a waiting voice may start. A
 * voice whose channel has stopped is only flagged finished, so the list does not change during the
 * loop.
 */
#include "sound/sound_voice.h"

#include <algorithm>
#include <cmath>

#include "sound/sound_groups.h"
#include "sound/sound_info.h"
#include "sound/sound_kit.h"
#include "sound/sound_listener.h"
#include "sound/sound_propagation.h"
#include "sound/sound_system.h"
#include "sound/wave_section.h"

namespace audio = qel::audio;

namespace {
SoundVoiceManager s_manager;
// Passed as both the minimum and maximum distance of a channel, so falloff comes from
// SOUND_Attenuate through the volume and not from the mixer.
constexpr float kNeutralDistance = 1e10f;
constexpr float kKeepAudible = 1e-05f;

const SoundDefaultsBlock* Defaults() {
    const SoundInfo* info = SOUND_GetSoundInfo();
    return info != nullptr ? info->defaults.Get() : nullptr;
}

// The mixer's queue in samples: 4 buffers of 1024 give 4096. Without an audio system it is 0.
uint64_t BufferedLength() {
    uint32_t length = 0;
    int32_t count = 0;
    if (audio::System* s = SOUND_GetAudioSystem()) s->getDSPBufferSize(&length, &count);
    return static_cast<uint64_t>(length) * static_cast<uint64_t>(count);
}

// 0 below lo, 1 at or above hi, linear between.
float Ramp(float x, float lo, float hi) {
    if (x < lo) return 0.0f;
    if (x >= hi || hi <= lo) return 1.0f;
    return (x - lo) / (hi - lo);
}

// Cuts to hundredths, towards zero: 0.2512 becomes 0.25 and a gain under 0.01 becomes 0. The
// inputs here lie between 0 and 1, so the remainder by 256 leaves them alone.
float Quantise(float x) { return static_cast<float>(static_cast<int32_t>(100.0f * x) % 256) / 100.0f; }

void SetMode2D(audio::Channel& ch) {
    uint32_t mode = 0;
    ch.getMode(&mode);
    ch.setMode((mode & ~audio::kMode3D) | audio::kMode2D);
}
void SetMode3D(audio::Channel& ch) {
    uint32_t mode = 0;
    ch.getMode(&mode);
    ch.setMode((mode & ~audio::kMode2D) | audio::kMode3D);
}
}  // namespace

SoundVoiceManager& SOUND_GetVoiceManager() {
    s_manager.master = SOUND_GetMasterChannelGroup();
    return s_manager;
}

// Leaves the channel paused with `waiting` set; SoundVoiceManager_Update later replaces the delay
// set here with the group's common start.
void SoundVoice_PrepareSyncStart(SoundVoice* v) {
    bool paused = false;
    if (v == nullptr || v->channel.getPaused(&paused) != audio::kOk || !paused) return;
    v->waiting = true;
    v->channel.setDelay(SOUND_GetDspClock() + BufferedLength());
    v->channel.setPaused(false);
    v->channel.setPaused(true);
}

SoundVoice* SoundVoice_Create(SoundVoiceManager& m, qel::Wave* wave) {
    audio::System* system = SOUND_GetAudioSystem();
    if (wave == nullptr || system == nullptr || m.count >= kSoundVoiceLimit) return nullptr;
    audio::Channel ch;
    // Started paused, so the frequency, mix and reverb set-up below is in place before a sample is
    // heard. A refusal here clears channelFree; the earlier return leaves it as it was.
    if (system->playSound(audio::kChannelFree, wave->playable, true, &ch) != audio::kOk) {
        m.channelFree = false;
        return nullptr;
    }
    m.channelFree = true;
    auto* v = new SoundVoice;
    v->channel = ch;
    ch.setUserData(v);
    ch.getFrequency(&v->defaultFrequency);
    ch.set3DMinMaxDistance(kNeutralDistance, kNeutralDistance);
    float mix[audio::kMaxSpeakers];
    ch.getSpeakerMix(mix);
    const SoundInfo* info = SOUND_GetSoundInfo();
    mix[audio::kLowFrequency] = info != nullptr ? *info->lfeLevel.Get() : 0.0f;
    ch.setSpeakerMix(mix);
    ch.setPan(0.0f);
    // The reverb send: the channel's head feeds the reverb unit.
    audio::Dsp* head = nullptr;
    audio::Dsp* reverb = SOUND_GetReverbDsp();
    if (reverb != nullptr && ch.getDSPHead(&head) == audio::kOk) {
        if (v->reverb != nullptr && v->reverb != reverb) v->reverb->disconnectFrom(head);
        if (reverb->addInput(head, &v->send) == audio::kOk) {
            float volume = 1.0f;
            ch.getVolume(&volume);
            v->send->setMix(volume);
            v->reverb = reverb;
        }
    }
    v->wave = wave;
    ++wave->voiceCount;
    if (SoundPropagation* p = SOUND_GetPropagation(); p != nullptr && p->enabled) p->Register(v);
    bool paused = false;
    ch.getPaused(&paused);
    if (paused) {
        SoundVoice_PrepareSyncStart(v);
        v->keepAudible = true;
    }
    m.voices.push_back(v);
    ++m.count;
    m.highest = std::max(m.highest, m.count);
    return v;
}

void SoundVoice_Release(SoundVoice* v) {
    if (v == nullptr) return;
    SoundVoiceManager& m = s_manager;
    // Runs even when propagation is switched off now, since it may have been on when
    // SoundVoice_Create registered the voice.
    if (SoundPropagation* p = SOUND_GetPropagation()) p->Unregister(v);
    if (v->wave != nullptr) --v->wave->voiceCount;
    m.voices.erase(std::remove(m.voices.begin(), m.voices.end(), v), m.voices.end());
    --m.count;
    if (SOUND_GetAudioSystem() != nullptr) v->channel.stop();
    delete v;
    m.channelFree = true;
}

float SOUND_Attenuate(const SoundListener& l, const qel::Vector4& s, const Sound3DBlock& block, float rel[3]) {
    const float (*m)[4] = l.camera.m;
    const float d[3] = {s.x - l.position.x, s.y - l.position.y, s.z - l.position.z};
    rel[0] = d[0] * m[0][0] + d[1] * m[0][1] + d[2] * m[0][2];
    rel[1] = -(d[0] * m[1][0] + d[1] * m[1][1] + d[2] * m[1][2]);
    rel[2] = d[0] * m[2][0] + d[1] * m[2][1] + d[2] * m[2][2];
    const float length = std::sqrt(rel[0] * rel[0] + rel[1] * rel[1] + rel[2] * rel[2]);
    float rear = 1.0f;
    if (length != 0.0f) {
        // The offset's share along the camera's third row is ramped to h, and close sources are
        // spared: with h 0.25 and rearDistance 10, a source at 2 gets max(0.25, 0.8) = 0.8, one at
        // 9 gets 0.25.
        const float h = Ramp(rel[2] / length, l.rearLow, l.rearHigh);
        if (h < 1.0f) rear = std::max(h, 1.0f - length / l.rearDistance);
    }
    const SoundDefaultsBlock* defaults = Defaults();
    // A negative block value means unset: with a default of 40 and a scale of 0.5 the radius is
    // 20. A radius of 0 turns distance falloff off, and that factor stays 1.
    const float maximum = block.values[0] < 0.0f ? (defaults ? defaults->maxDistance : 0.0f) : block.values[0];
    const float radius = maximum * (defaults ? defaults->distanceScale : 1.0f);
    float distance = 1.0f;
    if (radius != 0.0f) {
        const float D = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
        const float inner = defaults ? defaults->innerDistance : 0.0f;
        distance = SOUND_RampCurve(-D, -radius, -inner, defaults ? defaults->distanceShape : 0.0f);
    }
    return distance * rear;
}

void SOUND_SpeakerPositionMix(const SoundListener& l, const qel::Vector4& P, float R, float gains[8]) {
    const SoundDefaultsBlock* defaults = Defaults();
    // An unset (negative) distance is the sound info's default.
    if (!(R >= 0.0f)) R = defaults ? defaults->maxDistance : 0.0f;
    const float rel[3] = {P.x - l.position.x, P.y - l.position.y, P.z - l.position.z};
    const float length = std::sqrt(rel[0] * rel[0] + rel[1] * rel[1] + rel[2] * rel[2]);
    float steps = 0.0f;
    // Counts doublings beyond R / 20, since 0.30103 is log10(2). For R 40 and length 8 that is
    // log10(8 / 2) / 0.30103 = 2 steps, so 12 dB down, 0.2512, cut to a = 0.25. Closer than R / 20
    // the count is held at 0 and a is 1.
    if (length > 0.0f && R > 0.0f) steps = std::max(0.0f, std::log10(length / (R / 20.0f)) / 0.30103f);
    if (!std::isfinite(steps)) steps = 0.0f;
    const float a = Quantise(std::pow(10.0f, -6.0f * steps / 20.0f));
    const float k = Quantise(std::pow(10.0f, -3.0f / 20.0f));
    // A source at the listener has no direction: every speaker is as far.
    float dir[3] = {0.0f, 0.0f, 0.0f};
    if (length > 0.0f)
        for (int i = 0; i < 3; ++i) dir[i] = rel[i] / length;
    for (int i = 0; i < 8; ++i) {
        if (i == audio::kLowFrequency) {
            gains[i] = 0.0f;
            continue;
        }
        const qel::Vector4& sp = l.speakers[i];
        const float dx = dir[0] - sp.x, dy = dir[1] - sp.y, dz = dir[2] - sp.z;
        const float s = std::sqrt(dx * dx + dy * dy + dz * dz);
        const float g = (1.0f - std::exp(-0.2f * std::exp2(s))) * k * a;
        gains[i] = g > 0.0f && std::isfinite(g) ? g : 0.0f;
    }
}

// Only modes 1 and 3 can return a factor other than 1; modes 2, 4 and 5 place the sound through
// the speaker mix and mode 6 through the pan. With no node the channel is left as it is.
float SoundVoice_Position(SoundVoice* v) {
    if (v->node == nullptr) return 1.0f;
    const Sound3DBlock& b = v->node->resolved;
    const SoundDefaultsBlock* defaults = Defaults();
    uint8_t mode = b.Mode();
    if (mode == 0) mode = defaults != nullptr ? static_cast<uint8_t>(defaults->positioningMode) : 0;
    if (mode == 0) mode = 1;
    const bool on3D = (b.flags & kSound3DOn) != 0;
    const SoundListener& l = SOUND_GetListener();
    switch (mode) {
        // Mode 3 is mode 1 plus a pan level, which is set even when the 3D flag is off and the
        // next case returns early.
        case 3:
            v->channel.set3DPanLevel(b.values[2] < 0.0f ? (defaults ? defaults->panLevel : 1.0f) : b.values[2]);
            [[fallthrough]];
        case 1: {
            if (!on3D) return 1.0f;
            SetMode3D(v->channel);
            qel::Vector4 source = b.position;
            const SoundPropagation* p = SOUND_GetPropagation();
            if (p != nullptr && p->enabled && p->HasUnits() && (b.flags & kSoundNoPropagation) == 0) {
                // Heard along its paths: from the listener, the virtual
                // direction at the shortest path's length; no path, silent.
                qel::Vector4 direction;
                float distance = 0.0f;
                if (!p->GetVirtualPosition(v, &direction, &distance)) {
                    const float zero[3] = {0.0f, 0.0f, 0.0f};
                    v->channel.set3DAttributes(zero, zero);
                    v->lastAttenuation = 0.0f;
                    return 0.0f;
                }
                source = qel::Vector4(l.position.x + direction.x * distance, l.position.y + direction.y * distance,
                                      l.position.z + direction.z * distance, 0.0f);
            }
            float rel[3];
            const float factor = SOUND_Attenuate(l, source, b, rel);
            const float velocity[3] = {0.0f, 0.0f, 0.0f};
            v->channel.set3DAttributes(rel, velocity);
            std::copy(rel, rel + 3, v->lastPosition);
            v->lastAttenuation = factor;
            return factor;
        }
        case 2: {
            if (!on3D) return 1.0f;
            SetMode2D(v->channel);
            float gains[8];
            SOUND_SpeakerPositionMix(l, b.position, b.values[0], gains);
            v->channel.setSpeakerMix(gains);
            return 1.0f;
        }
        case 4: {
            SetMode2D(v->channel);
            const float front[8] = {1, 1, 0, 0, 0, 0, 0, 0};
            v->channel.setSpeakerMix(front);
            return 1.0f;
        }
        case 5: {
            SetMode2D(v->channel);
            const float centre[8] = {0, 0, 1, 0, 0, 0, 0, 0};
            v->channel.setSpeakerMix(centre);
            return 1.0f;
        }
        case 6:
            // values[2], the pan level in mode 3, is divided by 90 here: 45 gives a pan of 0.5.
            v->channel.setPan(b.values[2] / 90.0f);
            return 1.0f;
        default:
            return 1.0f;
    }
}

int32_t SoundVoice_Update(SoundVoice* v, const Instance*) {
    bool playing = false;
    v->channel.isPlaying(&playing);
    // The flag is sticky: once set, the voice gets no more settings, and the 0 keeps it out of the
    // group start.
    if (!playing) v->finished = true;
    if (v->finished) return 0;
    const SoundValues values = v->node != nullptr ? v->node->combined : SoundValues{};
    float volume = SoundVoice_Position(v) * values.volume * v->gain;
    // A fully attenuated voice gets 0.00001 and not 0; lastVolume and the reverb send use the
    // raised value too.
    if (v->keepAudible && volume < kKeepAudible) volume = kKeepAudible;
    v->channel.setVolume(volume);
    v->lastVolume = volume;
    v->channel.setFrequency(v->defaultFrequency * SemitonesToRatio(values.pitch));
    if (v->send != nullptr) v->send->setMix(values.send * volume);
    const bool nodePaused = (values.flags & kSoundFlagPaused) != 0;
    // The node's pause bit only makes a waiting voice not ready; it does not hold back the others.
    // The update after the group start finds the channel running and clears `waiting`, and from
    // the next one on the pause bit drives the channel.
    if (v->waiting) {
        bool paused = false;
        v->channel.getPaused(&paused);
        if (paused) {
            if (nodePaused) return 0;
            bool isVirtual = false;
            v->channel.isVirtual(&isVirtual);
            return isVirtual ? 2 : 1;
        }
        v->waiting = false;
        return 0;
    }
    v->channel.setPaused(nodePaused);
    return 0;
}

void SoundVoiceManager_Update(SoundVoiceManager& m, const Instance* instance) {
    std::vector<SoundVoice*> ready;
    bool anyVirtual = false;
    for (SoundVoice* v : m.voices) {
        const int32_t r = SoundVoice_Update(v, instance);
        if (r == 1) ready.push_back(v);
        if (r == 2) anyVirtual = true;
    }
    // One virtual channel holds the whole group back; the ready ones remain paused and are
    // collected again next time.
    if (ready.empty() || anyVirtual) return;
    // One start clock for all: they begin on the same sample.
    const uint64_t start = SOUND_GetDspClock() + BufferedLength();
    for (SoundVoice* v : ready) {
        // The delay must be in place before the pause is lifted, or the channel could start ahead
        // of the others.
        v->channel.setDelay(start);
        v->channel.setPaused(false);
    }
}
