// The player's death-restart state: after a death the screen fades out and
// play restarts from the last checkpoint. In a co-op session the host decides
// when both machines restart. Least form: the player state machine is not
// built yet; its death-restart state calls the step below once a frame.
// Main thread only.
#pragma once
#include <cstdint>

// The death-restart state's number in the player's state table.
constexpr int32_t kPlayerStateDeathRestart = 91;

// The state's per-frame step. Marks the death-reset animation in the game
// tracker and, once fade channel 1 has reached its target, raises the game's
// death-restart request: alone outside a session; on the host together with a
// PlayerDeathResetPacket to the partner, sent once per raised request; a
// client raises nothing and waits for the host's packet.
void PLAYER_DeathRestartStep();
