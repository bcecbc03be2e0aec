/*
 * Holds the control side of the sound system: set-up, the graph of units and groups, sounds, and
 * the channels that play them. System::init opens the output and builds the master group and a
 * fixed set of channel slots. playSound and playDSP claim a slot, link its unit into the master
 * group's mixer and return a Channel, a handle whose id is checked against the slot on later
 * calls. The mix marks slots finished, and the next update recycles them and runs their end
 * callbacks. Mixer state is guarded by one mutex that is not recursive, so the internal helpers
 * expect it to be held and must not take it again.
 */
#include "platform/audio/audio_system.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "platform/audio/adpcm.h"
#include "platform/audio/audio_effects.h"
#include "platform/audio/audio_internal.h"
#include "platform/audio/sample_bank.h"
#include "platform/audio/sfx_reverb.h"
#include "platform/os/clock.h"

namespace qel::audio {

namespace {
// A channel id keeps the slot index in its low 10 bits and the slot's generation above them: slot
// 5 in generation 3 is 3 * 1024 + 5 = 3077.
constexpr uint32_t kSlotBits = 10;   // room for 1,024 channels
constexpr uint32_t kSlotMask = (1u << kSlotBits) - 1;
constexpr int32_t kMaxChannels = 1 << kSlotBits;

using Guard = std::lock_guard<std::mutex>;

// Removes each occurrence of the pointer and keeps the order of the rest. It does not free the
// item, and an item that is absent changes nothing.
template <class V, class T>
void Erase(V& list, T* item) {
    list.erase(std::remove(list.begin(), list.end(), item), list.end());
}
}  // namespace

// Used when no explicit channel count was set. Raw says nothing about its layout and counts as
// stereo.
int32_t SpeakerCount(SpeakerMode mode) {
    switch (mode) {
        case SpeakerMode::Mono: return 1;
        case SpeakerMode::Quad: return 4;
        case SpeakerMode::Surround: return 5;
        case SpeakerMode::FivePointOne: return 6;
        case SpeakerMode::SevenPointOne: return 8;
        case SpeakerMode::Raw:
        case SpeakerMode::Stereo:
        default: return 2;
    }
}

// ---- System: set-up ----

Result System_Create(System** system) {
    if (system == nullptr) return kErrInvalidParam;
    *system = MemNew<System>();
    return *system != nullptr ? kOk : kErrMemory;
}

System::System() = default;
System::~System() = default;

// Drops an output made by an earlier driver query, so that the next query or init builds one of
// the new type.
Result System::setOutput(OutputType output) {
    Guard g(m_lock);
    if (m_initialised) return kErrInitialized;
    m_outputType = output;
    m_output.reset();
    return kOk;
}

Result System::getOutput(OutputType* output) const {
    Guard g(m_lock);
    if (output) *output = m_outputType;
    return kOk;
}

// Makes the output on first use and keeps it for init. getDriverInfo and getDriverCaps need that
// object and fail without it, so this call comes before them. Output types other than Auto and Sdl
// report no drivers.
Result System::getNumDrivers(int32_t* count) {
    Guard g(m_lock);
    if (count == nullptr) return kErrInvalidParam;
    *count = 0;
    if (m_outputType == OutputType::Auto || m_outputType == OutputType::Sdl) {
        if (!m_output) m_output = m_outputType == OutputType::Sdl ? MakeSdlOutput() : MakeAutoOutput();
        *count = m_output->DriverCount();
    }
    return kOk;
}

Result System::getDriverInfo(int32_t id, char* name, int32_t length) {
    Guard g(m_lock);
    if (!m_output || name == nullptr || length <= 0) return kErrInvalidParam;
    std::string text;
    m_output->DriverInfo(id, &text, nullptr, nullptr);
    // A name longer than the buffer is cut and still ends in a zero.
    std::snprintf(name, static_cast<size_t>(length), "%s", text.c_str());
    return kOk;
}

Result System::getDriverCaps(int32_t id, uint32_t* caps, SpeakerMode* controlPanelMode) {
    Guard g(m_lock);
    if (!m_output) return kErrInvalidParam;
    m_output->DriverInfo(id, nullptr, caps, controlPanelMode);
    return kOk;
}

Result System::setSpeakerMode(SpeakerMode mode) {
    Guard g(m_lock);
    if (m_initialised) return kErrInitialized;
    m_speakerMode = mode;
    return kOk;
}

Result System::getSpeakerMode(SpeakerMode* mode) const {
    Guard g(m_lock);
    if (mode) *mode = m_speakerMode;
    return kOk;
}

// This is the number of channels mixed at once, not the number that can play; the rest become
// virtual. Zero is allowed and makes them all virtual. It is fixed at init because the buffer pool
// is sized from it.
Result System::setSoftwareChannels(int32_t count) {
    Guard g(m_lock);
    if (m_initialised) return kErrInitialized;
    if (count < 0 || count > kMaxChannels) return kErrInvalidParam;
    m_softwareChannels = count;
    return kOk;
}

// The resampler argument is ignored: channels are interpolated linearly. An outputChannels of 0
// stays stored as 0 until init, so a later setSpeakerMode still decides the count.
Result System::setSoftwareFormat(int32_t rate, SampleFormat format, int32_t outputChannels, Resampler) {
    Guard g(m_lock);
    if (m_initialised) return kErrInitialized;
    if (rate < 8000 || rate > 192000 || outputChannels < 0 || outputChannels > kMaxSpeakers) return kErrInvalidParam;
    m_rate = rate;
    m_format = format;
    m_outChannels = outputChannels;   // 0: the speaker mode's, fixed at init
    return kOk;
}

Result System::getSoftwareFormat(int32_t* rate, SampleFormat* format, int32_t* outputChannels) const {
    Guard g(m_lock);
    if (rate) *rate = m_rate;
    if (format) *format = m_format;
    // Gives the count init would settle on, even before init has run.
    if (outputChannels) *outputChannels = m_outChannels != 0 ? m_outChannels : SpeakerCount(m_speakerMode);
    return kOk;
}

// The length is the frames in one block and sizes the buffers made from init on, so it cannot
// change afterwards.
Result System::setDSPBufferSize(uint32_t length, int32_t count) {
    Guard g(m_lock);
    if (m_initialised) return kErrInitialized;
    if (length < 64 || length > 8192 || count < 2 || count > 32) return kErrInvalidParam;
    m_bufferLength = length;
    m_bufferCount = count;
    return kOk;
}

Result System::getDSPBufferSize(uint32_t* length, int32_t* count) const {
    Guard g(m_lock);
    if (length) *length = m_bufferLength;
    if (count) *count = m_bufferCount;
    return kOk;
}

Result System::setAdvancedSettings(const AdvancedSettings* settings) {
    Guard g(m_lock);
    // The caller fills in the size field first, here and in getAdvancedSettings, where the
    // structure is otherwise only written. A different size means a different layout and is
    // refused.
    if (settings == nullptr || settings->size != kAdvancedSettingsSize) return kErrInvalidParam;
    m_advanced = *settings;
    return kOk;
}

Result System::getAdvancedSettings(AdvancedSettings* settings) const {
    Guard g(m_lock);
    if (settings == nullptr || settings->size != kAdvancedSettingsSize) return kErrInvalidParam;
    *settings = m_advanced;
    return kOk;
}

// Runs in three steps: check under the lock, open the output without it, then build the state
// under it again. The lock must be free during Open, because the output may call Mix, which takes
// the same mutex, as soon as it starts. The flags argument is ignored.
Result System::init(int32_t maxChannels, uint32_t) {
    int32_t channels = 0;
    {
        Guard g(m_lock);
        if (m_initialised) return kErrInitialized;
        if (maxChannels <= 0 || maxChannels > kMaxChannels) return kErrInvalidParam;
        channels = m_outChannels != 0 ? m_outChannels : SpeakerCount(m_speakerMode);
        if ((m_outputType == OutputType::Auto || m_outputType == OutputType::Sdl) && !m_output)
            m_output = m_outputType == OutputType::Sdl ? MakeSdlOutput() : MakeAutoOutput();
    }
    // The output starts before the state exists; its first blocks are silent.
    if (m_outputType == OutputType::Auto || m_outputType == OutputType::Sdl) {
        const Result opened = m_output->Open(m_rate, channels, m_bufferLength, this);
        if (opened != kOk) return opened;
    }
    Guard g(m_lock);
    AdpcmBuildTables();
    // From here the channel count is fixed. NewDsp sizes buffers from it, so it must be set before
    // the first unit is made.
    m_outChannels = channels;
    const size_t block = static_cast<size_t>(m_bufferLength) * static_cast<size_t>(channels) * sizeof(float);
    m_scratch = static_cast<float*>(MemAlloc(block));
    m_silence = static_cast<float*>(MemAlloc(block));
    // One block for each channel that can be mixed at once; MixLocked deals them out. At least one
    // block is asked for even with zero real channels.
    m_channelBuffers = static_cast<float*>(MemAlloc(block * static_cast<size_t>(std::max(1, m_softwareChannels))));
    if (m_scratch == nullptr || m_silence == nullptr || m_channelBuffers == nullptr) return kErrMemory;
    std::memset(m_silence, 0, block);
    m_initialised = true;   // the units below need the block size
    m_master = MemNew<ChannelGroup>();
    m_master->m_system = this;
    std::snprintf(m_master->m_name, sizeof m_master->m_name, "%s", "master");
    m_master->m_mixer = NewDsp(DspType::Mixer, Dsp::Role::GroupMixer);
    m_master->m_head = m_master->m_mixer;
    m_groups.push_back(m_master);
    // The slots are all made here and keep their addresses and indices until release. Each has one
    // unit for good, which EndChannel carries over from one sound to the next.
    m_slots.reserve(static_cast<size_t>(maxChannels));
    for (int32_t i = 0; i < maxChannels; ++i) {
        auto* slot = MemNew<ChannelSlot>();
        slot->index = static_cast<uint32_t>(i);
        slot->unit = NewDsp(DspType::Unknown, Dsp::Role::ChannelUnit);
        slot->unit->m_channel = slot;
        m_slots.push_back(slot);
    }
    // The no-sound output counts the frames it owes from this moment.
    m_clockStart = QueryClockTicks();
    m_clockMixed = 0;
    return kOk;
}

Result System::release() {
    // Closed before the lock is taken: closing waits for a running callback, and that callback may
    // itself be waiting for the lock.
    if (m_output) m_output->Close();   // no mix runs once it returns
    {
        Guard g(m_lock);
        for (Sound* s : m_sounds) {
            // A sub-sound shares its bank's data; the caller's memory stays the caller's.
            if (s->m_parent == nullptr && !s->m_userMemory) MemFree(s->m_data);
            MemDelete(s);
        }
        m_sounds.clear();
        for (Dsp* d : m_dsps) {
            // A connection sits in one unit's inputs and another's outputs. Deleting through the
            // inputs alone frees each one once.
            for (DspConnection* c : d->m_inputs) MemDelete(c);
            Mixer::DestroyEffectState(d);
            MemFree(d->m_buffer);
            MemDelete(d);
        }
        m_dsps.clear();
        for (ChannelGroup* group : m_groups) MemDelete(group);
        m_groups.clear();
        for (ChannelSlot* slot : m_slots) MemDelete(slot);
        m_slots.clear();
        MemFree(m_scratch);
        MemFree(m_silence);
        MemFree(m_channelBuffers);
        m_initialised = false;
    }
    m_output.reset();
    // The mutex is a member, so the guard's scope ends before this. The pointer, and the sounds,
    // units, groups and channels of this system, are invalid afterwards.
    MemDelete(this);
    return kOk;
}

// ---- the per-frame update ----

Result System::update() {
    struct Ended {
        Channel::EndCallback callback;
        Channel channel;
        void* userData;
    };
    // Ended channels are gathered under the lock and reported after it is released.
    std::vector<Ended> ended;
    {
        Guard g(m_lock);
        if (!m_initialised) return kErrUninitialized;
        for (ChannelSlot* slot : m_slots) {
            if (!slot->inUse || !slot->finished) continue;
            // The handle is built before EndChannel raises the generation, so it carries the id
            // the caller got from play. By the time the callback runs that id is stale, and calls
            // on the channel return kErrInvalidHandle.
            if (slot->callback)
                ended.push_back({slot->callback, Channel(this, (slot->generation << kSlotBits) | slot->index),
                                 slot->userData});
            EndChannel(*slot, false);
        }
        // Runs after the ended slots are gone, so the places they held go to the best virtual
        // channels at once. Changes of volume or priority made since the last call also take
        // effect here.
        SortVirtual();
        if (m_outputType == OutputType::NoSound) {
            // What the monotonic clock says is due since init, in whole frames.
            const int64_t ticks = QueryClockTicks() - m_clockStart;
            const int64_t hz = QueryClockFrequency();
            // Whole seconds and the remainder are scaled apart, so the product does not overflow
            // after a long run. After 2.5 seconds at 48000 Hz this gives 96000 + 24000 = 120000
            // frames due.
            const uint64_t due = ticks <= 0 ? 0
                                            : static_cast<uint64_t>(ticks / hz) * static_cast<uint64_t>(m_rate) +
                                                  static_cast<uint64_t>((ticks % hz) * m_rate / hz);
            if (due > m_clockMixed) {
                MixLocked(nullptr, static_cast<uint32_t>(std::min<uint64_t>(due - m_clockMixed, 1u << 30)));
                m_clockMixed = due;
            }
        }
    }
    // The lock is free here, so a callback may play a new sound or call other methods.
    for (const Ended& e : ended) e.callback(e.channel, e.userData);
    return kOk;
}

Result System::getDSPClock(uint64_t* clock) const {
    Guard g(m_lock);
    if (clock) *clock = m_clock;
    return kOk;
}

// Mixes on the caller's thread and moves the same clock as the outputs do. Any frame count will
// do, since MixLocked cuts it into blocks.
Result System::render(float* out, uint32_t frames) {
    Guard g(m_lock);
    if (!m_initialised) return kErrUninitialized;
    MixLocked(out, frames);
    return kOk;
}

Result System::setCapture(bool on) {
    Guard g(m_lock);
    m_capture = on;
    return kOk;
}

// Hands over what was captured so far and leaves the store empty; capturing goes on if it is on.
std::vector<int16_t> System::takeCapture() {
    Guard g(m_lock);
    std::vector<int16_t> out;
    out.swap(m_captured);
    return out;
}

// The output's entry into the mix, called on the output's own thread. It takes the same lock as
// the control calls, so a block sees each call either complete or not at all.
void System::Mix(float* out, uint32_t frames) {
    Guard g(m_lock);
    if (!m_initialised) {
        std::memset(out, 0, frames * static_cast<size_t>(std::max(1, m_outChannels)) * sizeof(float));
        return;
    }
    MixLocked(out, frames);
}

// ---- groups, units and connections ----

Dsp* System::NewDsp(DspType type, Dsp::Role role) {
    auto* d = MemNew<Dsp>();
    if (d == nullptr) return nullptr;
    d->m_system = this;
    d->m_type = type;
    d->m_role = role;
    // Effects start inactive, and addDSP, playDSP or setActive switches them on. Mixers and
    // channel units are on from the start.
    d->m_active = role != Dsp::Role::Effect;
    // A channel unit gets no buffer here: MixLocked lends it one from the pool for each block, or
    // none while it is virtual.
    if (role != Dsp::Role::ChannelUnit) {
        const size_t block = static_cast<size_t>(m_bufferLength) * static_cast<size_t>(m_outChannels);
        d->m_buffer = static_cast<float*>(MemAlloc(block * sizeof(float)));
        if (d->m_buffer == nullptr) {
            MemDelete(d);
            return nullptr;
        }
        std::memset(d->m_buffer, 0, block * sizeof(float));
    }
    Mixer::InitEffect(*this, d);
    m_dsps.push_back(d);
    return d;
}

// Cuts the links on both sides before freeing, so no neighbour keeps a dangling connection. It
// does not repair a group's head or a slot's source that names this unit; Dsp::release does that
// first.
void System::FreeDsp(Dsp* d) {
    while (!d->m_inputs.empty()) Disconnect(d->m_inputs.back());
    while (!d->m_outputs.empty()) Disconnect(d->m_outputs.back());
    Erase(m_dsps, d);
    Mixer::DestroyEffectState(d);
    MemFree(d->m_buffer);
    MemDelete(d);
}

// The unit that hears comes first and the one that is heard second. Nothing prevents a second link
// between the same two units; the signal is then added twice.
DspConnection* System::Connect(Dsp* output, Dsp* input) {
    auto* c = MemNew<DspConnection>();
    if (c == nullptr) return nullptr;
    c->m_system = this;
    c->m_input = input;
    c->m_output = output;
    output->m_inputs.push_back(c);
    input->m_outputs.push_back(c);
    return c;
}

// Takes the link out of both units' lists and frees it. Code that loops over such a list must work
// on a copy or keep taking the last entry, as the callers here do.
void System::Disconnect(DspConnection* c) {
    Erase(c->m_output->m_inputs, c);
    Erase(c->m_input->m_outputs, c);
    MemDelete(c);
}

void System::DetachGroup(ChannelGroup* child) {
    if (child->m_parent == nullptr) return;
    // Cuts only the links to the parent's mixer; other units that listen to this group's head keep
    // theirs. The list is copied because Disconnect shrinks it.
    for (DspConnection* c : std::vector<DspConnection*>(child->m_head->m_outputs.begin(), child->m_head->m_outputs.end()))
        if (c->m_output == child->m_parent->m_mixer) Disconnect(c);
    Erase(child->m_parent->m_children, child);
    child->m_parent = nullptr;
}

// Detaching first keeps a group under one parent, so it is heard once and GroupVolume has a single
// chain to follow. Loops are not checked here; addGroup does that.
void System::AttachGroup(ChannelGroup* parent, ChannelGroup* child) {
    DetachGroup(child);
    child->m_parent = parent;
    parent->m_children.push_back(child);
    Connect(parent->m_mixer, child->m_head);
}

Result System::getMasterChannelGroup(ChannelGroup** group) {
    Guard g(m_lock);
    if (!m_initialised) return kErrUninitialized;
    if (group) *group = m_master;
    return kOk;
}

Result System::createChannelGroup(const char* name, ChannelGroup** group) {
    Guard g(m_lock);
    if (!m_initialised) return kErrUninitialized;
    if (group == nullptr) return kErrInvalidParam;
    auto* cg = MemNew<ChannelGroup>();
    if (cg == nullptr) return kErrMemory;
    cg->m_system = this;
    if (name) std::snprintf(cg->m_name, sizeof cg->m_name, "%s", name);
    cg->m_mixer = NewDsp(DspType::Mixer, Dsp::Role::GroupMixer);
    if (cg->m_mixer == nullptr) {
        MemDelete(cg);
        return kErrMemory;
    }
    // Without effects, the mixer is both the bottom of the chain, where channels and child groups
    // connect, and its head, which the parent hears.
    cg->m_head = cg->m_mixer;
    m_groups.push_back(cg);
    // A new group plays under the master group until it is added elsewhere.
    AttachGroup(m_master, cg);
    *group = cg;
    return kOk;
}

Result System::createDSPByType(DspType type, Dsp** dsp) {
    Guard g(m_lock);
    if (!m_initialised) return kErrUninitialized;
    if (dsp == nullptr) return kErrInvalidParam;
    // Types that can be neither run nor looked up are refused here, as RunEffect would have no
    // state for them.
    if (type != DspType::Oscillator && type != DspType::SfxReverb && type != DspType::Mixer && Effect_Info(type) == nullptr)
        return kErrInvalidParam;
    *dsp = NewDsp(type, Dsp::Role::Effect);
    return *dsp != nullptr ? kOk : kErrMemory;
}

Result ChannelGroup::addGroup(ChannelGroup* child) {
    Guard g(m_system->m_lock);
    if (child == nullptr || child == this || child == m_system->m_master) return kErrInvalidParam;
    // Walks from this group up to the root. If the child is on the way, adding it would close a
    // circle, and the walks in GroupVolume and EffectivelyPaused would not end.
    for (const ChannelGroup* up = this; up != nullptr; up = up->m_parent)
        if (up == child) return kErrInvalidParam;   // no loops
    m_system->AttachGroup(this, child);
    return kOk;
}

// Puts the effect on top of the chain: mixer, A becomes mixer, A, B, with B heard by the parent.
// The last effect added therefore runs last. Only units of the Effect role are taken.
Result ChannelGroup::addDSP(Dsp* dsp, DspConnection** connection) {
    Guard g(m_system->m_lock);
    if (dsp == nullptr || dsp->m_role != Dsp::Role::Effect || dsp == m_head) return kErrInvalidParam;
    Dsp* old = m_head;
    // What heard the old head hears the new one.
    while (!old->m_outputs.empty()) {
        // The links are re-pointed, not remade, so their mix levels and any DspConnection pointers
        // held by callers stay valid.
        DspConnection* c = old->m_outputs.back();
        old->m_outputs.pop_back();
        c->m_input = dsp;
        dsp->m_outputs.push_back(c);
    }
    DspConnection* link = m_system->Connect(dsp, old);
    m_head = dsp;
    dsp->m_active = true;
    if (connection) *connection = link;
    return kOk;
}

Result ChannelGroup::getDSPHead(Dsp** head) const {
    Guard g(m_system->m_lock);
    if (head) *head = m_head;
    return kOk;
}

// Sets only the group's own flag. Channels and child groups find it through the chain when they
// are mixed, and their getPaused does not show it.
Result ChannelGroup::setPaused(bool paused) {
    Guard g(m_system->m_lock);
    m_paused = paused;
    return kOk;
}

Result ChannelGroup::getPaused(bool* paused) const {
    Guard g(m_system->m_lock);
    if (paused) *paused = m_paused;
    return kOk;
}

// Negative and non-finite values become silence, and there is no upper limit. A NaN let through
// would spread to every channel under the group.
Result ChannelGroup::setVolume(float volume) {
    Guard g(m_system->m_lock);
    m_volume = std::isfinite(volume) ? std::max(0.0f, volume) : 0.0f;
    return kOk;
}

Result ChannelGroup::getVolume(float* volume) const {
    Guard g(m_system->m_lock);
    if (volume) *volume = m_volume;
    return kOk;
}

Result ChannelGroup::getName(char* name, int32_t length) const {
    Guard g(m_system->m_lock);
    if (name == nullptr || length <= 0) return kErrInvalidParam;
    std::snprintf(name, static_cast<size_t>(length), "%s", m_name);
    return kOk;
}

Result ChannelGroup::getParentGroup(ChannelGroup** parent) const {
    Guard g(m_system->m_lock);
    if (parent) *parent = m_parent;
    return kOk;
}

Result ChannelGroup::getNumGroups(int32_t* count) const {
    Guard g(m_system->m_lock);
    if (count) *count = static_cast<int32_t>(m_children.size());
    return kOk;
}

// Children and playing channels move to the parent group, then the chain is taken apart and the
// mixer freed. The master group cannot be released, since everything hangs from it.
Result ChannelGroup::release() {
    System* s = m_system;
    Guard g(s->m_lock);
    if (this == s->m_master) return kErrInvalidParam;
    // Read before DetachGroup clears it. Attaching a child to the parent also removes it from this
    // group's list, which is what ends the loop below.
    ChannelGroup* parent = m_parent != nullptr ? m_parent : s->m_master;
    while (!m_children.empty()) s->AttachGroup(parent, m_children.back());
    for (ChannelSlot* slot : s->m_slots) {
        if (!slot->inUse || slot->group != this) continue;
        // The channel's old link must go and the new one be made before the mixer is freed, or the
        // channel would be cut from the output.
        for (DspConnection* c : std::vector<DspConnection*>(slot->unit->m_outputs.begin(), slot->unit->m_outputs.end()))
            if (c->m_output == m_mixer) s->Disconnect(c);
        slot->group = parent;
        s->Connect(parent->m_mixer, slot->unit);
    }
    s->DetachGroup(this);
    // Its effect chain goes with it: the units stay, disconnected.
    for (Dsp* d = m_head; d != m_mixer && d != nullptr;) {
        // The next unit down is noted before the links that lead to it are removed.
        Dsp* below = nullptr;
        for (DspConnection* c : d->m_inputs) below = c->m_input;
        while (!d->m_inputs.empty()) s->Disconnect(d->m_inputs.back());
        d = below;
    }
    s->FreeDsp(m_mixer);
    Erase(s->m_groups, this);
    MemDelete(this);
    return kOk;
}

// The value reaches the effect with the next block, because a mix holds the lock from start to
// end. Reverb parameters and those described by an EffectInfo are clamped to their range, not
// refused; non-finite values are refused.
Result Dsp::setParameter(int32_t index, float value) {
    Guard g(m_system->m_lock);
    if (index < 0 || index >= m_paramCount || !std::isfinite(value)) return kErrInvalidParam;
    if (m_type == DspType::SfxReverb)
        value = std::clamp(value, kSfxReverbMinimum[index], kSfxReverbMaximum[index]);
    else if (const EffectInfo* info = Effect_Info(m_type))
        value = std::clamp(value, info->minimum[index], info->maximum[index]);
    m_params[index] = value;
    return kOk;
}

Result Dsp::getParameter(int32_t index, float* value) const {
    Guard g(m_system->m_lock);
    if (index < 0 || index >= m_paramCount) return kErrInvalidParam;
    if (value) *value = m_params[index];
    return kOk;
}

Result Dsp::getNumParameters(int32_t* count) const {
    Guard g(m_system->m_lock);
    if (count) *count = m_paramCount;
    return kOk;
}

Result Dsp::setActive(bool active) {
    Guard g(m_system->m_lock);
    // Only effects can be switched off. For mixers and channel units the call succeeds and changes
    // nothing.
    m_active = active || m_role != Role::Effect;
    return kOk;
}

Result Dsp::getActive(bool* active) const {
    Guard g(m_system->m_lock);
    if (active) *active = m_active;
    return kOk;
}

// Unlike an inactive unit, a bypassed one still sums its inputs and passes them on; only its
// effect is left out.
Result Dsp::setBypass(bool bypass) {
    Guard g(m_system->m_lock);
    m_bypass = bypass;
    return kOk;
}

Result Dsp::getType(DspType* type) const {
    Guard g(m_system->m_lock);
    if (type) *type = m_type;
    return kOk;
}

// Makes this unit hear `input`, at the mix level a new connection starts with.
Result Dsp::addInput(Dsp* input, DspConnection** connection) {
    Guard g(m_system->m_lock);
    if (input == nullptr || input == this || input->m_system != m_system) return kErrInvalidParam;
    // No loops: this unit must not already feed `input`.
    std::vector<const Dsp*> stack{this};
    // Walks everything that hears this unit, directly or through others. If `input` is among them,
    // the link would close a circle. The walk ends because links that close one are refused here.
    while (!stack.empty()) {
        const Dsp* d = stack.back();
        stack.pop_back();
        for (const DspConnection* c : d->m_outputs) {
            if (c->m_output == input) return kErrInvalidParam;
            stack.push_back(c->m_output);
        }
    }
    DspConnection* c = m_system->Connect(this, input);
    if (c == nullptr) return kErrMemory;
    if (connection) *connection = c;
    return kOk;
}

// Cuts links in both directions, so the caller need not know which unit hears which. It succeeds
// even when the two were not connected.
Result Dsp::disconnectFrom(Dsp* other) {
    Guard g(m_system->m_lock);
    for (DspConnection* c : std::vector<DspConnection*>(m_inputs.begin(), m_inputs.end()))
        if (c->m_input == other) m_system->Disconnect(c);
    for (DspConnection* c : std::vector<DspConnection*>(m_outputs.begin(), m_outputs.end()))
        if (c->m_output == other) m_system->Disconnect(c);
    return kOk;
}

Result Dsp::disconnectAll(bool inputs, bool outputs) {
    Guard g(m_system->m_lock);
    while (inputs && !m_inputs.empty()) m_system->Disconnect(m_inputs.back());
    while (outputs && !m_outputs.empty()) m_system->Disconnect(m_outputs.back());
    return kOk;
}

// The index follows the present order of the list, which changes as links are cut. The connection
// stays owned by the graph and is freed when either end disconnects.
Result Dsp::getOutput(int32_t index, Dsp** output, DspConnection** connection) const {
    Guard g(m_system->m_lock);
    if (index < 0 || static_cast<size_t>(index) >= m_outputs.size()) return kErrInvalidParam;
    DspConnection* c = m_outputs[static_cast<size_t>(index)];
    if (output) *output = c->m_output;
    if (connection) *connection = c;
    return kOk;
}

Result Dsp::getNumInputs(int32_t* count) const {
    Guard g(m_system->m_lock);
    if (count) *count = static_cast<int32_t>(m_inputs.size());
    return kOk;
}

Result Dsp::getSystemObject(System** system) const {
    if (system) *system = m_system;
    return kOk;
}

Result Dsp::release() {
    System* s = m_system;
    Guard g(s->m_lock);
    // Mixers belong to their group and channel units to their slot, so only effects may be freed
    // by the caller.
    if (m_role != Role::Effect) return kErrInvalidParam;
    for (ChannelGroup* group : s->m_groups) {
        if (group->m_head != this) continue;
        // Releasing a group's head: the unit below it becomes the head.
        Dsp* below = m_inputs.empty() ? group->m_mixer : m_inputs.front()->m_input;
        while (!m_outputs.empty()) {
            // As in addDSP, the existing links are moved to the unit below, so the group stays
            // connected to its parent with the same mix levels.
            DspConnection* c = m_outputs.back();
            m_outputs.pop_back();
            c->m_input = below;
            below->m_outputs.push_back(c);
        }
        group->m_head = below;
    }
    for (ChannelSlot* slot : s->m_slots)
        if (slot->source == this) {
            // The slot must let go of the unit before it is freed. Marked finished, the channel is
            // recycled by the next update and its end callback still runs.
            slot->source = nullptr;
            slot->finished = true;
        }
    s->FreeDsp(this);
    return kOk;
}

// Negative values are kept and invert the signal; non-finite ones become 0, which silences the
// link but leaves it in place.
Result DspConnection::setMix(float mix) {
    Guard g(m_system->m_lock);
    m_mix = std::isfinite(mix) ? mix : 0.0f;
    return kOk;
}

Result DspConnection::getMix(float* mix) const {
    Guard g(m_system->m_lock);
    if (mix) *mix = m_mix;
    return kOk;
}

Result DspConnection::getInput(Dsp** input) const {
    Guard g(m_system->m_lock);
    if (input) *input = m_input;
    return kOk;
}

Result DspConnection::getOutput(Dsp** output) const {
    Guard g(m_system->m_lock);
    if (output) *output = m_output;
    return kOk;
}

// ---- sounds ----

Result System::createSound(const void* data, uint32_t mode, const CreateSoundInfo* info, Sound** sound) {
    // Sorts requests into three kinds: a stream fed by a callback, which needs no data pointer, a
    // sound played straight from the caller's memory, and a sample bank that is parsed and copied.
    if (sound == nullptr) return kErrInvalidParam;
    *sound = nullptr;
    if (info == nullptr) return kErrInvalidParam;
    if ((mode & (kModeOpenUser | kModeCreateStream)) == (kModeOpenUser | kModeCreateStream))
        return CreateStreamSound(mode, *info, sound);
    if (data == nullptr) return kErrInvalidParam;
    if ((mode & kModeOpenMemoryPoint) != 0) return CreateUserSound(data, mode, *info, sound);
    if ((mode & kModeOpenMemory) == 0) return kErrInvalidParam;
    SampleBankHeader header;
    std::string why;
    // The header is checked before the lock is taken, so a bad bank does not hold up the mixer.
    if (!SampleBank_Parse(data, info->length, &header, &why)) return kErrFormat;
    if (info->channels != 0 && static_cast<uint32_t>(info->channels) != header.channels) return kErrFormat;
    Guard g(m_lock);
    if (!m_initialised) return kErrUninitialized;
    auto* s = MemNew<Sound>();
    if (s == nullptr) return kErrMemory;
    s->m_system = this;
    s->m_mode = mode;
    s->m_encoding = header.encoding;
    s->m_samples = header.sampleCount;
    s->m_dataBytes = SampleBank_DataBytes(header.encoding, header.sampleCount);
    // The caller's rate comes first, then the bank's, then the mixer's. The last plays one sample
    // per output frame.
    s->m_frequency = static_cast<float>(info->defaultFrequency > 0 ? info->defaultFrequency
                                        : header.sampleRate > 0    ? static_cast<int32_t>(header.sampleRate)
                                                                   : m_rate);
    s->m_userData = info->userData;
    // A looping sound starts out endless at -1. With a count of 0 the loop flag alone would not
    // make it repeat.
    s->m_loopCount = (mode & kModeLoopNormal) ? -1 : 0;
    s->m_data = static_cast<uint8_t*>(MemAlloc(std::max<uint32_t>(s->m_dataBytes, 1)));
    if (s->m_data == nullptr) {
        MemDelete(s);
        return kErrMemory;
    }
    // The samples are copied, so the caller may free its memory once this returns.
    std::memcpy(s->m_data, static_cast<const uint8_t*>(data) + kSampleBankHeaderSize, s->m_dataBytes);
    m_sounds.push_back(s);
    // Unless a bank was asked for, the sound plays its data itself and has no sub-sound.
    if (info->suggestedSoundType != kSoundTypeSampleBank) {
        s->m_type = kSoundTypeUnknown;
        *sound = s;
        return kOk;
    }
    // The bank holds the data; its one sub-sound plays it.
    auto* sub = MemNew<Sound>(*s);
    if (sub == nullptr) return kErrMemory;
    // The sub-sound copied the data pointer, and m_parent marks it as a borrower so that the data
    // is freed once. It also has its own copy of the loop points, mode and defaults; playSound
    // uses those, so later changes to the bank's do not reach it.
    sub->m_parent = s;
    sub->m_type = kSoundTypeUnknown;
    s->m_type = kSoundTypeSampleBank;
    s->m_sub = sub;
    m_sounds.push_back(sub);
    *sound = s;
    return kOk;
}

Result System::CreateUserSound(const void* data, uint32_t mode, const CreateSoundInfo& info, Sound** sound) {
    // Accepts only raw mono 16-bit data of whole samples. The address must be even because the
    // mixer reads it as int16_t in place.
    if ((mode & kModeOpenRaw) == 0 || info.channels != 1 || info.format != SampleFormat::Pcm16 ||
        info.length < 2 || info.length % 2 != 0 || info.defaultFrequency <= 0 ||
        reinterpret_cast<uintptr_t>(data) % alignof(int16_t) != 0)
        return kErrFormat;
    Guard g(m_lock);
    if (!m_initialised) return kErrUninitialized;
    auto* s = MemNew<Sound>();
    if (s == nullptr) return kErrMemory;
    s->m_system = this;
    s->m_mode = mode;
    s->m_encoding = kSampleEncodingPcm16;
    s->m_samples = info.length / 2;
    s->m_dataBytes = info.length;
    s->m_frequency = static_cast<float>(info.defaultFrequency);
    s->m_userData = info.userData;
    s->m_loopCount = (mode & kModeLoopNormal) ? -1 : 0;
    // Nothing is copied: the memory must stay in place and unchanged until the sound is released.
    // m_userMemory keeps both release paths from freeing it.
    s->m_data = static_cast<uint8_t*>(const_cast<void*>(data));
    s->m_userMemory = true;
    m_sounds.push_back(s);
    *sound = s;
    return kOk;
}

// The buffer here is only a sliding window; the supplier fills it during the mix, on the thread
// that mixes and with the lock held.
Result System::CreateStreamSound(uint32_t mode, const CreateSoundInfo& info, Sound** sound) {
    if (info.pcmReadCallback == nullptr || info.channels != 1 || info.format != SampleFormat::Pcm16 ||
        info.length < 2 || info.length % 2 != 0 || info.defaultFrequency <= 0)
        return kErrFormat;
    Guard g(m_lock);
    if (!m_initialised) return kErrUninitialized;
    auto* s = MemNew<Sound>();
    if (s == nullptr) return kErrMemory;
    s->m_system = this;
    s->m_mode = mode;
    s->m_encoding = kSampleEncodingPcm16;
    s->m_samples = info.length / 2;
    s->m_frequency = static_cast<float>(info.defaultFrequency);
    s->m_userData = info.userData;
    s->m_loopCount = (mode & kModeLoopNormal) ? -1 : 0;
    s->m_streamRead = info.pcmReadCallback;
    s->m_streamCapacity = info.decodeBufferSize > 0 ? info.decodeBufferSize : 4096;
    // Interpolation reads one sample past the position: two at the least.
    s->m_streamCapacity = std::max<uint32_t>(s->m_streamCapacity, 2);
    // The capacity counts samples and the buffer bytes: the default of 4096 samples takes 8192
    // bytes.
    s->m_dataBytes = s->m_streamCapacity * 2;
    s->m_data = static_cast<uint8_t*>(MemAlloc(s->m_dataBytes));
    if (s->m_data == nullptr) {
        MemDelete(s);
        return kErrMemory;
    }
    m_sounds.push_back(s);
    *sound = s;
    return kOk;
}

Result Sound::getSubSound(int32_t index, Sound** sub) {
    Guard g(m_system->m_lock);
    // A bank has one sub-sound, so 0 is the only index; a plain sound has none and fails.
    if (sub == nullptr || index != 0 || m_sub == nullptr) return kErrInvalidParam;
    *sub = m_sub;
    return kOk;
}

// The end is exclusive, and 0 stands for the whole length: in a sound of 1000 samples, 200 and 0
// loop over 200 to 999. An empty loop is refused, because the wrap in RenderChannel subtracts the
// loop's length and would not move on. The mixer reads the points from the sound, so playing
// channels follow a change.
Result Sound::setLoopPoints(uint32_t start, uint32_t end) {
    Guard g(m_system->m_lock);
    const uint32_t stop = end == 0 ? m_samples : end;
    if (stop > m_samples || start >= stop) return kErrInvalidParam;
    m_loopStart = start;
    m_loopEnd = stop;
    return kOk;
}

Result Sound::getLoopPoints(uint32_t* start, uint32_t* end) const {
    Guard g(m_system->m_lock);
    if (start) *start = m_loopStart;
    if (end) *end = m_loopEnd != 0 ? m_loopEnd : m_samples;
    return kOk;
}

// Counts the jumps back, so 2 plays the loop three times; -1 is endless. Channels copy the count
// when they start, so a change affects later plays only.
Result Sound::setLoopCount(int32_t count) {
    Guard g(m_system->m_lock);
    if (count < -1) return kErrInvalidParam;
    m_loopCount = count;
    return kOk;
}

// Channels take their own copy of the mode when they start, and the loop count is left as it was.
Result Sound::setMode(uint32_t mode) {
    Guard g(m_system->m_lock);
    m_mode = mode;
    return kOk;
}

Result Sound::getMode(uint32_t* mode) const {
    Guard g(m_system->m_lock);
    if (mode) *mode = m_mode;
    return kOk;
}

Result Sound::set3DMinMaxDistance(float minimum, float maximum) {
    Guard g(m_system->m_lock);
    // Written with negated comparisons so that NaN is refused too. The minimum must be above zero,
    // or the distance rule would silence the sound everywhere past it.
    if (!(minimum > 0.0f) || !(maximum >= minimum)) return kErrInvalidParam;
    m_minDistance = minimum;
    m_maxDistance = maximum;
    return kOk;
}

Result Sound::getDefaults(float* frequency, float* volume, float* pan, int32_t* priority) const {
    Guard g(m_system->m_lock);
    if (frequency) *frequency = m_frequency;
    if (volume) *volume = m_volume;
    if (pan) *pan = m_pan;
    if (priority) *priority = m_priority;
    return kOk;
}

Result Sound::setDefaults(float frequency, float volume, float pan, int32_t priority) {
    Guard g(m_system->m_lock);
    if (!(frequency >= 0.0f) || priority < 0 || priority > 255) return kErrInvalidParam;
    m_frequency = frequency;
    m_volume = volume;
    m_pan = std::clamp(pan, -1.0f, 1.0f);
    m_priority = priority;
    return kOk;
}

Result Sound::getLength(uint32_t* samples) const {
    Guard g(m_system->m_lock);
    if (samples) *samples = m_samples;
    return kOk;
}

Result Sound::getUserData(void** data) const {
    Guard g(m_system->m_lock);
    if (data) *data = m_userData;
    return kOk;
}

Result Sound::getSoundType(int32_t* type) const {
    Guard g(m_system->m_lock);
    if (type) *type = m_type;
    return kOk;
}

// A bank and its sub-sound go together, whichever of the two is released.
Result Sound::release() {
    System* s = m_system;
    Guard g(s->m_lock);
    Sound* top = m_parent != nullptr ? m_parent : this;
    // Channels must stop before the data is freed, since the mixer reads it directly. Their slots
    // are reset at once, so their end callbacks do not run.
    for (ChannelSlot* slot : s->m_slots)
        if (slot->inUse && (slot->sound == top || slot->sound == top->m_sub)) s->EndChannel(*slot, false);
    if (top->m_sub) {
        Erase(s->m_sounds, top->m_sub);
        MemDelete(top->m_sub);
    }
    Erase(s->m_sounds, top);
    if (!top->m_userMemory) MemFree(top->m_data);
    MemDelete(top);
    return kOk;
}

// ---- channels ----

ChannelSlot* System::SlotOf(uint32_t id) const {
    // Turns a handle into its slot, or null when the channel has ended. Id 3077 gives index 5 and
    // generation 3; once the slot moves on to generation 4 the old id no longer matches, even if
    // another sound plays there.
    const uint32_t index = id & kSlotMask;
    if (index >= m_slots.size()) return nullptr;
    ChannelSlot* slot = m_slots[index];
    return slot->inUse && slot->generation == (id >> kSlotBits) ? slot : nullptr;
}

void System::EndChannel(ChannelSlot& slot, bool) {
    while (!slot.unit->m_inputs.empty()) Disconnect(slot.unit->m_inputs.back());
    while (!slot.unit->m_outputs.empty()) Disconnect(slot.unit->m_outputs.back());
    // The index, the unit and the raised generation are kept aside because the whole slot is reset
    // next. That reset also drops the callback, so a caller that wants it run must take it first,
    // as update does.
    const uint32_t generation = slot.generation + 1;
    const uint32_t index = slot.index;
    Dsp* unit = slot.unit;
    slot = ChannelSlot{};
    slot.index = index;
    // The generation is kept to the 22 bits an id has room for; otherwise the comparison in SlotOf
    // would fail after a wrap. Zero is skipped when it wraps.
    slot.generation = generation & ((1u << (32 - kSlotBits)) - 1);
    if (slot.generation == 0) slot.generation = 1;
    slot.unit = unit;
}

namespace {
// A rough loudness for ranking: distance, speaker levels and pauses are not counted.
float Audibility(const ChannelSlot& s) { return s.volume * Mixer::GroupVolume(s.group); }
}  // namespace

// Decides which channels are mixed and which only keep time. A lower priority number ranks first,
// then the louder channel, then the one started earlier. With 32 software channels, the first 32
// in that order are real.
void System::SortVirtual() {
    std::vector<ChannelSlot*> live;
    for (ChannelSlot* s : m_slots)
        if (s->inUse && !s->finished) live.push_back(s);
    std::stable_sort(live.begin(), live.end(), [](const ChannelSlot* a, const ChannelSlot* b) {
        if (a->priority != b->priority) return a->priority < b->priority;
        const float va = Audibility(*a), vb = Audibility(*b);
        if (va != vb) return va > vb;
        return a->order < b->order;
    });
    for (size_t i = 0; i < live.size(); ++i) {
        const bool wasVirtual = live[i]->isVirtual;
        live[i]->isVirtual = i >= static_cast<size_t>(m_softwareChannels);
        // A channel returning from virtual normally carries on where it would have been. This mode
        // restarts it, and the ADPCM cache is dropped along with the position.
        if (wasVirtual && !live[i]->isVirtual && (live[i]->mode & kModeVirtualPlayFromStart)) {
            live[i]->position32 = 0;
            live[i]->cachedUnit = -1;
        }
    }
}

// Claims a slot for a sound or for a unit, with exactly one of the two set. The caller holds the
// lock. `out` is reset first, so a failed play leaves no usable handle.
Result System::PlayOn(int32_t channelIndex, Sound* sound, Dsp* source, bool paused, Channel* out) {
    if (out) *out = Channel{};
    if (!m_initialised) return kErrUninitialized;
    const int32_t priority = sound != nullptr ? sound->m_priority : 128;
    ChannelSlot* slot = nullptr;
    if (channelIndex >= 0) {
        if (static_cast<size_t>(channelIndex) >= m_slots.size()) return kErrInvalidParam;
        slot = m_slots[static_cast<size_t>(channelIndex)];
        // A caller that names a channel takes it over whatever is playing there, and the old
        // sound's end callback does not run.
        if (slot->inUse) EndChannel(*slot, false);
    } else {
        for (ChannelSlot* s : m_slots)
            if (!s->inUse) {
                slot = s;
                break;
            }
        if (slot == nullptr) {
            // Every channel busy: take the least important one, only when it
            // matters less than the new sound.
            ChannelSlot* weakest = nullptr;
            for (ChannelSlot* s : m_slots)
                if (weakest == nullptr || s->priority > weakest->priority ||
                    (s->priority == weakest->priority && Audibility(*s) < Audibility(*weakest)))
                    weakest = s;
            // Equal priority does not displace: a new sound at 128 takes a channel at 200 but
            // fails against one at 128. Finished channels still count as busy until update
            // recycles them.
            if (weakest == nullptr || weakest->priority <= priority) return kErrChannelAlloc;
            EndChannel(*weakest, false);
            slot = weakest;
        }
    }
    slot->inUse = true;
    slot->finished = false;
    slot->sound = sound;
    slot->source = source;
    slot->group = m_master;
    slot->paused = paused;
    slot->order = ++m_playOrder;
    slot->priority = priority;
    if (sound != nullptr && sound->m_streamRead != nullptr) {
        // A stream starts from its supplier's next bytes.
        sound->m_streamBase = 0;
        sound->m_streamCount = 0;
    }
    if (sound != nullptr) {
        slot->frequency = sound->m_frequency;
        slot->volume = sound->m_volume;
        // Makes sure exactly one of the 2D and 3D flags is set; 3D wins if the sound has both.
        slot->mode = (sound->m_mode & kMode3D) ? (sound->m_mode & ~kMode2D) : (sound->m_mode | kMode2D);
        slot->minDistance = sound->m_minDistance;
        slot->maxDistance = sound->m_maxDistance;
        slot->loopsLeft = sound->m_loopCount;
        const float pan = sound->m_pan;
        // A balance rather than a pan: the near side stays at full level and the far side fades. A
        // pan of 0.5 gives left 0.5 and right 1.0.
        slot->levels[kFrontLeft] = std::min(1.0f, 1.0f - pan);
        slot->levels[kFrontRight] = std::min(1.0f, 1.0f + pan);
    } else {
        slot->levels[kFrontLeft] = slot->levels[kFrontRight] = 1.0f;
        // RenderChannel takes the unit's mix level from this link, so it must exist while the unit
        // plays.
        Connect(slot->unit, source);
    }
    Connect(m_master->m_mixer, slot->unit);
    // Ranks at once, so the new channel can be heard in the next block without waiting for update.
    SortVirtual();
    if (out) *out = Channel(this, (slot->generation << kSlotBits) | slot->index);
    return kOk;
}

Result System::playSound(int32_t channelIndex, Sound* sound, bool paused, Channel* channel) {
    Guard g(m_lock);
    if (sound == nullptr) return kErrInvalidParam;
    // A bank plays its sub-sound.
    return PlayOn(channelIndex, sound->m_sub != nullptr ? sound->m_sub : sound, nullptr, paused, channel);
}

Result System::playDSP(int32_t channelIndex, Dsp* dsp, bool paused, Channel* channel) {
    Guard g(m_lock);
    // A unit that something already hears is refused, so it cannot play in two places. EndChannel
    // cuts the link, after which the unit can be played again.
    if (dsp == nullptr || dsp->m_role != Dsp::Role::Effect || !dsp->m_outputs.empty()) return kErrInvalidParam;
    dsp->m_active = true;
    return PlayOn(channelIndex, nullptr, dsp, paused, channel);
}

Result System::getChannelsPlaying(int32_t* count) const {
    Guard g(m_lock);
    int32_t n = 0;
    for (const ChannelSlot* s : m_slots) n += s->inUse && !s->finished ? 1 : 0;
    if (count) *count = n;
    return kOk;
}

// Opens each Channel method: it checks the handle, takes the lock, then finds the slot. The order
// matters, as the slot may be recycled until the lock is held. It declares `g` and `slot` in the
// method's scope, so the lock lasts until the method returns.
#define VEMRA_CHANNEL_SLOT()                            \
    if (m_system == nullptr) return kErrInvalidHandle; \
    Guard g(m_system->m_lock);                          \
    ChannelSlot* slot = m_system->SlotOf(m_id);         \
    if (slot == nullptr) return kErrInvalidHandle

Result Channel::setVolume(float volume) {
    VEMRA_CHANNEL_SLOT();
    slot->volume = std::isfinite(volume) ? std::max(0.0f, volume) : 0.0f;
    return kOk;
}
Result Channel::getVolume(float* volume) const {
    VEMRA_CHANNEL_SLOT();
    if (volume) *volume = slot->volume;
    return kOk;
}
Result Channel::setFrequency(float hz) {
    VEMRA_CHANNEL_SLOT();
    // The ceiling is 1,536,000 Hz. Non-finite values become 0, which holds the channel at its
    // position.
    slot->frequency = std::isfinite(hz) ? std::clamp(hz, 0.0f, 8.0f * 192000.0f) : 0.0f;
    return kOk;
}
Result Channel::getFrequency(float* hz) const {
    VEMRA_CHANNEL_SLOT();
    if (hz) *hz = slot->frequency;
    return kOk;
}
Result Channel::setPan(float pan) {
    VEMRA_CHANNEL_SLOT();
    const float p = std::isfinite(pan) ? std::clamp(pan, -1.0f, 1.0f) : 0.0f;
    // All speakers are cleared first, so this replaces an earlier setSpeakerMix completely.
    std::fill(std::begin(slot->levels), std::end(slot->levels), 0.0f);
    slot->levels[kFrontLeft] = std::min(1.0f, 1.0f - p);
    slot->levels[kFrontRight] = std::min(1.0f, 1.0f + p);
    return kOk;
}
Result Channel::setSpeakerMix(const float levels[kMaxSpeakers]) {
    VEMRA_CHANNEL_SLOT();
    if (levels == nullptr) return kErrInvalidParam;
    for (int i = 0; i < kMaxSpeakers; ++i) slot->levels[i] = std::isfinite(levels[i]) ? std::max(0.0f, levels[i]) : 0.0f;
    return kOk;
}
Result Channel::getSpeakerMix(float levels[kMaxSpeakers]) const {
    VEMRA_CHANNEL_SLOT();
    if (levels == nullptr) return kErrInvalidParam;
    std::copy(std::begin(slot->levels), std::end(slot->levels), levels);
    return kOk;
}
Result Channel::setPaused(bool paused) {
    VEMRA_CHANNEL_SLOT();
    slot->paused = paused;
    return kOk;
}
Result Channel::getPaused(bool* paused) const {
    VEMRA_CHANNEL_SLOT();
    if (paused) *paused = slot->paused;
    return kOk;
}
Result Channel::setPriority(int32_t priority) {
    VEMRA_CHANNEL_SLOT();
    if (priority < 0 || priority > 255) return kErrInvalidParam;
    slot->priority = priority;
    return kOk;
}
Result Channel::getPriority(int32_t* priority) const {
    VEMRA_CHANNEL_SLOT();
    if (priority) *priority = slot->priority;
    return kOk;
}
Result Channel::setDelay(uint64_t clock) {
    VEMRA_CHANNEL_SLOT();
    // The time is on the mixer's clock, in output frames, as getDSPClock gives it. A time already
    // past starts the channel at once.
    slot->startClock = clock;
    return kOk;
}
Result Channel::getDelay(uint64_t* clock) const {
    VEMRA_CHANNEL_SLOT();
    if (clock) *clock = slot->startClock;
    return kOk;
}
Result Channel::setMode(uint32_t mode) {
    VEMRA_CHANNEL_SLOT();
    if ((mode & kMode3D) && (mode & kMode2D)) return kErrInvalidParam;
    slot->mode = mode;
    // A mode naming neither 2D nor 3D becomes 2D, so getMode can return a flag the caller did not
    // pass.
    if ((mode & (kMode2D | kMode3D)) == 0) slot->mode |= kMode2D;
    return kOk;
}
Result Channel::getMode(uint32_t* mode) const {
    VEMRA_CHANNEL_SLOT();
    if (mode) *mode = slot->mode;
    return kOk;
}
Result Channel::set3DAttributes(const float position[3], const float*) {
    VEMRA_CHANNEL_SLOT();
    if (position == nullptr) return kErrInvalidParam;
    // The mixer uses the position as it is, so the origin stands for the listener. The second
    // argument is ignored.
    for (int i = 0; i < 3; ++i) slot->position[i] = std::isfinite(position[i]) ? position[i] : 0.0f;
    return kOk;
}
Result Channel::get3DAttributes(float position[3]) const {
    VEMRA_CHANNEL_SLOT();
    if (position) std::copy(slot->position, slot->position + 3, position);
    return kOk;
}
Result Channel::set3DMinMaxDistance(float minimum, float maximum) {
    VEMRA_CHANNEL_SLOT();
    if (!(minimum > 0.0f) || !(maximum >= minimum)) return kErrInvalidParam;
    slot->minDistance = minimum;
    slot->maxDistance = maximum;
    return kOk;
}
Result Channel::set3DPanLevel(float level) {
    VEMRA_CHANNEL_SLOT();
    // A non-finite level falls back to 1, fully 3D, where the other setters fall back to 0.
    slot->panLevel = std::isfinite(level) ? std::clamp(level, 0.0f, 1.0f) : 1.0f;
    return kOk;
}
Result Channel::setChannelGroup(ChannelGroup* group) {
    VEMRA_CHANNEL_SLOT();
    if (group == nullptr) group = m_system->m_master;
    // Only the link to the old group's mixer is cut; links to other units that listen to this
    // channel stay.
    for (DspConnection* c : std::vector<DspConnection*>(slot->unit->m_outputs.begin(), slot->unit->m_outputs.end()))
        if (slot->group != nullptr && c->m_output == slot->group->m_mixer) m_system->Disconnect(c);
    slot->group = group;
    m_system->Connect(group->m_mixer, slot->unit);
    return kOk;
}
Result Channel::getChannelGroup(ChannelGroup** group) const {
    VEMRA_CHANNEL_SLOT();
    if (group) *group = slot->group;
    return kOk;
}
Result Channel::getDSPHead(Dsp** head) const {
    VEMRA_CHANNEL_SLOT();
    if (head) *head = slot->unit;
    return kOk;
}
Result Channel::setUserData(void* data) {
    VEMRA_CHANNEL_SLOT();
    slot->userData = data;
    return kOk;
}
Result Channel::getUserData(void** data) const {
    VEMRA_CHANNEL_SLOT();
    if (data) *data = slot->userData;
    return kOk;
}
Result Channel::setCallback(EndCallback callback) {
    VEMRA_CHANNEL_SLOT();
    slot->callback = callback;
    return kOk;
}
Result Channel::isPlaying(bool* playing) const {
    // Written before the handle check, so the answer for an ended channel is false even though the
    // call returns kErrInvalidHandle.
    if (playing) *playing = false;
    VEMRA_CHANNEL_SLOT();
    if (playing) *playing = !slot->finished;
    return kOk;
}
Result Channel::isVirtual(bool* isVirtual) const {
    if (isVirtual) *isVirtual = false;
    VEMRA_CHANNEL_SLOT();
    if (isVirtual) *isVirtual = slot->isVirtual;
    return kOk;
}
Result Channel::getPosition(uint32_t* samples) const {
    VEMRA_CHANNEL_SLOT();
    // Drops the fraction. The count is in the sound's own samples, not output frames, and goes
    // back when the sound loops.
    if (samples) *samples = static_cast<uint32_t>(slot->position32 >> 32);
    return kOk;
}
Result Channel::stop() {
    VEMRA_CHANNEL_SLOT();
    // The end callback still runs, from the next update.
    slot->finished = true;
    return kOk;
}

#undef VEMRA_CHANNEL_SLOT

}  // namespace qel::audio
