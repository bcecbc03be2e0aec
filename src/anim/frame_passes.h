// The animation code's two passes in the gameplay frame. Least forms: the
// instances' animation processors are stepped by their process handlers
// (INSTANCE_DefaultProcess) and no cloth drives bones yet, so both passes
// have nothing of their own to do; the frame calls them at their places so
// the order stays fixed as they fill.
#pragma once

// Per-frame animation pass over every live instance.
void UpdateInstanceAnimations();
// After the cloth jobs: rebuilds the cloth bones of every instance with cloth
// from its particles.
void CLOTH_ApplyAllToBones();
