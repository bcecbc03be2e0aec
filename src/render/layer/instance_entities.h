// The instances' scene entities: each live instance of a loaded unit gets an
// entity of the world scene that draws it through its instance drawable,
// brought up to date with the instance before every frame's views (matrix,
// visibility). Least form of the frame's instance update: the second
// instance list and the object fades come with the frame lighting. Main
// thread only.
#pragma once

struct Instance;

// Creates the instance's entity in the world scene: disabled, named after
// its object, flags (2, 0), its drawable the instance's own, homed in its
// unit's cell group when the unit is loaded and has one. Nothing without a
// world scene or an instance drawable.
void CreateInstanceEntity(Instance* instance);
// For every active instance: an entity when it has none (unless its unit is
// not loaded or hidden), then the entity's update: disabled while the
// instance is hidden or its unit is not loaded or hidden, else enabled at its
// bone 0 matrix. Entities of a world scene that
// was replaced went with it and are made again.
void UpdateInstanceEntities();
// The instance's entity leaves the world scene (the instance is destroyed).
void ReleaseInstanceEntity(Instance* instance);
