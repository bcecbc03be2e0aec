// Sound owners and the weak handles gameplay code keeps on the sounds it
// starts. An owner holds the root of its sound's node tree, the values that
// tree inherits (bit 0 of the flags: held, bit 6: its group lies under the
// music group), the inputs its reactions read, its 3D block and the instance
// that started it. Owners live in a fixed pool; a handle names an owner by its
// serial, so a finished owner reads empty. Main thread only.
#pragma once
#include <cstdint>
#include <vector>

#include "core/containers/dyn_array.h"
#include "core/math/vector.h"
#include "sound/sound_info.h"
#include "sound/sound_params.h"

struct Instance;

namespace qel {

class SoundPlex;

class SoundOwner {
public:
    // Sets the 3D-on bit and the position; a non-finite position becomes
    // zero. Returns whether it was finite.
    static bool SetPosition(SoundOwner* owner, const Vector3& position);
    // Held: the whole tree is paused (the bit set at start); clearing it lets
    // the sound start on the next update.
    void SetHeld(bool held);
    bool IsHeld() const { return (values.flags & kSoundFlagPaused) != 0; }
    void SetVolume(float value) { values.volume = value; }
    // Sends the stop command (with its parameter) to the root; handles to it
    // go empty.
    void Stop(int32_t fade);
    void ClearVelocity() { velocity = Vector3(); }

    int16_t refCount = 0;
    SoundPlex* root = nullptr;
    int32_t soundId = -1;        // the definition it plays (its resource)
    SoundValues values;
    float inputs[7] = {};
    uint16_t material = 0;
    uint8_t switchKey = 0;       // bits 0-6 the switch key, bit 7 trigger
    Sound3DBlock block;
    Instance* instance = nullptr;

    uint32_t serial = 0;         // changes each time the owner is reused
    bool live = false;
    bool hasPosition = false;
    Vector3 position;
    Vector3 velocity;
    bool positioned = false;     // placed by its starter (not left at the listener)
    int32_t stopFade = -1;       // parameter of the last stop; -1 before one
    int32_t lastCommand = -1;    // the last command passed to the sound; -1 before one
    float animBlend = 0.0f;      // the weight of the animation track it follows
    float controls[8] = {};      // a looping sound's volume, pitch and other controls
};

}  // namespace qel

// A weak handle: names a sound owner for as long as that owner plays the sound
// the handle was made for.
struct SoundHandle {
    qel::SoundOwner* owner = nullptr;
    uint32_t serial = 0;

    // The owner while the sound lives, else null.
    qel::SoundOwner* Get() const;
    bool IsEmpty() const { return owner == nullptr; }
    // Stops the sound (when it still plays) and empties the handle.
    void Release();
};

// A handle as fixed-width data keeps it (level records): the owner's pool
// index + 1 (0 = none) and the serial. An index outside the pool unpacks to an
// empty handle.
struct SoundHandlePacked {
    uint32_t owner = 0;
    uint32_t serial = 0;
};
SoundHandlePacked SOUND_PackHandle(const SoundHandle& handle);
SoundHandle SOUND_UnpackHandle(const SoundHandlePacked& packed);

// The list of playing owners. Each owner it holds has one reference.
class SoundOwnerList {
public:
    static constexpr int32_t kCapacity = 512;
    static SoundOwnerList& Get();
    // A new owner for the definition, held, its root made (timed in when
    // `delay` is above 0), the music bit set when its group lies under the
    // music group; the handle stays empty without a definition, root or free
    // owner.
    void StartSound(SoundHandle& out, int32_t definitionId, float delay);
    // Each root replaced by its update; owners whose root finished are dropped.
    void Update(float dt);
    void CommandAll(int32_t command);
    // Every owner of the definition: killed, refreshed and dropped when finished.
    void KillByResource(int32_t definitionId);
    // Every owner whose root answers for the definition: refreshed and dropped when finished.
    void ReleaseDefinition(int32_t definitionId);
    int32_t LiveCount() const { return static_cast<int32_t>(m_live.size()); }
    // Bit masks 1 << i (built at creation).
    uint32_t masks[32] = {};

    SoundOwnerList();

private:
    void Drop(qel::SoundOwner* owner);
    void Refresh(qel::SoundOwner* owner);
    std::vector<qel::SoundOwner*> m_live;
};

// Starts a sound at once (the held bit cleared) and hands back a weak handle
// to its owner; the handle stays empty when the sound did not start (no such
// id, no free owner).
void SOUND_PlayWithHandle(SoundHandle& out, int32_t soundId);
// Makes a sound owner for the sound and starts it at once; `out` as for
// SOUND_PlayWithHandle.
void SOUND_NewSoundOwner(SoundHandle& out, int32_t soundId);
// Sounds playing now (all owners in use).
int32_t SOUND_GetLiveOwnerCount();
// Stops every playing sound (part of stopping all sounds).
void SOUND_StopAllOwners();
// The sound update's calls into the owners and voices.
void SOUND_CreateOwnerList();
void SOUND_DestroyOwnerList();
void SOUND_UpdateOwners(float seconds);
void SOUND_UpdateVoices();
// A sound definition goes away: the owners playing it are refreshed and
// dropped when they finish.
void SOUND_ReleaseDefinitionOwners(int32_t definitionId);

struct ObjectSoundEntry;

// The sounds attached to an instance: a slot for each sound of its object's
// table (the owner playing in it and the bone it plays at), and the list of
// sounds started on the instance that follow it (each with its anchor point).
struct SoundComponent {
    struct Slot {
        SoundHandle handle;
        uint8_t bone = 0;
    };
    // A sound started on the instance: the low byte of `anchor` is its bone
    // selector and kSoundFollows makes it follow that point each frame; a
    // track other than -1 feeds that track's weight of the processor into it.
    struct Attached {
        SoundHandle handle;
        uint16_t anchor = 0;
        int16_t processor = 0;
        int16_t track = -1;
    };
    static constexpr uint16_t kSoundFollows = 0x100;

    SoundComponent() = default;
    // The slots of the instance's object's sound table, each on its default
    // bone; none when the object has no table.
    explicit SoundComponent(Instance* owner);

    Instance* instance = nullptr;
    uint32_t soundCount = 0;
    const ObjectSoundEntry* table = nullptr;   // [soundCount], in the object's definition
    qel::DynArray<Slot> slots;
    qel::DynArray<Attached> sounds;

    // Passes a command to every sound of the component that still plays;
    // slots whose sound has finished are emptied. Least form: the voice keeps
    // the command until the sound system acts on it.
    void CommandAll(int32_t command);
    // While the handle's sound still plays, a node for it joins the started
    // sounds with `value` as its bone selector, following that point
    // (kSoundFollows); the node, or null. A handle whose sound is gone is
    // emptied instead.
    Attached* SetItemValue(SoundHandle& handle, uint8_t value);
};

// Whether the instance's object lists sounds its instances play.
bool SOUND_ObjectHasSounds(const Instance* instance);
