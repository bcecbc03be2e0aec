// Sound owners and the weak handles gameplay code keeps on the sounds it starts.
// Least form: a fixed pool of owners with a position, a volume and a live flag,
// until the sound system's voices take them over.
#pragma once
#include <cstdint>

#include "core/containers/dyn_array.h"
#include "core/math/vector.h"

namespace qel {

class SoundOwner {
public:
    // Sets the position and the has-position flag; a non-finite position becomes
    // zero. Returns whether it was finite.
    static bool SetPosition(SoundOwner* owner, const Vector3& position);
    void SetVolume(float value) { volume = value; }
    // Stops the voice with a fade argument; handles to it go empty.
    void Stop(int32_t fade) {
        stopFade = fade;
        live = false;
    }
    void ClearVelocity() { velocity = Vector3(); }

    int32_t soundId = -1;
    uint32_t serial = 0;         // changes each time the owner is reused
    bool live = false;
    bool hasPosition = false;
    float volume = 1.0f;
    Vector3 position;
    Vector3 velocity;
    bool positioned = false;     // placed by its starter (not left at the listener)
    int32_t stopFade = -1;       // fade argument of the last stop; -1 before one
    int32_t lastCommand = -1;    // the last command passed to the voice; -1 before one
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

// Starts a sound and hands back a weak handle to its owner; the handle stays
// empty when the sound did not start (no such id, no free owner).
void SOUND_PlayWithHandle(SoundHandle& out, int32_t soundId);
// Makes a sound owner for the sound and starts it at once; `out` as for
// SOUND_PlayWithHandle.
void SOUND_NewSoundOwner(SoundHandle& out, int32_t soundId);
// Sounds playing now (all owners in use).
int32_t SOUND_GetLiveOwnerCount();
// Stops every playing sound (part of stopping all sounds).
void SOUND_StopAllOwners();
// The sound update's calls into the owners and voices. Least form of the
// owner list: the pool needs no list or update.
void SOUND_CreateOwnerList();
void SOUND_DestroyOwnerList();
void SOUND_UpdateOwners(float seconds);
void SOUND_UpdateVoices();
// A sound definition goes away: the owners playing it are refreshed and
// dropped when they finish.
void SOUND_ReleaseDefinitionOwners(int32_t definitionId);

struct Instance;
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
