// The players' characters entering a level: at level start and after a death
// reset each player of the session gets its character at a player start of
// the main unit. Main thread only.
#pragma once
#include <cstdint>

struct LevelIntro;
struct StreamUnit;

// Synchronises the session (the host sends the script random seed once per
// generator), then introduces each session player's character at the next
// unused player start of `unit` (or, when none is left, at the first one) and
// marks every player start of the loaded units used. When the checkpoint the
// players come back at (player 0's respawn record, else the level state's
// continue point, either naming this unit) is one of the unit's "checkpoint"
// or "invis_checkpoint" intros, the characters stand there instead, each slot
// at its own place beside it. A player whose character still lives keeps it.
// Nothing without a unit or level; a unit without a player start places no
// one (logged).
void _IntroducePlayers(StreamUnit* unit);

// The introduction part of _IntroducePlayers without the session's
// synchronisation: the joining machine's reload from the host's buffer.
void IntroducePlayerCharacters(StreamUnit* unit);

// An intro whose object is loaded and marked as a player start (bit 0x1 of its
// definition's first flag word, the player class).
bool STREAM_IsPlayerStartIntro(const LevelIntro* intro);

// The players of a game outside a session (one) and in one (two).
constexpr int32_t kOfflinePlayerCount = 1;
constexpr int32_t kSessionPlayerCount = 2;
