#include "data/stream/stream_state.h"

uint8_t* STREAM_GetStateBytes() {
    static uint8_t bytes[2] = {0, 0};
    return bytes;
}
