// The weapon's lamp, its ground probe, the land-mine trigger and the
// ammunition a weapon takes.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "core/math/matrix.h"
#include "core/tracker/game_tracker.h"
#include "game/player/inventory.h"
#include "game/player/player_manager.h"
#include "game/player/player_targeting.h"
#include "input/input_action_map.h"
#include "input/input_controller.h"
#include "instance/messages/instance_message.h"
#include "instance/record/instance.h"
#include "net/land_mine_packet.h"
#include "net/network_manager.h"
#include "objects/family/object_state.h"
#include "objects/small/weapon_object.h"
#include "physics/collision_ray.h"
#include "physics/multibody_system.h"
#include "render/backend/pc_light.h"
#include "render/layer/dynamic_light.h"
#include "render/layer/fx_instance.h"
#include "render/scene/scene.h"
#include "render/scene/scene_light.h"
#include "render/scene/world_scene.h"

using qel::Vector3;

namespace {

constexpr uint32_t kRayMask = 0x442C11E3;
constexpr int32_t kQueryLampData = 64;
constexpr uint32_t kPlayerFlagsNoMine = 0x348;
constexpr int32_t kTargetingFlagMineUsed = 36;
constexpr int32_t kMineAmmoType = 2;
constexpr int32_t kMessageMineFired = 531;
constexpr int32_t kMessageLaunch = 412;
constexpr float kLampOffset = 150.0f;

bool LampData(Instance* instance) {
    const auto* lamp = reinterpret_cast<const WeaponLampData*>(INSTANCE_Query(instance, kQueryLampData));
    return lamp != nullptr && lamp->keyCount > 0;
}

bool ActionState(Player* player, int32_t action, uint32_t bits) {
    if (player == nullptr || !player->IsInputEnabled()) return false;
    const InputController* c = player->GetInputController();
    // The upper bound and the sign are both tested before the action indexes the table.
    if (c == nullptr || c->actionMap == nullptr || c->actionMap->actions == nullptr || action < 0 ||
        action >= kInputActionRecords)
        return false;
    return (c->actionMap->actions[action].state & bits) != 0;
}

// In an online game only the machine that controls the player reads its
// input for the mine.
bool ControlsLocally(const Player* player) {
    // Offline there is no other machine to own a player, so every player passes.
    if (!IsOnlineGameActive()) return true;
    return player->m_instance != nullptr && player->m_instance->localController != nullptr;
}

}  // namespace

// The null test must come first, since ControlsLocally reads the player when a game is online.
bool WEAPON_PlayerActionState(Player* player, int32_t action, uint32_t bits) {
    return player != nullptr && ControlsLocally(player) && ActionState(player, action, bits);
}

void WEAPON_LampOn(Instance* instance) {
    WeaponRecord* record = WEAPON_GetRecord(instance);
    if (record == nullptr) return;
    // A stored zero, which is what WEAPON_LampOff leaves, starts the lamp at 1. Other values keep
    // their size and lose their sign, so -0.5 becomes 0.5.
    record->lampIntensity = std::fabs(record->lampIntensity == 0.0f ? 1.0f : record->lampIntensity);
    record->flags |= weapon_flag::kLampLit;
    // An instance without lamp keys still counts as lit and keeps its intensity; it only goes
    // without the dynamic light.
    if (!LampData(instance)) return;
    // The light flag is set only when a light was really obtained, so a null result leaves it as
    // it was.
    if (InstanceDynamicLight* light = INSTANCE_AddDynamicLight(instance, 0, 78, 68, 10, 1200.0f, 15, -1, 3, nullptr)) {
        light->baseIntensity = record->lampIntensity;
        record->flags |= weapon_flag::kLampLight;
    }
}

void WEAPON_LampOff(Instance* instance) {
    WeaponRecord* record = WEAPON_GetRecord(instance);
    if (record == nullptr) return;
    FX_KillInstanceEffects(instance, -1);
    if (LampData(instance)) {
        // The family's light-off handling: the dynamic lights the lamp added go.
        for (InstanceDynamicLight& slot : gDynamicLights)
            if (slot.instance == instance) slot.life = 0;
    }
    if (record->lamp != nullptr) {
        record->lamp->Release();
        // The pointer doubles as the on/off state: WEAPON_ToggleLamp and WEAPON_PlaceLamp test it,
        // so it must not outlive the release.
        record->lamp = nullptr;
    }
    record->flags &= ~(weapon_flag::kLampLight | weapon_flag::kLampOn);
    record->lampIntensity = 0.0f;
}

