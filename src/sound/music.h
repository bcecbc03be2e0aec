// The music slots: eight slots, each asked to play a named music with a
// fade-out time for what plays before and a fade-in time (thirtieths of a
// second). A slot loads the music's sequence file and sample file (and opens
// its streamed file when there is one) into one of eight music players
// (qel::SequenceBank), plays it, fades it and unloads it. Requests act once
// the sound set-up has readied the slots (MUSIC_ClearSlots); before that they
// are only kept. Main thread only.
#pragma once
#include <cstdint>

namespace qel {
class SequenceBank;
}

constexpr int32_t kMusicSlotCount = 8;
constexpr int32_t kMusicPlayerCount = 8;
constexpr int32_t kMusicNameBytes = 32;

struct MusicSlotRequest {
    char name[kMusicNameBytes] = {};   // empty: no music
    int32_t fadeOut = 0;
    int32_t fadeIn = 0;
    bool play = false;
};

// Asks slot `slot` for the music `name` (null or empty: none, the slot's music
// fades out or stops); a name longer than the field is cut. A slot outside
// 0-7 is ignored. A new name while other music plays fades that out first
// (fade-out above 0) or replaces it; the same name while it fades out with
// `play` fades it back in; the same name loaded and not playing with `play`
// starts it. A music whose sequence or sample file is missing or damaged ends
// the game with "Cannot load music files for the '<name>' music!".
void MUSIC_Request(int32_t slot, const char* name, int32_t fadeOut, int32_t fadeIn, bool play);
// The slot's last request; null outside 0-7.
const MusicSlotRequest* MUSIC_GetRequest(int32_t slot);
// The track a level plays when its profile names "dummy": the silent entry
// (an empty name).
const char* MUSIC_GetDefaultTrack();
// Loads `name` into the slot (paths "music\<name>\<name>.mus" and ".sam"
// under the data root); plays it once loaded when asked.
void MUSIC_Load(int32_t slot, const char* name, bool playWhenLoaded);

// The slot's music: its name ("" when none), whether it plays, its player.
const char* MUSIC_GetSlotName(int32_t slot);
bool MUSIC_IsPlaying(int32_t slot);
bool MUSIC_IsLoading(int32_t slot);
qel::SequenceBank* MUSIC_GetPlayer(int32_t slot);
// A player's volume to `volume` over time / 30 seconds (0: at once); with
// `stop`, the music unloads once the fade ends.
void MUSIC_FadePlayer(int32_t slot, float volume, int32_t time, bool stop);

// The sound update's and stop-all's calls into the music slots.
void MUSIC_ClearSlots();                  // at sound set-up: every slot emptied, requests act from now on
void MUSIC_RefreshSlotVolumes();          // after a music or effects volume change
void MUSIC_Update(float seconds);         // once a frame
void MUSIC_StopAll();                     // stop-all: every slot stopped and unloaded
void MUSIC_FreeWorkBuffers();             // at sound destruction: the pools freed, requests only kept again
