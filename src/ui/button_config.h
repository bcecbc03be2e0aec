// The button configuration screen's per-player records, and the script
// type's MapButton. Main thread only.
#pragma once
#include <cstdint>

struct ButtonConfigRecord {
    int32_t mapButton = 0;  // what the screen does with it is the screen's own business
};

// Player 0's or 1's record; null for other players.
ButtonConfigRecord* UI_GetButtonConfigRecord(int32_t player);

class NtUIWinButtonConfig {
public:
    // Stores value as the player's map-button word and refreshes both input
    // controllers. A player other than 0 or 1 changes nothing.
    static void MapButton(int32_t player, int32_t value);
};