qel::Matrix4 WEAPON_LampTransform(const qel::Matrix4& weapon) {
    qel::Matrix4 out = weapon;
    for (int32_t k = 0; k < 3; ++k) {
        // Every row is read from the input and written to the copy, so the order of these
        // assignments doesn't matter. An unrotated weapon at the origin puts the lamp at (0, -150,
        // 150) with Z row (0, -1, 0) and Y row (0, 0, 1). The X row is kept, and the axes keep
        // their handedness because one of the two swapped rows is negated.
        out.m[3][k] = weapon.m[3][k] - kLampOffset * weapon.m[1][k] + kLampOffset * weapon.m[2][k];
        // The light points down the weapon's -Y: its Z row.
        out.m[2][k] = -weapon.m[1][k];
        out.m[1][k] = weapon.m[2][k];
    }
    return out;
}

void WEAPON_PlaceLamp(Instance* instance) {
    WeaponRecord* record = WEAPON_GetRecord(instance);
    if (record == nullptr || record->lamp == nullptr) return;
    qel::Matrix4 weapon;
    // Bone 0 already holds rotation and translation in the world. Without bone matrices the same
    // transform is built from the instance's own rotation and position.
    if (instance->boneMatrices != nullptr) {
        weapon = instance->boneMatrices[0];
    } else {
        qel::Matrix4BuildRotationZYX(weapon, instance->rotation);
        weapon.m[3][0] = instance->position.x;
        weapon.m[3][1] = instance->position.y;
        weapon.m[3][2] = instance->position.z;
    }
    record->lamp->SetEnabled(true);
    record->lamp->SetMatrix(WEAPON_LampTransform(weapon));
}

// Message 0x2000049's lamp: made from the descriptor's light item.
void WEAPON_ToggleLamp(Instance* instance) {
    WeaponRecord* record = WEAPON_GetRecord(instance);
    if (record == nullptr) return;
    // An existing scene light means the lamp is on, so this call only turns it off.
    if (record->lamp != nullptr) {
        WEAPON_LampOff(instance);
        return;
    }
    const WeaponDescriptor* d = WEAPON_Descriptor(instance);
    qel::Scene* scene = SCENE_GetWorldScene();
    if (d != nullptr && scene != nullptr)
        if (qel::ILightResource* resource = LightItem_GetResource(d->lightDefinition))
            record->lamp = scene->CreateSceneLight(resource);
    WEAPON_LampOn(instance);
    record->flags |= weapon_flag::kLampOn;
    // Placed at once, so the new light doesn't wait for a later update to get its transform.
    // Without a light the call returns early.
    WEAPON_PlaceLamp(instance);
}

// Casts a ray from the instance's position along the axis, scaled by the distance and turned by
// the rotation. True means the ray met nothing over that length; a hit, or a null instance, gives
// false.
bool WEAPON_ProbeGround(Instance* instance, const Vector3& axis, float distance, const Vector3& rotation) {
    if (instance == nullptr) return false;
    qel::Matrix4 m;
    qel::Matrix4BuildRotationZYX(m, rotation);
    const Vector3 v(axis.x * distance, axis.y * distance, axis.z * distance);
    // The vector is multiplied as a row from the left, matching matrices that keep their axes in
    // rows. With no rotation, axis (0, 0, -1) and distance 100 end the ray 100 below the position.
    const Vector3 turned(v.x * m.m[0][0] + v.y * m.m[1][0] + v.z * m.m[2][0],
                         v.x * m.m[0][1] + v.y * m.m[1][1] + v.z * m.m[2][1],
                         v.x * m.m[0][2] + v.y * m.m[1][2] + v.z * m.m[2][2]);
    CollisionHit hit;
    // Our ray reports level faces and world geometries: both are solid ends.
    return !CollisionRayCast(kRayMask, instance->position, instance->position + turned, hit, instance);
}

