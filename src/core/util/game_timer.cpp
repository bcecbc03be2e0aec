/*
 * Measures intervals against the global tracker's gameTimeMs: 1000 started at 5000 expires once
 * the counter reaches 6000.
 */
#include "core/util/game_timer.h"

#include "core/tracker/game_tracker.h"

namespace qel {

void GameTimer::Start(int32_t duration) {
    expiry = static_cast<int32_t>(gGT.gameTimeMs + static_cast<uint32_t>(duration));
}

bool GameTimer::IsExpired() const { return static_cast<uint32_t>(expiry) <= gGT.gameTimeMs; }

}  // namespace qel
