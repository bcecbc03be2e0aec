// The player record hung on a player instance. Least form: the fields the shared
// helpers read.
#pragma once
#include <cstdint>

class Inventory;

class Player {
public:
    uint32_t flags = 0;
    Inventory* inventory = nullptr;
};
