// Music voices: notes of the sequences played as voices of the sound layer,
// each with its amplitude and modulation envelopes, vibrato, pitch and level
// computed once a frame.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/debug/trace.h"
#include "core/tracker/game_tracker.h"
#include "sound/sequence_bank.h"
#include "sound/sound_groups.h"
#include "sound/sound_kit.h"
#include "sound/sound_system.h"
#include "sound/sound_voice.h"
#include "sound/wave_section.h"

namespace qel {

namespace {

// Lookup tables for pitch and loudness. Loudness is counted in levels of one decibel, with 100 as
// full gain, and pitch in 1/256 semitone, so an octave is 3072 steps.
struct MusicTables {
    float coarse[120];
    float fine[257];
    float sine[512];
    float level[1010];
    float velocity[128];
    MusicTables() {
        // Whole semitones around entry 60, which is 1.0; entry 72 is 2.0.
        for (int i = 0; i < 120; ++i) coarse[i] = std::pow(2.0f, (i - 60) / 12.0f);
        for (int i = 0; i <= 256; ++i) fine[i] = std::pow(2.0f, i / 3072.0f);
        for (int i = 0; i < 512; ++i) sine[i] = std::sin(static_cast<float>(i) * 6.2831853f / 512.0f);
        // Entry 1000 (level 100) is a gain of 1.0 and entry 800 (level 80) is 0.1.
        for (int i = 0; i < 1010; ++i) level[i] = std::pow(10.0f, (0.1f * i) / 20.0f - 5.0f);
        // Velocity 0 has no logarithm to take, so it gets a loss of 100 levels, the whole scale.
        velocity[0] = 100.0f;
        // Levels lost at each velocity: none at 127, about 11.9 at 64. The channel volume
        // controller goes through this same curve.
        for (int v = 1; v < 128; ++v) velocity[v] = 20.0f * std::log10(127.0f * 127.0f / (v * v));
    }
};
const MusicTables& Tables() {
    static const MusicTables t;
    return t;
}

// Counts notes taken from the pool, not keys: a key that matches two instrument zones adds two,
// and a note dropped afterwards for want of a wave, a level or a voice stays counted.
int32_t s_notesPlayed = 0;

// The exponent less 127 plus the mantissa over 2^23 - 1.
float FastLog2(float x) {
    // Treating the mantissa as linear is exact at powers of two and slightly low between them: 0.5
    // gives -1, while 0.75 gives -0.5 against a true -0.415.
    uint32_t bits = 0;
    std::memcpy(&bits, &x, sizeof bits);
    return static_cast<float>(static_cast<int32_t>((bits >> 23) & 0xFF) - 127) +
           static_cast<float>(bits & 0x7FFFFF) / 8388607.0f;
}

// 10^((x - 100) / 20) through the level table (0.1-level steps).
float LevelGain(float x) {
    // The index is cut down to a whole step and clamped to the table, so levels above 100.9 gain
    // nothing more.
    const int32_t i = std::clamp(static_cast<int32_t>(x * 10.0f), 0, 1009);
    return Tables().level[i];
}

// Places pan x inside the room that pan u leaves; 0.5 is the centre. A centred u returns x
// unchanged, u at 0 or 1 wins outright, and u 0.25 with x 1 gives 0.5. Inputs in 0..1 keep the
// result in 0..1.
float PanCompose(float u, float x) { return u + (x - 0.5f) * (1.0f - 2.0f * std::fabs(u - 0.5f)); }

// One envelope's level at `age`: delay, attack (from -inf to the peak on the
// decibel scale), hold, decay to the sustain.
float Envelope(float age, float delay, float attack, float hold, float peak, float sustain, float decayTime) {
    // Half-way through the attack the level is about 6 below the peak, and the first tenth is
    // silent. An attack of 0 never enters its branch, so nothing is divided by zero. The decay is
    // a straight line in levels: peak 100, sustain 60 and a decay time of 2 give 80 after one
    // second.
    if (age < delay) return 0.0f;
    if (age < delay + attack) {
        const float t = (age - delay) / attack;
        return t < 0.1f ? 0.0f : peak + 6.0206f * FastLog2(t);
    }
    const float holdEnd = delay + attack + hold;
    if (age < holdEnd) return peak;
    if (peak > sustain && decayTime > 0.0f && age < holdEnd + decayTime)
        return peak + (age - holdEnd) * (sustain - peak) / decayTime;
    return sustain;
}

// Takes the note off its channel's list by walking the links themselves, so the head needs no case
// of its own. A note without a state is on no list.
void Unlink(SequenceNote* note) {
    if (note->state == nullptr) return;
    SequenceChannelSlot& c = note->state->channels[note->channel];
    for (SequenceNote** p = &c.notes; *p != nullptr; p = &(*p)->next)
        if (*p == note) {
            *p = note->next;
            break;
        }
}

// The note leaves the list before it goes back to the pool, since unlinking reads its state,
// channel and next link.
void ReleaseNote(SequenceNote* note) {
    Unlink(note);
    Sequence_GetNotePool().Free(note);
}

// Kind 0 takes the music group and kind 1 the default group; another kind, or missing sound info,
// falls back to group 0.
VolumeGroup* GroupOfKind(int32_t kind) {
    const SoundInfo* info = SOUND_GetSoundInfo();
    if (info == nullptr || info->indices.IsNull()) return SOUND_GetGroup(0);
    const SoundGroupIndexBlock* b = info->indices.Get();
    if (kind == 0) return SOUND_GetGroup(b->musicNamed);
    if (kind == 1) return SOUND_GetGroup(b->defaultGroup);
    return SOUND_GetGroup(0);
}

// Sums the pitch in 1/256 semitone from 0x3C00, which is entry 60 of the coarse table, the wave's
// own rate. Key 72 on root 60 adds 3072, lands on entry 72 and doubles the rate. A zone root key
// outside 0..127 gives way to the sample's.
void ComputePitch(SequenceNote& n) {
    const SequenceChannelSlot& c = n.state->channels[n.channel];
    const int32_t root = n.zone.rootKey >= 0 && n.zone.rootKey <= 127 ? n.zone.rootKey : n.sample.rootKey;
    int32_t p = n.sample.fineTune + 0x3C00 + (c.PitchBend() * c.word512) / 8192 + (n.key - root) * 256 + n.zone.tune;
    // Keeps p / 256 within the 120 coarse entries.
    p = std::clamp(p, 0, 119 * 256 + 255);
    const float rate = n.wave != nullptr ? static_cast<float>(n.wave->sampleRate) : 0.0f;
    n.baseFrequency = Tables().fine[p % 256] * Tables().coarse[p / 256] * rate;
}

// Works out the levels and times that stay fixed for the note's life. Both changed flags are set
// so that the first update computes pitch and gain whatever the last values were.
void StartNote(SequenceNote& n) {
    const MusicInstrumentZone& z = n.zone;
    n.age = 0.0f;
    n.flags = kMusicVoiceActive | kMusicVoiceHeld | kMusicVoiceLevelChanged | kMusicVoicePitchChanged;
    // Attenuation and velocity lower peak and sustain by the same amount, which keeps the distance
    // between them until the sustain reaches its floor of 0.
    const float a = z.attenuation * 0.375f + Tables().velocity[n.velocity];
    n.peak = 100.0f - a;
    n.sustain = z.sustain - a;
    if (n.sustain < 0.1f) n.sustain = 0.0f;
    // With a key scaling of 100, key 72 halves the hold and key 48 doubles it; the decay follows
    // only when its own switch is set.
    const float e = (60.0f - n.key) / 1200.0f;
    const float scale = z.keyScaling != 0 ? std::pow(2.0f, z.keyScaling * e) : 1.0f;
    n.hold = z.hold * scale;
    const float decayBase = z.keyScalesDecay != 0 ? z.decay * scale : z.decay;
    n.attack = z.attack;
    // The zone gives seconds per 100 levels, so a fall from 100 to 60 at 5 seconds takes 2
    // seconds.
    n.decayTime = (n.peak - n.sustain) * 0.01f * decayBase;
}

}  // namespace

int32_t MusicVoice_NotesPlayed() { return s_notesPlayed; }

// The voice goes first because its node points at params. Clearing both pointers makes a second
// call harmless to them.
void MusicVoice_Release(SequenceNote& note) {
    if (note.voice != nullptr) SoundVoice_Release(note.voice);
    note.voice = nullptr;
    delete note.params;
    note.params = nullptr;
    note.flags = 0;
}

// Only raises flags; the next MusicVoice_UpdateState does the work.
void MusicVoice_MarkChannel(SequenceChannelSlot& channel, uint32_t flags) {
    for (SequenceNote* n = channel.notes; n != nullptr; n = n->next) n->flags |= flags;
}

void MusicVoice_NoteOff(SequencePlayerState& state, int32_t channel, int32_t key) {
    if (channel < 0 || channel >= kSequenceChannels) return;
    SequenceChannelSlot& c = state.channels[channel];
    // Transposed as in MusicVoice_NoteOn, because notes store the transposed key.
    if (!(c.enable & kChannelNoTranspose)) key += c.Transpose();
    for (SequenceNote* n = c.notes; n != nullptr; n = n->next) {
        // One key may have started several notes, so the search runs through the whole list. Notes
        // already let go are skipped, or a repeated note-off would start their release again.
        if (n->key != key || !(n->flags & kMusicVoiceHeld)) continue;
        n->flags &= ~kMusicVoiceHeld;
        // A releaseStart of 0 or more is what moves the update from the envelope to the release.
        n->releaseStart = n->age;
        n->levelAtRelease = n->level;
        // Seconds per 100 levels again: level 80 with a release of 0.5 fades over 0.4 seconds. At
        // level 0 the time is 0 and the next update ends the note.
        n->releaseTime = 0.01f * n->level * n->zone.release;
        n->modAtRelease = n->mod;
        n->modReleaseTime = 0.01f * n->mod * n->zone.modRelease;
    }
}

void MusicVoice_NoteOn(SequencePlayerState& state, int32_t channel, int32_t key, int32_t velocity) {
    // A note-on at velocity 0 is MIDI's other form of note-off. The key is passed on untransposed,
    // as MusicVoice_NoteOff transposes it itself.
    if (velocity == 0) {
        MusicVoice_NoteOff(state, channel, key);
        return;
    }
    if (channel < 0 || channel >= kSequenceChannels || state.owner == nullptr) return;
    SequenceChannelSlot& c = state.channels[channel];
    if (c.enable & kChannelOff) return;
    if (!(c.enable & kChannelNoTranspose)) key += c.Transpose();
    // Tested after transposing, which can push a key out of range; such a note is dropped.
    if (key < 0 || key > 127) return;
    TracePrint("music", "%u note %d %d %d", gMainLoopPass, channel, key, velocity);
    const MusicFile* file = state.owner->File();
    if (file == nullptr) return;
    const MusicFileHeader& h = file->Header();
    for (int32_t p = 0; p < h.presetCount; ++p) {
        const uint32_t at = file->PresetOffset(p);
        if (file->At<uint8_t>(at + kMusicPresetBankOffset) != c.controllers[0] ||
            file->At<uint8_t>(at + kMusicPresetProgramOffset) != c.Program())
            continue;
        const int32_t zones = file->Word(at + kMusicPresetZoneCountOffset);
        for (int32_t pz = 0; pz < zones; ++pz) {
            const auto zone = file->At<MusicPresetZone>(at + kMusicPresetZonesOffset + 12 * pz);
            // Both ends of the key and velocity ranges count as inside. Every zone that matches
            // sounds, so one key can layer several notes.
            if (key < zone.keyLow || key > zone.keyHigh || velocity < zone.velocityLow || velocity > zone.velocityHigh)
                continue;
            const uint32_t inst = file->InstrumentOffset(zone.instrument);
            const int32_t instZones = file->Word(inst + kMusicInstrumentZoneCountOffset);
            for (int32_t iz = 0; iz < instZones; ++iz) {
                const auto z = file->At<MusicInstrumentZone>(inst + kMusicInstrumentZonesOffset + 104 * iz);
                if (key < z.keyLow || key > z.keyHigh || velocity < z.velocityLow || velocity > z.velocityHigh) continue;
                SequenceNote* n = Sequence_GetNotePool().Allocate();
                if (n == nullptr) return;   // no free music voice: the note is dropped
                n->zone = z;
                n->sample = file->Sample(z.sample);
                n->wave = state.owner->SampleWave(z.sample);
                n->state = &state;
                n->channel = channel;
                n->key = static_cast<uint8_t>(key);
                n->velocity = static_cast<uint8_t>(velocity);
                n->bank = c.controllers[0];
                n->program = c.Program();
                // Linked at the head before the checks below, which is why they drop the note
                // through ReleaseNote.
                n->next = c.notes;
                c.notes = n;
                ++s_notesPlayed;
                StartNote(*n);
                // With no attenuation, velocity 4 peaks at about 39.9 and is dropped, while
                // velocity 5 peaks at about 43.8 and plays.
                if (n->wave == nullptr || n->peak < 40.0f) {
                    ReleaseNote(n);   // a silent sample, or too quiet to hear
                    continue;
                }
                VolumeGroup* group = GroupOfKind(c.volumeKind);
                n->params = new SoundParams;
                n->own.flags = c.volumeKind == 0 ? kSoundFlagUnderMusic : 0u;
                // Silent until the update below computes the real gain.
                n->own.volume = 0.0f;
                n->params->ownValues = &n->own;
                if (group != nullptr) {
                    n->params->parentValues = &group->NodeB()->combined;
                    n->params->fallback3D = &group->NodeB()->resolved;
                    n->params->bus.SetParent(&group->NodeB()->bus);
                }
                n->params->Recompute();
                // The voice must be in place before the update, which frees a note that has none.
                n->voice = SoundVoice_Create(SOUND_GetVoiceManager(), n->wave);
                if (n->voice == nullptr) {
                    ReleaseNote(n);
                    continue;
                }
                n->voice->node = n->params;
                audio::ChannelGroup* g = n->params->bus.NearestChannelGroup();
                n->voice->channel.setChannelGroup(g != nullptr ? g : SOUND_GetMasterChannelGroup());
                // Envelopes, pitch and level once, then it plays.
                MusicVoice_UpdateState(state, 0.0f);
                // Unpaused last, so the first sound already has its pitch, gain and pan. The
                // update ran with a time step of 0, so the other notes did not age.
                n->voice->channel.setPaused(false);
            }
        }
        // Only the first preset with this bank and program is played.
        return;
    }
}

// Moves every note of the player on by dt seconds and frees those that have ended. Pitch and gain
// are written only when something has changed.
void MusicVoice_UpdateState(SequencePlayerState& state, float dt) {
    const MusicTables& t = Tables();
    SequenceBank* bank = state.owner;
    for (SequenceChannelSlot& c : state.channels) {
        for (SequenceNote* n = c.notes; n != nullptr;) {
            // Read now, because the note may be freed before the loop moves on.
            SequenceNote* next = n->next;
            const MusicInstrumentZone& z = n->zone;
            n->age += dt;
            bool release = false;
            // The amplitude envelope.
            if (n->releaseStart < 0.0f) {
                n->level = Envelope(n->age, z.delay, n->attack, n->hold, n->peak, n->sustain, n->decayTime);
                n->mod = Envelope(n->age, z.modDelay, z.modAttack, z.modHold, 100.0f, z.modSustain,
                                  (100.0f - z.modSustain) * 0.01f * z.modDecay);
            } else {
                const float elapsed = n->age - n->releaseStart;
                if (elapsed < n->releaseTime) {
                    // The level falls in a straight line from where the key was let go, and the
                    // note ends once it is under 50, a gain of about 0.003. From level 80 over 0.4
                    // seconds that comes after 0.15 seconds. The priority number climbs towards
                    // 255 meanwhile.
                    const float f = 1.0f - elapsed / n->releaseTime;
                    n->level = n->levelAtRelease * f;
                    if (n->voice != nullptr)
                        n->voice->channel.setPriority(255 - static_cast<int32_t>(z.priority * 0.5f * f * 255.0f));
                    if (n->level < 50.0f) release = true;
                } else {
                    release = true;
                }
                // A release time of 0 goes straight to 0 without dividing.
                n->mod = elapsed < n->modReleaseTime ? n->modAtRelease * (1.0f - elapsed / n->modReleaseTime) : 0.0f;
            }
            if (release || n->voice == nullptr) {
                ReleaseNote(n);
                n = next;
                continue;
            }
            // The frequency.
            bool apply = false;
            if (n->flags & kMusicVoicePitchChanged) {
                ComputePitch(*n);
                n->flags &= ~kMusicVoicePitchChanged;
                apply = true;
            }
            // Starts from the base frequency each time, so vibrato never builds on its own earlier
            // result.
            float frequency = n->baseFrequency;
            if (std::fabs(z.vibratoDepth) > 1.0f && n->age > z.vibratoDelay) {
                // The position in the 512-step sine: at 5 Hz, 0.05 seconds past the delay is a
                // quarter turn, step 128, the top of the wave.
                const int32_t i = static_cast<int32_t>((n->age - z.vibratoDelay) * z.vibratoRate * 512.0f) % 512;
                const int32_t s = static_cast<int32_t>(t.sine[std::max(0, i)] * z.vibratoDepth);
                frequency *= std::pow(2.0f, s / 3072.0f);
                apply = true;
            }
            if (std::fabs(n->mod - n->lastMod) > 0.1f) {
                // The two minus signs cancel: a modPitch of 256 at full modulation raises the note
                // one semitone.
                const int32_t w = static_cast<int32_t>(z.modPitch * n->mod * -0.01f);
                frequency *= std::pow(2.0f, -w / 3072.0f);
                n->lastMod = n->mod;
                apply = true;
            }
            if (apply) n->voice->defaultFrequency = frequency;
            // The level.
            if ((n->flags & kMusicVoiceLevelChanged) || std::fabs(n->level - n->lastLevel) > 0.1f) {
                // Fader, volume, pan and controller changes reach a sounding note only here, so
                // whoever changes them must raise the flag or wait until the level moves by more
                // than 0.1.
                n->flags &= ~kMusicVoiceLevelChanged;
                n->lastLevel = n->level;
                float x = z.pan;
                // The zone's pan is placed within the channel's (controller 10), that within the
                // fader's, and that within the player's, so the outermost has the last word.
                x = PanCompose(c.controllers[10] / 127.0f, x);
                x = PanCompose(state.FaderPan(), x);
                const float pan = PanCompose(state.Pan(), x);
                // Channel volume (controller 7) costs levels on the velocity curve: 64 takes off
                // about 11.9, and 0 takes off 100.
                const float level = n->level - t.velocity[std::min<int32_t>(c.controllers[7], 127)];
                float gain = 0.0f;
                // Under level 2 the gain stays exactly 0 instead of the table's tiny value.
                if (level >= 2.0f) {
                    const float kindVolume = c.volumeKind == 0   ? SOUND_GetMusicVoiceVolume()
                                             : c.volumeKind == 1 ? SOUND_GetEffectsMusicVoiceVolume()
                                                                 : 0.0f;
                    gain = state.FaderVolume() * kindVolume * state.Volume() * (bank != nullptr ? bank->volume : 1.0f) *
                           LevelGain(level);
                }
                n->own.volume = gain;
                if (n->params != nullptr) n->params->Recompute();
                // The channel's pan runs from -1 to 1, so 0.5 becomes 0.
                n->voice->channel.setPan(std::clamp((pan - 0.5f) * 2.0f, -1.0f, 1.0f));
            }
            n = next;
        }
    }
}

}  // namespace qel
