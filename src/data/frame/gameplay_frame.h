// The gameplay frame as far as it is built: the game step runs the frame's
// passes that exist, in their order, then the render layer's frame. The rest of
// the frame (units, instances, enemies, physics, cameras) joins here as it is
// built.
#pragma once

struct GameTracker;
struct Instance;

namespace Gameloop {
// One game step: Process, then the render layer's frame.
void GameStep(GameTracker* tracker);
// The frame's passes: the cloth update and its scheduling, the dynamic
// lights, the particle and effect update for player 0's instance (unless the
// level's frame-freeze flag is set), the cloth-job wait and the render layer's
// resume.
void Process(GameTracker* tracker);
}  // namespace Gameloop

// Player 0's instance, or null. Players carry no instance yet.
Instance* GAMELOOP_GetPlayerInstance(int index);
