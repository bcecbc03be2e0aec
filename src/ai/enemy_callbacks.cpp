/*
 * Decides which contacts of an enemy's proxy count, and takes an enemy out of the world. The two
 * functions share no state: the filter only reads the other geometry's owner, while the removal
 * changes the instance it is given.
 */
#include "ai/enemy_callbacks.h"

#include "ai/enemy_data_block.h"
#include "ai/enemy_hit_reaction.h"
#include "ai/enemy_reactions.h"
#include "ai/enemy_senses.h"

#include "data/save/save_buffer.h"
#include "game/player/player_manager.h"
#include "game/player/player_movement.h"
#include "instance/record/instance.h"
#include "instance/birth/instance_birth.h"
#include "instance/birth/instance_kill.h"
#include "physics/geometry.h"

namespace {
constexpr int32_t kPlayerStateBlocksEnemies = 8;
}  // namespace

// ENEMY_DamageCallback and ENEMY_PostDamageCallback: ai/enemy_damage.cpp.


bool ENEMY_ProxyContactFilter(const Geometry* proxy, const Geometry* other) {
    if (proxy == nullptr || other == nullptr) return true;
    const auto* owner = static_cast<const GeometryOwner*>(other->GetOwnerData());
    const Instance* instance = owner != nullptr ? owner->owner : nullptr;
    // Scenery, ownerless geometry and other non-player instances collide; only players go on to
    // the state test.
    if (instance == nullptr || !(instance->flags & kInstanceFlagPlayer)) return true;
    // A player blocks an enemy only while it stands still in state 8.
    const Player* player = INSTANCE_GetPlayer(instance);
    if (player == nullptr || player->stateCode != kPlayerStateBlocksEnemies) return false;
    // Any stored velocity other than zero lets the player pass through the enemy, even in state 8.
    return qel::Vector3IsZero(INSTANCE_GetStoredVelocity(instance));
}

void ENEMY_RemoveFromWorld(Instance* enemy) {
    if (enemy == nullptr) return;
    INSTANCE_SetDying(enemy);
    SAVE_MarkIntroDead(enemy->introUniqueID);
    INSTANCE_Kill(enemy);
}
