// What the instance model's moves ask of the physics layer: cloth translation,
// placing a proxy's body and a rigid body; and what the game puts into each
// physics world it makes (joint hooks, collision-class pair callbacks); and
// the ignore marks of the segment test.
// Installed once at start-up.
#pragma once

void PHYSICS_InstallInstanceHooks();

// Shape sweeps and the camera's collision stop at geometries whose owner (the
// instance it hangs on, when attached) has bit 0 of its object data's third
// byte set.
class Geometry;
bool INSTANCE_GeometryBlocksSweeps(const Geometry& geometry);
