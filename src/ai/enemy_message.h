// The message record the enemy code passes around: {sender (may be null),
// message id, data (a pointer or an integer, by message)}.
#pragma once
#include <cstdint>

struct Instance;

struct EnemyMessage {
    Instance* sender = nullptr;
    int32_t id = 0;
    uintptr_t data = 0;
};
