#include "anim/frame_passes.h"

void UpdateInstanceAnimations() {}
void CLOTH_ApplyAllToBones() {}
