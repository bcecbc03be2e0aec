#include "sound/sound_owner.h"

#include <cmath>

#include "data/objects/object_definition.h"
#include "data/objects/object_tracker.h"
#include "instance/record/instance.h"

namespace {
constexpr int32_t kOwnerCount = 64;
qel::SoundOwner s_owners[kOwnerCount];
uint32_t s_nextSerial = 1;
}  // namespace

namespace qel {

bool SoundOwner::SetPosition(SoundOwner* owner, const Vector3& p) {
    if (!owner) return false;
    const bool finite = std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
    owner->position = finite ? Vector3(p.x, p.y, p.z, 0.0f) : Vector3();
    owner->hasPosition = true;
    return finite;
}

}  // namespace qel

qel::SoundOwner* SoundHandle::Get() const {
    if (!owner || !owner->live || owner->serial != serial) return nullptr;
    return owner;
}

void SoundHandle::Release() {
    if (qel::SoundOwner* o = Get()) o->live = false;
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

void SoundComponent::CommandAll(int32_t command) {
    for (Slot& slot : slots) {
        if (qel::SoundOwner* owner = slot.handle.Get()) owner->lastCommand = command;
        else slot.handle = SoundHandle{};
    }
    for (Attached& attached : sounds)
        if (qel::SoundOwner* owner = attached.handle.Get()) owner->lastCommand = command;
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
    out = SoundHandle{};
    if (soundId < 0) return;
    for (qel::SoundOwner& o : s_owners) {
        if (o.live) continue;
        o = qel::SoundOwner{};
        o.live = true;
        o.soundId = soundId;
        o.serial = s_nextSerial++;
        out.owner = &o;
        out.serial = o.serial;
        return;
    }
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
    for (qel::SoundOwner& o : s_owners)
        if (o.live) o.Stop(0);
}
