/*
 * Free functions that carry out steps of the player's update, mostly by forwarding to the player,
 * its instance or one of its components. The logic held here is the choice of the stick event
 * code, the null checks on optional components and the scaling of the rope stick vector. Results
 * stay in the player's own state, except for the stick code and the event, which go back to the
 * caller. Null handling differs by step: some accept a null player, while most dereference it at
 * once.
 */
#include "game/player/player_frame_steps.h"

#include <algorithm>
#include <cmath>

#include "game/player/move_stick_filter.h"
#include "game/player/player_components.h"
#include "game/player/player_movement.h"
#include "game/player/player_setup.h"
#include "game/player/inventory.h"
#include "core/tracker/game_tracker.h"
#include "instance/record/instance.h"
#include "instance/messages/instance_attach.h"
#include "physics/multibody_system.h"
#include "game/player/player_object_check.h"
#include "game/player/player_object_data.h"
#include "game/player/player_manager.h"
#include "game/player/player_point_lists.h"
#include "game/player/player_targeting.h"
#include "ai/target_slot_manager.h"

void PLAYER_DrainAmmunition(Player* player) {
    // Takes the frame time from the global tracker, not from the caller; a player without an
    // inventory drains nothing.
    if (player->m_inventory != nullptr) player->m_inventory->UpdateAmmoDrain(gGT.frameTime, player->m_instance);
}
// The rates are per frame: the carried fractions turn them into whole units.
void PLAYER_UpdateAmmoRegeneration(Player* player, float) { player->m_ammo.ApplyRates(); }
// The stick event's data is taken against the facing the frame began with;
// then the facing mode turns the player.
int32_t PLAYER_UpdateFacing(Player* player) {
    const MoveStickFilter* filter = player->MoveInput();
    int32_t code = 0;
    // The code stays 0 with no filter, a centred stick or no instance. A facing mode without an
    // override reports the plain stick event; otherwise the heading is made relative to the body,
    // so a wanted heading of 1.5 with rotation.z at 0.5 passes 1.0.
    if (filter != nullptr && filter->magnitude != 0.0f && player->m_instance != nullptr)
        code = player->facingMode != 0 && player->facingOverride == 0
                   ? kPlayerEventStick
                   : PLAYER_StickDirectionCode(filter->wantedHeading - player->m_instance->rotation.z);
    // Runs with the stick centred too, so turning does not depend on the code being nonzero.
    if (player->m_instance != nullptr) PLAYER_UpdateHeading(player);
    return code;
}
void PLAYER_ApplyOutsidePush(Player* player) { INSTANCE_ApplyOutsidePush(player->m_instance, player); }
void PLAYER_UpdateTimedForces(Player* player) { player->UpdateForceSlots(); }
void PLAYER_MoveByMode(Player* player, int32_t mode) { player->Move(mode); }
void PLAYER_UpdateHeadLookAt(Player* player) { player->UpdateLookAtTarget(); }
void PLAYER_ApproachModelOffset(Player* player) { player->ApproachModelOffset(); }
void PLAYER_UpdateLinkedMove(Player* player) { INSTANCE_LinkedMove(player->m_instance); }
void PLAYER_UpdateSupportAndSurfaces(Player* player) { player->UpdateHangingSupport(); }
void PLAYER_SamplePosition30Hz(Player* player) { player->SamplePosition(); }

void PLAYER_UpdateTargetingAndHelpers(Player* player, float unscaledFrameTime) {
    // Each component is optional and checked separately, so a missing one does not stop those
    // after it.
    if (player->m_targeting != nullptr) player->m_targeting->UpdateFrame(unscaledFrameTime);
    if (player->m_effectChannels != nullptr) player->m_effectChannels->Update(unscaledFrameTime);
    if (player->m_partRanges != nullptr) player->m_partRanges->Update(player->m_instance);
    if (player->m_targetSlots != nullptr) player->m_targetSlots->Update();
}

void PLAYER_UpdateUpperBodyBlend(Player*) {}
void PLAYER_ChooseVariantAnimation(Player* player) { player->ChooseVariantAnimation(player->deathEffect); }
void PLAYER_CheckEngagedTargetProperties(Player*) {}
void PLAYER_UpdateOccludedMarker(Player*) {}
void PLAYER_PickInteractionMarkup(Player*) {}
const PlayerEvent* PLAYER_PreHandleEvent(Player* player, const PlayerEvent* event) {
    // A null player hands the event back unchanged.
    return player != nullptr ? player->PreHandleEvent(event) : event;
}

void PLAYER_UpdateGroundProbe(Player* player) {
    if (player != nullptr) player->UpdateGroundProbe();
}

void PLAYER_UpdateRopeStick(Player* player) {
    if (player == nullptr) return;
    const MoveStickFilter* filter = player->MoveInput();
    // A missing filter or a NaN or infinite magnitude counts as a centred stick, which keeps such
    // a magnitude out of the stored vector.
    const float magnitude = filter != nullptr && std::isfinite(filter->magnitude) ? filter->magnitude : 0.0f;
    if (!(magnitude > 0.0f)) {
        // Cleared so that the last push does not linger after the stick is released.
        player->m_ropeStick = qel::Vector4();
        return;
    }
    qel::Vector3 direction;
    qel::Vector3FromHeading(direction, filter->stickWorldHeading);
    // Magnitude is capped at 1: 0.5 gives half of kRopeStickReach, 1.4 gives the full reach and no
    // more.
    const float length = std::min(magnitude, 1.0f) * kRopeStickReach;
    player->m_ropeStick = qel::Vector4(direction.x * length, direction.y * length, 0.0f, 0.0f);
}
