/*
 * Combines the values that sound nodes inherit, runs fades and manages the mixer groups and
 * effects behind each bus. Nodes enter a shared registry when constructed; its Refresh recomputes
 * each of them from its parent and own values, then applies solo and mute across the whole set.
 * Buses form a tree of their own, in which a bus without a channel group relies on the nearest
 * ancestor that has one. The mixer can go away before the nodes do, so its pointers can be dropped
 * without being released.
 */
#include "sound/sound_params.h"

#include <algorithm>
#include <cmath>

#include "core/debug/debug_channel.h"
#include "core/debug/debug_channels.h"
#include "platform/audio/audio_system.h"
#include "sound/sound_effects.h"
#include "sound/sound_kit.h"

namespace {
// Never destroyed: nodes held by other statics (the volume groups, owners)
// may leave it while the process exits.
SoundParamsRegistry& s_registry = *new SoundParamsRegistry;
// Constant-initialized, so the records are ready before any static constructor asks for one.
constinit SoundValues s_records[kSoundRecordCount];
constexpr float kFadeEpsilon = 1e-6f;
}  // namespace

SoundParamsRegistry& SOUND_GetParamsRegistry() { return s_registry; }

Sound3DBlock Sound3DBlock::FromData(const Sound3DData& data) {
    Sound3DBlock b;
    for (int i = 0; i < 5; ++i) b.values[i] = data.values[i];
    b.group = data.group;
    b.flags = data.flags;
    return b;
}

void SoundFade::Step(float dt) {
    if (value == nullptr) return;
    // Dividing by the time left, not the full length, keeps the fade linear. From 0 to 1 over 1 s
    // with steps of 0.25 s, the first adds 0.25/1 of 1 and the second 0.25/0.75 of 0.75, giving
    // 0.25 and then 0.5.
    if (secondsLeft != 0.0f && std::fabs(secondsLeft) >= kFadeEpsilon && secondsLeft > 0.0f)
        *value += (dt / secondsLeft) * (target - *value);
    secondsLeft -= dt;
    if (secondsLeft < 0.0f || std::fabs(secondsLeft) < kFadeEpsilon) {
        *value = target;
        secondsLeft = 0.0f;
    }
}

// ---- buses ----

qel::audio::ChannelGroup* SoundBus::NearestChannelGroup() const {
    for (const SoundBus* b = this; b != nullptr; b = b->parent)
        if (b->channelGroup != nullptr) return b->channelGroup;
    return nullptr;
}

void SoundBus::CreateChannelGroup(const char* name) {
    qel::audio::ChannelGroup* master = SOUND_GetMasterChannelGroup();
    if (channelGroup != nullptr || master == nullptr) return;
    qel::audio::System* system = SOUND_GetAudioSystem();
    if (system == nullptr || system->createChannelGroup(name, &channelGroup) != qel::audio::kOk) {
        channelGroup = nullptr;
        return;
    }
    // Buses between this one and the nearest group may have none; they are skipped, and the master
    // takes the group when no ancestor has one.
    qel::audio::ChannelGroup* above = parent != nullptr ? parent->NearestChannelGroup() : nullptr;
    (above != nullptr ? above : master)->addGroup(channelGroup);
}

int32_t SoundBus::AddEffect(const void* definition) {
    if (channelGroup == nullptr) CreateChannelGroup(nullptr);
    if (channelGroup == nullptr) return 0;
    qel::audio::Dsp* dsp = SOUND_CreateEffectDsp(definition);
    if (dsp == nullptr) return 0;
    int32_t id = 0;
    // Ids start at 1 because 0 reports failure. The next is one above the highest in use: after 1
    // and 3 comes 4.
    for (const Effect& e : effects) id = std::max(id, e.id);
    ++id;
    channelGroup->addDSP(dsp, nullptr);
    effects.push_back({id, dsp, definition});
    return id;
}

void SoundBus::RemoveEffect(int32_t id) {
    for (size_t i = 0; i < effects.size(); ++i) {
        if (effects[i].id != id) continue;
        if (effects[i].dsp) effects[i].dsp->release();
        effects.erase(effects.begin() + static_cast<std::ptrdiff_t>(i));
        return;
    }
}

void SoundBus::RecreateEffect(int32_t id) {
    for (Effect& e : effects) {
        if (e.id != id) continue;
        if (e.dsp) e.dsp->release();
        // The entry keeps its id and definition even when no DSP could be made, so the definition
        // must stay valid as long as the entry exists.
        e.dsp = SOUND_CreateEffectDsp(e.definition);
        if (e.dsp && channelGroup) channelGroup->addDSP(e.dsp, nullptr);
        return;
    }
}

void SoundBus::SetParent(SoundBus* newParent) {
    if (newParent == this || newParent == parent) return;
    if (parent != nullptr) parent->children.erase(std::remove(parent->children.begin(), parent->children.end(), this),
                                                  parent->children.end());
    parent = newParent;
    if (parent != nullptr) parent->children.push_back(this);
    if (channelGroup == nullptr) return;
    // The effects are released before the group moves and made again from their definitions
    // afterwards, in list order. Their ids stay the same.
    for (Effect& e : effects) {
        if (e.dsp) e.dsp->release();
        e.dsp = nullptr;
    }
    qel::audio::ChannelGroup* above = parent != nullptr ? parent->NearestChannelGroup() : nullptr;
    if (above == nullptr) above = SOUND_GetMasterChannelGroup();
    if (above != nullptr) above->addGroup(channelGroup);
    for (Effect& e : effects) {
        e.dsp = SOUND_CreateEffectDsp(e.definition);
        if (e.dsp) channelGroup->addDSP(e.dsp, nullptr);
    }
}

