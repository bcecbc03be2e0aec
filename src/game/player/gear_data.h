// What a held gear item's per-family data tells the held-item placement. Least
// form: the gear families add their own fields behind these.
#pragma once
#include <cstdint>

#include "ai/game_time.h"
#include "instance/instance_handle.h"

// How a held item is placed each frame.
constexpr int32_t kGearModeNone = 0;
constexpr int32_t kGearModeMarker = 1;   // turned with the holder's aim marker
constexpr int32_t kGearModeAim = 2;      // turned toward the player's aim point; in slot 7, camera-held

struct GearData {
    int32_t mode = kGearModeNone;
    // Marker keys on the holder: where the item sits, and what turns it.
    uint8_t placeMarker = 0;
    uint8_t aimMarker = 0;
    // The player record of a guided item (family 35): what it flies at and
    // the instance it is linked to.
    qel::InstanceHandle target;
    qel::InstanceHandle linked;
    // The game time the item keeps for the scripts, which compare it with the
    // game clock (multiplayer data row 30 for the item in gear slot 4).
    GameTime stamp;
};

// The family of guided items, whose per-family data is their player record.
constexpr uint16_t kGuidedItemFamily = 35;
