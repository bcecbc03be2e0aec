// The "player" class's message handler: messages the player handles itself,
// the ones it hands straight to its event chain, the ones it ignores and the
// rest, which wait in its message event queue for the frame's dispatch.
#include <cmath>
#include <memory>

#include "anim/anim_component.h"
#include "camera/camera_manager.h"
#include "core/math/scalar.h"
#include "core/tracker/game_flow_state.h"
#include "core/tracker/game_tracker.h"
#include "game/combat/health_component.h"
#include "anim/limb_lock_controller.h"
#include "core/util/global_byte_vars.h"
#include "game/player/inventory.h"
#include "game/player/player_accessors.h"
#include "game/player/player_anim_events.h"
#include "game/player/player_blend_weights.h"
#include "game/player/player_movement.h"
#include "game/player/state_control.h"
#include "physics/body.h"
#include "sound/sound_system.h"
#include "game/player/item_record.h"
#include "game/player/player_components.h"
#include "game/player/player_targeting.h"
#include "net/packets.h"
#include "game/player/player_manager.h"
#include "game/player/player_message.h"
#include "game/player/player_object_check.h"
#include "game/player/player_object_data.h"
#include "game/player/player_progress.h"
#include "game/player/score_packets.h"
#include "instance/record/instance.h"
#include "instance/messages/instance_attach.h"
#include "instance/messages/instance_events.h"
#include "instance/messages/instance_message.h"
#include "instance/record/instance_pool.h"
#include "instance/markup/markup_item.h"
#include "net/network_manager.h"
#include "objects/water/water_volume.h"
#include "physics/physics_proxy.h"

