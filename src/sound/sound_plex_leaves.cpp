// The leaves of the sound graph: waves, streams and oscillators, and the
// effect node that puts a unit on the owner's bus.
#include <algorithm>

#include "platform/audio/audio_system.h"
#include "sound/sound_groups.h"
#include "sound/sound_kit.h"
#include "sound/sound_listener.h"
#include "sound/sound_owner.h"
#include "sound/sound_plex_nodes.h"
#include "sound/sound_system.h"
#include "sound/sound_voice.h"
#include "sound/wave_section.h"

namespace qel {

namespace {

// A node's parameters under its group: the incoming values as its parent,
// the group's node B values as its own, the incoming 3D block with the
// group's resolved block behind it, its bus under the owner's.
void SetUpGroupParams(SoundParams& params, const VolumeGroup* group, const SoundValues* parent,
                      const Sound3DBlock* block, SoundOwner* owner) {
    // The group must not be null; both callers pass the GroupAllows test first. The buses end up
    // chained from the node's through the owner's to the group's, and Recompute comes last because
    // it reads the pointers set above it.
    SoundParams* b = group->NodeB();
    if (owner != nullptr) owner->bus.SetParent(&b->bus);
    params.parentValues = parent;
    params.ownValues = &b->combined;
    params.own3D = block;
    params.fallback3D = &b->resolved;
    params.bus.SetParent(owner != nullptr ? &owner->bus : &b->bus);
    params.Recompute();
}

audio::ChannelGroup* GroupFor(const SoundBus& bus) {
    audio::ChannelGroup* g = bus.NearestChannelGroup();
    return g != nullptr ? g : SOUND_GetMasterChannelGroup();
}

}  // namespace

// ---- waves ----

SoundPlexWave::SoundPlexWave(const SoundValueRef& value, const SoundValues* parent, const Sound3DBlock* block,
                             SoundOwner* owner)
    : SoundPlex(value, parent, block, owner) {
    const auto* d = reinterpret_cast<const SoundWaveData*>(value.value->data.Get());
    // Dead until proven otherwise: each early return below leaves this state, and the creator then
    // deletes the node.
    SetState(kDead);
    const WaveSlot* slot = Wave_Find(d->waveId);
    Wave* wave = slot != nullptr ? slot->wave : nullptr;
    m_group = SOUND_GroupOf(block);
    if (wave == nullptr || !SOUND_GroupAllows(m_group)) return;
    SetUpGroupParams(m_params, m_group, parent, block, owner);
    float frequency = 0.0f, volume = 1.0f, pan = 0.0f;
    int32_t priority = 0;
    wave->playable->getDefaults(&frequency, &volume, &pan, &priority);
    // Frequency, volume and pan go back as they were read; only the priority changes, and its
    // scale is reversed, so 200 in the data becomes 55.
    wave->playable->setDefaults(frequency, volume, pan, 255 - d->priority);
    m_voice = SoundVoice_Create(SOUND_GetVoiceManager(), wave);
    if (m_voice == nullptr) return;
    // The voice now points into this node, so it has to be released before m_params goes; the
    // destructor body does that.
    m_voice->node = &m_params;
    m_voice->channel.setChannelGroup(GroupFor(m_params.bus));
    if (m_params.resolved.Mode() == 6) SoundVoice_PrepareSyncStart(m_voice);
    if (d->restart != 0) {
        uint32_t mode = 0;
        m_voice->channel.getMode(&mode);
        // The flag is added to the mode just read, so the channel's other mode bits stay as they
        // are.
        m_voice->channel.setMode(mode | audio::kModeVirtualPlayFromStart);
    }
    SetState(kStarting);
}

SoundPlexWave::~SoundPlexWave() { StopVoice(); }

// Clearing the pointer lets Update, command 6 and the destructor all call this while the voice is
// released just once.
void SoundPlexWave::StopVoice() {
    if (m_voice == nullptr) return;
    SoundVoice_Release(m_voice);
    m_voice = nullptr;
}

SoundPlex* SoundPlexWave::Update(float) {
    // A group that stops being allowed ends the wave for good: the node finishes and does not
    // resume when the group is allowed again.
    if (m_voice != nullptr && !SOUND_GroupAllows(m_group)) StopVoice();
    if (m_voice != nullptr) {
        bool playing = false;
        // A failing isPlaying call counts as the end of the sound, the same as a channel that has
        // stopped.
        if (m_voice->finished || m_voice->channel.isPlaying(&playing) != audio::kOk || !playing) StopVoice();
    }
    if (m_voice == nullptr) return nullptr;
    // Under a paused parent the wave stays in kStarting, where command 0 can still cancel it.
    if (State() == kStarting && !ParentPaused()) SetState(kPlaying);
    return this;
}

void SoundPlexWave::Command(int32_t command) {
    if (command == 6) {
        StopVoice();
        SetState(kDead);
        return;
    }
    // Despite its name this is true when the node was not ending yet, so the loop mode is changed
    // once, on the step into ending.
    const bool ending = !IsEnding();
    SoundPlex::Command(command);
    // An ending wave plays out its current pass: a loop stops looping.
    if (ending && IsEnding() && m_voice != nullptr) {
        uint32_t mode = 0;
        m_voice->channel.getMode(&mode);
        m_voice->channel.setMode((mode & ~audio::kModeLoopNormal) | audio::kModeLoopOff);
    }
}

// ---- streams ----

SoundPlexStream::SoundPlexStream(const SoundValueRef& value, const SoundValues* parent, const Sound3DBlock* block,
                                 SoundOwner* owner)
    : SoundPlex(value, parent, block, owner) {
    m_group = SOUND_GroupOf(block);
    if (!SOUND_GroupAllows(m_group)) {
        SetState(kDead);
        return;
    }
    SetUpGroupParams(m_params, m_group, parent, block, owner);
    // Nothing is opened here; the first Update with real time does that, when the position is
    // known.
    SetState(kWaiting);
}

SoundPlexStream::~SoundPlexStream() { Close(); }

void SoundPlexStream::Close() {
    // The stream may already have been released elsewhere, so it is looked up before it is closed.
    if (m_stream != nullptr && MultiplexStream_Exists(m_stream)) MultiplexStream_Close(m_stream);
    m_stream = nullptr;
}

SoundPlex* SoundPlexStream::Update(float dt) {
    const auto* d = reinterpret_cast<const SoundStreamData*>(m_value.value->data.Get());
    if (State() == kWaiting) {
        if (dt == -1.0f) return this;
        // Placed since it was made (a starter sets the position after the
        // start): the block as it is now.
        m_params.Recompute();
        const bool on3D = (m_params.resolved.flags & kSound3DOn) != 0;
        // A positioned stream that would be silent at the listener is dropped before anything is
        // opened.
        if (d->distanceCull != 0 && on3D) {
            float rel[3];
            if (SOUND_Attenuate(SOUND_GetListener(), m_params.resolved.position, m_params.resolved, rel) == 0.0f)
                return nullptr;
        }
        m_stream = new MultiplexStreamImpl;
        if (!m_stream->Open(0, d->priority, d->name.Get())) {
            Close();
            return nullptr;
        }
        const bool muted = m_parent != nullptr && (m_parent->flags & kSoundFlagMuteB) != 0;
        // Mode 2 in the data or a parent with the MuteB flag gives start mode 2, even when the
        // data says 1; otherwise 1 stays 1 and everything else becomes 0.
        m_stream->SetStartMode(d->mode == 2 || muted ? 2 : d->mode == 1 ? 1 : 0);
        m_stream->SetInstance(m_owner != nullptr ? m_owner->instance : nullptr);
        SetState(kStarting);
        SetBusy(true);
    }
    // Released under it (the streams all go at shutdown): the sound is over.
    if (m_stream != nullptr && !MultiplexStream_Exists(m_stream)) m_stream = nullptr;
    // This is also the way out for a node ended while it was waiting: it skipped the opening above
    // and has no stream.
    if (m_stream == nullptr) return nullptr;
    if (!SOUND_GroupAllows(m_group)) m_stream->Stop();
    if (m_stream->IsStopped()) {
        Close();
        return nullptr;
    }
    if (State() == kStarting) {
        // kStarting can last many frames while the stream prepares or the parent is paused; the
        // flag keeps the binding to one time.
        if (!m_bound) {
            m_stream->BindSound(&m_params, &m_params.resolved, &m_params.bus);
            m_bound = true;
        }
        if (m_stream->IsReady() && !ParentPaused()) {
            m_stream->Start();
            SetState(kPlaying);
        }
    }
    SetBusy(m_stream->IsBuffering());
    return this;
}

void SoundPlexStream::Command(int32_t command) {
    SoundPlex::Command(command);
    // Told to end or die, the stream stops; its node finishes once it has.
    if (m_stream != nullptr && !MultiplexStream_Exists(m_stream)) m_stream = nullptr;
    if (IsEnding() && m_stream != nullptr && command != 0 && command != 2 && command != 3) m_stream->Stop();
    // With a stream still present the node stays in kEnding, and Update finishes it once the
    // stream reports that it has stopped.
    if (command == 6 && m_stream == nullptr) SetState(kDead);
}

// ---- effects ----

SoundPlexEffect::SoundPlexEffect(const SoundValueRef& value, const SoundValues* parent, const Sound3DBlock* block,
                                 SoundOwner* owner)
    : SoundPlexSingleChild(value, parent, block, owner) {
    const auto* d = reinterpret_cast<const SoundEffectData*>(value.value->data.Get());
    // The effect is added before the child is built because the first effect gives the owner's bus
    // its channel group, and a child wave looks for the nearest group in its constructor.
    if (owner != nullptr) m_effect = owner->bus.AddEffect(&d->effect);
    m_child = SoundPlex_Create(SOUND_ValueAt(value, d->child), parent, block, owner, m_depth + 1);
    SetState(m_child != nullptr ? m_child->State() : kDead);
}

SoundPlexEffect::~SoundPlexEffect() {
    // The child goes first, so its sound is gone before the effect leaves the bus. An id of 0
    // means that no unit was made and there is nothing to remove.
    delete m_child;
    m_child = nullptr;
    if (m_owner != nullptr && m_effect != 0) m_owner->bus.RemoveEffect(m_effect);
}

SoundPlex* SoundPlexEffect::Update(float dt) {
    Step(m_child, dt);
    if (m_child == nullptr) return nullptr;
    // The child's state is copied upward only until this node is told to end; after that a child
    // still playing out cannot turn it back to kPlaying.
    if (!IsEnding()) SetState(m_child->State());
    SetBusy(m_child->IsBusy());
    return this;
}

void SoundPlexEffect::RuntimeEdit(const void* list, const void* item) {
    const auto* d = reinterpret_cast<const SoundEffectData*>(m_value.value->data.Get());
    // The edit is recognised by address: it concerns this node when either pointer is the effect
    // definition inside its own data.
    if (m_owner != nullptr && m_effect != 0 && (list == &d->effect || item == &d->effect))
        m_owner->bus.RecreateEffect(m_effect);
    SoundPlex::RuntimeEdit(list, item);
}

// ---- oscillators ----

SoundPlexOscillator::SoundPlexOscillator(const SoundValueRef& value, const SoundValues* parent,
                                         const Sound3DBlock* block, SoundOwner* owner)
    : SoundPlex(value, parent, block, owner) {
    const auto* d = reinterpret_cast<const SoundOscillatorData*>(value.value->data.Get());
    SetState(kDead);
    audio::System* system = SOUND_GetAudioSystem();
    if (system == nullptr || system->createDSPByType(audio::DspType::Oscillator, &m_dsp) != audio::kOk) return;
    // The channel starts paused so that its output connection and channel group are in place
    // before anything is heard.
    if (system->playDSP(audio::kChannelFree, m_dsp, true, &m_channel) != audio::kOk) {
        m_dsp->release();
        // Cleared so that the destructor does not release the unit a second time.
        m_dsp = nullptr;
        return;
    }
    m_dsp->getOutput(0, nullptr, &m_connection);
    m_channel.setChannelGroup(owner != nullptr ? GroupFor(owner->bus) : SOUND_GetMasterChannelGroup());
    m_channel.setPaused(false);
    m_timer = d->duration;
    // An oscillator skips kStarting, so command 0 leaves it running.
    SetState(kPlaying);
}

SoundPlexOscillator::~SoundPlexOscillator() {
    // Once the audio system is gone its channels and units are gone too, so they must not be
    // touched.
    if (SOUND_GetAudioSystem() == nullptr) return;
    m_channel.stop();
    if (m_dsp != nullptr) m_dsp->release();
}

SoundPlex* SoundPlexOscillator::Update(float dt) {
    if (IsEnding()) return nullptr;
    // A refresh leaves the timer alone, but a duration of 0 still ends the node at its first
    // update of either kind.
    if (dt != -1.0f) m_timer -= dt;
    if (m_timer <= 0.0f) return nullptr;
    const auto* d = reinterpret_cast<const SoundOscillatorData*>(m_value.value->data.Get());
    // The settings are sent again on every update, so changes to the data are heard while it
    // plays.
    m_dsp->setParameter(0, static_cast<float>(d->waveform));
    m_dsp->setParameter(1, d->rate);
    const float volume = m_parent != nullptr ? m_parent->volume : 1.0f;
    // The mix is capped at full level: a parent volume of 1.4 plays as 1.0.
    if (m_connection != nullptr) m_connection->setMix(std::min(volume, 1.0f));
    return this;
}

void SoundPlexOscillator::Command(int32_t command) {
    SoundPlex::Command(command);
    if (command == 6) SetState(kDead);
}

}  // namespace qel
