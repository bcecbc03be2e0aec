/*
 * The body is empty, so calling it changes no bone.
 */
#include "anim/frame_passes.h"

void CLOTH_ApplyAllToBones() {}
