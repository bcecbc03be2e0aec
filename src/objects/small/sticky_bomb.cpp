/*
 * Takes the frame time off a player's throw timer and stops at zero.
 */
#include "objects/small/sticky_bomb.h"

#include "game/player/player_manager.h"

void StickyBomb_CountDown(Player* player, float frameTime) {
    if (player == nullptr) return;
    const float left = player->stickyBombTimer - frameTime;
    player->stickyBombTimer = left > 0.0f ? left : 0.0f;
}
