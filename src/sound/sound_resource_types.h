// The sound layer's resource handlers and the start-up call that creates every
// standard section handler.
#pragma once
#include "data/res/resolve_section.h"
#include "sound/wave_section.h"

namespace qel {

// Builds sound definitions from data-table items of sub-type 13; an entry
// going away refreshes (and drops) the sounds playing it.
class SoundResourceType : public ResourceTypeHandler {
public:
    void EntryGoingAway(int32_t id) override;
};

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
