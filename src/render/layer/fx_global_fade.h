// The global fade that beams flagged BEAM_GLOBAL_FADE take as their strength:
// the installed source's value times the global fade scale. The subsystem
// that drives it installs its source; until one does, such beams draw
// nothing. Game thread only.
#pragma once
#include <cstdint>

struct FxGlobalFadeSource {
    float value = 1.0f;   // 0 gone .. 1 full
};

// The source (null: none); the caller keeps it alive while installed.
void FX_SetGlobalFadeSource(const FxGlobalFadeSource* source);
const FxGlobalFadeSource* FX_GetGlobalFadeSource();
// Scales the source's value; 1.0 at start.
extern float gFxGlobalFadeScale;
// The fade as a strength of 0..4096: false without a source; a value that
// is not a number counts as 0, one past full as full.
bool FX_GlobalFadeStrength(int32_t& strength);
