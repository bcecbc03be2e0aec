/*
 * Starts sounds, advances them each update and lets them go when they finish. StartSound builds an
 * owner with its node tree and puts it in the list, which keeps one counted reference while
 * callers get a weak handle. Commands pass from a handle, an instance's sound component or the
 * list to the owner's root; the next Update or Refresh then swaps or deletes the root and drops an
 * owner whose root returned null. The switch key travels through a global, so it has to be set
 * before the start that should use it.
 */
#include "sound/sound_owner.h"

#include <algorithm>
#include <cmath>

#include "data/objects/object_definition.h"
#include "data/objects/object_tracker.h"
#include "data/res/dtp_data_section.h"
#include "instance/record/instance.h"
#include "instance/messages/instance_events.h"
#include "instance/record/instance.h"
#include "sound/instance_sound_links.h"
#include "sound/sound_definition.h"
#include "sound/sound_groups.h"
#include "sound/sound_kit.h"
#include "sound/sound_plex.h"
#include "sound/sound_system.h"
#include "sound/sound_voice.h"

namespace {
uint32_t s_nextSerial = 1;
}  // namespace

namespace qel {

// The post-increment gives the first owner serial 1. After the owner with 4294967295 the counter
// wraps to 0 and is moved on to 1.
SoundOwner::SoundOwner() : serial(s_nextSerial++) {
    if (s_nextSerial == 0) s_nextSerial = 1;   // 0 names no owner in packed handles
}

SoundOwner::~SoundOwner() {
    // The tree's parameter nodes hang under the owner's values and bus: they go first.
    delete root;
    root = nullptr;
}

// One bad coordinate clears all three: (1, NaN, 3) is stored as (0, 0, 0), yet the sound still
// becomes 3D and the call returns false. The owner and its 3D block each hold a copy of the
// position, so both are written here.
bool SoundOwner::SetPosition(SoundOwner* owner, const Vector3& p) {
    if (!owner) return false;
    const bool finite = std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
    owner->position = finite ? Vector3(p.x, p.y, p.z, 0.0f) : Vector3();
    owner->hasPosition = true;
    owner->block.flags |= kSound3DOn;
    owner->block.position = Vector4(owner->position.x, owner->position.y, owner->position.z, 0.0f);
    return finite;
}

void SoundOwner::SetHeld(bool held) {
    if (held) values.flags |= kSoundFlagPaused;
    else values.flags &= ~kSoundFlagPaused;
}

// Only passes the command on. The owner stays in the list until a later Update or Refresh sees its
// root finish.
void SoundOwner::Stop(int32_t command) {
    lastCommand = command;
    if (root != nullptr) root->Command(command);
}

}  // namespace qel

// ---- the owner list ----

SoundOwnerList::SoundOwnerList() {
    for (int i = 0; i < 32; ++i) masks[i] = 1u << i;
}

SoundOwnerList& SoundOwnerList::Get() {
    static SoundOwnerList list;
    return list;
}

// The handle is emptied first, so each early return leaves it empty. A sound it named before plays
// on.
void SoundOwnerList::StartSound(SoundHandle& out, int32_t definitionId, float delay) {
    out = SoundHandle{};
    // Without the mixer or the sound info nothing could play or be placed in
    // a group: no owner at all, so callers see the empty handle they test for.
    if (SOUND_GetAudioSystem() == nullptr || SOUND_GetSoundInfo() == nullptr) return;
    SoundDefinition definition;
    if (!SOUND_FindDefinition(definitionId, &definition)) return;
    auto* o = new qel::SoundOwner;
    // This is the list's reference. Drop, Clear or the failure path below gives it back.
    o->AddRef();
    o->resource = definition.id;
    o->SetHeld(true);
    // Sounds that name no group take the default one.
    o->block.group = 0;
    o->switchKey = static_cast<uint8_t>(SOUND_GetGlobalSwitchKey() & 0x7F);
    // The tree gets pointers to the owner's values and block, so the owner must outlive it and the
    // fields above are filled beforehand. A delay of 0 or less makes the root directly.
    o->root = delay > 0.0f ? qel::SoundPlex_CreateTimeIn(delay, definition.Root(), &o->values, &o->block, o)
                           : qel::SoundPlex_Create(definition.Root(), &o->values, &o->block, o);
    if (o->root == nullptr) {
        o->Release();
        return;
    }
    if (SOUND_GroupUnderMusic(o->block.group)) o->values.flags |= kSoundFlagUnderMusic;
    m_owners.push_back(o);
    out.Assign(o);
}

// An owner that is not in the list is ignored, so the list's reference cannot be given back twice.
// The entry goes before the release, which may destroy the owner.
void SoundOwnerList::Drop(qel::SoundOwner* o) {
    auto at = std::find(m_owners.begin(), m_owners.end(), o);
    if (at == m_owners.end()) return;
    m_owners.erase(at);
    o->Release();
}

