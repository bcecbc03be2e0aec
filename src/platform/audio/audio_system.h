// Our mixer: a system that owns sounds, channels, channel groups in a tree and
// DSP units joined by connections, mixes them block by block on a 64-bit DSP
// clock and hands the mix to an output (audio_output.h).
//
// Signal flow: a channel's unit feeds its channel group's mixer unit (and any
// unit that takes it as an input, such as a reverb send); a group's chain of
// added units ends at its head, which feeds its parent group's mixer; the
// master group's head is the output. A connection's mix scales what passes
// through it.
//
// Every call is thread-safe: one lock guards the system's state, and the
// output's thread takes it for each block it mixes. Callbacks run on the
// thread that calls System::update, never on the output's.
//
// Channels are handles: once a channel stops (or another sound takes its
// slot) its handle answers kErrInvalidHandle and isPlaying false.
#pragma once
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/audio/audio_memory.h"
#include "platform/audio/audio_output.h"
#include "platform/audio/audio_types.h"

namespace qel::audio {

class System;
class Sound;
class ChannelGroup;
class Dsp;
class DspConnection;
struct ChannelSlot;

class Channel {
public:
    // Called from System::update once the channel has ended by itself or been
    // stopped; the handle is already invalid then.
    using EndCallback = void (*)(Channel channel, void* userData);

    Channel() = default;
    bool IsNull() const { return m_system == nullptr; }
    bool operator==(const Channel& o) const { return m_system == o.m_system && m_id == o.m_id; }