namespace {

constexpr int32_t kForwarded[] = {8,   38,  59,  86,  114, 130, 131, 153, 169, 187, 209, 233, 234, 259, 262,
                                  269, 270, 271, 274, 455, 456, 458, 459, 463, 464, 465, 469, 476, 477, 489,
                                  503, 504, 510, 516, 517, 519, 520, 523, 524, 525, 526, 527, 528, 529, 530};
constexpr int32_t kIgnored[] = {32, 34, 80, 159, 251, 439, 505};
constexpr int32_t kMessageForwardedWhenFlagged = 461;
constexpr int32_t kMessageKilled = 89;
constexpr int32_t kMessageGrappleRelease = 503;
constexpr int32_t kMessageDeathDone = 262;
constexpr int32_t kMessageListNotice = 81;
constexpr uint32_t kFlags3LookAtHold = 0x1000;
constexpr uint32_t kLookAtActive = 0x1;
constexpr uint32_t kInstanceFlagIntroduced = 0x2000000;
constexpr float kInvulnerableAfterRestore = 30.0f;
constexpr float kPartnerCatchUpDistance = 3160.5f;
constexpr float kDeathGravity = -5.72443f;
constexpr int32_t kCameraModeFixed = 5;
constexpr int32_t kCameraModeDeath = 10;
constexpr int32_t kCameraModeGame = 11;
constexpr float kPushFramesPerUnit = 30.0f;
constexpr float kPushStepCap = 2.0f;
constexpr int32_t kWeaponList = 1;
constexpr int32_t kGearList = 6;
constexpr int32_t kMessageAmmunitionCheck = 377;
constexpr int32_t kMessageDeathAnimation = 176;
constexpr int32_t kMessageSplash = 127;
constexpr int32_t kSplashVolume = 127;
constexpr int32_t kGlobalModeByte = 1;
constexpr int32_t kMessageOutOfAmmunition = 345;

template <size_t N>
bool In(const int32_t (&ids)[N], int32_t id) {
    for (int32_t v : ids)
        if (v == id) return true;
    return false;
}

void Offset(qel::Vector4& v, const qel::Vector3& d) {
    v.x += d.x;
    v.y += d.y;
    v.z += d.z;
}
void Offset(qel::Vector3& v, const qel::Vector3& d) { v = qel::Vector3SumXYZ(v, d); }

// Message 33: the instance was moved; everything the player keeps in world
// coordinates moves with it.
void MoveStoredPositions(Player* player, const float* delta) {
    const qel::Vector3 d(delta[0], delta[1], delta[2]);
    for (MarkupAttachRecord* r : {&player->m_jumpTarget, &player->m_jumpTarget2, &player->m_attachRecord}) {
        Offset(r->point, d);
        if (r->groundHeight > MarkupAttachRecord::kNothingBelow) r->groundHeight += d.z;
    }
    Offset(player->attachPoint, d);
    Offset(player->basePosition, d);
    Offset(player->latestPosition, d);
    Offset(player->savedPosition, d);
    if (player->warpPending != 0) Offset(player->warpTarget, d);
    for (float& h : player->storedHeights) h += d.z;
    // The engagement keeps one world point (its other vectors are in the
    // engaged body's frame or are orientations).
    if (player->m_engagement != nullptr) Offset(player->m_engagement->worldPoint, d);
    // Processors bending their root toward a world point (alignment modes 2
    // and 3) keep aiming at the same place in the moved world.
    if (AnimComponent* anim = player->m_instance != nullptr ? player->m_instance->anim : nullptr)
        for (int32_t i = 0; i < anim->processorCount; ++i)
            if (AnimProcessor* p = anim->GetProcessor(i); p->alignmentMode == 2 || p->alignmentMode == 3)
                Offset(p->alignmentTargetTranslation, d);
    player->m_fallStartZ += d.z;
    player->heightSmoother.supportHeight += d.z;
}

// Messages 81 / 82: list i's current item hears of its list; a weapon list
// whose slot is not asked for is selected again.
void ListNotice(Player* player, int32_t list, int32_t mode) {
    Inventory* inventory = player->m_inventory;
    if (inventory == nullptr || list < 0 || list >= kInventoryListCount) return;
    Instance* item = inventory->GetItemInstance(list);
    if (list == kWeaponList) {
        if (mode == inventory->weaponListMode)
            INSTANCE_PostMessage(item, kMessageListNotice, 0);
        else
            inventory->weaponListMode = 1;
    } else {
        INSTANCE_PostMessage(item, kMessageListNotice, 0);
    }
    if (list == kWeaponList && inventory->requestedSlot == -1) inventory->SelectItem(list, inventory->lists[list].current, true);
}

void SetListFades(Player* player, float fade) {
    Inventory* inventory = player->m_inventory;
    if (inventory == nullptr) return;
    for (int32_t list = 0; list < kInventoryListCount; ++list) {
        if (Instance* item = inventory->GetItemInstance(list)) item->fade = fade;
        if (inventory->lists[list].entries.Count() >= 2)
            if (Instance* second = inventory->lists[list].entries[1].second.Get()) second->fade = fade;
    }
    player->m_flags2 &= ~0x3u;
}

bool AnyPlayerDead() {
    for (int32_t i = 0; i < PlayerManager::GetPlayerCount(); ++i)
        if ((PlayerManager::GetPlayer(i)->m_flags & Player::kFlagDeadWaiting) != 0) return true;
    return false;
}

void SwitchCamera(Player* player, int32_t mode) {
    CameraManager* cameras = player->m_cameraManager;
    if (cameras != nullptr && cameras->GetCurrentCamera()->GetMode() != kCameraModeFixed) cameras->RequestMode(mode);
}

// The first processor's section callback and blend callback as the set-up
// installed them.
void RestoreFirstProcessor(Instance* instance) {
    AnimProcessor* p = instance->anim != nullptr ? instance->anim->GetProcessor(0) : nullptr;
    if (p == nullptr) return;
    p->SetCallbackForAllTracks(&PLAYER_AnimEvent0, 0);
    p->SetBlendCallback(&PLAYER_BlendCallback, reinterpret_cast<uintptr_t>(instance));
}

// The instance's own contact record forgets what it touches now (a record
// the physics lends is not the instance's to change).
void ForgetCurrentContact(Instance* instance) {
    if (instance->contact == nullptr || instance->contact != instance->collisionBlock) return;
    auto* own = static_cast<InstanceContactRecord*>(instance->collisionBlock);
    own->other = nullptr;
    own->point = nullptr;
    own->otherKind = 0;
}

// Message 149 (while the player accepts it): the reported hit becomes the
// instance's own contact record, the collide handler runs on it and the
// item in hand moves out by the hit's way out.
void AcceptHit(Player* player, const InstanceContactRecord* hit) {
    Instance* instance = player->m_instance;
    if (hit == nullptr || (player->m_flags3 & Player::kFlags3AcceptsHits) == 0) return;
    InstanceContactRecord* own = INSTANCE_EnsureContactRecord(instance);
    if (own == nullptr) return;
    *own = *hit;
    PLAYER_Collide(instance);
    Instance* item = player->GetCurrentItemInstance(false);
    if (item == nullptr || item->boneMatrices == nullptr) return;
    for (int32_t b = 0; b < INSTANCE_GetBoneCount(item); ++b) {
        item->boneMatrices[b].m[3][0] += own->pushOut.x;
        item->boneMatrices[b].m[3][1] += own->pushOut.y;
        item->boneMatrices[b].m[3][2] += own->pushOut.z;
    }
}

// Message 127: in the water, the shallow splash, or the deep one where the
// water is deep and the player is not rising.
void Splash(Player* player) {
    Instance* instance = player->m_instance;
    if (player->waterVolume == nullptr || (player->waterFlags & Player::kWaterOutOfWater) != 0) return;
    const PlayerObjectData* data = PLAYER_GetObjectData(instance);
    if (data == nullptr) return;
    const float depth = player->waterReferenceHeight - player->waterSecondHeight;
    const bool deep = depth >= kPlayerDeepSplashDepth && !(instance->motion[kInstanceMotionVelocity + 2] > 0.0f);
    const uint16_t sound = data->answers.splashSounds[deep ? 1 : 0];
    if (sound != 0) INSTANCE_PlaySoundAt(0, instance->position, sound, 1.0f, kSplashVolume, 0, 0.0f);
}

// Message 176: the death animation's callback on the first processor (its
// tracks keep their root translation): the living player's event reactions
// stay out of it, only its bone controllers' ends are still released. Or the
// player's own callback back.
void SwitchDeathAnimCallback(Instance* instance, bool on) {
    AnimProcessor* p = instance->anim != nullptr ? instance->anim->GetProcessor(0) : nullptr;
    if (p == nullptr) return;
    if (!on) {
        p->SetCallbackForAllTracks(&PLAYER_AnimEvent0, 0);
        return;
    }
    p->SetCallbackForAllTracks(&PLAYER_AnimEventReleaseControllers, 0);
    for (int32_t i = 0; i < p->TrackCount(); ++i)
        if (AnimTrack* t = p->GetTrack(i)) t->flags &= static_cast<uint16_t>(~kAnimTrackDiscardRootTranslation);
}

void Death(Player* player, uintptr_t data) {
    Instance* instance = player->m_instance;
    if (player->m_grapple != nullptr) INSTANCE_PostMessage(instance, kMessageGrappleRelease, 0);
    player->deathSoundMuted = 1;
    SOUND_MuteForPlayerDeath(true);
    if (instance->physicsProxy != nullptr) {
        instance->physicsProxy->config.enabled = 0;
        instance->physicsProxy->DisableGeometry();
    }
    ForgetCurrentContact(instance);
    player->m_support = nullptr;   // the position along it stays the last one
    player->storedMarkup = nullptr;
    player->m_jumpTarget.instance = nullptr;
    player->m_jumpTarget.item = nullptr;
    player->m_jumpTarget.flags = 0;
    player->m_jumpTarget.kind = 0;
    RestoreFirstProcessor(instance);
    if ((player->m_flags & Player::kFlagGlobalMode) != 0) {
        player->m_flags &= ~Player::kFlagGlobalMode;
        SetGlobalByteVar(kGlobalModeByte, 0);
    }
    const bool anyDead = AnyPlayerDead();
    player->m_impulse = qel::Vector4(0.0f, 0.0f, 0.0f, 0.0f);
    if ((player->m_flags & Player::kFlagDeadWaiting) == 0) {
        player->m_flags3 |= Player::kFlags3Dead;
        player->m_flags = Player::kFlagDeadWaiting;
        PLAYER_StartFreeMotion(instance, kDeathGravity);
        player->DispatchEvent(PlayerEvent{kPlayerMessageDeath, static_cast<intptr_t>(data)});
    }
    const Player* first = PlayerManager::GetPlayer(0);
    for (int32_t i = 1; first != nullptr && first->m_instance != nullptr && i < PlayerManager::GetPlayerCount(); ++i) {
        Instance* other = PlayerManager::GetPlayer(i)->m_instance;
        if (other != nullptr && qel::Vector3Distance(other->position, first->m_instance->position) > kPartnerCatchUpDistance)
            other->position = first->m_instance->position;
    }
    if (!anyDead) SwitchCamera(player, kCameraModeDeath);
    if (instance->attachment.parentInstance != nullptr) INSTANCE_Detach(&instance->attachment);
    INSTANCE_PostMessage(instance, kMessageDeathDone, 0x10);
}

void DeathReset(Player* player) {
    Instance* instance = player->m_instance;
    if ((player->m_flags & Player::kFlagDeadWaiting) != 0) {
        player->m_flags &= ~Player::kFlagDeadWaiting;
        player->m_flags3 &= ~Player::kFlags3Dead;
    }
    if (PhysicsProxy* proxy = instance->physicsProxy) {
        proxy->config.enabled = 0;
        proxy->DisableGeometry();
        proxy->SetPosition(instance->position);
        proxy->SyncBody();
    }
    ForgetCurrentContact(instance);   // the next contact arms it again
    // The death's muting ends with it (as the player's own mark does).
    player->deathSoundMuted = 0;
    SOUND_MuteForPlayerDeath(false);
    const qel::Vector4 unset(MarkupAttachRecord::kUnset, MarkupAttachRecord::kUnset, MarkupAttachRecord::kUnset,
                             MarkupAttachRecord::kUnset);
    player->m_jumpTarget.point = unset;
    if (player->m_stateControl != nullptr)
        if (Agent* agent = player->m_stateControl->GetAgent(0)) agent->resetRequested = 1;
    if (!AnyPlayerDead()) SwitchCamera(player, kCameraModeGame);
    player->DispatchEvent(PlayerEvent{kPlayerMessageDeath, 0});
}

// Message 35: the content rows' upgrades, the health the progress record
// kept (never below the object's floor) and the inventory's display. A
// record no checkpoint has written keeps no health and gives no upgrade: the
// player keeps what its set-up gave it rather than starting a level dead.
void ApplyStoredProgress(Player* player) {
    Instance* instance = player->m_instance;
    // The default gear comes once: a second message 35 (a checkpoint
    // restore) must not give the items again beside the ones carried.
    if (player->m_inventory != nullptr && player->m_inventory->state == Inventory::kStateNew) {
        player->m_inventory->GiveDefaultGear();
        // A level started from a saved game then takes the gear the save
        // kept; the slot-0 weapon and the items the default gear marks as
        // never restored are not given twice.
        if (GameFlow::GetRestoreMode() == GameFlow::kRestoreLoadSave) player->m_inventory->InitFromSavegameForward();
    }
    const PlayerProgressData* progress = PLAYER_GetSlotProgressData(PLAYER_GetResolvedIndex(player));
    // The stored fraction counts once a checkpoint of this run wrote it, or
    // when the profile came from a loaded save that kept it; a profile
    // nothing wrote yet holds 0, which must not start the player dying.
    const bool stored = progress != nullptr &&
                        (progress->writes > 0 || GameFlow::GetRestoreMode() == GameFlow::kRestoreLoadSave);
    const PlayerObjectData* data = PLAYER_GetObjectData(instance);
    // The content rows raise the levels before the health is restored, so
    // the stored fraction is of the raised maximum.
    if (stored && data != nullptr)
        player->m_ammo.ApplyContentRows(data->gear, PLAYER_PresentContentColumns(), PlayerManager::IndexOf(player));
    if (instance->health != nullptr && stored) {
        const float floor = data != nullptr ? static_cast<float>(data->damage.minimumHealthPercent) / 100.0f : 0.0f;
        instance->health->SetHealthPercentage(std::fmax(progress->GetPlayerStat1(), floor));
    }
    if (player->m_inventory != nullptr) player->m_inventory->UpdateHudCounters();
    player->m_score.InitFromProgress(PLAYER_GetResolvedIndex(player));
    // The progression of the player's list position takes back what the
    // level progress holds for its pending objectives.
    if (PlayerProgression* progression = PlayerProgression::Get(PlayerManager::IndexOf(player)))
        progression->ReadFromSavegame();
}

}  // namespace

