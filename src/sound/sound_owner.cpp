#include "sound/sound_owner.h"

#include <algorithm>
#include <cmath>

#include "data/objects/object_definition.h"
#include "data/objects/object_tracker.h"
#include "instance/record/instance.h"
#include "sound/sound_groups.h"
#include "sound/sound_plex.h"
#include "sound/sound_voice.h"

namespace {
constexpr int32_t kOwnerCount = SoundOwnerList::kCapacity;
qel::SoundOwner s_owners[kOwnerCount];
uint32_t s_nextSerial = 1;
}  // namespace

namespace qel {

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

void SoundOwner::Stop(int32_t fade) {
    stopFade = fade;
    if (root != nullptr) root->Command(1);
    live = false;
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

void SoundOwnerList::StartSound(SoundHandle& out, int32_t definitionId, float delay) {
    out = SoundHandle{};
    if (definitionId < 0) return;
    auto freeOwner = [] () -> qel::SoundOwner* {
        for (qel::SoundOwner& candidate : s_owners)
            if (!candidate.live && candidate.refCount == 0) return &candidate;
        return nullptr;
    };
    qel::SoundOwner* o = freeOwner();
    if (o == nullptr) {
        // Stopped owners the update has not dropped yet make room first.
        for (qel::SoundOwner* stopped : std::vector<qel::SoundOwner*>(m_live))
            if (!stopped->live) Drop(stopped);
        o = freeOwner();
    }
    if (o == nullptr) return;
    delete o->root;
    *o = qel::SoundOwner{};
    o->soundId = definitionId;
    o->SetHeld(true);
    // Sounds that name no group take the default one.
    o->block.group = 0;
    o->root = qel::SoundPlex_Create(definitionId, &o->values, &o->block, o, delay);
    if (o->root == nullptr) return;
    if (SOUND_GroupUnderMusic(o->block.group)) o->values.flags |= kSoundFlagUnderMusic;
    o->refCount = 1;
    o->live = true;
    o->serial = s_nextSerial++;
    m_live.push_back(o);
    out.owner = o;
    out.serial = o->serial;
}

void SoundOwnerList::Drop(qel::SoundOwner* o) {
    m_live.erase(std::remove(m_live.begin(), m_live.end(), o), m_live.end());
    delete o->root;
    o->root = nullptr;
    o->live = false;
    o->refCount = 0;
}

void SoundOwnerList::Update(float dt) {
    for (qel::SoundOwner* o : std::vector<qel::SoundOwner*>(m_live)) {
        qel::SoundPlex* next = o->root != nullptr ? o->root->Update(dt) : nullptr;
        if (next != o->root) delete o->root;
        o->root = next;
        if (next == nullptr || !o->live) Drop(o);
    }
}

void SoundOwnerList::CommandAll(int32_t command) {
    for (qel::SoundOwner* o : m_live) {
        o->lastCommand = command;
        if (o->root != nullptr) o->root->Command(command);
    }
}

void SoundOwnerList::Refresh(qel::SoundOwner* o) {
    qel::SoundPlex* next = o->root != nullptr ? o->root->Update(-1.0f) : nullptr;
    if (next != o->root) delete o->root;
    o->root = next;
    if (next == nullptr) Drop(o);
}

void SoundOwnerList::KillByResource(int32_t definitionId) {
    for (qel::SoundOwner* o : std::vector<qel::SoundOwner*>(m_live)) {
        if (o->soundId != definitionId) continue;
        if (o->root != nullptr) o->root->Command(6);
        Refresh(o);
    }
}

void SoundOwnerList::ReleaseDefinition(int32_t definitionId) {
    for (qel::SoundOwner* o : std::vector<qel::SoundOwner*>(m_live))
        if (o->root != nullptr && o->root->DataRelease(definitionId)) Refresh(o);
}

qel::SoundOwner* SoundHandle::Get() const {
    if (!owner || !owner->live || owner->serial != serial) return nullptr;
    return owner;
}

void SoundHandle::Release() {
    if (qel::SoundOwner* o = Get()) o->Stop(0);
    owner = nullptr;
    serial = 0;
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
    for (uint32_t i = 0; i < soundCount; ++i) slots.Emplace().bone = static_cast<uint8_t>(table[i].defaultBone);
}

namespace {
void Pass(qel::SoundOwner* owner, int32_t command) {
    owner->lastCommand = command;
    if (owner->root != nullptr) owner->root->Command(command);
}
}  // namespace

void SoundComponent::CommandAll(int32_t command) {
    for (Slot& slot : slots) {
        if (qel::SoundOwner* owner = slot.handle.Get()) Pass(owner, command);
        else slot.handle = SoundHandle{};
    }
    for (Attached& attached : sounds)
        if (qel::SoundOwner* owner = attached.handle.Get()) Pass(owner, command);
}

SoundHandlePacked SOUND_PackHandle(const SoundHandle& handle) {
    SoundHandlePacked packed;
    if (handle.owner == nullptr || handle.owner < s_owners || handle.owner >= s_owners + kOwnerCount) return packed;
    packed.owner = static_cast<uint32_t>(handle.owner - s_owners) + 1;
    packed.serial = handle.serial;
    return packed;
}

SoundHandle SOUND_UnpackHandle(const SoundHandlePacked& packed) {
    SoundHandle handle;
    if (packed.owner == 0 || packed.owner > static_cast<uint32_t>(kOwnerCount)) return handle;
    handle.owner = &s_owners[packed.owner - 1];
    handle.serial = packed.serial;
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
    node.anchor = static_cast<uint16_t>(value | kSoundFollows);
    return &node;
}

int32_t SOUND_GetLiveOwnerCount() {
    int32_t n = 0;
    for (const qel::SoundOwner& o : s_owners) n += o.live ? 1 : 0;
    return n;
}

void SOUND_StopAllOwners() {
    // The kill command; the next update drops them, their handles read empty now.
    SoundOwnerList::Get().CommandAll(6);
    for (qel::SoundOwner& o : s_owners) o.live = false;
}

void SOUND_CreateOwnerList() { SoundOwnerList::Get(); }
void SOUND_DestroyOwnerList() {
    SOUND_StopAllOwners();
    SoundOwnerList::Get().Update(-1.0f);
}
void SOUND_UpdateOwners(float seconds) { SoundOwnerList::Get().Update(seconds); }
void SOUND_UpdateVoices() { SoundVoiceManager_Update(SOUND_GetVoiceManager()); }
void SOUND_ReleaseDefinitionOwners(int32_t definitionId) { SoundOwnerList::Get().ReleaseDefinition(definitionId); }
