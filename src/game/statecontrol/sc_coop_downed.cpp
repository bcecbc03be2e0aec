// The co-op states of a player whose health ran out: downed (the partner may
// revive it), dead (a body that follows the partner), the respawn, the boost
// pose a partner stands on, and the revive marker and tutorial.
#include <algorithm>
#include <cstring>
#include <vector>

#include "ai/game_time.h"
#include "anim/anim_component.h"
#include "anim/anim_track.h"
#include "core/debug/debug_channel.h"
#include "core/debug/debug_channels.h"
#include "core/options/game_options.h"
#include "data/fs/multi_file_system.h"
#include "data/objects/object_tracker.h"
#include "data/objects/stream_objects.h"
#include "game/combat/health_component.h"
#include "game/gear/gear_data.h"
#include "game/player/inventory.h"
#include "game/player/player_manager.h"
#include "game/player/player_object_check.h"
#include "game/player/player_object_data.h"
#include "game/player/player_point_lists.h"
#include "game/player/player_support.h"
#include "game/player/player_targeting.h"
#include "game/statecontrol/sc_death_revive.h"
#include "game/player/state_control.h"
#include "input/input_action_map.h"
#include "input/input_controller.h"
#include "instance/record/instance.h"
#include "instance/messages/instance_attach.h"
#include "instance/birth/instance_birth.h"
#include "instance/birth/instance_kill.h"
#include "instance/messages/instance_message.h"
#include "instance/markup/markup_item.h"
#include "net/network_manager.h"
#include "objects/small/gear_item.h"
#include "physics/physics_proxy.h"
#include "ui/ui_managers.h"

using qel::Vector3;
using qel::Vector4;

namespace {

// Carries a co-op player through the downed, dead and respawn states with agent callbacks that set
// and clear flags on the player and its instance. The downed entry takes the player off its
// partners' point lists and frees whatever it was pushing or riding. The dead exit turns the
// instance into a hidden body attached to a living partner, and the respawn exit undoes that
// hiding. kFlags3Dead is shared by these states: the downed and dead entries set it, and the
// downed and respawn exits clear it. The revive marker is refreshed by repeated calls, while the
// boost pose switches markup entries and one collision primitive.
constexpr int32_t kAnimEventSharedButtons = 151;
constexpr int32_t kAnimEventOwnButtons = 152;
constexpr int32_t kActionRevive = 2;
constexpr int32_t kActionReviveOther = 66;
constexpr int32_t kGameOptionKeepList9Hidden = 160;
constexpr int32_t kHeldItemList = 1;
constexpr int32_t kHiddenList = 9;
constexpr int32_t kReviveTimerList = 4;
constexpr uint32_t kReviveTimerUnits = 30;
constexpr int32_t kTargetingFlagBoost = 34;
constexpr float kBoostPoseDelay = 4.0f;
// Two instance bits, together 0x80200000, that BecomeDeadBody clears in one step after destroying
// the ragdoll.
constexpr uint32_t kInstanceFlagsRagdollOff = 0x80000000u | 0x200000u;

// One byte per tutorial, handed out for writing by PLAYER_TutorialFlags. Once the revive byte is
// 1, the downed entry shows no further revive tutorial until a holder of that pointer resets it.
uint8_t s_tutorialFlags[8] = {};

// Exact zeros in x, y and z mean that no place was stored; w is ignored. The world origin itself
// can therefore not serve as a marker place.
bool MarkerPlaceUnset(const Vector4& v) { return v.x == 0.0f && v.y == 0.0f && v.z == 0.0f; }

int32_t SecondPlayer(const Player* player) { return PlayerManager::IndexOf(player) != 0 ? 1 : 0; }

// The control of the first condition of the first binding entry for
// `action` (plus one, so 0 means unbound).
uint32_t ActionBinding(const InputController* controller, int32_t action) {
    // Each link from the controller to the table may be absent, and all such cases read as
    // unbound.
    const InputActionMap* map = controller != nullptr ? controller->actionMap : nullptr;
    const BindingTableHeader* table = map != nullptr ? map->table : nullptr;
    if (table == nullptr || table->entries.IsNull()) return 0;
    const BindingEntry* entries = table->entries.Get();
    for (uint32_t i = 0; i < table->entryCount; ++i) {
        // The first entry for the action decides alone. If its condition is absent or out of range
        // the result is 0, and later entries for the same action are not tried.
        if (entries[i].action != action) continue;
        const uint8_t c = entries[i].firstCondition;
        if (c == kBindingNoCondition || c >= table->conditionCount || table->conditions.IsNull()) return 0;
        const BindingCondition& condition = table->conditions.Get()[c];
        // Packs the kind step above the control so that both must match for two bindings to
        // compare equal. Kind step 1 with control 5 gives 65536 + 5 + 1 = 65542.
        return (static_cast<uint32_t>(condition.kindStep) << 16 | condition.control) + 1u;
    }
    return 0;
}

// Steps 4 and 6 of the downed entry, shared by the dead entry: off the
// others' point lists, and the ball (else the push-pull object) let go.
}  // namespace

