// The cinematic stream mode of a player's camera manager, as the cinematic
// layer asks for it: request 11 takes the cinematic camera, its end gives it
// back.
#pragma once
#include <cstdint>

class Player;

inline constexpr int32_t kCameraRequestCinematicStream = 11;

// Passes request `type` to the camera manager of the player (player 0's when
// null); 1 when the manager took it, 0 otherwise (no manager, or a request
// this mode does not serve).
int32_t CAMERA_Request(int32_t type, const Player* player);
// The manager of the player (player 0's when null) leaves the cinematic
// stream mode when it is in it.
void CAMERA_EndCinematicStream(const Player* player);
