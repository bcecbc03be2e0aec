/*
 * Switches the entries of an instance's current model record on and off and hands out its keyed
 * point slots. The functions get the record through INSTANCE_GetModelRecord and do nothing without
 * one; slot reservation alone goes through EnsureModelRecords, which can first create empty
 * records. Hiding and showing also keep a summary bit in flags3. A slot made by
 * Instance_AddSubModel starts unbound, so Instance_SetFreeMarkerSlot can move it later by the id
 * returned.
 */
#include "instance/model/instance_model_parts.h"

#include <algorithm>

#include <new>

#include "core/memory/allocator.h"
#include "data/objects/object_definition.h"
#include "instance/birth/instance_birth.h"
#include "instance/messages/instance_attach.h"
#include "instance/record/instance.h"

namespace {
// The model entry kind of a marker: its sub id is a point id in use.
constexpr uint8_t kMarkerEntryKind = 8;
constexpr uint8_t kKind1Cleared = 0x08;
constexpr uint8_t kKind1Set = 0x72;
// The model records of an instance whose models carry no primitives: made
// on first use, one empty record per model (freed with the instance).
InstanceModelState* EnsureModelRecords(Instance* instance) {
    if (instance == nullptr) return nullptr;
    if (instance->modelState != nullptr) return INSTANCE_GetModelRecord(instance);
    const ObjectDefinition* def = INSTANCE_GetDefinition(instance);
    if (def == nullptr || def->models.IsNull() || def->modelCount <= 0) return nullptr;
    const auto count = static_cast<size_t>(def->modelCount);
    void* block = qel::GetDefaultAllocator()->Alloc(sizeof(InstanceModelState) * count, qel::kMemTagMisc);
    if (block == nullptr) return nullptr;
    auto* records = static_cast<InstanceModelState*>(block);
    // Alloc gives raw memory, so every record is constructed in place before modelState points at
    // the block; a non-null modelState is taken above as a finished array.
    for (size_t m = 0; m < count; ++m) ::new (&records[m]) InstanceModelState();
    instance->modelState = records;
    return INSTANCE_GetModelRecord(instance);
}

}  // namespace

void Instance_HideModelParts(Instance* instance, int32_t key) {
    InstanceModelState* record = INSTANCE_GetModelRecord(instance);
    if (record == nullptr) return;
    bool visible = false;
    for (int32_t i = 0; i < record->primitiveCount; ++i) {
        InstancePrimitive& part = record->primitives[i];
        if (key == -1 || part.segment == key) part.disabled = true;
        // Tested for every entry, not just the matching ones, and after the switch-off. With keys
        // 3, 3 and 5, hiding 3 leaves the last part visible; hiding 5 afterwards finds none and
        // sets the mark. A record with no entries also counts as showing none.
        visible = visible || !part.disabled;
    }
    if (key == -1 || !visible) instance->flags3 |= kInstanceFlag3NoPartVisible;
}

void Instance_ShowModelParts(Instance* instance, int32_t key) {
    InstanceModelState* record = INSTANCE_GetModelRecord(instance);
    if (record == nullptr) return;
    for (int32_t i = 0; i < record->primitiveCount; ++i) {
        InstancePrimitive& part = record->primitives[i];
        if (key == -1 || part.segment == key) part.disabled = false;
    }
    instance->flags3 &= ~kInstanceFlag3NoPartVisible;
}

void Instance_SetKind1PartFlags(Instance* instance) {
    InstanceModelState* record = INSTANCE_GetModelRecord(instance);
    if (record == nullptr) return;
    for (int32_t i = 0; i < record->primitiveCount; ++i) {
        InstancePrimitive& part = record->primitives[i];
        // Bits outside both masks survive: 0x0D loses 0x08 to become 0x05, then gains 0x72 and
        // ends as 0x77.
        if (part.type == 1) part.bits = static_cast<uint8_t>((part.bits & ~kKind1Cleared) | kKind1Set);
    }
}

bool Instance_SetFreeMarkerSlot(Instance* instance, int32_t key, const qel::Vector3& position) {
    if (key <= 0) return false;
    InstanceModelState* record = INSTANCE_GetModelRecord(instance);
    if (record == nullptr) return false;
    for (int32_t i = 0; i < record->slotCount; ++i) {
        InstanceKeyedSlot& slot = record->slots[i];
        // A bound slot with the same key is passed over rather than ending the search, so a later
        // unbound one can still match.
        if (slot.key != key || slot.segment != -1) continue;
        slot.offset[0] = position.x;
        slot.offset[1] = position.y;
        slot.offset[2] = position.z;
        return true;
    }
    return false;
}

int32_t Instance_ReserveSubModel(InstanceKeyedSlot** out, Instance* instance) {
    // Cleared before any early return, because Instance_AddSubModel tells failure by the null
    // slot.
    if (out != nullptr) *out = nullptr;
    InstanceModelState* record = EnsureModelRecords(instance);
    if (record == nullptr || record->slotCount >= kInstanceKeyedSlotCount) return 0;
    // Starting from 0 makes the first id 1, which leaves 0 free to mean failure. With markers 4
    // and 9 and a slot keyed 10, the next id is 11.
    int32_t largest = 0;
    for (int32_t i = 0; i < record->primitiveCount; ++i)
        if (record->primitives[i].type == kMarkerEntryKind)
            largest = std::max<int32_t>(largest, GetPrimitiveSubId(&record->primitives[i]));
    for (int32_t i = 0; i < record->slotCount; ++i) largest = std::max<int32_t>(largest, record->slots[i].key);
    // Keys are 16-bit and 0xFFFF means none: no id past it.
    if (largest + 1 >= 0xFFFF) return 0;
    InstanceKeyedSlot& slot = record->slots[record->slotCount++];
    // Resets the whole slot, so the key has to be written after this.
    slot = InstanceKeyedSlot{};
    slot.key = static_cast<uint16_t>(largest + 1);
    if (out != nullptr) *out = &slot;
    return slot.key;
}

int32_t Instance_AddSubModel(Instance* instance, const qel::Vector3& position) {
    InstanceKeyedSlot* slot = nullptr;
    const int32_t id = Instance_ReserveSubModel(&slot, instance);
    if (slot == nullptr) return 0;
    // -1 is the unbound value Instance_SetFreeMarkerSlot looks for.
    slot->segment = -1;
    slot->offset[0] = position.x;
    slot->offset[1] = position.y;
    slot->offset[2] = position.z;
    return id;
}
