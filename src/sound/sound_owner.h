// Sound owners and the weak handles gameplay code keeps on the sounds it
// starts. An owner is reference counted: the owner list holds one reference
// while the sound plays, and every other holder keeps a weak handle, so a
// finished owner reads empty everywhere at once. It holds the root of its
// sound's node tree, the values that tree inherits (bit 0 of the flags: held,
// bit 6: its group lies under the music group), the inputs its reactions read,
// its 3D block, its bus and the instance that started it. Main thread only.
#pragma once
#include <cstdint>
#include <vector>

#include "core/containers/dyn_array.h"
#include "core/containers/rc_object.h"
#include "core/containers/weak_ref.h"
#include "core/math/vector.h"
#include "sound/sound_info.h"
#include "sound/sound_params.h"

struct Instance;

namespace qel {

class SoundPlex;

class SoundOwner : public RCObject {
public:
    SoundOwner();
    ~SoundOwner() override;

    // Sets the 3D-on bit and the position; a non-finite position becomes
    // zero. Returns whether it was finite.
    static bool SetPosition(SoundOwner* owner, const Vector3& position);
    // Held: the whole tree is paused (the bit set at start); clearing it lets
    // the sound start on the next update.
    void SetHeld(bool held);
    bool IsHeld() const { return (values.flags & kSoundFlagPaused) != 0; }
    void SetVolume(float value) { values.volume = value; }
    // The stop operation: `command` goes to the root (1, 4 and 5 end the
    // sound letting its tails finish, 6 kills it). The owner leaves the list
    // once its root has finished.
    void Stop(int32_t command);
    void ClearVelocity() { velocity = Vector3(); }

    SoundPlex* root = nullptr;
    int32_t resource = -1;       // the data-table item its definition came from
    SoundValues values;
    float inputs[7] = {};
    uint16_t material = 0;
    uint8_t switchKey = 0;       // bits 0-6 the switch key, bit 7 trigger
    Sound3DBlock block;
    SoundBus bus;
    Instance* instance = nullptr;

    // Unique for the process: what a handle kept as data names the owner by.
    uint32_t serial = 0;
    bool hasPosition = false;
    Vector3 position;
    Vector3 velocity;
    bool positioned = false;     // placed by its starter (not left at the listener)
    int32_t lastCommand = -1;    // the last command passed to the sound; -1 before one
    float animBlend = 0.0f;      // the weight of the animation track it follows
    float controls[8] = {};      // a looping sound's volume, pitch and other controls
};

}  // namespace qel

// A weak handle: names a sound owner for as long as that owner lives.
struct SoundHandle {
    SoundHandle() = default;
    explicit SoundHandle(qel::SoundOwner* owner) { Assign(owner); }

    // The owner while the sound lives, else null (the handle then lets go of
    // its slot).
    qel::SoundOwner* Get() const { return static_cast<qel::SoundOwner*>(m_ref.Get()); }
    void Assign(qel::SoundOwner* owner) { m_ref.Assign(owner); }
    // True when no live owner is named.
    bool IsEmpty() const { return Get() == nullptr; }
    // Ends the sound (command 1, when it still plays) and empties the handle.
    void Release();

private:
    mutable qel::WeakRef m_ref;
};

// A handle as fixed-width data keeps it (level records): the owner's
// weak-reference slot and its serial, 0 and 0 for none. It holds no count: a
// packed handle whose owner has gone, or whose slot another object took since,
// unpacks to an empty handle.
struct SoundHandlePacked {
    uint32_t owner = 0;
    uint32_t serial = 0;
};
SoundHandlePacked SOUND_PackHandle(const SoundHandle& handle);
SoundHandle SOUND_UnpackHandle(const SoundHandlePacked& packed);

// The list of playing owners. Each owner it holds has one reference.
class SoundOwnerList {
public:
    static SoundOwnerList& Get();
    // A new owner for the definition, held, its root made (timed in when
    // `delay` is above 0), the music bit set when its group lies under the
    // music group; the handle stays empty without a definition, root, mixer
    // or sound info.
    void StartSound(SoundHandle& out, int32_t definitionId, float delay);
    // Each root replaced by its update; owners whose root finished are dropped.
    void Update(float dt);
    void CommandAll(int32_t command);
    // Every owner whose definition came from the item: killed, refreshed and
    // dropped when finished.
    void KillByResource(int32_t resource);
    // Every owner whose root answers for the definition: refreshed and dropped when finished.
    void ReleaseDefinition(int32_t definitionId);
    int32_t LiveCount() const { return static_cast<int32_t>(m_owners.size()); }
    // The live owner of a serial, or null.
    qel::SoundOwner* FindBySerial(uint32_t serial) const;
    // Every owner let go at once (their trees destroyed), without updates.
    void Clear();
    // Bit masks 1 << i (built at creation).
    uint32_t masks[32] = {};

    SoundOwnerList();

private:
    void Drop(qel::SoundOwner* owner);
    void Refresh(qel::SoundOwner* owner);
    std::vector<qel::SoundOwner*> m_owners;   // in start order
};

// The switch key new sounds take (bits 0-6), set by whoever starts a sound
// for an instance.
void SOUND_SetGlobalSwitchKey(uint8_t key);
uint8_t SOUND_GetGlobalSwitchKey();

// Starts a sound at once (the held bit cleared) and hands back a weak handle
// to its owner; the handle stays empty when the sound did not start.
void SOUND_PlayWithHandle(SoundHandle& out, int32_t soundId);
// Makes a sound owner for the sound and starts it at once; `out` as for
// SOUND_PlayWithHandle.
void SOUND_NewSoundOwner(SoundHandle& out, int32_t soundId);
// Sounds playing now (owners in the list).
int32_t SOUND_GetLiveOwnerCount();
// Sends the kill command to every playing sound; the next update drops them.
void SOUND_StopAllOwners();
// The sound update's calls into the owners and voices. Creating the list
// installs the data table's sound-release hook: an item of a sound kind that
// goes kills the sounds made from it (KillByResource) first.
void SOUND_CreateOwnerList();
void SOUND_DestroyOwnerList();
void SOUND_UpdateOwners(float seconds);
void SOUND_UpdateVoices(const Instance* listener);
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
    // slots whose sound has finished are emptied.
    void CommandAll(int32_t command);
    // Command 1 starts the slot's sound at `bone` (255: the table's default
    // bone) with `material`, the instance and its switch key on the owner
    // (a sound still playing in the slot plays on without its handle);
    // command 0 ends it (command 4 to its root). Other commands, and slots
    // at or past the count, do nothing.
    void Command(int32_t slot, int32_t command, uint16_t material, uint8_t bone);
    // While the handle's sound still plays, a node for it joins the started
    // sounds with `value` as its bone selector, following that point
    // (kSoundFollows); the node, or null. A handle whose sound is gone is
    // emptied instead.
    Attached* SetItemValue(SoundHandle& handle, uint8_t value);
};

// Whether the instance's object lists sounds its instances play.
bool SOUND_ObjectHasSounds(const Instance* instance);
// The instance's switch key: its object's index in the sound info's
// switch-key table, 0 when absent.
uint8_t SOUND_InstanceSwitchKey(const Instance* instance);
// Installs the instance events' sound-slot command: the instance's sound
// component starts or ends the slot at the event's segment.
void SOUND_InstallInstanceHooks();
