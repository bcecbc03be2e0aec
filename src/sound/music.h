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

// The sound update's and stop-all's calls into the music slots. Least form
// until the sequencer plays music: the requests above are all they hold.
void MUSIC_ClearSlots();                  // at sound set-up: every request emptied
void MUSIC_RefreshSlotVolumes();          // after a music or effects volume change
void MUSIC_Update(float seconds);         // once a frame
void MUSIC_StopAll();                     // stop-all: a streaming slot stopped, a loaded one released
void MUSIC_FreeWorkBuffers();             // at sound destruction
