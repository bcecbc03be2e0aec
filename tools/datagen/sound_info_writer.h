// Writes the sound info bank ("globalsoundinfo": an object definition whose
// own-tables word names the sound info) in the layout of sound/sound_info.h.
#pragma once
#include <cstdint>
#include <vector>

#include "datagen/res_writer.h"
#include "sound/sound_info.h"

namespace datagen {

struct SoundInfoSpec {
    std::vector<int32_t> globalSounds;
    std::vector<SoundGroupRecord> groups;   // group 0 first; each parent an earlier group
    std::vector<int32_t> fallGroups;
    std::vector<int32_t> deathGroups;
    std::vector<int32_t> pausableGroups;
    SoundGroupIndexBlock indices{};
    float lfeLevel = 0.0f;
    SoundDefaultsBlock defaults{};
    float reverb[kSoundReverbParameterCount] = {};
    std::vector<uint16_t> switchKeyObjects;   // the switch-key table (empty: none)
};

// A group record with neutral blocks (volume 1, pitch 0, factors 1, no flags,
// unset 3D values) under `parent`.
SoundGroupRecord SoundGroup(int32_t parent);
ResSectionSpec BuildSoundInfoBankSection(uint32_t id, const SoundInfoSpec& spec);

// The demo's sound info: groups 0 master, 1 music, 2 effects, 3 voice,
// 4 cinematic, 5 the curve group (under effects), 6 ambience (under effects);
// effects and voice pausable, effects, voice and ambience muted at a death or
// a fall; the reverb silent (room level -10000).
SoundInfoSpec DemoSoundInfo();

}  // namespace datagen
