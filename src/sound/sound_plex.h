// The runtime nodes of a sound definition's tree, rooted in a sound owner.
// Every frame the owner updates its root; a node updates its children,
// replaces itself when its work is done, and answers commands, data-release
// checks and runtime list edits. Leaves play waves, streams and oscillators;
// inner nodes delay, sequence, overlap, choose, switch on materials, shape
// parameters with envelopes and reactions, and attach effects. Main thread.
#pragma once
#include <cstdint>

#include "sound/sound_definition.h"

struct SoundValues;
struct Sound3DBlock;

namespace qel {

class SoundOwner;

class SoundPlex {
public:
    // The low nibble of the state.
    static constexpr uint8_t kWaiting = 1;
    static constexpr uint8_t kStarting = 2;
    static constexpr uint8_t kPlaying = 3;
    static constexpr uint8_t kEnding = 4;
    static constexpr uint8_t kDead = 5;
    // A stream or child still preparing; copied upward by parents.
    static constexpr uint8_t kBusy = 0x10;

    SoundPlex(const SoundValueRef& value, const SoundValues* parent, const Sound3DBlock* block, SoundOwner* owner);
    virtual ~SoundPlex() = default;
    SoundPlex(const SoundPlex&) = delete;
    SoundPlex& operator=(const SoundPlex&) = delete;

    // The node in this one's place after `dt` seconds: itself, a replacement
    // (the caller then deletes this one and keeps the replacement), or null
    // once finished (the caller deletes it). dt -1 refreshes: no timer moves
    // and no new child starts.
    virtual SoundPlex* Update(float dt) = 0;
    // True when the node's data belongs to the released definition (the node
    // then kills itself) or a child's does.
    virtual bool DataRelease(const SoundValueRef& released);
    // A list of the data was edited while playing (`list` the edited list,
    // `item` the changed entry).
    virtual void RuntimeEdit(const void* list, const void* item);
    // 0 while starting ends the node; 1, 4 and 5 end it; 6 kills it (leaves
    // stop at once); 2 goes down as 0, 3 as it is; others are ignored.
    virtual void Command(int32_t command);

    uint8_t State() const { return state & 0x0F; }
    // Keeps the busy bit and bits 5-7.
    void SetState(uint8_t s) { state = static_cast<uint8_t>((state & 0xF0) | (s & 0x0F)); }
    bool IsBusy() const { return (state & kBusy) != 0; }
    void SetBusy(bool busy) { state = static_cast<uint8_t>(busy ? state | kBusy : state & ~kBusy); }
    bool IsEnding() const { return State() >= kEnding; }
    const SoundValueRef& Value() const { return m_value; }

    uint8_t state = kWaiting;

protected:
    // The children the base operations reach (command, release, edit).
    virtual int32_t ChildCount() const { return 0; }
    virtual SoundPlex* Child(int32_t) const { return nullptr; }
    // Passes a command to every child.
    void CommandChildren(int32_t command);
    // Updates a child slot in place: its replacement is kept (the old node
    // deleted), a finished one leaves the slot null.
    static void Step(SoundPlex*& child, float dt);
    bool ParentPaused() const;

    SoundValueRef m_value;
    int32_t m_depth = 0;
    const SoundValues* m_parent = nullptr;
    const Sound3DBlock* m_block = nullptr;
    SoundOwner* m_owner = nullptr;
};

// The node for a value under `parent` values and `block`, for `owner`; null
// while no channel is free or 512 voices play, for a type past 13, for a value
// whose data does not hold together (logged on the sound channel), or when the
// node was built dead. References and switches resolve to the value they name
// (at most 16 times: a cycle is cut). `depth` is the node's depth in its tree:
// a tree deeper than kMaxSoundTreeDepth (values that name themselves) stops
// growing there.
inline constexpr int32_t kMaxSoundTreeDepth = 32;
SoundPlex* SoundPlex_Create(const SoundValueRef& value, const SoundValues* parent, const Sound3DBlock* block,
                            SoundOwner* owner, int32_t depth = 0);
// A silent wait of `seconds` that then creates `carried` (when there is one)
// in its place.
SoundPlex* SoundPlex_CreateTimeIn(float seconds, const SoundValueRef& carried, const SoundValues* parent,
                                  const Sound3DBlock* block, SoundOwner* owner, int32_t depth = 0);
// Whether a new node may be made: a channel is free and fewer than 512 voices play.
bool SoundPlex_CanCreate();

// Whether the released value names the node data at arena offset `data`: the
// value itself, the definition a reference names, or any entry of a random
// choice or switch.
bool SOUND_ValueNames(const SoundValueRef& released, uint32_t data);

// The id references resolve through: pairs {replaced id, replacement}, kept by
// the caller while active (null: none).
struct SoundValueOverride {
    int32_t replaced;
    int32_t replacement;
};
void SOUND_SetValueOverrides(const SoundValueOverride* pairs, int32_t count);

// base - spread + sample x 2 x spread (the engine generator's 15-bit sample
// over 32,767), clamped to [-60, 59.996] semitones; base when spread is 0.
float RandomPitch(float base, float spread);

}  // namespace qel