    Result setVolume(float volume);   // linear, not clamped above 1
    Result getVolume(float* volume) const;
    Result setFrequency(float hz);    // negative plays backwards is not supported: clamped at 0
    Result getFrequency(float* hz) const;
    // -1 left .. 1 right; full level on both sides at 0 (a balance, not a
    // constant-power law). Replaces the speaker mix.
    Result setPan(float pan);
    // Eight levels in Speaker order; replaces the pan. Speakers the output
    // lacks fold into its nearest ones.
    Result setSpeakerMix(const float levels[kMaxSpeakers]);
    Result getSpeakerMix(float levels[kMaxSpeakers]) const;
    Result setPaused(bool paused);
    Result getPaused(bool* paused) const;
    Result setPriority(int32_t priority);   // 0 (kept first) .. 255
    Result getPriority(int32_t* priority) const;
    // The channel begins on DSP clock sample `clock` (0 or a clock already
    // passed: at once).
    Result setDelay(uint64_t clock);
    Result getDelay(uint64_t* clock) const;
    // kMode2D or kMode3D, kModeLoop*, kModeVirtualPlayFromStart.
    Result setMode(uint32_t mode);
    Result getMode(uint32_t* mode) const;
    // Listener space: the listener at the origin, x right, y up, z forward.
    Result set3DAttributes(const float position[3], const float velocity[3]);
    Result get3DAttributes(float position[3]) const;
    // Inverse-distance attenuation: full within `minimum`, minimum / distance
    // beyond it, held from `maximum` on.
    Result set3DMinMaxDistance(float minimum, float maximum);
    // In 3D mode, 0 uses the 2D levels only, 1 only the 3D panning; between, a blend.
    Result set3DPanLevel(float level);
    Result setChannelGroup(ChannelGroup* group);
    Result getChannelGroup(ChannelGroup** group) const;
    Result getDSPHead(Dsp** head) const;
    Result setUserData(void* data);
    Result getUserData(void** data) const;
    Result setCallback(EndCallback callback);
    Result isPlaying(bool* playing) const;
    Result isVirtual(bool* isVirtual) const;
    Result getPosition(uint32_t* samples) const;   // in the sound's samples
    Result stop();

private:
    friend class System;
    Channel(System* system, uint32_t id) : m_system(system), m_id(id) {}
    System* m_system = nullptr;
    uint32_t m_id = 0;   // slot index in the low 10 bits, generation above
};

class Sound {
public:
    Result getSubSound(int32_t index, Sound** sub);
    // Loop from `start` up to `end` (exclusive), both in samples; end 0: the
    // sound's length.
    Result setLoopPoints(uint32_t start, uint32_t end);
    Result getLoopPoints(uint32_t* start, uint32_t* end) const;
    // 0 plays once, -1 loops for ever, n loops n more times.
    Result setLoopCount(int32_t count);
    Result setMode(uint32_t mode);
    Result getMode(uint32_t* mode) const;
    Result set3DMinMaxDistance(float minimum, float maximum);
    Result getDefaults(float* frequency, float* volume, float* pan, int32_t* priority) const;
    Result setDefaults(float frequency, float volume, float pan, int32_t priority);
    Result getLength(uint32_t* samples) const;
    Result getUserData(void** data) const;
    Result getSoundType(int32_t* type) const;
    // Stops every channel playing it (or its sub-sound) and frees it.
    Result release();

private:
    friend class System;
    friend struct Mixer;

public:
    Sound() = default;   // made by System::createSound only

private:
    System* m_system = nullptr;
    Sound* m_parent = nullptr;
    Sound* m_sub = nullptr;
    int32_t m_type = kSoundTypeUnknown;
    uint32_t m_mode = 0;
    uint32_t m_encoding = 0;
    uint8_t* m_data = nullptr;   // in the pool, or the caller's memory (m_userMemory)
    bool m_userMemory = false;
    uint32_t m_dataBytes = 0;
    uint32_t m_samples = 0;
    uint32_t m_loopStart = 0;
    uint32_t m_loopEnd = 0;
    int32_t m_loopCount = -1;
    float m_frequency = 44100.0f;
    float m_volume = 1.0f;
    float m_pan = 0.0f;
    int32_t m_priority = 128;
    float m_minDistance = 1.0f;
    float m_maxDistance = 10000.0f;
    void* m_userData = nullptr;
    // A user stream: m_data holds the samples m_streamBase onwards that the
    // supplier gave and the play position has not passed yet.
    CreateSoundInfo::PcmReadCallback m_streamRead = nullptr;
    uint32_t m_streamCapacity = 0;   // samples
    uint32_t m_streamCount = 0;
    uint64_t m_streamBase = 0;
};

class DspConnection {
public:
    Result setMix(float mix);
    Result getMix(float* mix) const;
    Result getInput(Dsp** input) const;
    Result getOutput(Dsp** output) const;

private:
    friend class System;
    friend class Dsp;
    friend class ChannelGroup;
    friend class Channel;
    friend struct Mixer;
    System* m_system = nullptr;
    Dsp* m_input = nullptr;
    Dsp* m_output = nullptr;
    float m_mix = 1.0f;
};

class Dsp {
public:
    static constexpr int32_t kMaxParameters = 16;

