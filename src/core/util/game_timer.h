// Intervals in game time: milliseconds of the game tracker's game-time counter,
// which stands still while the game is not running. Expiry -1 means stopped.
// Comparisons read both sides as unsigned 32-bit numbers, so a stopped timer never
// expires and the counter may wrap.
#pragma once
#include <cstdint>

namespace qel {

class GameTimer {
public:
    virtual ~GameTimer() = default;
    // Expiry = now + duration, with 32-bit wrap-around.
    void Start(int32_t duration);
    void Stop() { expiry = -1; }
    // The expiry read unsigned is not after the current game time.
    bool IsExpired() const;

    int32_t expiry = -1;
};

// The cooldown timer of barks.
class BarkTimer : public GameTimer {
public:
    bool IsExpired() const { return GameTimer::IsExpired(); }
};

}  // namespace qel
