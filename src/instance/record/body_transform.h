// Placing an instance at its rigid body's pose.
#pragma once

struct Instance;
class Body;

// The instance's origin goes where the body's pose takes the negated body
// offset (origin to centre of mass), its rotation becomes the pose's code-21
// Euler angles (w = 0). Nothing while the instance has
// kInstanceFlagBonesMoveFreely.
void SetInstanceTransformFromBody(Instance* instance, const Body* body);
