// The sound layer's resource handlers and the start-up call that creates every
// standard section handler.
#pragma once
#include "data/res/keyed_block_section.h"

namespace qel {

// Section type 6: waves. This least form keeps each wave's bytes by identifier;
// sound-kit samples come with the sound layer.
class WaveSection : public KeyedBlockSection {
public:
    // A level has started (its waves are in); counted until the wave budget
    // that acts on it is built.
    void LevelStarted() { ++m_levelStarts; }
    int32_t LevelStarts() const { return m_levelStarts; }

private:
    int32_t m_levelStarts = 0;
};
// The wave section the standard handlers made; null before they exist.
WaveSection* GetWaveSection();

// Builds sound definitions from data-table items of sub-type 13.
class SoundResourceType : public ResourceTypeHandler {};

}  // namespace qel

constexpr uint32_t kSoundResourceType = 13;
constexpr uint32_t kLightResourceType = 17;

// Called once during game initialisation, before any resource file is read:
// keeps the data root (127 characters at most) that dependency paths are formed
// under, takes the game heap as the resource allocator, creates the standard
// section handlers of types 0 to 12 (clearing the data-table store) and
// registers the sound (13) and light (17) resource types.
void RegisterSoundAndLightResourceTypes(const char* dataRoot);
// Unregisters and deletes what the call above created.
void UnregisterSoundAndLightResourceTypes();