uintptr_t PLAYER_HandleMessage(Instance* instance, int32_t id, uintptr_t data) {
    Player* player = INSTANCE_GetPlayer(instance);
    if (player == nullptr) return 0;
    if (In(kForwarded, id) || (id == kMessageForwardedWhenFlagged && (player->m_flags3 & Player::kFlags3Event456) != 0))
        return reinterpret_cast<uintptr_t>(player->DispatchEvent(PlayerEvent{id, static_cast<intptr_t>(data)}));
    if (In(kIgnored, id) || id == kMessageForwardedWhenFlagged) return 0;
    const auto* record = reinterpret_cast<const float*>(data);
    switch (id) {
    case 2:
    case 12:
        if (data != 0) {
            // The feet let go and stay off until control comes back.
            for (int32_t foot = 0; foot < 2; ++foot)
                if (qel::GenericLimbLockController* lock = player->m_limbLockSlots[foot]) lock->ReleaseAndBlock();
            player->m_messageEvents.Clear();
            player->m_flags |= Player::kFlagControlSuspended;
        } else {
            player->lookAt.flags &= ~kLookAtActive;
            player->m_flags3 &= ~kFlags3LookAtHold;
            if (player->waterVolume != nullptr) PLAYER_UpdateWater(instance, 1);
            player->m_messageEvents.Clear();
            player->m_invulnerableTime = kInvulnerableAfterRestore;
            player->m_flags &= ~Player::kFlagControlSuspended;
        }
        return 0;
    case 33:
        if (record != nullptr) MoveStoredPositions(player, record);
        return 0;
    case 35:
        ApplyStoredProgress(player);
        return 0;
    case 36:
        if (const auto* notice = reinterpret_cast<const PlayerModelEntryNotice*>(data))
            if (notice->kind == kPlayerModelEntryKindKeyed && notice->key != -1)
                INSTANCE_RemoveModelEntryByKey(instance, notice->key);
        return 0;
    case 37:
        if (record != nullptr)
            for (qel::Vector4& p : player->secondSupportPoints) {
                p.x -= record[0];
                p.y -= record[1];
                p.z -= record[2];
            }
        return 0;
    case 42:
        player->m_fallStartZ = instance->position.z;
        player->m_fallOffset = 0.0f;
        player->m_jumpTarget.groundHeight = MarkupAttachRecord::kGroundNotProbed;
        if (instance->markup != nullptr) MarkupList::DisableAll(instance->markup);
        instance->flags &= ~kInstanceFlagIntroduced;
        return reinterpret_cast<uintptr_t>(player->m_messageEvents.Push(id, static_cast<intptr_t>(data)));
    case 57: {
        const PlayerObjectData* object = PLAYER_GetObjectData(instance);
        if (object != nullptr)
            player->m_slopeCos = std::cos(static_cast<float>(object->body.slopeLimitDegrees) * 0.017453292f);
        return 0;
    }
    case 58:
        player->m_slopeCos = static_cast<float>(static_cast<uint32_t>(data)) / 4096.0f;
        return 0;
    case 69:
        // The item in hand goes with the next destroy pass.
        if (Instance* item = player->GetCurrentItemInstance(false)) item->flags |= kInstanceFlagKilled;
        return 0;
    case 70:
        // The player's first target hears who asks it.
        if (data == 0 && player->m_targeting != nullptr)
            if (Instance* target = player->m_targeting->GetCurrentTarget(0)) {
                static Instance* s_asker;
                s_asker = instance;
                INSTANCE_PostMessage(target, 70, reinterpret_cast<uintptr_t>(&s_asker));
            }
        return 0;
    case 81:
        // A negative index names no list: nothing changes.
        ListNotice(player, static_cast<int32_t>(data), -1);
        return 0;
    case 82:
        ListNotice(player, kGearList, static_cast<int32_t>(data));
        return 0;
    case 87:
        SetListFades(player, 4096.0f);
        return 0;
    case 98:
        SetListFades(player, 0.0f);
        return 0;
    case 105:
        player->m_invulnerableTime = 0.0f;
        player->m_invulnerableLatch = 1;
        return 0;
    case 106:
        player->lookAt.flags &= ~kLookAtActive;
        player->lookAt.parameters[0] = player->lookAt.parameters[1] = 0.0f;
        return 0;
    case 116:
        if (record != nullptr) {
            player->lookAt.point = qel::Vector4(record[0], record[1], record[2], 0.0f);
            const auto w = static_cast<uint32_t>(static_cast<int32_t>(record[3]));
            player->lookAt.parameters[0] = static_cast<float>(static_cast<int16_t>(w & 0xFFFF));
            player->lookAt.parameters[1] = static_cast<float>(static_cast<int16_t>(w >> 16));
            player->lookAt.flags |= kLookAtActive;
        }
        return 0;
    case 121:
        if (instance->anim != nullptr)
            if (AnimProcessor* p = instance->anim->GetProcessor(0))
                p->SetPlaybackRate(static_cast<float>(static_cast<uint32_t>(data)) / 4096.0f);
        return 0;
    case 128:
        INSTANCE_SetStreamUnitID(instance, static_cast<int32_t>(data));
        return 0;
    case 149:
        AcceptHit(player, reinterpret_cast<const InstanceContactRecord*>(data));
        return 0;
    case 521:
        PLAYER_ScoreNotice(player, reinterpret_cast<Instance*>(data));
        return 0;
    case kPlayerMessageDeath:
        if (data != 0)
            Death(player, data);
        else
            DeathReset(player);
        return 0;
    case kMessageSplash:
        Splash(player);
        return 0;
    case kMessageDeathAnimation:
        SwitchDeathAnimCallback(instance, data != 0);
        return 0;
    case 401:
        if (record != nullptr) {
            const float scale = gGT.timeMultiplier > 0.0f ? gGT.frameTime / gGT.timeMultiplier : gGT.frameTime;
            const float k = std::fmin(kPushStepCap, scale) / kPushFramesPerUnit;
            instance->position = qel::Vector3SumXYZ(instance->position, qel::Vector3(record[0] * k, record[1] * k, record[2] * k));
        }
        return 0;
    case kMessageAmmunitionCheck:
        PLAYER_CheckLinkedItemAmmunition(player);
        return 0;
    case kMessageKilled:
        if ((player->m_flags & Player::kFlagsHiddenOrOut) != 0) return 0;
        break;
    default:
        break;
    }
    return reinterpret_cast<uintptr_t>(player->m_messageEvents.Push(id, static_cast<intptr_t>(data)));
}

