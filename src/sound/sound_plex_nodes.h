// The node types of the sound-definition graph (sound_plex.h), shared by the
// files that build them. Not for callers outside the sound layer's graph.
#pragma once
#include <cstdint>
#include <vector>

#include "platform/audio/audio_system.h"
#include "sound/sound_definition.h"
#include "sound/sound_info.h"
#include "sound/sound_params.h"
#include "sound/sound_plex.h"

struct SoundVoice;
struct VolumeGroup;

namespace qel {

class MultiplexStreamImpl;

// One child, destroyed with the node.
class SoundPlexSingleChild : public SoundPlex {
public:
    using SoundPlex::SoundPlex;
    ~SoundPlexSingleChild() override { delete m_child; }

protected:
    int32_t ChildCount() const override { return m_child != nullptr ? 1 : 0; }
    SoundPlex* Child(int32_t) const override { return m_child; }
    SoundPlex* m_child = nullptr;
};

// A list of children, destroyed with the node.
class SoundPlexChildren : public SoundPlex {
public:
    using SoundPlex::SoundPlex;
    ~SoundPlexChildren() override;

protected:
    int32_t ChildCount() const override { return static_cast<int32_t>(m_children.size()); }
    SoundPlex* Child(int32_t i) const override { return m_children[static_cast<size_t>(i)]; }
    // Updates every child; finished ones leave the list.
    void StepAll(float dt);
    std::vector<SoundPlex*> m_children;
};

// Type 0 (and the delays of owners, assignments and overlaps): waits, then
// creates what it carries.
class SoundPlexTimeIn final : public SoundPlex {
public:
    SoundPlexTimeIn(const SoundValueRef& value, float seconds, const SoundValueRef& carried,
                    const SoundValues* parent, const Sound3DBlock* block, SoundOwner* owner);
    SoundPlex* Update(float dt) override;
    bool DataRelease(const SoundValueRef& released) override;

private:
    float m_delay;
    SoundValueRef m_carried;
};

// The group a node plays in (the block's, else the sound info's default) and
// whether it lets a wave or stream start or keep playing: not when its node B
// is muted (0x2), nor while any node is exclusive (0x4) unless its node B is.
VolumeGroup* SOUND_GroupOf(const Sound3DBlock* block);
bool SOUND_GroupAllows(const VolumeGroup* group);

// Type 2.
class SoundPlexWave final : public SoundPlex {
public:
    SoundPlexWave(const SoundValueRef& value, const SoundValues* parent, const Sound3DBlock* block, SoundOwner* owner);
    ~SoundPlexWave() override;
    SoundPlex* Update(float dt) override;
    void Command(int32_t command) override;
    SoundVoice* Voice() const { return m_voice; }

private:
    void StopVoice();
    VolumeGroup* m_group = nullptr;
    SoundParams m_params;
    SoundVoice* m_voice = nullptr;
};

// Type 3: a streamed sound, opened by name on its first update.
class SoundPlexStream final : public SoundPlex {
public:
    SoundPlexStream(const SoundValueRef& value, const SoundValues* parent, const Sound3DBlock* block,
                    SoundOwner* owner);
    ~SoundPlexStream() override;
    SoundPlex* Update(float dt) override;
    void Command(int32_t command) override;

private:
    void Close();
    VolumeGroup* m_group = nullptr;
    SoundParams m_params;
    MultiplexStreamImpl* m_stream = nullptr;
    bool m_bound = false;
};

// Type 4: spreads, a duration, the 3D defaults and the live-instance limit.
class SoundPlexAssignment final : public SoundPlexSingleChild {
public:
    SoundPlexAssignment(const SoundValueRef& value, const SoundValues* parent, const Sound3DBlock* block,
                        SoundOwner* owner);
    ~SoundPlexAssignment() override;
    SoundPlex* Update(float dt) override;

private:
    SoundAssignmentData* Data() const { return reinterpret_cast<SoundAssignmentData*>(m_value.value->data.Get()); }
    void Refresh3D();
    bool m_counted = false;
    Sound3DBlock m_fresh;
    SoundValues m_own;
    SoundParams m_params;
    float m_duration = 0.0f;
};

// Type 5: key-framed volume, pitch, factor or send.
class SoundPlexEnvelope final : public SoundPlexSingleChild {
public:
    SoundPlexEnvelope(const SoundValueRef& value, const SoundValues* parent, const Sound3DBlock* block,
                      SoundOwner* owner);
    SoundPlex* Update(float dt) override;
    void Command(int32_t command) override;
    void RuntimeEdit(const void* list, const void* item) override;

private:
    struct Track {
        const SoundEnvelopeRecord* record;
        const SoundEnvelopeKey* keys;
        int32_t count;
        int32_t loopStart = -1;
        int32_t loopEnd = -1;
        int32_t key = 0;       // the key the current segment leaves
        bool done = false;     // past its last key
        SoundFade fade;
    };
    float* Target(const Track& t);
    // Fades from the current value toward the key after `key`; a segment of
    // no length jumps there. Returns whether the segment has length.
    bool Segment(Track& t);
    // The segment of a track has run out: where it goes next. False when the
    // node was killed on the way.
    bool Advance(Track& t);
    void Kill();
    SoundValues m_own;
    SoundParams m_params;
    std::vector<Track> m_tracks;
    bool m_killed = false;
};

// Type 7: the entry for the owner's material, changed while it plays.
class SoundPlexMaterialList final : public SoundPlexChildren {
public:
    using SoundPlexChildren::SoundPlexChildren;
    SoundPlex* Update(float dt) override;

private:
    int32_t m_material = -1;
};

// Type 9: the owner's inputs mapped onto the node's values through rules.
class SoundPlexReaction final : public SoundPlexSingleChild {
public:
    SoundPlexReaction(const SoundValueRef& value, const SoundValues* parent, const Sound3DBlock* block,
                      SoundOwner* owner);
    SoundPlex* Update(float dt) override;

private:
    const SoundReactionData* Data() const { return reinterpret_cast<const SoundReactionData*>(m_value.value->data.Get()); }
    // The rules' outputs into the own values; false when a volume rule cut.
    bool ApplyRules();
    bool TriggerBit() const;
    SoundValues m_own;
    SoundParams m_params;
};

// Type 10: its values one after another, for a number of passes.
class SoundPlexSequence final : public SoundPlexChildren {
public:
    using SoundPlexChildren::SoundPlexChildren;
    ~SoundPlexSequence() override { delete m_current; }
    SoundPlex* Update(float dt) override;
    void RuntimeEdit(const void* list, const void* item) override;

protected:
    int32_t ChildCount() const override { return SoundPlexChildren::ChildCount() + (m_current != nullptr ? 1 : 0); }
    SoundPlex* Child(int32_t i) const override {
        return i < SoundPlexChildren::ChildCount() ? SoundPlexChildren::Child(i) : m_current;
    }

private:
    const SoundSequenceData* Data() const { return reinterpret_cast<const SoundSequenceData*>(m_value.value->data.Get()); }
    bool StartNext();
    SoundPlex* m_current = nullptr;   // the tails are m_children
    int32_t m_index = -1;
};

// Type 11: its values at once, for a duration.
class SoundPlexOverlap final : public SoundPlexChildren {
public:
    SoundPlexOverlap(const SoundValueRef& value, const SoundValues* parent, const Sound3DBlock* block,
                     SoundOwner* owner);
    SoundPlex* Update(float dt) override;
    void Command(int32_t command) override;
    void RuntimeEdit(const void* list, const void* item) override;

private:
    const SoundOverlapData* Data() const { return reinterpret_cast<const SoundOverlapData*>(m_value.value->data.Get()); }
    float m_duration = 0.0f;
};

// Type 12: an effect on the owner's bus for as long as the child plays.
class SoundPlexEffect final : public SoundPlexSingleChild {
public:
    SoundPlexEffect(const SoundValueRef& value, const SoundValues* parent, const Sound3DBlock* block,
                    SoundOwner* owner);
    ~SoundPlexEffect() override;
    SoundPlex* Update(float dt) override;
    void RuntimeEdit(const void* list, const void* item) override;

private:
    int32_t m_effect = 0;
};

// Type 13: an oscillator unit on a channel of its own.
class SoundPlexOscillator final : public SoundPlex {
public:
    SoundPlexOscillator(const SoundValueRef& value, const SoundValues* parent, const Sound3DBlock* block,
                        SoundOwner* owner);
    ~SoundPlexOscillator() override;
    SoundPlex* Update(float dt) override;
    void Command(int32_t command) override;

private:
    audio::Dsp* m_dsp = nullptr;
    audio::DspConnection* m_connection = nullptr;
    audio::Channel m_channel;
    float m_timer = 0.0f;
};

// Types 6 and 8 leave no node: the value they pick (random choice) or the
// entry's definition they name (switch), or null.
SoundValueRef SOUND_PickRandom(const SoundValueRef& value);
SoundValueRef SOUND_ResolveSwitch(const SoundValueRef& value, const SoundOwner* owner);
// Type 1: the root of the definition an id names after the override table.
SoundValueRef SOUND_ResolveReference(int32_t id);

}  // namespace qel
