// The camera-following instance: an object the game births to ride with the
// camera. Its handle is empty until the birth fills it; the pose pass moves
// the instance's root bone to the camera every frame.
#pragma once

#include "instance/record/instance_handle.h"

// The one handle of the camera-following instance (empty at start).
qel::InstanceHandle& CameraFollowInstance();

// When the handle resolves to a live instance with bone matrices, sets the
// x, y, z of row 3 of its bone matrix 0 to the main camera's position; the
// row's fourth value is kept. Nothing otherwise.
void CameraFollowInstance_Update();
