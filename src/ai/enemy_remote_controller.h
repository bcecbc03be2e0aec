// The receiving side of a replicated enemy: the network controller of a
// remote copy (an enemy the co-op partner simulates) smooths the copy toward
// the states it receives. A new state turns and moves the copy at the speeds
// the difference and its age give, or puts it there at once when it is far off
// (more than 150 degrees, 1638.35 units) or fresh (under 30 ms); between states
// the copy goes on along them for at most 500 ms. Main thread only.
#pragma once
#include <cstdint>

#include "core/math/vector.h"
#include "net/packets.h"

struct Instance;

struct AIRemoteController : NetworkController {
    // The controller's state bit that marks it as one of these.
    static constexpr uint32_t kStateAIRemote = 0x40;
    static constexpr int32_t kModeNewState = 1;
    static constexpr int32_t kModeExtrapolate = 2;
    static constexpr float kSnapTurn = 2.61799f;          // 150 degrees
    static constexpr float kSnapDistance = 1638.35f;
    static constexpr uint32_t kFreshMs = 30;
    static constexpr uint32_t kExtrapolateLimitMs = 500;

    AIRemoteController() { stateBits |= kStateAIRemote; }
    // The instance's controller when it is one of these, else null.
    static AIRemoteController* Of(const Instance* instance);

    // Once per frame after the physics step (the enemy's post-move handler):
    // the time since the last update, then, while active, the new state and
    // in extrapolation the heading and the position.
    void Update();
    // A new state (mode 1): heading and position taken over or given their
    // speeds; mode 2 follows.
    void ApplyState();
    void ExtrapolateHeading(uint32_t dtMs);
    // The proxy follows with its collision off and its body offset kept.
    void ExtrapolatePosition(uint32_t dtMs);
    // The copy holds where it stands: the smoothing state starts again from
    // the instance's position unless it held already.
    void Snap();

    Instance* owner = nullptr;
    int32_t mode = 0;
    uint8_t active = 0;
    uint8_t hold = 0;
    uint32_t lastUpdateMs = 0;
    qel::Vector3 stateReceivedPosition;
    uint8_t receivedHeading = 0;        // 0-255 over a full turn, 0 at -pi
    uint32_t receivedTimeMs = 0;
    float angularSpeed = 0.0f;          // radians per millisecond
    qel::Vector3 blendPosition;
    qel::Vector3 blendVelocity;         // units per second
};

// The millisecond clock the remote controllers measure their states by.
uint32_t ENEMY_RemoteClockMs();
