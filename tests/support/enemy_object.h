// An object definition of the enemy class in the engine arena, with no data
// of its own: what tests need for instances the enemy code takes as enemies.
#pragma once

#include "core/memory/allocator.h"
#include "core/memory/ref32.h"
#include "data/objects/object_definition.h"
#include "data/objects/object_tracker.h"

struct EnemyObject {
    ObjectTrackerEntry entry;
    ObjectDefinition* def = nullptr;
    ObjectDefinitionBlock* block = nullptr;
    EnemyObject() {
        qel::Allocator* heap = qel::GetDefaultAllocator();
        def = static_cast<ObjectDefinition*>(heap->Alloc(sizeof(ObjectDefinition), qel::kMemTagMisc));
        block = static_cast<ObjectDefinitionBlock*>(heap->Alloc(sizeof(ObjectDefinitionBlock), qel::kMemTagMisc));
        *def = ObjectDefinition{};
        *block = ObjectDefinitionBlock{};
        block->flags = kObjectClassEnemy;
        def->block = qel::Ref32<ObjectDefinitionBlock>(block);
        entry.objectData = def;
        entry.dataSize = sizeof(ObjectDefinition);
    }
    ~EnemyObject() {
        qel::GetDefaultAllocator()->Free(block);
        qel::GetDefaultAllocator()->Free(def);
    }
    EnemyObject(const EnemyObject&) = delete;
    EnemyObject& operator=(const EnemyObject&) = delete;
};
