// The player's revive counter: how many revivals are left and what one
// revival uses up. Main thread only.
#pragma once
#include <cstdint>

struct ReviveCounter {
    uint8_t pending = 0;     // a revival event (150) waits to be raised
    int32_t remaining = 0;   // revivals left
    int32_t step = 1;        // what one revival uses up
    int32_t word = 0;        // cleared by each revival
    uint8_t done = 0;        // set once a revival used the counter
};