// Clears bit 0 on the tracks that hold an entry and leaves empty tracks as they are; flags of 7
// become 6. BecomeDeadBody runs it on processor 0 once the ragdoll is gone.
void AnimProcessor_ClearTrackBit0(AnimProcessor* processor) {
    if (processor == nullptr) return;
    for (int32_t i = 0; i < processor->TrackCount(); ++i) {
        AnimTrack* track = processor->GetTrack(i);
        if (track->entry != kAnimTrackNoEntry) track->flags = static_cast<uint16_t>(track->flags & ~1u);
    }
}

namespace {

// Expects a non-null agent->player, which PSCAF_E_Coop_Dead checks before calling.
void LeavePartnersAndRelease(Agent* agent) {
    Player* player = agent->player;
    for (int32_t i = 0; i < PlayerManager::GetPlayerCount(); ++i) {
        Player* other = PlayerManager::GetPlayer(i);
        if (other == nullptr || other == player || other->m_pointLists == nullptr) continue;
        other->m_pointLists->RemoveInstance(agent->owner);
    }
    if (player->m_ballRoll.object.Get() != nullptr)
        PlayerSC_BallRoll::DetachEntry(agent);
    else if (player->m_pushPull.object.Get() != nullptr)
        PlayerSC_PushPull::DetachEntry(agent);
}

// The boost entries of the object data switched on or off on the instance's
// markup; with `enabledOnly` only entries whose enable byte is set.
void SwitchBoostEntries(Instance* instance, bool on, bool enabledOnly) {
    // The two callers are deliberately uneven: the running boost pose switches on entries with
    // their enable byte set, while its exit switches off the whole list. An entry whose byte
    // changed during the pose is thus still switched off.
    const PlayerObjectData* data = PLAYER_GetObjectData(instance);
    if (data == nullptr || instance->markup == nullptr || data->boostEntryCount == 0 || data->boostEntries.IsNull())
        return;
    const PlayerBoostEntry* entries = data->boostEntries.Get();
    for (uint32_t i = 0; i < data->boostEntryCount; ++i) {
        if (enabledOnly && entries[i].enable == 0) continue;
        MarkupList::SetItemEnabled(instance->markup, entries[i].markupIndex, on);
    }
}

void SetBodyPartPrim(Player* player, bool enabled) {
    Instance* instance = player->m_instance;
    // A negative m_bodyPartPrim means the player has no such primitive. That case, a missing proxy
    // and a failed lookup all leave the collision unchanged.
    if (instance == nullptr || instance->physicsProxy == nullptr || player->m_bodyPartPrim < 0) return;
    if (CollisionPrim* prim = instance->physicsProxy->FindCollisionPrim(player->m_bodyPartPrim)) {
        if (enabled)
            prim->Enable();
        else
            prim->Disable();
    }
}

// Whether another player stands on this player (its support names this
// player's instance as the owner of the item it stands on).
bool PartnerStandsOn(const Player* player) {
    for (int32_t i = 0; i < PlayerManager::GetPlayerCount(); ++i) {
        const Player* other = PlayerManager::GetPlayer(i);
        if (other == nullptr || other == player) continue;
        if (other->m_support != nullptr && other->m_support->owner == player->m_instance) return true;
    }
    return false;
}

// The marker object loaded now: the file system is pumped a bounded number
// of times; null (logged once per object) when it does not come. The death
// states show the marker every frame, so an object that failed once is not
// waited for again.
std::vector<int32_t> s_failedMarkerObjects;

const ObjectTrackerEntry* LoadMarkerObject(int32_t id) {
    if (std::find(s_failedMarkerObjects.begin(), s_failedMarkerObjects.end(), id) != s_failedMarkerObjects.end())
        return nullptr;
    ObjectTrackerEntry* entry = STREAM_GetObjectEntry(id);
    // Waits inside the calling frame, so the pump count bounds the stall. The wait also ends early
    // when there is no file system, or when its status is 0 while the entry is still loading.
    for (int32_t i = 0; entry != nullptr && entry->state == kObjectStateLoading && i < kReviveMarkerLoadPumps; ++i) {
        qel::FileSystem* fs = GetMultiFileSystem();
        if (fs == nullptr) break;
        fs->Process();
        if (fs->GetStatus() == 0 && entry->state == kObjectStateLoading) break;
    }
    if (entry != nullptr && entry->state == kObjectStateLoaded && entry->objectData != nullptr) return entry;
    // An object still loading is cancelled, because its id goes on the failed list next and no
    // later call would pick it up.
    if (entry != nullptr && entry->state == kObjectStateLoading) STREAM_CancelObjectLoad(entry);
    // Ids are added and not taken off again, so one failure turns this marker object off for as
    // long as the list lives. An object without a tracker entry ends up here too.
    s_failedMarkerObjects.push_back(id);
    QEL_DPRINTF(g_dcStateControl, "Player::ShowReviveMarker: marker object %d did not load; no marker shown\n", id);
    return nullptr;
}

}  // namespace