void PLAYER_CheckLinkedItemAmmunition(Player* player) {
    Instance* item = player != nullptr ? player->m_linkedInstance.Get() : nullptr;
    Inventory* inventory = player != nullptr ? player->m_inventory : nullptr;
    const ItemUseData* use = item != nullptr ? ITEM_GetUseData(item) : nullptr;
    if (inventory == nullptr || use == nullptr || use->upgrades.rows == nullptr || use->upgrades.rowCount <= 0) return;
    // The chosen row's result names the counter the item draws on; a row
    // naming no counter never runs dry.
    const int32_t counter = AmmoRequirementTable::Select(item, &use->upgrades);
    if (counter < 0 || counter >= Inventory::kCounters || inventory->counterValue[counter] > 0) return;
    INSTANCE_PostMessage(item, kMessageOutOfAmmunition, 0);
    inventory->SelectItem(kWeaponList, 0, false);
    const InstanceNetworkController* controller = INSTANCE_GetNetController(player->m_instance);
    if (NetworkManagerPC* network = GetNetworkManager(); network != nullptr && controller != nullptr)
        network->BroadcastPacket(SetCurWeaponFromSlotPacket(controller->networkId, 0));
}

void PLAYER_UpdateWater(Instance* instance, int32_t mode) {
    Player* player = INSTANCE_GetPlayer(instance);
    if (player == nullptr) return;
    // The stored volume counts while it is still a water volume; else the
    // player is out of the water and the volume is forgotten.
    const WaterVolumeData* volume = player->waterVolume != nullptr ? WATER_GetVolumeData(player->waterVolume) : nullptr;
    if (volume != nullptr && (player->waterVolume->flags & kInstanceFlagKilled) == 0) {
        player->waterSurface = volume->surfaceZ;
    } else {
        player->waterVolume = nullptr;
        player->waterSurface = kPlayerNoWaterSurface;
    }
    (void)mode;   // the probe record's depths are the water conditions' own (they measure from the surface)
    PLAYER_AddWaterDisturbance(instance, player->waterSurface);
}

bool PLAYER_AddWaterDisturbance(Instance* instance, float surface) {
    if (instance == nullptr) return false;
    const float away = std::fabs(instance->position.z - surface);
    if (!(away <= kPlayerWaterDisturbanceRange)) return false;
    const float* v = &instance->motion[kInstanceMotionVelocity];
    const float horizontal = std::hypot(v[0], v[1]);
    float strength = 0.0f;
    if (v[2] > 1.0f)
        strength = 2.5f * v[2];
    else if (horizontal > 1.0f)
        strength = -0.25f * horizontal;
    else
        return false;
    qel::Vector3 at(instance->position.x + 4.0f * v[0], instance->position.y + 4.0f * v[1], instance->position.z);
    if (away > 150.0f) at.z = surface - 10.0f;
    WaterDisturbanceList_Add(at, strength);
    return true;
}
