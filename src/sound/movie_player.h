// The full-screen movie player: a blocking loop that plays one movie file
// ("movies\<name>.bik" on disk, "<name>_nw" first on displays of 4:3 or
// narrower) with the sound track of the game language, its subtitle file, and
// the rest of the game ticking in the reduced frame. MOVIE_Play and
// MOVIE_RequestStop are declared in sound_system.h. Main thread only.
#pragma once
#include <cstdint>
#include <string>

namespace qel::movie {
class MovieFile;
}

// The game language (0-12 select subtitles and sound tracks): the shell
// installs its lookup at start-up; without one it reads 0.
void SOUND_SetLanguageSource(int32_t (*language)());
int32_t SOUND_GetGameLanguage();

// Opens the movie and its subtitles (the display cleared first); false when no
// file is found or the video layer refuses it (a line says why).
bool MOVIE_Open(const char* name);
// Shows the next due frame: waits for it, sets the volume, decodes (skipping
// late frames), copies it into the movie texture. True when a frame was shown
// or the device is suspended; false when the movie has no frame left.
bool MOVIE_DecodeFrame();
// The drawing of a pass: the subtitle cues due by the movie time shown, the
// last frame queued as a quad over the screen, letterboxed by the aspects.
void MOVIE_DrawFrame();
// Frees everything MOVIE_Open made.
void MOVIE_Close();

// Whether the skip input may end `name` now: a level is loaded, the menu is
// neither press-start (1) nor main menu (2), or the movie is "intro".
bool MOVIE_MaySkip(const char* name, const char* levelName, int32_t menuState);
// The disk path the movie file of `name` is found at (empty: none), given the
// display aspect setting (x 10000).
std::string MOVIE_FindFile(const char* name, int32_t displayAspect);

// The open movie (null when none), the sound track it opened with, and the
// frames shown since start-up (the exit line's count).
const qel::movie::MovieFile* MOVIE_Current();
int32_t MOVIE_FramesShown();