uint8_t* PLAYER_TutorialFlags() { return s_tutorialFlags; }

void PLAYER_RaiseDeadEvent(Player* player) {
    if (player != nullptr) ++player->coopEvents.dead;
}

// The count tells how many respawns were raised, but the value is overwritten, so two raises in a
// row leave just the second value.
void PLAYER_RaiseRespawnEvent(Player* player, int32_t value) {
    if (player == nullptr) return;
    ++player->coopEvents.respawn;
    player->coopEvents.lastRespawnValue = value;
}

// Asks whether this player is targetable and has health above zero. The callers here use it to
// find a living partner: one to attach a body to, or one to show the revive tutorial to. A player
// without an instance or health component fails the test.
bool Player::CanBeRevived() const {
    if ((m_flags & kFlagsNotTargetable) != 0) return false;
    const qel::HealthComponent* health = m_instance != nullptr ? m_instance->health : nullptr;
    return health != nullptr && health->m_health > 0;
}

// Hides the instance and its inventory, drops the ragdoll and hangs the body on a partner. The
// hidden bit set here also tells PSCAF_X_Coop_Dead and PSCAF_DeathTimeout that the work is done,
// so they do not repeat it.
void Player::BecomeDeadBody() {
    Instance* instance = m_instance;
    if (instance == nullptr) return;
    instance->flags |= kInstanceFlagHidden;
    if (m_inventory != nullptr)
        for (int32_t list = 0; list < kInventoryListCount; ++list) m_inventory->SetListInstancesFlag200(list, false);
    // The ragdoll must go before the body is attached below, so that the instance follows its new
    // parent and not the ragdoll. Proxy geometry is disabled in the same step.
    if (instance->ragdoll != nullptr) {
        INSTANCE_DestroyRagdoll(instance, false);
        if (instance->physicsProxy != nullptr) instance->physicsProxy->DisableGeometry();
        instance->flags &= ~kInstanceFlagsRagdollOff;
        ragdoll = false;
        if (instance->anim != nullptr)
            AnimProcessor_ClearTrackBit0(instance->anim->GetProcessor(0));
    }
    for (int32_t i = 0; i < PlayerManager::GetPlayerCount(); ++i) {
        Player* other = PlayerManager::GetPlayer(i);
        if (other == nullptr || other == this || !other->CanBeRevived()) continue;
        // An existing parent is kept. The loop stops at the first living partner whether or not an
        // attachment was made, so a body gets one parent at most.
        if (instance->attachment.parentInstance == nullptr && other->m_instance != nullptr)
            INSTANCE_AttachTo(&instance->attachment, other->m_instance, 0, -1, 0, -1);
        break;
    }
}

