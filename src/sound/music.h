// The music slots: eight slots, each asked to play a named music with a
// fade-out time for what plays before and a fade-in time (thirtieths of a
// second). Least form: the request is kept as asked; the sequencer that loads
// and plays the music comes with the interactive music. Main thread only.
#pragma once
#include <cstdint>

constexpr int32_t kMusicSlotCount = 8;
constexpr int32_t kMusicNameBytes = 32;

struct MusicSlotRequest {
    char name[kMusicNameBytes] = {};   // empty: no music
    int32_t fadeOut = 0;
    int32_t fadeIn = 0;
    bool play = false;
};

// Asks slot `slot` for the music `name` (null or empty: none, the slot's music
// stops); a name longer than the field is cut. A slot outside 0-7 is ignored.
void MUSIC_Request(int32_t slot, const char* name, int32_t fadeOut, int32_t fadeIn, bool play);
// The slot's last request; null outside 0-7.
const MusicSlotRequest* MUSIC_GetRequest(int32_t slot);
// The track a level plays when its profile names "dummy" (empty until the
// music data names one).
const char* MUSIC_GetDefaultTrack();
