// The SDL joysticks as the input layer lists them (shared by the device and
// controller sides of the layer only).
#pragma once
#include "platform/input/direct_input.h"

namespace qel {

bool JoysticksReady();
// Whether the layer lists SDL joystick `index`: headless runs have no pads
// but the ones a test attaches (SDL virtual joysticks).
bool JoystickListed(int index);
// The listing entry of SDL joystick `index`.
DiDeviceInstance JoystickInstance(int index);
// A controller of the Xbox kinds.
bool IsXInputKind(int index);
// Closes the controllers the XInput side opened.
void XInputCloseControllers();

}  // namespace qel
