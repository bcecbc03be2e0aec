// The cloth component of an instance whose object names a cloth set-up and
// whose first model has cloth strands (component kComponentCloth).
#pragma once

struct Instance;
class Cloth;

// Builds the cloth and stores it in the instance's component map; null (and
// nothing stored) when the object has no cloth.
Cloth* CLOTH_CreateForInstance(Instance* instance);
void CLOTH_Destroy(Cloth* cloth);