void WEAPON_TriggerMine(Instance* weapon, Instance* holder) {
    WeaponRecord* record = WEAPON_GetRecord(weapon);
    Player* player = holder != nullptr ? INSTANCE_GetPlayer(holder) : nullptr;
    if (record == nullptr || player == nullptr) return;
    const bool local = ControlsLocally(player);
    // Input is read only on the machine controlling the player; elsewhere only the remote trigger
    // can fire the mine.
    const bool pressed = local && ActionState(player, kWeaponFireAction, kActionPressed);
    const bool held = local && ActionState(player, kWeaponFireAction, kActionDown);
    const bool remote = player->mineRemoteTrigger[0] != 0;
    if (!player->mineReady || (player->m_flags & kPlayerFlagsNoMine) != 0 || (!pressed && !held && !remote)) return;
    // The remote trigger is used up here, before the cooldown test, so one that arrives too early
    // is dropped. One that meets a player who isn't ready returned above and stays set for a later
    // call.
    player->mineRemoteTrigger[0] = 0;
    const GameTime now = g_enemyTime;
    PlayerTargeting* targeting = player->m_targeting;
    // The comparison is strict: a mine whose next use equals the current time still waits. The
    // targeting flag blocks a second launch for as long as it stays set.
    if (!(record->nextUse < now) || targeting == nullptr || targeting->TestFlag(kTargetingFlagMineUsed)) return;
    targeting->SetFlag(kTargetingFlagMineUsed);
    float cooldown = 0.0f;
    // The bytes are copied because raw object data need not be aligned for a float. When the
    // object has no such bytes the cooldown stays 0, and the weapon is ready again as soon as the
    // time moves on.
    if (const uint8_t* p = WEAPON_ObjectBytes(weapon, weapon_data::kCooldown, 4)) std::memcpy(&cooldown, p, 4);
    record->nextUse = now;
    // A cooldown of 2 adds 60 to the time.
    record->nextUse.Add(cooldown * 30.0f);
    WeaponLaunchData launch;
    launch.launcher = weapon;
    launch.owner = holder;
    // The added one keeps the factor above zero: no ammunition left gives 1, three rounds give 4.
    launch.factor = static_cast<float>(player->m_ammo.GetTotalAmmo(kMineAmmoType)) + 1.0f;
    INSTANCE_PostMessage(holder, kMessageMineFired, 0);
    INSTANCE_PostMessage(weapon, kMessageLaunch, reinterpret_cast<uintptr_t>(&launch));
    // The packet needs the network id of a local controller, so a holder without one launches here
    // and sends nothing.
    if (holder->localController != nullptr) LandMinePacket_Broadcast(holder->localController->networkId, 1, 0, 0);
}

// Fills the weapon's counter, either freely or out of the caller's supply. The pickup geometries
// go first, even when the record or descriptor turns out to be missing and no ammunition moves.
void WEAPON_TakeAmmunition(Instance* instance, int32_t* source) {
    WEAPON_ReleasePickupGeometries(instance);
    WeaponRecord* record = WEAPON_GetRecord(instance);
    const WeaponDescriptor* d = WEAPON_Descriptor(instance);
    if (record == nullptr || d == nullptr) return;
    if (source == nullptr || (d->flags & kWeaponTakeIgnoresSource)) {
        // A negative amount per take means fill up: the counter is set to the initial amount
        // instead of being added to.
        if (d->perTake < 0)
            record->shotCounter = d->initialAmmo;
        else
            record->shotCounter += d->perTake;
        return;
    }
    // Both amounts count as bytes.
    const int32_t fill = static_cast<uint8_t>(d->initialAmmo);
    // With an initial amount of 30, a counter of 12 and a negative perTake, 18 fit. A source of 10
    // then gives all 10, leaving 0 in the source and 22 in the counter.
    const int32_t available = d->perTake < 0 ? fill - static_cast<uint8_t>(record->shotCounter) : static_cast<uint8_t>(d->perTake);
    // A weapon already above its fill level has no room: nothing moves back.
    const int32_t moved = std::min(*source, available);
    // This also covers an empty source, which must not change either count.
    if (moved <= 0) return;
    *source -= moved;
    record->shotCounter += moved;
}

// Destroys the geometries while the physics system exists and forgets them in either case. With
// the count back at 0, a repeated call finds nothing left to destroy.
void WEAPON_ReleasePickupGeometries(Instance* instance) {
    WeaponRecord* record = WEAPON_GetRecord(instance);
    if (record == nullptr) return;
    MultibodySystemImpl* world = PeekMultibodySystem();
    for (int32_t i = 0; i < record->pickupGeometryCount; ++i) {
        if (record->pickupGeometries[i] != nullptr && world != nullptr) world->DestroyGeometry(record->pickupGeometries[i]);
        record->pickupGeometries[i] = nullptr;
    }
    record->pickupGeometryCount = 0;
    const Instance* parent = instance->attachment.parentInstance;
    // The notice belongs to the parent's inventory, so it is cleared only when the weapon is
    // attached to a player that has one.
    if (Player* player = parent != nullptr ? INSTANCE_GetPlayer(parent) : nullptr; player != nullptr && player->m_inventory)
        player->m_inventory->pickupNotice[0] = player->m_inventory->pickupNotice[1] = 0;
}