    Result setParameter(int32_t index, float value);
    Result getParameter(int32_t index, float* value) const;
    Result getNumParameters(int32_t* count) const;
    // An inactive unit outputs silence and pulls nothing.
    Result setActive(bool active);
    Result getActive(bool* active) const;
    // A bypassed unit passes its inputs through unchanged.
    Result setBypass(bool bypass);
    Result getType(DspType* type) const;
    // `input` feeds this unit through a new connection (out: that connection).
    Result addInput(Dsp* input, DspConnection** connection);
    // Removes the connection between this unit and `other`, either way round.
    Result disconnectFrom(Dsp* other);
    Result disconnectAll(bool inputs, bool outputs);
    Result getNumInputs(int32_t* count) const;
    // The index-th connection this unit feeds (a played unit: the one into its channel).
    Result getOutput(int32_t index, Dsp** output, DspConnection** connection) const;
    Result getSystemObject(System** system) const;
    // Disconnects and frees the unit; a channel's or group's own unit cannot be released.
    Result release();

private:
    friend class System;
    friend class ChannelGroup;
    friend class Channel;
    friend struct Mixer;
    friend class DspConnection;
    enum class Role : uint8_t { Effect, ChannelUnit, GroupMixer };

public:
    Dsp() = default;   // made by System::createDSPByType only

private:
    System* m_system = nullptr;
    Role m_role = Role::Effect;
    DspType m_type = DspType::Unknown;
    float m_params[kMaxParameters] = {};
    int32_t m_paramCount = 0;
    bool m_active = false;
    bool m_bypass = false;
    std::vector<DspConnection*, PoolAllocator<DspConnection*>> m_inputs;
    std::vector<DspConnection*, PoolAllocator<DspConnection*>> m_outputs;
    ChannelSlot* m_channel = nullptr;   // ChannelUnit: the channel it plays
    float* m_buffer = nullptr;          // one block, interleaved
    uint64_t m_tick = 0;                // the block its buffer holds
    void* m_state = nullptr;            // the effect's own state (reverb lines, oscillator phase)
    uint32_t m_random = 22222;
    double m_phase = 0.0;               // the oscillator's, in cycles
};

class ChannelGroup {
public:
    // Moves `child` (and its channels) under this group.
    Result addGroup(ChannelGroup* child);
    // `dsp` becomes the head of this group's chain: it takes the old head as
    // its input and feeds what the old head fed. Activates it.
    Result addDSP(Dsp* dsp, DspConnection** connection);
    Result getDSPHead(Dsp** head) const;
    // Pausing a group pauses every channel in it and in the groups below.
    Result setPaused(bool paused);
    Result getPaused(bool* paused) const;
    // Scales every channel in it and in the groups below.
    Result setVolume(float volume);
    Result getVolume(float* volume) const;
    Result getName(char* name, int32_t length) const;
    Result getParentGroup(ChannelGroup** parent) const;
    Result getNumGroups(int32_t* count) const;
    // Its channels and groups move to its parent; the master group cannot be released.
    Result release();

private:
    friend class System;
    friend class Channel;
    friend class Dsp;
    friend struct Mixer;

public:
    ChannelGroup() = default;   // made by System::createChannelGroup only

private:
    System* m_system = nullptr;
    char m_name[32] = {};
    ChannelGroup* m_parent = nullptr;
    std::vector<ChannelGroup*, PoolAllocator<ChannelGroup*>> m_children;
    Dsp* m_mixer = nullptr;   // where its channels and child groups join
    Dsp* m_head = nullptr;    // the end of its chain: what its parent hears
    float m_volume = 1.0f;
    bool m_paused = false;
};

class System : private MixSource {
public:
    static constexpr int32_t kDefaultSoftwareChannels = 64;

    // Before init.
    Result setOutput(OutputType output);
    Result getOutput(OutputType* output) const;
    Result getNumDrivers(int32_t* count);
    Result getDriverInfo(int32_t id, char* name, int32_t length);
    Result getDriverCaps(int32_t id, uint32_t* caps, SpeakerMode* controlPanelMode);
    Result setSpeakerMode(SpeakerMode mode);
    Result getSpeakerMode(SpeakerMode* mode) const;
    Result setSoftwareChannels(int32_t count);
    // Rate, sample format, the output's channel count (0: the speaker mode's)
    // and the resampler.
    Result setSoftwareFormat(int32_t rate, SampleFormat format, int32_t outputChannels, Resampler resampler);
    Result getSoftwareFormat(int32_t* rate, SampleFormat* format, int32_t* outputChannels) const;
    Result setDSPBufferSize(uint32_t length, int32_t count);
    Result getDSPBufferSize(uint32_t* length, int32_t* count) const;
    Result setAdvancedSettings(const AdvancedSettings* settings);
    Result getAdvancedSettings(AdvancedSettings* settings) const;

    // Opens the output; kErrOutputCreateBuffer when it cannot take the speaker
    // mode (the caller may set another and call init again).
    Result init(int32_t maxChannels, uint32_t flags);
    // Once per frame: ends channels that finished (their callbacks run here),
    // re-sorts real and virtual channels and, with the no-sound output, mixes
    // the samples the monotonic clock says are due.
    Result update();
    Result release();

