#include "data/stream/stream_state.h"

#include <cstdio>

uint8_t* STREAM_GetStateBytes() {
    static uint8_t bytes[2] = {0, 0};
    return bytes;
}

namespace {
char s_startLevel[128] = {};
bool s_restoring = false;
}  // namespace

void STREAM_SetStartLevelName(const char* name) {
    std::snprintf(s_startLevel, sizeof s_startLevel, "%s", name != nullptr ? name : "");
}
const char* STREAM_GetStartLevelName() { return s_startLevel; }

bool STREAM_IsRestoring() { return s_restoring; }
void STREAM_SetRestoring(bool on) { s_restoring = on; }
void STREAM_ClearRestoring() { s_restoring = false; }