// Made to be called on every update: the first call with true births the marker, later ones move
// it, and false kills it and empties the handle. If the handle reads null again, the next call
// births a new marker.
void Player::ShowReviveMarker(bool show) {
    Instance* marker = m_reviveMarker.Get();
    if (!show) {
        if (marker != nullptr) INSTANCE_Kill(marker);
        m_reviveMarker.Set(nullptr);
        return;
    }
    // With no place stored, a marker that already exists stays where it is.
    if (MarkerPlaceUnset(m_reviveMarkerPosition)) return;
    const Vector3 at(m_reviveMarkerPosition.x, m_reviveMarkerPosition.y, m_reviveMarkerPosition.z);
    if (marker != nullptr) {
        marker->position = at;
        return;
    }
    const PlayerObjectData* data = m_instance != nullptr ? PLAYER_GetObjectData(m_instance) : nullptr;
    if (data == nullptr || data->reviveMarkerObject == 0) return;
    const ObjectTrackerEntry* object = LoadMarkerObject(data->reviveMarkerObject);
    if (object == nullptr) return;
    // m_instance is known to be non-null here, since data stays null without it and the function
    // has then returned.
    Instance* made = INSTANCE_BirthObject(m_instance->streamUnitID, at, Vector3(), nullptr, object, 0, true, 0, 0);
    if (made == nullptr) return;
    INSTANCE_PlayAnim(made, 0, 0, 0, 0);
    m_reviveMarker.Set(made);
}

void PSCAF_A_Coop_Downed(Agent* agent) {
    Player* player = agent->player;
    Instance* instance = agent->owner;
    if (player == nullptr || instance == nullptr) return;
    player->m_flags3 |= Player::kFlags3Dead;
    // An in-place request left from earlier is dropped here, so PSCAF_Revive honours one only if
    // it is raised after the player goes down.
    player->m_flags = (player->m_flags & ~kPlayerFlagReviveInPlace) | kPlayerFlagDowned;
    ++player->coopEvents.downed;
    const NetworkManagerPC* net = GetNetworkManager();
    const bool online = net != nullptr && net->IsInOnlineSession();
    // The button prompt needs a second player. It is skipped when this machine is logged on and
    // the instance has a local controller.
    if (PlayerManager::GetPlayerCount() > 1 && (!(net != nullptr && net->IsLoggedOn()) || instance->localController == nullptr)) {
        // An online session reads pad 0 whichever player this is; otherwise each player's own pad
        // is looked up. An index outside 0 and 1 leaves no controller, which selects the
        // own-buttons event.
        const int32_t pad = online ? 0 : GetPlayerPadIndex(PlayerManager::IndexOf(player) == 0 ? 0 : 1);
        const InputController* controller = pad >= 0 && pad < 2 ? gInputControllers[pad] : nullptr;
        const uint32_t revive = ActionBinding(controller, kActionRevive);
        // Two unbound actions both read 0 and would compare equal, so revive must be non-zero
        // before the match counts as a shared button.
        const bool shared = controller != nullptr && revive != 0 && revive == ActionBinding(controller, kActionReviveOther);
        player->TriggerAnimEvent(shared ? kAnimEventSharedButtons : kAnimEventOwnButtons, 255, 0);
    }
    if (GetHudMenuScreen() != nullptr) HUD_RaisePlayerDownedEvent(SecondPlayer(player));
    // PSCAF_Revive puts the instance back with AddInstance, so this removal lasts until the
    // revival.
    for (int32_t i = 0; i < PlayerManager::GetPlayerCount(); ++i) {
        Player* other = PlayerManager::GetPlayer(i);
        if (other != nullptr && other != player && other->m_pointLists != nullptr)
            other->m_pointLists->RemoveInstance(instance);
    }
    if (s_tutorialFlags[kTutorialFlagRevive] == 0) {
        int32_t last = -1;
        for (int32_t i = 0; i < PlayerManager::GetPlayerCount(); ++i) {
            const Player* other = PlayerManager::GetPlayer(i);
            if (other != nullptr && other != player && other->CanBeRevived()) last = i;
        }
        // The tutorial byte is spent only when a living partner exists to see it. If everyone else
        // is down too, the next downing tries again.
        if (last >= 0) {
            if (GetHudMenuScreen() != nullptr) HUD_RaiseNamedEvent("ShowReviveTutorial", last);
            s_tutorialFlags[kTutorialFlagRevive] = 1;
        }
    }
    // At most one object is released per call, and the ball takes precedence over the push-pull
    // object.
    if (player->m_ballRoll.object.Get() != nullptr)
        PlayerSC_BallRoll::DetachEntry(agent);
    else if (player->m_pushPull.object.Get() != nullptr)
        PlayerSC_PushPull::DetachEntry(agent);
}

// Clears kFlags3Dead even when the player goes on to die; PSCAF_E_Coop_Dead sets it again for
// itself.
void PSCAF_X_Coop_Downed(Agent* agent) {
    Player* player = agent->player;
    if (player == nullptr) return;
    player->m_flags3 &= ~Player::kFlags3Dead;
    player->m_flags &= ~kPlayerFlagDowned;
    if (agent->owner != nullptr && agent->owner->ragdoll != nullptr) player->EndRagdoll(0);
}