void SoundOwnerList::Update(float dt) {
    // Walks a copy because Drop erases from m_owners. A sound started during this pass gets its
    // first update in the next one.
    for (qel::SoundOwner* o : std::vector<qel::SoundOwner*>(m_owners)) {
        // The root's update returns the node to carry on with: itself, a replacement, or null once
        // finished.
        qel::SoundPlex* next = o->root != nullptr ? o->root->Update(dt) : nullptr;
        if (next != o->root) delete o->root;
        // Stored before Drop, so the owner's destructor does not delete the old root a second
        // time.
        o->root = next;
        if (next == nullptr) Drop(o);
    }
}

void SoundOwnerList::CommandAll(int32_t command) {
    for (qel::SoundOwner* o : std::vector<qel::SoundOwner*>(m_owners)) o->Stop(command);
}

// The same root swap as in Update for a single owner, with -1 in place of the elapsed seconds. It
// lets a killed sound leave the list without waiting for the next update.
void SoundOwnerList::Refresh(qel::SoundOwner* o) {
    qel::SoundPlex* next = o->root != nullptr ? o->root->Update(-1.0f) : nullptr;
    if (next != o->root) delete o->root;
    o->root = next;
    if (next == nullptr) Drop(o);
}

void SoundOwnerList::KillByResource(int32_t resource) {
    for (qel::SoundOwner* o : std::vector<qel::SoundOwner*>(m_owners)) {
        if (o->resource != resource) continue;
        o->Stop(6);
        Refresh(o);
    }
}

// The definition is looked up by id, so this has to run while the id can still be found; otherwise
// no owner is refreshed.
void SoundOwnerList::ReleaseDefinition(int32_t definitionId) {
    SoundDefinition definition;
    if (!SOUND_FindDefinition(definitionId, &definition)) return;
    for (qel::SoundOwner* o : std::vector<qel::SoundOwner*>(m_owners))
        if (o->root != nullptr && o->root->DataRelease(definition.Root())) Refresh(o);
}

namespace {
uint8_t s_globalSwitchKey = 0;
}  // namespace

void SOUND_SetGlobalSwitchKey(uint8_t key) { s_globalSwitchKey = key; }
uint8_t SOUND_GetGlobalSwitchKey() { return s_globalSwitchKey; }

qel::SoundOwner* SoundOwnerList::FindBySerial(uint32_t serial) const {
    if (serial == 0) return nullptr;
    for (qel::SoundOwner* o : m_owners)
        if (o->serial == serial) return o;
    return nullptr;
}

// The list is emptied before the first release, so code run by an owner's destruction finds no
// half-released entries in it.
void SoundOwnerList::Clear() {
    std::vector<qel::SoundOwner*> owners;
    owners.swap(m_owners);
    for (qel::SoundOwner* o : owners) o->Release();
}

void SoundHandle::Release() {
    if (qel::SoundOwner* o = Get()) o->Stop(1);
    Assign(nullptr);
}

namespace {
const ObjectDefinitionBlock* DefinitionBlockOf(const Instance* instance) {
    if (instance == nullptr || instance->object == nullptr || instance->object->objectData == nullptr) return nullptr;
    return static_cast<const ObjectDefinition*>(instance->object->objectData)->block.Get();
}
}  // namespace

bool SOUND_ObjectHasSounds(const Instance* instance) {
    const ObjectDefinitionBlock* block = DefinitionBlockOf(instance);
    return block != nullptr && block->soundCount > 0 && !block->sounds.IsNull();
}

SoundComponent::SoundComponent(Instance* owner) : instance(owner) {
    // The table was checked against the object's section when it loaded.
    if (!SOUND_ObjectHasSounds(owner)) return;
    const ObjectDefinitionBlock* block = DefinitionBlockOf(owner);
    soundCount = block->soundCount;
    table = block->sounds.Get();
    // One slot per table entry, so the same index serves both the slots and the table.
    for (uint32_t i = 0; i < soundCount; ++i) slots.Emplace().bone = static_cast<uint8_t>(table[i].defaultBone);
}

uint8_t SOUND_InstanceSwitchKey(const Instance* instance) {
    if (instance == nullptr || instance->object == nullptr) return 0;
    return SoundInfo_SwitchKey(SOUND_GetSoundInfo(), instance->object->objectId);
}

void SoundComponent::Command(int32_t index, int32_t command, uint16_t material, uint8_t bone) {
    if (index < 0 || index >= slots.Count() || static_cast<uint32_t>(index) >= soundCount || table == nullptr) return;
    Slot& slot = slots[index];
    if (command == 0) {
        // The handle stays on the ending sound, and is emptied only by a later call that finds the
        // owner gone.
        if (qel::SoundOwner* o = slot.handle.Get()) o->Stop(4);
        else slot.handle = SoundHandle{};
        return;
    }
    if (command != 1) return;
    if (slot.handle.Get() == nullptr) slot.handle = SoundHandle{};
    // Bit 7 is the trigger bit, so the key is cut to seven bits: 200 becomes 72.
    const uint8_t key = static_cast<uint8_t>(SOUND_InstanceSwitchKey(instance) & 0x7F);
    // Must come before the play call, because StartSound copies the global key into the new owner.
    SOUND_SetGlobalSwitchKey(key);
    SOUND_PlayWithHandle(slot.handle, table[index].soundId);
    qel::SoundOwner* o = slot.handle.Get();
    if (o == nullptr) return;
    const uint8_t at = bone == 255 ? static_cast<uint8_t>(table[index].defaultBone) : bone;
    // The bone byte is read as a signed selector: 254 arrives as -2.
    if (instance != nullptr) qel::SoundOwner::SetPosition(o, InstanceSoundLinks::SelectorPoint(instance, static_cast<int8_t>(at)));
    o->material = material;
    o->instance = instance;
    // Keeps the trigger bit and replaces the rest: 0x85 with key 3 gives 0x83.
    o->switchKey = static_cast<uint8_t>((o->switchKey & 0x80) | key);
    slot.bone = at;
}

