/*
 * Keeps one file-wide controller pointer that the setter replaces and the getter returns, without
 * owning it.
 */
#include "sound/cinematic_camera_controller.h"

namespace {
CinematicCameraController* s_controller = nullptr;
}  // namespace

CinematicCameraController* CINEMATIC_GetCameraController() { return s_controller; }
void CINEMATIC_SetCameraController(CinematicCameraController* controller) { s_controller = controller; }
