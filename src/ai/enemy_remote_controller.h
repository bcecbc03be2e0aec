// The receiving side of a replicated enemy: the remote copy's network
// controller (`AIRemoteController`, a network type) and the clock its
// smoothing measures states by. Main thread only.
#pragma once
#include <cstdint>

#include "net/packets.h"

// The millisecond clock the remote controllers measure their states by.
uint32_t ENEMY_RemoteClockMs();
