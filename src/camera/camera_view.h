// View matrices of the cameras that show instances.
#pragma once

#include "core/math/matrix.h"

struct Instance;

// World-to-camera matrix of the camera that views the instance (its player's
// camera, else player 1's); the identity while no camera views it.
qel::Matrix4 CAMERA_GetInstanceCurrentViewMatrix(const Instance* instance);