void PSCAF_E_Coop_Dead(Agent* agent) {
    Player* player = agent->player;
    if (player == nullptr || agent->owner == nullptr) return;
    player->m_flags |= Player::kFlagHidden;
    player->m_flags3 |= Player::kFlags3Dead;
    // Stays 1 through the dead state and is cleared by PSCAF_X_Coop_Respawn.
    player->m_deadWaiting = 1;
    PLAYER_RaiseDeadEvent(player);
    if (GetHudMenuScreen() != nullptr) HUD_RaisePlayerDeadEvent(SecondPlayer(player));
    LeavePartnersAndRelease(agent);
}

void PSCAF_X_Coop_Dead(Agent* agent) {
    Player* player = agent->player;
    if (player == nullptr || agent->owner == nullptr) return;
    player->m_flags &= ~Player::kFlagHidden;
    // The player's own hidden flag was just cleared; the instance's hidden bit is a separate one.
    // When PSCAF_EndDeath already made the body, that bit is set and nothing is done twice.
    if ((agent->owner->flags & kInstanceFlagHidden) == 0) player->BecomeDeadBody();
}

void PSCAF_X_Coop_Respawn(Agent* agent) {
    Player* player = agent->player;
    Instance* instance = agent->owner;
    if (player == nullptr || instance == nullptr) return;
    player->m_flags3 &= ~Player::kFlags3Dead;
    player->m_flags &= ~kPlayerFlagsRespawnClear;
    player->m_deadWaiting = 0;
    instance->flags &= ~kInstanceFlagHidden;
    // The flags are restored before this return, so a player without an inventory becomes visible
    // again as well.
    if (player->m_inventory == nullptr) return;
    // Counterpart of the list loop in BecomeDeadBody. The held list goes through its own refresh,
    // and list 9 is skipped while its game option reads 0.
    for (int32_t list = 0; list < kInventoryListCount; ++list) {
        if (list == kHeldItemList)
            player->RefreshHeldItemVisibility();
        else if (list != kHiddenList || GetGameOption(kGameOptionKeepList9Hidden) != 0.0f)
            player->m_inventory->ClearListInstancesFlag200(list);
    }
}

void PSCAF_P_Coop_ReviveMarker(Agent* agent) {
    if (agent->player != nullptr) agent->player->ShowReviveMarker(true);
}

void PSCAF_X_Coop_ReviveTimer(Agent* agent) {
    Player* player = agent->player;
    if (player == nullptr) return;
    Instance* item = player->m_inventory != nullptr ? player->m_inventory->GetItemInstance(kReviveTimerList) : nullptr;
    // Cleared before the item is looked at, so the in-place request ends even when list 4 holds
    // nothing to stamp.
    player->m_flags &= ~kPlayerFlagReviveInPlace;
    if (GearData* gear = item != nullptr ? GEAR_Get(item) : nullptr) {
        // The stamp becomes the current game time plus 30 units, which puts it ahead of the clock.
        gear->stamp = GetCurrentGameTime();
        gear->stamp.Add(kReviveTimerUnits);
    }
}

void PSCAF_P_Coop_BoostPose(Agent* agent) {
    Player* player = agent->player;
    Instance* instance = agent->owner;
    if (player == nullptr || instance == nullptr) return;
    if (agent->timeInState >= kBoostPoseDelay && instance->markup != nullptr) SwitchBoostEntries(instance, true, true);
    // Re-evaluated on every update: the primitive is off while a partner stands on this player and
    // comes back as soon as the partner leaves.
    SetBodyPartPrim(player, !PartnerStandsOn(player));
}

void PSCAF_X_Coop_BoostPose(Agent* agent) {
    Player* player = agent->player;
    Instance* instance = agent->owner;
    if (player == nullptr || instance == nullptr) return;
    if (player->m_targeting != nullptr) player->m_targeting->SetFlag(kTargetingFlagBoost, false);
    SwitchBoostEntries(instance, false, false);
    // The stow request: nothing stays in use.
    if (player->m_inventory != nullptr) {
        // A list index of -1 means nothing is in use; Player_UpdateItemFlag returns early on it.
        player->m_inventory->inUseList = -1;
        player->countdownA = 0.0f;
    }
    // Enabled without asking whether a partner still stands there, so the pose cannot leave the
    // primitive switched off.
    SetBodyPartPrim(player, true);
}