    Result getDSPClock(uint64_t* clock) const;
    Result getMasterChannelGroup(ChannelGroup** group);
    Result createChannelGroup(const char* name, ChannelGroup** group);
    Result createDSPByType(DspType type, Dsp** dsp);
    // A sample bank (sample_bank.h) from memory; the bytes are copied into the
    // pool. With suggested type kSoundTypeSampleBank the result is the bank,
    // whose sub-sound 0 plays. With kModeOpenMemoryPoint | kModeOpenRaw the
    // data is one channel of 16-bit samples (info: length in bytes, even and
    // not 0, and the rate) played where it lies. With kModeOpenUser |
    // kModeCreateStream (data may be null) it is a stream of one channel of
    // 16-bit samples that the info's read callback supplies as it plays; a
    // looping stream plays for ever, another ends after its length. A
    // stream plays on one channel at a time.
    Result createSound(const void* data, uint32_t mode, const CreateSoundInfo* info, Sound** sound);
    Result playSound(int32_t channelIndex, Sound* sound, bool paused, Channel* channel);
    Result playDSP(int32_t channelIndex, Dsp* dsp, bool paused, Channel* channel);
    Result getChannelsPlaying(int32_t* count) const;

    // Manual output: mixes `frames` frames into `out` (interleaved, the
    // output's channel count), advancing the DSP clock.
    Result render(float* out, uint32_t frames);
    // Keeps the master mix as 16-bit stereo from now on (or stops keeping it).
    Result setCapture(bool on);
    std::vector<int16_t> takeCapture();

private:
    friend Result System_Create(System** system);
    friend class Channel;
    friend class Sound;
    friend class Dsp;
    friend class DspConnection;
    friend class ChannelGroup;
    friend struct Mixer;

public:
    System();             // made by System_Create only
    ~System() override;   // ended by release only

private:
    void Mix(float* out, uint32_t frames) override;

    // Everything below is guarded by m_lock.
    ChannelSlot* SlotOf(uint32_t id) const;
    Dsp* NewDsp(DspType type, Dsp::Role role);
    void FreeDsp(Dsp* dsp);
    DspConnection* Connect(Dsp* output, Dsp* input);
    void Disconnect(DspConnection* connection);
    void AttachGroup(ChannelGroup* parent, ChannelGroup* child);
    void DetachGroup(ChannelGroup* child);
    void EndChannel(ChannelSlot& slot, bool runCallback);
    void SortVirtual();
    Result CreateUserSound(const void* data, uint32_t mode, const CreateSoundInfo& info, Sound** sound);
    Result CreateStreamSound(uint32_t mode, const CreateSoundInfo& info, Sound** sound);
    Result PlayOn(int32_t channelIndex, Sound* sound, Dsp* source, bool paused, Channel* out);
    void MixLocked(float* out, uint32_t frames);

    mutable std::mutex m_lock;
    OutputType m_outputType = OutputType::Auto;
    std::unique_ptr<Output> m_output;
    SpeakerMode m_speakerMode = SpeakerMode::Stereo;
    int32_t m_rate = 48000;
    SampleFormat m_format = SampleFormat::Pcm16;
    int32_t m_outChannels = 0;   // 0 until init: the speaker mode's
    int32_t m_softwareChannels = kDefaultSoftwareChannels;
    uint32_t m_bufferLength = 1024;
    int32_t m_bufferCount = 4;
    AdvancedSettings m_advanced;
    bool m_initialised = false;
    uint64_t m_clock = 0;
    uint64_t m_tick = 0;
    uint64_t m_playOrder = 0;
    ChannelGroup* m_master = nullptr;
    std::vector<ChannelSlot*, PoolAllocator<ChannelSlot*>> m_slots;
    std::vector<ChannelGroup*, PoolAllocator<ChannelGroup*>> m_groups;
    std::vector<Dsp*, PoolAllocator<Dsp*>> m_dsps;
    std::vector<Sound*, PoolAllocator<Sound*>> m_sounds;
    float* m_scratch = nullptr;          // one block, for the final copy
    float* m_silence = nullptr;          // one block of zeros
    float* m_channelBuffers = nullptr;   // one block per software channel
    int64_t m_clockStart = 0;            // no-sound output: the monotonic clock at init
    uint64_t m_clockMixed = 0;           // no-sound output: frames mixed since
    bool m_capture = false;
    std::vector<int16_t> m_captured;
};

Result System_Create(System** system);

}  // namespace qel::audio
