// What the traversal installs below it and asks of the state control above
// it. TRAVERSAL_InstallHooks, at game initialisation, hands the player's frame
// its edge and wall probe. The state control hands the traversal its part
// (SC_InstallRuntimeHooks): the jump's in-air blends, which an attach that
// keeps the jump's animation and a jump onto markup step, and the turn toward
// a ground frame the space test accepts. Until then neither does anything.
// Main thread only.
#pragma once
#include <cstdint>

#include "core/math/vector.h"

class Agent;
class AnimProcessor;
class Player;

struct TraversalStateHooks {
    void (*inAirUpdateAnimation)(Player* player, AnimProcessor* processor, const qel::Vector3& velocity,
                                 uint8_t byte) = nullptr;
    void (*beginTurn)(Agent* agent, float targetHeading, bool addBlendTime, bool addRemainingTime,
                      bool useStickPoint) = nullptr;
    void (*steerToward)(Agent* agent, float heading) = nullptr;
};
void TRAVERSAL_SetStateHooks(const TraversalStateHooks& hooks);
const TraversalStateHooks& TRAVERSAL_GetStateHooks();

void TRAVERSAL_InstallHooks();
