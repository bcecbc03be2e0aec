// The animation code's cloth pass in the gameplay frame. Least form: no
// cloth drives bones yet, so the pass has nothing of its own to do; the frame
// calls it at its place so the order stays fixed as it fills.
#pragma once

// After the cloth jobs: rebuilds the cloth bones of every instance with cloth
// from its particles.
void CLOTH_ApplyAllToBones();
