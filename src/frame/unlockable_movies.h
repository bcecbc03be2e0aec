// Movies the player has unlocked, as scripts of the front end list and play
// them: the natives of the "unlockablemovie" value (one word, the index of
// an entry of the unlockables table's movie array) and the one-name queue
// the main menu plays from. Main thread only.
#pragma once
#include <cstdint>

// The queue holds names of up to this many characters, terminator included.
inline constexpr uint32_t kMovieQueueCapacity = 128;

// Refused (false) for null, a name of 128 characters or more, or while a name
// waits. Else queued; from the main menu (menu state 2) the running movie is
// asked to stop, every menu screen closes and the flow request becomes 5,
// elsewhere the game leaves gameplay for the front end. True.
bool MOVIE_QueueByName(const char* name);
// The queued name; "" when none waits.
const char* MOVIE_QueuedName();
// Empties the queue once the main menu has played its movie.
void MOVIE_ClearQueue();
// The main menu's step: a queued movie plays once, then the queue empties.
void MOVIE_PlayQueued();

// The natives of the movie value (rows 0-6: unlocked, id, play, play by
// name, three texts), installed into the unlock value types before the
// script manager binds them.
void FRAME_RegisterUnlockableMovieNatives();