void SOUND_InstallInstanceHooks() {
    // The current hooks are read, one is replaced and the set is written back, so the other hooks
    // survive. A segment of -1 turns into 255, which selects the table's default bone.
    InstanceEventHooks hooks = INSTANCE_GetEventHooks();
    hooks.soundSlotCommand = [](Instance* instance, int32_t slot, int32_t action, int32_t segment, bool) {
        if (instance->sound != nullptr)
            instance->sound->Command(slot, action, 0, static_cast<uint8_t>(segment));
    };
    INSTANCE_SetEventHooks(hooks);
}

void SoundComponent::CommandAll(int32_t command) {
    for (Slot& slot : slots) {
        if (qel::SoundOwner* owner = slot.handle.Get()) owner->Stop(command);
        else slot.handle = SoundHandle{};
    }
    // Unlike the slots, entries here whose sound has finished are left as they are.
    for (Attached& attached : sounds)
        if (qel::SoundOwner* owner = attached.handle.Get()) owner->Stop(command);
}

SoundHandlePacked SOUND_PackHandle(const SoundHandle& handle) {
    SoundHandlePacked packed;
    qel::SoundOwner* o = handle.Get();
    if (o == nullptr) return packed;
    // The owner's slot exists: the handle holds one.
    packed.owner = o->GetWeakRefSlotIndex();
    packed.serial = o->serial;
    return packed;
}

SoundHandle SOUND_UnpackHandle(const SoundHandlePacked& packed) {
    SoundHandle handle;
    if (packed.owner == 0 || packed.serial == 0) return handle;
    // Resolved through the list: a slot taken by another object since names
    // no owner, and neither does an owner that has gone.
    qel::SoundOwner* o = SoundOwnerList::Get().FindBySerial(packed.serial);
    // The serial finds the owner and the slot index must agree as well; a mismatch gives an empty
    // handle.
    if (o != nullptr && o->GetWeakRefSlotIndex() == packed.owner) handle.Assign(o);
    return handle;
}

void SOUND_PlayWithHandle(SoundHandle& out, int32_t soundId) {
    SoundOwnerList::Get().StartSound(out, soundId, 0.0f);
    if (qel::SoundOwner* o = out.Get()) o->SetHeld(false);
}

void SOUND_NewSoundOwner(SoundHandle& out, int32_t soundId) { SOUND_PlayWithHandle(out, soundId); }

SoundComponent::Attached* SoundComponent::SetItemValue(SoundHandle& handle, uint8_t value) {
    if (handle.Get() == nullptr) {
        handle = SoundHandle{};
        return nullptr;
    }
    Attached& node = sounds.Emplace();
    node.handle = handle;
    // The selector fills the low byte and the follow bit sits above it: 5 is stored as 0x105.
    node.anchor = static_cast<uint16_t>(value | kSoundFollows);
    return &node;
}

int32_t SOUND_GetLiveOwnerCount() { return SoundOwnerList::Get().LiveCount(); }

void SOUND_StopAllOwners() { SoundOwnerList::Get().CommandAll(6); }

namespace {
// A data-table item of a sound kind goes: the sounds made from it go first.
void KillItemSounds(uint32_t id, void*) { SoundOwnerList::Get().KillByResource(static_cast<int32_t>(id)); }
}  // namespace

void SOUND_CreateOwnerList() {
    SoundOwnerList::Get();
    SetDTPSoundReleaseHook(&KillItemSounds);
}
void SOUND_DestroyOwnerList() {
    // The hook goes first, so the data table no longer calls into the list. The kill and one
    // update let the trees finish, and Clear releases the owners that remain.
    SetDTPSoundReleaseHook(nullptr);
    SoundOwnerList& list = SoundOwnerList::Get();
    list.CommandAll(6);
    list.Update(-1.0f);
    list.Clear();
}
void SOUND_UpdateOwners(float seconds) { SoundOwnerList::Get().Update(seconds); }
void SOUND_UpdateVoices(const Instance* listener) { SoundVoiceManager_Update(SOUND_GetVoiceManager(), listener); }
void SOUND_ReleaseDefinitionOwners(int32_t definitionId) { SoundOwnerList::Get().ReleaseDefinition(definitionId); }
