#include "sound/sound_effects.h"

qel::audio::Dsp* SOUND_CreateEffectDsp(const void*) { return nullptr; }
