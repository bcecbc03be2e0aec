// The player pad table: for each of four players the controller it reads
// ({-1, pad index} until a controller is bound). The gameplay start-up gives
// it its start values.
#pragma once
#include <cstdint>

struct PlayerPadEntry {
    int32_t device = -1;
    int32_t padIndex = 0;
};
inline constexpr int32_t kPlayerPadEntries = 4;
extern PlayerPadEntry gPlayerPads[kPlayerPadEntries];
