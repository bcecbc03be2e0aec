// Volumes of swaying items (grass, reeds, hanging strands) that what moves
// through them pushes aside. The volume's geometry never collides: its class
// filter hands each touching instance to the volume's handler with the energy
// of its motion, and the handler adds a push to every item within reach and
// may play a rustle. The items' own update (outside this file) turns the
// accumulated sway into their motion. Main thread only.
#pragma once
#include <cstdint>

#include "core/math/vector.h"

struct Instance;

// What the volume's description gives one item. Only these of its parameters
// are read here.
struct SwayVolumeItemParams {
    float values[7] = {};
    float strength = 0.0f;    // the 8th parameter
    float radius = 0.0f;      // 9th: reach of a push
    float innerSize = 0.0f;   // 10th
};

// What an item keeps between frames.
struct SwayVolumeItemState {
    float rotation = 0.0f;          // the item's turn about z (radians): pushes are turned by it
    float pushDirection = 1.0f;     // scales (and may flip) every push
    qel::Vector3 centre;
    qel::Vector3 accumulatedOffset; // where the item has swayed to (x, y)
    qel::Vector3 accumulatedSway;   // the pushes of this frame
};

struct SwayVolumeDescription {
    int32_t itemCount = 0;
    const SwayVolumeItemParams* items = nullptr;
    float audibleDistance = 0.0f;     // rustles only for items nearer than this
    float distanceThreshold = 0.0f;   // the instance must have moved more than this since its previous position
    int32_t soundCount = 0;
    const int32_t* sounds = nullptr;  // rustle sound ids, one chosen at random
};

// Message 145 (data: a sound id): a rustle for the instance to play.
inline constexpr int32_t kMessageSwayRustle = 145;

class SwayVolume {
public:
    static constexpr uint32_t kRustleSpacingFrames = 10;
    // Pushes every item within reach of the instance by energy (the speed of
    // its motion squared x 0.75 + 150); a player touching marks the volume
    // active; an active volume with sounds on posts a rustle, at most once
    // every 10 frames.
    static void OnContact(SwayVolume* handler, Instance* instance, float energy);

    const SwayVolumeDescription* description = nullptr;
    SwayVolumeItemState* states = nullptr;   // description->itemCount of them
    bool active = false;
    bool soundsOn = false;
    uint32_t lastRustleFrame = 0;
    bool rustled = false;
};

// The handler of a volume's owner, installed by the family that owns sway
// volumes; without one no volume has a handler.
using SwayVolumeLookup = SwayVolume* (*)(const Instance* owner);
void SWAYVOLUME_SetLookup(SwayVolumeLookup lookup);
SwayVolume* SWAYVOLUME_Of(const Instance* owner);
