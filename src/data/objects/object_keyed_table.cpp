/*
 * Looks a key up by a linear scan of an object's keyed entries, starting from a table or from an
 * instance whose definition block supplies it; a null on the way ends the search with null.
 */
#include "data/objects/object_keyed_table.h"

#include "data/objects/object_definition.h"
#include "instance/birth/instance_birth.h"

const void* OBJECT_FindKeyedEntry(const ObjectKeyedTable* table, int32_t key) {
    const ObjectKeyedEntry* entries = table != nullptr ? table->entries.Get() : nullptr;
    if (entries == nullptr) return nullptr;
    // The key byte widens to 0..255, so a key of -1 or 256 matches no entry.
    for (uint32_t i = 0; i < table->count; ++i)
        if (static_cast<int32_t>(entries[i].key) == key) return entries[i].pointer.Get();
    return nullptr;
}

const ObjectKeyedTable* OBJECT_GetKeyedTable(const Instance* instance) {
    const ObjectDefinitionBlock* block = INSTANCE_GetDefinitionBlock(instance);
    return block != nullptr ? block->keyedTable.Get() : nullptr;
}

const void* OBJECT_FindKeyedEntry(const Instance* instance, int32_t key) {
    return instance != nullptr ? OBJECT_FindKeyedEntry(OBJECT_GetKeyedTable(instance), key) : nullptr;
}
