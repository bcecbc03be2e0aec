// The mixer units of effect definitions (a group's or a sound's effect
// entry): the definition's kind picks the unit and its parameters. Least form
// until the effect kinds are built: no definition makes a unit, so buses keep
// no effects. Main thread only.
#pragma once

namespace qel::audio {
class Dsp;
}

// A new unit for the definition, or null.
qel::audio::Dsp* SOUND_CreateEffectDsp(const void* definition);
