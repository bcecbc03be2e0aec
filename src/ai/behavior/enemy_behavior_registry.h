// The behaviour registry: one static entry per behaviour class under its
// short name ("Combat" for EnemyBehavior_Combat), with the bytes the class
// takes in a tree arena, the factory that constructs it in place and the
// function that destroys it. All sixty-three classes are registered before
// main, in one name tree of the state registry's kind; a class's type id is
// its name's position in byte order. Main thread only.
#pragma once
#include <cstdint>

#include "ai/state/enemy_name_registry.h"

class EnemyBehavior;

struct EnemyBehaviorRegistration : NameRegistryNode {
    uint32_t arenaSize = 0;                              // object size rounded to 16
    EnemyBehavior* (*construct)(void* address) = nullptr;   // null for a null address
    void (*destroy)(EnemyBehavior* node) = nullptr;
    int32_t* typeIdStatic = nullptr;                     // the class's type id
};

inline constexpr int32_t kBehaviorClassCount = 63;

// The registry; usable from any static initialiser.
NameRegistry& EnemyBehaviorRegistry();
// Inserts a static entry (a second entry of a name is ignored) and renumbers.
void RegisterBehaviorType(EnemyBehaviorRegistration* entry);
// The entry of that name, or null.
EnemyBehaviorRegistration* FindBehaviorType(const char* name);
// The entry whose index is `typeId`, or null.
EnemyBehaviorRegistration* FindBehaviorTypeById(int32_t typeId);
// The registered name of a node's class; "(none)" for null, "?" for a node
// of no registered class (the root).
const char* EnemyBehaviorName(const EnemyBehavior* node);

// Destroys the node's children (depth first, in child order), then the node
// through its class's destroy function.
void DestroyBehaviorNode(EnemyBehavior* node);
