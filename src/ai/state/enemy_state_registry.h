// The state registry: every state class's type object under its name, in one
// name tree filled before main (sixty-nine states, numbered by the byte order
// of their names) and only read afterwards. Main thread only.
#pragma once
#include <cstdint>

#include "ai/state/enemy_name_registry.h"

class EnemyState;

// One static record per state class.
struct EnemyStateRegistration : NameRegistryNode {
    const EnemyState* state = nullptr;
};

class EnemyStateRegistry {
public:
    static constexpr int32_t kStateCount = 69;
    // The registry; usable from any static initialiser.
    static NameRegistry& Get();
    // The registered state of that name (names compare case-sensitively);
    // null for a name no state has.
    static const EnemyState* FindState(const char* name);
};
