// A level's results posted to the leaderboards when it ends: the players'
// best score and time of the level and, over a complete level set, their
// cumulative values. Main thread only.
#pragma once

// Nothing without a current level, with content pack 1, 2 or 3 selected, or
// without a local player of user 0. Otherwise the session jobs 7, 11 and 9,
// a write job for each local player with a level score (type 5 alone, 6 in
// co-op), then the session jobs 10, 12 and 8.
void LEADERBOARDS_PostLevelResults();
