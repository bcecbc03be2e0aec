#include "game/player/player_frame_steps.h"

#include "game/player/move_stick_filter.h"
#include "game/player/player_components.h"
#include "game/player/player_setup.h"
#include "instance/instance.h"
#include "game/player/player_manager.h"
#include "game/player/player_point_lists.h"
#include "ai/target_slot_manager.h"

void PLAYER_DrainAmmunition(Player*) {}
void PLAYER_UpdateAmmoRegeneration(Player*, float) {}
// No facing mode turns the player yet; the answer is the stick event's data.
int32_t PLAYER_UpdateFacing(Player* player) {
    const MoveStickFilter* filter = player->MoveInput();
    if (filter == nullptr || filter->magnitude == 0.0f || player->m_instance == nullptr) return 0;
    if (player->facingMode != 0 && player->facingOverride == 0) return kPlayerEventStick;
    return PLAYER_StickDirectionCode(filter->wantedHeading - player->m_instance->rotation.z);
}
void PLAYER_ApplyOutsidePush(Player*) {}
void PLAYER_UpdateTimedForces(Player*) {}
void PLAYER_MoveByMode(Player*, int32_t) {}
void PLAYER_UpdateHeadLookAt(Player*) {}
void PLAYER_ApproachModelOffset(Player*) {}
void PLAYER_UpdateLinkedMove(Player*) {}
void PLAYER_UpdateSupportAndSurfaces(Player*) {}
void PLAYER_SamplePosition30Hz(Player*) {}

void PLAYER_UpdateTargetingAndHelpers(Player* player, float unscaledFrameTime) {
    if (player->m_effectChannels != nullptr) player->m_effectChannels->Update(unscaledFrameTime);
    if (player->m_partRanges != nullptr) player->m_partRanges->Update();
    if (player->m_targetSlots != nullptr) player->m_targetSlots->Update();
}

void PLAYER_UpdateUpperBodyBlend(Player*) {}
void PLAYER_ChooseVariantAnimation(Player*) {}
void PLAYER_CheckEngagedTargetProperties(Player*) {}
void PLAYER_UpdateOccludedMarker(Player*) {}
void PLAYER_UpdateGlobalBlock(float, Instance*) {}
void PLAYER_PickInteractionMarkup(Player*) {}
const PlayerEvent* PLAYER_PreHandleEvent(Player*, const PlayerEvent* event) { return event; }
const PlayerEvent* PLAYER_HandleStateControlEvent(Player*, const PlayerEvent* event) { return event; }
void PLAYER_HandleEventAlways(Player*, const PlayerEvent*) {}
