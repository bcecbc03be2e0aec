#include "sound/music.h"

#include <cstdio>

namespace {
MusicSlotRequest s_slots[kMusicSlotCount];
}  // namespace

void MUSIC_Request(int32_t slot, const char* name, int32_t fadeOut, int32_t fadeIn, bool play) {
    if (slot < 0 || slot >= kMusicSlotCount) return;
    MusicSlotRequest& request = s_slots[slot];
    std::snprintf(request.name, sizeof request.name, "%s", name != nullptr ? name : "");
    request.fadeOut = fadeOut;
    request.fadeIn = fadeIn;
    request.play = play;
}

const MusicSlotRequest* MUSIC_GetRequest(int32_t slot) {
    return slot >= 0 && slot < kMusicSlotCount ? &s_slots[slot] : nullptr;
}

const char* MUSIC_GetDefaultTrack() { return ""; }

void MUSIC_ClearSlots() {
    for (MusicSlotRequest& slot : s_slots) slot = MusicSlotRequest{};
}
void MUSIC_RefreshSlotVolumes() {}
void MUSIC_Update(float) {}
void MUSIC_StopAll() {}
void MUSIC_FreeWorkBuffers() {}
