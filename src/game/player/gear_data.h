// What a held gear item's per-family data tells the held-item placement. Least
// form: the gear families add their own fields behind these.
#pragma once
#include <cstdint>

// How a held item is placed each frame.
constexpr int32_t kGearModeNone = 0;
constexpr int32_t kGearModeMarker = 1;   // turned with the holder's aim marker
constexpr int32_t kGearModeAim = 2;      // turned toward the player's aim point; in slot 7, camera-held

struct GearData {
    int32_t mode = kGearModeNone;
    // Marker keys on the holder: where the item sits, and what turns it.
    uint8_t placeMarker = 0;
    uint8_t aimMarker = 0;
};
