// What the instance model's moves ask of the physics layer: cloth translation,
// placing a proxy's body and a rigid body. Installed once at start-up.
#pragma once

void PHYSICS_InstallInstanceHooks();