void SoundBus::Release() {
    // Children become roots; they are not handed to this bus's parent.
    for (SoundBus* child : children) child->parent = nullptr;
    children.clear();
    if (parent != nullptr) {
        parent->children.erase(std::remove(parent->children.begin(), parent->children.end(), this),
                               parent->children.end());
        parent = nullptr;
    }
    for (Effect& e : effects)
        if (e.dsp && SOUND_GetAudioSystem() != nullptr) e.dsp->release();
    effects.clear();
    if (channelGroup != nullptr && SOUND_GetAudioSystem() != nullptr) channelGroup->release();
    channelGroup = nullptr;
}

// ---- nodes ----

SoundParams::SoundParams() {
    SoundParamsRegistry& r = s_registry;
    if (static_cast<int32_t>(r.nodes.size()) < kSoundParamsCapacity) {
        r.nodes.push_back(this);
        registered = true;
    } else if (!r.overflowLogged) {
        // A node past the limit keeps the values it was made with and is not
        // counted for solo or mute.
        r.overflowLogged = true;
        QEL_DPRINTF(g_dcSound, "SoundParams: more than %d nodes; further nodes are not registered\n",
                    kSoundParamsCapacity);
    }
}

SoundParams::~SoundParams() {
    if (!registered) return;
    std::vector<SoundParams*>& nodes = s_registry.nodes;
    nodes.erase(std::remove(nodes.begin(), nodes.end(), this), nodes.end());
}

void SoundParams::Recompute() {
    // A missing side counts as a default SoundValues. Volume, factor and send multiply, pitch
    // adds, and flags are joined, so a node cannot clear a flag its parent sets.
    const SoundValues p = parentValues != nullptr ? *parentValues : SoundValues{};
    const SoundValues o = ownValues != nullptr ? *ownValues : SoundValues{};
    combined.volume = o.volume * p.volume;
    combined.pitch = p.pitch + o.pitch;
    combined.factor = o.factor * p.factor;
    combined.send = o.send * p.send;
    combined.flags = p.flags | o.flags;
    static const Sound3DBlock kUnset;
    const Sound3DBlock& own = own3D != nullptr ? *own3D : kUnset;
    const Sound3DBlock& fall = fallback3D != nullptr ? *fallback3D : kUnset;
    for (int i = 0; i < 5; ++i) {
        // The first two values are unset when negative, the others only at exactly -1: a -2 falls
        // back at index 1 but is kept at index 3.
        const bool unset = i < 2 ? own.values[i] < 0.0f : own.values[i] == -1.0f;
        resolved.values[i] = unset ? fall.values[i] : own.values[i];
    }
    resolved.group = own.group == 0 || own.group == -1 ? fall.group : own.group;
    const uint8_t mode = own.Mode() != 0 ? own.Mode() : fall.Mode();
    // Either block can switch these two bits on, and neither can switch off what the other sets.
    // The mode comes from one block alone.
    resolved.flags = static_cast<uint16_t>(((own.flags | fall.flags) & (kSound3DOn | kSoundNoPropagation)) | mode);
    resolved.position = (own.flags & kSound3DOn) ? own.position : fall.position;
}

void SoundParamsRegistry::Refresh() {
    for (SoundParams* n : nodes) n->Recompute();
    soloCount = exclusiveCount = countedCount = 0;
    for (const SoundParams* n : nodes) {
        soloCount += (n->combined.flags & kSoundFlagSolo) ? 1 : 0;
        exclusiveCount += (n->combined.flags & kSoundFlagExclusive) ? 1 : 0;
        countedCount += (n->combined.flags & kSoundFlagCounted) ? 1 : 0;
    }
    // A separate pass, since one solo node anywhere silences the rest and the count must be
    // complete first. While anything is solo the mute flag is not looked at, so a node with both
    // flags is heard. The zero does not stick: the next Refresh recomputes the volume.
    for (SoundParams* n : nodes) {
        const bool silent = soloCount > 0 ? (n->combined.flags & kSoundFlagSolo) == 0
                                          : (n->combined.flags & kSoundFlagMuted) != 0;
        if (silent) n->combined.volume = 0.0f;
    }
}

// ---- helpers ----

float SemitonesToRatio(float semitones) {
    // NaN is tested first because clamp would let it through. 12 gives 2, -12 gives 0.5, and the
    // limits give 32 and 1/32.
    const float s = std::isnan(semitones) ? 0.0f : std::clamp(semitones, -60.0f, 60.0f);
    return std::exp2(s / 12.0f);
}

float RatioToSemitones(float ratio) {
    if (!(ratio > 0.0f)) return 0.0f;   // also NaN
    // Capped only at the top: a ratio of 64 gives 60, while 1/64 gives -72.
    return std::min(60.0f, 12.0f * std::log2(ratio));
}

float SOUND_RampCurve(float x, float lo, float hi, float shape) {
    float t;
    if (x < lo) t = 0.0f;
    else if (x >= hi) t = 1.0f;
    else t = (x - lo) / (hi - lo);
    // The bend vanishes at t = 0 and t = 1, so the ends stay put. At t = 0.5 a shape of 0 gives
    // 0.5, 1 gives 0.25 and -1 gives 0.75.
    return t + (t * t - t) * shape;
}

// Clears the pointers without releasing them, so later bus calls do not touch objects that went
// with the mixer. The effect entries keep their ids and definitions, from which RecreateEffect can
// make them again.
void SOUND_ForgetMixerObjects() {
    for (SoundParams* n : s_registry.nodes) {
        n->bus.channelGroup = nullptr;
        for (SoundBus::Effect& e : n->bus.effects) e.dsp = nullptr;
    }
}

SoundValues* SOUND_GetRecord(int32_t index) {
    return index >= 0 && index < kSoundRecordCount ? &s_records[index] : nullptr;
}
