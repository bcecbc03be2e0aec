#include "camera/debug_cameras.h"

#include "camera/cinematic_camera.h"

void ModelViewCamera::Update() { CAMERA_PlaceModelViewCamera(); }
