/*
 * Keeps small pieces of stream state in static variables: two state bytes, the start level name,
 * the restoring mark and a stack of held stream handles. Each handle is stored with its release
 * call, and the last one held is the first let go.
 */
#include "data/stream/stream_state.h"

#include <cstdio>

uint8_t* STREAM_GetStateBytes() {
    static uint8_t bytes[2] = {0, 0};
    return bytes;
}

namespace {
char s_startLevel[128] = {};
bool s_restoring = false;

struct HeldStreamHandle {
    void* handle;
    HeldStreamRelease release;
};
HeldStreamHandle s_held[kHeldStreamHandleCapacity] = {};
int32_t s_heldCount = 0;
}  // namespace

bool STREAM_HoldHandle(void* handle, HeldStreamRelease release) {
    if (handle == nullptr || s_heldCount >= kHeldStreamHandleCapacity) return false;
    s_held[s_heldCount++] = HeldStreamHandle{handle, release};
    return true;
}

void STREAM_ReleaseHeldHandle() {
    if (s_heldCount == 0) return;
    // Copied out and its entry cleared before the call, so release may itself hold or release
    // another handle.
    const HeldStreamHandle held = s_held[--s_heldCount];
    s_held[s_heldCount] = HeldStreamHandle{};
    if (held.release != nullptr) held.release(held.handle);
}

int32_t STREAM_GetHeldHandleCount() { return s_heldCount; }

void STREAM_SetStartLevelName(const char* name) {
    std::snprintf(s_startLevel, sizeof s_startLevel, "%s", name != nullptr ? name : "");
}
const char* STREAM_GetStartLevelName() { return s_startLevel; }

bool STREAM_IsRestoring() { return s_restoring; }
void STREAM_SetRestoring(bool on) { s_restoring = on; }
void STREAM_ClearRestoring() { s_restoring = false; }
