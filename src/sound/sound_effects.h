// The mixer units of effect definitions (a group's or a sound's effect
// entry, sound_definition.h's SoundEffectDefinition): the definition's kind
// picks the unit, its parameter block the unit's parameters. Main thread only.
#pragma once

namespace qel::audio {
class Dsp;
}

// A new unit for a definition whose parameter block was checked against its
// data; null for a kind that makes none, or without the mixer.
qel::audio::Dsp* SOUND_CreateEffectDsp(const void* definition);
