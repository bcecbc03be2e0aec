// Parameter nodes: the volume-group tree and the nodes of playing sounds
// combine volume, pitch, effect send, flags and 3D values from a parent block
// and an own block; buses carry their mixer channel group and effect units;
// the registry recomputes every live node once a frame and applies solo and
// mute. Main thread only.
#pragma once
#include <cstdint>
#include <vector>

#include "core/math/vector.h"
#include "sound/sound_info.h"

namespace qel::audio {
class ChannelGroup;
class Dsp;
}  // namespace qel::audio

// A 3D block in memory: five values, the volume-group index, the flag word
// (low byte the positioning mode) and the position (valid with kSound3DOn).
struct Sound3DBlock {
    float values[5] = {-1.0f, -1.0f, -1.0f, -1.0f, -1.0f};
    int32_t group = -1;
    uint16_t flags = 0;
    qel::Vector4 position;

    uint8_t Mode() const { return static_cast<uint8_t>(flags & 0xFF); }
    static Sound3DBlock FromData(const Sound3DData& data);
};

// A fade of one float toward a target.
struct SoundFade {
    float* value = nullptr;
    float target = 0.0f;
    float secondsLeft = 0.0f;

    // value += (dt / left) x (target - value); left -= dt; at the end (or
    // within a small epsilon of it) value = target. Nothing without a value.
    void Step(float dt);
    void Clear() { secondsLeft = 0.0f; }
};

struct SoundParams;

// A bus: where a parameter node's sounds mix, with its effects. The channel
// group is made when the bus is given one (group buses) or its first effect.
struct SoundBus {
    struct Effect {
        int32_t id;
        qel::audio::Dsp* dsp;
        const void* definition;
    };
    std::vector<SoundBus*> children;
    std::vector<Effect> effects;
    SoundBus* parent = nullptr;
    qel::audio::ChannelGroup* channelGroup = nullptr;

    SoundBus() = default;
    SoundBus(const SoundBus&) = delete;
    SoundBus& operator=(const SoundBus&) = delete;
    ~SoundBus() { Release(); }

    // Makes the channel group (named, or unnamed for null) under the parent
    // bus's group (or the master group); nothing without the mixer.
    void CreateChannelGroup(const char* name);
    // Adds an effect: the channel group is made first when there is none, the
    // effect's unit joins its chain, and the id (one more than the largest on
    // the bus, 1 on an empty bus) is returned; 0 when no unit could be made.
    int32_t AddEffect(const void* definition);
    void RemoveEffect(int32_t id);
    // The entry's definition was edited: its unit is made again.
    void RecreateEffect(int32_t id);
    // Moves the bus under `parent`, taking its channel group and re-making its effects.
    void SetParent(SoundBus* parent);
    // Clears the children's parent links, leaves the parent and releases the group.
    void Release();
    // The nearest channel group on the way up, or null.
    qel::audio::ChannelGroup* NearestChannelGroup() const;
};

struct SoundParams {
    SoundValues combined;
    Sound3DBlock resolved;
    SoundBus bus;
    const SoundValues* parentValues = nullptr;
    const SoundValues* ownValues = nullptr;
    const Sound3DBlock* own3D = nullptr;
    const Sound3DBlock* fallback3D = nullptr;
    bool registered = false;

    // Registers the node (up to the registry's limit) and recomputes it.
    SoundParams();
    ~SoundParams();
    SoundParams(const SoundParams&) = delete;
    SoundParams& operator=(const SoundParams&) = delete;

    // combined = parent (x) own; the 3D values, mode and position by the
    // fallback rule.
    void Recompute();
};

// Every live node, at most kSoundParamsCapacity, with the counts of the last
// refresh.
inline constexpr int32_t kSoundParamsCapacity = 3072;
struct SoundParamsRegistry {
    std::vector<SoundParams*> nodes;
    int32_t soloCount = 0;
    int32_t exclusiveCount = 0;
    int32_t countedCount = 0;
    bool overflowLogged = false;

    // Recomputes every node in registration order (parents before children),
    // counts the flags and silences: with any solo node, every node without
    // the solo bit; otherwise every muted node.
    void Refresh();
};
SoundParamsRegistry& SOUND_GetParamsRegistry();

// 2^(s / 12), s clamped to [-60, 60].
float SemitonesToRatio(float semitones);
// 12 x log2(r), at most 60; not positive (or NaN) gives 0.
float RatioToSemitones(float ratio);
// The ramp curve: t = 0 below lo, 1 at or above hi, else (x - lo) / (hi - lo);
// t + (t x t - t) x shape.
float SOUND_RampCurve(float x, float lo, float hi, float shape);

// Before the mixer goes: every registered node's bus forgets its channel group
// and effect units (the mixer frees them).
void SOUND_ForgetMixerObjects();

// The sound layer's 64 value blocks, each with the start state of SoundValues
// (volume 1, pitch 0, factor 1, send 1, flags 0) before main; null outside 0..63.
inline constexpr int32_t kSoundRecordCount = 64;
SoundValues* SOUND_GetRecord(int32_t index);
