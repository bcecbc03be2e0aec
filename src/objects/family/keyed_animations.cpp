/*
 * Turns keyed animation tables into spans that point into the object's data, without copying
 * entries. The record holding a table is checked first, then OBJECT_KeyedAnimations checks the
 * entries it refers to. Each failure gives a null pointer with count 0, so a loop over the count
 * needs no extra test.
 */
#include "objects/family/keyed_animations.h"

#include "core/debug/debug_channels.h"
#include "instance/record/instance_pool.h"
#include "objects/small/carryable_object.h"
#include "objects/family/object_data_ref.h"
#include "objects/uber/uber_object.h"

KeyedAnimSpan OBJECT_KeyedAnimations(const Instance* owner, const KeyedAnimTable& table) {
    // An empty table is a normal case and returns before the report below.
    if (table.count == 0 || table.entries.IsNull()) return {};
    const KeyedAnimEntry* entries = OBJDATA_Ref(owner, table.entries, table.count);
    if (entries == nullptr) {
        QEL_DPRINTF(g_dcInstance, "Keyed animation table of %u entries outside its object's data\n", table.count);
        return {};
    }
    return {entries, table.count};
}

KeyedAnimSpan OBJECT_InstanceKeyedAnimations(const Instance* instance, int32_t list) {
    if (list < 0 || list > 1 || instance == nullptr || !INSTANCE_HasFamily(instance, kFamilyCarryable)) return {};
    const auto* record = static_cast<const CarryObjectRecord*>(instance->objectData);
    // The table's own count and reference lie in this record, so it must fit in the object's data
    // before either is read.
    if (!OBJDATA_Contains(instance, record, sizeof *record)) return {};
    return OBJECT_KeyedAnimations(instance, record->animations[list]);
}

uint32_t OBJECT_CheckKeyedAnimations(const Instance* instance) {
    if (instance == nullptr || !INSTANCE_HasFamily(instance, kFamilyCarryable)) return 0;
    const auto* record = static_cast<const CarryObjectRecord*>(instance->objectData);
    if (!OBJDATA_Contains(instance, record, sizeof *record)) return 0;
    uint32_t bad = 0;
    for (int32_t list = 0; list < 2; ++list) {
        const KeyedAnimTable& table = record->animations[list];
        if (table.count == 0 || table.entries.IsNull()) continue;
        if (OBJDATA_Ref(instance, table.entries, table.count) != nullptr) continue;
        // One bit for each list: only list 1 bad gives 2, both bad give 3.
        bad |= 1u << list;
        QEL_DPRINTF(g_dcInstance, "Object %s: keyed animation list %d of %u entries leaves its data\n",
                    instance->object != nullptr && instance->object->name != nullptr ? instance->object->name
                                                                                      : "(unnamed)",
                    list, table.count);
    }
    return bad;
}

KeyedAnimSpan UBEROBJECT_SectionKeyedAnimations(const UberObjectSection* section) {
    if (section == nullptr || section->record == nullptr) return {};
    // The section records lie in the composite's object data.
    const Instance* owner = section->parentHandle.Get();
    // When the parent handle no longer resolves, the section's own instance supplies the object
    // data to check against.
    if (owner == nullptr) owner = section->instance;
    if (!OBJDATA_Contains(owner, section->record, sizeof *section->record)) return {};
    return OBJECT_KeyedAnimations(owner, section->record->animations);
}
