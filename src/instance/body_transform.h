// Placing an instance at its rigid body's pose.
#pragma once

struct Instance;
class Body;

// The instance takes the body's position and Euler rotation.
void SetInstanceTransformFromBody(Instance* instance, const Body* body);
